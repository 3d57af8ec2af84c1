#!/usr/bin/env bash
# Configures and builds one build tree: tools/build.sh <dir> [cmake options...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$1; shift
launcher=()
if command -v ccache >/dev/null; then
    # Paths under the checkout are hashed relative to it, and the build folder
    # is left out of the hash (it only names where debug information was made),
    # so another clone of the same sources reuses the cache.
    # Precompiled headers: ccache hashes the precompiled file itself, and takes
    # it though it was just made (include_file_mtime/ctime) and though it
    # cannot see the macros it holds (pch_defines).
    export CCACHE_BASEDIR=$root CCACHE_NOHASHDIR=1 CCACHE_MAXSIZE=5G \
        CCACHE_SLOPPINESS=file_macro,time_macros,pch_defines,include_file_mtime,include_file_ctime
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$root" -B "$root/$dir" -G Ninja "${launcher[@]}" "$@" >/dev/null
cmake --build "$root/$dir" -j "$(nproc)"
