#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Halvory developers
# SPDX-License-Identifier: GPL-3.0-or-later
# bench/window/run.sh <build-dir>
# The cleanup window's main thread while a measuring pass walks a large synthetic tree and a run
# removes it, next to du -s and rm -rf on an identical copy. The trees (~300,000 files in ~20,000
# folders by default, made by halvory_make_tree) live in a scratch folder on the disk of
# $HALVORY_BENCH_TMP (default /tmp) and are gone afterwards. FILES, FOLDERS, INTERVAL_MS and
# IDLE_SECONDS override the defaults. The window is drawn offscreen unless QT_QPA_PLATFORM says
# otherwise.
set -euo pipefail
build=$(realpath "${1:?usage: bench/window/run.sh <build-dir>}")
cmake --build "$build" --target halvory_make_tree bench_window_stall >/dev/null

work=$(mktemp -d "${HALVORY_BENCH_TMP:-/tmp}/halvory-window.XXXXXX")
trap 'rm -rf "$work"' EXIT

for name in tree copy; do
    "$build/bench/walkers/halvory_make_tree" "$work/$name" --files "${FILES:-300000}" \
        --folders "${FOLDERS:-20000}" --seed 1
done
sync
QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$build/bench/window/bench_window_stall" "$work/tree" "$work/copy" \
    --interval "${INTERVAL_MS:-5}" --idle "${IDLE_SECONDS:-5}"
