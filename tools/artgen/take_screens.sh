#!/usr/bin/env bash
# Takes the screenshots of docs/screens/ with the headless runner: the title, the stage select, a
# stage in play, the pause menu, the clear banner and two ending pictures. Every shot is the same
# bytes on every run (fixed inputs, fixed seed).
#   tools/artgen/take_screens.sh [BUILD] [OUT]     (defaults: build, docs/screens)
# The stage shots use assets/art/showcase.map, a stage that puts every kind of object on one
# screen; it is played as the first stage (so the guides show) and as the last (for the ending).
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$(realpath "${1:-build}")
out=$(realpath -m "${2:-docs/screens}")
map=$(realpath assets/art/showcase.map)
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

# Title, then the stage select with thirteen stages cleared and the pointer on stage 8.
printf '40 430 330 0 -\n1 430 330 1 -\n60 400 430 0 -\n' > "$work/select.txt"
saveWith 13 "$work/select.sav"
"$sim" --data "$build" --save "$work/select.sav" --inputs "$work/select.txt" \
    --shot 30:"$out/title.png" --shot 100:"$out/stage-select.png"

# A stage in play: wake the red piece, then point at the yellow one; then the pause menu.
printf '20 47 368 0 -\n1 47 368 1 -\n30 112 440 0 -\n1 112 440 2 -\n20 400 320 0 -\n' > "$work/play.txt"
"$sim" --data "$build" --stage 1 --map "$map" --inputs "$work/play.txt" \
    --shot 45:"$out/play.png" --shot 70:"$out/pause.png"

# The clear: the solver's way to the goal, then the banner spinning in and the menu.
"$solve" "$map" --stage 1 --out "$work/clear.txt" > /dev/null 2>&1
printf '200 400 345 0 -\n' >> "$work/clear.txt"
"$sim" --data "$build" --stage 1 --map "$map" --inputs "$work/clear.txt" \
    --shot 45:"$out/clear-banner.png" --shot 170:"$out/clear-menu.png"

# The ending, at 100 % (every stage cleared) and at 90 %.
"$solve" "$map" --stage 50 --out "$work/end.txt" > /dev/null 2>&1
printf '300 700 600 0 -\n' >> "$work/end.txt"
saveWith 49 "$work/all.sav"
"$sim" --data "$build" --stage 50 --map "$map" --save "$work/all.sav" --inputs "$work/end.txt" \
    --shot 240:"$out/ending-100.png"
saveWith 44 "$work/most.sav"
"$sim" --data "$build" --stage 50 --map "$map" --save "$work/most.sav" --inputs "$work/end.txt" \
    --shot 240:"$out/ending-90.png"
echo "screenshots written to $out"
