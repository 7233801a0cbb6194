#!/usr/bin/env bash
# Per-INI pipeline benchmark: the folder pass over a package of generated setup INI files holding
# registry lines only, against applying the same install sections with the section processing
# alone; prints the ratio (aim: within 1.5). Runs bench/inipipeline_tool.exe under Wine.
#   bench/inipipeline.sh [files]   (data and prefix go to build/<arch>/bench-inipipeline)
set -euo pipefail
. "$(dirname "$0")/bench-prefix.sh" inipipeline
rm -rf "$work/data"; mkdir -p "$work/data"
"$root/scripts/wine-run" "$build/bench/inipipeline_tool.exe" "Z:${work//\//\\}\\data" "${1:-300}" </dev/null | tr -d '\r'
rm -rf "$work/data"
