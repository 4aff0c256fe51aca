#!/usr/bin/env bash
# Installs a finished build into a scratch prefix, builds the example
# plug-in (examples/hello) against the installed SDK in a tree of its own,
# installs it into the installed plug-in folder and runs the installed
# posewright without a window on it.
# Usage: scripts/check-sdk.sh <build-dir> <scratch-dir>
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$1"
scratch="$2"
rm -rf "$scratch"
prefix="$scratch/prefix"
cmake --install "$build" --prefix "$prefix" > "$scratch.install.log" 2>&1 || { cat "$scratch.install.log"; exit 1; }
cmake -S "$here/examples/hello" -B "$scratch/hello" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$scratch/hello"
cmake --install "$scratch/hello"
for module in libsway.so libhello.so; do
    find "$prefix" -path "*/posewright/plugins/$module" | grep -q . \
        || { echo "$module was not installed into the plug-in folder"; exit 1; }
done
# The installed program finds both plug-ins in its own folder.
out="$(QT_QPA_PLATFORM=offscreen "$prefix/bin/posewright" --no-gui \
    --figure "$here/data/demo-figure.json" --script "$here/examples/hello/check.js" 2>&1)"
echo "$out"
grep -q "hello plug-in: Hello, " <<< "$out"
# Sway came along too.
echo 'if (typeof KxSwayPose != "function") throw "Sway is not loaded";' > "$scratch/sway.js"
QT_QPA_PLATFORM=offscreen "$prefix/bin/posewright" --no-gui --script "$scratch/sway.js"
echo "SDK check passed"
