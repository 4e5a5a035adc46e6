#!/bin/sh
# SPDX-FileCopyrightText: 2026 The Halvory developers
# SPDX-License-Identifier: GPL-3.0-or-later

# Runs the end-to-end tests whose screenshots the README shows, and copies those screenshots from
# BUILD/artifacts/e2e to docs/, so that the pictures are always of the program as it is.
#   scripts/screenshots.sh [BUILD]
set -eu
build=${1:-build}
root=$(cd "$(dirname "$0")/.." && pwd)
artifacts="$build/artifacts/e2e"

# Each line: the artifact, then the picture in docs/ it becomes.
pictures="
menu-open.png tray-menu.png
icewm-menu.png icewm-menu.png
xfce-menu-interval.png xfce-menu.png
sway-menu-left-click.png sway-menu.png
gnome-wayland-menu-left-click.png gnome-menu.png
plasma-menu-left-click.png plasma-menu.png
history-window-window.png history-window.png
growth-window.png growth.png
"

# Stale pictures must not pass for new ones.
echo "$pictures" | while read -r artifact picture; do
    [ -z "$artifact" ] || rm -f "$artifacts/$artifact"
done
ctest --test-dir "$build" --output-on-failure \
    -R '^(tst_e2e_app|tst_trays_e2e|tst_sway_e2e|tst_gnome_wayland_e2e|tst_plasma_e2e|tst_forecast_e2e|tst_growth_e2e)$'
echo "$pictures" | while read -r artifact picture; do
    [ -n "$artifact" ] || continue
    cp "$artifacts/$artifact" "$root/docs/$picture"
    echo "docs/$picture <- $artifacts/$artifact"
done
