// The quick test of the instance counts: is a running executable a copy of this program?
#include "foundation/process/ProcessControl.h"

#include "foundation/log/LogScope.h"
#include "foundation/versions/VersionBlock.h"
#include "foundation/versions/VersionTexts.h"

BOOL IsThisTheYOR(LPCSTR szFileName)
{
    if (szFileName == NULL)
        return FALSE;
    CString csUpper(szFileName);
    if (csUpper.MakeUpper().Find(".EXE") < 0)
        return FALSE;
    CVersionBlock block;
    LPCSTR pszDescription = NULL;
    UINT nLength = 0;
    if (!block.Load(szFileName) ||
        !block.QueryStringInBlock(OWN_VERSION_LANGUAGE_BLOCK, VERSION_FILE_DESCRIPTION, &pszDescription, &nLength))
        return FALSE;
    CString csDescription(pszDescription, static_cast<int>(nLength));
    BOOL bRetVal = FALSE;
    for (int i = 0; i < OWN_COPY_DESCRIPTION_COUNT; ++i) {
        if (csDescription.CompareNoCase(OWN_APP_DESCRIPTIONS[i]) == 0)
            bRetVal = TRUE;
    }
    // Called for every process of every walk: only a recognised copy is worth a log line.
    if (bRetVal) {
        LOG_SCOPE("IsThisTheYOR : szFileName = %s", szFileName);
        _log.Exit("IsThisTheYOR : bRetVal = %d", bRetVal);
    }
    return bRetVal;
}
