#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Halvory developers
# SPDX-License-Identifier: GPL-3.0-or-later
# bench/growth/run.sh <build-dir>
# The walk behind folder growth on one synthetic tree (FILES, default 1,000,000 entries in
# FOLDERS, default 60,000 folders), built in a scratch folder under $HALVORY_BENCH_TMP (default
# /tmp) and removed afterwards: warm and (as root) cold beside du, gdu and ncdu where installed
# and eight du processes on disjoint parts; a snapshot's time and peak memory beside du; the
# growth list from two stored snapshots; the main thread during a snapshot. RUNS sets the runs.
set -euo pipefail
build=$(realpath "${1:?usage: bench/growth/run.sh <build-dir>}")
cmake --build "$build" --target halvory_make_tree halvory_bench_growth >/dev/null
bin="$build/bench/growth/halvory_bench_growth"

scratch=$(mktemp -d "${HALVORY_BENCH_TMP:-/tmp}/halvory-growth.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
echo "on $(findmnt -no SOURCE,FSTYPE,OPTIONS -T "$scratch")"
"$build/bench/walkers/halvory_make_tree" "$scratch/home" --files "${FILES:-1000000}" \
    --folders "${FOLDERS:-60000}" --seed 2
sync
"$bin" walk "$scratch/home" --runs "${RUNS:-5}"
if [[ $(id -u) == 0 ]]; then
    "$bin" walk "$scratch/home" --runs "${RUNS:-3}" --cold
else
    echo "not root: no cold runs (the page cache cannot be dropped)"
fi
"$bin" snapshot "$scratch/home" --runs "${RUNS:-5}"
"$bin" list "$scratch/home"
"$bin" stall "$scratch/home" --runs "${RUNS:-5}"
