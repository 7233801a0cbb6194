// CInstallRegOps: the install's side of the registry-described operation lists a package brings.
// Before the install it runs the package's setup INI files that name a list root ("REG_OPS_PATH"
// in [Version]), works out whether this is a first install, an upgrade (or reinstall) or a
// downgrade, runs every root through CRegOps for that pass and records it for the uninstall
// (RegOpsPathsRecord.h); after a successful install it runs the same roots again for the matching
// pass. A root that is no product key of its own below "SOFTWARE", or that is too long to be run
// as it is, is neither installed, run nor recorded. The owner keeps one object for both calls.
#pragma once

#include "foundation/setup/DeviceRecords.h"
#include "foundation/setup/SetupParms.h"
#include "framework/CString.h"
#include "framework/CStringList.h"

#include <windows.h>

// ---- The phase word of ProcessRegOpsDefinedParms and GetMode ----
// Before the install: also finds and installs the package's list files.
constexpr DWORD INSTALL_REGOPS_BEFORE = 0x20000000;
// After a successful install.
constexpr DWORD INSTALL_REGOPS_AFTER = 0x40000000;
// The application case: the status comes from the application's Add/Remove entry, the record's
// identifier is the application's; without it the device list gives both.
constexpr DWORD INSTALL_REGOPS_APPLICATION = 0x80000000;
// The identifier text of a call that reuses what the pre-install call found.
#define INSTALL_REGOPS_NO_ID "NULL"

// ---- The install status (m_dwStatusMode) ----
constexpr DWORD INSTALL_REGOPS_STATUS_FIRST = 1;      // nothing of the package installed
constexpr DWORD INSTALL_REGOPS_STATUS_UPDATE = 2;     // installed, the package the same or newer
constexpr DWORD INSTALL_REGOPS_STATUS_DOWNGRADE = 3;  // installed, and newer than the package

// The setup INI files of a package folder: "*.INI", not recursing.
#define INSTALL_REGOPS_INI_PATTERN "*.INI"
// The [Version] key naming a file's list root.
#define INSTALL_REGOPS_PATH_KEY "REG_OPS_PATH"

class CInstallRegOps {
public:
    explicit CInstallRegOps(SETUP_PARMS* pSetupParms);
    CInstallRegOps(const CInstallRegOps&) = delete;
    CInstallRegOps& operator=(const CInstallRegOps&) = delete;

    // One pass. The pre-install pass installs the list files and works out the status; a later
    // pass (no list, identifier "NULL") runs what it found with its status. A pass of 0x2 or 0x20
    // (after a first install or an update) leaves the object as it was built, its identifier aside.
    void ProcessRegOpsDefinedParms(DWORD dwAppCase, DEVICE_DATA_LIST* pDeviceList, const CString& csAppID);
    // The operation word of a phase and status (REGOPS_MODE_*); 0 for neither phase.
    DWORD GetMode(DWORD dwAppCase, DWORD dwAppStatusMode);
    // The status from the first listed device that is present with a readable driver version,
    // compared part by part with the package's; NULL keeps the status as it is.
    DWORD GetDeviceStatusMode(DEVICE_DATA_LIST* pDeviceList);
    // The status from the application's Add/Remove entry (its "-U" command names it as a whole
    // "-I" identifier) and its "DisplayVersion" against the package's; "NULL" keeps it as it is.
    DWORD GetAppStatus(const CString& csAppID);
    // The application's version as the first of the package's setup INI files that names it gives
    // it: the "DisplayVersion" its TASKS section writes beside a value naming the whole "-I"
    // identifier.
    BOOL GetINIAppVersion(const CString& csAppID, CString* pcsAppVersion);
    // Installs every list file of the package folder, appending the roots of those that went in
    // and setting the identifier to the last one's; TRUE when the list holds a root afterwards.
    BOOL InstallRegOpsINIFile(DWORD dwAppCase, DEVICE_DATA_LIST* pDeviceList, const CString* pcsAppID,
                              CStringList* pcslRegOpsPaths, CString* pcsRegOpsID);

    DWORD m_dwStatusMode;
    SETUP_PARMS* m_pSetupParms;
    CStringList m_cslRegOpsPaths;
    CString m_csRegOpsID;
};
