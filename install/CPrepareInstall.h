// CPrepareInstall: the install engine's collection of devices and install decisions and its
// preparation helpers, with the driver packages' file lists and the optional helper DLL.
#pragma once

#include "device/CYORDLL.h"
#include "device/setupfiles/SetupFilesInfo.h"
#include "foundation/setup/DeviceRecords.h"
#include "foundation/setup/InstallPathData.h"
#include "foundation/setup/SetupParms.h"
#include "framework/CStringList.h"
#include "foundation/core/KRecords.h"

class CPrepareInstall : public CSetupFilesInfo, public CYORDLL {
public:
    CPrepareInstall() = default;

    // FALSE when the run must not install (no device, or a version rule refused).
    BOOL CollectInstallDeviceInfo(INSTALL_PATH_LIST* pInstallPaths, SETUP_PARMS* pSetupParms,
                                  DEVICE_DATA_LIST* pDevices, DEVICE_DATA_LIST* pPossibleDevices,
                                  DEVICE_DATA_LIST* pMainInfDevices, const CString& csMainInfName);
    // FALSE when the setup INI of a device's location asks to abort (its code is then in nRetVal).
    BOOL AreInstallCriteriaMet(DEVICE_DATA_LIST* pDevices);
    // 1 (or the one call's bits) when setup-INI device data was looked at, else 0.
    DWORD GetDeviceINIBasedInstallParms(SETUP_PARMS* pSetupParms, DEVICE_INI_INSTALL_DATA_LIST* pList);
    // ---- Preparation helpers (PrepareInstallRun.cpp) ----
    // Fills the copy-file list from the INF files of the devices.
    void GetCopyFileListFromINF(DEVICE_DATA_LIST* pDevices, KCopyFileList* pList);
    // Moves the in-box INF files of the holding folder back into the INF folder.
    void CopyInBuildInfBackToLocation();
    // Puts the folder first in Windows' installation sources and records it (parameters' key) for
    // the removal at the next set-up.
    void SetupRegInstallSource(CString csFolder);
    // Ends the processes that the KILLAPPSLIST lines of the locations' INF files name.
    void KillAnyProcessDefinedInINF(INSTALL_PATH_LIST* pInstallPaths);
    void StartUpdatePackageLog(DEVICE_DATA_LIST* pDevices, SETUP_PARMS* pSetupParms);
    // The parameters the preparation helpers work with (the engine's own).
    SETUP_PARMS* m_pSetupParms = nullptr;

    // ---- Borrowed: members built elsewhere, declared here until they land ----
    int GetParentPaths(const CString& csParentPath, CStringList* pcslParentPath);

    // The device class the collection kept when it found no device.
    CString m_csDeviceClass;

private:
    // Moves the held INF files back when the object goes, whichever object that is.
    struct CInBuildInfReturn {
        CPrepareInstall* pOwner;
        ~CInBuildInfReturn() { pOwner->CopyInBuildInfBackToLocation(); }
    };
    CInBuildInfReturn m_InBuildInfReturn{this};
};

// The holding folder of in-box INF files, below the Windows temporary folder.
#define INBUILD_INF_HOLDING_FOLDER "YOR_INBUILD_INF"
// The folders this program put into Windows' installation sources, as REG_MULTI_SZ under the
// saved-info key.
#define REG_INSTALL_SOURCES_VALUE "RegInstallSources"
