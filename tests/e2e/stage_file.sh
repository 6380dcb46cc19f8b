# Reads colours out of a stage source file (assets/stages/NN.stage), sourced by the e2e tests.

# stage_cell_rgb FILE COLUMN ROW: prints "R G B" of the ground cell, from the terrain legend
# (levels 0-9 per channel: 0, 32, ... 224, and 255 for 8 and 9).
stage_cell_rgb() {
    awk -v col="$2" -v row="$3" '
        /^terrain/ { section = "terrain"; next }
        /^objects/ { section = "objects"; next }
        /^ground/  { section = "ground"; line = 0; next }
        /^layer/   { section = "layer"; next }
        section == "terrain" && /^[ \t]+[^ \t;]/ { legend[$1] = $2 " " $3 " " $4; next }
        section == "ground" && line < 20 { if (line == row) cell = substr($0, col + 1, 1); line++ }
        END {
            if (!(cell in legend)) exit 1
            split(legend[cell], level, " ")
            for (i = 1; i <= 3; i++) value[i] = level[i] >= 8 ? 255 : level[i] * 32
            print value[1], value[2], value[3]
        }' "$1"
}

# stage_backdrop_rgb FILE: prints "R G B" of the backdrop line.
stage_backdrop_rgb() {
    awk '/^backdrop/ { print $2, $3, $4; found = 1; exit } END { if (!found) exit 1 }' "$1"
}

# veiled R G B ALPHA: the colour under a white veil of that opacity, rounded as the kit blends.
veiled() {
    local c out=()
    for c in "$1" "$2" "$3"; do out+=($(( (255 * $4 + c * (255 - $4) + 127) / 255 ))); done
    echo "${out[@]}"
}
