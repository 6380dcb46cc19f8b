#!/usr/bin/env bash
# Writes docs/stages.md, the stage table, from the stage sources and their solutions:
#   tools/stagec/stage_table.sh
# Name and note come from each NN.stage (its `name` line and its opening comment), the gimmicks
# from the kinds in its object legend, the figures from the first line of NN.solution (written by
# pebblor-solve). Thumbnails are made by make_thumbnails.sh.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
out="$source_dir/docs/stages.md"
{
  cat <<'HEAD'
# The stages

Every stage is `assets/stages/NN.stage` (the format: `docs/stage-format.md`) with its proven
solution `assets/stages/NN.solution`. The figures are those of the solver's shortest solution
(`docs/solver.md`): moves (wake a piece, walk to a column, jump, sleep), wakes, and frames until
the goal is reached (60 frames are one second). The tests replay every solution through the
headless runner and check that it clears its stage.

This page is written by `tools/stagec/stage_table.sh` from the stage sources; the thumbnails
(`docs/stages/NN.png`, each stage as it opens) by `tools/stagec/make_thumbnails.sh BUILD-DIR`.

| stage | thumbnail | name | gimmicks | moves | wakes | frames | the idea |
|---|---|---|---|---|---|---|---|
HEAD
  for stage_file in "$source_dir"/assets/stages/*.stage; do
    name=$(basename "$stage_file" .stage)
    number=$((10#$name))
    title=$(sed -n 's/^name[[:space:]]\{1,\}//p' "$stage_file" | head -1)
    # The opening comment, joined, without its "Stage N:" label.
    note=$(awk '/^;/ { sub(/^;[[:space:]]?/, ""); printf "%s ", $0; next } { exit }' "$stage_file" \
           | sed -e 's/^Stage [0-9]*: *//' -e 's/^./\u&/' -e 's/[[:space:]]*$//' -e 's/|/\\|/g')
    # Object kinds of the legend, in legend order, without the goal and the plain pieces' words.
    gimmicks=$(awk '
      /^[^[:space:];]/ { section = $1; next }
      section == "objects" && NF >= 2 && $1 !~ /^;/ {
        kind = $2; if ($3 != "" && $3 !~ /^;/) kind = kind " " $3
        if (kind != "goal" && !(kind in seen)) { seen[kind] = 1; list = list (list ? ", " : "") kind }
      }
      END { print list }' "$stage_file")
    figures="| - | - | -"
    if [ -f "$source_dir/assets/stages/$name.solution" ]; then
      figures=$(head -1 "$source_dir/assets/stages/$name.solution" \
                | sed -n 's/.* \([0-9]*\) moves, \([0-9]*\) wakes, \([0-9]*\) frames.*/| \1 | \2 | \3/p')
      [ -n "$figures" ] || figures="| ? | ? | ?"
    fi
    thumb="-"
    [ -f "$source_dir/docs/stages/$name.png" ] && thumb="![stage $number](stages/$name.png)"
    echo "| $number | $thumb | **$title** | $gimmicks $figures | $note |"
  done
  cat <<'TAIL'

## The groups

- 1-5, basics: waking, walking, the one-cell jump, sleeping as ground; a sleeping piece as a step
  (1, the tutorial around the three guides), stacked as stairs (2), a tall piece as a pillar (3),
  the 4 x 1 piece as a bridge (4), all of them together (5).
- 6-10, switches and walls: the switch and a door held open by a sleeping piece (6, with Guide4),
  a normal and an inverse wall on one switch (7), a board, the choice of which piece holds and a
  wall that keeps a piece from waking (8),
  a wall that presses a switch (9), the three colours (10).
- 11-20 switch blocks, 21-30 bombs, 31-40 beams, 41-50 combinations.
TAIL
} > "$out"
