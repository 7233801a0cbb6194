// The facade's start of the flags operations for one device.
#include "setupfile/facade/CINIFile.h"

#include "foundation/log/LogScope.h"

// The parameters come from the caller and not from m_pInitSetupParms, so an object built with the
// default constructor can run this, as CINIFileFlagOps does. Initialize must come first, since the
// engine call below receives only the status.
DWORD CINIFile::ProcessFlagsOpsINIFile(SETUP_PARMS* pSetupParms, CString csDeviceID, DWORD dwCoinstStatus)
{
    LOG_SCOPE("CINIFile::ProcessFlagsOpsINIFile : dwCoinstStatus = %lu", dwCoinstStatus);
    _log.Line("CINIFile::ProcessFlagsOpsINIFile : csDeviceID= %s", csDeviceID.GetString());
    Initialize(pSetupParms, csDeviceID, 0, NULL);
    const DWORD dwRetVal = KINIFile::ProcessFlagsOpsINIFile(dwCoinstStatus);
    _log.Exit("CINIFile::ProcessFlagsOpsINIFile : dwRetVal = %d", static_cast<int>(dwRetVal));
    return dwRetVal;
}
