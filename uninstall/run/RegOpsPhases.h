// The registry-operation phases of an uninstall run: the operations the install recorded, run
// before and after the removal. One object serves both calls of a run.
#pragma once

#include "foundation/setup/DeviceRecords.h"
#include "foundation/setup/SetupParms.h"

#include <windows.h>

#include <memory>

class CRegOpsPhases {
public:
    explicit CRegOpsPhases(SETUP_PARMS* pSetupParms);
    ~CRegOpsPhases();
    CRegOpsPhases(const CRegOpsPhases&) = delete;
    CRegOpsPhases& operator=(const CRegOpsPhases&) = delete;

    // Runs the phase (REGOPS_MODE_UNINSTALL_BEFORE or _AFTER) for the devices of the list (NULL: the paths read before)
    // or the named application ("NULL": none). Non-zero when operations ran.
    DWORD ProcessRegOpsDefinedParms(DWORD dwPhase, DEVICE_DATA_LIST* pDeviceList, LPCSTR pszName);

private:
    struct Impl;
    std::unique_ptr<Impl> m_pImpl;
};
