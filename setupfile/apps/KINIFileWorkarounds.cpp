// The InstallShield workarounds of the application launcher (repair argument, remove response
// file, install status from the setup's result file, leftovers on uninstall) and the scheduled-
// task workaround that runs a task created with a start delay once at once.
#include "setupfile/engine/KINIFile.h"

#include "foundation/core/OwnedHandles.h"
#include "foundation/core/SystemClock.h"
#include "foundation/files/CFileUtils.h"
#include "foundation/files/HeldFileWrites.h"
#include "foundation/files/RunWorkFolder.h"
#include "foundation/log/LogScope.h"
#include "foundation/registry/CRegistryKey.h"
#include "foundation/registry/RegistryView.h"
#include "foundation/services/CService.h"
#include "foundation/system/SystemFolders.h"
#include "setupfile/apps/AppLaunchCodes.h"
#include "setupfile/apps/CTaskDefinitionRewrite.h"
#include "setupfile/engine/EnginePlatform.h"
#include "setupfile/engine/GuidText.h"


namespace {

#define IS_SETUP_INI "SETUP.INI"
#define IS_STARTUP_SECTION "Startup"
#define IS_PRODUCT_GUID_KEY "ProductGUID"
// Begins and ends with a backslash: it is appended straight to a Program Files path and followed
// directly by the GUID in braces.
#define IS_CACHE_FOLDER "\\InstallShield Installation Information\\"
#define IS_REPAIR_RESPONSE_FILE "SetupRepair.iss"
// The _OLD spellings are second choices: a loop reaches them only when the newer name is absent
// from the setup's folder.
#define IS_REPAIR_RESPONSE_FILE_OLD "SetupRepare.iss"
#define IS_REMOVE_RESPONSE_FILE "SetupRemove.iss"
#define IS_REMOVE_RESPONSE_FILE_OLD "Uninstsetup.iss"
#define IS_CACHED_RESPONSE_FILE "Setup.iss"
#define IS_RESULT_FILE "SETUP.LOG"
#define IS_RESULT_SECTION "ResponseResult"
#define IS_RESULT_KEY "ResultCode"
#define IS_RESULT_SUCCESS "0"
#define IS_UNINSTALL_KEY "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
#define IS_UNINSTALL_KEY_32 "SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
#define IS_CURRENT_VERSION_KEY "Software\\Microsoft\\Windows\\CurrentVersion"
#define IS_PROGRAM_FILES_VALUE "ProgramFilesDir"
// The result-file switch of a setup's command line, in the order they are looked for.
const char* const kResultFileSwitches[] = {"/F2", "-F2", "/f2", "-f2"};

#define TASK_TOOL "SCHTASKS.EXE"
#define TASK_CREATE "/CREATE"
#define TASK_XML "/XML"
#define TASK_NAME "/TN"
#define TASK_RUN "/RUN"
// Services the task scheduler needs running before a task is created and run.
const char* const kTaskServices[] = {"ZuVedeVar", "RuDazOvu"};
// The launch bits the workaround's own starts do not carry (the co-installer's deferral).
constexpr DWORD TASK_WA_CLEARED_LAUNCH_FLAGS = 0x80000;
// Slept twice: after "/Run", which is started without waiting, and again between "/delete" and the
// command that registers the original task.
constexpr DWORD TASK_WA_WAIT_MS = 1000;
// Results of the task workaround.
constexpr DWORD TASK_WA_NOT_HANDLED = 0;
// Meant to come back as dwPrevRetVal on the next line: it stays in force over other SCHTASKS lines
// until one holds "/RUN".
constexpr DWORD TASK_WA_HANDLED = 1;
constexpr DWORD TASK_WA_SKIP_RUN = 2;
// The rewritten definition: its name in the work folder of the run's own that holds it.
#define TASK_WA_FOLDER_PREFIX "Task"
#define TASK_WA_DEFINITION_NAME "Task.xml"

} // namespace

// Attributes are not looked at, so a folder of that name counts as well.
BOOL KINIFile::ISWAIsFileExist(LPCSTR pszPath)
{
    WIN32_FIND_DATAA data;
    HANDLE hFind = FindFirstFileA(pszPath, &data);
    if (hFind == INVALID_HANDLE_VALUE) {
        return FALSE;
    }
    FindClose(hFind);
    return TRUE;
}

// Splits at the last backslash. "App\Setup.exe" gives the INF path plus "\App\" and the name
// "Setup.exe". Without a backslash ReverseFind gives -1, so Left(0) is empty and Mid(0) is the
// whole text. The base folder ends in a backslash either way, and callers append file names to it
// directly.
void KINIFile::GetISBaseFolder(LPCSTR pszRootPath, CString& csBaseFolder, CString& csSetupName)
{
    const CString csRoot(pszRootPath);
    const int nLast = csRoot.ReverseFind('\\');
    csBaseFolder = CString(GetINFFilePath()) + "\\" + csRoot.Left(nLast + 1);
    csSetupName = csRoot.Mid(nLast + 1);
}

// Asks the platform first and the registry second. csFolder is written only on success.
BOOL KINIFile::GetISProgramFilesFolder(CString& csFolder)
{
    // The 32-bit Program Files folder in either build: where these setups keep their cache.
    char sz32[MAX_PATH] = {};
    char szNative[MAX_PATH] = {};
    if (GetEnginePlatform().pfnGetProgramFilesFolders(sz32, szNative) && sz32[0] != '\0') {
        csFolder = sz32;
        return TRUE;
    }
    // 32-bit Windows has no separate 32-bit folder: its only one is recorded under this name.
    CString csValue;
    // An empty value counts as a failure: with it, the callers' paths would start at
    // "\InstallShield Installation Information\" on the current drive, and one of them deletes
    // what it finds there.
    if (!CRegistryKey(HKEY_LOCAL_MACHINE, Get32BitKeyView())
             .ReadBoundedString(IS_CURRENT_VERSION_KEY, IS_PROGRAM_FILES_VALUE, MAX_PATH, csValue) ||
        csValue.IsEmpty()) {
        return FALSE;
    }
    csFolder = csValue;
    return TRUE;
}

// Reads the GUID from the SETUP.INI next to the setup and builds the product's cache folder from
// it. The result ends in a backslash, ready for a file name, and is set only when TRUE is
// returned.
BOOL KINIFile::GetISProductFolder(const CString& csBaseFolder, CString& csProductFolder)
{
    LOG_SCOPE("KINIFile::GetISProductFolder");
    char szGuid[INI_TEXT_SIZE] = {};
    if (!GetSectionKeyValue(csBaseFolder + IS_SETUP_INI, IS_STARTUP_SECTION, IS_PRODUCT_GUID_KEY, szGuid,
                            sizeof szGuid)) {
        return FALSE;
    }
    // The GUID names a folder that gets a file copied in: nothing else is taken.
    CString csGuid(szGuid);
    // Both spellings are taken, with and without braces. The braces are cut off here, since the
    // path below adds its own, so either form leads to the same folder.
    if (IsGuidText(szGuid, TRUE)) {
        csGuid = csGuid.Mid(1, static_cast<int>(GUID_TEXT_LENGTH));
    } else if (!IsGuidText(szGuid, FALSE)) {
        _log.Failure("ProductGUID = %s is no GUID: taken as missing", szGuid);
        return FALSE;
    }
    CString csProgramFiles;
    if (!GetISProgramFilesFolder(csProgramFiles)) {
        _log.Failure("the 32-bit Program Files folder is not known");
        return FALSE;
    }
    csProductFolder = csProgramFiles + IS_CACHE_FOLDER + "{" + csGuid + "}\\";
    _log.Exit("KINIFile::GetISProductFolder : csProductFolder = %s", csProductFolder.GetString());
    return TRUE;
}

// Applies only when the product's cache folder already holds a setup of the same name. pszCmdArg
// needs room for INI_TEXT_SIZE characters; it is overwritten, not appended to, and stays untouched
// when FALSE is returned.
BOOL KINIFile::ISRepairWA(LPCSTR pszRootPath, LPSTR pszCmdArg)
{
    LOG_SCOPE("KINIFile::ISRepairWA : pszRootPath = %s", pszRootPath);
    CString csBase, csSetupName, csProduct;
    GetISBaseFolder(pszRootPath, csBase, csSetupName);
    BOOL bRetVal = FALSE;
    if (GetISProductFolder(csBase, csProduct) && ISWAIsFileExist(csProduct + csSetupName)) {
        for (LPCSTR pszResponse : {IS_REPAIR_RESPONSE_FILE, IS_REPAIR_RESPONSE_FILE_OLD}) {
            const CString csResponse = csBase + pszResponse;
            if (!ISWAIsFileExist(csResponse)) {
                continue;
            }
            CString csArg;
            // For the base folder "C:\My App\" this gives a blank, then /F1"C:\My
            // App\SetupRepair.iss". The quotes keep a path with blanks in one argument, and no
            // blank stands between the switch and its path.
            csArg.Format(" /F1%c%s%c", '"', csResponse.GetString(), '"');
            // GetLength leaves out the closing zero, so INI_TEXT_SIZE - 1 characters are the most
            // that fit. The older file name is just as long, so trying it after this would gain
            // nothing.
            if (csArg.GetLength() >= static_cast<int>(INI_TEXT_SIZE)) {
                _log.Failure("the repair argument does not fit: %s", csArg.GetString());
                break;
            }
            lstrcpyA(pszCmdArg, csArg);
            _log.Detail("pszCmdArg = %s", pszCmdArg);
            bRetVal = TRUE;
            break;
        }
    }
    _log.Exit("KINIFile::ISRepairWA : bRetVal = %d", bRetVal);
    return bRetVal;
}

// Puts the setup's own removal answers into the cache folder under the name "Setup.iss". Nothing
// is copied when the product GUID or Program Files is unknown.
void KINIFile::ISRemoveWA(LPCSTR pszRootPath)
{
    LOG_SCOPE("KINIFile::ISRemoveWA : pszRootPath = %s", pszRootPath);
    CString csBase, csSetupName, csProduct;
    GetISBaseFolder(pszRootPath, csBase, csSetupName);
    if (!GetISProductFolder(csBase, csProduct)) {
        return;
    }
    const CString csTarget = csProduct + IS_CACHED_RESPONSE_FILE;
    for (LPCSTR pszResponse : {IS_REMOVE_RESPONSE_FILE, IS_REMOVE_RESPONSE_FILE_OLD}) {
        const CString csResponse = csBase + pszResponse;
        if (ISWAIsFileExist(csResponse)) {
            if (!HeldCopyFile(csResponse, csTarget, FALSE)) {
                _log.Failure("CopyFileA %s to %s failed, error = %lu", csResponse.GetString(), csTarget.GetString(),
                             GetLastError());
            }
            // The first response file found settles it, even when its copy failed; the older name
            // is not tried after that.
            return;
        }
    }
}

// Looks for the result code in the SETUP.LOG next to the setup, and only when it is not there in
// the file named by the command line's result-file switch. pszCmdline may be NULL.
BOOL KINIFile::CheckAppInstallStatus(LPCSTR pszRootPath, LPCSTR pszCmdline)
{
    LOG_SCOPE("KINIFile::CheckAppInstallStatus");
    CString csBase, csSetupName;
    GetISBaseFolder(pszRootPath, csBase, csSetupName);
    const CString csCmdline(pszCmdline != NULL ? pszCmdline : "");
    _log.Detail("pszRootPath = %s, pszCmdline = %s", pszRootPath, csCmdline.GetString());
    // Preset to success: unless a lookup puts another text here, a setup that left no result
    // counts as installed.
    char szResultCode[INI_TEXT_SIZE] = IS_RESULT_SUCCESS;
    if (!GetSectionKeyValue(csBase + IS_RESULT_FILE, IS_RESULT_SECTION, IS_RESULT_KEY, szResultCode,
                            sizeof szResultCode)) {
        for (LPCSTR pszSwitch : kResultFileSwitches) {
            const int nSwitch = csCmdline.Find(pszSwitch);
            if (nSwitch < 0) {
                continue;
            }
            // Example: in /s /f2"C:\Temp\r.log" /x the rest after the switch is "C:\Temp\r.log"
            // /x. It is cut at the next slash, then loses its quotes and outer blanks, which
            // leaves C:\Temp\r.log.
            CString csFile = csCmdline.Mid(nSwitch + lstrlenA(pszSwitch));
            int nCut = csFile.Find('/');
            if (nCut < 0) {
                nCut = csFile.Find('-');
            }
            if (nCut >= 0) {
                csFile = csFile.Left(nCut);
            }
            csFile.Remove('"');
            csFile.Trim(" \t");
            if (!csFile.IsEmpty()) {
                GetSectionKeyValue(csFile, IS_RESULT_SECTION, IS_RESULT_KEY, szResultCode, sizeof szResultCode);
            }
            // Only the first switch spelling that occurs is used, also when no file name follows
            // it.
            break;
        }
    }
    _log.Line("KINIFile::CheckAppInstallStatus : szRessultCode = %s", szResultCode);
    // Compared as text, not as a number: "0" is success, while a code such as "-3" gives FALSE.
    const BOOL bRetVal = lstrcmpiA(szResultCode, IS_RESULT_SUCCESS) == 0;
    _log.Exit("KINIFile::CheckAppInstallStatus : bRetVal = %d", bRetVal);
    return bRetVal;
}

// Deletes what a product's uninstall may leave: its key under both Uninstall roots, then its cache
// folder. The registry part does not depend on the Program Files folder being known.
void KINIFile::UninstallInstallShield(DWORD dwFlags)
{
    LOG_SCOPE("KINIFile::UninstallInstallShield : dwFlags = %lu", dwFlags);
    // An empty code must not get further: appended to the paths below it would name the whole
    // Uninstall key and the cache folder shared by all products.
    if ((dwFlags & INI_FLAG_IS_PRODUCT_CODE) == 0 || m_csISProductCode.IsEmpty()) {
        return;
    }
    _log.Detail("m_csISProductCode = %s", m_csISProductCode.GetString());
    // The code names a key tree and a folder tree to delete: only a GUID in braces may.
    if (!IsGuidText(m_csISProductCode, TRUE)) {
        _log.Failure("m_csISProductCode = %s is no GUID in braces: nothing deleted", m_csISProductCode.GetString());
        return;
    }
    // Both Uninstall roots whatever this program's bitness: the native one and the 32-bit one.
    CRegistryKey key(HKEY_LOCAL_MACHINE, GetSystemKeyView());
    const CString csKey1 = CString(IS_UNINSTALL_KEY) + m_csISProductCode;
    _log.Line("RegKey1 = %s", csKey1.GetString());
    key.DeleteKeyTree(csKey1, FALSE, FALSE, TRUE);
    // The 32-bit root is spelled out with Wow6432Node, so the key object opened for the native
    // view serves both deletions.
    const CString csKey2 = CString(IS_UNINSTALL_KEY_32) + m_csISProductCode;
    _log.Line("RegKey2 = %s", csKey2.GetString());
    key.DeleteKeyTree(csKey2, FALSE, FALSE, TRUE);
    CString csProgramFiles;
    if (GetISProgramFilesFolder(csProgramFiles)) {
        const CString csFolder = csProgramFiles + IS_CACHE_FOLDER + m_csISProductCode;
        _log.Line("Folder = %s", csFolder.GetString());
        CFileUtils().DeleteFolder(csFolder, 0);
    }
}

// Steps through a small state that the caller hands back in dwPrevRetVal. Starting at 0, a
// "/CREATE /XML" line that is worked around returns 1, the "/RUN" line after it returns 2, and the
// next SCHTASKS line returns 0. Any other program returns 0 whatever came before.
DWORD KINIFile::CheckForTaskSchedulerDelayWA(LPCSTR pszExeName, LPCSTR pszArgs, DWORD dwFlags,
                                             DWORD dwStartAppTimeOut, DWORD dwPrevRetVal)
{
    LOG_SCOPE("KINIFile::CheckForTaskSchedulerDelayWA : dwPrevRetVal = %lu", dwPrevRetVal);
    CString csExe(pszExeName != NULL ? pszExeName : "");
    const CString csArgs(pszArgs != NULL ? pszArgs : "");
    CString csUpperExe = csExe;
    csUpperExe.MakeUpper();
    CString csUpperArgs = csArgs;
    csUpperArgs.MakeUpper();
    DWORD dwRetVal = TASK_WA_NOT_HANDLED;
    // A search, not a comparison, so the tool is recognised with a full path before it and in any
    // letter case.
    if (csUpperExe.Find(TASK_TOOL) < 0) {
        _log.Exit("KINIFile::CheckForTaskSchedulerDelayWA : dwRetVal = %lu", dwRetVal);
        return dwRetVal;
    }
    _log.Line("KINIFile::CheckForTaskSchedulerDelayWA (SCHTASKS)");
    _log.Detail("(SCHTASKS) pszExeName = %s, pszArgs = %s", csExe.GetString(), csArgs.GetString());
    if (dwPrevRetVal == TASK_WA_HANDLED) {
        // The task has already run once, so its own "/RUN" is answered with the skip code. Other
        // lines keep the state alive for a "/RUN" still to come.
        dwRetVal = csUpperArgs.Find(TASK_RUN) >= 0 ? TASK_WA_SKIP_RUN : TASK_WA_HANDLED;
    } else if (dwPrevRetVal == TASK_WA_SKIP_RUN) {
        dwRetVal = TASK_WA_NOT_HANDLED;
    } else if (dwPrevRetVal != TASK_WA_NOT_HANDLED) {
        dwRetVal = dwPrevRetVal;
    } else if (csUpperArgs.Find(TASK_CREATE) >= 0 && csUpperArgs.Find(TASK_XML) >= 0) {
        dwRetVal = RunTaskWithoutDelay(csExe, csArgs, dwFlags, dwStartAppTimeOut);
    }
    _log.Exit("KINIFile::CheckForTaskSchedulerDelayWA : dwRetVal = %lu", dwRetVal);
    return dwRetVal;
}

// Registers a delay-free copy of the task, runs it, deletes it and then registers the original.
// The caller must have found "/XML" in csArgs, since its position is not checked here. Each
// failure returns before the first start of the tool, so nothing has been registered by then.
DWORD KINIFile::RunTaskWithoutDelay(const CString& csExe, const CString& csArgs, DWORD dwFlags,
                                    DWORD dwStartAppTimeOut)
{
    LOG_SCOPE("KINIFile::RunTaskWithoutDelay");
    CString csUpperArgs = csArgs;
    csUpperArgs.MakeUpper();
    CService service;
    for (LPCSTR pszService : kTaskServices) {
        service.StartAService(pszService);
    }
    const int nXml = csUpperArgs.Find(TASK_XML);
    // Searched from behind "/XML" on, because the file name is taken as the text between the two
    // switches; "/TN" must therefore come second.
    const int nName = csUpperArgs.Find(TASK_NAME, nXml + lstrlenA(TASK_XML));
    if (nName < 0) {
        _log.Failure("no %s after %s", TASK_NAME, TASK_XML);
        return TASK_WA_NOT_HANDLED;
    }
    const int nFileStart = nXml + lstrlenA(TASK_XML);
    // Positions found in the upper-case copy are used on the original text, which keeps the file
    // name's case. In /Create /XML "C:\A\t.xml" /TN "T" the switches stand at 8 and 26, so 14
    // characters from 12 on are taken; without quotes and blanks that is C:\A\t.xml.
    CString csOrigXMLFile = csArgs.Mid(nFileStart, nName - nFileStart);
    csOrigXMLFile.Remove('"');
    csOrigXMLFile.Trim(" \t\r\n");
    _log.Line("(SCHTASKS) csOrigXMLFile = %s", csOrigXMLFile.GetString());

    if (csOrigXMLFile.IsEmpty()) {
        _log.Failure("no definition");
        return TASK_WA_NOT_HANDLED;
    }
    // The tool reads the new definition by name: it lies in a folder only this run can create names
    // in, and goes with it. A definition someone else could plant or edit would register a task
    // under any account.
    CRunWorkFolder work(TASK_WA_FOLDER_PREFIX);
    const CString csNewXMLFile = work.PathOf(TASK_WA_DEFINITION_NAME);
    _log.Line("(SCHTASKS) csNewXMLFile = %s", csNewXMLFile.GetString());
    CKernelHandle hNewFile(work.CreateNewFile(TASK_WA_DEFINITION_NAME));
    if (!hNewFile.IsValid()) {
        _log.Failure("the new definition %s cannot be made, error = %lu", csNewXMLFile.GetString(), GetLastError());
        return TASK_WA_NOT_HANDLED;
    }
    CString csURI;
    const BOOL bRewritten = CTaskDefinitionRewrite::RewriteFile(csOrigXMLFile, hNewFile.Get(), csURI);
    // Closed before the tool is started, so that it does not meet a file still open for writing.
    hNewFile.Reset();
    if (!bRewritten) {
        _log.Failure("no arguments element in %s", csOrigXMLFile.GetString());
        return TASK_WA_NOT_HANDLED;
    }
    _log.Line("(SCHTASKS) szURI = %s", csURI.GetString());
    // The task path becomes an argument of the tool: one that could end its quotes is refused.
    if (csURI.IsEmpty() || csURI.Find('"') >= 0) {
        _log.Failure("the task path is empty or holds a double quote: not run");
        return TASK_WA_NOT_HANDLED;
    }
    // "\Backup" goes in as it is, "\My Backup" in quotes; otherwise the tool would take the part
    // after the blank as a further argument.
    const CString csTaskName = csURI.Find(' ') >= 0 ? "\"" + csURI + "\"" : csURI;
    const DWORD dwLaunch = dwFlags & ~TASK_WA_CLEARED_LAUNCH_FLAGS;

    CString csCreateArgs = csArgs;
    // Only the bare path is exchanged, so quotes around it in the command line now enclose the new
    // path.
    csCreateArgs.Replace(csOrigXMLFile, csNewXMLFile);
    StartAnApp(csExe, csCreateArgs, dwLaunch, dwStartAppTimeOut, NULL);
    // Started without waiting, unlike the other three starts, hence the pause before the task is
    // deleted.
    StartAnApp(csExe, "/Run /TN " + csTaskName, dwLaunch | APP_LAUNCH_NO_WAIT, dwStartAppTimeOut, NULL);
    ClockSleep(TASK_WA_WAIT_MS);
    // "/f" keeps the tool from asking for a confirmation.
    StartAnApp(csExe, "/delete /TN " + csTaskName + " /f", dwLaunch, dwStartAppTimeOut, NULL);
    ClockSleep(TASK_WA_WAIT_MS);
    // The unchanged command comes last, so the task that stays registered is the one with its
    // delay.
    StartAnApp(csExe, csArgs, dwLaunch, dwStartAppTimeOut, NULL);
    _log.Line("KINIFile::CheckForTaskSchedulerDelayWA (SCHTASKS) dwRetVal = %d", static_cast<int>(TASK_WA_HANDLED));
    return TASK_WA_HANDLED;
}
