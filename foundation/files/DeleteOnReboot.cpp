// Deletions left for the next restart: files and folders in use are put on the system's
// restart-time list, and ResetDeleteOnRebootList takes entries off it again for files that are
// being put back in place. The system deletes by name at the restart: a path goes on the list only
// inside an administrators-only tree, where nobody else can put a link in its place meanwhile.
#include "foundation/files/CFileUtils.h"

#include "foundation/files/AdminOnlyTree.h"
#include "foundation/files/FileOperationCodes.h"
#include "foundation/files/PathText.h"
#include "foundation/files/RemovalGuards.h"
#include "foundation/log/LogScope.h"
#include "foundation/files/PendingFileRenames.h"
#include "foundation/core/SystemClock.h"

namespace {

// The text before the last backslash into csPath; FALSE when there is none, or when what is left
// is a drive or no folder that the program may clear away: only parents below a Program Files
// folder are left for the restart, never a user's folder, Program Files itself or anything above.
BOOL CutToRemovableParent(CString& csPath)
{
    int nLast = csPath.ReverseFind('\\');
    if (nLast < 0)
        return FALSE;
    csPath = csPath.Left(nLast);
    return !csPath.IsEmpty() && !IsDriveTop(csPath) && IsBelowProgramFiles(csPath);
}

BOOL ScheduleDeletion(LPCSTR pszPath) { return MoveFileExA(pszPath, NULL, MOVEFILE_DELAY_UNTIL_REBOOT); }

// Puts the path on the list only inside an administrators-only tree; anywhere else a user could
// swap it for a link before the restart, and it is logged and left.
BOOL ScheduleInsideAdminOnlyTree(CLogScope& log, LPCSTR pszPath)
{
    if (!IsNameInsideAdminOnlyTree(pszPath)) {
        log.Failure("not left for the restart, outside an administrators-only folder : %s", pszPath);
        return FALSE;
    }
    return ScheduleDeletion(pszPath);
}

std::wstring UpperText(const std::wstring& ws)
{
    std::wstring wsUpper = ws;
    if (!wsUpper.empty())
        CharUpperBuffW(&wsUpper[0], static_cast<DWORD>(wsUpper.size()));
    return wsUpper;
}

} // namespace

BOOL CFileUtils::DeletePathOnReboot(const CString& csPath) { return DeletePathOnReboot(csPath.GetString()); }

BOOL CFileUtils::DeletePathOnReboot(LPCSTR pszPath)
{
    LOG_SCOPE("CFileUtils::DeletePathOnReboot : %s", pszPath != NULL ? pszPath : "");
    if (pszPath == NULL || !IsFileExist(pszPath) || !ScheduleInsideAdminOnlyTree(_log, pszPath)) {
        _log.Exit("CFileUtils::DeletePathOnReboot : %d", FALSE);
        return FALSE;
    }
    // The folders above go too when the file's removal leaves them empty at the restart (the
    // system skips those that still hold something), as far as they are the program's own.
    CString csFolder = pszPath;
    while (CutToRemovableParent(csFolder)) {
        ClockSleep(FILEOPS_POLL_MS);
        if (!ScheduleInsideAdminOnlyTree(_log, csFolder))
            break;
    }
    _log.Exit("CFileUtils::DeletePathOnReboot : %d", TRUE);
    return TRUE;
}

BOOL CFileUtils::DeleteFolderOnReboot(const CString& csFolder)
{
    LOG_SCOPE("CFileUtils::DeleteFolderOnReboot : %s", csFolder.GetString());
    BOOL bRetVal = FALSE;
    CString csBuffer = csFolder;
    while (!csBuffer.IsEmpty() && !IsDriveTop(csBuffer)) {
        _log.Detail("csBuffer = %s", csBuffer.GetString());
        if (!IsFolderExist(csBuffer) || !ScheduleInsideAdminOnlyTree(_log, csBuffer))
            break;
        _log.Detail("Set for Delete on Reboot = %s", csBuffer.GetString());
        bRetVal = TRUE;
        if (!CutToRemovableParent(csBuffer))
            break;
    }
    _log.Exit("CFileUtils::DeleteFolderOnReboot : %d", bRetVal);
    return bRetVal;
}

void CFileUtils::ResetDeleteOnRebootList(CStringList& cslPaths)
{
    LOG_SCOPE("CFileUtils::ResetDeleteOnRebootList");
    _log.Exit("CFileUtils::ResetDeleteOnRebootList");
    std::vector<PENDING_FILE_RENAME> pairs;
    if (!ReadPendingFileRenames(pairs))
        return;

    std::vector<std::wstring> upperPaths;
    std::vector<CString> paths;
    for (POSITION pos = cslPaths.GetHeadPosition(); pos != NULL;) {
        const CString& csPath = cslPaths.GetNext(pos);
        // An empty path would be contained in every entry and empty the whole list.
        if (csPath.IsEmpty())
            continue;
        upperPaths.push_back(UpperText(WidenText(csPath)));
        paths.push_back(csPath);
    }

    std::vector<PENDING_FILE_RENAME> kept;
    for (const PENDING_FILE_RENAME& pair : pairs) {
        const std::wstring wsStrings[2] = {UpperText(pair.wsSource), UpperText(pair.wsDestination)};
        BOOL bMarked = FALSE;
        for (const std::wstring& wsString : wsStrings) {
            for (size_t i = 0; i < upperPaths.size(); ++i) {
                if (wsString.find(upperPaths[i]) != std::wstring::npos) {
                    _log.Detail("Do Not Delete = %s", paths[i].GetString());
                    bMarked = TRUE;
                }
            }
        }
        if (!bMarked)
            kept.push_back(pair);
    }
    if (kept.size() != pairs.size() && !WritePendingFileRenames(kept))
        _log.Failure("Failed to write " PENDING_RENAMES_VALUE);
}
