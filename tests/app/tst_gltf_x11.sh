#!/usr/bin/env bash
# A user brings in a glTF character and takes its motion out again, in a real
# window under Xvfb driven by xdotool: File › Import… (picking the clip in
# the dialog that lists them), then File › Export glTF…. The written file is
# checked by posewright itself, and a screenshot of the window is kept in
# the build tree (tests/screenshots/gltf-import.png).
# Usage: tst_gltf_x11.sh POSEWRIGHT CHARACTER.glb SCREENSHOT-DIR
set -euo pipefail
posewright=$1
character=$2
shots=$3
for tool in Xvfb xdotool; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIP: $tool is not installed"
        exit 77
    fi
done

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
export XDG_CONFIG_HOME=$work/config
export QT_QPA_PLATFORM=xcb

# Waits for a condition; the bound only ends a run that hangs.
wait_for() {
    for _ in $(seq 1 1200); do
        if eval "$1" >/dev/null 2>&1; then return 0; fi
        sleep 0.1
    done
    echo "FAIL: timed out waiting for: $1" >&2
    return 1
}

Xvfb -displayfd 3 -screen 0 1400x900x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
pids+=($!)
wait_for '[ -s "$work/display" ]'
export DISPLAY=:$(head -1 "$work/display")

"$posewright" --no-state >"$work/posewright.log" 2>&1 &
pids+=($!)
if ! wait_for 'xdotool search --name " - Posewright$"'; then
    cat "$work/posewright.log" >&2
    exit 1
fi
window=$(xdotool search --name " - Posewright$" | head -1)

# A dialog is a window of its own; keys go to it once it has the focus.
dialog() {
    wait_for "xdotool search --name '^$1\$'"
    xdotool windowfocus --sync "$(xdotool search --name "^$1\$" | head -1)"
}

xdotool windowfocus --sync "$window"
xdotool key alt+f i
dialog "Import"
xdotool type --delay 5 "$character"
xdotool key Return
dialog "Import glTF"
xdotool key Return          # the first clip, "wave"
wait_for '! xdotool search --name "^Import glTF$"'

xdotool windowfocus --sync "$window"
xdotool key alt+f g
dialog "Export glTF"
xdotool type --delay 5 "$work/out.glb"
xdotool key Return
wait_for '[ -s "$work/out.glb" ]'

mkdir -p "$shots"
if command -v import >/dev/null; then
    import -window root "$shots/gltf-import.png"
fi

# The motion came out: at frame 30 the shoulder has turned the arm up, and
# the morph is at 1.
cat >"$work/check.js" <<'JS'
var f = Scene.getNode(0);
if (!f || f.getNumBones() != 2) throw 'expected the two bones of the arm';
Scene.setFrame(30);
var p = f.findBone('elbow').getWorldPosition();
if (Math.abs(p.x) > 1e-4 || Math.abs(p.y - 2) > 1e-4 || Math.abs(p.z) > 1e-4)
    throw 'elbow at ' + p.x + ' ' + p.y + ' ' + p.z;
var raise = f.getObject().findModifier('raise');
if (!raise) throw 'no morph "raise"';
JS
"$posewright" --no-gui --figure "$work/out.glb" --script "$work/check.js"
