// The first workaround group: only its construction and end are logged.
#include "install/workarounds/CInstallWA1.h"

#include "foundation/log/LogScope.h"

CInstallWA1::CInstallWA1()
{
    LOG_SCOPE("CInstallWA1 :: CInstallWA1");
}

CInstallWA1::~CInstallWA1()
{
    LOG_SCOPE("CInstallWA1 :: ~CInstallWA1");
}
