#!/usr/bin/env bash
# Installs what is missing, checks the sources' layout, builds everything and
# runs every test: once in a plain build, then the fuzzers, then once more
# under AddressSanitizer and UBSan.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

# Each step says when it starts, counted from the start of the command, and the
# command ends, failed or not, with a table of what each step took, so that
# every run (a CI run too) shows where its time went.
step_names=()
step_seconds=()
step_started=$SECONDS
minutes() { printf '%dm%02ds' $(($1 / 60)) $(($1 % 60)); }
end_step() {
    if ((${#step_names[@]} > ${#step_seconds[@]})); then
        step_seconds+=($((SECONDS - step_started)))
    fi
}
step() {
    end_step
    step_names+=("$1")
    step_started=$SECONDS
    printf '== %s (at %s)\n' "$1" "$(minutes $SECONDS)"
}
step_table() {
    local status=$?
    end_step
    printf '\n| step | time |\n| --- | --- |\n'
    for i in "${!step_names[@]}"; do
        printf '| %s | %s |\n' "${step_names[$i]}" "$(minutes "${step_seconds[$i]}")"
    done
    printf '| the whole command%s | %s |\n' "$( ((status == 0)) || echo ", which failed")" "$(minutes $SECONDS)"
}
trap step_table EXIT

step "setup"
tools/setup.sh

run_ctest() {
    # Each GUI test starts its own X server and D-Bus session. A tree without
    # tests is a failure, not a pass. Two tests a core, and two more: the
    # end-to-end tests spend most of their time waiting for a window, a page or
    # a process. At one a core the plain build's run kept barely one of two
    # cores busy; on two cores, four at once still left a third of them idle
    # (4 min 31 s), six took 3 min 33 s.
    ctest --test-dir "$1" --no-tests=error --output-on-failure -j "$(($(nproc) * 2 + 2))" --timeout 300
}

# Line tables are enough for the stack traces a failing run prints, and build
# much faster than full debug information.
lean_debug_info=(-DCMAKE_BUILD_TYPE=RelWithDebInfo
                 "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG")

step "layout"
# First, as it takes seconds: a file that .clang-format would change fails
# the run before anything is built (tools/format.sh lays it out).
tools/format.sh --check

step "plain build"
# Options are given every time: a cache left by another command must not turn
# the tests off.
tools/build.sh build/release -DTANDREL_BUILD_TESTS=ON -DTANDREL_BUILD_BENCH=ON -DTANDREL_FUZZ=OFF -DTANDREL_SANITIZE=OFF \
    "${lean_debug_info[@]}"
step "plain tests"
run_ctest build/release

step "fuzz build"
tools/build.sh build/fuzz -DTANDREL_FUZZ=ON -DTANDREL_SANITIZE=OFF -DCMAKE_C_COMPILER=clang-19 -DCMAKE_CXX_COMPILER=clang++-19 "${lean_debug_info[@]}"
step "fuzzers"
if [[ -x tools/fuzz.sh ]]; then tools/fuzz.sh build/fuzz; fi

step "AddressSanitizer and UndefinedBehaviorSanitizer build"
tools/build.sh build/asan -DTANDREL_SANITIZE=ON -DTANDREL_BUILD_TESTS=ON -DTANDREL_BUILD_BENCH=OFF -DTANDREL_FUZZ=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1"
step "AddressSanitizer and UndefinedBehaviorSanitizer tests"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 run_ctest build/asan
