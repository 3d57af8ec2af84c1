#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: once in a plain
# build, then the fuzzers, then once more under AddressSanitizer and UBSan.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
tools/setup.sh

run_ctest() {
    # Each GUI test starts its own X server and D-Bus session.
    ctest --test-dir "$1" --output-on-failure -j "$(nproc)" --timeout 300
}

# Line tables are enough for the stack traces a failing run prints, and build
# much faster than full debug information.
lean_debug_info=(-DCMAKE_BUILD_TYPE=RelWithDebInfo
                 "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG")

echo "== plain build"
tools/build.sh build/release "${lean_debug_info[@]}"
run_ctest build/release

echo "== fuzzing"
tools/build.sh build/fuzz -DTANDREL_FUZZ=ON -DCMAKE_C_COMPILER=clang-19 -DCMAKE_CXX_COMPILER=clang++-19 "${lean_debug_info[@]}"
if [[ -x tools/fuzz.sh ]]; then tools/fuzz.sh build/fuzz; fi

echo "== AddressSanitizer and UndefinedBehaviorSanitizer build"
tools/build.sh build/asan -DTANDREL_SANITIZE=ON -DTANDREL_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 run_ctest build/asan
