#!/usr/bin/env bash
# SFS update benchmark: the A/B update of a full image on the simulated Kesh (1 MB and 8 MB
# flash) against bare block writes and reads of the same blocks in the same run; prints commands
# and polls per block against the protocol's minimum, library time per command and the ratios.
# Runs bench/sfs_update_tool.exe under Wine.
#   bench/sfs_update.sh   (prefix goes to build/<arch>/bench-sfsupdate)
set -euo pipefail
. "$(dirname "$0")/bench-prefix.sh" sfsupdate
"$root/scripts/wine-run" "$build/bench/sfs_update_tool.exe" </dev/null | tr -d '\r'
