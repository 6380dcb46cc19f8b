#!/usr/bin/env bash
# Makes the stage table's thumbnails (docs/stages/NN.png) from the runner's screenshots:
#   tools/stagec/make_thumbnails.sh BUILD-DIR
# Each shows the stage as it opens.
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
  map="$build/Data/Map/$number.map"
  [ -f "$map" ] || continue   # a stage that does not compile yet
  "$build/tools/sim/pebblor-sim" --data "$build" --stage "$number" --map "$map" --frames 2 --shot "2:$tmp/$name.png"
  "$build/tools/stagec/pebblor-thumbnail" "$tmp/$name.png" "$out/$name.png" 200
done
