#!/usr/bin/env bash
# Times both tools as whole processes on a photo-like 8000x6000 image against
# cat, the straightforward per-pixel programs, and peers where installed;
# prints medians and ratios as a Markdown table.
#
#   scripts/bench.sh [BUILD_DIR]     (default: build-bench; RUNS=5 by default)
#
# Configures BUILD_DIR with LUMA_BENCH=ON, builds the tools and the helper
# programs, writes the image into a temporary directory and removes it after.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
runs=${RUNS:-5}
width=8000
height=6000

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DLUMA_BENCH=ON -DLUMA_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target lumasplit lumamerge make_photo stdio_split_baseline printf_merge_baseline >/dev/null
bin=$build/bin

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$bin/make_photo" $width $height > "$tmp/photo.ppm"
"$bin/lumasplit" -freq 1 < "$tmp/photo.ppm" > "$tmp/ycc.ppm"
"$bin/lumamerge" < "$tmp/ycc.ppm" > "$tmp/merged"

# Median wall seconds of `runs` runs of a shell command, after one warm-up.
median() {
    local times=() start end
    sh -c "$1"
    for ((i = 0; i < runs; i++)); do
        start=$(date +%s%N)
        sh -c "$1"
        end=$(date +%s%N)
        times+=("$(( (end - start) / 1000 ))")
    done
    printf '%s\n' "${times[@]}" | sort -n | awk '{ t[NR] = $1 } END { printf "%.4f", t[int((NR + 1) / 2)] / 1e6 }'
}

# Peak resident memory in MiB of one run, from GNU time.
peak() {
    if [ -x /usr/bin/time ]; then
        /usr/bin/time -f %M sh -c "exec $1" 2>&1 >/dev/null | tail -n 1 | awk '{ printf "%.0f", $1 / 1024 }'
    else
        echo "-"
    fi
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

photo=$tmp/photo.ppm
merged=$tmp/merged
raster_mib=$(awk -v b=$((3 * width * height)) 'BEGIN { printf "%.0f", b / 1048576 }')
bound_mib=$(awk -v b=$((3 * width * height)) 'BEGIN { printf "%.0f", 2.05 * b / 1048576 + 16 }')

cat_photo=$(median "cat '$photo' > /dev/null")
cat_merged=$(median "cat '$merged' > /dev/null")

echo "Image: ${width}x${height}, $((3 * width * height)) raster bytes; $runs runs each, median wall time;"
echo "peak RSS of one run (bound 2.05 x raster + 16 MiB = $bound_mib MiB; raster $raster_mib MiB)."
echo
echo "| command | median s | x cat of its input | straightforward form / this | peak MiB |"
echo "|---|---|---|---|---|"
echo "| \`cat photo.ppm\` | $cat_photo | 1.00 | | |"
for f in 1 2 3; do
    ours=$(median "'$bin/lumasplit' -freq $f < '$photo' > /dev/null")
    plain=$(median "'$bin/stdio_split_baseline' -freq $f < '$photo' > /dev/null")
    echo "| \`lumasplit -freq $f\` | $ours | $(ratio "$ours" "$cat_photo") | $(ratio "$plain" "$ours") | $(peak "'$bin/lumasplit' -freq $f < '$photo'") |"
    echo "| getc/putc per byte, -freq $f | $plain | $(ratio "$plain" "$cat_photo") | | |"
done
if command -v ppmtoyuv >/dev/null; then
    t=$(median "ppmtoyuv < '$photo' > /dev/null")
    echo "| netpbm \`ppmtoyuv\` | $t | $(ratio "$t" "$cat_photo") | | |"
fi
if command -v ffmpeg >/dev/null; then
    t=$(median "ffmpeg -v error -i '$photo' -pix_fmt yuv444p -f rawvideo -y /dev/null")
    echo "| ffmpeg rgb24 to yuv444p | $t | $(ratio "$t" "$cat_photo") | | |"
fi
if command -v convert >/dev/null; then
    t=$(median "convert '$photo' -colorspace YCbCr ppm:- > /dev/null")
    echo "| ImageMagick \`convert -colorspace YCbCr\` | $t | $(ratio "$t" "$cat_photo") | | |"
fi
echo "| \`cat merged\` ($(stat -c %s "$merged") bytes) | $cat_merged | 1.00 | | |"
ours=$(median "'$bin/lumamerge' < '$tmp/ycc.ppm' > /dev/null")
plain=$(median "'$bin/printf_merge_baseline' < '$tmp/ycc.ppm' > /dev/null")
echo "| \`lumamerge\` with its listing | $ours | $(ratio "$ours" "$cat_merged") | $(ratio "$plain" "$ours") | $(peak "'$bin/lumamerge' < '$tmp/ycc.ppm'") |"
echo "| getc/putc and printf per pixel | $plain | $(ratio "$plain" "$cat_merged") | | |"
