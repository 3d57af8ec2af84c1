#!/usr/bin/env bash
# Lays out the tree's C++ sources as .clang-format says.
#
#   tools/format.sh          rewrites every file that is not laid out so
#   tools/format.sh --check  changes nothing; fails, naming each such file
#
# The test command runs the check first: a change that does not keep the
# layout fails there, before anything is built.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
format=clang-format-19
command -v "$format" >/dev/null || { echo "format: $format is missing (tools/setup.sh installs it)"; exit 1; }

if [[ -e .git ]]; then
    mapfile -t files < <(git ls-files '*.cpp' '*.h')
else
    mapfile -t files < <(find base ascii weburl shell desktop tests bench fuzz tools packaging -name '*.cpp' -o -name '*.h' | sort)
fi

if [[ ${1:-} == --check ]]; then
    mapfile -t unformatted < <("$format" --dry-run "${files[@]}" 2>&1 | sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: warning: code should be clang-formatted.*/\1/p' | sort -u)
    if ((${#unformatted[@]})); then
        echo "format: not laid out as .clang-format says (tools/format.sh lays them out):"
        printf '  %s\n' "${unformatted[@]}"
        exit 1
    fi
    exit 0
fi
"$format" -i "${files[@]}"
