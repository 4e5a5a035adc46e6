#!/usr/bin/env bash
# bench/walkers/run.sh <build-dir>
# folderSize against du and removeContents against rm on one synthetic tree (~300,000 files in
# ~20,000 folders), built in a scratch folder on the disk of $HALVORY_BENCH_TMP (default /tmp)
# and removed afterwards. FILES, FOLDERS, SIZE_RUNS and REMOVE_RUNS override the defaults.
set -euo pipefail
build=$(realpath "${1:?usage: bench/walkers/run.sh <build-dir>}")
cmake --build "$build" --target halvory_make_tree halvory_bench_walkers >/dev/null
bin="$build/bench/walkers"

work=$(mktemp -d "${HALVORY_BENCH_TMP:-/tmp}/halvory-walkers.XXXXXX")
trap 'rm -rf "$work"' EXIT

"$bin/halvory_make_tree" "$work/tree" --files "${FILES:-300000}" --folders "${FOLDERS:-20000}" --seed 1
sync
"$bin/halvory_bench_walkers" size "$work/tree" --runs "${SIZE_RUNS:-7}"
"$bin/halvory_bench_walkers" remove "$work/tree" --scratch "$work" --runs "${REMOVE_RUNS:-2}"
