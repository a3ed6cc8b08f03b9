#!/usr/bin/env bash
# Today's rows on a 1080p phone-like clip (20 s of a noisy moving picture at 30 fps, H.264 High
# with AAC, as a phone writes it), in turns so that the machine's load hits both alike:
#   copy:    the Android row copying the clip (it already fits) against the same row encoding
#            it (--always-encode);
#   1080p:   MP4's "1080p: H.264, constant quality" row against HandBrakeCLI's "Fast 1080p30"
#            preset, with each output's size and its SSIM against the source (the stock tool's
#            ssim filter): ours should be at least as good at no more size, in no more time.
set -euo pipefail
BUILD="$1"
CLI="$BUILD/app/mediawizard-cli"
RUNS="${BENCH_RUNS:-5}"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
FAILED=0
source "$(dirname "${BASH_SOURCE[0]}")/../timing.sh"

if ! command -v HandBrakeCLI >/dev/null; then
    echo "today: HandBrakeCLI is missing (./x setup installs it)"
    exit 1
fi
ffmpeg -v error -f lavfi -i testsrc2=size=1920x1080:rate=30:duration=20 \
    -f lavfi -i sine=frequency=440:sample_rate=48000:duration=20 -ac 2 \
    -vf noise=alls=12:allf=t -c:v libx264 -profile:v high -preset veryfast -b:v 16M \
    -pix_fmt yuv420p -c:a aac -b:a 192k "$WORK/phone.mp4"

ssim() {
    ffmpeg -i "$1" -i "$WORK/phone.mp4" -lavfi '[0:v][1:v]ssim' -f null - 2>&1 |
        sed -n 's/.*All:\([0-9.]*\).*/\1/p'
}

# row NAME: the medians of wall and processor time of ours and theirs and their ratios.
row() {
    local name="$1" cells=("$1") column
    for column in 1 3; do
        local mine theirs
        mine="$(median $(cut -d' ' -f$column "$WORK/ours.t"))"
        theirs="$(median $(cut -d' ' -f$column "$WORK/theirs.t"))"
        cells+=("$mine" "$theirs" "$(echo "$mine / $theirs" | bc -l)")
    done
    printf '%-8s %8s %8s %6.2f %8s %8s %6.2f' "${cells[@]}"
}

printf '%-8s %8s %8s %6s %8s %8s %6s\n' job ours_s peer_s ratio ours_cpu peer_cpu ratio
: >"$WORK/ours.t"
: >"$WORK/theirs.t"
for ((i = 0; i < RUNS; i++)); do
    rm -rf "$WORK/copy" "$WORK/encode"
    timed "$WORK/ours.t" "$CLI" convert --format ANDROID --out "$WORK/copy" "$WORK/phone.mp4"
    timed "$WORK/theirs.t" "$CLI" convert --format ANDROID --always-encode --out "$WORK/encode" \
        "$WORK/phone.mp4"
done
decodes copy "$WORK/copy/phone.mp4" || true
row copy
echo "  (peer: the same row encoding)"

: >"$WORK/ours.t"
: >"$WORK/theirs.t"
for ((i = 0; i < RUNS; i++)); do
    rm -rf "$WORK/ours" "$WORK/theirs.mp4"
    timed "$WORK/ours.t" "$CLI" convert --format MP4 --preset 21 --always-encode \
        --out "$WORK/ours" "$WORK/phone.mp4"
    timed "$WORK/theirs.t" HandBrakeCLI --preset "Fast 1080p30" -i "$WORK/phone.mp4" \
        -o "$WORK/theirs.mp4"
done
decodes 1080p "$WORK/ours/phone.mp4" || true
row 1080p
printf '  size %s / %s bytes, SSIM %s / %s (ours / HandBrake)\n' \
    "$(stat -c %s "$WORK/ours/phone.mp4")" "$(stat -c %s "$WORK/theirs.mp4")" \
    "$(ssim "$WORK/ours/phone.mp4")" "$(ssim "$WORK/theirs.mp4")"
exit "$FAILED"
