// The uninstall's answers for a run of the program's stand-in copy.
#include "uninstall/run/StandInCopy.h"

#include "foundation/files/FileList.h"
#include "foundation/log/LogScope.h"
#include "foundation/setup/SetupBits.h"
#include "foundation/setup/UninstallerRecords.h"
#include "framework/CStringList.h"
#include "uninstall/alternate/UninstallEntryWalk.h"

namespace {

#define STAND_IN_SETUP_FILE_PATTERN "*.INI"

} // namespace

BOOL IsStandInPreInstallUninstall(CLogScope& log, const SETUP_PARMS& sp)
{
    const ULONGLONG ullPreInstall = sp.dwSetupConfig & (NORMAL_PREINSTALL_UNINSTALL | FORCE_PREINSTALL_UNINSTALL);
    if (ullPreInstall == 0 || sp.csStandInFor.IsEmpty())
        return FALSE;
    log.Failure("this run stands in for %s, in a folder a user can write: the pre-install's packages lie beside the "
                "program its Add/Remove entry starts, and none is read here, so nothing is removed: the "
                "pre-install's launcher, its Run value, its Add/Remove entry and the saved record stay",
                sp.csStandInFor.GetString());
    // When both pre-install bits are set, the normal ID wins.
    const LPCSTR pszID = (ullPreInstall & NORMAL_PREINSTALL_UNINSTALL) ? PREINSTALL_ID_NORMAL : PREINSTALL_ID_FORCED;
    // A result of 0 means no entry command was logged, so the log says that instead.
    if (LogPreInstallEntryCommands(log, pszID) == 0)
        log.Line("no Add/Remove entry of a pre-install (\"-I%s\") is recorded: there is no pre-install to take back",
                 pszID);
    return TRUE;
}

BOOL IsStandInWithoutSetupFiles(CLogScope& log, const SETUP_PARMS& sp, LPCSTR pszFolder)
{
    if (sp.csStandInFor.IsEmpty())
        return FALSE;
    CString csPattern(pszFolder);
    // "C:\Setup" becomes "C:\Setup\*.INI"; a folder that already ends in a backslash gets no
    // second one.
    if (!csPattern.IsEmpty() && csPattern[csPattern.GetLength() - 1] != '\\')
        csPattern += '\\';
    CStringList files;
    GetFileList(files, csPattern + STAND_IN_SETUP_FILE_PATTERN, FALSE, TRUE, TRUE);
    // A single match is enough to let the application's uninstall go on.
    if (!files.IsEmpty())
        return FALSE;
    log.Failure("this run stands in for %s, in a folder a user can write, and its own folder %s holds no setup INI "
                "file: the application's uninstall would run none, so its install section, its list roots with "
                "their record and the saved record stay for the uninstall of the installed program",
                sp.csStandInFor.GetString(), pszFolder);
    return TRUE;
}
