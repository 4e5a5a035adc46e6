#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Halvory developers
# SPDX-License-Identifier: GPL-3.0-or-later
# The forecast's early warning replayed on generated traces, beside the node-exporter rule:
#   bench/forecast/run.sh <build folder configured with -DHALVORY_BENCH=ON>
# SEED picks the traces (default 1), PER_FAMILY how many of each family (default 4), STRIDE feeds
# every n-th check only (default 1: every five minutes). KEEP=<folder> keeps the traces and replays.
set -euo pipefail

build=$(realpath "${1:?usage: bench/forecast/run.sh <build folder>}")
dir="$build/bench/forecast"
for tool in bench_forecast_traces bench_forecast_replay bench_forecast_score; do
    [ -x "$dir/$tool" ] || { echo "missing $dir/$tool: build with -DHALVORY_BENCH=ON" >&2; exit 1; }
done
if [ -n "${KEEP:-}" ]; then
    work=$KEEP
    mkdir -p "$work"
else
    work=$(mktemp -d "${TMPDIR:-/tmp}/halvory-bench-forecast.XXXXXX")
    trap 'rm -rf "$work"' EXIT
fi

start=$(date +%s%N)
"$dir/bench_forecast_traces" "$work" "${SEED:-1}" "${PER_FAMILY:-4}"
# One replay per trace, as many at once as there are cores.
replay() {
    "$dir/bench_forecast_replay" "$work/$1.csv" --yellow "$2" --red "$3" --stride "$STRIDE" >"$work/$1.out"
}
export -f replay
export dir work STRIDE=${STRIDE:-1}
cut -f1,4,5 "$work/index.tsv" | xargs -P "$(nproc)" -n 3 bash -c 'replay "$@"' _
end=$(date +%s%N)
rows=$(cat "$work"/*.out | wc -l)
echo "replayed $rows checks of $(wc -l <"$work/index.tsv") traces in $(((end - start) / 1000000)) ms"
"$dir/bench_forecast_score" "$work"
