#!/usr/bin/env bash
# Builds Sway and starts posewright with the demo figure loaded and selected.
# Usage: scripts/run.sh [build-dir] [posewright options...]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$here/build"
if [ $# -gt 0 ] && [ "${1#-}" = "$1" ]; then
    build="$1"
    shift
fi
"$here/scripts/deps.sh"
jobs="$(nproc 2>/dev/null || echo 2)"
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j "$jobs"
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}${QT_QPA_PLATFORM:-}" ]; then
    case " $* " in
        *" --screenshot "*|*" --quit "*) export QT_QPA_PLATFORM=offscreen ;;
        *) echo "run.sh: no display found. Start it from a desktop session, or try" >&2
           echo "       scripts/run.sh --screenshot out.png   (renders the window into a PNG)" >&2
           exit 1 ;;
    esac
fi
exec "$build/bin/posewright" --figure "$here/data/demo-figure.json" "$@"
