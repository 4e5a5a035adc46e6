#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Halvory developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages that building, running and testing Halvory need; skips what is there.
# With --desktops also the big desktops of `make test-desktops` (GNOME Shell and KDE Plasma, several
# minutes); with --bench also the tools the benchmarks of `make bench` run beside ours.
set -euo pipefail

packages=(
    cmake ninja-build ccache g++ clang-14 libclang-rt-14-dev
    qt6-base-dev qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools libgl-dev
    xvfb xauth x11-utils libx11-dev libxcb1-dev dbus dunst libnotify-bin xdotool imagemagick icewm xfce4-panel fonts-dejavu-core
    fontconfig fonts-noto-color-emoji
    desktop-file-utils libglib2.0-bin reuse
    dpkg-dev file lintian appstream hicolor-icon-theme libgtk-3-bin qt6-qpa-plugins
    e2fsprogs mount util-linux
    sway mako-notifier grim wtype qt6-wayland
    at-spi2-core python3-pyatspi
)
# The big desktops of the end-to-end suite, as they were measured: GNOME Shell with what it
# recommends (its notification service and the extension's host come with it), and KDE Plasma
# without what it recommends (hundreds of packages more, none of which the session needs).
desktops=()
plasma=()
if [ "${1:-}" = "--desktops" ]; then
    desktops=(gnome-shell gnome-shell-extension-appindicator gjs)
    # On Wayland: kwin's Wayland session, Qt 5's Wayland plugin for plasmashell (only recommended),
    # and zenity as another program's window.
    plasma=(plasma-workspace plasma-desktop kwin-x11 kwin-wayland qtwayland5 zenity)
fi
# The disk-usage analysers that bench/growth times beside du.
if [ "${1:-}" = "--bench" ]; then
    packages+=(gdu ncdu)
fi

# Prints the packages of "$@" that are not installed.
not_installed() {
    local package
    for package in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
            echo "$package"
        fi
    done
}
mapfile -t missing < <(not_installed "${packages[@]}")
mapfile -t missing_desktops < <(not_installed "${desktops[@]+"${desktops[@]}"}")
mapfile -t missing_plasma < <(not_installed "${plasma[@]+"${plasma[@]}"}")
[ ${#missing[@]} -eq 0 ] && [ ${#missing_desktops[@]} -eq 0 ] && [ ${#missing_plasma[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo apt-get update -qq
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
fi
if [ ${#missing_desktops[@]} -gt 0 ]; then
    echo "Installing: ${missing_desktops[*]}"
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing_desktops[@]}" >/dev/null
fi
if [ ${#missing_plasma[@]} -gt 0 ]; then
    echo "Installing: ${missing_plasma[*]}"
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing_plasma[@]}" >/dev/null
fi
