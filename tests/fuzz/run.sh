#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Halvory developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs every fuzz target of a build for a while, each on its seed corpus and what earlier runs
# found (kept in the build), and prints each one's executions and coverage.
#   tests/fuzz/run.sh <fuzz build dir> [seconds per target, 60]
# Ends with 1 when any target found a crash, hang or sanitizer report; the input is kept beside
# the target as crash-*, timeout-* or leak-*, and the target's log in <name>.log.
set -uo pipefail

build=$(realpath "${1:?usage: tests/fuzz/run.sh <fuzz build dir> [seconds]}")
seconds=${2:-60}
source_dir=$(cd "$(dirname "$0")" && pwd)
out="$build/tests/fuzz"
export QT_LOGGING_RULES="*=false"
export ASAN_OPTIONS="detect_leaks=1:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"
export LSAN_OPTIONS="suppressions=$source_dir/../sanitizers/lsan.supp:${LSAN_OPTIONS:-}"

failed=()
for binary in "$out"/fuzz_*; do
    [ -x "$binary" ] && [ -f "$binary" ] || continue
    name=$(basename "$binary")
    short=${name#fuzz_}
    corpus="$out/$name.corpus"
    mkdir -p "$corpus"
    args=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
          -artifact_prefix="$out/$name-")
    [ -f "$source_dir/$short.dict" ] && args+=(-dict="$source_dir/$short.dict")
    seeds=()
    [ -d "$source_dir/corpus/$short" ] && seeds=("$source_dir/corpus/$short")
    if "$binary" "${args[@]}" "$corpus" "${seeds[@]}" >"$out/$name.log" 2>&1; then
        result="ok"
    else
        result="FAILED (see $out/$name.log)"
        failed+=("$name")
    fi
    done_line=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$out/$name.log" | tail -1)
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$out/$name.log" | tail -1)
    cov=$(grep -oE 'cov: [0-9]+ ft: [0-9]+' "$out/$name.log" | tail -1)
    printf '%-22s %s: %s executions, %s%s\n' "$name" "$result" "${runs:-?}" "${cov:-no coverage line}" \
        "${done_line:+, $(grep -oE 'exec/s: [0-9]+' <<<"$done_line")}"
done
if [ ${#failed[@]} -gt 0 ]; then
    echo "Fuzzing found faults in: ${failed[*]}" >&2
    exit 1
fi
