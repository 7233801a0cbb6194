// CInf: keeping the files a section is about to put in place from being deleted by a pending
// restart-time operation.
#include "device/inf/CInf.h"

#include "foundation/files/PendingFileRenames.h"
#include "foundation/log/LogScope.h"

#include <string>
#include <vector>

namespace {

// The last component of a stored path ("\??\C:\dir\file" gives "file").
std::wstring LastComponent(const std::wstring& wsPath)
{
    size_t slash = wsPath.find_last_of(L"\\/");
    return slash == std::wstring::npos ? wsPath : wsPath.substr(slash + 1);
}

} // namespace

void CInf::ResetDeleteOnRebootList(KCopyFileList* pList)
{
    LOG_SCOPE("CInf::ResetDeleteOnRebootList");
    std::vector<std::wstring> names;
    KPOSITION pos = pList->GetHeadPosition();
    while (pos != NULL) {
        const KCopyFile* pFile = pList->GetNext(pos);
        if (*pFile->ksSourceName.GetText() != '\0') {
            names.push_back(WidenText(pFile->ksSourceName.GetText()));
        }
    }
    std::vector<PENDING_FILE_RENAME> pairs;
    if (names.empty() || !ReadPendingFileRenames(pairs)) {
        return;
    }
    // Only deletions go, and only of a file of exactly one of these names; a rename, and every
    // other program's entry, stays as it was.
    std::vector<PENDING_FILE_RENAME> kept;
    for (const PENDING_FILE_RENAME& pair : pairs) {
        BOOL bTaken = FALSE;
        if (pair.wsDestination.empty()) {
            std::wstring wsName = LastComponent(pair.wsSource);
            for (const std::wstring& wsListed : names) {
                bTaken = bTaken || lstrcmpiW(wsName.c_str(), wsListed.c_str()) == 0;
            }
        }
        if (bTaken) {
            _log.Detail("Do Not Delete = %s", NarrowText(pair.wsSource).c_str());
        } else {
            kept.push_back(pair);
        }
    }
    if (kept.size() != pairs.size()) {
        WritePendingFileRenames(kept);
    }
}
