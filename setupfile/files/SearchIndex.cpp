// The maker's folder under the public documents goes before a setup INI file is installed.
#include "setupfile/engine/KINIFile.h"

#include "foundation/files/CFileUtils.h"
#include "foundation/log/LogScope.h"

#include <shlobj.h>

void KINIFile::UninstallSetSearchIndex()
{
    LOG_SCOPE("KINIFile::UninstallSetSearchIndex");
    char szDocuments[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathA(NULL, CSIDL_COMMON_DOCUMENTS, NULL, SHGFP_TYPE_CURRENT, szDocuments))) {
        return;
    }
    const CString csPath = CString(szDocuments) + PUBLIC_DOCUMENTS_MAKER_FOLDER;
    _log.Line("csPath = %s", csPath.GetString());
    CFileUtils().DeleteFolder(csPath, 0);
}
