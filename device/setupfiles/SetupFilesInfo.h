// CSetupFilesInfo: what belongs to a device's driver package: the INFs of its child devices and of
// its wave device, and the files the package puts on the system (everything its INFs copy, the
// INFs and their catalogs). It keeps no state; all INF access goes through CInf.
//
// The child and wave searches live in SetupFilesInfo.cpp, the file lists in SetupFilesLists.cpp.
#pragma once

#include "foundation/core/KRecords.h"
#include "foundation/setup/DeviceRecords.h"
#include "framework/CList.h"

#include <windows.h>

// Where an installed package's INFs and catalogs stand, below the Windows folder.
#define SETUPFILES_INF_FOLDER "\\INF\\"
#define SETUPFILES_CATALOG_FOLDER "\\System32\\CatRoot\\{F750E6C3-38EE-11D1-85E5-00C04FC295EE}\\"
// The candidates of the child search (installed OEM INFs) and of the wave search on a system where
// the package is installed; otherwise the package folder's INFs.
#define SETUPFILES_OEM_INFS "\\INF\\OEM*.INF"
#define SETUPFILES_OTHER_INFS "\\INF\\OTHER\\*.INF"
#define SETUPFILES_PACKAGE_INFS "\\*.INF"
// A child's key form in a models line: child ID, "#", bus, "#", device ID.
#define SETUPFILES_KEY_SEPARATOR "#"
// The device ID of a software component's INF lines.
#define SETUPFILES_COMPONENT_PREFIX "SWC\\"

class CSetupFilesInfo {
public:
    // Fills the child slots and the wave fields of every record.
    void GetINFAssociatedFiles(CList<_DEVICE_DATA>* pDevices);
    // The INF of each child device, in the next free slot; TRUE when one was found.
    BOOL GetChildFileName(_DEVICE_DATA* pDevice);
    // The INF and hardware ID of the wave device; TRUE when found.
    BOOL GetWaveFileName(_DEVICE_DATA* pDevice);
    // Appends the records of the device's INFs and their catalogs.
    void GetMiscCopyFileList(_DEVICE_DATA* pDevice, KCopyFileList* pList);
    // The files of one installed device (uninstall), merged into the list by destination.
    void GetCopyFileListFromINF(_DEVICE_DATA* pDevice, KCopyFileList* pList);
    // The files of every installed device of the list (install preparation), merged likewise.
    void GetCopyFileListFromINF(CList<_DEVICE_DATA>* pDevices, KCopyFileList* pList);

    // The Windows folder without trailing backslash; empty when it cannot be read.
    static CString WindowsFolder();
};
