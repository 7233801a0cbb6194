// The one decision under every registry-view table of the program: machine-wide keys that the
// system and 64-bit programs read live in the 64-bit view on 64-bit Windows. Every layer asks here;
// foundation/registry/RegistryViews.h names the run's own keys on top of it.
//
//   key (HKLM)                                        who reads or writes it here
//   ...\Windows NT\CurrentVersion, ...\CurrentVersion  the version texts, the Program Files folder
//   ...\CurrentVersion\RunOnce                         the start after the restart (RunOnReboot)
//   the add-on applications' records (AppSync)         AppSync, the add-on test
//   the uninstallers' list (ISDEL)                     the uninstaller folder clean-up
//   ...\DeviceGuard                                    the Device Guard test
//   the temp-folder records, the helper's settings     TrackedTempFolders, CYORServiceIF
#pragma once

#include <windows.h>

// The view named on 64-bit Windows; 0 (the only view) on 32-bit Windows. Every view the program
// names goes through here, so no registry access is left to a process's default view there.
REGSAM ViewOnThisWindows(REGSAM samOn64BitWindows);
// KEY_WOW64_64KEY on 64-bit Windows, 0 (the only view) elsewhere.
REGSAM GetSystemKeyView();
// KEY_WOW64_32KEY on 64-bit Windows, 0 (the only view) elsewhere: what 32-bit programs read, such
// as their own records and the 32-bit side of the system's settings.
REGSAM Get32BitKeyView();
