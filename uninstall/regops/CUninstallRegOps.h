// CUninstallRegOps: the uninstall's side of the registry-described operation lists an install
// recorded. It finds the record of what is being uninstalled (the key "RegOpsPaths" below
// "Software\YOR\<identifier>", one REG_SZ value per list root), runs every recorded root through
// CRegOps before and after the removal, and after the second pass deletes the roots and the
// record. A recorded root is run and deleted only when it is a product's key below "SOFTWARE"
// (IsRunnableRegOpsPath, the rule the install records by); others are logged and passed over. The
// owner keeps one object for both of its calls.
#pragma once

#include "foundation/regops/RegOpsPathsRecord.h"
#include "foundation/setup/DeviceRecords.h"
#include "foundation/setup/SetupParms.h"
#include "framework/CString.h"
#include "framework/CStringList.h"

#include <windows.h>

#include <vector>

// The phases of ProcessRegOpsDefinedParms: REGOPS_MODE_UNINSTALL_BEFORE (4) or
// REGOPS_MODE_UNINSTALL_AFTER (8), with this bit in the application case (the identifier is the
// caller's; without it the device list gives it).
constexpr DWORD UNINSTALL_REGOPS_APPLICATION = 0x80000000;
// The identifier text the uninstall run passes in the device case.
#define UNINSTALL_REGOPS_NO_ID "NULL"

class CUninstallRegOps {
public:
    // The roots are looked for in the views the setup INI lines land in (GetSetupFileLinesViews).
    explicit CUninstallRegOps(SETUP_PARMS* pSetupParms);
    // The roots are looked for in the given views, the first also the view of a root found in none.
    CUninstallRegOps(SETUP_PARMS* pSetupParms, const std::vector<REGSAM>& vLinesViews);
    CUninstallRegOps(const CUninstallRegOps&) = delete;
    CUninstallRegOps& operator=(const CUninstallRegOps&) = delete;

    // One phase. The application case and, with a list, the device case read the record afresh
    // (the first device on the system, SetupStatus 10 to 12, whose record names a root); without
    // a list the roots the earlier call read are used. Each root runs once per phase, in record
    // order; after phase 8 the roots and the record are deleted.
    void ProcessRegOpsDefinedParms(DWORD dwPhase, DEVICE_DATA_LIST* pkDeviceDataList, const CString& csIdentifier);
    // Appends the record's roots that may be run to the list, in the registry's order; TRUE when
    // the record named at least one root (refused ones included).
    BOOL GetRegOpsPaths(const CString& csIdentifier, CStringList* pcslRegOpsPaths);
    // Deletes each listed root (with its emptied parents), then the identifier's record.
    void DeleteRegOpsRegistryEntries(const CString* pcsIdentifier, CStringList* pcslRegOpsPaths);
    // The views of the given ones that hold a recorded root, in their order: where this program's
    // INF installer writes the setup INI lines, and where the 64-bit installer an install was
    // handed over to wrote them. A root in both is run and deleted in both.
    static std::vector<REGSAM> RegOpsRootViews(const CString& csPath, const std::vector<REGSAM>& views);

    SETUP_PARMS* m_pSetupParms;
    CStringList m_cslRegOpsPaths;
    CString m_csRegOpsID;
    std::vector<REGSAM> m_vLinesViews;
};
