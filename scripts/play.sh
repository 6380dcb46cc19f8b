#!/usr/bin/env bash
# Installs what is needed, builds the game with its data, and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh play
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DPEBBLOR_BENCH=OFF
cmake --build build -j"$(nproc)"
cd build && exec ./pebblor
