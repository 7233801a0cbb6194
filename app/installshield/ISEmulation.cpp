// The InstallShield caller's conventions around a run: the silent result file, the folder of the
// setup program that started the run, the reinstall copy test and the Add/Remove refresh.
#include "app/CSetupApp.h"

#include "foundation/core/OwnedHandles.h"
#include "foundation/files/CFileUtils.h"
#include "foundation/log/LogScope.h"
#include "foundation/registry/CRegistryKey.h"
#include "foundation/registry/RegistryViews.h"
#include "foundation/setup/UninstallerRecords.h"
#include "setupfile/custom/FreshINIFile.h"
#include "setupfile/panels/CAddRmv.h"

#include <tlhelp32.h>

#include <set>

namespace {

#define IS_SILENT_RESULT_NAME "setup.log"
#define IS_CALLER_EXE_NAME "SETUP.EXE"
#define IS_CALLER_EXE_TAIL "\\SETUP.EXE"
#define IS_ENGINE_PROCESS "ISBEW64.EXE"
constexpr DWORD REINSTALL_PATH_BUFFER = 500;
constexpr int IS_ENGINE_WAIT_TESTS = 9;
constexpr DWORD IS_ENGINE_WAIT_STEP_MS = 500;
// Deeper than any chain of setup programs that starts this one.
constexpr int CALLER_CHAIN_DEPTH = 16;

// This process's parents, grandparents and so on, as far as they still run.
std::set<DWORD> CallerChain(HANDLE hSnapshot)
{
    std::set<DWORD> chain;
    DWORD dwPid = GetCurrentProcessId();
    for (int nDepth = 0; nDepth < CALLER_CHAIN_DEPTH; ++nDepth) {
        PROCESSENTRY32 entry = {};
        entry.dwSize = sizeof(entry);
        DWORD dwParent = 0;
        for (BOOL bMore = Process32First(hSnapshot, &entry); bMore; bMore = Process32Next(hSnapshot, &entry))
            if (entry.th32ProcessID == dwPid)
                dwParent = entry.th32ParentProcessID;
        if (dwParent == 0 || !chain.insert(dwParent).second)
            break;
        dwPid = dwParent;
    }
    return chain;
}

// The folder of the InstallShield setup program the process runs, when one of its modules is such
// a program outside the product code's own folder; empty otherwise.
CString CallerFolderOf(DWORD dwPid, const CString& csUpperProdCode)
{
    CKernelHandle hModules(CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, dwPid));
    if (!hModules.IsValid() || hModules.Get() == INVALID_HANDLE_VALUE)
        return CString();
    MODULEENTRY32 module = {};
    module.dwSize = sizeof(module);
    for (BOOL bMore = Module32First(hModules.Get(), &module); bMore; bMore = Module32Next(hModules.Get(), &module)) {
        CString csName(module.szModule), csPath(module.szExePath);
        csName.MakeUpper();
        CString csUpperPath = csPath;
        csUpperPath.MakeUpper();
        const int nTail = csUpperPath.Find(IS_CALLER_EXE_TAIL);
        if (csName.Find(IS_CALLER_EXE_NAME) < 0 || nTail < 0 || !CFileUtils().IsMacrovisionFile(csPath.GetString()))
            continue;
        // The InstallShield engine's temporary copy lies in a folder named after the product code.
        if (csUpperPath.Left(nTail).Find(csUpperProdCode.GetString()) >= 0)
            continue;
        return csPath.Left(nTail);
    }
    return CString();
}

} // namespace

void CSetupApp::WriteISSetupLogResult()
{
    SETUP_PARMS& sp = m_SetupParms;
    if (!sp.LogCfgParms.bISLogGiven)
        return;
    LOG_SCOPE("CSetupApp::WriteISSetupLogResult");
    const CString& csGiven = sp.LogCfgParms.csISResultLogPath;
    // Beside the program the caller started: a copy's own folder goes when it ends.
    const CString csFolder = GetStartedFromFolder(sp);
    CString csPath = csFolder + IS_SILENT_RESULT_NAME;
    if (csGiven.Find(':') >= 0)
        csPath = csGiven;
    else if (!csGiven.IsEmpty())
        csPath = csFolder + csGiven;
    const DWORD dwCode = sp.dwHWRetVal != 0 ? sp.dwHWRetVal : sp.nRetVal;
    CString csText;
    csText.Format("[ResponseResult]\r\nResultCode=%d\r\n", static_cast<int>(dwCode));
    // Never written into a file someone made first: its owner could change the answer afterwards.
    if (!WriteFreshAdminOnlyFile(csPath.GetString(), csText))
        return;
    _log.Detail("ResultCode=%d written to %s", static_cast<int>(dwCode), csPath.GetString());
}

void CSetupApp::DetermineISSrcDirPath()
{
    SETUP_PARMS& sp = m_SetupParms;
    LOG_SCOPE("CSetupApp::DetermineISSrcDirPath");
    CKernelHandle hProcesses(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!hProcesses.IsValid() || hProcesses.Get() == INVALID_HANDLE_VALUE) {
        _log.Failure("no process list: %lu", GetLastError());
        return;
    }
    // Any program can be named SETUP.EXE; only one that started this run chooses its folder.
    const std::set<DWORD> callers = CallerChain(hProcesses.Get());
    CString csUpperProdCode = sp.csProdCode;
    csUpperProdCode.MakeUpper();
    PROCESSENTRY32 entry = {};
    entry.dwSize = sizeof(entry);
    for (BOOL bMore = Process32First(hProcesses.Get(), &entry); bMore;
         bMore = Process32Next(hProcesses.Get(), &entry)) {
        CString csExe(entry.szExeFile);
        csExe.MakeUpper();
        if (csExe.Find(IS_CALLER_EXE_NAME) < 0)
            continue;
        const CString csFolder = CallerFolderOf(entry.th32ProcessID, csUpperProdCode);
        if (csFolder.IsEmpty())
            continue;
        if (callers.count(entry.th32ProcessID) == 0) {
            _log.Detail("Passing over %s: process %lu did not start this run", csFolder.GetString(),
                        entry.th32ProcessID);
            continue;
        }
        sp.csISSrcDirPath = csFolder;
        _log.Detail("Adding %s", csFolder.GetString());
    }
}

BOOL CSetupApp::TestIfReInstallEnabled()
{
    LOG_SCOPE("CSetupApp::TestIfReInstallEnabled");
    // Where the install wrote it: under the run's parameter key (the product code's key), in the
    // saved install record's view.
    CRegistryKey key(HKEY_LOCAL_MACHINE, GetSavedInstallRecordView());
    CString csInstallPath;
    const BOOL bRetVal =
        key.ReadBoundedString(m_SetupParms.szParmsRegKey, SAVED_INSTALL_PATH_VALUE, REINSTALL_PATH_BUFFER,
                              csInstallPath) &&
        !csInstallPath.IsEmpty() && CFileUtils().IsFolderExist(csInstallPath);
    _log.Detail("CSetupApp::TestIfReInstallEnabled: bRetVal=%d", bRetVal);
    return bRetVal;
}

void CSetupApp::DoISRefreshARWindows()
{
    LOG_SCOPE("CSetupApp::DoISRefreshARWindows");
    CFileUtils fileUtils;
    for (int nTest = 1; nTest <= IS_ENGINE_WAIT_TESTS; ++nTest) {
        if (!fileUtils.IsProcessRunning(IS_ENGINE_PROCESS))
            break;
        Sleep(IS_ENGINE_WAIT_STEP_MS);
        if (nTest == IS_ENGINE_WAIT_TESTS)
            _log.Detail("Timeout: IsProcessRunning");
    }
    CAddRmv().SendF5ToWindow();
}
