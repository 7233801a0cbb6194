// The co-installer's log-switch files in the Windows folder's SYSTEM32 folder.
#include "foundation/log/LogSetup.h"

#include "foundation/files/CFileUtils.h"
#include "foundation/files/HeldFileWrites.h"
#include "foundation/log/LogScope.h"
#include "foundation/core/OwnedHandles.h"
#include "foundation/core/SystemClock.h"

#include <cstring>

namespace {

// In the order in which they are looked for; the detail flag each one stands for.
struct COINST_LOG_SWITCH {
    const char* pszName;
    BOOL bDetail;
};
// FindCoinstLogEnableFile runs through the whole table and lets a later hit overwrite an earlier
// one, so the order decides. With LOGL2DI_COINST.DAT and LOGL2SU_COINST.DAT both present, the
// detail flag ends as FALSE.
const COINST_LOG_SWITCH kSwitchFiles[] = {
    {COINST_LOG_DETAIL_INSTALL, TRUE},
    {COINST_LOG_DETAIL_UNINSTALL, TRUE},
    {COINST_LOG_SUMMARY_INSTALL, FALSE},
    {COINST_LOG_SUMMARY_UNINSTALL, FALSE},
};

// Gives an empty string when the Windows folder cannot be had, so each caller tests for that
// before it touches a file.
CString SwitchFilePath(const char* pszName)
{
    char szWindows[MAX_PATH];
    UINT cch = GetWindowsDirectoryA(szWindows, MAX_PATH);
    // The call returns 0 on failure and, when the buffer is too small, the size it needs; in both
    // cases szWindows holds no usable path.
    if (cch == 0 || cch >= MAX_PATH)
        return CString();
    return CString(szWindows) + COINST_LOG_SWITCH_FOLDER + pszName;
}

} // namespace

void CreateCoinstLogEnableFile(const LOG_INIT_PARMS& parms)
{
    LOG_SCOPE("CreateCoinstLogEnableFile");
    const char* pszName = parms.bDetailLog ? (parms.bInstallMode ? COINST_LOG_DETAIL_INSTALL : COINST_LOG_DETAIL_UNINSTALL)
                                           : (parms.bInstallMode ? COINST_LOG_SUMMARY_INSTALL : COINST_LOG_SUMMARY_UNINSTALL);
    CString csPath = SwitchFilePath(pszName);
    _log.Detail("csPath = %s", csPath.GetString());
    // An empty path opens nothing. CREATE_ALWAYS empties a file left by an earlier run, so the
    // text is not appended to old content.
    CKernelHandle hFile(csPath.IsEmpty() ? INVALID_HANDLE_VALUE
                                         : HeldCreateFile(csPath, GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS));
    if (hFile.IsValid()) {
        DWORD dwWritten = 0;
        WriteFile(hFile.Get(), COINST_LOG_SWITCH_TEXT, static_cast<DWORD>(strlen(COINST_LOG_SWITCH_TEXT)), &dwWritten, NULL);
        // Closed before the pause, so that this handle's sharing mode no longer restricts others
        // when the co-installer looks for the file.
        hFile.Reset();
        ClockSleep(COINST_LOG_SWITCH_PAUSE_MS);
    }
}

BOOL FindCoinstLogEnableFile(BOOL* pbDetail)
{
    LOG_SCOPE("FindCoinstLogEnableFile");
    BOOL bRetVal = FALSE;
    CFileUtils fileUtils;
    for (const COINST_LOG_SWITCH& switchFile : kSwitchFiles) {
        CString csPath = SwitchFilePath(switchFile.pszName);
        if (csPath.IsEmpty() || !fileUtils.IsFileExist(csPath))
            continue;
        _log.Detail("Found %s", csPath.GetString());
        // A caller that only asks whether a switch file exists may pass NULL.
        if (pbDetail != NULL)
            *pbDetail = switchFile.bDetail;
        bRetVal = TRUE;
    }
    _log.Exit("FindCoinstLogEnableFile : bRetVal = %d", bRetVal);
    return bRetVal;
}

void DeleteCoinstLogEnableFiles()
{
    LOG_SCOPE("DeleteCoinstLogEnableFiles");
    for (const COINST_LOG_SWITCH& switchFile : kSwitchFiles) {
        CString csPath = SwitchFilePath(switchFile.pszName);
        if (!csPath.IsEmpty())
            HeldDeleteFile(csPath);
    }
}
