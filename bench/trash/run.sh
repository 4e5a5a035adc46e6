#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Halvory developers
# SPDX-License-Identifier: GPL-3.0-or-later
# bench/trash/run.sh <build-dir>
# One check's reading of a Trash of 10,000 entries against `du -s -B1` of that Trash, built in a
# scratch folder under $HALVORY_BENCH_TMP (default /tmp) and removed afterwards. ENTRIES and RUNS
# override the defaults.
set -euo pipefail
build=$(realpath "${1:?usage: bench/trash/run.sh <build-dir>}")
cmake --build "$build" --target halvory_bench_trash >/dev/null
scratch=$(mktemp -d "${HALVORY_BENCH_TMP:-/tmp}/halvory-trash.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
echo "on $(findmnt -no SOURCE,FSTYPE,OPTIONS -T "$scratch")"
"$build/bench/trash/halvory_bench_trash" "$scratch/Trash" --entries "${ENTRIES:-10000}" --runs "${RUNS:-7}"
