#!/usr/bin/env bash
# Runs the fuzz targets of a fuzz build: run-fuzz.sh BUILD_DIR explore|check SECONDS [TARGET]
#
# explore: each target (or the one named) runs SECONDS on its seeds, its regression inputs
#   and the working corpus BUILD_DIR/fuzz/corpus/TARGET, which keeps what it finds; an input
#   that fails is written to tests/fuzz/regressions/TARGET/, to be fixed and committed.
# check: each target runs its seeds and regression inputs, then SECONDS of new inputs into a
#   scratch corpus, drawn with a fixed seed so that a check fails for the code, not for the dice;
#   an input that fails is kept in BUILD_DIR/fuzz/failures/TARGET/.
# A line per target tells the executions, the coverage (libFuzzer's cov and ft), the corpus
# (inputs/bytes) and the failures; the exit status is 1 when any target failed.
set -uo pipefail

build="$(cd "$1" && pwd)"
mode="$2"
seconds="$3"
only="${4:-}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
fuzz="$build/fuzz"

# TARGET SEED_DIR DICTIONARY MAX_LEN
targets=(
    "probe $fuzz/seeds/media media.dict 65536"
    "transcode $fuzz/seeds/media media.dict 65536"
    "ini $here/seeds/ini ini.dict 4096"
    "http $here/seeds/http http.dict 4096"
    "youtube $here/seeds/youtube youtube.dict 16384"
    "dvd $fuzz/seeds/dvd dvd.dict 262144"
)

# The libraries size some tables by what a damaged file claims (the disc library up to
# 4 GiB) and check what their allocation returns: beyond 256 MiB an allocation is refused, and
# a refused one is an answer, not a fault (the program's own allocations throw as before).
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}allocator_may_return_null=1:max_allocation_size_mb=256"
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$here/lsan.supp"

case "$mode" in
    explore | check) ;;
    *)
        echo "usage: run-fuzz.sh BUILD_DIR explore|check SECONDS [TARGET]" >&2
        exit 2
        ;;
esac

# The value after NAME: on libFuzzer's last status line of the log.
stat_of() {
    grep -E '^#[0-9]+' "$1" | tail -n 1 | sed -nE "s/.* $2: ([^ ]+).*/\1/p"
}

# The inputs libFuzzer wrote into a folder as failing ones (slow ones are only noted).
failure_count() {
    find "$1" -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' \
        -o -name 'oom-*' \) | wc -l
}

run_target() {
    local name="$1" seeds="$2" dictionary="$3" max_len="$4"
    local regressions="$here/regressions/$name" corpus failures scratch="" seed=()
    mkdir -p "$fuzz/logs"
    local log="$fuzz/logs/$name.log"
    if [[ "$mode" == explore ]]; then
        corpus="$fuzz/corpus/$name"
        failures="$regressions"
    else
        scratch="$(mktemp -d)"
        corpus="$scratch"
        failures="$fuzz/failures/$name"
        seed=(-seed=1)
    fi
    mkdir -p "$corpus" "$failures"
    local inputs=("$corpus" "$seeds")
    [[ -d "$regressions" ]] && inputs+=("$regressions")
    local before
    before="$(failure_count "$failures")"

    "$fuzz/$name" "${seed[@]}" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2560 \
        -max_len="$max_len" -dict="$here/dictionaries/$dictionary" -print_final_stats=1 \
        -artifact_prefix="$failures/" "${inputs[@]}" >"$log" 2>&1
    local status=$?

    local found
    found=$(($(failure_count "$failures") - before))
    local runs
    runs="$(sed -nE 's/^stat::number_of_executed_units: *([0-9]+).*/\1/p' "$log")"
    printf '%-10s %9s executions %6s exec/s  cov %5s  ft %6s  corpus %10s  failures %s\n' \
        "$name" "${runs:-?}" "$(sed -nE 's/^stat::average_exec_per_sec: *([0-9]+).*/\1/p' "$log")" \
        "$(stat_of "$log" cov)" "$(stat_of "$log" ft)" "$(stat_of "$log" corp)" "$found"
    [[ -n "$scratch" ]] && rm -rf "$scratch"
    if ((status != 0)); then
        echo "$name failed (status $status); its input is in $failures/, the report in $log:" >&2
        grep -E -A40 '^==[0-9]+==ERROR|runtime error|^==[0-9]+== ERROR|ALARM|out-of-memory' \
            "$log" | head -n 60 >&2
        return 1
    fi
}

failed=0
ran=0
for entry in "${targets[@]}"; do
    read -r name seeds dictionary max_len <<<"$entry"
    if [[ -n "$only" && "$only" != "$name" ]]; then
        continue
    fi
    ran=1
    run_target "$name" "$seeds" "$dictionary" "$max_len" || failed=1
done
if ((ran == 0)); then
    echo "no fuzz target named $only; the targets: probe transcode ini http youtube dvd" >&2
    exit 2
fi
exit "$failed"
