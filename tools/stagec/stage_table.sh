#!/usr/bin/env bash
# Writes docs/stages.md, the stage table, from the stage sources and their solutions:
#   tools/stagec/stage_table.sh
# Name and note come from each NN.stage (its `name` line and its opening comment), the gimmicks
# from the kinds in its object legend, "first needs" from its `skills` line (the skills that no
# earlier stage asks for), the figures from the first line of NN.solution (written by
# pebblor-solve). Thumbnails are made by make_thumbnails.sh.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
out="$source_dir/docs/stages.md"
{
  cat <<'HEAD'
# The stages

Every stage is `assets/stages/NN.stage` (the format: `docs/stage-format.md`) with its proven
solution `assets/stages/NN.solution`. The figures are those of the solver's shortest solution
(`docs/solver.md`): moves (wake a piece, walk to a column, jump, sleep), wakes, frames until
the goal is reached (60 frames are one second) and the states the solver explored to prove that no
shorter solution exists. "First needs" names the physical skills that the stage asks for and no
earlier stage did (each stage's `skills` line lists all it asks for). The tests replay every solution through the
headless runner and check that it clears its stage.

This page is written by `tools/stagec/stage_table.sh` from the stage sources; the thumbnails
(`docs/stages/NN.png`, each stage as it opens) by `tools/stagec/make_thumbnails.sh BUILD-DIR`.

| stage | thumbnail | name | gimmicks | first needs | moves | wakes | frames | states | the idea |
|---|---|---|---|---|---|---|---|---|---|
HEAD
  known="|"
  figures_file=$(mktemp)
  trap 'rm -f "$figures_file"' EXIT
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
    # The skills of its `skills` line that no earlier stage listed.
    first=""
    while IFS= read -r skill; do
      [ -n "$skill" ] || continue
      case "$known" in *"|$skill|"*) continue ;; esac
      known="$known$skill|"
      first="${first:+$first, }$skill"
    done < <(sed -n 's/^skills[[:space:]]\{1,\}//p' "$stage_file" | head -1 | sed 's/;.*//' | tr ',' '\n' \
             | sed -e 's/^[[:space:]]*//' -e 's/[[:space:]]*$//')
    [ -n "$first" ] || first="-"
    figures="| - | - | - | -"
    if [ -f "$source_dir/assets/stages/$name.solution" ]; then
      header=$(head -1 "$source_dir/assets/stages/$name.solution")
      figures=$(echo "$header" | sed -n 's/.* \([0-9]*\) moves, \([0-9]*\) wakes, \([0-9]*\) frames, \([0-9]*\) states explored.*/| \1 | \2 | \3 | \4/p')
      [ -n "$figures" ] || figures=$(echo "$header" | sed -n 's/.* \([0-9]*\) moves, \([0-9]*\) wakes, \([0-9]*\) frames.*/| \1 | \2 | \3 | -/p')
      [ -n "$figures" ] || figures="| ? | ? | ? | ?"
      echo "$number $figures" >> "$figures_file"
    fi
    thumb="-"
    [ -f "$source_dir/docs/stages/$name.png" ] && thumb="![stage $number](stages/$name.png)"
    echo "| $number | $thumb | **$title** | $gimmicks | $first $figures | $note |"
  done
  # Medians of each group of ten (the lower middle value of an even count's two, as integers).
  echo
  echo "| group | median moves | median states explored | stages of 12 moves or more |"
  echo "|---|---|---|---|"
  for group in 0 1 2 3 4; do
    from=$((group * 10 + 1)) to=$((group * 10 + 10))
    awk -v from=$from -v to=$to '$1 >= from && $1 <= to { print }' "$figures_file" | tr -d '|' > "$figures_file.group"
    median() {   # median of column $1 of the group (the mean of the two middle values)
      awk -v k="$1" '$k ~ /^[0-9]+$/ { print $k }' "$figures_file.group" | sort -n \
        | awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else if (NR % 2) print v[(NR + 1) / 2];
                                   else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
    }
    long=$(awk '$2 ~ /^[0-9]+$/ && $2 >= 12' "$figures_file.group" | wc -l)
    echo "| $from-$to | $(median 2) | $(median 5) | $long |"
  done
  rm -f "$figures_file.group"
  cat <<'TAIL'

## The skills

The physical skills the solutions ask for, each first needed by a stage that is about it:

| skill | first needed | taught how |
|---|---|---|
| wake a piece and walk it | 1 | the tutorial's guides |
| hop up a step (the jump key while walking into a one-cell step) | 1 | the stone and the meadow of the tutorial |
| a sleeping piece as a step | 1 | Guide3 shows it; the meadow is two cells high |
| drop into a one-wide hole (a 1-wide piece walks on until its middle passes the edge) | 1 | the goal lies in a dip of the meadow |
| stairs of sleeping pieces | 2 | a cliff three cells high and three small pieces |
| a tall piece as a pillar | 3 | a cliff that only a sleeping 1 x 2 piece reaches |
| the long piece across a gap (it stands while one cell has ground under it) | 4 | a pit it spans |
| leap a one-cell gap from its edge (a jump from standing drifts too little and drops in; the jump must start within the last few pixels of the edge, so walk close and tap the key) | 5 | two cracks too deep to climb out of, and nothing else |
| hold a switch down by sleeping on it | 6 | Guide4 |
| step out from under a closing wall (a piece under it cannot wake) | 8 | the wall comes down onto the small piece's head in plain view: its frame turns blue, and stepping off the switch lifts the wall again |
| jump in place (a block vanishes once nothing stands on it) | 17 | the stage's idea |

## The groups

- 1-5, basics: waking, walking, the one-cell hop, sleeping as ground and dropping into a hole
  (1, the tutorial around the three guides), stairs of sleeping pieces (2), a tall piece as a
  pillar (3), the 4 x 1 piece as a bridge (4), the leap over a one-cell gap from its edge (5).
- 6-10, switches and walls: the switch and a door held open by a sleeping piece (6, with Guide4),
  a normal and an inverse wall on one switch (7), a board, and a wall that comes down onto a
  piece's head in plain view so that a piece that cannot wake is seen before it matters (8),
  a wall that presses a switch (9), the three colours (10).
- 11-20 switch blocks, 21-30 bombs, 31-40 beams, 41-50 combinations.
TAIL
} > "$out"
