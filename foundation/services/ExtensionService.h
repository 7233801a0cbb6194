// The extension service a package can ask for ("ZbYORExtSvc"): its names, its keys and where its
// program lies. The install engine puts it in place, the uninstall engine takes it away; both ask
// here, so that the uninstall deletes the very file the install wrote.
#pragma once

#include "framework/CString.h"

#include <windows.h>

#define EXT_SERVICE_NAME "ZbYORExtSvc"
#define EXT_SERVICE_DISPLAY_NAME "ZbYORExtSvc Service"
#define EXT_SERVICE_DESCRIPTION "ZbYORExtSvc"
#define EXT_SERVICE_FILE "ZbYORExtSvc.exe"
// HKLM, in the program's own registry view: "Config" (REG_DWORD) and, under "DeviceInfo", one
// REG_SZ per device (name: the device ID, data: its description).
#define EXT_SERVICE_KEY "SOFTWARE\\ZbYORExtSvc"
#define EXT_SERVICE_DEVICE_INFO_KEY "SOFTWARE\\ZbYORExtSvc\\DeviceInfo"
#define EXT_SERVICE_CONFIG_VALUE "Config"

// The service program's path in the native system folder: csImagePath as the service manager
// starts it, csFilePath as this process writes and deletes it (under WOW64 through the
// "Sysnative" alias, since a 32-bit write to the system folder lands in SysWOW64, where the
// 64-bit service manager does not look). FALSE when the system folder cannot be read.
BOOL GetExtServiceProgramPaths(CString& csImagePath, CString& csFilePath);
