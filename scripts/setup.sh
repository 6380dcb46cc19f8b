#!/usr/bin/env bash
# Installs what building, playing and testing Pebblor need on Debian 12 (as root, or through sudo).
set -euo pipefail
packages=(
  build-essential cmake pkg-config clang libclang-rt-dev
  libsdl2-dev libsdl2-image-dev libsdl2-mixer-dev
  libcairo2-dev fonts-dejavu-core
  libgtest-dev libbenchmark-dev zlib1g-dev liblz4-dev
  xvfb xauth xdotool x11-apps libx11-dev appstream desktop-file-utils
  emscripten node-acorn libstb-dev chromium
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
"${sudo[@]}" apt-get update
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
