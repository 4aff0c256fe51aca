#!/usr/bin/env bash
# Installs the Debian 12 packages that building Sway needs, only when one is
# missing. Works as root or through sudo.
set -euo pipefail
# xvfb, xdotool and imagemagick (its `import` takes screenshots) run the
# window tests: posewright on its own X display, driven like a user does.
packages=(build-essential cmake qtbase5-dev qtscript5-dev libqt5svg5 libbenchmark-dev zlib1g-dev xauth fonts-dejavu-core
    pkg-config libsndfile1-dev qtmultimedia5-dev libqt5multimedia5-plugins sox libsox-fmt-all
    libtinygltf-dev nlohmann-json3-dev libstb-dev libgl-dev libgl1-mesa-dri xvfb xdotool imagemagick
    clang libclang-rt-14-dev)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
