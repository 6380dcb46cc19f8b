#!/usr/bin/env bash
# Installs what Pebblor needs on Debian 12 (as root, or through sudo).
#   scripts/setup.sh play   what building and playing need (the default)
#   scripts/setup.sh test   that, and everything the tests, benchmarks and fuzzers need
set -euo pipefail
what=${1:-play}
# Building and playing: the compiler, SDL2 with its image and mixer libraries, and cairo with
# the DejaVu fonts for the picture generator.
play_packages=(
  build-essential cmake pkg-config
  libsdl2-dev libsdl2-image-dev libsdl2-mixer-dev
  libcairo2-dev fonts-dejavu-core
)
# Testing: clang and its sanitizer and fuzzer runtime, GoogleTest, Google Benchmark with the
# compressors it compares against, the X server and tools of the real-window tests, and the
# validators and manual reader of the install test; emscripten (with Debian's node modules it
# runs on) and stb's image headers for the browser build, and chromium for its test.
test_packages=(
  clang libclang-rt-dev
  libgtest-dev libbenchmark-dev zlib1g-dev liblz4-dev libzstd-dev
  xvfb xauth xdotool libx11-dev appstream desktop-file-utils man-db
  emscripten node-acorn libstb-dev chromium
)
case $what in
  play) packages=("${play_packages[@]}") ;;
  test) packages=("${play_packages[@]}" "${test_packages[@]}") ;;
  *) echo "usage: scripts/setup.sh [play|test]" >&2; exit 2 ;;
esac
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
"${sudo[@]}" apt-get update
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
