# Shared parts of the real-window tests, sourced by e2e_window.sh and install_test.sh:
# an X server of the test's own, the game's window, real input events, screenshots of the window, bounded
# waits, and the screenshots kept on failure. Every wait has a timeout.

e2e_name=${e2e_name:-e2e}
work=$(mktemp -d "${TMPDIR:-/tmp}/pebblor-$e2e_name.XXXXXX")
shots=()          # every screenshot taken, in order, kept when the test fails
xvfb_pid=""
game_pid=""
window=""
failure_dir=""    # set by the caller: where the screenshots of a failed run go

say() { printf '%s: %s\n' "$e2e_name" "$*"; }

cleanup() {
    if [ -n "$game_pid" ] && kill -0 "$game_pid" 2>/dev/null; then kill "$game_pid" 2>/dev/null; fi
    if [ -n "$xvfb_pid" ] && kill -0 "$xvfb_pid" 2>/dev/null; then kill "$xvfb_pid" 2>/dev/null; fi
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# Keeps the screenshots under $failure_dir, shows the game's output and ends the test.
fail() {
    say "FAILED: $*"
    if [ -n "$failure_dir" ] && [ ${#shots[@]} -gt 0 ]; then
        rm -rf "$failure_dir" && mkdir -p "$failure_dir"
        local shot
        for shot in "${shots[@]}"; do
            [ -f "$shot" ] && cp "$shot" "$failure_dir/"
        done
        say "screenshots of this run: $failure_dir"
    fi
    if [ -s "$work/game.log" ]; then say "the game's output:"; sed 's/^/    /' "$work/game.log"; fi
    exit 1
}

need_programs() {
    local program missing=()
    for program in "$@"; do command -v "$program" >/dev/null || missing+=("$program"); done
    [ ${#missing[@]} -eq 0 ] || fail "missing programs: ${missing[*]} (scripts/setup.sh installs them)"
}

# Starts Xvfb on a display number it chooses itself (-displayfd), so that parallel runs never meet.
start_x_server() {
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
    xvfb_pid=$!
    local i
    for i in $(seq 100); do
        [ -s "$work/display" ] && break
        kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
        sleep 0.1
    done
    [ -s "$work/display" ] || fail "Xvfb gave no display number within 10 s"
    export DISPLAY=":$(head -n1 "$work/display")"
    say "X server on $DISPLAY"
}

# start_game PROGRAM [VAR=value ...]: starts the program with the given environment, no sound device.
start_game() {
    local program=$1
    shift
    (cd "$work" && exec env SDL_AUDIODRIVER=dummy "$@" "$program") >"$work/game.log" 2>&1 &
    game_pid=$!
}

# Waits for the game's window (caption "Pebblor") and puts the keyboard focus on it.
find_window() {
    local i
    for i in $(seq 100); do
        window=$(xdotool search --onlyvisible --name '^Pebblor$' 2>/dev/null | head -n1)
        [ -n "$window" ] && break
        kill -0 "$game_pid" 2>/dev/null || fail "the game ended before its window appeared"
        sleep 0.2
    done
    [ -n "$window" ] || fail "no window named Pebblor within 20 s"
    local geometry
    geometry=$(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: //p')
    [ "$geometry" = "800x640" ] || fail "the window is $geometry, not 800x640"
    xdotool windowfocus "$window" 2>/dev/null || true
    say "window $window, $geometry"
}

# shot NAME: takes the window's pixels into $work/NNN-NAME.png and leaves the path in $shot_file.
shot_count=0
shot_file=""
shot() {
    shot_count=$((shot_count + 1))
    shot_file="$work/$(printf '%03d' "$shot_count")-$1.png"
    "$xtool" shot "$window" "$shot_file" 2>>"$work/shot.log" ||
        fail "the window could not be taken: $(tail -n3 "$work/shot.log")"
    shots+=("$shot_file")
}

# wait_for SECONDS DESCRIPTION CHECK [ARGS...]: takes screenshots until `CHECK SHOT ARGS...` succeeds.
# The last one is left in $last_shot.
last_shot=""
wait_for() {
    local seconds=$1 what=$2
    shift 2
    local deadline=$((SECONDS + seconds)) output=""
    while :; do
        kill -0 "$game_pid" 2>/dev/null || fail "the game ended while waiting for $what"
        shot "${what// /-}"
        last_shot=$shot_file
        if output=$("$1" "$last_shot" "${@:2}" 2>&1); then
            say "seen: $what"
            return 0
        fi
        # Keep only the last screenshot of a wait that goes on.
        if [ $SECONDS -ge $deadline ]; then fail "no $what within $seconds s: $output"; fi
        unset "shots[$(( ${#shots[@]} - 1 ))]"
        rm -f "$last_shot"
        sleep 0.2
    done
}

# Input, all as real X events through the XTEST extension. Coordinates are window pixels.
# Clicks and keys are instant (press and release together, as a touchpad tap or a remote
# desktop sends them): the game must not lose a press that ends before its next frame.
pointer() { xdotool mousemove --window "$window" "$1" "$2"; }
click() {   # click X Y [BUTTON]
    pointer "$1" "$2"
    sleep 0.15
    xdotool click "${3:-1}"
}
tap() { xdotool key --delay 0 "$1"; }   # tap KEY
taps() {    # taps KEY COUNT: instant taps 40 ms apart, each one frame of the control held
    local chain=() i
    for ((i = 0; i < $2; ++i)); do chain+=(key --delay 0 "$1" sleep 0.04); done
    xdotool "${chain[@]}"
}

# Closes the window as a window manager does and checks that the game ends with status 0.
close_window_expect_status_0() {
    "$xtool" close "$window" || fail "could not send WM_DELETE_WINDOW"
    local i
    for i in $(seq 100); do
        kill -0 "$game_pid" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$game_pid" 2>/dev/null; then fail "the game still runs 10 s after its window was closed"; fi
    local status=0
    wait "$game_pid" || status=$?
    game_pid=""
    [ "$status" -eq 0 ] || fail "the game ended with status $status after its window was closed"
    say "closed by WM_DELETE_WINDOW, status 0"
}
