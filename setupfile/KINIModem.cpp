// The modem base's start for one device, until its steps are built.
#include "setupfile/KINIModem.h"

#include "foundation/log/LogScope.h"

void KINIModem::Initialize(LPCSTR pszDeviceID)
{
    LOG_SCOPE("KINIModem::Initialize : pszDeviceID = %s", pszDeviceID);
    _log.Failure("KINIModem::Initialize : not available in this build, nothing done");
}
