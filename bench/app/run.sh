#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Halvory developers
# SPDX-License-Identifier: GPL-3.0-or-later
# The application next to the least a Qt tray program is, on one headless desktop:
#   bench/app/run.sh <build folder configured with -DHALVORY_BENCH=ON>
# Reports resident memory after launch, memory growth over an hour's worth of checks, time from
# launch to the first drawn tray icon, and wake-ups (context switches) over one idle minute with
# the default five-minute check interval. IDLE_SECONDS shortens the idle minute for a quick look.
set -euo pipefail

build=$(realpath "${1:?usage: bench/app/run.sh <build folder>}")
halvory="$build/app/halvory"
floor="$build/bench/app/bench_tray_floor"
checks="$build/bench/app/bench_app_checks"
paint="$build/bench/app/bench_first_paint"
for program in "$halvory" "$floor" "$checks" "$paint"; do
    [ -x "$program" ] || { echo "missing $program: build with -DHALVORY_BENCH=ON" >&2; exit 1; }
done
idle=${IDLE_SECONDS:-60}
runs=${PAINT_RUNS:-7}

source "$(dirname "$0")/../../scripts/headless-desktop.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/halvory-bench.XXXXXX")
trap 'headless_desktop_stop; rm -rf "$work"' EXIT
trap 'exit 130' INT TERM
headless_desktop_start "$work"

# Halvory gets a home of its own: the default interval, start at login already set up, and
# thresholds low enough that no warning is posted while it idles (the floor posts none either).
mkdir -p "$work/home/.config/halvory"
printf '[General]\ndidSetupLogin=true\nyellowGB=1\nredGB=0.5\n' >"$work/home/.config/halvory/halvory.conf"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"

# Sums a field of /proc/<pid>/status over all threads.
threads_sum() {
    local pid=$1 field=$2
    cat /proc/"$pid"/task/*/status 2>/dev/null | awk -v f="$field:" '$1 == f { s += $2 } END { print s + 0 }'
}
status_kb() { awk -v f="$2:" '$1 == f { print $2 }' /proc/"$1"/status; }
pss_kb() { awk '$1 == "Pss:" { print $2 }' /proc/"$1"/smaps_rollup; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "n/a" }'; }
median() { sort -n | awk '{ v[NR] = $1 } END { if (NR == 0) print "none"; else if (NR % 2) print v[(NR + 1) / 2]; else printf "%.1f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

echo "== first drawn tray icon (median of $runs launches each)"
for ((i = 0; i < runs; i++)); do
    "$paint" "$halvory" | awk '$2 != "none" { print $2 }' >>"$work/paint-halvory"
    "$paint" "$floor" | awk '$2 != "none" { print $2 }' >>"$work/paint-floor"
done
paint_halvory=$(median <"$work/paint-halvory")
paint_floor=$(median <"$work/paint-floor")
printf '%-28s %10s ms   floor %8s ms   ratio %s   goal: within 150 ms\n' "launch to first icon" \
    "$paint_halvory" "$paint_floor" "$(ratio "$paint_halvory" "$paint_floor")"

echo "== memory after launch and wake-ups over ${idle} s idle"
headless_spawn "$work/halvory.log" "$halvory"
app=$spawned
headless_spawn "$work/floor.log" "$floor"
base=$spawned
sleep 5 # both settle: tray embedding, first check, first paint
rss_app=$(status_kb "$app" VmRSS)
rss_floor=$(status_kb "$base" VmRSS)
pss_app=$(pss_kb "$app")
pss_floor=$(pss_kb "$base")
switches() { echo $(($(threads_sum "$1" voluntary_ctxt_switches) + $(threads_sum "$1" nonvoluntary_ctxt_switches))); }
app_before=$(switches "$app")
floor_before=$(switches "$base")
sleep "$idle"
app_woke=$(($(switches "$app") - app_before))
floor_woke=$(($(switches "$base") - floor_before))
printf '%-28s %10s kB   floor %8s kB   ratio %s   goal: at most 1.10\n' "resident memory (VmRSS)" \
    "$rss_app" "$rss_floor" "$(ratio "$rss_app" "$rss_floor")"
printf '%-28s %10s kB   floor %8s kB   ratio %s\n' "proportional memory (Pss)" \
    "$pss_app" "$pss_floor" "$(ratio "$pss_app" "$pss_floor")"
printf '%-28s %10s      floor %8s      (all threads; goal: no more than the floor)\n' \
    "context switches, idle" "$app_woke" "$floor_woke"

echo "== memory over an hour of checks"
"$checks" 3600 >"$work/checks.out" 2>"$work/checks.log"
before=$(awk '$1 == "rss_kb_before" { print $2 }' "$work/checks.out")
after=$(awk '$1 == "rss_kb_after" { print $2 }' "$work/checks.out")
pss_before=$(awk '$1 == "pss_kb_before" { print $2 }' "$work/checks.out")
pss_after=$(awk '$1 == "pss_kb_after" { print $2 }' "$work/checks.out")
printf '%-28s %10s kB   after %8s kB   ratio %s   (3600 checks; goal: no growth)\n' "resident memory (VmRSS)" \
    "$before" "$after" "$(ratio "$after" "$before")"
printf '%-28s %10s kB   after %8s kB   ratio %s\n' "proportional memory (Pss)" \
    "$pss_before" "$pss_after" "$(ratio "$pss_after" "$pss_before")"
