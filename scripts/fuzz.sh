#!/usr/bin/env bash
# Builds the file readers' fuzz targets with clang and runs each for a short
# while on its seeds: the BVH importer and the glTF importer. Any crash,
# sanitizer finding or leak fails. Without clang it says so and succeeds.
# Usage: scripts/fuzz.sh [build-dir] [seconds per target]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build-fuzz}"
seconds="${2:-60}"
if ! command -v clang++ >/dev/null 2>&1; then
    echo "fuzz: clang++ is not installed; the fuzz runs are skipped"
    exit 0
fi
CXX=clang++ cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSWAY_BUILD_FUZZ=ON \
    -DSWAY_BUILD_TESTS=OFF -DSWAY_BUILD_BENCH=OFF
cmake --build "$build" -j 3 --target kxbvhfuzz kxgltffuzz
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
run() {
    local target="$1" seeds="$2"
    # A fresh corpus each run: the seeds stay as they are in the tree.
    local corpus
    corpus="$(mktemp -d)"
    "$build/bin/$target" -max_total_time="$seconds" -rss_limit_mb=3072 -timeout=30 \
        -artifact_prefix="$build/$target-" "$corpus" "$here/fuzz/$seeds"
    rm -rf "$corpus"
}
run kxbvhfuzz bvh-seeds
run kxgltffuzz gltf-seeds
