#!/usr/bin/env bash
# Driver-store look-up benchmark: a generated store of 1,000 package folders with the match last;
# the look-up by content against reading every store INF once. Prints both and the ratio (the aim
# is within 1.5 times). Runs bench/difx_store_tool.exe under Wine.
#   bench/difx-store.sh     (data and prefix go to build/<arch>/bench-difx)
set -euo pipefail
. "$(dirname "$0")/bench-prefix.sh" difx
rm -rf "$work/data"; mkdir -p "$work/data"
"$root/scripts/wine-run" "$build/bench/difx_store_tool.exe" "Z:${work//\//\\}\\data" </dev/null | tr -d '\r'
