#!/usr/bin/env bash
# Setup-file engine benchmark: discovery, ordering, file information and the configuration
# readers over a generated setup folder, against a plain read and SetupAPI's own parse, at two
# folder sizes so that growth faster than the line count shows. Runs bench/setupfile_tool.exe
# under Wine.
#   bench/setupfile.sh      (data and prefix go to build/<arch>/bench-setupfile)
set -euo pipefail
. "$(dirname "$0")/bench-prefix.sh" setupfile
mkdir -p "$work/data"

for files in 150 300; do
  echo "== $files setup INI files of 1000 lines"
  rm -rf "$work/data"; mkdir -p "$work/data"
  "$root/scripts/wine-run" "$build/bench/setupfile_tool.exe" "Z:${work//\//\\}\\data" "$files" 1000 </dev/null | tr -d '\r'
done
rm -rf "$work/data"
