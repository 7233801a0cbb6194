// CWin10RS4InstallWA: a package that carries the third-generation control-panel application
// cannot install beside the earlier generation's co-installer and companion applications (a
// problem that came with Windows 10 RS4): their co-installer DLL, services, processes and folders
// go first. Used as a local object, for every device of the update pass.
#pragma once

#include "foundation/setup/DeviceRecords.h"
#include "framework/CString.h"

#include <windows.h>

// The package carries the third-generation application as a cabinet or an unpacked folder.
#define RS4_AL3_CABINET "AL3.CAB"
#define RS4_AL3_FOLDER "AL3"
// The driver value that lists the device's co-installers ("file,entry").
#define RS4_COINSTALLERS_VALUE "CoInstallers32"
// A co-installer that cannot be deleted is moved aside under this extension.
#define RS4_MOVED_ASIDE_EXTENSION ".bak"
// The driver value is read through a buffer of this size.
constexpr DWORD RS4_COINSTALLERS_BUFFER_SIZE = 260;
// The companion window that the earlier control panel shows.
#define RS4_COMPANION_WINDOW_TITLE "HDAudioAPI-D9A3021B-9BCE-458C-B667-9029C4EF4050,1801"
// The earlier tray application watches this "Sync" value and exits on its bit.
#define RS4_TRAY_APPLICATION "Eddy.exe"
#define RS4_TRAY_SYNC_VALUE "UtilStatus"
constexpr UINT RS4_TRAY_SYNC_BIT = 0x4;

class CWin10RS4InstallWA {
public:
    // When IsCase holds: DeletePreviousRQIFile for the device, then, when that removed the
    // co-installer, StopApps. TRUE when the co-installer was removed.
    BOOL Run(const _DEVICE_DATA& DeviceData);
    // The device's package folder carries "AL3.CAB" or an "AL3" folder.
    BOOL IsCase(const _DEVICE_DATA& DeviceData);
    // Deletes (else moves aside to ".bak") the present device's first co-installer, when it is a
    // bare file name of the native system folder whose version block is the maker's co-installer of
    // generation 7. TRUE when it was deleted or moved.
    BOOL DeletePreviousRQIFile(LPCSTR pszDeviceID);
    // Stops and deletes the earlier services, ends the companion applications and deletes their
    // folders under the native Program Files folder; results are logged, not returned.
    void StopApps();

private:
    BOOL ReadFirstCoInstallerName(LPCSTR pszDeviceID, CString& csName);
};
