#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Halvory developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs every benchmark script bench/*/run.sh against the given build folder.
set -euo pipefail
build=$(realpath "${1:-build-bench}")
cd "$(dirname "$0")"
for script in */run.sh; do
    echo "== ${script%/run.sh}"
    bash "$script" "$build"
done
