#!/usr/bin/env bash
# The game as a player meets it: the real program in a real X server, driven only by real X
# input events (xdotool), checked on screenshots of its window: the title, the stage select,
# a demo of stage 1 ended by a key, stage 1 played to its clear (with one slip taken back by
# undo), the clear banner, the stage select with 01 cleared, the save file, and the end by
# WM_DELETE_WINDOW with status 0; and the window's class and icon.
#
# Fullscreen on a bare X server and under a window manager that refuses it, and the letterbox at
# another window size. Run once for each way to the screen (--present surface / accelerated).
#
# usage: e2e_window.sh --game PEBBLOR --xtool PEBBLOR-XTOOL --sim PEBBLOR-SIM --build BUILD --source SOURCE
#                      [--present surface|accelerated]
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
present=""
while [ $# -gt 0 ]; do
    case $1 in
        --present) present=$2 ;;
        --game) game=$2 ;;
        --xtool) xtool=$2 ;;
        --sim) sim=$2 ;;
        --build) build=$2 ;;
        --source) source=$2 ;;
        *) echo "e2e_window: unknown argument $1" >&2; exit 2 ;;
    esac
    shift 2
done
e2e_name=e2e_window${present:+_$present}
source "$here/x_session.sh"
source "$here/stage_file.sh"
failure_dir="$build/e2e-failures/$e2e_name"
rm -rf "$failure_dir"   # no stale screenshots of an earlier run
need_programs Xvfb xdotool
stage_source="$source/assets/stages/01.stage"
[ -f "$build/Data.dat" ] || fail "no $build/Data.dat: build the game data first"

# A copy of the game folder of the test's own (the program copied, so that the game finds
# its folder, and with it its Save.dat, here; the data linked).
folder="$work/game"
mkdir -p "$folder" "$work/home" "$work/xdg"
cp "$game" "$folder/pebblor"
ln -s "$build/Data.dat" "$folder/Data.dat"

# Reference frames from the headless runner: the same canvas the window shows.
"$sim" --data "$build" --frames 2 --shot "2:$work/ref-title.png" || fail "the headless runner failed (title)"
"$sim" --data "$build" --stage 1 --inputs "$source/assets/stages/01.solution" --frames 560 \
    --shot "560:$work/ref-clear.png" || fail "the headless runner failed (clear)"

# Colours from the stage file: grass, earth and deep earth below the pieces, and the backdrop.
read -r grass_rgb < <(stage_cell_rgb "$stage_source" 2 14) || fail "cannot read cell (2, 14) of 01.stage"
read -r earth_rgb < <(stage_cell_rgb "$stage_source" 2 15) || fail "cannot read cell (2, 15) of 01.stage"
read -r deep_rgb < <(stage_cell_rgb "$stage_source" 2 18) || fail "cannot read cell (2, 18) of 01.stage"
read -r backdrop_rgb < <(stage_backdrop_rgb "$stage_source") || fail "no backdrop in 01.stage"
# shellcheck disable=SC2086
earth_veiled=$(veiled $earth_rgb 48)

select_background="0 216 224"
# Background probes of the stage select: three pixels on a diagonal, so that a vertical and a
# horizontal grid line (one pixel wide, 30 apart) can cover at most two of them.
background_ok() {   # background_ok SHOT
    local site x y
    for site in "50 200" "400 200" "700 420" "420 560" "60 560" "40 320"; do
        read -r x y <<<"$site"
        "$xtool" expect-any "$1" 0 $select_background $x $y $((x + 1)) $((y + 1)) $((x + 2)) $((y + 2)) || return 1
    done
}

check_title() {
    "$xtool" match "$1" "$work/ref-title.png" 6 99 40 40 800 440
}
check_select_fresh() {   # button 01 grey with a black frame, button 02 not there yet
    background_ok "$1" &&
        "$xtool" expect "$1" 2 160 276 128 128 128 120 362 128 128 128 200 362 128 128 128 111 300 0 0 0 &&
        "$xtool" expect-any "$1" 0 $select_background 280 276 281 277 282 278
}
check_stage1() {
    # shellcheck disable=SC2086
    "$xtool" expect "$1" 2 80 464 $grass_rgb 80 496 $earth_rgb 80 592 $deep_rgb 400 496 $earth_rgb
}
check_clear() {
    # shellcheck disable=SC2086
    "$xtool" expect "$1" 2 80 496 $earth_veiled &&
        "$xtool" match "$1" "$work/ref-clear.png" 2 99 209 115 591 185 &&   # the banner
        "$xtool" match "$1" "$work/ref-clear.png" 2 99 212 320 470 444 &&   # the menu (left of the hopping piece)
        "$xtool" match "$1" "$work/ref-clear.png" 2 99 0 480 700 640       # the veiled ground
}
check_select_cleared() {   # 01 yellow, and the rest of the first row open
    background_ok "$1" &&
        "$xtool" expect "$1" 2 160 276 224 224 0 120 362 224 224 0 280 276 128 128 128 640 276 128 128 128
}
save_holds_stage1() {
    local expected
    expected="1,$(printf '0,%.0s' $(seq 99))"
    [ -f "$folder/Save.dat" ] || fail "no Save.dat beside the program after the clear"
    [ "$(cat "$folder/Save.dat")" = "$expected" ] || fail "Save.dat holds '$(cat "$folder/Save.dat")'"
}

start_x_server
start_game "$folder/pebblor" HOME="$work/home" XDG_DATA_HOME="$work/xdg" PEBBLOR_PRESENT="$present"
find_window

# The desktop knows the window: its class names the desktop entry, and it carries the game's icon.
desktop_entry="$source/packaging/org.pebblor.Pebblor.desktop"
wm_class=$(sed -n 's/^StartupWMClass=//p' "$desktop_entry")
[ "$wm_class" = "$(basename "$desktop_entry" .desktop)" ] ||
    fail "StartupWMClass '$wm_class' does not name the desktop entry $(basename "$desktop_entry")"
read -r instance class < <("$xtool" wm-class "$window") || fail "the window has no WM_CLASS"
[ "$class" = "$wm_class" ] && [ "$instance" = "$wm_class" ] ||
    fail "WM_CLASS is '$instance' '$class', the desktop entry says $wm_class"
icon_check=$("$xtool" icon "$window" "$build/Data/System/Icon.png") ||
    fail "the window's _NET_WM_ICON is not Data/System/Icon.png: $icon_check"
say "WM_CLASS $class, _NET_WM_ICON $(echo $icon_check)"

pointer 790 630
wait_for 20 "the title" check_title

# Fullscreen can always be undone, and the picture stays whole whatever the window manager does.
window_is() {   # window_is WIDTHxHEIGHT
    local geometry
    geometry=$(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: //p')
    [ "$geometry" = "$1" ] || fail "the window is $geometry, not $1"
}
toggle_keeps_the_window() {   # toggle_keeps_the_window KEY WHEN
    xdotool key "$1"
    sleep 1.2
    window_is 800x640
    wait_for 5 "the whole title $2" check_title
}
# No window manager: nobody carries the request out, and the game leaves its window as it is.
toggle_keeps_the_window F11 "after F11 with no window manager"
toggle_keeps_the_window alt+Return "after Alt+Enter with no window manager"
# A window manager that says it grants fullscreen, then does not: the game takes the window as it
# stays, and the toggle works again afterwards.
"$xtool" pretend-fullscreen-manager || fail "cannot pose as a window manager"
toggle_keeps_the_window F11 "after a refused F11"
toggle_keeps_the_window F11 "after F11 again"
toggle_keeps_the_window alt+Return "after a refused Alt+Enter"
# The letterbox follows the window's size: 1000 x 500 shows the picture 625 x 500 between black bars.
check_letterboxed() {
    "$xtool" expect "$1" 0 40 250 0 0 0 960 250 0 0 0 && ! "$xtool" expect "$1" 40 499 15 0 0 0 >/dev/null
}
xdotool windowmove "$window" 0 0   # all of it on the 1024 x 768 screen
xdotool windowsize "$window" 1000 500
wait_for 5 "the title letterboxed in 1000 x 500" check_letterboxed
xdotool windowsize "$window" 800 640
sleep 0.5
window_is 800x640
wait_for 5 "the title at 800 x 640 again" check_title
click 400 320
pointer 760 600
wait_for 10 "the stage select" check_select_fresh
[ ! -e "$folder/Save.dat" ] || fail "Save.dat was written before anything was played"

click 160 320
pointer 760 600
wait_for 10 "stage 1 after the fade" check_stage1
sleep 0.5
read -r piece_a_rgb < <("$xtool" pixel "$last_shot" 230 425)
[ "$piece_a_rgb" != "$backdrop_rgb" ] || fail "no piece drawn in cell (7, 13)"

# H plays the stage's solution; Space (a key the game does not use) ends the demo at once and
# leaves the stage restarted, nothing saved.
tap h
sleep 1.2
shot "demo-playing"
# shellcheck disable=SC2086
"$xtool" expect "$shot_file" 2 230 425 $backdrop_rgb || fail "the demo did not move the orange piece off cell (7, 13)"
tap space
sleep 0.3
shot "demo-ended"
# shellcheck disable=SC2086
"$xtool" expect "$shot_file" 10 230 425 $piece_a_rgb || fail "after the demo the orange piece is not back in cell (7, 13)"
[ ! -e "$folder/Save.dat" ] || fail "the demo wrote Save.dat"

# Stage 1, as a player would solve it, with instant taps only: each tap walks the piece one
# frame (3 pixels), and walking into something solid goes no further, so the counts leave a
# margin. The orange piece walks right against the stone, jumps it, walks on until the high
# ground stops it and sleeps there as a step (cell (15, 13)).
click 239 432
sleep 0.2
taps Right 45      # 33 frames of walking reach the stone
tap Up
sleep 0.7          # over the stone and down again
taps Right 55      # about 40 frames to the high ground
tap Down
sleep 0.6
shot "orange-piece-asleep"
a_shot=$shot_file
# shellcheck disable=SC2086
"$xtool" expect "$a_shot" 10 486 425 $piece_a_rgb || fail "the orange piece is not asleep in cell (15, 13)"
# shellcheck disable=SC2086
"$xtool" expect "$a_shot" 2 230 425 $backdrop_rgb || fail "cell (7, 13) does not show the backdrop"

# A slip: the orange step is woken again by mistake, walks two cells back left and sleeps there.
# Undo (one tap of Z) puts it back asleep where it was before that wake.
click 495 432
sleep 0.2
taps Left 20
tap Down
sleep 0.6
shot "orange-piece-slipped"
# shellcheck disable=SC2086
"$xtool" expect "$shot_file" 10 430 425 $piece_a_rgb || fail "the slip did not put the orange piece in cell (13, 13)"
# shellcheck disable=SC2086
"$xtool" expect "$shot_file" 2 486 425 $backdrop_rgb || fail "cell (15, 13) still shows the orange piece after the slip"
tap z
sleep 0.4
shot "orange-piece-undone"
# shellcheck disable=SC2086
"$xtool" expect "$shot_file" 10 486 425 $piece_a_rgb || fail "undo did not put the orange piece back in cell (15, 13)"
# shellcheck disable=SC2086
"$xtool" expect "$shot_file" 2 430 425 $backdrop_rgb || fail "cell (13, 13) still shows the orange piece after undo"

# The pink piece walks right over the stone, onto the sleeping orange piece, up onto the high
# ground and along it to the goal in cell (21, 11), this time with the letter keys (D, W).
click 143 432
sleep 0.2
taps d 78          # 65 frames to the stone
tap w
sleep 0.7
taps d 42          # about 30 frames to the orange piece
tap w
sleep 0.7          # onto the orange piece, against the high ground
taps d 8
tap w
sleep 0.7          # onto the high ground
taps d 70          # about 55 frames to the goal
wait_for 20 "the clear banner" check_clear
save_holds_stage1

click 400 417      # back to the stage select
pointer 760 600
wait_for 10 "the stage select with 01 cleared" check_select_cleared

close_window_expect_status_0
save_holds_stage1   # nothing is written at exit
[ -z "$(ls -A "$work/xdg")" ] || fail "a game folder beside the program must not write into XDG_DATA_HOME"
say "passed"
