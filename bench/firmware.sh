#!/usr/bin/env bash
# Codec transfer benchmark: MemoryTransfer of a 128 KB EEPROM, written with verification and then
# read, over a simulated codec at 32 bytes and at one byte per report; prints reports against the
# protocol's minimum, mutex takes, library time per report and the projected time at one report
# per millisecond (aim: the minimum, one mutex take per transfer, under 50 us per report).
# Runs bench/firmware_tool.exe under Wine.
#   bench/firmware.sh [bytes]   (prefix goes to build/<arch>/bench-firmware)
set -euo pipefail
. "$(dirname "$0")/bench-prefix.sh" firmware
"$root/scripts/wine-run" "$build/bench/firmware_tool.exe" "${1:-131072}" </dev/null | tr -d '\r'
