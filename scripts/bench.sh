#!/usr/bin/env bash
# The one benchmark command. Builds Release (build-bench), runs every Google Benchmark of
# pebblor_bench (JSON and a readable table), then the whole-process figures under a private Xvfb:
# start-up to the first shown frame, frame pacing over a few thousand flips and peak memory (of
# pebblor-perfprobe, which runs the game's own start-up and frames, and of the real game driven
# into stage 1 with xdotool). Prints one summary table of medians against the targets, and the
# targets of the second performance pass with the figure before the change and after it, both
# measured in this run (the code before lives on in the benchmarks as a baseline, or as a switch
# of the probe).
# Usage: scripts/bench.sh
# Environment:
#   PEBBLOR_BENCH_BUILD     build folder (default build-bench)
#   PEBBLOR_BENCH_JOBS      build jobs (default 4)
#   PEBBLOR_BENCH_REPEATS   repetitions of each Google Benchmark (default 3; medians reported)
#   PEBBLOR_BENCH_RUNS      runs of the whole-process probe (default 3)
#   PEBBLOR_BENCH_FRAMES    play-scene frames timed per probe run (default 3000)
#   PEBBLOR_BENCH_FILTER    only the Google Benchmarks matching this regex (default all)
#   PEBBLOR_BENCH_AUDIO     SDL audio driver for the whole-process runs (default dummy: a mixer
#                           that keeps every sound as a real device does, and plays into nothing)
#   PEBBLOR_BENCH_SOLVER_ROUNDS  rounds of the solvers, old and new in turn, after a warm-up round
#                           (default 3; 0 leaves the solver out)
#   PEBBLOR_BENCH_SOLVER_CPUS    the two processors the solvers are pinned to (default the first
#                           two this script may use)
# Results: <build>/bench-results/ (bench.json, bench.txt, probe-*.txt, present-*.txt, game-*.txt,
# summary.md).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${PEBBLOR_BENCH_BUILD:-build-bench}
jobs=${PEBBLOR_BENCH_JOBS:-4}
repeats=${PEBBLOR_BENCH_REPEATS:-3}
runs=${PEBBLOR_BENCH_RUNS:-3}
frames=${PEBBLOR_BENCH_FRAMES:-3000}
filter=${PEBBLOR_BENCH_FILTER:-.}
audio=${PEBBLOR_BENCH_AUDIO:-dummy}
solver_rounds=${PEBBLOR_BENCH_SOLVER_ROUNDS:-3}
for n in "$jobs" "$repeats" "$runs" "$frames"; do
  case $n in '' | *[!0-9]* | 0) echo "bench.sh: counts must be positive whole numbers" >&2; exit 2 ;; esac
done
case $solver_rounds in '' | *[!0-9]*) echo "bench.sh: PEBBLOR_BENCH_SOLVER_ROUNDS must be a whole number" >&2; exit 2 ;; esac

scripts/setup.sh test
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DPEBBLOR_BENCH=ON >/dev/null
cmake --build "$build" -j"$jobs" --target pebblor pebblor_bench pebblor-perfprobe pebblor-solve data_archive >/dev/null
bin=$root/$build
out=$bin/bench-results
mkdir -p "$out"
rm -f "$out"/probe-*.txt "$out"/game-*.txt "$out"/present-*.txt "$out"/solver-*.txt

# ---- the benchmarks ---------------------------------------------------------------------
echo "== pebblor_bench (${repeats} repetitions, medians)"
"$bin/pebblor_bench" --benchmark_filter="$filter" --benchmark_repetitions="$repeats" \
  --benchmark_report_aggregates_only=true --benchmark_out="$out/bench.json" --benchmark_out_format=json \
  | tee "$out/bench.txt"

# ---- the whole-process figures ----------------------------------------------------------
xvfb_pid=
game_time_pid=
cleanup() {
  [ -n "$game_time_pid" ] && kill "$game_time_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT
# A display of our own: Xvfb picks a free number and writes it to the file.
Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp >"$out/xvfb.display" 2>"$out/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 50); do [ -s "$out/xvfb.display" ] && break; sleep 0.1; done
[ -s "$out/xvfb.display" ] || { echo "bench.sh: Xvfb did not start (see $out/xvfb.log)" >&2; exit 1; }
export DISPLAY=:$(head -n 1 "$out/xvfb.display")
export SDL_AUDIODRIVER=$audio

echo "== perfprobe: start-up, ${frames} paced frames, peak memory (${runs} runs, display $DISPLAY)"
for i in $(seq "$runs"); do
  # The launch time is taken just before the probe is started (through /usr/bin/time).
  PEBBLOR_LAUNCH_NS=$(date +%s%N) /usr/bin/time -v -o "$out/probe-$i.time" \
    "$bin/tools/perfprobe/pebblor-perfprobe" --frames "$frames" --data "$bin" >"$out/probe-$i.txt"
  grep "Maximum resident" "$out/probe-$i.time" | awk '{print "time_max_rss_kb=" $NF}' >>"$out/probe-$i.txt"
  grep -E "startup_total_ms|pacing_missed|pacing_p99_ms|peak_rss_kb" "$out/probe-$i.txt" | tr '\n' ' '
  echo
done

# The same probe with every sound decoded into memory when it loads, as the kit did before its
# music streamed: start-up, the first frame (which loads the music) and peak memory.
echo "== perfprobe with the sounds in memory, as before streaming (${runs} runs, 300 frames)"
for i in $(seq "$runs"); do
  PEBBLOR_LAUNCH_NS=$(date +%s%N) /usr/bin/time -v -o "$out/probe-memory-$i.time" \
    "$bin/tools/perfprobe/pebblor-perfprobe" --frames 300 --data "$bin" --sounds memory >"$out/probe-memory-$i.txt"
  grep "Maximum resident" "$out/probe-memory-$i.time" | awk '{print "time_max_rss_kb=" $NF}' >>"$out/probe-memory-$i.txt"
  grep -E "startup_first_frame_ms|rss_after_first_frame_kb|time_max_rss_kb" "$out/probe-memory-$i.txt" | tr '\n' ' '
  echo
done

# The window's two ways to the screen, side by side in this run: the GPU renderer's path, here
# on Mesa's software GL (PEBBLOR_PRESENT=accelerated, what the kit did before), and the kit's own
# choice (the window surface where the only GL is software). For each: start-up to the first
# frame and the time a frame's present takes (the probe, 600 play frames), and the share of a
# core the real game takes on the still title (CPU time over 5 s, after 2.5 s to settle).
echo "== the way to the screen: software GL renderer against the kit's choice (${runs} runs each)"
clock_ticks=$(getconf CLK_TCK)
for path in accelerated choice; do
  setting=$([ "$path" = accelerated ] && echo accelerated || true)
  for i in $(seq "$runs"); do
    PEBBLOR_PRESENT=$setting PEBBLOR_LAUNCH_NS=$(date +%s%N) \
      "$bin/tools/perfprobe/pebblor-perfprobe" --frames 600 --data "$bin" >"$out/present-$path-$i.txt"
    (cd "$bin" && PEBBLOR_PRESENT=$setting exec ./pebblor) >/dev/null 2>&1 &
    game_time_pid=$!
    sleep 2.5
    before=$(awk '{print $14 + $15}' "/proc/$game_time_pid/stat")
    sleep 5
    after=$(awk '{print $14 + $15}' "/proc/$game_time_pid/stat")
    kill -TERM "$game_time_pid"
    wait "$game_time_pid" || true
    game_time_pid=
    awk -v t=$((after - before)) -v hz="$clock_ticks" 'BEGIN {printf "title_core_share=%.3f\n", t / hz / 5}' \
      >>"$out/present-$path-$i.txt"
    grep -E "present_path|present_mean_ms|startup_total_ms|title_core_share" "$out/present-$path-$i.txt" | tr '\n' ' '
    echo
  done
done

echo "== the game itself: title, stage select, stage 1, closed (${runs} runs)"
for i in $(seq "$runs"); do
  (cd "$bin" && exec /usr/bin/time -v -o "$out/game-$i.time" ./pebblor) >/dev/null 2>"$out/game-$i.err" &
  game_time_pid=$!
  window=$(timeout 20 xdotool search --sync --name '^Pebblor$' | head -n 1 || true)
  if [ -z "$window" ]; then
    echo "bench.sh: the game's window did not appear (see $out/game-$i.err)" >&2
    exit 1
  fi
  # Presses held for a few frames, as a hand holds them; the title's first frame loads all music.
  sleep 1.5
  xdotool mousemove --window "$window" 400 400 sleep 0.1 mousedown 1 sleep 0.1 mouseup 1
  sleep 2
  xdotool mousemove --window "$window" 160 320 sleep 0.2 mousedown 1 sleep 0.1 mouseup 1
  sleep 3   # the fade, the stage's first frames and its music
  # SIGTERM reaches the game as a request to quit: it ends its loop and shuts down as on closing.
  game_pid=$(pgrep -P "$game_time_pid" | head -n 1 || true)
  [ -n "$game_pid" ] && kill -TERM "$game_pid"
  wait "$game_time_pid" || { echo "bench.sh: the game ended with a failure (see $out/game-$i.err)" >&2; exit 1; }
  game_time_pid=
  rss=$(awk '/Maximum resident/ {print $NF}' "$out/game-$i.time")
  echo "game_max_rss_kb=$rss" >"$out/game-$i.txt"
  echo "game_max_rss_kb=$rss"
done

# The median of the numbers given, one a line, on standard input.
median() { sort -g | awk '{v[NR]=$1} END {if (NR) print (NR % 2 ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2)}'; }
# One key=value figure of one run's file.
field() { grep -h "^$1=" "$2" | cut -d= -f2; }

# ---- the solver: the first one against today's, in turn ---------------------------------
# The first solver is built from the repository's history (the commit before the solver was
# made faster); both solve today's maps, two processes each, pinned to the same two processors.
# Each run's wall time, peak memory and states; a round runs stages 10, 20 and 30 with the old
# solver, then each with the new one.
first_solver_commit=5673eb9
old_solver=
new_solver=$bin/tools/solver/pebblor-solve
if [ "$solver_rounds" -gt 0 ]; then
  if git -C "$root" cat-file -e "$first_solver_commit^{commit}" 2>/dev/null; then
    old_tree=$bin/first-solver
    if [ ! -x "$old_tree/build/tools/solver/pebblor-solve" ]; then
      rm -rf "$old_tree"
      mkdir -p "$old_tree/src"
      git -C "$root" archive "$first_solver_commit" | tar -x -C "$old_tree/src"
      # Its compiler's warnings go to its log, not to this run's output.
      { cmake -S "$old_tree/src" -B "$old_tree/build" -DCMAKE_BUILD_TYPE=Release &&
        cmake --build "$old_tree/build" -j"$jobs" --target pebblor-solve; } >"$old_tree/build.log" 2>&1 ||
        echo "bench.sh: the first solver did not build (see $old_tree/build.log): the solver is left out" >&2
    fi
    if [ -x "$old_tree/build/tools/solver/pebblor-solve" ]; then old_solver=$old_tree/build/tools/solver/pebblor-solve; fi
  else
    echo "bench.sh: no commit $first_solver_commit in this checkout (a clone with its history has it): the solver is left out" >&2
  fi
fi
if [ -n "$old_solver" ]; then
  solver_cpus=${PEBBLOR_BENCH_SOLVER_CPUS:-$(taskset -pc $$ | sed 's/.*: *//' | tr ',' '\n' |
    awk -F- '{for (c = $1; c <= ($2 == "" ? $1 : $2); c++) print c}' | head -n 2 | paste -sd,)}
  # solve_once NAME PROGRAM STAGE ROUND: one whole run, its figures as key=value lines.
  solve_once() {
    local name=$1 program=$2 stage=$3 round=$4 file="$out/solver-$1-$3-$4.txt" start end
    start=$(date +%s%N)
    /usr/bin/time -f "peak_kb=%M" -o "$file.time" taskset -c "$solver_cpus" "$program" "$bin/Data/Map/$stage.map" \
      --max-states 2000000 --jobs 2 --out "$out/solver-$name-$stage.script" 2>"$file.err"
    end=$(date +%s%N)
    {
      echo "seconds=$(awk -v a="$start" -v b="$end" 'BEGIN {printf "%.4f", (b - a) / 1e9}')"
      cat "$file.time"
      sed -n 's/^states expanded \([0-9]*\), states seen \([0-9]*\).*/expanded=\1\nseen=\2/p' "$file.err"
    } >"$file"
    rm -f "$file.time" "$file.err"
  }
  echo "== the solvers: first ($first_solver_commit) and today's, stages 10, 20 and 30, in turn, on processors $solver_cpus (a warm-up round and $solver_rounds more)"
  solve_once old "$old_solver" 1 floor
  solve_once new "$new_solver" 1 floor
  for round in $(seq 0 "$solver_rounds"); do
    for stage in 10 20 30; do solve_once old "$old_solver" "$stage" "$round"; done
    for stage in 10 20 30; do solve_once new "$new_solver" "$stage" "$round"; done
    for stage in 10 20 30; do
      echo "round $round, stage $stage: $(field seconds "$out/solver-old-$stage-$round.txt") s / $(field seconds "$out/solver-new-$stage-$round.txt") s"
    done
  done
fi

# ---- the summary ------------------------------------------------------------------------
# The median of one key=value figure over the runs' files.
median_of() {
  local key=$1
  shift
  grep -h "^$key=" "$@" | cut -d= -f2 | median
}
# A benchmark's line in the table: its median aggregate (named <name>_median or
# <name>/repeats:N_median), or its one run.
bench_line() {
  awk -v n="$1" '$1 == n "_median" || ($1 ~ "^" n "/repeats:[0-9]+_median$") || $1 == n {print; exit}' "$out/bench.txt"
}
# Its median time in microseconds.
bench_us() {
  bench_line "$1" | awk '{t = $2; u = $3; f = (u == "ns") ? 0.001 : (u == "ms") ? 1000 : (u == "s") ? 1e6 : 1; printf "%.4f", t * f}'
}
# One of its counters (key=value), with Google Benchmark's k / M / G suffixes (powers of 1000)
# turned into plain numbers.
bench_field() {
  bench_line "$1" | awk -v k="$2" '{for (i = 1; i <= NF; i++) if (index($i, k "=") == 1) {
      v = substr($i, length(k) + 2); s = v; sub(/^[0-9.eE+-]*/, "", s); sub(/[^0-9.eE+-].*$/, "", v)
      f = (substr(s, 1, 1) == "k") ? 1e3 : (substr(s, 1, 1) == "M") ? 1e6 : (substr(s, 1, 1) == "G") ? 1e9 : 1
      print v * f; exit}}'
}
# A time in microseconds as milliseconds.
us_to_ms() { [ -n "$1" ] && awk -v t="$1" 'BEGIN {printf "%.4f", t / 1000}' || true; }
fmt() { [ -n "$1" ] && printf "%.${2:-1f}" "$1" || printf "n/a"; }
verdict() { # value op limit
  [ -n "$1" ] || { echo "n/a"; return; }
  awk -v v="$1" -v l="$3" -v op="$2" 'BEGIN {ok = (op == "<") ? v < l : v >= l; print ok ? "met" : "MISSED"}'
}
ratio() { [ -n "$1" ] && [ -n "$2" ] && awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}' || true; }

update_real=$(bench_us BM_UpdatePassDensestStage)
update_map=$(bench_line BM_UpdatePassDensestStage | grep -o 'map [0-9]*' || true)
update_objects=$(bench_field BM_UpdatePassDensestStage objects)
update_synthetic=$(bench_us BM_RulesFrameDenseStage)
frame_play=$(bench_us BM_GameFramePlayScene/layer:1)
frame_play_before=$(bench_us BM_GameFramePlayScene/layer:0)
cue_before=$(bench_us BM_FirstMusicCue/sounds:0/iterations:8)
cue_now=$(bench_us BM_FirstMusicCue/sounds:1/iterations:8)
peak_probe_before=$(median_of time_max_rss_kb "$out"/probe-memory-*.txt)
first_frame_before=$(median_of startup_first_frame_ms "$out"/probe-memory-*.txt)
frame_select=$(bench_us BM_GameFrameStageSelect)
frame_title=$(bench_us BM_GameFrameTitle)
draw_dense=$(bench_us BM_PlaySceneFrame/0)
draw_worst=$(bench_us BM_PlaySceneFrame/1)
load_plain=$(bench_us BM_LoadDensestStage/0)
load_archive=$(bench_us BM_LoadDensestStage/1)
load_every_plain=$(bench_us BM_LoadEveryStage/0)
load_every_archive=$(bench_us BM_LoadEveryStage/1)
startup=$(median_of startup_total_ms "$out"/probe-[0-9]*.txt)
startup_kit=$(median_of startup_game_startup_ms "$out"/probe-[0-9]*.txt)
startup_frame=$(median_of startup_first_frame_ms "$out"/probe-[0-9]*.txt)
peak_probe=$(median_of time_max_rss_kb "$out"/probe-[0-9]*.txt)
peak_game=$(median_of game_max_rss_kb "$out"/game-*.txt)
pacing_frames=$(median_of pacing_frames "$out"/probe-[0-9]*.txt)
missed=$(median_of pacing_missed "$out"/probe-[0-9]*.txt)
missed_max=$(grep -h '^pacing_missed=' "$out"/probe-[0-9]*.txt | cut -d= -f2 | sort -n | tail -n 1)
p50=$(median_of pacing_p50_ms "$out"/probe-[0-9]*.txt)
p01=$(median_of pacing_p01_ms "$out"/probe-[0-9]*.txt)
p99=$(median_of pacing_p99_ms "$out"/probe-[0-9]*.txt)
pmax=$(median_of pacing_max_ms "$out"/probe-[0-9]*.txt)
pstd=$(median_of pacing_stddev_ms "$out"/probe-[0-9]*.txt)
empty_frames=$(median_of empty_frames "$out"/probe-[0-9]*.txt)
e01=$(median_of empty_p01_ms "$out"/probe-[0-9]*.txt)
e50=$(median_of empty_p50_ms "$out"/probe-[0-9]*.txt)
e99=$(median_of empty_p99_ms "$out"/probe-[0-9]*.txt)
emax=$(median_of empty_max_ms "$out"/probe-[0-9]*.txt)
estd=$(median_of empty_stddev_ms "$out"/probe-[0-9]*.txt)
emissed=$(median_of empty_missed "$out"/probe-[0-9]*.txt)
rss_startup=$(median_of rss_after_startup_kb "$out"/probe-[0-9]*.txt)
rss_first=$(median_of rss_after_first_frame_kb "$out"/probe-[0-9]*.txt)
to_mb() { [ -n "$1" ] && awk -v k="$1" 'BEGIN {printf "%.1f", k / 1024}' || true; }

{
  echo "| figure | median | target | |"
  echo "|---|---|---|---|"
  echo "| update pass, densest stage ($update_map, $(fmt "$update_objects" 0f) objects) | $(fmt "$update_real" 2f) us | < 20 us | $(verdict "$update_real" "<" 20) |"
  echo "| update pass, synthetic stage of 200 objects | $(fmt "$update_synthetic" 2f) us | < 20 us | $(verdict "$update_synthetic" "<" 20) |"
  echo "| whole frame, play scene on the densest stage (headless) | $(fmt "$frame_play" 0f) us | < 2000 us | $(verdict "$frame_play" "<" 2000) |"
  echo "| whole frame, stage select, all rows open (headless) | $(fmt "$frame_select" 0f) us | < 2000 us | $(verdict "$frame_select" "<" 2000) |"
  echo "| whole frame, title (headless) | $(fmt "$frame_title" 0f) us | < 2000 us | $(verdict "$frame_title" "<" 2000) |"
  echo "| play-scene drawing, 200 objects, dense / worst case | $(fmt "$draw_dense" 0f) / $(fmt "$draw_worst" 0f) us | < 2000 us | $(verdict "$draw_worst" "<" 2000) |"
  echo "| stage load, densest stage, from Data.dat | $(fmt "$load_archive" 0f) us | < 1000 us | $(verdict "$load_archive" "<" 1000) |"
  echo "| stage load, densest stage, from the plain Data/ tree | $(fmt "$load_plain" 0f) us | < 1000 us | $(verdict "$load_plain" "<" 1000) |"
  echo "| stage load, every stage in turn, Data.dat / plain | $(fmt "$load_every_archive" 0f) / $(fmt "$load_every_plain" 0f) us | < 1000 us | $(verdict "$load_every_archive" "<" 1000) / $(verdict "$load_every_plain" "<" 1000) |"
  for corpus in game real text mixed wav png; do
    un=$(bench_us "Unpack/$corpus"); zi=$(bench_us "ZlibInflate/$corpus"); lz=$(bench_us "Lz4Decode/$corpus")
    [ -n "$un" ] || continue
    speedup=$(ratio "$zi" "$un")
    echo "| unpack vs zlib inflate vs LZ4 decode, $corpus corpus | $(fmt "$un" 0f) / $(fmt "$zi" 0f) / $(fmt "$lz" 0f) us (unpack $(fmt "$speedup" 1f)x inflate) | unpack >= 2x inflate | $(verdict "$speedup" ">=" 2) |"
  done
  echo "| start-up to the first shown frame (launch to first flip) | $(fmt "$startup" 0f) ms (start-up $(fmt "$startup_kit" 0f) ms + first frame $(fmt "$startup_frame" 0f) ms) | < 300 ms | $(verdict "$startup" "<" 300) |"
  echo "| peak memory, probe in the densest stage / the game in stage 1 | $(to_mb "$peak_probe") / $(to_mb "$peak_game") MiB | < 150 MiB | $(verdict "$(to_mb "$peak_game")" "<" 150) |"
  echo "| resident after start-up / after the first frame (all sounds loaded) | $(to_mb "$rss_startup") / $(to_mb "$rss_first") MiB | | |"
  echo "| frame intervals over $(fmt "$pacing_frames" 0f) flips: p1 / p50 / p99 / max, std dev | $(fmt "$p01" 2f) / $(fmt "$p50" 2f) / $(fmt "$p99" 2f) / $(fmt "$pmax" 2f) ms, $(fmt "$pstd" 2f) ms | | |"
  echo "| frames that missed their 1/60 s (interval > 25 ms), median / worst run | $(fmt "$missed" 0f) / $(fmt "$missed_max" 0f) | 0 | $(verdict "$missed_max" "<" 1) |"
  echo "| control, $(fmt "$empty_frames" 0f) empty frames (clear + flip): p1 / p50 / p99 / max, std dev; missed | $(fmt "$e01" 2f) / $(fmt "$e50" 2f) / $(fmt "$e99" 2f) / $(fmt "$emax" 2f) ms, $(fmt "$estd" 2f) ms; $(fmt "$emissed" 0f) | | |"
} >"$out/summary.md"

# ---- the second pass: each target, before and after, from this run ------------------------
lower_is_better() { # now before limit: met when now / before <= limit
  [ -n "$1" ] && [ -n "$2" ] || { echo "n/a"; return; }
  awk -v a="$1" -v b="$2" -v l="$3" 'BEGIN {print (a / b <= l) ? "met" : "MISSED"}'
}
{
  echo
  echo "| target of the second pass | before | now | now / before | target | |"
  echo "|---|---|---|---|---|---|"
  echo "| whole frame, play scene on the densest stage (headless): terrain drawn afresh / from its kept layer | $(fmt "$frame_play_before" 0f) us | $(fmt "$frame_play" 0f) us | $(ratio "$frame_play" "$frame_play_before") | <= 0.6 | $(lower_is_better "$frame_play" "$frame_play_before" 0.6) |"
  # The way to the screen (software GL renderer before, the kit's choice now; Xvfb).
  for figure in "present_mean_ms|present, per frame|ms|2f|1.5" "title_core_share|the still title, share of a core||3f|0.3" \
    "startup_total_ms|start-up to the first shown frame|ms|0f|150"; do
    IFS='|' read -r key label unit digits limit <<<"$figure"
    gl=$(median_of "$key" "$out"/present-accelerated-*.txt); now=$(median_of "$key" "$out"/present-choice-*.txt)
    now_path=$(grep -h '^present_path=' "$out"/present-choice-*.txt | head -n 1 | cut -d= -f2)
    echo "| $label (Xvfb): software GL renderer / the kit's choice (${now_path:-n/a}) | $(fmt "$gl" "$digits") $unit | $(fmt "$now" "$digits") $unit | $(ratio "$now" "$gl") | <= $limit $unit | $(verdict "$now" "<" "$(awk -v l="$limit" 'BEGIN {print l + 1e-9}')") |"
  done
  echo "| peak memory, probe in the densest stage (Xvfb, sounds in memory / music streamed) | $(to_mb "$peak_probe_before") MiB | $(to_mb "$peak_probe") MiB | $(ratio "$peak_probe" "$peak_probe_before") | <= 60 MiB | $(verdict "$(to_mb "$peak_probe")" "<" 60.001) |"
  echo "| the first music cue (all eleven tracks, from Data.dat, headless) | $(fmt "$(us_to_ms "$cue_before")" 2f) ms | $(fmt "$(us_to_ms "$cue_now")" 2f) ms | $(ratio "$cue_now" "$cue_before") | no cost that grows with the music | |"
  echo "| the title's first frame in a window (loads the music) | $(fmt "$first_frame_before" 1f) ms | $(fmt "$startup_frame" 1f) ms | $(ratio "$startup_frame" "$first_frame_before") | | |"
  for corpus in game real text mixed wav png; do
    un=$(us_to_ms "$(bench_us "Unpack/$corpus")"); ub=$(us_to_ms "$(bench_us "UnpackBefore/$corpus")")
    pn=$(us_to_ms "$(bench_us "Pack/$corpus")"); pb=$(us_to_ms "$(bench_us "PackBefore/$corpus")")
    rn=$(bench_field "Pack/$corpus" ratio); rb=$(bench_field "PackBefore/$corpus" ratio)
    [ -n "$pn" ] || continue
    echo "| packer, $corpus corpus: time (stored/original) | $(fmt "$pb" 1f) ms ($(fmt "$rb" 4f)) | $(fmt "$pn" 1f) ms ($(fmt "$rn" 4f)) | $(ratio "$pn" "$pb") ($(ratio "$pb" "$pn")x as fast) | <= 0.25, ratio not above | $(lower_is_better "$pn" "$pb" 0.25)$(awk -v a="$rn" -v b="$rb" 'BEGIN {if (a > b) print ", ratio MISSED"}') |"
    # Where both coders store every member, unpacking is the same copy for both: no verdict.
    if awk -v a="$rn" -v b="$rb" 'BEGIN {exit !(a == 1 && b == 1)}'; then unpack_verdict="stored by both: the same copy"
    else unpack_verdict=$(lower_is_better "$un" "$ub" 1); fi
    echo "| unpack, $corpus corpus | $(fmt "$ub" 2f) ms | $(fmt "$un" 2f) ms | $(ratio "$un" "$ub") | faster | $unpack_verdict |"
  done
  if [ -n "$old_solver" ]; then
    # Per stage: the medians of the rounds after the warm-up; states per second as the median of
    # each round's ratio; bytes a state seen above each solver's own peak on stage 1.
    solver_runs() { seq -f "$out/solver-$1-$2-%g.txt" 1 "$solver_rounds"; }   # solver stage: the rounds' files
    bytes_per_state() { # solver stage
      local peak floor seen
      peak=$(median_of peak_kb $(solver_runs "$1" "$2"))
      floor=$(field peak_kb "$out/solver-$1-1-floor.txt")
      seen=$(field seen "$out/solver-$1-$2-1.txt")
      awk -v p="$peak" -v f="$floor" -v s="$seen" 'BEGIN {printf "%.0f", (p - f) * 1024 / s}'
    }
    old_secs=; new_secs=; speedups=; old_bytes=; new_bytes=; states=; speed_verdict=met; bytes_verdict=met; same=yes
    for stage in 10 20 30; do
      ratios=()
      for round in $(seq 1 "$solver_rounds"); do
        o=$(field seconds "$out/solver-old-$stage-$round.txt"); n=$(field seconds "$out/solver-new-$stage-$round.txt")
        eo=$(field expanded "$out/solver-old-$stage-$round.txt"); en=$(field expanded "$out/solver-new-$stage-$round.txt")
        ratios+=("$(awk -v o="$o" -v n="$n" -v eo="$eo" -v en="$en" 'BEGIN {printf "%.3f", (en / n) / (eo / o)}')")
      done
      r=$(printf '%s\n' "${ratios[@]}" | median)
      bo=$(bytes_per_state old "$stage"); bn=$(bytes_per_state new "$stage")
      old_secs="$old_secs${old_secs:+ / }$(fmt "$(median_of seconds $(solver_runs old "$stage"))" 2f)"
      new_secs="$new_secs${new_secs:+ / }$(fmt "$(median_of seconds $(solver_runs new "$stage"))" 2f)"
      speedups="$speedups${speedups:+ / }$(fmt "$r" 1f)"
      old_bytes="$old_bytes${old_bytes:+ / }$bo"; new_bytes="$new_bytes${new_bytes:+ / }$bn"
      states="$states${states:+ / }$(field expanded "$out/solver-new-$stage-1.txt")"
      [ "$(verdict "$r" ">=" 10)" = met ] || speed_verdict=MISSED
      [ "$bn" -le 200 ] || bytes_verdict=MISSED
      # The same solution: every line of the script but its first comment.
      cmp -s <(tail -n +2 "$out/solver-old-$stage.script") <(tail -n +2 "$out/solver-new-$stage.script") || same=no
    done
    echo "| solver, stages 10 / 20 / 30 ($states states; two processes on processors $solver_cpus; $solver_rounds rounds in turn after a warm-up; the same solutions: $same): seconds, and states per second now over before | $old_secs s | $new_secs s | $speedups x | >= 10x | $speed_verdict |"
    echo "| solver, bytes a state seen (above each solver's peak on stage 1), stages 10 / 20 / 30 | $old_bytes B | $new_bytes B | | <= 200 B | $bytes_verdict |"
  fi
  echo
  echo "| corpus | ours | before | zlib 6 | LZ4 | LZ4HC 9 | zstd 1 |"
  echo "|---|---|---|---|---|---|---|"
  for corpus in game real text mixed wav png; do
    [ -n "$(bench_line "Pack/$corpus")" ] || continue
    row_ratio="| $corpus: stored/original"; row_pack="| $corpus: pack MB/s"; row_unpack="| $corpus: unpack MB/s"
    for pair in Pack:Unpack PackBefore:UnpackBefore ZlibDeflate6:ZlibInflate Lz4Compress:Lz4Decode Lz4HcCompress:Lz4HcDecode Zstd1Compress:ZstdDecode; do
      p=${pair%%:*}; u=${pair##*:}
      size=$(bench_field "Pack/$corpus" size)
      pt=$(bench_us "$p/$corpus"); ut=$(bench_us "$u/$corpus")
      row_ratio="$row_ratio | $(fmt "$(bench_field "$p/$corpus" ratio)" 4f)"
      row_pack="$row_pack | $( [ -n "$pt" ] && awk -v s="$size" -v t="$pt" 'BEGIN {printf "%.0f", s / t}' || echo n/a)"
      row_unpack="$row_unpack | $( [ -n "$ut" ] && awk -v s="$size" -v t="$ut" 'BEGIN {printf "%.0f", s / t}' || echo n/a)"
    done
    echo "$row_ratio |"
    echo "$row_pack |"
    echo "$row_unpack |"
  done
} >>"$out/summary.md"

echo
echo "== summary ($(nproc) processors: $(lscpu | sed -n 's/^Model name: *//p'); load average $(cut -d' ' -f1-3 /proc/loadavg))"
cat "$out/summary.md"
echo "(results in $out)"
