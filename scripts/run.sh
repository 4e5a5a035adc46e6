#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Halvory developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs Halvory.
#   scripts/run.sh <path to the halvory binary>
# With a display ($DISPLAY or $WAYLAND_DISPLAY) it starts Halvory in that session. Without one it
# brings up a headless desktop of its own (Xvfb, a session bus, the icewm tray, dunst), runs
# Halvory there with its menu opened once, saves a screenshot of the tray with the menu and says
# where it is, then keeps running until Ctrl+C. RUN_ONCE=1 ends it right after the screenshot;
# SCREENSHOT=<file> chooses where the screenshot goes.
set -euo pipefail

binary=$(realpath "${1:?usage: scripts/run.sh <path to the halvory binary>}")
[ -x "$binary" ] || { echo "not an executable: $binary" >&2; exit 2; }

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    exec "$binary"
fi

command -v import >/dev/null || { echo "import is missing: run scripts/install-deps.sh" >&2; exit 1; }
source "$(dirname "$0")/headless-desktop.sh"
screenshot=$(realpath -m "${SCREENSHOT:-$(dirname "$binary")/halvory-menu.png}")
work=$(mktemp -d "${TMPDIR:-/tmp}/halvory-run.XXXXXX")
trap 'headless_desktop_stop; rm -rf "$work"' EXIT
trap 'exit 130' INT TERM

headless_desktop_start "$work"

# A home of its own, with the menu opened once, one second after launch.
mkdir -p "$work/home/.config/halvory"
printf '[General]\ndemo=menu\n' >"$work/home/.config/halvory/halvory.conf"
headless_spawn "$work/halvory.log" env HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" \
    sh -c 'exec "$0" >"$1"' "$binary" "$work/halvory.out"
app=$spawned
headless_await 30 "Halvory's tray icon" grep -q '^STATUS ' "$work/halvory.out"
sleep 0.5 # the menu draws right after the line
mkdir -p "$(dirname "$screenshot")"
import -window root "$screenshot"

echo "Halvory runs on the headless display $DISPLAY; its tray icon spans x $(cut -d' ' -f2,3 "$work/halvory.out" | tr ' ' '-')."
echo "Screenshot of the tray with its menu open: $screenshot"
if [ "${RUN_ONCE:-0}" = 1 ]; then
    exit 0
fi
echo "Press Ctrl+C to end it."
wait "$app"
