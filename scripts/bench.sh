#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Times both tools as whole processes against cat and against their targets,
# at each LUMA_THREADS and at the default, on a photo-like 8000x6000 image:
# from a file and from a pipe, into /dev/null, into a pipe and into a file on
# tmpfs, with the peak RSS of each against its bound and the peak of a 2 GiB
# image; the same into /dev/null with two CPUs in the mask; 1000 images of
# 64x64, one process each, against cat and netpbm's ppmtoyuv; optionally each
# row at LUMA_THREADS=1 against an older build's tools; the peers and the
# straightforward per-pixel programs against cat; the library's calls on a
# 48-megapixel image in memory against libyuv's and libswscale's closest;
# the Python module (lumaycc) against OpenCV, scikit-image, Pillow and numpy,
# and its cost per call; and the kernel benchmark's time per pixel. Prints
# Markdown.
#
#   [RUNS=7] [PEER_RUNS=3] [CORES=LIST] [TWO_CORES=A,B] [THREADS="1 2 3 4"]
#   [PEERS=1] [BASELINE=DIR] scripts/bench.sh [BUILD_DIR]
#
# BUILD_DIR (default build-bench) is configured with LUMA_BENCH=ON and built
# on every core. Everything timed then runs pinned to CORES (a taskset list;
# default: the last four CPUs this script may run on, or all of them if
# fewer), the CPUs a default run of the tools would have; a pipeline's other
# end shares them. Each whole-tool row runs with LUMA_THREADS set to each of
# THREADS in front of the tool, and unset (the tools' default: the CPUs in
# the mask); the targets hold for the default. The two-CPU rows run pinned to
# TWO_CORES (default: the last two of CORES). The library and the kernels run
# single-threaded on the first of CORES.
#
# Each row's command and its baseline run alternately, RUNS times each after
# one warm-up; the ratio is the median of the RUNS paired ratios, so that a
# change of the machine's speed during a run moves both. PEER_RUNS is the
# same for the peers' rows (PEERS=0 leaves them out).
#
# BASELINE=DIR times each whole-tool row at LUMA_THREADS=1 against the
# lumasplit and lumamerge in DIR, "today's single-threaded tool": an older
# build's bin/, made from the commit before the change being measured, e.g.
#   git worktree add --detach /tmp/luma-old COMMIT
#   cmake -S /tmp/luma-old -B /tmp/luma-old/build -DLUMA_TESTS=OFF
#   cmake --build /tmp/luma-old/build --target lumasplit lumamerge
#   BASELINE=/tmp/luma-old/build/bin scripts/bench.sh
#   git worktree remove /tmp/luma-old
#
# The images live in a temporary directory, the file outputs in one on tmpfs
# (/dev/shm, or another tmpfs mount with room); both are removed afterwards.
set -euo pipefail
export LC_ALL=C
# The default rows are the tools' own default.
unset LUMA_THREADS
cd "$(dirname "$0")/.."
build=${1:-build-bench}
runs=${RUNS:-7}
peer_runs=${PEER_RUNS:-3}
peers=${PEERS:-1}
threads=${THREADS:-1 2 3 4}
baseline=${BASELINE:-}

# A taskset list ("0-3,8") as one CPU a line.
cpus_of() { tr ',' '\n' <<< "$1" | awk -F- 'NF == 2 { for (i = $1; i <= $2; i++) print i; next } NF { print $1 }'; }
joined() { paste -sd, -; }
mapfile -t allowed < <(cpus_of "$(awk '/^Cpus_allowed_list/ { print $2 }' /proc/self/status)")
cores=${CORES:-$(printf '%s\n' "${allowed[@]}" | tail -n 4 | joined)}
cores=$(cpus_of "$cores" | joined)
ncores=$(cpus_of "$cores" | wc -l)
two_cores=${TWO_CORES:-$(cpus_of "$cores" | tail -n 2 | joined)}
kernel_core=${cores%%,*}
if [ -n "$baseline" ]; then
    for tool in lumasplit lumamerge; do
        [ -x "$baseline/$tool" ] || { echo "bench.sh: BASELINE=$baseline has no $tool" >&2; exit 2; }
    done
    baseline=$(cd "$baseline" && pwd)
fi
width=8000
height=6000
raster=$((3 * width * height))
small_count=1000
small_side=64

echo "Command: \`RUNS=$runs PEER_RUNS=$peer_runs CORES=$cores TWO_CORES=$two_cores THREADS=\"$threads\" PEERS=$peers${baseline:+ BASELINE=$baseline} scripts/bench.sh $build\`"
echo
echo "Tree $(git rev-parse --short HEAD 2>/dev/null || echo unknown)$(git diff --quiet HEAD 2>/dev/null || echo ' (with uncommitted changes)');" \
     "$(grep -m1 '^model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'), $(nproc --all) CPUs;" \
     "load average $(cut -d' ' -f1-3 /proc/loadavg) at the start."
echo

# The Python module too, where Debian's pybind11 and numpy are there.
python_opt=-DLUMA_PYTHON=OFF
/usr/bin/python3 -c 'import numpy, pybind11' 2>/dev/null && [ -d /usr/include/pybind11 ] && python_opt=-DLUMA_PYTHON=ON
configured=$(cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DLUMA_BENCH=ON -DLUMA_TESTS=OFF "$python_opt")
cmake --build "$build" -j"$(nproc)" >/dev/null
bin=$(cd "$build/bin" && pwd)
python_dir=$(cd "$build" && pwd)/python
python_bench=$PWD/bench/python_bench.py

tmp=$(mktemp -d)
shm=
trap 'rm -rf "$tmp" ${shm:+"$shm"}' EXIT
# A tmpfs directory with room for two outputs, for the rows into a file.
for dir in /dev/shm $(findmnt -rn -t tmpfs -o TARGET 2>/dev/null); do
    if [ "$(stat -f -c %T "$dir" 2>/dev/null)" = tmpfs ] && [ -w "$dir" ] \
        && [ "$(df -Pk "$dir" | awk 'NR == 2 { print $4 }')" -gt $((2 * raster / 1024)) ]; then
        shm=$(mktemp -d "$dir/luma-bench.XXXXXX")
        break
    fi
done
# The commands below run in the image directory with the tools on PATH, so each
# row shows exactly the command that was timed.
cd "$tmp"
export PATH="$bin:$PATH"
[ -n "$shm" ] && ln -s "$shm" shm
[ -n "$baseline" ] && ln -s "$baseline" old
make_photo $width $height > photo.ppm
lumasplit -freq 1 < photo.ppm > ycc.ppm
lumamerge < ycc.ppm > merged
mkdir small
for ((i = 0; i < small_count; i++)); do
    make_photo $small_side $small_side $i > "small/$(printf %04d $i).ppm"
done

# Everything from here on runs on CORES, a pipeline's two ends included.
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
bound_of() { case $1 in *"| @lum"* | *"| lum"*) echo "$pipe_bound_kib" ;; *) echo "$file_bound_kib" ;; esac; }
within() { [ "$1" -le "$(bound_of "$2")" ] && echo yes || echo "**no**"; }
# A command as a table cell: code, with its pipes escaped.
cell() { printf '`%s`' "${1//|/\\|}"; }
mib() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }
# A ratio against its target: "<= T: met", or not met in bold; "-" for none.
# A target written "<T" must be beaten.
verdict() {
    local ratio=$1 target=$2
    case $target in
    -) echo "-" ;;
    "<"*) awk -v r="$ratio" -v t="${target#<}" 'BEGIN { print "< " t ": " (r < t ? "met" : "**not met**") }' ;;
    *) awk -v r="$ratio" -v t="$target" 'BEGIN { print "<= " t ": " (r <= t ? "met" : "**not met**") }' ;;
    esac
}
# The rows' commands carry @ where the tool's name begins: each run puts
# LUMA_THREADS=N there, or nothing for the default, or old/ for BASELINE.
at() { local cmd=$1; printf '%s' "${cmd//@/$2}"; }

# Each whole-tool row: template, baseline, target for the default (or -).
rows=()
add_row() { rows+=("$1" "$2" "$3"); }
for f in 1 2 3; do
    add_row "@lumasplit -freq $f < photo.ppm > /dev/null" "cat photo.ppm > /dev/null" 0.85
done
for f in 1 2 3; do
    add_row "@lumasplit -freq $f < photo.ppm | cat > /dev/null" "cat photo.ppm | cat > /dev/null" \
        "$([ $f = 1 ] && echo 0.65 || echo -)"
done
if [ -n "$shm" ]; then
    add_row "@lumasplit -freq 1 < photo.ppm > shm/out.ppm" "cat photo.ppm > shm/out.ppm" 1.0
fi
add_row "cat photo.ppm | @lumasplit -freq 1 > /dev/null" "cat photo.ppm | cat > /dev/null" -
add_row "@lumamerge < ycc.ppm > /dev/null" "cat merged > /dev/null" 0.55
add_row "@lumamerge < ycc.ppm | cat > /dev/null" "cat merged | cat > /dev/null" 0.55
add_row "cat ycc.ppm | @lumamerge > /dev/null" "cat merged > /dev/null" -

echo "Image ${width}x${height}, $raster raster bytes ($(stat -c %s photo.ppm) bytes of photo.ppm," \
     "$(stat -c %s merged) bytes of lumamerge's output, merged). $runs paired runs a cell, pinned to CPUs $cores" \
     "($ncores; a pipeline's two ends share them)."
if [ -n "$shm" ]; then
    echo "\`shm\` is a directory on tmpfs ($(dirname "$shm"))."
else
    echo "No writable tmpfs with room was found: the row into a file is left out."
fi
echo "Each column but the last runs the command with \`LUMA_THREADS=N\` in front of the tool; the last leaves it unset"
echo "(the default), and the targets are for it. Cells: x baseline, the median of the paired ratios."
echo "Peak RSS is the largest of one run at each setting, against its bound: $(mib "$file_bound_kib") MiB from a file,"
echo "1.05 x raster + 16 MiB = $(mib "$pipe_bound_kib") MiB from a pipe."
echo
header="| command | baseline |"
rule="|---|---|"
for n in $threads; do
    header+=" N=$n |"
    rule+="---|"
done
echo "$header default | target (default) | median s (default) | baseline median s | peak RSS MiB | within bound |"
echo "$rule---|---|---|---|---|---|"
for ((r = 0; r < ${#rows[@]}; r += 3)); do
    template=${rows[r]} base=${rows[r + 1]} target=${rows[r + 2]}
    line="| $(cell "$(at "$template" "")") | $(cell "$base") |"
    peak=0
    for n in $threads ""; do
        ours=$(at "$template" "${n:+LUMA_THREADS=$n }")
        paired "$runs" "$ours" "$base"
        kib=$(peak_kib "$ours")
        ((kib > peak)) && peak=$kib
        [ -n "$n" ] && line+=" $RATIO |"
    done
    echo "$line $RATIO | $(verdict "$RATIO" "$target") | $OURS_S | $BASE_S | $(mib "$peak") | $(within "$peak" "$template") |"
    case $template in
    "@lumasplit -freq 1 < photo.ppm > /dev/null") ours_split1=$OURS_S ;;
    "@lumamerge < ycc.ppm > /dev/null") ours_merge=$OURS_S ;;
    esac
done

# Two CPUs in the mask: the tools' default then runs two threads.
if ((ncores >= 2)); then
    taskset -cp "$two_cores" $$ >/dev/null
    echo
    echo "Two CPUs in the mask: the same, pinned to CPUs $two_cores, LUMA_THREADS unset; $runs paired runs a row."
    echo
    echo "| command | baseline | median s | baseline median s | x baseline (paired median) | target |"
    echo "|---|---|---|---|---|---|"
    two_row() {
        paired "$runs" "$1" "$2"
        echo "| $(cell "$1") | $(cell "$2") | $OURS_S | $BASE_S | $RATIO | $(verdict "$RATIO" "$3") |"
    }
    for f in 1 2 3; do
        two_row "lumasplit -freq $f < photo.ppm > /dev/null" "cat photo.ppm > /dev/null" 1.15
    done
    two_row "lumamerge < ycc.ppm > /dev/null" "cat merged > /dev/null" 0.8
    taskset -cp "$cores" $$ >/dev/null
else
    echo
    echo "CORES has one CPU: the two-CPU rows are left out."
fi

# Many small images, one process each: what starting a process and its
# threads costs.
small_ours="for f in small/*.ppm; do @lumasplit -freq 2 < \$f > /dev/null; done"
small_cat="for f in small/*.ppm; do cat \$f > /dev/null; done"
small_netpbm="for f in small/*.ppm; do ppmtoyuv < \$f > /dev/null; done"
per_image_ms() { awk -v s="$1" -v n=$small_count 'BEGIN { printf "%.3f", s * 1000 / n }'; }
echo
echo "$small_count distinct ${small_side}x${small_side} images (small/), one process each, on CPUs $cores;" \
     "$runs paired runs a row; ms per image from the median of the whole loop."
echo
echo "| command | N | ms per image | baseline | baseline ms per image | x baseline (paired median) | target |"
echo "|---|---|---|---|---|---|---|"
for n in $threads ""; do
    ours=$(at "$small_ours" "${n:+LUMA_THREADS=$n }")
    paired "$runs" "$ours" "$small_cat"
    echo "| $(cell "$(at "$small_ours" "")") | ${n:-default} | $(per_image_ms "$OURS_S") | $(cell "$small_cat")" \
         "| $(per_image_ms "$BASE_S") | $RATIO | $(verdict "$RATIO" "$([ -z "$n" ] && echo 0.85 || echo -)") |"
done
if command -v ppmtoyuv >/dev/null; then
    ours=$(at "$small_ours" "")
    paired "$runs" "$ours" "$small_netpbm"
    echo "| $(cell "$ours") | default | $(per_image_ms "$OURS_S") | $(cell "$small_netpbm") | $(per_image_ms "$BASE_S")" \
         "| $RATIO | $(verdict "$RATIO" "<1.0") |"
else
    echo
    echo "netpbm's ppmtoyuv is not installed (Debian: netpbm): its row is left out."
fi

# Today's single-threaded tools against the new ones told to run one thread.
if [ -n "$baseline" ]; then
    echo
    echo "\`LUMA_THREADS=1\` against the tools of BASELINE (\`old\`, $baseline), on CPUs $cores;" \
         "$runs paired runs a row."
    echo
    echo "| command | against | median s | old median s | x old (paired median) | target |"
    echo "|---|---|---|---|---|---|"
    templates=()
    for ((r = 0; r < ${#rows[@]}; r += 3)); do
        templates+=("${rows[r]}")
    done
    for template in "${templates[@]}" "$small_ours"; do
        ours=$(at "$template" "LUMA_THREADS=1 ") old=$(at "$template" "old/")
        paired "$runs" "$ours" "$old"
        echo "| $(cell "$ours") | $(cell "$old") | $OURS_S | $BASE_S | $RATIO | $(verdict "$RATIO" 1.03) |"
    done
fi

# A 2 GiB image that the file system holds as a hole: memory from a file does
# not follow the image size. One run each, for the peak.
big_w=32768 big_h=21846
printf 'P6\n%d %d\n255\n' $big_w $big_h > sparse.ppm
truncate -s $(($(stat -c %s sparse.ppm) + 3 * big_w * big_h)) sparse.ppm
echo
echo "A ${big_w}x${big_h} image, $((3 * big_w * big_h)) raster bytes of zeros held as a hole (sparse.ppm)," \
     "one run each, LUMA_THREADS unset:"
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
    echo "the last column is this median over ours at the default from the table above" \
         "(\`lumasplit -freq 1\` $ours_split1 s, \`lumamerge\` $ours_merge s)."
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

# The library in memory against its peers, run for run (peers_bench).
echo
echo "The library's calls on an 8000x6000 image in memory against the closest calls of libyuv and libswscale"
echo "(\`peers_bench $runs\`, pinned to CPU $kernel_core): $runs paired runs a pair after one warm-up each."
echo "The peers' bytes are not the library's: they use their own matrices, ranges and rounding, write planar"
echo "Y/Cb/Cr, and libyuv's one call from three-byte RGB to shared chroma is 4:2:0. This compares the speed of"
echo "comparable jobs, not their results."
echo
pairs=
[ -x "$bin/peers_bench" ] && pairs=$(taskset -c "$kernel_core" peers_bench "$runs" | grep -v '^#' || true)
if [ -n "$pairs" ]; then
    echo "| library call | peer call | ns/px | peer ns/px | x peer (paired median) | target |"
    echo "|---|---|---|---|---|---|"
    # The target is against libyuv; libswscale's rows are for comparison.
    while IFS=$'\t' read -r ours peer ours_ns peer_ns ratio; do
        target=-
        [[ $peer == libyuv* ]] && target=1.0
        echo "| \`$ours\` | $peer | $ours_ns | $peer_ns | $ratio | $(verdict "$ratio" $target) |"
    done <<< "$pairs"
else
    echo "No peer library was built in (peers_bench is not there or holds none)."
fi
# What the build left out, as its configuration said.
grep '^-- bench: ' <<< "$configured" | sed 's/^-- bench: /Left out: /; s/$/./' || true

# The Python module on a 4096x4096 array against the Python peers, on CORES
# (OpenCV's default threads are the CPUs it may run on).
echo
if [ -d "$python_dir/lumaycc" ]; then
    echo "The Python module \`lumaycc\` on a 4096x4096 array in memory against the Python peers' comparable calls"
    echo "(\`python_bench.py $runs\`, pinned to CPUs $cores), $runs paired runs a pair after one warm-up each:"
    echo
    PYTHONPATH=$python_dir /usr/bin/python3 "$python_bench" "$runs"
else
    echo "No Python module was built (Debian: python3-dev pybind11-dev python3-numpy)."
fi

# The kernels: Google Benchmark's per-pixel counters, in ns.
echo
echo "Kernels (\`kernels_bench\`, pinned to CPU $kernel_core), time per pixel:"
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
