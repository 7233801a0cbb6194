#!/usr/bin/env bash
# Builds the program and runs its main job under Wine, then shows the exit code and the log.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup-machine.sh"
"$root/scripts/build.sh" i686
arch=$("$root/scripts/test-arch.sh")
if [ "$arch" != i686 ]; then
  echo "main-job: this kernel runs no 32-bit code; running the x86_64 build of the program" >&2
  "$root/scripts/build.sh" "$arch"
fi
build=${BUILD_ROOT:-$root/build}/$arch
WINE_ROOT=$build/wine
. "$root/scripts/wine-env.sh"
trap wine_stop_all EXIT
wine_start_session win64-win10
job="$WINEPREFIX/drive_c/MainJob"
rm -rf "$job"; mkdir -p "$job"
cp "$build/program/Setup.exe" "$job/"
set +e
"$root/scripts/wine-run" 'C:\MainJob\Setup.exe' -S
rc=$?
set -e
echo "exit code: $rc"
for log in "$job"/*.LOG "$job"/*.log; do
  [ -f "$log" ] && { echo "---- $(basename "$log")"; cat "$log"; }
done
exit 0
