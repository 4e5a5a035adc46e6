#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Halvory developers
# SPDX-License-Identifier: GPL-3.0-or-later
# bench/trash/run.sh <build-dir>
# One check's reading of a Trash of 10,000 entries against `du -s -B1` of that Trash; then the
# application's checks on a home whose Trash holds 300,000 entries, the read on the monitor's
# worker and, for comparison, inside the check on the main thread: the main thread's worst
# lateness and the resident memory. Built in scratch folders under $HALVORY_BENCH_TMP (default
# /tmp) and removed afterwards. ENTRIES, RUNS, BIG_ENTRIES and CHECKS override the defaults.
set -euo pipefail
build=$(realpath "${1:?usage: bench/trash/run.sh <build-dir>}")
cmake --build "$build" --target halvory_bench_trash halvory_bench_trash_checks >/dev/null
scratch=$(mktemp -d "${HALVORY_BENCH_TMP:-/tmp}/halvory-trash.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
echo "on $(findmnt -no SOURCE,FSTYPE,OPTIONS -T "$scratch")"
"$build/bench/trash/halvory_bench_trash" "$scratch/Trash" --entries "${ENTRIES:-10000}" --runs "${RUNS:-7}"
# One home for both runs: the second uses the Trash the first made.
for mode in worker inline; do
    flag=()
    [ "$mode" = inline ] && flag=(--inline)
    QT_QPA_PLATFORM=offscreen "$build/bench/trash/halvory_bench_trash_checks" "$scratch/home" \
        --entries "${BIG_ENTRIES:-300000}" --checks "${CHECKS:-5}" "${flag[@]}"
done
