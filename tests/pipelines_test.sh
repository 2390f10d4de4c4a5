#!/usr/bin/env bash
# Runs one of the shell blocks that README.md shows, exactly as written there,
# with the built tools first on PATH, and checks what it made.
#
# usage: pipelines_test.sh BINDIR SOURCEDIR CASE
# A block is the ```sh fence after the line "<!-- test: CASE -->"; a block
# after "<!-- test: CASE output -->" is what the first one must print.
# Exit status 77 (a skip) when a peer program that the block uses is missing.
set -euo pipefail
bin=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
case=$3
export PATH="$bin:$PATH"
export LC_ALL=C.UTF-8

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

skip() { echo "skipped: $*"; exit 77; }
fail() { echo "FAIL ($case): $*" >&2; exit 1; }
need() { for t; do command -v "$t" > /dev/null || skip "$t is not installed"; done; }

readme_block() {
    awk -v mark="<!-- test: $1 -->" '
        $0 == mark { state = 1; next }
        state == 1 && /^```/ { state = 2; next }
        state == 2 && /^```/ { exit }
        state == 2 { print }' "$src/README.md"
}

# Runs the block under bash -e -o pipefail (or the shell options given), in the
# current directory.
run_block() {
    local name=$1
    shift
    [ $# -gt 0 ] || set -- -e -o pipefail
    local code
    code=$(readme_block "$name")
    [ -n "$code" ] || fail "README.md has no block marked $name"
    bash "$@" -c "$code" || fail "the README block failed (status $?):"$'\n'"$code"
}

# What the block prints, stdout and stderr together, must be the README's
# output block for it.
check_printed() {
    local name=$1 printed=$2 want
    want=$(readme_block "$name output")
    [ -n "$want" ] || fail "README.md has no output block for $name"
    [ "$printed" = "$want" ] || fail "printed:"$'\n'"$printed"$'\n'"README shows:"$'\n'"$want"
}

same() { cmp -s "$1" "$2" || fail "$1 and $2 differ"; }

# Compares the rasters of two images (any formats python can read here: P6
# streams, with anything after the raster ignored) and fails beyond `limit`.
close_rasters() {  # close_rasters A.ppm B.ppm LIMIT
    python3 - "$@" << 'EOF' || fail "$1 and $2 differ by more than $3"
import sys
def raster(path):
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
    return (w, h), data[i + 1:i + 1 + 3 * w * h]
(sa, a), (sb, b) = raster(sys.argv[1]), raster(sys.argv[2])
worst = max((abs(x - y) for x, y in zip(a, b)), default=0)
print("%s vs %s: largest difference %d" % (sys.argv[1], sys.argv[2], worst))
sys.exit(0 if sa == sb and len(a) == 3 * sa[0] * sa[1] and worst <= int(sys.argv[3]) else 1)
EOF
}

cp "$src/samples/edges.ppm" in.ppm
lumasplit -freq 2 < in.ppm > want.ycc.ppm
lumamerge < want.ycc.ppm > want.merged

case $case in
netpbm)
    need pngtopam ppmtoppm pnmtopng pamdepth python3
    pnmtopng in.ppm > in.png
    pamdepth 65535 in.ppm | pnmtopng > deep.png
    # Without pipefail: ppmtoppm and pnmtopng stop reading after the image, so
    # lumamerge may end by SIGPIPE, as the README says.
    run_block netpbm -e
    same in.ycc.ppm want.ycc.ppm
    same deep.ycc.ppm want.ycc.ppm
    # Both readers take the image and leave the listing alone.
    close_rasters back.ppm want.merged 0
    same back.ppm back-file.ppm
    pngtopam back.png > back-png.ppm
    same back-png.ppm back.ppm
    ;;
imagemagick)
    need convert python3
    convert in.ppm in.png
    run_block imagemagick
    same in.ycc.ppm want.ycc.ppm
    # ImageMagick's YCbCr weights are not ours: measured within 2 per sample
    # of lumamerge over all 2^24 colours.
    convert back-im.png -depth 8 ppm:back-im.ppm
    close_rasters back-im.ppm want.merged 2
    ;;
ffmpeg_frames)
    need ffmpeg
    ffmpeg -v error -f lavfi -i testsrc=size=90x50:rate=10 -frames:v 5 -c:v mpeg4 -q:v 2 clip.mp4
    run_block ffmpeg_frames
    [ "$(ls frames | wc -l)" -eq 5 ] || fail "expected 5 frames, found: $(ls frames)"
    lumasplit -freq 3 < frames/0001.ppm > want-frame.ycc.ppm
    same frame.ycc.ppm want-frame.ycc.ppm
    ;;
ffmpeg_full_range)
    need ffmpeg python3
    # cmp exits with 1 when the files differ, so the block runs without -e.
    printed=$(run_block ffmpeg_full_range +e 2>&1)
    # Our samples, made planar by ffmpeg, must be exactly ours; ffmpeg's own
    # full-range conversion rounds where we truncate: within 1 per sample.
    lumasplit -freq 1 < in.ppm > ours.ppm
    python3 - << 'EOF' || fail "planes differ from lumasplit beyond what the README says"
import sys
data = open("ours.ppm", "rb").read()
n = 96 * 64
ours = data[len(data) - 3 * n:]
planes = open("ours.yuv", "rb").read()
theirs = open("ffmpeg.yuv", "rb").read()
assert len(planes) == len(theirs) == 3 * n
assert all(planes[c * n:(c + 1) * n] == ours[c::3] for c in range(3)), "ours.yuv is not our Y, Cb, Cr"
worst = max(abs(x - y) for x, y in zip(planes, theirs))
print("largest difference", worst)
sys.exit(0 if worst <= 1 else 1)
EOF
    want=$(cmp -l ffmpeg.yuv ours.yuv | wc -l || true)
    [ "$printed" = "$want" ] || fail "the block printed $printed, cmp counts $want"
    ;;
split_listing)
    need python3
    # The recipe counts the header's digits: try a width of four digits and
    # an image with no pixels too.
    for size in "96 64" "1000 1" "0 7"; do
        mkdir -p "d$size" && cd "d$size"
        python3 -c "
import sys
w, h = map(int, sys.argv[1:])
sys.stdout.buffer.write(b'P6\n%d %d\n255\n' % (w, h) + bytes((7 * i) % 256 for i in range(3 * w * h)))" $size > in.ycc.ppm
        run_block split_listing
        lumamerge < in.ycc.ppm > whole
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
    ;;
batch)
    need xargs nproc
    mkdir frames
    for i in 1 2 3 4 5 6 7; do
        pad=$(printf '%04d' "$i")
        { printf 'P6\n%d 3\n255\n' "$i"; head -c $((9 * i)) /dev/urandom; } > "frames/$pad.ppm"
    done
    run_block batch
    for f in frames/*.ppm; do
        lumasplit -freq 2 < "$f" | cmp -s - "ycc/${f##*/}" || fail "ycc/${f##*/} is not lumasplit -freq 2 of $f"
    done
    [ "$(ls ycc | wc -l)" -eq 7 ] || fail "expected 7 converted frames"
    ;;
usage)
    need iconv
    check_printed usage "$(run_block usage +e 2>&1)"
    ;;
errors)
    check_printed errors "$(run_block errors +e 2>&1)"
    [ ! -s out.ppm ] || fail "a failed run left bytes in out.ppm"
    ;;
picture)
    need pamcut pamenlarge pbmtext pnmcat pnmpad pnmtopng pngtopam ppmtoppm
    "$src/scripts/make-readme-picture.sh" "$bin" "$work/modes.png" || fail "the picture script failed"
    pngtopam "$work/modes.png" > new.pam
    pngtopam "$src/doc/modes.png" > committed.pam
    same new.pam committed.pam
    grep -qF '](doc/modes.png)' "$src/README.md" || fail "README.md does not show doc/modes.png"
    ;;
*)
    fail "no such case"
    ;;
esac
echo "ok: $case"
