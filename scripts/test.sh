#!/usr/bin/env bash
# Builds Sway and runs every test.
# Usage: scripts/test.sh [--sanitize] [build-dir]
#   --sanitize  AddressSanitizer + UBSan build (default folder build-sanitize/),
#               every test run, UBSan errors and leaks fatal; leaks from inside
#               Qt are suppressed through scripts/sanitizer-suppressions.txt.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
sanitize=0
if [ "${1:-}" = "--sanitize" ]; then
    sanitize=1
    shift
fi
"$here/scripts/deps.sh"
jobs="$(nproc 2>/dev/null || echo 2)"
# The machine may be shared: never more than four jobs.
[ "$jobs" -le 4 ] || jobs=4
if [ "$sanitize" -eq 1 ]; then
    build="${1:-$here/build-sanitize}"
    # Benchmarks measure speed, which a sanitizer build does not tell.
    cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
        -DSWAY_SANITIZE=ON -DSWAY_BUILD_BENCH=OFF -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
    # Two frames per allocation: leak suppressions then match the code that
    # allocated, never a caller (see scripts/sanitizer-suppressions.txt).
    export ASAN_OPTIONS="detect_leaks=1:malloc_context_size=2:strict_string_checks=1:suppressions=$here/scripts/asan-suppressions.txt"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    export LSAN_OPTIONS="suppressions=$here/scripts/sanitizer-suppressions.txt:print_suppressions=0"
else
    build="${1:-$here/build}"
    cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
fi
cmake --build "$build" -j "$jobs"
cd "$build"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$jobs" -LE window
# The window tests (posewright on its own Xvfb display, real input through
# the X server) three times over, side by side, so that a race shows.
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$jobs" -L window --repeat until-fail:3
