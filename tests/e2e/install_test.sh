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
need_programs cmake desktop-file-validate appstreamcli readelf Xvfb xdotool

# ---- the files ----------------------------------------------------------------------------
app=org.pebblor.Pebblor
version=$(sed -n 's/^project(Pebblor VERSION \([0-9.]*\).*/\1/p' "$source/CMakeLists.txt")
[ -n "$version" ] || fail "cannot read the project's version from CMakeLists.txt"

# check_install BUILD DEST BINDIR DATADIR: installs BUILD into DEST with prefix /usr and checks
# the files (exactly these, in the layout BINDIR/DATADIR), the validators, the manual page,
# --help and --version, and that nothing names the source or build folder. Leaves $root.
check_install() {
    local from=$1 dest=$2 bindir=$3 datadir=$4 prefix=/usr
    DESTDIR="$dest" cmake --install "$from" --prefix "$prefix" >"$work/install.log" 2>&1 ||
        fail "cmake --install failed: $(cat "$work/install.log")"
    root="$dest$prefix"
    local expected=(
        "$bindir/pebblor"
        "$datadir/pebblor/Data.dat"
        "share/applications/$app.desktop"
        "share/metainfo/$app.metainfo.xml"
        "share/man/man6/pebblor.6"
        "share/doc/pebblor/README.md"
        "share/doc/pebblor/LICENSE"
    )
    local size file
    for size in 32 48 64 128 256; do expected+=("share/icons/hicolor/${size}x${size}/apps/$app.png"); done
    for file in "${expected[@]}"; do [ -f "$root/$file" ] || fail "not installed: $prefix/$file"; done
    # Nothing else, and nothing outside the prefix.
    local installed wanted
    installed=$(cd "$dest" && find . -type f -o -type l | sed 's|^\./||' | sort)
    wanted=$(for file in "${expected[@]}"; do echo "${prefix#/}/$file"; done | sort)
    [ "$installed" = "$wanted" ] || fail "installed files differ from the expected ones: $(diff <(echo "$wanted") <(echo "$installed"))"
    say "installed with $bindir and $datadir:"
    sed 's/^/    /' <<<"$installed"
    [ -x "$root/$bindir/pebblor" ] || fail "$bindir/pebblor is not executable"
    cmp -s "$root/$datadir/pebblor/Data.dat" "$build/Data.dat" || fail "the installed Data.dat differs from the built one"
    cmp -s "$root/share/doc/pebblor/README.md" "$source/README.md" || fail "the installed README differs"
    for size in 32 48 64 128 256; do
        # PNG header: width and height are the big-endian words at bytes 16 and 20.
        read -r width height < <(od -An -tu1 -j16 -N8 "$root/share/icons/hicolor/${size}x${size}/apps/$app.png" |
            awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4, $5 * 16777216 + $6 * 65536 + $7 * 256 + $8 }')
        [ "$width $height" = "$size $size" ] || fail "the ${size}x${size} icon is ${width}x${height}"
    done

    desktop="$root/share/applications/$app.desktop"
    metainfo="$root/share/metainfo/$app.metainfo.xml"
    desktop-file-validate "$desktop" >"$work/desktop.log" 2>&1 || fail "desktop-file-validate: $(cat "$work/desktop.log")"
    # Without --no-net the validator also checks every address it finds (the metainfo names none
    # that is not published, so it passes offline too).
    appstreamcli validate --pedantic "$metainfo" >"$work/appstream.log" 2>&1 || fail "appstreamcli validate --pedantic: $(cat "$work/appstream.log")"
    grep -q "^Icon=$app$" "$desktop" || fail "the desktop entry does not name the icon $app"
    grep -q "<launchable type=\"desktop-id\">$app.desktop</launchable>" "$metainfo" ||
        fail "the metainfo does not launch $app.desktop"
    grep -q "<release version=\"$version\"" "$metainfo" || fail "the metainfo has no release entry for $version"

    # The manual page renders without a warning, and names the data where this layout puts them.
    local page
    page=$(MANWIDTH=80 man --warnings -l "$root/share/man/man6/pebblor.6" 2>"$work/man.log") || fail "man -l failed: $(cat "$work/man.log")"
    [ ! -s "$work/man.log" ] || fail "man -l warns: $(cat "$work/man.log")"
    for word in SYNOPSIS CONTROLS FILES ENVIRONMENT "EXIT STATUS" SDL_AUDIODRIVER SDL_VIDEODRIVER XDG_DATA_HOME Save.dat \
                "/usr/$datadir/pebblor/Data.dat"; do
        grep -qF -- "$word" <<<"$page" || fail "the manual page does not mention $word"
    done

    # --help and --version answer with status 0 and open no window (there is no display here).
    local out status
    out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$root/$bindir/pebblor" --help 2>"$work/help.err"); status=$?
    [ $status -eq 0 ] || fail "pebblor --help ended with $status: $(cat "$work/help.err")"
    grep -q "^Usage: pebblor" <<<"$out" || fail "pebblor --help printed: $out"
    out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$root/$bindir/pebblor" --version 2>"$work/help.err"); status=$?
    [ $status -eq 0 ] && [ "$out" = "pebblor $version" ] || fail "pebblor --version ended with $status and printed '$out'"

    # No absolute path of the source or build folder (the build folder may lie inside the source
    # folder). A sanitizer build is the exception for the program: clang writes the source files'
    # paths into the sanitizers' error locations, and such a build is for testing, never for a package.
    local unchecked=() folder hits
    case $sanitized in
        ON | on | TRUE | true | 1) unchecked=(--exclude=pebblor); say "sanitizer build: the program is not checked for paths" ;;
    esac
    for folder in "$source" "$from"; do
        hits=$(grep -rlF "${unchecked[@]}" "${folder%/}/" "$dest")
        [ -z "$hits" ] || fail "the installed files mention $folder: $hits"
    done
    if readelf -d "$root/$bindir/pebblor" | grep -Eq 'RPATH|RUNPATH'; then
        fail "the program carries an RPATH: $(readelf -d "$root/$bindir/pebblor" | grep -E 'RPATH|RUNPATH')"
    fi
    say "files in place, desktop entry, metainfo and manual page validate, --help and --version answer, no build path"
}

check_install "$build" "$work/dest" bin share
case $config in
    Release | RelWithDebInfo | MinSizeRel)
        if readelf --dyn-syms "$root/bin/pebblor" | grep -q '__assert_fail'; then
            fail "a $config build of bin/pebblor still calls assert"
        fi ;;
esac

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
    start_game "$exec_line" PATH="$program_folder:$PATH" HOME="$work/home" "$@"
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
program_folder="$root/bin"
unset XDG_DATA_HOME
play_and_leave "$work/xdg/pebblor/Save.dat" XDG_DATA_HOME="$work/xdg"
say "progress kept in \$XDG_DATA_HOME/pebblor/Save.dat"
rm -rf "$work/home"
play_and_leave "$work/home/.local/share/pebblor/Save.dat"
say "without XDG_DATA_HOME, progress kept in ~/.local/share/pebblor/Save.dat"
written=$(cd "$work/dest" && find . -name Save.dat)
[ -z "$written" ] || fail "the game wrote into its installation: $written"

# ---- a distribution's games layout, configured with only the play dependencies ---------------
# bin/games and share/games: the program must find its data where this configuration puts it.
# Configured with the tests and benchmarks off, the build must not look for anything a player
# does not need. (Skipped in the sanitizer build: the layout does not depend on the compiler.)
case $sanitized in
    ON | on | TRUE | true | 1) say "passed (the games layout is checked in the plain build)"; exit 0 ;;
esac
games_build="$work/games-build"
cmake -S "$source" -B "$games_build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DPEBBLOR_BENCH=OFF \
    -DCMAKE_INSTALL_BINDIR=games -DCMAKE_INSTALL_DATADIR=share/games -DPEBBLOR_PREBUILT_DATA="$build" \
    >"$work/games-configure.log" 2>&1 || fail "configuring with the tests off failed: $(cat "$work/games-configure.log")"
for dependency in GTest benchmark X11; do
    if grep -q "^${dependency}_\|^${dependency}_DIR\|^FIND_PACKAGE_MESSAGE_DETAILS_${dependency}" "$games_build/CMakeCache.txt"; then
        fail "configuring with the tests off looked for $dependency"
    fi
done
cmake --build "$games_build" -j"$(nproc)" --target pebblor icons >"$work/games-build.log" 2>&1 ||
    fail "building with the tests off failed: $(tail -n 20 "$work/games-build.log")"
check_install "$games_build" "$work/games-dest" games share/games
program_folder="$root/games"
rm -rf "$work/home" "$work/xdg"
play_and_leave "$work/xdg/pebblor/Save.dat" XDG_DATA_HOME="$work/xdg"
say "the games layout finds its data in /usr/share/games/pebblor"
say "passed"
