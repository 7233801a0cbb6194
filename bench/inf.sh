#!/usr/bin/env bash
# INF reader benchmark: an open with the models-section choice and the task-section scan for a
# Windows 10 build far above the first build band, against one open plus one enumeration of the
# section names, on a generated INF of 5,000 sections and 1,500 model IDs. Prints the ratios
# (the aim is within three times). Runs bench/inf_tool.exe under Wine.
#   bench/inf.sh            (data and prefix go to build/<arch>/bench-inf)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
arch=$("$root/scripts/test-arch.sh")
"$root/scripts/build.sh" "$arch" >/dev/null
build=${BUILD_ROOT:-$root/build}/$arch
work=$build/bench-inf
mkdir -p "$work/data"

WINE_ROOT=$work/wine
. "$root/scripts/wine-env.sh"
trap wine_stop_all EXIT
wine_prefix_start win64-win10 >/dev/null 2>&1
export WINEPREFIX; WINEPREFIX=$(wine_prefix_path win64-win10)

for build_number in 17763 99999999; do
  echo "== Windows 10 build $build_number"
  "$root/scripts/wine-run" "$build/bench/inf_tool.exe" "Z:${work//\//\\}\\data" "$build_number" </dev/null | tr -d '\r'
done
