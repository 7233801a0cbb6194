// Which registry view each HKLM value that the program's instances share lives in. Several programs
// meet in these keys (child instances, the co-installer, InstallShield wrappers, the application and
// the install engine), so every reader and writer takes the view from here. "64-bit view on 64-bit
// Windows" is GetSystemKeyView (RegistryView.h); "the program's own view" is the 32-bit view in
// either build. The answers ask nothing but the platform's bitness (PlatformBitness.h,
// ProcessBitness.h); the one the helper programs ask for, GetProgramOwnView, lies in a file of its
// own (ProgramOwnView.cpp), so that they link nothing else of the table.
//
//   key                                  values                 view
//   the parameter key (szParmsRegKey)    "ExitCode", "Reboot"   64-bit view on 64-bit Windows
//   the parameter key (szParmsRegKey)    "CmdLine"              the program's own view (its writer's)
//   the parameter key (szParmsRegKey)    "DeviceData", "AllPosDeviceData" (saved device lists),
//                                        "HWRetVal", "UserName", "PreInstallPath",
//                                        "RegInstallSources"    64-bit view on 64-bit Windows, in
//                                                               parent and child alike
//   "Software\Tlvr_Yor_Parms2"           (removed by the root)  64-bit view on 64-bit Windows
//   "SOFTWARE\TLVR_YOR_MUTEX"            "REBOOT", "ABORT"      the program's own view (one key for both)
//   RunOnce                              "YORContinue"          the program's own view
//   Run                                  "YORCU2"               the program's own view
//   "Software\TlvrGYORProgBar"           "ProgBarState", "ProgBarCnt", "ProgBarState2"
//                                                               64-bit view on 64-bit Windows
//   the parameter key (szParmsRegKey)    "OriginalPath", "OriginalCmdLine"
//                                                               the program's own view (with the
//                                                               uninstall records that delete them)
//   "...\Windows\CurrentVersion"         "ProgramFilesDir"      the running program's view (last
//                                                               row): the 32-bit view for the
//                                                               32-bit program, the 64-bit view
//                                                               for the x86_64 build; the
//                                                               update-package clean-up reads the
//                                                               key and its Wow6432Node twin there
//   "...\CurrentVersion\DriverSearching" "SearchOrderConfig"    64-bit view on 64-bit Windows
//   "...\CurrentVersion\Setup"           "Installation Sources" 64-bit view on 64-bit Windows
//   "...\CurrentVersion\Uninstall"       the entries the application test reads
//                                                               64-bit view on 64-bit Windows
//   "...\CurrentVersion\Uninstall"       this program's own entries (install records)
//                                                               the program's own view; their
//                                                               readers look in both views
//   "SOFTWARE\YOR\INSTALL_INFO"          "DeviceCabFilePath"    64-bit view on 64-bit Windows
//   the parameter key, "Software\Tlvr_Yor_Parms", "SOFTWARE\<product code>"
//                                        "UninstallPath", "UninstallCmdline"
//                                                               the program's own view (their
//                                                               writer's, the install engine's)
//   "Software\RQIByPass"                 "RQIByPass"            64-bit view on 64-bit Windows
//   "Software\Telvoric\SavedFiles"      "Folder" (the save run's copies, the one folder a restore
//                                        installs from)         64-bit view on 64-bit Windows (as
//                                                               the records of the temporary folders)
//   any key a setup INI file's registry   (the lines' values)    the view the system's INF installer
//   lines name (HKLM, HKCR)                                      of the process that ran them writes:
//                                                               the 32-bit view from the 32-bit
//                                                               program, the 64-bit view from the
//                                                               x86_64 build (the test copy that
//                                                               takes itself for 32-bit included)
//                                                               and from the 64-bit installer an
//                                                               install is handed over to; the
//                                                               uninstall looks in both
//   the InstallInf record, "IINF" entry  (the packages' records) the program's own view
//   the registry-operation lists         (the lists' entries)    where the lines that wrote them
//                                                               land (above); each root is run
//                                                               and deleted in the view it lies in
//   anything else the program reads or writes (system settings it only reads, keys the program
//   itself both writes and reads)        the running program's view: what a process of the bitness
//                                        the platform query names reaches (the 32-bit view for
//                                        the 32-bit program on 64-bit Windows)
//
// No access is left to a process's default view: on 64-bit Windows every one names its view, so a
// copy of the program that only takes itself for 32-bit reaches what the 32-bit program reaches.
// 0 (the only view) is left to 32-bit Windows, in ViewOnThisWindows (RegistryView.h).
#pragma once

#include "foundation/registry/RegistryView.h"

#include <windows.h>

#include <vector>

// The 32-bit program's own view of HKLM, named explicitly (KEY_WOW64_32KEY) on 64-bit Windows in
// both builds, so that the program and its 64-bit child reach one key; 0 on 32-bit Windows.
REGSAM GetProgramOwnView();

// What the program reaches without naming a view of its own: the 32-bit view for a program whose
// platform query says "32-bit on 64-bit Windows" (the 32-bit program and its test copy), the
// 64-bit view for the x86_64 build; 0 on 32-bit Windows.
REGSAM GetRunningProgramView();

// The InstallShield caller's results and the root's clean-up keys.
REGSAM GetParmsResultView();
// Values other parts of the setup leave for the next run to read ("CmdLine").
REGSAM GetParmsCmdLineView();
// The restart hand-over between instances; the outside abort request shares the key.
REGSAM GetRebootHandOverView();
// The progress record that the instances of one setup share.
REGSAM GetProgBarView();
// What the update framework's launcher leaves for the update log ("OriginalPath", "OriginalCmdLine").
REGSAM GetParmsLauncherView();
// The Program Files folder ("ProgramFilesDir") as the running program sees it.
REGSAM GetProgramFilesDirView();
// What one instance of the install engine leaves for another under the parameter key: the saved
// device lists, "HWRetVal", "UserName", "PreInstallPath" and the record of the installation sources
// this program added.
REGSAM GetParmsHandOverView();
// The system settings the install engine changes for the time of a run ("SearchOrderConfig",
// "Installation Sources") and the Add/Remove entries it looks through.
REGSAM GetSystemSettingsView();
// The crash clean-up entry "YORCU2" of the Run key.
REGSAM GetCrashCleanUpRunView();
// Where the system's INF installer writes a setup INI file's registry lines from this process, and
// so where the custom lines are read before it writes them.
REGSAM GetSetupFileLinesView();
// Where the lines of an install handed over to the 64-bit installer went (the 64-bit view on 64-bit
// Windows): what the uninstall takes back of such an install lies there.
REGSAM GetHandOverLinesView();
// Both views above, this process's first, each once: where an uninstall looks for what a setup INI
// file's lines wrote, in this process or in the one it handed the install to.
std::vector<REGSAM> GetSetupFileLinesViews();
// The record of the packages the "InstallInf" directive installed and its "IINF" Add/Remove entry
// as the program writes them.
REGSAM GetInstallInfRecordView();
// ---- The recorded uninstaller that the outside uninstalls and the self-deleting copy read: where
// the install engine writes "UninstallPath" and "UninstallCmdline" (GetSavedInstallRecordView) ----
REGSAM GetStoredUninstallerView();
// ---- This program's Add/Remove entries (own, INF-completed and pre-install entries): the
// program's own view, the 32-bit view in either build ----
REGSAM GetAddRemoveEntriesView();
// ---- The saved install record: "InstallPath", "UninstallPath" and "UninstallCmdline" under the
// parameter key, where the install engine writes them (the 32-bit view in either build) ----
REGSAM GetSavedInstallRecordView();
// ---- The record of an install's registry-described operation paths (the "RegOpsPaths" key below
// "Software\YOR\<id>"): the program's own view, the 32-bit view in either build ----
REGSAM GetRegOpsPathsRecordView();
// ---- The folder a save run copied the files its uninstall deletes to ("Folder" under
// "Software\Telvoric\SavedFiles"): the 64-bit view on 64-bit Windows, beside the records of the
// temporary folders ----
REGSAM GetSavedFilesRecordView();
