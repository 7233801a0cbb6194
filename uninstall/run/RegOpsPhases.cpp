// The registry-operation phases: the uninstall's registry-operations object is not part of this
// build yet, so each phase logs that it did nothing and reports so.
#include "uninstall/run/RegOpsPhases.h"

#include "foundation/log/LogScope.h"

struct CRegOpsPhases::Impl {
};

CRegOpsPhases::CRegOpsPhases(SETUP_PARMS*) : m_pImpl(new Impl)
{
}

CRegOpsPhases::~CRegOpsPhases() = default;

DWORD CRegOpsPhases::ProcessRegOpsDefinedParms(DWORD dwPhase, DEVICE_DATA_LIST*, LPCSTR pszName)
{
    LOG_SCOPE("CUninstallRegOps::ProcessRegOpsDefinedParms : dwMode = %lu, %s", static_cast<unsigned long>(dwPhase),
              pszName != NULL ? pszName : "");
    _log.Failure("the uninstall's registry operations are not available in this build: nothing done");
    return 0;
}
