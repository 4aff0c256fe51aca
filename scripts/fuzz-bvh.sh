#!/usr/bin/env bash
# Builds the BVH importer's fuzz target with clang and runs it for a short
# while on the seeds; any crash, sanitizer finding or leak fails. Without
# clang it says so and succeeds.
# Usage: scripts/fuzz-bvh.sh [build-dir] [seconds]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build-fuzz}"
seconds="${2:-60}"
if ! command -v clang++ >/dev/null 2>&1; then
    echo "fuzz-bvh: clang++ is not installed; the BVH fuzz run is skipped"
    exit 0
fi
CXX=clang++ cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSWAY_BUILD_FUZZ=ON \
    -DSWAY_BUILD_TESTS=OFF -DSWAY_BUILD_BENCH=OFF
cmake --build "$build" -j 3 --target kxbvhfuzz
# A fresh corpus each run: the seeds stay as they are in the tree.
corpus="$(mktemp -d)"
trap 'rm -rf "$corpus"' EXIT
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
"$build/bin/kxbvhfuzz" -max_total_time="$seconds" -rss_limit_mb=3072 -timeout=30 \
    -artifact_prefix="$build/" "$corpus" "$here/fuzz/bvh-seeds"
