#!/usr/bin/env bash
# Size benchmark: builds the program for both bitnesses and prints the size of each Setup.exe, of the
# helper programs it carries and of the debug files kept beside them, then packs the sample package
# with "-COMPRESS" as the main job does and prints its size. "share" is what a stripped program keeps
# of itself with its debug information (the program and its .debug file together). Each helper
# program's row gives its size in bytes beside its aim, and the line below it the objects it links
# from the foundation and the framework (from its linker map, build/<arch>/helpers/programs/
# <name>.map): a helper that comes to drag in more of them shows here.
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

# The helper programs' aims, stripped, in bytes: their sizes before they took their registry views
# from the views table (each links what it calls of the table and no more).
declare -A helper_aim=(
  [i686/YORTask.exe]=48669 [i686/YORSrv.exe]=326685 [i686/YORSrv2.exe]=326685 [i686/YORMPSrv.exe]=326685
  [i686/RebootPrompt.exe]=313373
  [x86_64/YORTask.exe]=44051 [x86_64/YORSrv.exe]=252947 [x86_64/YORSrv2.exe]=252947
  [x86_64/YORMPSrv.exe]=252947 [x86_64/RebootPrompt.exe]=240147
)

# linked_objects MAP LIBRARY: the objects of lib<LIBRARY>.a that the link took, by name.
linked_objects() {
  sed -n '/^Archive member included/,/^Discarded input sections/p' "$1" |
    grep -o "lib$2\.a([^)]*)" | sed "s/^lib$2\.a(\(.*\)\.cpp\.obj)$/\1/" | sort -u | tr '\n' ' '
}

row "" stripped debug "with debug" share ""
for bitness in i686 x86_64; do
  build=$builds/$bitness
  program_row "$bitness Setup.exe" "$build/program/Setup.exe" "   (aim: <= 3 MB stripped)"
  for helper in "$build"/helpers/programs/*.exe; do
    name=${helper##*/}
    aim=${helper_aim[$bitness/$name]:-}
    size=$(bytes "$helper")
    note="   $size bytes"
    [ -z "$aim" ] || note+=" (aim: <= $aim)$([ "$size" -le "$aim" ] || echo ' OVER')"
    program_row "$bitness   $name" "$helper" "$note"
    map=${helper%.exe}.map
    if [ -f "$map" ]; then
      printf '%-32s   foundation: %s\n' "" "$(linked_objects "$map" foundation)"
      printf '%-32s   framework: %s\n' "" "$(linked_objects "$map" framework)"
    fi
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
