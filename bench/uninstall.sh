#!/usr/bin/env bash
# Silent uninstall benchmark: the sample package is installed on the plugged-in sample device, then
# the program, alone in a folder of its own, uninstalls it ("-S -U" with the device's ID); that
# run is timed against Wine starting a program that copies the package's payload (cmd's xcopy of
# the package folder), the least any run of a program over the package costs under Wine. Best of
# BENCH_ROUNDS rounds (default 3), each with a fresh install; prints both times and the ratio.
#   bench/uninstall.sh            (prefix in build/<arch>/bench-uninstall)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# Both programs: the sample's Windows 10 folders carry each bitness's own installer.
"$root/scripts/build.sh" i686 program >/dev/null
"$root/scripts/build.sh" x86_64 program >/dev/null
. "$(dirname "$0")/bench-prefix.sh" uninstall
. "$root/scripts/sample-package.sh"
drive_c=$WINEPREFIX/drive_c
sample_package_place "$drive_c/UninstallBench" "$arch"
mkdir -p "$drive_c/UninstallBenchProgram"
cp "$build/program/Setup.exe" "$drive_c/UninstallBenchProgram/Setup.exe"
cp "$build/testbed/devicefixturetool/DeviceFixtureTool.exe" "$drive_c/DeviceFixtureTool.exe"
run() { "$root/scripts/wine-run" "$@" </dev/null >/dev/null 2>&1; }
now() { date +%s.%N; }
best() { awk -v a="$1" -v b="$2" 'BEGIN { print (a == "" || b < a) ? b : a }'; }
enum='HKLM\System\CurrentControlSet\Enum\ROOT\TLVR_SAMPLE_AUDIO\0000'

rounds=${BENCH_ROUNDS:-3}
uninstall=; copy=
for round in $(seq "$rounds"); do
  run 'C:\DeviceFixtureTool.exe' plug 'ROOT\TLVR_SAMPLE_AUDIO' "Telvoric Sample Audio Device"
  run 'C:\UninstallBench\Setup.exe' -S
  run reg query "$enum" /v Driver || { echo "round $round: the sample did not install" >&2; exit 1; }

  wine_newdev_standin "$build/testbed/programs/StandInNewDev.dll" "$arch"
  t0=$(now); run 'C:\UninstallBenchProgram\Setup.exe' -S -U '-IROOT\TLVR_SAMPLE_AUDIO'; t1=$(now)
  wine_newdev_standin_end
  if run reg query "$enum"; then echo "round $round: the device is still installed" >&2; exit 1; fi
  uninstall=$(best "$uninstall" "$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')")

  rm -rf "$drive_c/UninstallBenchCopy"
  t0=$(now); run cmd /c xcopy /e /i /q 'C:\UninstallBench' 'C:\UninstallBenchCopy'; t1=$(now)
  [ -f "$drive_c/UninstallBenchCopy/setup.ini" ] || { echo "round $round: the copy failed" >&2; exit 1; }
  copy=$(best "$copy" "$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')")
done

printf 'best of %d rounds (Wine process start included on both sides)\n' "$rounds"
printf '%-44s %8.2fs\n' "silent uninstall of the sample package" "$uninstall"
printf '%-44s %8.2fs\n' "Wine starting xcopy of the package folder" "$copy"
printf '%-44s %8s   (aim: <= 2.00)\n' "ratio" "$(awk -v a="$uninstall" -v b="$copy" 'BEGIN { printf "%.2f", a / b }')"
