#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Halvory developers
# SPDX-License-Identifier: GPL-3.0-or-later
# The history file and the forecast next to the standard tools on the same file:
#   bench/history/run.sh <build folder configured with -DHALVORY_BENCH=ON>
# Reports the time to read a two-year history (compacted, as the program keeps it) and compute the
# forecast, next to wc -l and awk reading the same file; the append of one check next to echo >>;
# and resident memory over 10,000 checks. RUNS sets the repetitions (default 21).
set -euo pipefail

build=$(realpath "${1:?usage: bench/history/run.sh <build folder>}")
bench="$build/bench/history/bench_history"
[ -x "$bench" ] || { echo "missing $bench: build with -DHALVORY_BENCH=ON" >&2; exit 1; }
runs=${RUNS:-21}
work=$(mktemp -d "${TMPDIR:-/tmp}/halvory-bench-history.XXXXXX")
trap 'rm -rf "$work"' EXIT

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "n/a" }'; }
median() { sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.3f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# Milliseconds one run of a command takes, median of $runs.
time_ms() {
    for ((i = 0; i < runs; i++)); do
        local start end
        start=$(date +%s%N)
        "$@" >/dev/null
        end=$(date +%s%N)
        echo $(((end - start) / 1000)) | awk '{ printf "%.3f\n", $1 / 1000 }'
    done | median
}

file="$work/history.csv"
"$bench" make "$file" >"$work/make.out"
rows=$(awk '$1 == "rows" { print $2 }' "$work/make.out")
bytes=$(awk '$1 == "bytes" { print $2 }' "$work/make.out")
echo "== a two-year history: $rows rows, $bytes bytes"

"$bench" read "$file" "$runs" >"$work/read.out"
inside=$(awk '$1 == "read_and_forecast_ms" { print $2 }' "$work/read.out")
whole=$(time_ms "$bench" read "$file" 1)
wc_ms=$(time_ms wc -l "$file")
awk_ms=$(time_ms awk -F, 'NR > 1 { s += $2 } END { print s }' "$file")
printf '%-34s %9s ms\n' "read + forecast, in the program" "$inside"
printf '%-34s %9s ms   wc -l %8s ms   awk sum %8s ms   ratio to awk %s\n' "read + forecast, whole process" \
    "$whole" "$wc_ms" "$awk_ms" "$(ratio "$whole" "$awk_ms")"

echo "== the append of one check"
cp "$file" "$work/append.csv"
append_us=$("$bench" append "$work/append.csv" 2000 | awk '$1 == "append_us" { print $2 }')
line="1767225600,150000000000,500000000000,"
start=$(date +%s%N)
for ((i = 0; i < 2000; i++)); do echo "$line" >>"$work/echo.csv"; done
end=$(date +%s%N)
echo_us=$(awk -v ns=$((end - start)) 'BEGIN { printf "%.2f", ns / 2000 / 1000 }')
printf '%-34s %9s us   echo >> %8s us   ratio %s\n' "append, per row" "$append_us" "$echo_us" \
    "$(ratio "$append_us" "$echo_us")"

echo "== memory over 10,000 checks (five minutes apart: 35 days)"
mkdir -p "$work/checks"
"$bench" checks "$work/checks" 10000 >"$work/checks.out"
before=$(awk '$1 == "rss_kb_before" { print $2 }' "$work/checks.out")
after=$(awk '$1 == "rss_kb_after" { print $2 }' "$work/checks.out")
kept=$(awk '$1 == "rows_in_memory" { print $2 }' "$work/checks.out")
forecast_us=$(awk '$1 == "forecast_us" { print $2 }' "$work/checks.out")
printf '%-34s %9s kB   after %8s kB   ratio %s   (goal: no growth)\n' "resident memory (VmRSS)" "$before" \
    "$after" "$(ratio "$after" "$before")"
printf '%-34s %9s      forecast per check %s us\n' "rows in memory at the end" "$kept" "$forecast_us"
