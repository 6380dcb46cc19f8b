#!/usr/bin/env bash
# Builds the libFuzzer programs (clang, build-fuzz) and runs each for SECONDS (default 60), a few
# side by side. Fails when any of them finds an input that crashes, hangs, leaks or trips a
# sanitizer; the input is kept in build-fuzz/fuzz-findings/<target>/ and the log names it.
# Usage: scripts/fuzz.sh [SECONDS] [TARGET...]
# Environment: PEBBLOR_FUZZ_BUILD (build folder, default build-fuzz), PEBBLOR_FUZZ_JOBS (programs
# run at once, default the number of processors).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
seconds=${1:-60}
shift || true
case $seconds in '' | *[!0-9]*) echo "fuzz.sh: SECONDS must be a whole number" >&2; exit 2 ;; esac
build=${PEBBLOR_FUZZ_BUILD:-build-fuzz}
jobs=${PEBBLOR_FUZZ_JOBS:-$(nproc)}
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(stage_frames save_file archive_open archive_unpack format_reader)

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DPEBBLOR_FUZZ=ON -DPEBBLOR_SANITIZE=ON -DBUILD_TESTING=OFF -DPEBBLOR_BENCH=OFF >/dev/null
cmake --build "$build" --target fuzzers -j"$(nproc)" >/dev/null

# Any report ends the run at once and counts as a finding.
export ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1:allocator_may_return_null=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

program_of() {
  local found
  found=$(find "$root/$build" -type f -name "fuzz_$1" -perm -u+x | head -n 1)
  [ -n "$found" ] || { echo "fuzz.sh: no program fuzz_$1 in $build" >&2; return 1; }
  echo "$found"
}

run_one() {
  local target=$1 program work findings log
  program=$(program_of "$target") || return 1
  work=$root/$build/fuzz-work/$target          # new inputs land here, never in the committed corpus
  findings=$root/$build/fuzz-findings/$target
  log=$root/$build/fuzz-logs/$target.log
  mkdir -p "$work" "$findings" "$(dirname "$log")"
  local options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
                 -artifact_prefix="$findings/")
  [ -f "$root/fuzz/$target.dict" ] && options+=(-dict="$root/fuzz/$target.dict")
  # Each runs in its work folder, where no game data lies to be found by accident.
  if (cd "$work" && "$program" "${options[@]}" "$work" "$root/fuzz/corpus/$target") >"$log" 2>&1; then
    local runs
    runs=$(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo '?')
    echo "fuzz $target: no finding in ${seconds} s ($runs runs)"
  else
    echo "fuzz $target: FINDING, see $log and $findings/"
    grep -E "ERROR|SUMMARY|Test unit written|^fuzz:" "$log" | head -n 12 || tail -n 5 "$log"
    return 1
  fi
}

failed=0
running=0
for target in "${targets[@]}"; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n || failed=1
    running=$((running - 1))
  fi
  run_one "$target" &
  running=$((running + 1))
done
while [ "$running" -gt 0 ]; do
  wait -n || failed=1
  running=$((running - 1))
done
exit $failed
