#!/usr/bin/env bash
# Setup-file engine benchmark: discovery, ordering, file information and the configuration
# readers over a generated setup folder, against a plain read and SetupAPI's own parse, at two
# folder sizes so that growth faster than the line count shows. Runs bench/setupfile_tool.exe
# under Wine.
#   bench/setupfile.sh      (data and prefix go to build/<arch>/bench-setupfile)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
arch=$("$root/scripts/test-arch.sh")
"$root/scripts/build.sh" "$arch" >/dev/null
build=${BUILD_ROOT:-$root/build}/$arch
work=$build/bench-setupfile
mkdir -p "$work/data"

WINE_ROOT=$work/wine
. "$root/scripts/wine-env.sh"
trap wine_stop_all EXIT
wine_prefix_start win64-win10 >/dev/null 2>&1
export WINEPREFIX; WINEPREFIX=$(wine_prefix_path win64-win10)

for files in 150 300; do
  echo "== $files setup INI files of 1000 lines"
  rm -rf "$work/data"; mkdir -p "$work/data"
  "$root/scripts/wine-run" "$build/bench/setupfile_tool.exe" "Z:${work//\//\\}\\data" "$files" 1000 </dev/null | tr -d '\r'
done
rm -rf "$work/data"
