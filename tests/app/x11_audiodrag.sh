#!/usr/bin/env bash
# A Sway Record drag made with the mouse through a real X server, with the
# sound going to --audio-out: with Play Audio on the file holds the track's
# samples from time + step x audio start frame on, for no longer than the
# drag; with Play Audio off it holds nothing.
# Usage: x11_audiodrag.sh POSEWRIGHT
set -euo pipefail
posewright="$1"
for tool in Xvfb xdotool sox soxi cmp; do
    command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/deps.sh installs it)"; exit 1; }
done
work="$(mktemp -d)"
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $1"
    [ -f "$work/log" ] && sed 's/^/posewright: /' "$work/log"
    exit 1
}

# A display of our own: Xvfb picks a free number and tells it.
Xvfb -displayfd 3 -screen 0 1400x900x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "Xvfb did not start"; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"
export QT_QPA_PLATFORM=xcb
export XDG_CONFIG_HOME="$work/config"
# Under AddressSanitizer: libxkbcommon-x11 strndup()s a string that is not
# NUL-terminated within its buffer, which strict string checks report while
# the X connection opens.
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:strict_string_checks=0"

rate=44100
sox -n -r $rate -c 2 -b 16 "$work/song.wav" synth 10 sine 220 tremolo 2 90 vol 0.8
# Starts at scene time 480 with the sound 15 frames ahead: 480 + 160 * 15
# ticks = 0.6 s into the track.
first=$((rate * 6 / 10))

drag() {  # drag PLAYAUDIO OUT
    cat >"$work/setup.js" <<JS
Scene.loadAudio("$work/song.wav");
Scene.setPlayRange(0, 48000);
Scene.setAudioStartFrame(15);
Scene.setTime(480);
MainWindow.getPaneMgr().findPane("KxSwayPane").setPlayAudio($1);
JS
    "$posewright" --no-state --figure "$(dirname "$0")/../../data/demo-figure.json" --script "$work/setup.js" \
        --audio-out "$2" >"$work/log" 2>&1 &
    local app=$!
    pids+=($app)
    local win
    win="$(timeout 60 xdotool search --sync --onlyvisible --name ' - Posewright' | head -n1 || true)"
    [ -n "$win" ] || fail "no window"
    sleep 1  # let the window lay itself out
    eval "$(xdotool getwindowgeometry --shell "$win")"
    # The Sway pane's canvas fills the right dock: two dots in Edit mode,
    # then Record (the mode's last radio button), then the drag.
    xdotool mousemove --sync $((X + WIDTH - 180)) $((Y + 300)) click 1
    xdotool mousemove --sync $((X + WIDTH - 50)) $((Y + 600)) click 1
    xdotool mousemove --sync $((X + WIDTH - 76)) $((Y + 157)) click 1
    sleep 0.5
    xdotool mousemove --sync $((X + WIDTH - 140)) $((Y + 420))
    local t0 t1
    t0=$(date +%s%N)
    xdotool mousedown 1
    for i in $(seq 30); do
        xdotool mousemove $((X + WIDTH - 140 + i)) $((Y + 420 + 2 * i))
        sleep 0.05
    done
    xdotool mouseup 1
    t1=$(date +%s%N)
    sleep 0.5
    kill "$app"
    wait "$app" 2>/dev/null || true
    dragns=$((t1 - t0))
}

drag true "$work/on.wav"
frames=$(soxi -s "$work/on.wav")
echo "Play Audio on: $frames frames for a drag of $((dragns / 1000000)) ms"
[ "$frames" -gt $((rate / 2)) ] || fail "too little sound for the drag"
# The release reaches the program after xdotool returns, later still on a
# busy machine: half a second of slack for that latency. The exact length
# on the real clock is checked in tst_kxswaylayer.
[ "$frames" -le $(((dragns + 500000000) * rate / 1000000000)) ] || fail "more sound than the drag lasted"
sox "$work/on.wav" -t raw "$work/on.raw"
sox "$work/song.wav" -t raw "$work/expected.raw" trim ${first}s ${frames}s
cmp "$work/on.raw" "$work/expected.raw" || fail "not the track's samples from 0.6 s on"

drag false "$work/off.wav"
off=$(soxi -s "$work/off.wav")
echo "Play Audio off: $off frames"
[ "$off" -eq 0 ] || fail "sound with Play Audio off"
echo "1 passed, 0 failed"
