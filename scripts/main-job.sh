#!/usr/bin/env bash
# Builds the program (both bitnesses) and runs its main job under Wine: the sample package, with
# each Windows 10 folder's own installer, is packed and started silently on the plugged-in sample
# device; then shows the exit code, the log, the device's driver key, the copied file and the
# product's Add/Remove entries. Then the round trip: the command of the product's own Add/Remove
# entry, made silent, uninstalls, and the registry and files are compared with a snapshot taken
# before the device was plugged in: "machine state: as before", or the differing entries and exit
# code 1.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup-machine.sh"
. "$root/scripts/build-time.sh"
timed_build i686 program
timed_build x86_64 program
arch=$("$root/scripts/test-arch.sh")
if [ "$arch" != i686 ]; then
  echo "main-job: this kernel runs no 32-bit code; packing with the x86_64 build of the program" >&2
fi
build=${BUILD_ROOT:-$root/build}/$arch
# The device fixture's front end, of the packing build's bitness (it links the test bed: built on
# every core).
cmake --build "$build" -j"$(nproc)" --target DeviceFixtureTool MachineStateTool testprogram_StandInNewDev >/dev/null
WINE_ROOT=$build/wine
. "$root/scripts/wine-env.sh"
trap 'wine_stop_all; build_time_report' EXIT
wine_start_session win64-win10
job="$WINEPREFIX/drive_c/MainJob"
# The sample payload beside the program, each Windows 10 folder with its own installer:
# "-COMPRESS" packs the folder into BIN\Setup.exe ("-S": no progress dialog, whose result page would
# wait for a click).
. "$root/scripts/sample-package.sh"
sample_package_place "$job" "$arch"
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
reg_query() { "$root/scripts/wine-run" reg query "$@" 2>/dev/null | tr -d '\r'; }
# A run that has not ended after this long (a crash waiting on Wine's debugger) is stopped, so the
# job always ends; the exit code then says 124.
run_limit=300
# What the round trip's comparison leaves out: the runs' own logs and their folder; the system
# folder's NEWDEV.DLL, which the stand-in replaces for the uninstall run; the marks each started
# copy of the program leaves for the Program Compatibility Assistant (kept, as Windows keeps its own
# for every installer); and Windows' list of installation sources, where the install puts the
# package folder first so that Windows finds the driver again (the next install run tidies it, not
# the uninstall); and the co-installer's "YORRQIFlags" setting, which the install leaves for that
# other program.
programs=$build/testbed/programs
enum='HKLM\System\CurrentControlSet\Enum\ROOT\TLVR_SAMPLE_AUDIO\0000'
newdev_folder=system32
[ "$arch" = i686 ] && newdev_folder=syswow64
sources='Microsoft\Windows\CurrentVersion\Setup : Installation Sources'
not_compared=('FILE C:\ProgramData\YOR\InstallerLogs' 'DIR C:\ProgramData\YOR'
  'FILE C:\ProgramData\YOR\UninstallerLogs'
  "FILE C:\\windows\\$newdev_folder\\newdev.dll"
  'REG HKCU\Software\Microsoft\Windows NT\CurrentVersion\AppCompatFlags'
  "REG HKLM64\\SOFTWARE\\$sources" "REG HKLM32\\SOFTWARE\\$sources" "REG HKLM64\\SOFTWARE\\Wow6432Node\\$sources"
  'REG HKLM32\SOFTWARE\YORRQIFlags' 'REG HKLM64\SOFTWARE\Wow6432Node\YORRQIFlags')
set +e
# What every Windows has and a new prefix lacks until its first driver install: the media class's
# key, and Windows' driver-search setting (1 by default), which the install turns off and back on.
"$root/scripts/wine-run" reg add 'HKLM\System\CurrentControlSet\Control\Class\{4d36e96c-e325-11ce-bfc1-08002be10318}' /f >/dev/null 2>&1
"$root/scripts/wine-run" reg add 'HKLM\Software\Microsoft\Windows\CurrentVersion\DriverSearching' \
  /v SearchOrderConfig /t REG_DWORD /d 1 /f /reg:64 >/dev/null 2>&1
# A 64-bit prefix made where the kernel runs no 32-bit code lacks the 32-bit view's Program Files
# values and Add/Remove key (its 32-bit side never ran); 64-bit Windows has them, and the
# program's copy and entry go there.
"$root/scripts/wine-run" reg add 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /f /reg:32 >/dev/null 2>&1
if ! "$root/scripts/wine-run" reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion' /v ProgramFilesDir \
  /reg:32 >/dev/null 2>&1; then
  "$root/scripts/wine-run" reg add 'HKLM\Software\Microsoft\Windows\CurrentVersion' /v ProgramFilesDir \
    /t REG_SZ /d 'C:\Program Files (x86)' /f /reg:32 >/dev/null 2>&1
  "$root/scripts/wine-run" reg add 'HKLM\Software\Microsoft\Windows\CurrentVersion' /v CommonFilesDir \
    /t REG_SZ /d 'C:\Program Files (x86)\Common Files' /f /reg:32 >/dev/null 2>&1
fi
echo "== the machine's state before the round trip"
cp "$programs/MachineStateTool.exe" "$job/../MachineStateTool.exe"
"$root/scripts/wine-run" 'C:\MachineStateTool.exe' take 'C:\MachineState.txt' "${not_compared[@]}"
echo "== plugging in the sample device ROOT\\TLVR_SAMPLE_AUDIO"
cp "$build/testbed/devicefixturetool/DeviceFixtureTool.exe" "$job/../DeviceFixtureTool.exe"
"$root/scripts/wine-run" 'C:\DeviceFixtureTool.exe' plug 'ROOT\TLVR_SAMPLE_AUDIO' "Telvoric Sample Audio Device"
echo "== packing the sample: Setup.exe -COMPRESS -S"
clear_logs
timeout -k 10 "$run_limit" "$root/scripts/wine-run" 'C:\MainJob\Setup.exe' -COMPRESS -S
echo "exit code: $?"
show_logs
if [ -f "$job/BIN/Setup.exe" ]; then
  echo "package: $(stat -c %s "$job/BIN/Setup.exe") bytes"
  echo "== starting the package silently: BIN\\Setup.exe -S"
  clear_logs
  timeout -k 10 "$run_limit" "$root/scripts/wine-run" 'C:\MainJob\BIN\Setup.exe' -S
  echo "exit code: $?"
  show_logs
  echo "---- the device's driver key"
  reg_query "$enum" /v Driver
  driver=$(reg_query "$enum" /v Driver | sed -n 's/.*REG_SZ *//p' | head -1)
  [ -n "$driver" ] && reg_query "HKLM\\System\\CurrentControlSet\\Control\\Class\\$driver"
  echo "---- the copied file"
  for f in "$WINEPREFIX/drive_c/windows/system32/tlvrsmpl.txt" "$WINEPREFIX/drive_c/windows/syswow64/tlvrsmpl.txt"; do
    [ -f "$f" ] && { echo "${f#"$WINEPREFIX/drive_c/"}:"; cat "$f"; }
  done
  echo "---- the product's Add/Remove entries"
  for view in /reg:64 /reg:32; do
    reg_query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s $view |
      awk '/^HKEY/ { key = $0; next } /Telvoric/ && key != "" { print key; key = "" } /Telvoric/ { print }'
  done
else
  echo "no package was built"
fi
# The uninstall, as Add/Remove starts it: the command of the product's own entry, which starts the
# program's installed copy below Program Files, with "-S" added (the entry's command shows the
# uninstall's dialogs, whose pages wait for a click). What it removes is found from the machine's
# records, not from the package. Windows 10 removes the device node through NEWDEV.DLL's
# DiUninstallDevice, which Wine only exports: the test bed's stand-in takes its place for this run.
entry_command=$(reg_query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s /reg:32 |
  awk '/UninstallString/ && /\\Telvoric\\/ && / -U / { sub(/.*REG_SZ +/, ""); print; exit }')
entry_program=$(sed -n 's/^"\([^"]*\)".*/\1/p' <<<"$entry_command")
read -r -a entry_switches <<<"$(sed 's/^"[^"]*"//' <<<"$entry_command")"
wine_newdev_standin "$programs/StandInNewDev.dll" "$arch"
clear_logs
rm -rf "$WINEPREFIX/drive_c/ProgramData/YOR/UninstallerLogs"
if [ -n "$entry_program" ]; then
  echo "== uninstalling through the product's Add/Remove entry, silently: $entry_command -S"
  timeout -k 10 "$run_limit" "$root/scripts/wine-run" "$entry_program" "${entry_switches[@]}" -S
else
  echo "== no Add/Remove entry of the product holds an uninstall command: nothing to uninstall with"
  false
fi
echo "exit code: $?"
# The program's installed copy is deleted by a copy of it that starts as the uninstall ends and
# waits for it: the comparison waits for that copy in turn (a minute at most).
for _ in $(seq 120); do
  pgrep -fi '\\ZOZE\.EXE' >/dev/null || break
  sleep 0.5
done
wine_newdev_standin_end
uninstall_logs="$WINEPREFIX/drive_c/ProgramData/YOR/UninstallerLogs"
if [ -d "$uninstall_logs" ]; then
  find "$uninstall_logs" -type f -iname '*.log' | sort | while read -r log; do
    echo "---- ${log#"$WINEPREFIX/drive_c/"}"; cat "$log"
  done
fi
echo "== the machine's state after the round trip"
"$root/scripts/wine-run" 'C:\MachineStateTool.exe' compare 'C:\MachineState.txt' "${not_compared[@]}"
state=$?
# The device node goes with its driver (Windows would find the device again; Wine's root device
# does not come back).
if "$root/scripts/wine-run" reg query "$enum" >/dev/null 2>&1; then
  echo "the device node $enum is still there"
  state=1
fi
set -e
exit "$state"
