#!/usr/bin/env bash
# Driver-store look-up benchmark: a generated store of 1,000 package folders with the match last;
# the look-up by content against reading every store INF once. Prints both and the ratio (the aim
# is within 1.5 times). Runs bench/difx_store_tool.exe under Wine.
#   bench/difx-store.sh     (data and prefix go to build/<arch>/bench-difx)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
arch=$("$root/scripts/test-arch.sh")
"$root/scripts/build.sh" "$arch" >/dev/null
build=${BUILD_ROOT:-$root/build}/$arch
work=$build/bench-difx
rm -rf "$work/data"; mkdir -p "$work/data"

WINE_ROOT=$work/wine
. "$root/scripts/wine-env.sh"
trap wine_stop_all EXIT
wine_prefix_start win64-win10 >/dev/null 2>&1
export WINEPREFIX; WINEPREFIX=$(wine_prefix_path win64-win10)
"$root/scripts/wine-run" "$build/bench/difx_store_tool.exe" "Z:${work//\//\\}\\data" </dev/null | tr -d '\r'
