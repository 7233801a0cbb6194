#!/usr/bin/env bash
# Builds the program (both bitnesses) and runs its main job under Wine: the sample package, with
# each Windows 10 folder's own installer, is packed and started silently on the plugged-in sample
# device; then shows the exit code, the log, the device's driver key, the copied file and the
# product's Add/Remove entries. Then the round trip: the command of the product's own Add/Remove
# entry (the sample device's key, by name), made silent, uninstalls, and the registry and files are
# compared with a snapshot taken before the device was plugged in: "machine state: as before", or the
# differing entries. Exit code 0 only when the package was built, the install exited 0 and put the
# driver on the device, the uninstall exited 0 and the machine is as before; the closing lines say
# which of these held.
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
trap 'wine_newdev_standin_end; wine_stop_all; build_time_report' EXIT
# A prefix of the job's own, made afresh each time: what the tests or an earlier job left in a
# prefix would be in the snapshot, and the uninstall rightly takes the program's own leftovers.
job_prefix=win64-win10.mainjob
rm -rf "$(wine_prefix_path "$job_prefix")"
wine_start_session "$job_prefix"
job="$WINEPREFIX/drive_c/MainJob"
# The sample payload beside the program, each Windows 10 folder with its own installer:
# "-COMPRESS" packs the folder into BIN\Setup.exe ("-S": no progress dialog, whose result page would
# wait for a click).
. "$root/scripts/sample-package.sh"
sample_package_place "$job" "$arch"
# The run logs go to ProgramData\YOR\InstallerLogs (a child's into a sub-folder named after its
# program folder); each run starts with that folder empty, so what is shown is the run's own. The
# folders are there before the snapshot, as the program's earlier runs leave them, so that the
# comparison leaves out what lies in them and nothing more.
logs="$WINEPREFIX/drive_c/ProgramData/YOR/InstallerLogs"
uninstall_logs="$WINEPREFIX/drive_c/ProgramData/YOR/UninstallerLogs"
mkdir -p "$logs" "$uninstall_logs"
clear_logs() { find "$logs" "$uninstall_logs" -mindepth 1 -delete 2>/dev/null; mkdir -p "$logs" "$uninstall_logs"; }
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
# What the round trip's comparison leaves out: what lies in the runs' two log folders; the system
# folder's NEWDEV.DLL, which the stand-in replaces for the uninstall run (put back afterwards; named
# as the snapshot tool sees it: a 32-bit tool sees SysWOW64 as System32); the marks each started
# copy of the program leaves for the Program Compatibility Assistant (kept, as Windows keeps its own
# for every installer); the self-deleting uninstaller copy (ZOZE.EXE), which ends the uninstall by
# deleting the installed program and cannot delete its own file, in its folder of the Windows
# temporary folder named after the device's program folder; Windows' list of installation sources,
# where the install puts the package folder first so that Windows finds the driver again (the next
# install run tidies it, not the uninstall); and the co-installer's "YORRQIFlags" setting, which the
# install leaves for that other program.
programs=$build/testbed/programs
enum='HKLM\System\CurrentControlSet\Enum\ROOT\TLVR_SAMPLE_AUDIO\0000'
sources='Microsoft\Windows\CurrentVersion\Setup : Installation Sources'
not_compared=('FILE C:\ProgramData\YOR\InstallerLogs\' 'DIR C:\ProgramData\YOR\InstallerLogs\'
  'FILE C:\ProgramData\YOR\UninstallerLogs\' 'DIR C:\ProgramData\YOR\UninstallerLogs\'
  'FILE C:\windows\system32\newdev.dll'
  'REG HKCU\Software\Microsoft\Windows NT\CurrentVersion\AppCompatFlags'
  "REG HKLM64\\SOFTWARE\\$sources" "REG HKLM32\\SOFTWARE\\$sources" "REG HKLM64\\SOFTWARE\\Wow6432Node\\$sources"
  'REG HKLM32\SOFTWARE\YORRQIFlags' 'REG HKLM64\SOFTWARE\Wow6432Node\YORRQIFlags'
  'DIR C:\windows\Temp\TLVR_SAMPLE_AUDIO.' 'FILE C:\windows\Temp\TLVR_SAMPLE_AUDIO.')
# The folder of the program's temporary package copies stays, as the logs' folders do: it is there
# before the snapshot, so that only what is left in it counts.
mkdir -p "$WINEPREFIX/drive_c/windows/Tlvr"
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
# The verdict's parts, each "no" until seen.
built=no install_rc=none driver=no uninstall_rc=none state=1
echo "== packing the sample: Setup.exe -COMPRESS -S"
clear_logs
timeout -k 10 "$run_limit" "$root/scripts/wine-run" 'C:\MainJob\Setup.exe' -COMPRESS -S
pack_rc=$?
echo "exit code: $pack_rc"
show_logs
[ "$pack_rc" = 0 ] && [ -f "$job/BIN/Setup.exe" ] && built=yes
if [ -f "$job/BIN/Setup.exe" ]; then
  echo "package: $(stat -c %s "$job/BIN/Setup.exe") bytes"
  echo "== starting the package silently: BIN\\Setup.exe -S"
  clear_logs
  timeout -k 10 "$run_limit" "$root/scripts/wine-run" 'C:\MainJob\BIN\Setup.exe' -S
  install_rc=$?
  echo "exit code: $install_rc"
  show_logs
  echo "---- the device's driver key"
  reg_query "$enum" /v Driver
  driver_key=$(reg_query "$enum" /v Driver | sed -n 's/.*REG_SZ *//p' | head -1)
  if [ -n "$driver_key" ]; then
    class_key="HKLM\\System\\CurrentControlSet\\Control\\Class\\$driver_key"
    reg_query "$class_key"
    # The driver is on the device where the device's driver key is the sample INF's: the INF named
    # there lies in the INF folder, was installed for the sample's ID, and its AddReg line landed.
    inf=$(reg_query "$class_key" /v InfPath | sed -n 's/.*REG_SZ *//p' | head -1)
    section=$(reg_query "$class_key" /v InfSection | sed -n 's/.*REG_SZ *//p' | head -1)
    version=$(reg_query "$class_key" /v SampleDriverVersion | sed -n 's/.*REG_SZ *//p' | head -1)
    inf_file=
    [ -n "$inf" ] && inf_file=$(find "$WINEPREFIX/drive_c/windows/inf" -maxdepth 1 -iname "$inf" | head -1)
    if [ -n "$inf_file" ] && grep -qi 'ROOT\\TLVR_SAMPLE_AUDIO' "$inf_file" && [ "$section" = TlvrSample_Install ] &&
       [ "$version" = 7.236.1.1 ]; then
      driver="yes ($driver_key, $inf)"
    fi
  fi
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
# The uninstall, as Add/Remove starts it: the command of the product's own entry for the sample
# device (its key is named after the device's ID; an entry another run left there is not taken),
# which starts the program's installed copy below Program Files, with "-S" added (the entry's
# command shows the uninstall's dialogs, whose pages wait for a click). What it removes is found
# from the machine's records, not from the package. Windows 10 removes the device node through
# NEWDEV.DLL's DiUninstallDevice, which Wine only exports: the test bed's stand-in takes its place
# for this run.
entry_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\TLVR_SAMPLE_AUDIO'
entry_command=
for view in /reg:32 /reg:64; do
  entry_command=$(reg_query "$entry_key" /v UninstallString $view | sed -n 's/.*UninstallString *REG_SZ *//p' | head -1)
  [ -n "$entry_command" ] && { entry_view=$view; break; }
done
entry_program=$(sed -n 's/^"\([^"]*\)".*/\1/p' <<<"$entry_command")
read -r -a entry_switches <<<"$(sed 's/^"[^"]*"//' <<<"$entry_command")"
wine_newdev_standin "$programs/StandInNewDev.dll" "$arch"
clear_logs
if [ -n "$entry_program" ]; then
  echo "== uninstalling through the product's Add/Remove entry ($entry_key, $entry_view), silently: $entry_command -S"
  timeout -k 10 "$run_limit" "$root/scripts/wine-run" "$entry_program" "${entry_switches[@]}" -S
  uninstall_rc=$?
  echo "exit code: $uninstall_rc"
else
  echo "== the product's Add/Remove entry $entry_key holds no uninstall command: nothing to uninstall with"
fi
# The program's installed copy is deleted by a copy of it that starts as the uninstall ends and
# waits for it: the comparison waits for that copy in turn (a minute at most).
for _ in $(seq 120); do
  pgrep -fi '\\ZOZE\.EXE' >/dev/null || break
  sleep 0.5
done
wine_newdev_standin_end
find "$uninstall_logs" -type f -iname '*.log' | sort | while read -r log; do
  echo "---- ${log#"$WINEPREFIX/drive_c/"}"; cat "$log"
done
echo "== the machine's state after the round trip"
"$root/scripts/wine-run" 'C:\MachineStateTool.exe' compare 'C:\MachineState.txt' "${not_compared[@]}"
state=$?
set -e
# The promise, part by part; any part not kept fails the job.
echo "== verdict"
echo "package built: $built"
echo "install exit code: $install_rc"
echo "driver on ROOT\\TLVR_SAMPLE_AUDIO: $driver"
echo "uninstall exit code: $uninstall_rc"
if [ "$state" = 0 ]; then echo "machine state: as before"; else echo "machine state: not as before"; fi
if [ "$built" = yes ] && [ "$install_rc" = 0 ] && [ "${driver%% *}" = yes ] && [ "$uninstall_rc" = 0 ] &&
   [ "$state" = 0 ]; then
  echo "main job: passed"
  exit 0
fi
echo "main job: FAILED"
exit 1
