#!/usr/bin/env bash
# clang-tidy with the checks of .clang-tidy: tidy.sh all|changed BUILD_DIR...
#
# all: every tracked C++ source under src/, tests/, tools/ and bench/ that a build folder
#   compiles.
# changed: the sources changed since the branch left main, or on main since the commit before
#   the last, edits not committed yet included; a changed header is checked through its own
#   source file or else through one source that includes it. Nothing changed, nothing runs.
# Each file is checked with the compile commands of the first build folder that compiles it;
# the exit status is 1 when clang-tidy reports anything.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
cd "$root"
clang_tidy=/usr/bin/clang-tidy
mode="${1:-}"
shift || true
if [[ "$mode" != all && "$mode" != changed ]] || (($# == 0)); then
    echo "usage: tools/lint/tidy.sh all|changed BUILD_DIR..." >&2
    exit 2
fi
builds=("$@")

# The tracked sources a build folder compiles, relative to the root.
compiled_in() {
    local database="$1/compile_commands.json"
    [[ -f "$database" ]] || return 0
    sed -n 's/^ *"file": "\(.*\)",\?$/\1/p' "$database" | sed "s|^$root/||" | sort -u |
        grep -xFf <(git ls-files -- src tests tools bench) || true
}

# The commit the changes are counted from.
changes_base() {
    local base
    base="$(git merge-base HEAD main 2>/dev/null || true)"
    if [[ -z "$base" || "$base" == "$(git rev-parse HEAD)" ]]; then
        base="$(git rev-parse -q --verify HEAD~1 || git rev-parse HEAD)"
    fi
    echo "$base"
}

# A source file through which a header is checked: its own, else one that includes it,
# else one that includes a header that includes it (a few levels up).
source_of_header() {
    local header="$1" depth="${2:-0}" stem="${1%.*}" name includers
    if [[ -f "$stem.cpp" ]]; then
        echo "$stem.cpp"
        return
    fi
    ((depth < 3)) || return 0
    name="$(basename "$header")"
    mapfile -t includers < <(git grep -l -E "#include [\"<](.*/)?${name//./\\.}[\">]" -- \
        src tests tools bench || true)
    if printf '%s\n' "${includers[@]}" | grep -m 1 -E '\.(c|cc|cpp)$'; then
        return
    fi
    [[ -z "${includers[0]:-}" ]] || source_of_header "${includers[0]}" $((depth + 1))
}

# The sources to check for the changed files read on standard input.
sources_of_changes() {
    local file
    while read -r file; do
        case "$file" in
            *.c | *.cc | *.cpp) echo "$file" ;;
            *.h | *.hpp) source_of_header "$file" ;;
        esac
    done | sort -u
}

if [[ "$mode" == all ]]; then
    wanted() { cat; }
else
    mapfile -t changed < <(git diff --name-only --diff-filter=d "$(changes_base)" -- \
        src tests tools bench | sources_of_changes)
    if ((${#changed[@]} == 0)); then
        echo "clang-tidy: no C++ source changed."
        exit 0
    fi
    wanted() { grep -xFf <(printf '%s\n' "${changed[@]}") || true; }
fi

# Each build folder takes the wanted sources it compiles that no folder before it took.
status=0
taken=()
for build in "${builds[@]}"; do
    mapfile -t files < <(compiled_in "$build" | wanted |
        grep -vxFf <(printf '%s\n' "${taken[@]:-}") || true)
    ((${#files[@]} > 0)) || continue
    taken+=("${files[@]}")
    echo "clang-tidy: ${#files[@]} files with the compile commands of $build"
    # One process per file, each writing its findings whole when it ends, without clang's
    # count of the warnings it left out.
    printf '%s\0' "${files[@]}" |
        xargs -0 -n 1 -P "$(nproc)" sh -c 'out="$("$0" -p "$1" --quiet "$2" 2>&1)" ||
            { printf "%s\n" "$out" | grep -v "^[0-9]* warnings\? generated\.$"; exit 1; }' \
            "$clang_tidy" "$build" ||
        status=1
done
exit "$status"
