#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs one of the blocks that README.md shows, exactly as written there, with
# the built tools first on PATH, in a directory that holds only samples/, and
# checks what it made and what the README says about it.
#
# usage: pipelines_test.sh BINDIR SOURCEDIR CASE
# A block is the ``` fence after the line "<!-- test: CASE -->"; a block
# after "<!-- test: CASE output -->" is what the first one must print.
# Exit status 77 (a skip) when a peer program that the case uses is missing.
set -euo pipefail
bin=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
case=$3
export PATH="$bin:$PATH"
export LC_ALL=C.UTF-8

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
work=$tmp/work ref=$tmp/ref
mkdir "$work" "$ref"
cp -r "$src/samples" "$work/samples"
cd "$work"

skip() { echo "skipped: $*"; exit 77; }
fail() { echo "FAIL ($case): $*" >&2; exit 1; }
need() { for t; do command -v "$t" > /dev/null || skip "$t is not installed"; done; }

# The Python recipes need numpy and Pillow. The interpreter first on PATH may
# be one without them (pyenv, a venv), so take the system one where it has
# them, and put the one chosen first on PATH as python3.
need_numpy() {
    local py
    for py in /usr/bin/python3 "$(command -v python3 || true)"; do
        if [ -x "$py" ] && "$py" -c 'import numpy, PIL' 2> /dev/null; then
            mkdir -p "$tmp/python"
            ln -sf "$py" "$tmp/python/python3"
            export PATH="$tmp/python:$PATH"
            return
        fi
    done
    skip "no python3 with numpy and Pillow (Debian: python3-numpy python3-pil)"
}

# The version that project() in CMakeLists.txt gives, the one place it is set.
project_version() {
    sed -n 's/^project(lumasplit VERSION \([0-9][0-9.]*\) .*/\1/p' "$src/CMakeLists.txt"
}

readme_block() {
    awk -v mark="<!-- test: $1 -->" '
        $0 == mark { state = 1; next }
        state == 1 && /^```/ { state = 2; next }
        state == 2 && /^```/ { exit }
        state == 2 { print }' "$src/README.md"
}

# The rows of the README table between "<!-- NAME table: ... -->" and
# "<!-- end of NAME table -->", header and rule left out.
readme_table() {
    awk -v name="$1" '
        index($0, "<!-- " name " table:") == 1 { state = 1; n = 0; next }
        index($0, "<!-- end of " name " table -->") == 1 { exit }
        state == 1 && /^\|/ { if (++n > 2) print }' "$src/README.md"
}

# Runs the block under bash -e -o pipefail (or the shell options given), in the
# current directory; $prelude, if set, runs first.
prelude=
run_block() {
    local name=$1
    shift
    [ $# -gt 0 ] || set -- -e -o pipefail
    local code
    code=$(readme_block "$name")
    [ -n "$code" ] || fail "README.md has no block marked $name"
    # The recipes work in the reader's scratch directory /tmp/luma-try; here
    # that is the directory the block runs in, one of this test's own.
    code=${code//\/tmp\/luma-try/\"\$LUMA_SCRATCH\"}
    LUMA_SCRATCH=$PWD bash "$@" -c "$prelude"$'\n'"$code" || fail "the README block failed (status $?):"$'\n'"$code"
}

# What the block printed, stdout and stderr together, must be the README's
# output block for it.
check_printed() {
    local name=$1 printed=$2 want
    want=$(readme_block "$name output")
    [ -n "$want" ] || fail "README.md has no output block for $name"
    [ "$printed" = "$want" ] || fail "printed:"$'\n'"$printed"$'\n'"README shows:"$'\n'"$want"
}

same() { cmp -s "$1" "$2" || fail "$1 and $2 differ"; }

# Raster helpers in plain Python (no numpy): P6 streams with comments in the
# header and anything after the raster (lumamerge's listing) ignored.
cat > "$tmp/rasters.py" << 'EOF'
import sys


def p6(path):
    """Width, height and raster of the first image in a PPM file."""
    data = open(path, "rb").read()
    fields, i = [], 0
    while len(fields) < 4:
        while data[i:i + 1].isspace():
            i += 1
        if data[i:i + 1] == b"#":
            i = data.index(b"\n", i)
            continue
        j = i
        while not data[j:j + 1].isspace():
            j += 1
        fields.append(data[i:j])
        i = j
    w, h = int(fields[1]), int(fields[2])
    raster = data[i + 1:i + 1 + 3 * w * h]
    assert fields[0] == b"P6" and int(fields[3]) == 255 and len(raster) == 3 * w * h, path
    return w, h, raster


def largest_difference(a, b):
    return max((abs(x - y) for x, y in zip(a, b)), default=0)


if __name__ == "__main__":  # rasters.py A B LIMIT: same size, samples within LIMIT
    (wa, ha, a), (wb, hb, b) = p6(sys.argv[1]), p6(sys.argv[2])
    worst = largest_difference(a, b)
    print("%s vs %s: largest difference %d" % (sys.argv[1], sys.argv[2], worst))
    sys.exit(0 if (wa, ha) == (wb, hb) and worst <= int(sys.argv[3]) else 1)
EOF
export PYTHONPATH=$tmp${PYTHONPATH:+:$PYTHONPATH}
close_rasters() {  # close_rasters A B LIMIT
    python3 "$tmp/rasters.py" "$@" || fail "$1 and $2 differ by more than $3"
}

sample=samples/edges.ppm
for f in 1 2 3; do lumasplit -freq "$f" < "$sample" > "$ref/ycc$f.ppm"; done

case $case in
quickstart)
    # The block's first lines install the packages and build the tools, which
    # this test suite has just done: build/ is the build under test, and
    # both lines are no-ops.
    ln -s "$(dirname "$bin")" build
    prelude='scripts/packages.sh() { :; }; cmake() { :; }'
    check_printed quickstart "$(run_block quickstart 2>&1)"
    # Nothing lands in the clone: the quick start writes no file, and every
    # other shell block that the tests run starts in the scratch directory.
    [ "$(ls | tr '\n' ' ')" = "build samples " ] || fail "the quick start left files in the clone: $(ls)"
    awk '/^<!-- test: [a-z_]+ -->$/ { name = $3; next }
         name != "" && /^```/ { if ($0 == "```sh") print name; name = "" }' "$src/README.md" > "$ref/sh-blocks"
    [ "$(wc -l < "$ref/sh-blocks")" -ge 10 ] || fail "too few shell blocks found in README.md"
    while read -r name; do
        case $name in quickstart | options | usage) continue ;; esac
        [ "$(readme_block "$name" | head -n 1)" = "cd /tmp/luma-try" ] \
            || fail "the README block $name does not start with cd /tmp/luma-try"
    done < "$ref/sh-blocks"
    # What the README says the lines are: the last three pixels are white.
    [ "$(tail -c 9 "$sample" | od -An -tu1 | tr -s ' \n' ' ')" = " 255 255 255 255 255 255 255 255 255 " ] \
        || fail "the sample's last three pixels are not white"
    ;;
options)
    check_printed options "$(run_block options 2>&1)"
    [ "$(lumasplit --version)" = "lumasplit $(project_version)" ] \
        || fail "lumasplit --version does not print the version of CMakeLists.txt"
    # -h: the usage text on stderr, nothing on stdout, status 1; --help: the
    # help on stdout, status 0, and it points to the man page.
    status=0
    lumasplit -h > "$ref/out-h" 2> "$ref/err-h" < /dev/null || status=$?
    [ "$status" -eq 1 ] && [ ! -s "$ref/out-h" ] && [ -s "$ref/err-h" ] \
        || fail "lumasplit -h: status $status, or output on stdout, or no usage text"
    lumasplit --help < /dev/null > "$ref/help" 2> "$ref/err--help" || fail "lumasplit --help failed"
    [ ! -s "$ref/err--help" ] && grep -q "man lumasplit" "$ref/help" \
        || fail "lumasplit --help: output on stderr, or no pointer to the man page"
    # -freq matches exactly: a longer word is an unknown option, not a mode.
    status=0
    lumasplit -frequency 2 < "$sample" > "$ref/out" 2> /dev/null || status=$?
    [ "$status" -eq 1 ] && [ ! -s "$ref/out" ] || fail "lumasplit -frequency 2: status $status, or an image"
    # A terminal on standard input is refused at once instead of read. script
    # gives the tool a terminal; its own input is a FIFO that this shell holds
    # open, so no end of input reaches the terminal and a tool that read it
    # would wait until the timeout.
    if command -v script > /dev/null && command -v timeout > /dev/null; then
        mkfifo "$ref/hold"
        exec 3<> "$ref/hold"
        for tool in "lumasplit -freq 1" lumamerge; do
            status=0
            timeout 10 script -qec "$tool" /dev/null > "$ref/tty.log" < "$ref/hold" || status=$?
            [ "$status" -eq 1 ] || fail "$tool on a terminal: status $status, want 1: $(cat "$ref/tty.log")"
            [ "$(tr -d '\r' < "$ref/tty.log" | wc -l)" -eq 1 ] && grep -q terminal "$ref/tty.log" \
                || fail "$tool on a terminal: not one line that says so: $(cat "$ref/tty.log")"
        done
        exec 3>&-
    fi
    ;;
usage)
    need iconv
    check_printed usage "$(run_block usage +e 2>&1)"
    ;;
errors)
    need pnmtopng
    check_printed errors "$(run_block errors +e 2>&1)"
    [ ! -s out.ppm ] || fail "a failed run left bytes in out.ppm"
    # A failed write is one of the failures: status 1 and one line.
    status=0
    lumasplit -freq 2 < "$sample" > /dev/full 2> "$ref/full.log" || status=$?
    [ "$status" -eq 1 ] && [ "$(wc -l < "$ref/full.log")" -eq 1 ] && grep -q '^lumasplit: ' "$ref/full.log" \
        || fail "a failed write: status $status, message: $(cat "$ref/full.log")"
    ;;
back_to_back)
    need pamenlarge
    check_printed back_to_back "$(run_block back_to_back 2>&1)"
    ;;
sigpipe)
    need pamenlarge head
    check_printed sigpipe "$(run_block sigpipe +e +o pipefail 2>&1)"
    # The man page's case: ppmtoppm stops after the image, lumamerge gets 141.
    # The listing must be far larger than the pipe, which lumamerge enlarges
    # to 1 MiB: a smaller one can fit in it before ppmtoppm leaves.
    if command -v ppmtoppm > /dev/null; then
        set +e
        pamenlarge 16 "$sample" | lumasplit -freq 1 | lumamerge | ppmtoppm > /dev/null
        statuses=${PIPESTATUS[*]}
        set -e
        [ "$statuses" = "0 0 141 0" ] || fail "lumamerge | ppmtoppm: statuses $statuses"
    fi
    ;;
freq_table)
    need python3
    rows=$(readme_table freq)
    [ -n "$rows" ] || fail "README.md has no freq table"
    # Each value in the first column converts as the mode in the last one.
    python3 - "$rows" << 'EOF' > "$ref/freq.tsv" || fail "the freq table cannot be read"
import re, sys
modes = {"4:4:4": 1, "4:2:2": 2, "4:1:1": 3}
for row in sys.argv[1].splitlines():
    cells = [c.strip() for c in row.strip("|").split("|")]
    for value in re.findall(r"`([^`]*)`", cells[0]):
        print("%s\t%d" % (value, modes[cells[-1]]))
EOF
    [ "$(wc -l < "$ref/freq.tsv")" -ge 10 ] || fail "the freq table lost its rows"
    while IFS=$'\t' read -r value mode; do
        lumasplit -freq "$value" < "$sample" | cmp -s - "$ref/ycc$mode.ppm" \
            || fail "-freq '$value' does not convert as -freq $mode"
    done < "$ref/freq.tsv"
    # The modes table: each -freq converts as the library's value beside it,
    # and that value is the one luma.h gives the name.
    rows=$(readme_table modes)
    [ "$(wc -l <<< "$rows")" -eq 3 ] || fail "the modes table does not have three rows"
    while IFS='|' read -r _ freq sampling _ lib _; do
        freq=$(tr -d ' `' <<< "$freq") sampling=$(tr -d ' ' <<< "$sampling")
        name=$(sed -n 's/.*`\(LUMA_CHROMA_[0-9]*\)` = \([0-9]*\).*/\1/p' <<< "$lib")
        value=$(sed -n 's/.*`LUMA_CHROMA_[0-9]*` = \([0-9]*\).*/\1/p' <<< "$lib")
        [ "$name" = "LUMA_CHROMA_$(tr -d : <<< "$sampling")" ] || fail "the modes table names $name for $sampling"
        grep -qE "^ *$name = $value,?\$" "$src/include/luma.h" || fail "luma.h does not give $name the value $value"
        case $sampling in 4:4:4) m=1 ;; 4:2:2) m=2 ;; 4:1:1) m=3 ;; *) fail "no such sampling $sampling" ;; esac
        [ "$m" = "$freq" ] || fail "the modes table gives -freq $freq as $sampling"
    done <<< "$rows"
    ;;
any_image)
    need pnmtopng pamdepth convert anytopnm ppmtoppm ppmtopgm pgmtopbm
    run_block any_image
    [ "$(anytopnm deep.png | sed -n 3p)" = 65535 ] || fail "deep.png is not a 16-bit image"
    for f in in.ycc.ppm deep.ycc.ppm deep-netpbm.ycc.ppm; do same "$f" "$ref/ycc2.ppm"; done
    # Without pamdepth 255 the 16-bit image converts silently into nonsense.
    set +e
    anytopnm deep.png 2> "$ref/deep-raw.log" | ppmtoppm 2>> "$ref/deep-raw.log" |
        lumasplit -freq 2 > "$ref/deep-raw.ppm" 2>> "$ref/deep-raw.log"
    statuses=${PIPESTATUS[*]}
    set -e
    # ppmtoppm may be stopped by SIGPIPE: lumasplit reads only what it needs.
    [ "${statuses##* }" = 0 ] \
        || fail "lumasplit refused the 16-bit image (statuses $statuses; the README says it converts it): $(cat "$ref/deep-raw.log")"
    ! cmp -s "$ref/deep-raw.ppm" "$ref/ycc2.ppm" || fail "the 16-bit image converted correctly without pamdepth"
    # Grey and black-and-white images: both recipes make the same RGB; the
    # grey image itself is refused.
    ppmtopgm "$sample" | pnmtopng > "$ref/grey.png"
    ppmtopgm "$sample" | pgmtopbm -threshold | pnmtopng > "$ref/bw.png"
    for png in "$ref/grey.png" "$ref/bw.png"; do
        convert "$png" -depth 8 ppm:- | lumasplit -freq 2 > "$ref/im.ycc"
        anytopnm "$png" | pamdepth 255 2> /dev/null | ppmtoppm | lumasplit -freq 2 > "$ref/netpbm.ycc"
        same "$ref/im.ycc" "$ref/netpbm.ycc"
    done
    if anytopnm "$ref/grey.png" | lumasplit -freq 2 > /dev/null 2>&1; then fail "a grey PGM was accepted"; fi
    ;;
video)
    need ffmpeg ffprobe
    run_block video
    frames() { ffprobe -v error -count_frames -show_entries stream=nb_read_frames -of csv=p=0 "$1"; }
    [ "$(frames clip.mkv)" -eq 75 ] || fail "clip.mkv does not hold 75 frames"
    [ "$(ls frames | wc -l)" -eq 75 ] && [ "$(ls back | wc -l)" -eq 75 ] || fail "expected 75 frames each way"
    lumasplit -freq 3 < frames/0001.ppm | cmp -s - frame.ycc.ppm || fail "frame.ycc.ppm is not the first frame"
    [ "$(frames back.mkv)" -eq 75 ] || fail "back.mkv does not hold 75 frames"
    # back.mkv holds the images lumamerge wrote, exactly.
    ffmpeg -v error -i back.mkv -pix_fmt rgb24 "$ref/%04d.ppm"
    for n in 0001 0038 0075; do close_rasters "$ref/$n.ppm" "back/$n.ppm" 0; done
    # Without -pix_fmt rgb24: a 16-bit PPM, taken with status 0.
    ffmpeg -v error -i clip.mkv -frames:v 1 -f image2pipe -vcodec ppm - > "$ref/deep.ppm"
    [ "$(sed -n 3p "$ref/deep.ppm")" = 65535 ] || fail "ffmpeg wrote no 16-bit PPM without -pix_fmt rgb24"
    lumasplit -freq 3 < "$ref/deep.ppm" > /dev/null || fail "lumasplit refused the 16-bit frame"
    # Piped into ffmpeg, the listing after the first image stops it there.
    for f in ycc/*.ppm; do lumamerge < "$f"; done |
        ffmpeg -v quiet -f image2pipe -vcodec ppm -i - -c:v ffv1 "$ref/piped.mkv" || true
    [ "$(frames "$ref/piped.mkv")" -eq 1 ] || fail "ffmpeg read more than one image from the pipe"
    ;;
stream)
    need ffmpeg
    check_printed stream "$(run_block stream 2>&1)"
    # Each file is its frame, converted on its own; ffmpeg numbers from 1.
    ffmpeg -v error -f lavfi -i testsrc2=size=160x90:rate=25 -t 3 -pix_fmt rgb24 "$ref/%02d.ppm"
    [ "$(ls stream | wc -l)" -eq 75 ] || fail "stream/ holds $(ls stream | wc -l) files"
    for n in 0 37 74; do
        lumasplit -freq 2 < "$ref/$(printf %02d $((n + 1))).ppm" | cmp -s - "stream/$n.ppm" || fail "stream/$n.ppm is not frame $n"
    done
    # A stream cut short in a frame: the tool's reason and status 1, as the
    # README says, rather than a count.
    mkdir cut && cd cut
    prelude='ffmpeg() { command ffmpeg "$@" | head -c 1000000; }'
    status=0
    printed=$(run_block stream +e -o pipefail 2>&1) || status=$?
    grep -q '^lumasplit: input ends after ' <<< "$printed" && ! grep -q ' frames$' <<< "$printed" \
        && grep -q 'README block failed (status 1)' <<< "$printed" \
        || fail "a stream cut short: status $status, printed:"$'\n'"$printed"
    cd "$work"
    # Alone, lumasplit converts the first frame and ffmpeg meets a broken pipe.
    set +e
    ffmpeg -v error -f lavfi -i testsrc2=size=160x90:rate=25 -t 3 -pix_fmt rgb24 -f image2pipe -vcodec ppm - \
        2> "$ref/alone.log" | lumasplit -freq 2 > "$ref/alone.ppm"
    statuses=${PIPESTATUS[*]}
    set -e
    [ "${statuses#* }" = 0 ] && [ "${statuses%% *}" != 0 ] && grep -q 'Broken pipe' "$ref/alone.log" \
        || fail "ffmpeg | lumasplit: statuses $statuses: $(cat "$ref/alone.log")"
    same "$ref/alone.ppm" stream/0.ppm
    ;;
planar)
    need ffmpeg ffprobe
    run_block planar
    same edges.ycc.ppm "$ref/ycc2.ppm"
    # planes.yuv is the Y samples, then Cb, then Cr, byte for byte, and the
    # encoder took exactly them, as full range.
    python3 - << 'EOF' || fail "planes.yuv is not the Y, Cb and Cr planes of edges.ycc.ppm"
from rasters import p6
w, h, r = p6("edges.ycc.ppm")
assert open("planes.yuv", "rb").read() == r[0::3] + r[1::3] + r[2::3]
EOF
    ffmpeg -v error -i edges-ycc.mkv -f rawvideo -pix_fmt yuv444p - | cmp -s - planes.yuv || fail "edges-ycc.mkv does not hold planes.yuv"
    [ "$(ffprobe -v error -show_entries stream=width,height,pix_fmt,color_range -of csv=p=0 edges-ycc.mkv)" = "96,64,yuv444p,pc" ] \
        || fail "edges-ycc.mkv is not 96x64 full-range yuv444p"
    ;;
planes)
    need convert pamchannel pamtopnm pnmcat pnmtopng pngtopam
    run_block planes
    same edges.ycc.ppm "$ref/ycc2.ppm"
    # Both pictures are the three samples side by side as grey.
    python3 - << 'EOF' > "$ref/planes.pgm"
import sys
from rasters import p6
w, h, r = p6("edges.ycc.ppm")
rows = [r[3 * w * y:3 * w * (y + 1)] for y in range(h)]
sys.stdout.buffer.write(b"P5\n%d %d\n255\n" % (3 * w, h)
                        + b"".join(row[0::3] + row[1::3] + row[2::3] for row in rows))
EOF
    for png in planes.png planes-netpbm.png; do pngtopam "$png" | cmp -s - "$ref/planes.pgm" || fail "$png is not Y, Cb, Cr"; done
    ;;
psnr)
    need convert compare
    printed=$(run_block psnr 2>&1)
    table=$(readme_table psnr)
    # Every figure printed is the one that the README's table gives (to its
    # two decimals) and the one computed here from the images.
    python3 - "$printed" "$table" << 'EOF' || fail "PSNR figures disagree"$'\n'"$printed"
import math, re, subprocess, sys
from rasters import p6
printed, table = sys.argv[1].splitlines(), sys.argv[2].splitlines()
rows = {}
for row in table:
    cells = [c.strip() for c in row.strip("|").split("|")]
    key = "rose.ppm" if "`rose:`" in cells[0] else re.search(r"`([^`]*)`", cells[0]).group(1)
    rows[key] = [float(c.split()[0]) for c in cells[1:]]
assert len(printed) == 6 and sorted(rows) == ["rose.ppm", "samples/edges.ppm"], (printed, rows)
for line in printed:
    m = re.fullmatch(r"(\S+) -freq ([123]): ([0-9.]+) dB", line)
    assert m, line
    image, mode, psnr = m.group(1), int(m.group(2)), float(m.group(3))
    split = subprocess.run(["lumasplit", "-freq", str(mode)], stdin=open(image, "rb"),
                           stdout=subprocess.PIPE, check=True).stdout
    back = subprocess.run(["lumamerge"], input=split, stdout=subprocess.PIPE, check=True).stdout
    open("back-check.ppm", "wb").write(back)
    a, b = p6(image)[2], p6("back-check.ppm")[2]
    mine = 10 * math.log10(255 ** 2 * len(a) / sum((x - y) ** 2 for x, y in zip(a, b)))
    print(line, "| computed here %.4f | README %.2f" % (mine, rows[image][mode - 1]))
    assert abs(mine - psnr) < 0.001 and abs(rows[image][mode - 1] - psnr) <= 0.005, line
EOF
    ;;
python)
    need_numpy
    python3 -c 'import lumaycc' 2> /dev/null || skip "lumaycc is not on PYTHONPATH: the build is configured without LUMA_PYTHON"
    readme_block python > "$ref/recipe.py"
    [ -s "$ref/recipe.py" ] || fail "README.md has no python block"
    check_printed python "$(python3 "$ref/recipe.py" 2>&1)"
    lumasplit -freq 2 < samples/edges.ppm | same - edges.ycc.ppm
    ;;
batch)
    need pamcut xargs nproc find convert
    printed=$(run_block batch +e 2>&1)
    grep -qxF "failed: photos/broken.png" <<< "$printed" || fail "the failed file is not named:"$'\n'"$printed"
    grep -qxF "some failed (xargs status 123)" <<< "$printed" || fail "xargs did not report 123:"$'\n'"$printed"
    [ "$(grep -c '^lumasplit: ' <<< "$printed")" -eq 1 ] || fail "lumasplit did not say why, once:"$'\n'"$printed"
    [ "$(ls ycc | sort | tr '\n' ' ')" = "edges-33.ppm edges.ppm rose.ppm " ] \
        || fail "ycc/ holds: $(ls -a ycc)"
    # The PNG is the sample, losslessly; the others as ImageMagick decodes them.
    same ycc/edges.ppm "$ref/ycc2.ppm"
    for f in photos/edges-33.ppm photos/rose.jpg; do
        name=${f##*/}
        convert "$f" -depth 8 ppm:- | lumasplit -freq 2 | cmp -s - "ycc/${name%.*}.ppm" \
            || fail "ycc/${name%.*}.ppm is not lumasplit -freq 2 of $f"
    done
    ;;
split_listing)
    need python3
    # The recipe counts the header's digits: try a width of four digits and
    # an image with no pixels too, as the sample it reads.
    for size in "96 64" "1000 1" "0 7"; do
        mkdir -p "$work/d$size/samples" && cd "$work/d$size"
        python3 -c "
import sys
w, h = map(int, sys.argv[1:])
sys.stdout.buffer.write(b'P6\n%d %d\n255\n' % (w, h) + bytes((7 * i) % 256 for i in range(3 * w * h)))" $size > "$sample"
        run_block split_listing
        lumasplit -freq 2 < "$sample" | lumamerge > whole
        cat rgb.ppm listing.txt | cmp -s - whole || fail "rgb.ppm and listing.txt do not make up the output ($size)"
        python3 - $size << 'EOF' || fail "rgb.ppm is not the image or listing.txt not its listing ($size)"
import sys
w, h = map(int, sys.argv[1:])
image = open("rgb.ppm", "rb").read()
header = b"P6\n%d %d\n255\n" % (w, h)
assert image.startswith(header) and len(image) == len(header) + 3 * w * h
raster = image[len(header):]
lines = ["%d %d %d\n" % tuple(raster[p:p + 3]) for p in range(0, len(raster), 3)]
assert open("listing.txt").read() == "".join(lines)
EOF
        cd "$work"
    done
    # The image alone: netpbm readers take the image and leave the listing.
    cd "$work/d96 64"
    if command -v ppmtoppm > /dev/null && command -v pnmtopng > /dev/null; then
        ppmtoppm < merged | cmp -s - rgb.ppm || fail "ppmtoppm < merged is not the image"
        pnmtopng < merged | pngtopam | cmp -s - rgb.ppm || fail "pnmtopng < merged is not the image"
        if pamtopnm < merged > /dev/null 2>&1; then fail "pamtopnm read the listing as an image"; fi
    fi
    ;;
peers)
    need convert ppmtoyuv ffmpeg
    run_block peers
    table=$(readme_table peers)
    code=$(readme_block peers)
    # Each row: a file the block writes; its samples' ranges and its largest
    # difference from ours.ppm as the README gives them.
    python3 - "$table" "$code" << 'EOF' || fail "the peers table disagrees with the files"
import re, sys
from rasters import p6, largest_difference
table, code = sys.argv[1].splitlines(), sys.argv[2]
w, h, ours = p6("ours.ppm")
_, _, rgb = p6("samples/edges.ppm")
n = w * h

def samples(name):
    """The file's samples in three lists Y, Cb, Cr (Cb, Cr per pixel or per pair)."""
    if name.endswith(".ppm"):
        r = p6(name)[2]
        return [r[c::3] for c in range(3)]
    data = open(name, "rb").read()
    if name == "netpbm.yuv":  # Cb Y0 Cr Y1 for each pair
        assert len(data) == 2 * n
        return [bytes(data[i + k] for i in range(0, len(data), 4) for k in (1, 3)), data[0::4], data[2::4]]
    assert len(data) == 3 * n
    return [data[c * n:(c + 1) * n] for c in range(3)]

assert len(table) >= 6
for row in table:
    cells = [c.strip() for c in row.strip("|").split("|")]
    name = re.fullmatch(r"`([^`]*)`", cells[0]).group(1)
    assert re.search(r"> %s\b|\s%s$" % (re.escape(name), re.escape(name)), code, re.M), name + " is not made by the block"
    planes = samples(name)
    if cells[3] == "the RGB input, byte for byte":
        assert p6(name)[2] == rgb and cells[2] == "", name
        print(name, "is the input")
        continue
    ranges = ", ".join("%d..%d" % (min(p), max(p)) for p in planes)
    if cells[3].endswith(" in Y"):
        diff = "%d in Y" % largest_difference(planes[0], ours[0::3])
    else:
        diff = ", ".join(str(largest_difference(planes[c], ours[c::3])) for c in range(3))
    print(name, "|", ranges, "|", diff)
    assert (ranges, diff) == (cells[2], cells[3]), (name, ranges, diff, cells)
EOF
    lumamerge < ours.ppm > "$ref/merged"
    convert back-im.png -depth 8 "ppm:$ref/back-im.ppm"
    close_rasters "$ref/back-im.ppm" "$ref/merged" 1
    ;;
versions)
    # One version, set by project(): the README, the man pages and the
    # package changelog say the same.
    version=$(project_version)
    [ -n "$version" ] || fail "no version in the project() line of CMakeLists.txt"
    found=$(grep -oE 'lumasplit[ _][0-9]+\.[0-9]+\.[0-9]+' "$src/README.md" | sort -u)
    [ "$found" = "$(printf 'lumasplit %s\nlumasplit_%s' "$version" "$version")" ] \
        || fail "README.md names versions other than $version: $found"
    for page in "$src"/man/*.1.in; do
        grep -q '^\.TH .*"lumasplit @PROJECT_VERSION@"' "$page" || fail "$page does not take its version from CMake"
        ! grep -qE '[0-9]+\.[0-9]+\.[0-9]+' "$page" || fail "$page names a version itself"
    done
    [ "$(head -n 1 "$src/cmake/deb/changelog")" = "lumasplit ($version) unstable; urgency=medium" ] \
        || fail "the changelog's latest entry is not $version"
    ;;
man_examples)
    # Every command in the man pages' EXAMPLES is one that a README block
    # runs, so the pages show tested recipes only. The pages name the sample
    # where the package installs it; the README, where the source has it.
    blocks=$(grep -oE '^<!-- test: [a-z_]+ -->$' "$src/README.md" | sed 's/<!-- test: \(.*\) -->/\1/' |
        while read -r name; do readme_block "$name"; done)
    for page in "$src"/man/*.1.in; do
        examples=$(awk '/^\.SH /{ on = ($0 ~ /^\.SH EXAMPLES/) } on' "$page" |
            awk '/^\.nf/{ s = 1; next } /^\.fi/{ s = 0 } s && !/^\./' |
            sed -e 's/\\-/-/g' -e "s/\\\\(aq/'/g" -e 's/\\e/\\/g' \
                -e 's|^\(lumasplit .*< \)/usr/share/doc/lumasplit/examples/|\1samples/|')
        [ "$(wc -l <<< "$examples")" -ge 3 ] || fail "${page##*/} has too few examples"
        while IFS= read -r line; do
            grep -qxF -- "$line" <<< "$blocks" || fail "${page##*/}: example not run by any README block: $line"
        done <<< "$examples"
    done
    ;;
picture)
    need pamcut pamenlarge pbmtext pnmcat pnmpad pnmtopng pngtopam ppmtoppm
    "$src/scripts/make-readme-picture.sh" "$bin" "$ref/modes.png" || fail "the picture script failed"
    pngtopam "$ref/modes.png" > "$ref/new.pam"
    pngtopam "$src/doc/modes.png" > "$ref/committed.pam"
    same "$ref/new.pam" "$ref/committed.pam"
    grep -qF '](doc/modes.png)' "$src/README.md" || fail "README.md does not show doc/modes.png"
    ;;
*)
    fail "no such case"
    ;;
esac
echo "ok: $case"
