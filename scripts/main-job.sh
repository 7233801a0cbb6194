#!/usr/bin/env bash
# Builds the program and runs its main job under Wine, then shows the exit code and the log.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup-machine.sh"
. "$root/scripts/build-time.sh"
timed_build i686 program
arch=$("$root/scripts/test-arch.sh")
if [ "$arch" != i686 ]; then
  echo "main-job: this kernel runs no 32-bit code; running the x86_64 build of the program" >&2
  timed_build "$arch" program
fi
build=${BUILD_ROOT:-$root/build}/$arch
WINE_ROOT=$build/wine
. "$root/scripts/wine-env.sh"
trap 'wine_stop_all; build_time_report' EXIT
wine_start_session win64-win10
job="$WINEPREFIX/drive_c/MainJob"
rm -rf "$job"; mkdir -p "$job"
# The sample payload beside the program: "-COMPRESS" packs the folder into BIN\Setup.exe.
cp -r "$root/samples/package/." "$job/"
cp "$build/program/Setup.exe" "$job/"
show_logs() {
  for log in "$1"/*.LOG "$1"/*.log; do
    [ -f "$log" ] && { echo "---- $log"; cat "$log"; }
  done
  return 0
}
set +e
echo "== packing the sample: Setup.exe -COMPRESS"
"$root/scripts/wine-run" 'C:\MainJob\Setup.exe' -COMPRESS
echo "exit code: $?"
show_logs "$job"
if [ -f "$job/BIN/Setup.exe" ]; then
  echo "package: $(stat -c %s "$job/BIN/Setup.exe") bytes"
  echo "== starting the package silently: BIN\\Setup.exe -S"
  "$root/scripts/wine-run" 'C:\MainJob\BIN\Setup.exe' -S
  echo "exit code: $?"
  show_logs "$job/BIN"
  extract="$WINEPREFIX/drive_c/windows/Tlvr/yor_self_extract_path"
  [ -d "$extract" ] && { echo "---- extracted files"; (cd "$extract" && find . -type f | sort); }
else
  echo "no package was built"
fi
set -e
exit 0
