#!/usr/bin/env bash
# Install-monitor benchmark: one CheckRegistryForInstallation poll over 100 listed among 300
# present devices against one enumeration of the present devices; prints the ratio (aim: within
# three times). Runs bench/monitor_tool.exe under Wine.
#   bench/monitor.sh [count] [listed]   (prefix goes to build/<arch>/bench-monitor)
set -euo pipefail
. "$(dirname "$0")/bench-prefix.sh" monitor
"$root/scripts/wine-run" "$build/bench/monitor_tool.exe" "${1:-300}" "${2:-100}" </dev/null | tr -d '\r'
