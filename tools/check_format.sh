#!/usr/bin/env bash
# Fails, naming each place, when a C++ source of the tree is not laid out as .clang-format says. The tree
# is laid out by clang-format 14, Debian 12's; another version lays some lines out otherwise, so with
# none but another version this check is skipped (exit 77), never failed.
#   bash tools/check_format.sh          check
#   bash tools/check_format.sh --fix    lay the tree out anew
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

formatter=
for candidate in "${CLANG_FORMAT:-}" clang-format-14 clang-format; do
    if [ -n "$candidate" ] && command -v "$candidate" >/dev/null &&
        "$candidate" --version | grep -q 'version 14\.'; then
        formatter=$candidate
        break
    fi
done
if [ -z "$formatter" ]; then
    echo "skipped: no clang-format 14 (apt-get install clang-format on Debian 12)"
    exit 77
fi

# The sources of the checkout, new ones not yet added included (in a copy without git, those outside
# the build folders).
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -t files < <(git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h' '*.h.in')
else
    mapfile -t files < <(find . \( -path './build*' -o -path './.*' \) -prune -o -type f \
        \( -name '*.cpp' -o -name '*.h' -o -name '*.h.in' \) -print | sort)
fi

if [ "${1:-}" = --fix ]; then
    "$formatter" -i "${files[@]}"
    exit 0
fi
if ! "$formatter" --dry-run --Werror "${files[@]}"; then
    echo "Not laid out as .clang-format says: run bash tools/check_format.sh --fix" >&2
    exit 1
fi
echo "${#files[@]} sources laid out as .clang-format says"
