// The registry-operation phases of an uninstall run, through the uninstall's registry-operations
// object (uninstall/regops/).
#include "uninstall/run/RegOpsPhases.h"

#include "uninstall/regops/CUninstallRegOps.h"

// Forwards the registry phases to one CUninstallRegOps, whose lifetime lets a later call use the
// paths an earlier one read.
struct CRegOpsPhases::Impl {
    explicit Impl(SETUP_PARMS* pSetupParms) : regOps(pSetupParms) {}
    CUninstallRegOps regOps;
};

CRegOpsPhases::CRegOpsPhases(SETUP_PARMS* pSetupParms) : m_pImpl(new Impl(pSetupParms))
{
}

// Defined here because unique_ptr needs the complete Impl to delete it.
CRegOpsPhases::~CRegOpsPhases() = default;

DWORD CRegOpsPhases::ProcessRegOpsDefinedParms(DWORD dwPhase, DEVICE_DATA_LIST* pDeviceList, LPCSTR pszName)
{
    m_pImpl->regOps.ProcessRegOpsDefinedParms(dwPhase, pDeviceList, pszName != NULL ? pszName : "");
    // The answer is 1 while the path list holds an entry.
    return m_pImpl->regOps.m_cslRegOpsPaths.IsEmpty() ? 0 : 1;
}
