#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Halvory need; skips what is there.
set -euo pipefail

packages=(
    cmake ninja-build ccache g++ clang-14 libclang-rt-14-dev
    qt6-base-dev qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools libgl-dev
    xvfb xauth x11-utils libx11-dev dbus dunst libnotify-bin xdotool imagemagick icewm xfce4-panel fonts-dejavu-core
    desktop-file-utils libglib2.0-bin reuse
    dpkg-dev file lintian appstream hicolor-icon-theme libgtk-3-bin qt6-qpa-plugins
    e2fsprogs mount util-linux
)

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$package")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
