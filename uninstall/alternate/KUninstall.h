// KUninstall: the two clean-ups of uninstaller records that need no engine object: the
// uninstaller files the device INFs registered, and this program's Add/Remove entries that the
// self-deleting copy removes once the uninstaller itself is gone. Stateless; built on the stack.
#pragma once

#include "foundation/setup/DeviceRecords.h"

#include <windows.h>

class KUninstall {
public:
    // For each device on the system (SetupStatus 10 to 12), the program its INF's HKLM lines
    // name as an Add/Remove "UninstallString" is deleted, when it lies in a program folder the
    // removal guard accepts and is not the running program: INF data may name any file.
    void DeleteINFRegisteredUninstallers(DEVICE_DATA_LIST* pDeviceList);
    // Deletes the first of this program's Add/Remove entries for the device, in either view: a
    // "-U" command whose "-I" list names the ID as a whole element, or, for "ALL", a "-U" command
    // whose program lies below the maker's folder in a Program Files folder. An empty ID deletes
    // nothing. The Control Panel and Add/Remove windows are refreshed afterwards.
    void DeleteUninstallerInfo(LPCSTR pszDeviceID);
};
