#!/usr/bin/env bash
# Uninstall device-list benchmark: 500 generated OEM INFs (the match last) in the INF folder and
# 200 package folders in the driver store of a prefix of its own; the uninstall collection for
# three "I" elements and two "OI" names is timed against one pass that opens every INF once, and
# the ratio printed. Run it with twice the INFs as well to see that the collection grows linearly.
# Runs bench/uninstall_collection_tool.exe under Wine.
#   bench/uninstall_collection.sh [oem-infs] [store-folders]   (prefix in build/<arch>/bench-uninstallcollection)
set -euo pipefail
. "$(dirname "$0")/bench-prefix.sh" uninstallcollection
"$root/scripts/wine-run" "$build/bench/uninstall_collection_tool.exe" "${1:-500}" "${2:-200}" </dev/null | tr -d '\r'
