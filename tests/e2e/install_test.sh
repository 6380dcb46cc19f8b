#!/usr/bin/env bash
# The installation as a packager and a player meet it: `cmake --install` into a temporary
# DESTDIR, the files by the platform's conventions, the desktop entry and the metainfo
# validated, no path of the source or build folder in anything installed, and the installed
# launcher started in a real X server, with progress in the XDG data folder (and in
# ~/.local/share without XDG_DATA_HOME).
#
# usage: install_test.sh --build BUILD --source SOURCE --xtool PEBBLOR-XTOOL --sim PEBBLOR-SIM
#                        [--config TYPE] [--sanitized ON|OFF]
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
while [ $# -gt 0 ]; do
    case $1 in
        --build) build=$2 ;;
        --source) source=$2 ;;
        --xtool) xtool=$2 ;;
        --sim) sim=$2 ;;
        --config) config=$2 ;;
        --sanitized) sanitized=$2 ;;
        *) echo "install_test: unknown argument $1" >&2; exit 2 ;;
    esac
    shift 2
done
config=${config:-}
sanitized=${sanitized:-OFF}
e2e_name=install_test
source "$here/x_session.sh"
source "$here/stage_file.sh"
failure_dir="$build/e2e-failures/install_test"
rm -rf "$failure_dir"
need_programs cmake desktop-file-validate appstreamcli readelf Xvfb xdotool xwd

# ---- the files ----------------------------------------------------------------------------
dest="$work/dest"
prefix=/usr
DESTDIR="$dest" cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
    fail "cmake --install failed: $(cat "$work/install.log")"
root="$dest$prefix"
app=org.pebblor.Pebblor
expected=(
    "bin/pebblor"
    "share/pebblor/Data.dat"
    "share/applications/$app.desktop"
    "share/metainfo/$app.metainfo.xml"
)
for size in 32 48 64 128 256; do expected+=("share/icons/hicolor/${size}x${size}/apps/$app.png"); done
for file in "${expected[@]}"; do [ -f "$root/$file" ] || fail "not installed: $prefix/$file"; done
# Nothing else, and nothing outside the prefix.
installed=$(cd "$dest" && find . -type f -o -type l | sed 's|^\./||' | sort)
wanted=$(for file in "${expected[@]}"; do echo "${prefix#/}/$file"; done | sort)
[ "$installed" = "$wanted" ] || fail "installed files differ from the expected ones: $(diff <(echo "$wanted") <(echo "$installed"))"
[ -x "$root/bin/pebblor" ] || fail "bin/pebblor is not executable"
cmp -s "$root/share/pebblor/Data.dat" "$build/Data.dat" || fail "the installed Data.dat differs from the built one"
for size in 32 48 64 128 256; do
    # PNG header: width and height are the big-endian words at bytes 16 and 20.
    read -r width height < <(od -An -tu1 -j16 -N8 "$root/share/icons/hicolor/${size}x${size}/apps/$app.png" |
        awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4, $5 * 16777216 + $6 * 65536 + $7 * 256 + $8 }')
    [ "$width $height" = "$size $size" ] || fail "the ${size}x${size} icon is ${width}x${height}"
done
say "files: ${#expected[@]} in their places under DESTDIR$prefix"

desktop="$root/share/applications/$app.desktop"
metainfo="$root/share/metainfo/$app.metainfo.xml"
desktop-file-validate "$desktop" >"$work/desktop.log" 2>&1 || fail "desktop-file-validate: $(cat "$work/desktop.log")"
appstreamcli validate --no-net "$metainfo" >"$work/appstream.log" 2>&1 || fail "appstreamcli validate: $(cat "$work/appstream.log")"
grep -q "^Icon=$app$" "$desktop" || fail "the desktop entry does not name the icon $app"
grep -q "<launchable type=\"desktop-id\">$app.desktop</launchable>" "$metainfo" ||
    fail "the metainfo does not launch $app.desktop"
say "desktop entry and metainfo validate"

# No absolute path of the source or build folder (the build folder may lie inside the source folder).
# A sanitizer build is the exception for the program: clang writes the source files' paths into
# the sanitizers' error locations, and such a build is for testing, never for a package.
unchecked=()
case $sanitized in
    ON | on | TRUE | true | 1) unchecked=(--exclude=pebblor); say "sanitizer build: bin/pebblor is not checked for paths" ;;
esac
for folder in "$source" "$build"; do
    hits=$(grep -rlF "${unchecked[@]}" "${folder%/}/" "$dest")
    [ -z "$hits" ] || fail "the installed files mention $folder: $hits"
done
if readelf -d "$root/bin/pebblor" | grep -Eq 'RPATH|RUNPATH'; then
    fail "bin/pebblor carries an RPATH: $(readelf -d "$root/bin/pebblor" | grep -E 'RPATH|RUNPATH')"
fi
case $config in
    Release | RelWithDebInfo | MinSizeRel)
        if readelf --dyn-syms "$root/bin/pebblor" | grep -q '__assert_fail'; then
            fail "a $config build of bin/pebblor still calls assert"
        fi ;;
esac
say "no build or source path installed, no RPATH"

# ---- the installed launcher -----------------------------------------------------------------
exec_line=$(sed -n 's/^Exec=//p' "$desktop")
[ "$exec_line" = "pebblor" ] || fail "unexpected Exec line: $exec_line"
read -r grass_rgb < <(stage_cell_rgb "$source/assets/stages/01.stage" 2 14) || fail "cannot read 01.stage"
"$sim" --data "$build" --frames 2 --shot "2:$work/ref-title.png" || fail "the headless runner failed"
zeros=$(printf '0,%.0s' $(seq 100))

check_title() { "$xtool" match "$1" "$work/ref-title.png" 6 99 40 40 800 440; }
check_select() { "$xtool" expect "$1" 2 160 276 128 128 128; }
check_stage1() { "$xtool" expect "$1" 2 80 464 $grass_rgb; }
check_paused() { ! "$xtool" expect "$1" 2 80 464 $grass_rgb >/dev/null; }   # veiled by the pause menu

# play_and_leave SAVE VAR=value...: starts the launcher's command as the desktop would (through
# PATH), opens stage 1, leaves it through the pause menu, checks the save file, opens stage 1
# again and closes the window in play.
play_and_leave() {
    local save=$1
    shift
    mkdir -p "$work/home"
    start_game "$exec_line" PATH="$root/bin:$PATH" HOME="$work/home" "$@"
    find_window
    pointer 790 630
    wait_for 20 "the title" check_title
    click 400 320
    pointer 760 600
    wait_for 10 "the stage select" check_select
    click 160 320
    pointer 760 600
    wait_for 10 "stage 1" check_stage1
    click 760 600 3          # right click: the pause menu
    wait_for 5 "the pause menu" check_paused
    click 400 373            # leave
    pointer 760 600
    wait_for 10 "the stage select after leaving" check_select
    [ -f "$save" ] || fail "no save file at $save after leaving a stage"
    [ "$(cat "$save")" = "$zeros" ] || fail "$save holds '$(cat "$save")'"
    # Into stage 1 again and close the window there: the game ends with status 0 and writes nothing.
    rm "$save"
    click 160 320
    pointer 760 600
    wait_for 10 "stage 1 again" check_stage1
    close_window_expect_status_0
    [ ! -e "$save" ] || fail "the game wrote $save at exit"
}

start_x_server
unset XDG_DATA_HOME
play_and_leave "$work/xdg/pebblor/Save.dat" XDG_DATA_HOME="$work/xdg"
say "progress kept in \$XDG_DATA_HOME/pebblor/Save.dat"
rm -rf "$work/home"
play_and_leave "$work/home/.local/share/pebblor/Save.dat"
say "without XDG_DATA_HOME, progress kept in ~/.local/share/pebblor/Save.dat"
written=$(cd "$dest" && find . -name Save.dat)
[ -z "$written" ] || fail "the game wrote into its installation: $written"
say "passed"
