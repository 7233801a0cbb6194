#!/usr/bin/env bash
# Cabinet and custom-INI benchmark: extraction of a cabinet with and without a per-file table beside
# the system's cabarc.exe, and the preprocessing of a large setup INI file, each at two sizes so
# that growth faster than the count shows. Runs bench/cabfile_tool.exe under Wine.
#   bench/cabfile.sh      (data and prefix go to build/<arch>/bench-cabfile)
set -euo pipefail
. "$(dirname "$0")/bench-prefix.sh" cabfile

# A per-file table holds at most 1500 records.
for size in "700 20000" "1400 40000"; do
  set -- $size
  echo "== $1 cabinet members, $2 setup INI lines"
  rm -rf "$work/data"; mkdir -p "$work/data"
  "$root/scripts/wine-run" "$build/bench/cabfile_tool.exe" "Z:${work//\//\\}\\data" "$1" "$2" </dev/null | tr -d '\r'
done
rm -rf "$work/data"
