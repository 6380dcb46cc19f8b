#!/usr/bin/env bash
# Builds the browser version of Pebblor into build-web/: index.html, pebblor.js (the script),
# pebblor.wasm (the module) and pebblor.data (the packaged Data.dat). Serve that folder over
# HTTP (python3 -m http.server -d build-web) and open it in a browser.
#
# usage: scripts/web.sh [--data FOLDER] [--out FOLDER]
#   --data FOLDER  a native build folder that holds Data.dat (default: build, built first when
#                  it has none)
#   --out FOLDER   where the page goes (default: build-web)
# Needs Debian's emscripten, node-acorn and libstb-dev (scripts/setup.sh test installs them).
set -euo pipefail
cd "$(dirname "$0")/.."
data=build
out=build-web
while [ $# -gt 0 ]; do
  case $1 in
    --data) data=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    -h|--help) sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "web.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done
for tool in emcmake em++; do
  command -v "$tool" >/dev/null || { echo "web.sh: $tool not found (apt-get install emscripten node-acorn)" >&2; exit 1; }
done
[ -f /usr/include/stb/stb_image.h ] || { echo "web.sh: stb_image.h not found (apt-get install libstb-dev)" >&2; exit 1; }
# Debian's emscripten runs its JavaScript tools with Debian's node modules.
export NODE_PATH=${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs

if [ ! -f "$data/Data.dat" ]; then
  echo "web.sh: building the game data in $data"
  cmake -S . -B "$data" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$data" -j"$(nproc)" --target data_archive
fi
data_file=$(cd "$data" && pwd)/Data.dat
[ -f "$data_file" ] || { echo "web.sh: no Data.dat in $data" >&2; exit 1; }

mkdir -p "$out"
out=$(cd "$out" && pwd)
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
emcmake cmake -S kit/web -B "$out/cmake" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release \
  -DPEBBLOR_DATA="$data_file" >/dev/null
cmake --build "$out/cmake" -j"$(nproc)"
cp "$out/cmake/pebblor.js" "$out/cmake/pebblor.wasm" "$out/cmake/pebblor.data" "$out/"
cp kit/web/index.html "$out/index.html"
echo "web.sh: the page is in $out (serve it with: python3 -m http.server -d $out)"
