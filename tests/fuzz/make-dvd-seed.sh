#!/usr/bin/env bash
# Makes the seed of the DVD fuzz target: make-dvd-seed.sh OUT_DIR WORK_DIR
#
# The test disc's IFO files and the first sectors of its title VOBs, joined in the order and
# with the separator the target reads (DvdFuzz.cpp). The VOBs are cut short: the reader's
# paths are all reached in the first sectors of a title.
set -euo pipefail

out="$1"
work="$2"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
"$here/../dvd/make-dvd-folder.sh" "$work"

rm -rf "$out"
mkdir -p "$out"
disc="$work/VIDEO_TS"
separator="MW-DVD-FILE"
{
    cat "$disc/VIDEO_TS.IFO"
    printf '%s' "$separator"
    for set in 01 02; do
        cat "$disc/VTS_${set}_0.IFO"
        printf '%s' "$separator"
        head -c 32768 "$disc/VTS_${set}_1.VOB"
        printf '%s' "$separator"
    done
} >"$out/disc"
touch "$out/.made"
