#!/usr/bin/env bash
# Driver-package file-list benchmark: 300 generated OEM INFs in a bench prefix's INF folder, the
# child search (five child IDs) and the wave search against one pass that opens every candidate
# once; the wave search's close pauses are counted apart. Runs bench/setupfiles_tool.exe under Wine.
#   bench/setupfiles.sh [count]   (prefix goes to build/<arch>/bench-setupfiles)
set -euo pipefail
. "$(dirname "$0")/bench-prefix.sh" setupfiles
"$root/scripts/wine-run" "$build/bench/setupfiles_tool.exe" "${1:-300}" </dev/null | tr -d '\r'
