#!/usr/bin/env bash
# Runs a test program under an X server of its own, with Mesa's software
# OpenGL. Xvfb picks a free display itself (-displayfd), so tests run side
# by side never take each other's. Without Xvfb the program runs as it is
# and skips what needs OpenGL.
set -uo pipefail
if ! command -v Xvfb >/dev/null 2>&1; then
    echo "xvfb-run-test: Xvfb is not installed; running without an X server" >&2
    exec "$@"
fi
dir="$(mktemp -d)"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$dir/display" 2>"$dir/log" &
server=$!
cleanup() { kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -rf "$dir"; }
trap cleanup EXIT
# The server writes its display number once it accepts clients.
for _ in $(seq 600); do
    [ -s "$dir/display" ] && break
    kill -0 "$server" 2>/dev/null || break
    sleep 0.1
done
if [ ! -s "$dir/display" ]; then
    echo "xvfb-run-test: Xvfb did not start:" >&2
    cat "$dir/log" >&2
    exit 1
fi
export DISPLAY=":$(head -n1 "$dir/display")"
export QT_QPA_PLATFORM=xcb LIBGL_ALWAYS_SOFTWARE=1
# libxkbcommon-x11 hands strndup() unterminated buffers with their length,
# which is sound but trips AddressSanitizer's strict string checks.
if [ -n "${ASAN_OPTIONS:-}" ]; then
    export ASAN_OPTIONS="$ASAN_OPTIONS:strict_string_checks=0"
    # Mesa's driver keeps caches until the process ends and is unloaded
    # before LeakSanitizer looks; loaded up front it stays, so its
    # allocations carry its name for the suppressions.
    dri="$(ls /usr/lib/*/dri/swrast_dri.so 2>/dev/null | head -n1)"
    asan="$(${CXX:-c++} -print-file-name=libasan.so 2>/dev/null || true)"
    if [ -n "$dri" ] && [ -f "$asan" ]; then
        export LD_PRELOAD="$asan $dri${LD_PRELOAD:+ $LD_PRELOAD}"
    fi
fi
"$@"
