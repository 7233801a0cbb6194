#!/usr/bin/env bash
# Driver-package file-list benchmark: 300 generated OEM INFs in a bench prefix's INF folder, the
# child search (five child IDs) and the wave search against one pass that opens every candidate
# once; the wave search's close pauses are counted apart. Runs bench/setupfiles_tool.exe under Wine.
#   bench/setupfiles.sh [count]   (prefix goes to build/<arch>/bench-setupfiles)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
arch=$("$root/scripts/test-arch.sh")
"$root/scripts/build.sh" "$arch" >/dev/null
build=${BUILD_ROOT:-$root/build}/$arch
work=$build/bench-setupfiles
mkdir -p "$work"

WINE_ROOT=$work/wine
. "$root/scripts/wine-env.sh"
trap wine_stop_all EXIT
wine_prefix_start win64-win10 >/dev/null 2>&1
export WINEPREFIX; WINEPREFIX=$(wine_prefix_path win64-win10)
"$root/scripts/wine-run" "$build/bench/setupfiles_tool.exe" "${1:-300}" </dev/null | tr -d '\r'
