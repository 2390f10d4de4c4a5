#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Times both tools as whole processes on a photo-like 8000x6000 image against
# cat, from a file and from a pipe, into /dev/null and into a pipe, with the
# peak RSS of every mode against its bound, and the peak of a 2 GiB image;
# then peers and the straightforward per-pixel programs against cat; then the
# kernel benchmark's time per pixel. Prints Markdown.
#
#   [RUNS=7] [PEER_RUNS=3] [CORES=N,M] [PEERS=1] scripts/bench.sh [BUILD_DIR]
#
# BUILD_DIR (default build-bench) is configured with LUMA_BENCH=ON and built
# on every core; everything timed then runs pinned to the two cores CORES
# (default: the last two), so that the two ends of a pipeline run side by
# side as they do in use (CORES=N shares one core among them); the kernel
# benchmark runs on the first. Each row's command and its cat baseline run
# alternately, RUNS times each after one warm-up; the ratio is the median of
# the RUNS paired ratios. PEERS=0 leaves out the peers and the straightforward programs.
# The images live in a temporary directory that is removed afterwards.
set -euo pipefail
export LC_ALL=C
cd "$(dirname "$0")/.."
build=${1:-build-bench}
runs=${RUNS:-7}
peer_runs=${PEER_RUNS:-3}
cores=${CORES:-$(($(nproc) - 2)),$(($(nproc) - 1))}
kernel_core=${cores%%,*}
peers=${PEERS:-1}
width=8000
height=6000
raster=$((3 * width * height))

echo "Command: \`RUNS=$runs PEER_RUNS=$peer_runs CORES=$cores PEERS=$peers scripts/bench.sh $build\`"
echo
echo "Tree $(git rev-parse --short HEAD 2>/dev/null || echo unknown)$(git diff --quiet HEAD 2>/dev/null || echo ' (with uncommitted changes)');" \
     "$(grep -m1 '^model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'), $(nproc) cores;" \
     "load average $(cut -d' ' -f1-3 /proc/loadavg) at the start."
echo

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DLUMA_BENCH=ON -DLUMA_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target lumasplit lumamerge kernels_bench make_photo \
    stdio_split_baseline printf_merge_baseline >/dev/null
bin=$(cd "$build/bin" && pwd)

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# The commands below run in the image directory with the tools on PATH, so each
# row shows exactly the command that was timed.
cd "$tmp"
export PATH="$bin:$PATH"
make_photo $width $height > photo.ppm
lumasplit -freq 1 < photo.ppm > ycc.ppm
lumamerge < ycc.ppm > merged

# Everything from here on shares two cores: a pipeline's two ends one each.
taskset -cp "$cores" $$ >/dev/null

# Median of the numbers on standard input.
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# paired N OURS BASE: N alternating runs of each command after one warm-up of
# each. Sets OURS_S and BASE_S (median seconds) and RATIO (median of the
# per-run ratios OURS / BASE).
paired() {
    local n=$1 ours=$2 base=$3 a b t0 t1 t2 i
    local -a ta=() tb=() tr=()
    eval "$ours"
    eval "$base"
    for ((i = 0; i < n; i++)); do
        if ((i % 2 == 0)); then
            t0=${EPOCHREALTIME/./}; eval "$ours"; t1=${EPOCHREALTIME/./}; eval "$base"; t2=${EPOCHREALTIME/./}
            a=$((t1 - t0)) b=$((t2 - t1))
        else
            t0=${EPOCHREALTIME/./}; eval "$base"; t1=${EPOCHREALTIME/./}; eval "$ours"; t2=${EPOCHREALTIME/./}
            b=$((t1 - t0)) a=$((t2 - t1))
        fi
        ta+=("$a") tb+=("$b") tr+=("$(awk -v a="$a" -v b="$b" 'BEGIN { print a / b }')")
    done
    OURS_S=$(printf '%s\n' "${ta[@]}" | median | awk '{ printf "%.4f", $1 / 1e6 }')
    BASE_S=$(printf '%s\n' "${tb[@]}" | median | awk '{ printf "%.4f", $1 / 1e6 }')
    RATIO=$(printf '%s\n' "${tr[@]}" | median | awk '{ printf "%.2f", $1 }')
}

# Peak resident memory in KiB of one run of a shell command: the largest of the
# processes it ran, from wait4. GNU time forks it from a small process; a
# Python parent's own memory would count in the shell it starts.
peak_kib() {
    if [ -x /usr/bin/time ]; then
        /usr/bin/time -f %M -o "$tmp/peak" sh -c "$1" && cat "$tmp/peak"
    else
        python3 -c 'import resource, subprocess, sys
subprocess.run(["sh", "-c", sys.argv[1]], check=True)
print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)' "$1"
    fi
}
# From a file a run holds no raster; from a pipe the one raster it reads.
file_bound_kib=$((16 * 1024))
pipe_bound_kib=$(awk -v r=$raster 'BEGIN { printf "%d", 1.05 * r / 1024 + 16 * 1024 }')
bound_of() { case $1 in *"| lum"*) echo "$pipe_bound_kib" ;; *) echo "$file_bound_kib" ;; esac; }
# A command as a table cell: code, with its pipes escaped.
cell() { printf '`%s`' "${1//|/\\|}"; }
mib() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }

echo "Image ${width}x${height}, $raster raster bytes ($(stat -c %s photo.ppm) bytes of photo.ppm," \
     "$(stat -c %s merged) bytes of lumamerge's output, merged). $runs paired runs a row, pinned to cores $cores;" \
     "peak RSS from one run against its bound: $(mib "$file_bound_kib") MiB from a file," \
     "1.05 x raster + 16 MiB = $(mib "$pipe_bound_kib") MiB from a pipe."
echo
echo "| command | baseline | median s | baseline median s | x baseline (paired median) | peak RSS MiB | within bound |"
echo "|---|---|---|---|---|---|---|"
within() { [ "$1" -le "$(bound_of "$2")" ] && echo yes || echo "**no**"; }
row() {
    local ours=$1 base=$2 kib
    paired "$runs" "$ours" "$base"
    kib=$(peak_kib "$ours")
    echo "| $(cell "$ours") | $(cell "$base") | $OURS_S | $BASE_S | $RATIO | $(mib "$kib") | $(within "$kib" "$ours") |"
}
for f in 1 2 3; do
    row "lumasplit -freq $f < photo.ppm > /dev/null" "cat photo.ppm > /dev/null"
    [ "$f" = 1 ] && ours_split1=$OURS_S
done
for f in 1 2 3; do
    row "lumasplit -freq $f < photo.ppm | cat > /dev/null" "cat photo.ppm | cat > /dev/null"
done
row "cat photo.ppm | lumasplit -freq 1 > /dev/null" "cat photo.ppm | cat > /dev/null"
row "lumamerge < ycc.ppm > /dev/null" "cat merged > /dev/null"
ours_merge=$OURS_S
row "lumamerge < ycc.ppm | cat > /dev/null" "cat merged | cat > /dev/null"
row "cat ycc.ppm | lumamerge > /dev/null" "cat merged > /dev/null"

# A 2 GiB image that the file system holds as a hole: memory from a file does
# not follow the image size. One run each, for the peak.
big_w=32768 big_h=21846
printf 'P6\n%d %d\n255\n' $big_w $big_h > sparse.ppm
truncate -s $(($(stat -c %s sparse.ppm) + 3 * big_w * big_h)) sparse.ppm
echo
echo "A ${big_w}x${big_h} image, $((3 * big_w * big_h)) raster bytes of zeros held as a hole (sparse.ppm), one run each:"
echo
echo "| command | s | peak RSS MiB | within bound |"
echo "|---|---|---|---|"
for ours in "lumasplit -freq 3 < sparse.ppm > /dev/null" "lumamerge < sparse.ppm > /dev/null"; do
    t0=${EPOCHREALTIME/./}
    kib=$(peak_kib "$ours")
    t1=${EPOCHREALTIME/./}
    echo "| $(cell "$ours") | $(awk -v d=$((t1 - t0)) 'BEGIN { printf "%.2f", d / 1e6 }') | $(mib "$kib") | $(within "$kib" "$ours") |"
done
rm sparse.ppm

if [ "$peers" = 1 ]; then
    echo
    echo "Peers and the straightforward per-pixel programs (stdio per byte, printf per pixel), $peer_runs paired runs each;"
    echo "the last column is this median over ours from the table above (\`lumasplit -freq 1\` $ours_split1 s, \`lumamerge\` $ours_merge s)."
    echo
    echo "| command | baseline | median s | x baseline (paired median) | x ours (medians) |"
    echo "|---|---|---|---|---|"
    peer() {
        paired "$peer_runs" "$1" "$2"
        echo "| $(cell "$1") | $(cell "$2") | $OURS_S | $RATIO | $(awk -v a="$OURS_S" -v b="$3" 'BEGIN { printf "%.1f", a / b }') |"
    }
    for f in 1 2 3; do
        peer "stdio_split_baseline -freq $f < photo.ppm > /dev/null" "cat photo.ppm > /dev/null" "$ours_split1"
    done
    if command -v ppmtoyuv >/dev/null; then
        peer "ppmtoyuv < photo.ppm > /dev/null" "cat photo.ppm > /dev/null" "$ours_split1"
    fi
    if command -v ffmpeg >/dev/null; then
        peer "ffmpeg -v error -i photo.ppm -pix_fmt yuv444p -f rawvideo -y /dev/null" "cat photo.ppm > /dev/null" "$ours_split1"
    fi
    if command -v convert >/dev/null; then
        peer "convert photo.ppm -colorspace YCbCr ppm:- > /dev/null" "cat photo.ppm > /dev/null" "$ours_split1"
    fi
    peer "printf_merge_baseline < ycc.ppm > /dev/null" "cat merged > /dev/null" "$ours_merge"
fi

# The kernels: Google Benchmark's per-pixel counters, in ns.
echo
echo "Kernels (\`kernels_bench\`, pinned to core $kernel_core), time per pixel:"
echo
echo "| kernel | ns/px |"
echo "|---|---|"
taskset -c "$kernel_core" kernels_bench --benchmark_format=console --benchmark_color=false 2>/dev/null | awk '
    function ns(v,   u, x) {
        u = v; sub(/^[0-9.e+-]+/, "", u); x = v + 0
        if (u == "ps") return x / 1000
        if (u == "ns") return x
        if (u == "us") return x * 1000
        if (u == "ms") return x * 1e6
        if (u == "s") return x * 1e9
        return -1
    }
    /=/ {
        shown = 0
        for (i = 2; i <= NF; i++) if (split($i, kv, "=") == 2 && ns(kv[2]) >= 0) {
            printf "| %s%s | %.3f |\n", $1, (kv[1] ~ /^per_pixel$|^ns_per_px$|^per_px$/ ? "" : " (" kv[1] ")"), ns(kv[2])
            shown = 1
        }
        if (!shown) print "| " $0 " | |"
    }'
