#!/usr/bin/env bash
# Takes the screenshots of docs/screens/ with the headless runner: the title, the stage select, the
# first stage with its guides, the pause menu, the clear banner and menu, every kind of object on
# one screen, and two ending pictures. Every shot is the same bytes on every run (fixed inputs,
# fixed seed).
#   tools/artgen/take_screens.sh [BUILD] [OUT]     (defaults: build, docs/screens)
# The first stage is played with its solution (assets/stages/01.solution). assets/art/showcase.map
# is a stage that puts every kind of object on one screen; it is also played as the last stage, so
# that the ending can be reached in a few frames.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$(realpath "${1:-build}")
out=$(realpath -m "${2:-docs/screens}")
showcase=$(realpath assets/art/showcase.map)
solution=$(realpath assets/stages/01.solution)
sim="$build/tools/sim/pebblor-sim"
solve="$build/tools/solver/pebblor-solve"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"

saveWith() {   # saveWith N FILE: a save file with the first N stages cleared
    local n=$1 i text=""
    for ((i = 0; i < 100; i++)); do
        if ((i < n)); then text+="1,"; else text+="0,"; fi
    done
    printf '%s' "$text" > "$2"
}
framesOf() {   # the frames an input script spans
    awk '!/^#/ && NF { n += $1 } END { print n }' "$1"
}

# Title, then the stage select with thirteen stages cleared and the pointer on stage 8.
printf '40 430 330 0 -\n1 430 330 1 -\n60 400 430 0 -\n' > "$work/select.txt"
saveWith 13 "$work/select.sav"
"$sim" --data "$build" --save "$work/select.sav" --inputs "$work/select.txt" \
    --shot 30:"$out/title.png" --shot 100:"$out/stage-select.png"

# The first stage: guide 1 with the pointer on the piece under its arrow; guides 2 and 3 once two
# pieces have been woken; the clear banner spinning in and the clear menu.
printf '10 240 430 0 -\n' > "$work/hover.txt"
"$sim" --data "$build" --stage 1 --inputs "$work/hover.txt" --shot 8:"$out/stage1-guide1.png"
cp "$solution" "$work/clear.txt"
clear=$(framesOf "$work/clear.txt")
printf '300 400 345 0 -\n' >> "$work/clear.txt"
"$sim" --data "$build" --stage 1 --inputs "$work/clear.txt" --shot 125:"$out/stage1-guides.png" \
    --shot $((clear + 35)):"$out/clear-banner.png" --shot $((clear + 160)):"$out/clear-menu.png"

# The sixth stage, where guide 4 explains the switches.
printf '10 400 600 0 -\n' > "$work/still.txt"
"$sim" --data "$build" --stage 6 --inputs "$work/still.txt" --shot 5:"$out/stage6-guide4.png"

# The README's picture: the tenth stage halfway through its solution, the three colours at work.
"$sim" --data "$build" --stage 10 --inputs assets/stages/10.solution --shot 300:"$out/stage10-three-colours.png"

# The pause menu over the first stage, the pointer on "Retry".
printf '20 239 432 0 -\n1 239 432 1 -\n30 239 432 0 >\n1 400 200 2 -\n20 400 320 0 -\n' > "$work/pause.txt"
"$sim" --data "$build" --stage 1 --inputs "$work/pause.txt" --shot 70:"$out/pause.png"

# Undo on the third stage: the tall piece put to sleep a few cells too early, then taken back.
printf '5 175 464 0 -\n1 175 464 1 -\n1 175 464 0 -\n20 175 464 0 >\n1 175 464 0 v\n20 175 464 0 -\n1 175 464 0 z\n10 175 464 0 -\n' \
    > "$work/undo.txt"
"$sim" --data "$build" --stage 3 --inputs "$work/undo.txt" --shot 52:"$out/undo.png"

# The demo of the last stage, a little over half way through its solution.
printf '5 780 620 0 -\n1 780 620 0 h\n900 780 620 0 -\n' > "$work/demo.txt"
"$sim" --data "$build" --stage 50 --inputs "$work/demo.txt" --shot 520:"$out/demo-stage50.png"

# Every kind of object: wake the red piece, then point at the yellow one.
printf '20 47 368 0 -\n1 47 368 1 -\n30 112 440 0 -\n' > "$work/objects.txt"
"$sim" --data "$build" --stage 2 --map "$showcase" --inputs "$work/objects.txt" --shot 45:"$out/objects.png"

# The ending, at 100 % (every stage cleared) and at 90 %.
"$solve" "$showcase" --stage 50 --out "$work/end.txt" > /dev/null 2>&1
printf '300 700 600 0 -\n' >> "$work/end.txt"
saveWith 49 "$work/all.sav"
"$sim" --data "$build" --stage 50 --map "$showcase" --save "$work/all.sav" --inputs "$work/end.txt" \
    --shot 240:"$out/ending-100.png"
saveWith 44 "$work/most.sav"
"$sim" --data "$build" --stage 50 --map "$showcase" --save "$work/most.sav" --inputs "$work/end.txt" \
    --shot 240:"$out/ending-90.png"
echo "screenshots written to $out"
