#!/usr/bin/env bash
# SFS image scan benchmark: HandleImageFile on a 16 MB image against one sequential read of the
# file, for an image whose every block is a region and for one of two long partitions; prints the
# ratio (aim: at most 2). Runs bench/sfs_image_tool.exe under Wine.
#   bench/sfs_image.sh [runs]   (prefix goes to build/<arch>/bench-sfsimage)
set -euo pipefail
. "$(dirname "$0")/bench-prefix.sh" sfsimage
"$root/scripts/wine-run" "$build/bench/sfs_image_tool.exe" "${1:-5}" </dev/null | tr -d '\r'
