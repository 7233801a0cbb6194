// CFileUtils::RunOnReboot: a start deferred to the next logon. The program's folder is copied to
// a fresh administrators-only folder under the Windows temporary folder (the original may be
// gone by then, e.g. an extraction folder), and an HKLM RunOnce value starts the copy.
#include "foundation/files/CFileUtils.h"

#include "foundation/files/AdminOnlyFolder.h"
#include "foundation/registry/CRegistryKey.h"
#include "foundation/registry/RegistryView.h"
#include "foundation/log/LogScope.h"
#include "foundation/system/SystemTools.h"

#include <ctime>

namespace {

// The names of the copy's folder and of the RunOnce value: this prefix and the time suffix.
#define RUN_ON_REBOOT_NAME "YOR_IROR_"
// The switch that hands the install-application file name to the deferred program.
#define RUN_ON_REBOOT_INSTAPPFN_SWITCH "-3INSTAPPFN="
// A name taken by an earlier folder (or by anyone else) is skipped: at most this many seconds
// after the current time are tried as the suffix.
constexpr int RUN_ON_REBOOT_NAME_TRIES = 16;

// The suffix of a time in seconds since 1970: low and high 32 bits in upper-case hexadecimal.
CString TimeSuffix(ULONGLONG ullSeconds)
{
    CString csSuffix;
    csSuffix.Format("%X%X", static_cast<DWORD>(ullSeconds & 0xFFFFFFFF),
                    static_cast<DWORD>(ullSeconds >> 32));
    return csSuffix;
}

} // namespace

BOOL CFileUtils::RunOnReboot(LPCSTR pszExeName, LPCSTR pszCmdArg, LPCSTR pszInstAppFN)
{
    LOG_SCOPE("CFileUtils::RunOnReboot");
    BOOL bRetVal = FALSE;

    char szWindows[MAX_PATH];
    UINT cchWindows = GetWindowsDirectoryA(szWindows, MAX_PATH);
    if (cchWindows == 0 || cchWindows >= MAX_PATH || pszExeName == NULL ||
        strlen(pszExeName) >= FILEUTILS_PATH_BUFFER) {
        _log.Failure("No Windows folder, or no program path that fits");
        _log.Exit("CFileUtils::RunOnReboot : bRetVal = %d", bRetVal);
        return bRetVal;
    }

    // The program's file name and folder, without quotes and "\..\" steps.
    char szProgram[FILEUTILS_PATH_BUFFER];
    lstrcpynA(szProgram, pszExeName, FILEUTILS_PATH_BUFFER);
    CollapseParentRefs(szProgram);
    CString csProgram = szProgram;
    CString csFileName = csProgram;
    CString csFolder = csProgram;
    int nLast = csProgram.ReverseFind('\\');
    if (nLast >= 0) {
        csFileName = csProgram.Mid(nLast + 1);
        csFolder = csProgram.Left(nLast);
    }
    csFileName.Remove('"');
    csFolder.Remove('"');

    CString csQuotedFN;
    if (pszInstAppFN != NULL && *pszInstAppFN != '\0' && !QuotePathArgument(pszInstAppFN, csQuotedFN)) {
        _log.Failure("Refused install-application file name %s", pszInstAppFN);
        _log.Exit("CFileUtils::RunOnReboot : bRetVal = %d", bRetVal);
        return bRetVal;
    }

    // A fresh folder that nobody else could have prepared.
    ULONGLONG ullNow = static_cast<ULONGLONG>(_time64(NULL));
    CString csSuffix;
    CString csTempFolder;
    BOOL bCreated = FALSE;
    for (int i = 0; i < RUN_ON_REBOOT_NAME_TRIES && !bCreated; ++i) {
        csSuffix = TimeSuffix(ullNow + i);
        csTempFolder.Format("%s\\Temp\\" RUN_ON_REBOOT_NAME "%s", szWindows, csSuffix.GetString());
        bCreated = CreateAdminOnlyFolder(csTempFolder);
    }
    if (!bCreated) {
        _log.Failure("CreateAdminOnlyFolder(%s) : GetLastError() = %d", csTempFolder.GetString(),
                     static_cast<int>(GetLastError()));
        _log.Exit("CFileUtils::RunOnReboot : bRetVal = %d", bRetVal);
        return bRetVal;
    }

    if (!CopyFolderUsingShell(csFolder, csTempFolder) ||
        !IsFileExist(csTempFolder + "\\" + csFileName)) {
        _log.Failure("Failed to copy %s to %s", csFolder.GetString(), csTempFolder.GetString());
        DeleteFolder(csTempFolder, 0);
        _log.Exit("CFileUtils::RunOnReboot : bRetVal = %d", bRetVal);
        return bRetVal;
    }

    CString csCommand;
    csCommand.Format("\"%s\\%s\"", csTempFolder.GetString(), csFileName.GetString());
    if (pszCmdArg != NULL && *pszCmdArg != '\0') {
        csCommand += " ";
        csCommand += pszCmdArg;
    }
    if (!csQuotedFN.IsEmpty())
        csCommand += " " RUN_ON_REBOOT_INSTAPPFN_SWITCH + csQuotedFN;

    CString csRegKeyName = RUN_ON_REBOOT_NAME + csSuffix;
    _log.Detail("csRegKeyName = %s : szExeNameCmdArg = %s", csRegKeyName.GetString(),
                csCommand.GetString());
    CRegistryKey runOnce(HKEY_LOCAL_MACHINE, GetSystemKeyView());
    runOnce.SetBaseKey(REGKEY_RUNONCE_KEY, HKEY_LOCAL_MACHINE, TRUE);
    if (!runOnce.WriteString(csRegKeyName, csCommand)) {
        _log.Failure("Failed to write the RunOnce value %s", csRegKeyName.GetString());
        DeleteFolder(csTempFolder, 0);
        _log.Exit("CFileUtils::RunOnReboot : bRetVal = %d", bRetVal);
        return bRetVal;
    }
    bRetVal = TRUE;
    _log.Exit("CFileUtils::RunOnReboot : bRetVal = %d", bRetVal);
    return bRetVal;
}
