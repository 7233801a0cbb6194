#!/usr/bin/env bash
# Device-collection benchmark: a package of 200 INFs with 20 model IDs each and 300 present
# devices (through the test bed's device fixture); the install engine's collection is timed
# against one enumeration of the present devices plus one open of each INF, and the ratio printed.
# Runs bench/collection_tool.exe under Wine.
#   bench/collection.sh [infs] [devices]   (prefix goes to build/<arch>/bench-collection)
set -euo pipefail
. "$(dirname "$0")/bench-prefix.sh" collection
"$root/scripts/wine-run" "$build/bench/collection_tool.exe" "${1:-200}" "${2:-300}" </dev/null | tr -d '\r'
