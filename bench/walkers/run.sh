#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Halvory developers
# SPDX-License-Identifier: GPL-3.0-or-later
# bench/walkers/run.sh <build-dir>
# folderSize against du and removeContents against rm on one synthetic tree (~300,000 files in
# ~20,000 folders), built in a scratch folder on the disk of $HALVORY_BENCH_TMP (default /tmp)
# and removed afterwards. FILES, FOLDERS, SIZE_RUNS and REMOVE_RUNS override the defaults.
# IMAGE=1 runs both on a fresh ext4 file system in an image file instead (loop mount, needs
# root), away from whatever else the machine's disk is doing and from its mount options.
set -euo pipefail
build=$(realpath "${1:?usage: bench/walkers/run.sh <build-dir>}")
cmake --build "$build" --target halvory_make_tree halvory_bench_walkers >/dev/null
bin="$build/bench/walkers"

scratch=$(mktemp -d "${HALVORY_BENCH_TMP:-/tmp}/halvory-walkers.XXXXXX")
cleanup() {
    if mountpoint -q "$scratch/image"; then umount "$scratch/image"; fi
    rm -rf "$scratch"
}
trap cleanup EXIT

work="$scratch"
if [[ "${IMAGE:-0}" == 1 ]]; then
    # Room for the tree and one copy of it.
    truncate -s 10G "$scratch/ext4.img"
    mkfs.ext4 -q -F "$scratch/ext4.img"
    mkdir "$scratch/image"
    mount -o loop "$scratch/ext4.img" "$scratch/image"
    work="$scratch/image"
    echo "on a fresh ext4 image: $(findmnt -no OPTIONS "$work")"
else
    echo "on $(findmnt -no SOURCE,FSTYPE,OPTIONS -T "$work")"
fi

"$bin/halvory_make_tree" "$work/tree" --files "${FILES:-300000}" --folders "${FOLDERS:-20000}" --seed 1
sync
"$bin/halvory_bench_walkers" size "$work/tree" --runs "${SIZE_RUNS:-7}"
"$bin/halvory_bench_walkers" remove "$work/tree" --scratch "$work" --runs "${REMOVE_RUNS:-2}"
