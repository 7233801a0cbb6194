// The cabinet files that setup INI files name: extraction.
#include "setupfile/CCabFile.h"

#include "foundation/log/LogScope.h"

BOOL CCabFile::ExtractCabFile(LPCSTR pszCabFile, LPCSTR pszCabExtractPath, KCopyFileList* pList)
{
    LOG_SCOPE("CCabFile::ExtractCabFile : pszCabFile = %s, pszCabExtractPath = %s", pszCabFile, pszCabExtractPath);
    (void)pList;
    // Not built yet: a caller must never take a cabinet for extracted.
    _log.Failure("the cabinet extractor is not available: nothing done");
    _log.Exit("CCabFile::ExtractCabFile : bRetVal = 0");
    return FALSE;
}
