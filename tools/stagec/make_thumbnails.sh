#!/usr/bin/env bash
# Makes the stage table's thumbnails (docs/stages/NN.png) from the runner's screenshots:
#   tools/stagec/make_thumbnails.sh BUILD-DIR
# Each shows the stage as it opens. Also draws docs/colour-families.png, the colour rule's families.
set -euo pipefail
build=${1:?usage: make_thumbnails.sh BUILD-DIR}
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
out="$source_dir/docs/stages"
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for stage_file in "$source_dir"/assets/stages/*.stage; do
  name=$(basename "$stage_file" .stage)
  number=$((10#$name))
  # Compiled afresh outside Data/, so that a Data.dat from an older build cannot stand in for it.
  "$build/tools/stagec/pebblor-stagec" "$stage_file" "$tmp/$number.map" 2>/dev/null || continue
  "$build/tools/sim/pebblor-sim" --data "$build" --stage "$number" --map "$tmp/$number.map" --frames 2 --shot "2:$tmp/$name.png"
  "$build/tools/stagec/pebblor-thumbnail" "$tmp/$name.png" "$out/$name.png" 200
done
"$build/tools/stagec/pebblor-colour-families" "$source_dir/docs/colour-families.png" > /dev/null
