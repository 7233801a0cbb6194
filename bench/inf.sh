#!/usr/bin/env bash
# INF reader benchmark: an open with the models-section choice and the task-section scan for a
# Windows 10 build far above the first build band, against one open plus one enumeration of the
# section names, on a generated INF of 5,000 sections and 1,500 model IDs. Prints the ratios
# (the aim is within three times). Runs bench/inf_tool.exe under Wine.
#   bench/inf.sh            (data and prefix go to build/<arch>/bench-inf)
set -euo pipefail
. "$(dirname "$0")/bench-prefix.sh" inf
mkdir -p "$work/data"

for build_number in 17763 99999999; do
  echo "== Windows 10 build $build_number"
  "$root/scripts/wine-run" "$build/bench/inf_tool.exe" "Z:${work//\//\\}\\data" "$build_number" </dev/null | tr -d '\r'
done
