// The forced pre-install's Run value: built from parts that are checked one by one, since it is
// started elevated at every log-on of any user for as long as the device stays missing.
#include "install/handover/PreInstallRunValue.h"

#include "foundation/files/RemovalGuards.h"
#include "foundation/files/TempInstallCopy.h"
#include "foundation/log/LogScope.h"
#include "foundation/registry/CRegistryKey.h"
#include "foundation/registry/RegistryViews.h"
#include "foundation/system/SystemFolders.h"
#include "foundation/system/SystemTools.h"
#include "install/engine/CInstall.h"
#include "install/engine/InstallAppServices.h"

namespace {

BOOL HasControlCharacter(const CString& csText)
{
    for (int i = 0; i < csText.GetLength(); ++i) {
        if ((unsigned char)csText[i] < 0x20 || csText[i] == 0x7F)
            return TRUE;
    }
    return FALSE;
}

// The switch's start in the line at or after nFrom: "-" or "/" at the line's start or after a
// blank, the name in any case, then the end, a blank or "=". -1 for none.
int FindSwitch(const CString& csUpperLine, LPCSTR pszSwitch, int nFrom)
{
    const int nName = lstrlenA(pszSwitch);
    for (int nPos = nFrom; nPos + nName < csUpperLine.GetLength(); ++nPos) {
        const char ch = csUpperLine[nPos];
        if ((ch != '-' && ch != '/') || (nPos > 0 && csUpperLine[nPos - 1] != ' '))
            continue;
        if (strncmp(csUpperLine.GetString() + nPos + 1, pszSwitch, nName) != 0)
            continue;
        const int nEnd = nPos + 1 + nName;
        if (nEnd == csUpperLine.GetLength() || csUpperLine[nEnd] == ' ' || csUpperLine[nEnd] == '=')
            return nPos;
    }
    return -1;
}

} // namespace

CString GetPreInstallRunValueName()
{
    CString csName;
    csName.Format(PREINSTALL_RUN_VALUE_FORMAT, PREINSTALL_RUN_ID);
    return csName;
}

CString GetPostRestartCommandLine(const CString& csCmdLine)
{
    CString csLine = csCmdLine;
    CString csValue;
    while (TakeOptionalSwitch(csLine, PREINSTALL_PARENT_PATH_SWITCH, csValue)) {
    }
    csLine.Trim();
    CString csUpper = csLine;
    csUpper.MakeUpper();
    for (int nPos = FindSwitch(csUpper, PREINSTALL_CONTINUED_SWITCH, 0); nPos >= 0;
         nPos = FindSwitch(csUpper, PREINSTALL_CONTINUED_SWITCH, nPos + 1)) {
        csLine.Delete(nPos + 1, lstrlenA(PREINSTALL_CONTINUED_SWITCH));
        csLine.Insert(nPos + 1, PREINSTALL_POST_REGRUN_SWITCH);
        csUpper = csLine;
        csUpper.MakeUpper();
    }
    return csLine;
}

BOOL BuildPreInstallRunData(const CString& csLauncher, const CString& csProgram, const CString& csCmdLine,
                            CString& csData)
{
    LOG_SCOPE("BuildPreInstallRunData");
    csData.Empty();
    CString csQuotedLauncher;
    if (!QuotePathArgument(csLauncher, csQuotedLauncher) || HasControlCharacter(csLauncher)) {
        _log.Failure("the launcher path %s cannot be carried", csLauncher.GetString());
        return FALSE;
    }
    // The launcher takes the program's path up to the first separator.
    if (csProgram.IsEmpty() || csProgram.Find('"') >= 0 || csProgram.Find(PREINSTALL_RUN_PROGRAM_END) >= 0 ||
        HasControlCharacter(csProgram)) {
        _log.Failure("the program path %s cannot be carried", csProgram.GetString());
        return FALSE;
    }
    // The launcher replays the line up to the marker as it stands; a line end would cut it.
    if (HasControlCharacter(csCmdLine)) {
        _log.Failure("the command line holds control characters: not carried into the Run value");
        return FALSE;
    }
    csData.Format("%s %s%c%s -%s", csQuotedLauncher.GetString(), csProgram.GetString(), PREINSTALL_RUN_PROGRAM_END,
                  csCmdLine.GetString(), PREINSTALL_RUN_MARKER);
    return TRUE;
}

BOOL IsTrustedRunProgramPath(const CString& csPath, const CString& csTempCopyRoot)
{
    CString csFull;
    if (GetFileAttributesA(csPath) == INVALID_FILE_ATTRIBUTES || !GetCanonicalPath(csPath, csFull))
        return FALSE;
    if (IsBelowProgramFiles(csFull))
        return TRUE;
    CString csRoot;
    return !csTempCopyRoot.IsEmpty() && IsOwnTempInstallCopy(csTempCopyRoot) &&
           GetCanonicalPath(csTempCopyRoot, csRoot) && IsPathBelow(csFull, csRoot);
}

BOOL WritePreInstallRunValue(const SETUP_PARMS& sp, const CString& csTempCopyRoot)
{
    LOG_SCOPE("WritePreInstallRunValue");
    CString csSetupFolder(sp.szSetupSrcDir);
    if (csSetupFolder.IsEmpty()) {
        _log.Failure("no setup folder: no Run value");
        return FALSE;
    }
    if (csSetupFolder.Right(1) != "\\")
        csSetupFolder += "\\";
    const CString csLauncher = csSetupFolder + PREINSTALL_LAUNCHER_FILE;
    const CString csProgram = GetModulePath();
    // Whatever lies there runs with full rights at the next log-on: a folder ordinary users can
    // write to would hand those rights to them.
    if (!IsTrustedRunProgramPath(csLauncher, csTempCopyRoot) || !IsTrustedRunProgramPath(csProgram, csTempCopyRoot)) {
        _log.Failure("%s or %s is missing or lies outside Program Files and this run's package copy: no Run value",
                     csLauncher.GetString(), csProgram.GetString());
        return FALSE;
    }
    CString csData;
    if (!BuildPreInstallRunData(csLauncher, csProgram, GetPostRestartCommandLine(sp.csCmdLine), csData))
        return FALSE;
    const CString csName = GetPreInstallRunValueName();
    _log.Line("Run Registry : csRegValueName = %s, csArg = %s", csName.GetString(), csData.GetString());
    CRegistryKey registry(HKEY_LOCAL_MACHINE, GetProgramOwnView());
    registry.CreateKey(RUN_KEY);
    if (!registry.WriteValue(RUN_KEY, csName, csData.GetString(), REG_SZ, (DWORD)csData.GetLength() + 1)) {
        _log.Failure("FAILED WriteValue: HKLM\\%s %s", RUN_KEY, csName.GetString());
        return FALSE;
    }
    return TRUE;
}

BOOL DeletePreInstallRunValue()
{
    LOG_SCOPE("DeletePreInstallRunValue");
    const CString csName = GetPreInstallRunValueName();
    CRegistryKey registry(HKEY_LOCAL_MACHINE, GetProgramOwnView());
    if (!registry.IsValueNamePresent(RUN_KEY, csName))
        return TRUE;
    if (!registry.DeleteValue(RUN_KEY, csName)) {
        _log.Failure("FAILED DeleteValue: HKLM\\%s %s", RUN_KEY, csName.GetString());
        return FALSE;
    }
    return TRUE;
}
