#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Halvory developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Renders the application icon's PNGs from its drawings (needs rsvg-convert, Debian package
# librsvg2-bin). Small sizes come from drawings on their own pixel grid, the rest from the
# scalable one. The PNGs are kept in the repository; run this after changing a drawing.
set -euo pipefail
cd "$(dirname "$0")"
mkdir -p png
for size in 16 22 24 32; do
    rsvg-convert -w "$size" -h "$size" "hinted/$size.svg" -o "png/$size.png"
done
for size in 48 64 128 256; do
    rsvg-convert -w "$size" -h "$size" scalable/io.github.halvory.Halvory.svg -o "png/$size.png"
done
