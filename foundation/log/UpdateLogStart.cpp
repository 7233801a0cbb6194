// The update log's start and the run log's line when its file is refused.
#include "foundation/log/UpdateLogStart.h"

#include "foundation/log/LogScope.h"
#include "foundation/log/Logger.h"

BOOL StartUpdateLog(LPCSTR pszLogFile, const LOG_INIT_PARMS& parms)
{
    LOG_SCOPE("StartUpdateLog : pszLogFile = %s", pszLogFile != NULL ? pszLogFile : "");
    EnableUpdateLogging();
    Logger* pLog = GetUpdateLogger();
    pLog->SetMakeFolders(TRUE);
    pLog->Init(pszLogFile, parms);
    CString csWhere;
    const DWORD dwRefusal = pLog->GetRefusal(csWhere);
    if (dwRefusal != ERROR_SUCCESS) {
        _log.Failure("update log refused at %s : error %lu", csWhere.GetString(), static_cast<unsigned long>(dwRefusal));
        return FALSE;
    }
    return TRUE;
}
