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
# The sample payload beside the program: "-COMPRESS" packs the folder into BIN\Setup.exe ("-S": no
# progress dialog, whose result page would wait for a click).
cp -r "$root/samples/package/." "$job/"
cp "$build/program/Setup.exe" "$job/"
# The run logs go to ProgramData\YOR\InstallerLogs (a child's into a sub-folder named after its
# program folder); each run starts with that folder empty, so what is shown is the run's own.
logs="$WINEPREFIX/drive_c/ProgramData/YOR/InstallerLogs"
clear_logs() { rm -rf "$logs"; }
show_logs() {
  [ -d "$logs" ] || { echo "---- no run log under ProgramData\\YOR\\InstallerLogs"; return 0; }
  find "$logs" -type f -iname '*.log' | sort | while read -r log; do
    echo "---- ${log#"$WINEPREFIX/drive_c/"}"; cat "$log"
  done
  return 0
}
set +e
echo "== packing the sample: Setup.exe -COMPRESS -S"
clear_logs
"$root/scripts/wine-run" 'C:\MainJob\Setup.exe' -COMPRESS -S
echo "exit code: $?"
show_logs
if [ -f "$job/BIN/Setup.exe" ]; then
  echo "package: $(stat -c %s "$job/BIN/Setup.exe") bytes"
  echo "== starting the package silently: BIN\\Setup.exe -S"
  clear_logs
  "$root/scripts/wine-run" 'C:\MainJob\BIN\Setup.exe' -S
  echo "exit code: $?"
  show_logs
  extract="$WINEPREFIX/drive_c/windows/Tlvr/yor_self_extract_path"
  [ -d "$extract" ] && { echo "---- extracted files"; (cd "$extract" && find . -type f | sort); }
else
  echo "no package was built"
fi
set -e
exit 0
