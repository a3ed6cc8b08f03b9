#!/usr/bin/env bash
# The layout check of the C++ sources: format.sh check [--all] | fix
#
# check: names every tracked C++ file under src/, tests/, tools/ and bench/ that clang-format
#   would change and fails when there is any. Files listed in tools/lint/unformatted.txt
#   (older files not formatted yet) are left out unless --all is given.
# fix: formats every one of those files in place and removes the list.
# The clang-format is Debian's, as ./x setup installs it, so every machine lays out alike.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
cd "$root"
clang_format=/usr/bin/clang-format
unformatted=tools/lint/unformatted.txt

sources() {
    git ls-files -- src tests tools bench | grep -E '\.(c|cc|cpp|h|hpp)$'
}

case "${1:-}" in
    check)
        mapfile -t files < <(sources)
        if [[ "${2:-}" != --all && -f "$unformatted" ]]; then
            mapfile -t files < <(printf '%s\n' "${files[@]}" | grep -vxFf "$unformatted")
        fi
        ((${#files[@]} > 0)) || exit 0
        # clang-format names a file once per place it would change.
        output="$(printf '%s\0' "${files[@]}" |
            xargs -0 "$clang_format" --dry-run --Werror 2>&1)" &&
            status=0 || status=$?
        mapfile -t changed < <(sed -n \
            's/^\([^:]*\):[0-9]*:[0-9]*: error: .*\[-Wclang-format-violations\]$/\1/p' \
            <<<"$output" | sort -u)
        if ((status != 0 && ${#changed[@]} == 0)); then
            echo "$output" >&2
            exit 1
        fi
        if ((${#changed[@]} > 0)); then
            printf '%s\n' "${changed[@]}"
            echo "clang-format would change ${#changed[@]} of ${#files[@]} files" \
                "($("$clang_format" --version)); ./x format lays them out." >&2
            exit 1
        fi
        echo "clang-format: ${#files[@]} files laid out as .clang-format asks."
        ;;
    fix)
        sources | xargs -d '\n' "$clang_format" -i
        rm -f "$unformatted"
        ;;
    *)
        echo "usage: tools/lint/format.sh check [--all] | fix" >&2
        exit 2
        ;;
esac
