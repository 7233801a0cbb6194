// Which registry view each of the run's own HKLM keys lives in. Several programs meet in these
// keys (child instances, the co-installer, InstallShield wrappers, the install engine), so every
// reader and writer takes the view from here. "64-bit view on 64-bit Windows" is the foundation's
// GetSystemKeyView (foundation/registry/RegistryView.h), which the lower layers ask directly.
//
//   key                                  values                 view
//   the parameter key (szParmsRegKey)    "ExitCode", "Reboot"   64-bit view on 64-bit Windows
//   the parameter key (szParmsRegKey)    "CmdLine"              the program's own view (its writer's)
//   "Software\Tlvr_Yor_Parms2"           (removed by the root)  64-bit view on 64-bit Windows
//   "SOFTWARE\TLVR_YOR_MUTEX"            "REBOOT", "ABORT"      the program's own view (one key for both)
//   RunOnce                              "YORContinue"          the program's own view
//   "Software\TlvrGYORProgBar"           "ProgBarState", "ProgBarCnt", "ProgBarState2"
//                                                               64-bit view on 64-bit Windows (kept
//                                                               by the progress record itself)
//   the parameter key (szParmsRegKey)    "OriginalPath", "OriginalCmdLine"
//                                                               the program's own view (with the
//                                                               uninstall records that delete them)
//   "...\Windows\CurrentVersion" and its Wow6432Node twin    "ProgramFilesDir"
//                                                               the program's own view (both keys)
//   the parameter key, "Software\Tlvr_Yor_Parms", "SOFTWARE\<product code>"
//                                        "UninstallPath", "UninstallCmdline"
//                                                               the program's own view (their
//                                                               writer's, the install engine's)
//   "Software\RQIByPass"                 "RQIByPass"            64-bit view on 64-bit Windows
#pragma once

#include <windows.h>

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
// The Program Files folder that the update-package clean-up reads.
REGSAM GetProgramFilesDirView();
// ---- The recorded uninstaller that the outside uninstalls and the self-deleting copy read ----
REGSAM GetStoredUninstallerView();
