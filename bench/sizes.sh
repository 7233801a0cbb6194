#!/usr/bin/env bash
# Size benchmark: builds the program for both bitnesses and prints the size of each Setup.exe, of the
# helper programs it carries and of the debug files kept beside them, then packs the sample package
# with "-COMPRESS" as the main job does and prints its size. "share" is what a stripped program keeps
# of itself with its debug information (the program and its .debug file together).
#   bench/sizes.sh            (the package goes to build/<arch>/bench-sizes)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/build.sh" i686 program >/dev/null
"$root/scripts/build.sh" x86_64 program >/dev/null
builds=${BUILD_ROOT:-$root/build}
# The program packs with the build that runs on this machine (as the main job does).
arch=$("$root/scripts/test-arch.sh")
work=$builds/$arch/bench-sizes
mkdir -p "$work"

mb() { awk -v b="$1" 'BEGIN { printf "%.2f MB", b / 1048576 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
bytes() { stat -c %s "$1"; }
row() { printf '%-32s %12s %12s %12s %8s%s\n' "$@"; }

# program_row LABEL FILE [AIM]: the stripped program, its debug file, both, the share.
program_row() {
  local stripped debug
  stripped=$(bytes "$2")
  debug=$(bytes "$2.debug")
  row "$1" "$(mb "$stripped")" "$(mb "$debug")" "$(mb $((stripped + debug)))" \
    "$(ratio "$stripped" $((stripped + debug)))" "${3:-}"
}

row "" stripped debug "with debug" share ""
for bitness in i686 x86_64; do
  build=$builds/$bitness
  program_row "$bitness Setup.exe" "$build/program/Setup.exe" "   (aim: <= 3 MB stripped)"
  for helper in "$build"/helpers/programs/*.exe; do
    program_row "$bitness   ${helper##*/}" "$helper"
  done
  # The program carries them packed.
  carried=$(find "$build/helpers/programs/packed" -type f -printf '%s\n' | awk '{ s += $1 } END { print s }')
  printf '%-32s %12s\n' "$bitness   helpers as carried" "$(mb "$carried")"
done

# The sample package as the main job packs it: both programs in their Windows 10 folders.
WINE_ROOT=$work/wine
. "$root/scripts/wine-env.sh"
trap wine_stop_all EXIT
wine_start_session win64-win10 >/dev/null 2>&1
job="$WINEPREFIX/drive_c/SizesJob"
. "$root/scripts/sample-package.sh"
sample_package_place "$job" "$arch"
payload=$(find "$job" -type f ! -path "$job/Setup.exe" -printf '%s\n' | awk '{ s += $1 } END { print s }')
timeout -k 10 300 "$root/scripts/wine-run" 'C:\SizesJob\Setup.exe' -COMPRESS -S </dev/null >/dev/null 2>&1 || true
package=$job/BIN/Setup.exe
[ -f "$package" ] || { echo "sizes: the sample package was not packed" >&2; exit 1; }
stub=$(bytes "$job/Setup.exe")
total=$(bytes "$package")
echo
printf 'sample package (packed by the %s build): %s\n' "$arch" "$(mb "$total")"
printf '  the program at its head %s; its archive %s of a %s payload (%s)\n' "$(mb "$stub")" \
  "$(mb $((total - stub)))" "$(mb "$payload")" "$(ratio $((total - stub)) "$payload")"
