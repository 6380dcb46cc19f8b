#!/usr/bin/env bash
# Writes the golden traces in tests/golden anew: every stage's solution and the menu run, through
# the same replay tests that compare them (with PEBBLOR_UPDATE_GOLDEN=1 they write instead).
# Run it only for a change that is meant to move what is simulated or drawn, and commit the new
# traces on their own, saying which change moved them. Usage: scripts/update-golden.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
jobs=$(nproc)
jobs=$(( jobs > 6 ? 6 : jobs ))   # the machine may be shared
cmake --build "$build" -j"$jobs" --target pebblor-sim game_data
# Re-run CMake so that a newly added stage gets its replay test.
cmake "$build" >/dev/null
PEBBLOR_UPDATE_GOLDEN=1 ctest --test-dir "$build" -R '^(solution_replay_[0-9]+|menu_run_replay)$' -j"$jobs" \
  --output-on-failure
# Then check them as the suite does.
ctest --test-dir "$build" -R '^(solution_replay_[0-9]+|menu_run_replay)$' -j"$jobs" --output-on-failure
git status --short -- tests/golden
