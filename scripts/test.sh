#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test (the browser build's test in
# headless Chromium among them); then the same test suite again built with clang's
# AddressSanitizer and UndefinedBehaviorSanitizer, and each fuzzer for a while.
# PEBBLOR_FUZZ_SECONDS sets the time per fuzzer (default 45; 0 skips the fuzzing).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh test
jobs=$(nproc)
cmake -S . -B build-test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPEBBLOR_BENCH=ON
cmake --build build-test -j"$jobs"
ctest --test-dir build-test --output-on-failure -j"$jobs"

# The sanitizer build: the whole test suite again, the game data borrowed from the first build.
# Any report ends the process that makes it, and so fails its test (leaks included).
export ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1:check_initialization_order=1:strict_init_order=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export LSAN_OPTIONS=suppressions=$PWD/scripts/lsan-suppressions.txt:print_suppressions=0
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DPEBBLOR_SANITIZE=ON -DPEBBLOR_BENCH=OFF -DPEBBLOR_PREBUILT_DATA="$PWD/build-test"
cmake --build build-asan -j"$jobs"
# SDL loads the D-Bus library and the GL driver at run time and unloads them when it shuts down;
# the blocks that their globals pointed to then look leaked to LeakSanitizer, though none is ours.
# Preloaded, they stay in the process to its end, so that it still sees those pointers.
preload=""
known_libraries=$(ldconfig -p 2>/dev/null || true)
for library in libdbus-1.so.3 libGL.so.1 libGLX_mesa.so.0 "/usr/lib/$(uname -m)-linux-gnu/dri/swrast_dri.so"; do
  if [ -e "$library" ] || grep -q "[[:space:]]$library " <<<"$known_libraries"; then preload="$preload $library"; fi
done
LD_PRELOAD="${preload# }" ctest --test-dir build-asan --output-on-failure -j"$jobs"

# Coverage-guided fuzzing of every target for a bounded time; a finding fails the run.
fuzz_seconds=${PEBBLOR_FUZZ_SECONDS:-45}
if [ "$fuzz_seconds" -gt 0 ]; then
  scripts/fuzz.sh "$fuzz_seconds"
fi
