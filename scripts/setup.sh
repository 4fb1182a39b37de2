#!/usr/bin/env bash
# setup.sh - installs the missing Debian packages, then configures and builds VELMORA.
# Sourced by velmora.sh and test.sh; run on its own it only does the set-up.
#
# Settings (environment):
#   VELMORA_BUILD_DIR   build folder (default: build, under the source root)
#   VELMORA_BUILD_TYPE  CMake build type (default: Release)
#   VELMORA_CMAKE_ARGS  extra CMake arguments, split at blanks
#   VELMORA_JOBS        parallel build jobs (default: the number of processors)

velmora_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

velmora_packages=(
    build-essential cmake ninja-build
    qt6-base-dev qt6-base-dev-tools libgl-dev libxcb1-dev libxcb-present-dev
    libgtest-dev googletest libbenchmark-dev
    xvfb xdotool imagemagick x11-utils
    fonts-dejavu-core fonts-liberation fonts-freefont-ttf
    tre-agrep clang libclang-rt-14-dev clang-format-14
    openbox sway grim wtype qt6-wayland
    desktop-file-utils appstream dpkg-dev file
    libzip-dev zlib1g-dev pandoc libxml2-utils python3
    pkg-config qt6-base-private-dev libxcb-screensaver0-dev libwayland-dev wayland-protocols
    dbus-daemon x11-xserver-utils swayidle
    lintian man-db passwd mawk
    qt6-httpserver-dev qt6-websockets-dev libqrencode-dev chromium python3-websocket
    pipewire-bin wireplumber gstreamer1.0-pipewire gstreamer1.0-tools
)

# Installs the packages that dpkg does not report as installed.
velmora_install_packages() {
    local missing=() p
    for p in "${velmora_packages[@]}"; do
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$p")
        fi
    done
    if [ "${#missing[@]}" -eq 0 ]; then
        return 0
    fi
    echo "velmora: installing ${missing[*]}" >&2
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        sudo=(sudo)
    fi
    "${sudo[@]}" apt-get update -q
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" \
        apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# Configures and builds in VELMORA_BUILD_DIR.
velmora_build() {
    local dir="${VELMORA_BUILD_DIR:-build}"
    case "$dir" in
        /*) ;;
        *) dir="$velmora_root/$dir" ;;
    esac
    velmora_build_dir="$dir"
    local jobs="${VELMORA_JOBS:-$(nproc)}"
    local extra=()
    if [ -n "${VELMORA_CMAKE_ARGS:-}" ]; then
        read -r -a extra <<<"$VELMORA_CMAKE_ARGS"
    fi
    cmake -S "$velmora_root" -B "$dir" -G Ninja \
        -DCMAKE_BUILD_TYPE="${VELMORA_BUILD_TYPE:-Release}" "${extra[@]}"
    cmake --build "$dir" -j "$jobs"
}

velmora_setup() {
    velmora_install_packages
    velmora_build
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    set -euo pipefail
    velmora_setup
fi
