// The one-shot runs: each does one small job for another program (the co-installer, an MSI or
// InstallShield uninstall, a RunOnce entry, the deferred application starts) and ends the run.
#include "app/CSetupApp.h"

#include "foundation/core/OwnedHandles.h"
#include "foundation/core/SystemClock.h"
#include "foundation/files/CFileUtils.h"
#include "foundation/files/FileOperationCodes.h"
#include "foundation/files/PathText.h"
#include "foundation/files/RemovalGuards.h"
#include "foundation/launch/SpawnAnotherYOR.h"
#include "foundation/launch/SpawnAppCodes.h"
#include "foundation/log/LogScope.h"
#include "foundation/registry/CRegistryKey.h"
#include "foundation/registry/RegistryView.h"
#include "foundation/registry/RegistryViews.h"
#include "foundation/setup/RetValBits.h"
#include "foundation/system/SystemFolders.h"
#include "setupfile/facade/CINIFile.h"

#include <tlhelp32.h>

#include <cstdlib>

namespace {

#define RQI_BYPASS_KEY "Software\\RQIByPass"
#define RQI_BYPASS_VALUE "RQIByPass"
#define MSI_CLEANUP_SWITCH "MSI_CLEANUP"
#define FROM_SETUP_MSICLEANUP_ARGS " -FROM_SETUP_MSICLEANUP "
#define MSIEXEC_IMAGE_NAME "MSIEXEC.EXE"
// The clean-up waits for the calling MSI uninstall's two MSIEXEC processes to end.
constexpr int MSIEXEC_PROCESSES_OF_AN_UNINSTALL = 2;
constexpr DWORD MSI_WAIT_STEP_MS = 500;
constexpr DWORD MSI_WAIT_LIMIT_MS = 5000;
#define UNINSTALL_ENTRIES_KEY "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall"
#define MSI_UNINSTALL_STRING_START "MSIEXEC.EXE"
#define USER_PRODUCTS_KEY "\\Software\\Microsoft\\Installer\\Products"
#define STORED_UNINSTALLER_KEY "Software\\Tlvr_Yor_Parms"
#define UNINSTALL_PATH_VALUE "UninstallPath"
#define UNINSTALL_CMDLINE_VALUE "UninstallCmdline"
constexpr DWORD UNINSTALL_VALUE_SIZE = 260;
#define IS_UNINSTALL_ARGS_FORMAT "-NAPP_MODE -CBIS -PRODCODE=\"%s\" -S %s"
#define MSI_UNINSTALL_ARGS_FORMAT "%s -S"
#define REBOOT_VALUE "Reboot"
#define RUN_ONCE_KEY "SOFTWARE\\YORRO"
#define RUN_ONCE_ENTRY_MARK "ID_"
constexpr DWORD RUN_ONCE_VALUE_SIZE = 500;
constexpr DWORD RUN_ONCE_TIME_OUT_MS = 90000;

// The recorded uninstaller of a key: both values present and not empty.
BOOL ReadStoredUninstaller(CRegistryKey& key, LPCSTR pszKey, CString& csPath, CString& csCmdLine)
{
    if (!key.ReadBoundedString(pszKey, UNINSTALL_PATH_VALUE, UNINSTALL_VALUE_SIZE, csPath) ||
        !key.ReadBoundedString(pszKey, UNINSTALL_CMDLINE_VALUE, UNINSTALL_VALUE_SIZE, csCmdLine))
        return FALSE;
    csPath.Remove('"');
    csPath.Trim();
    return !csPath.IsEmpty();
}

// The folder name of "MSI_CLEANUP": one non-empty name that cannot reach outside its folder.
BOOL IsSingleFolderName(const CString& csName)
{
    return !csName.IsEmpty() && csName.FindOneOf("\\/:") < 0 && csName.Find("..") < 0;
}

} // namespace

BOOL CSetupApp::SetRQIBypass(LPCSTR pszCmdLine)
{
    CString csLine(pszCmdLine);
    csLine.MakeUpper();
    csLine.Remove(' ');
    csLine.Trim();
    DWORD dwBypass = 1;
    int nPos = csLine.Find("-BP=");
    if (nPos < 0)
        nPos = csLine.Find("/BP=");
    if (nPos >= 0)
        dwBypass = strtoul(csLine.Mid(nPos + 4).SpanIncluding("0123456789"), NULL, 10);
    CRegistryKey key(HKEY_LOCAL_MACHINE, GetSystemKeyView());
    if (dwBypass != 0) {
        key.CreateKey(RQI_BYPASS_KEY);
        key.WriteValue(RQI_BYPASS_KEY, RQI_BYPASS_VALUE, &dwBypass, REG_DWORD, sizeof(dwBypass));
    } else {
        // An emptied key goes with its emptied parents.
        key.DeleteValue(RQI_BYPASS_KEY, RQI_BYPASS_VALUE);
    }
    return TRUE;
}

void CSetupApp::RunMSICleanup(const CString& csCmdLine)
{
    // The second instance outlives the MSI uninstall that started this one.
    CFileUtils fu;
    fu.SpawnApp(m_csProgramPath, FROM_SETUP_MSICLEANUP_ARGS + csCmdLine, FALSE, FALSE, 0, SPAWNAPP_SHOW_NORMAL, 0);
}

int CSetupApp::CountMsiexecProcesses()
{
    CKernelHandle hSnapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!hSnapshot.IsValid())
        return 0;
    int nCount = 0;
    PROCESSENTRY32 entry = {};
    entry.dwSize = sizeof(entry);
    for (BOOL bMore = Process32First(hSnapshot.Get(), &entry); bMore; bMore = Process32Next(hSnapshot.Get(), &entry)) {
        CString csName(entry.szExeFile);
        csName.MakeUpper();
        if (csName.Find(MSIEXEC_IMAGE_NAME) >= 0)
            ++nCount;
    }
    return nCount;
}

void CSetupApp::DoMSICleanup(const CString& csCmdLine)
{
    const int nFirst = CountMsiexecProcesses();
    ClockSleep(MSI_WAIT_STEP_MS);
    int nNow = CountMsiexecProcesses();
    for (DWORD dwWaited = MSI_WAIT_STEP_MS; nNow != nFirst - MSIEXEC_PROCESSES_OF_AN_UNINSTALL && dwWaited <= MSI_WAIT_LIMIT_MS;
         dwWaited += MSI_WAIT_STEP_MS) {
        ClockSleep(MSI_WAIT_STEP_MS);
        nNow = CountMsiexecProcesses();
    }

    CString csLine(csCmdLine);
    CString csValue;
    if (!GetSwitchValue(csLine, MSI_CLEANUP_SWITCH, SWITCH_VALUE_OPTIONAL, csValue, FALSE))
        return;
    if (!csValue.IsEmpty() && csValue[0] == '=')
        csValue = csValue.Mid(1);
    csValue.Trim();
    CString csFolderName, csDisplayName;
    const int nBlank = csValue.Find(' ');
    if (nBlank >= 0) {
        csFolderName = csValue.Left(nBlank);
        csDisplayName = csValue.Mid(nBlank + 1);
        csDisplayName.Trim();
    }

    LOG_SCOPE("CSetupApp::DoMSICleanup");
    char szTemp[MAX_PATH] = {};
    if (IsSingleFolderName(csFolderName) && GetWindowsTempFolder(szTemp, MAX_PATH, FALSE)) {
        CString csFolder = CString(szTemp) + csFolderName;
        // Only a folder below the Windows temporary folder, reached by no link, is deleted.
        if (IsInsideWindowsTempFolder(csFolder)) {
            CFileUtils fu;
            fu.DeleteFolder(csFolder, 0);
        } else {
            _log.Failure("%s is not below the Windows temporary folder: not deleted", csFolder.GetString());
        }
    } else {
        _log.Failure("no single folder name in \"%s\": no folder deleted", csValue.GetString());
    }
    if (csDisplayName.IsEmpty())
        return;

    // The MSI's Add/Remove entry is hidden by its name.
    CRegistryKey uninstall(HKEY_LOCAL_MACHINE, GetRunningProgramView());
    CStringList cslEntries;
    uninstall.GetSubKeyList(UNINSTALL_ENTRIES_KEY, cslEntries);
    for (POSITION pos = cslEntries.GetHeadPosition(); pos != NULL;) {
        const CString csEntry = CString(UNINSTALL_ENTRIES_KEY "\\") + cslEntries.GetNext(pos);
        CString csName, csUninstallString;
        if (uninstall.ReadString(csEntry, "DisplayName", csName) <= 0 || csName.CompareNoCase(csDisplayName) != 0)
            continue;
        uninstall.ReadString(csEntry, "UninstallString", csUninstallString);
        csUninstallString.MakeUpper();
        csUninstallString.Trim();
        if (csUninstallString.Find(MSI_UNINSTALL_STRING_START) == 0)
            uninstall.DeleteValue(csEntry, "DisplayName");
    }

    // The product's registration of each user: the first product of that name.
    CRegistryKey users(HKEY_USERS, GetRunningProgramView());
    for (DWORD dwIndex = 0;; ++dwIndex) {
        char szUser[REGKEY_MAX_ENUM_NAME + 1] = {};
        DWORD cchUser = sizeof(szUser);
        if (RegEnumKeyExA(HKEY_USERS, dwIndex, szUser, &cchUser, NULL, NULL, NULL, NULL) != ERROR_SUCCESS)
            break;
        const CString csProducts = CString(szUser) + USER_PRODUCTS_KEY;
        CStringList cslProducts;
        users.GetSubKeyList(csProducts, cslProducts);
        for (POSITION pos = cslProducts.GetHeadPosition(); pos != NULL;) {
            const CString csProduct = csProducts + "\\" + cslProducts.GetNext(pos);
            CString csName;
            if (users.ReadString(csProduct, "ProductName", csName) > 0 && csName.CompareNoCase(csDisplayName) == 0) {
                users.DeleteKeyTree(csProduct, FALSE, FALSE, TRUE);
                break;
            }
        }
    }
}

DWORD CSetupApp::DoISUninstall(const CString& csCmdLine)
{
    SETUP_PARMS& sp = m_SetupParms;
    CString csLine(csCmdLine);
    CString csCode;
    if (!GetSwitchValue(csLine, "PRODCODE", SWITCH_VALUE_REQUIRED, csCode, FALSE))
        return RETVAL_FAILURE;
    csCode.Remove('"');
    csCode.Trim();
    // The code names a key and goes into a command line: one plain key name only.
    if (!IsProdCodeName(csCode))
        return RETVAL_FAILURE;
    const CString csKey = "SOFTWARE\\" + csCode;
    CRegistryKey key(HKEY_LOCAL_MACHINE, GetStoredUninstallerView());
    CString csPath, csUninstallCmdLine;
    if (!ReadStoredUninstaller(key, csKey, csPath, csUninstallCmdLine))
        return RETVAL_FAILURE;
    // The product's results of an earlier run live in the view of the results.
    CRegistryKey results(HKEY_LOCAL_MACHINE, GetParmsResultView());
    results.DeleteValue(csKey, EXIT_CODE_VALUE);
    results.DeleteValue(csKey, REBOOT_VALUE);
    CString csArgs;
    csArgs.Format(IS_UNINSTALL_ARGS_FORMAT, csCode.GetString(), csUninstallCmdLine.GetString());
    const DWORD dwStart = SpawnAnotherYOR(csPath, csArgs, TRUE);
    if (dwStart & RETVAL_SPAWNAPP_SUCCESS) {
        sp.dwSetupConfig &= ~INSTALL_RUN;
        key.DeleteValue(csKey, UNINSTALL_PATH_VALUE);
        key.DeleteValue(csKey, UNINSTALL_CMDLINE_VALUE);
    }
    sp.dwSetupConfig |= CALLED_BY_INSTALLSHIELD;
    // The exit code for the InstallShield caller lands under the product's key.
    SetParmsRegKeyFromProdCode(&sp, csCode);
    return dwStart;
}

DWORD CSetupApp::RunStoredUninstaller()
{
    CRegistryKey key(HKEY_LOCAL_MACHINE, GetStoredUninstallerView());
    CString csPath, csUninstallCmdLine;
    if (!ReadStoredUninstaller(key, STORED_UNINSTALLER_KEY, csPath, csUninstallCmdLine))
        return RETVAL_FAILURE;
    CString csArgs;
    csArgs.Format(MSI_UNINSTALL_ARGS_FORMAT, csUninstallCmdLine.GetString());
    const DWORD dwStart = SpawnAnotherYOR(csPath, csArgs, TRUE);
    if (dwStart & RETVAL_SPAWNAPP_SUCCESS) {
        m_SetupParms.dwSetupConfig &= ~INSTALL_RUN;
        key.DeleteValue(STORED_UNINSTALLER_KEY, UNINSTALL_PATH_VALUE);
        key.DeleteValue(STORED_UNINSTALLER_KEY, UNINSTALL_CMDLINE_VALUE);
    }
    return dwStart;
}

void CSetupApp::DoRunOnce()
{
    LOG_SCOPE("CSetupApp::DoRunOnce");
    // The record is the writer's: the program's own registry view.
    CRegistryKey key(HKEY_LOCAL_MACHINE, GetRunningProgramView());
    CStringList cslNames;
    key.GetValueNameList(RUN_ONCE_KEY, cslNames);
    CFileUtils fu;
    for (POSITION pos = cslNames.GetHeadPosition(); pos != NULL;) {
        const CString& csName = cslNames.GetNext(pos);
        CString csId, csProgram, csArgs;
        if (csName.Find(RUN_ONCE_ENTRY_MARK) < 0 ||
            !key.ReadBoundedString(RUN_ONCE_KEY, csName, RUN_ONCE_VALUE_SIZE, csId))
            continue;
        // An entry without its program or its arguments is skipped.
        if (!key.ReadBoundedString(RUN_ONCE_KEY, "EXE_" + csId, RUN_ONCE_VALUE_SIZE, csProgram) ||
            !key.ReadBoundedString(RUN_ONCE_KEY, "ARG_" + csId, RUN_ONCE_VALUE_SIZE, csArgs))
            continue;
        // The launcher records a program found in its folder in quotes; the start quotes it again,
        // so a quote left inside would end those quotes and turn the rest into arguments.
        StripQuotes(csProgram);
        if (csProgram.IsEmpty())
            continue;
        if (csProgram.Find('"') >= 0) {
            _log.Failure("%s: a double quote inside the program text, not started", csId.GetString());
            continue;
        }
        fu.SpawnApp(csProgram, csArgs, TRUE, FALSE, RUN_ONCE_TIME_OUT_MS, SPAWNAPP_SHOW_HIDDEN, 0);
    }
    key.DeleteKeyTree(RUN_ONCE_KEY, TRUE, FALSE, TRUE);
}

void CSetupApp::DeferRQIINIFiles()
{
    CINIFile ini;
    ini.LaunchDeferStartAnApp(NULL);
}

BOOL CSetupApp::RunOneShotModes(const CString& csWork)
{
    SETUP_PARMS& sp = m_SetupParms;
    CString csUpper = csWork;
    csUpper.MakeUpper();
    if (ContainsSwitchText(csUpper, "-BP") || ContainsSwitchText(csUpper, "/BP")) {
        SetRQIBypass(csWork);
        sp.nRetVal = RETVAL_SUCCESS;
    } else if (ContainsSwitchText(csWork, "-FROM_SETUP_MSICLEANUP")) {
        DoMSICleanup(csWork);
        sp.nRetVal = RETVAL_SUCCESS;
    } else if (ContainsSwitchText(csWork, "-MSI_CLEANUP")) {
        RunMSICleanup(csWork);
        sp.nRetVal = RETVAL_SUCCESS;
    } else if (ContainsSwitchText(csWork, "-FROM_IS_UNINSTALL")) {
        sp.dwSetupConfig |= CALLED_BY_INSTALLSHIELD;
        sp.m_ProgBarData.Setup(PROGBAR_STAGE_UNINSTALLING, PROGBAR_MAX, 0, &sp, FALSE);
        sp.dwSetupConfig |= FROM_IS_MSI_UNINSTALL;
        // The run ends before the switches are parsed, where the root marks itself; the exit writes
        // the caller's "ExitCode" only for the root, so the root marks itself here.
        if (sp.hRootMutex != NULL)
            sp.dwSetupConfig |= ROOT_INSTANCE;
        sp.nRetVal = DoISUninstall(csWork);
    } else if (ContainsSwitchText(csWork, "-FROM_MSI_UNINSTALL")) {
        sp.dwSetupConfig |= FROM_IS_MSI_UNINSTALL;
        sp.nRetVal = RunStoredUninstaller();
    } else if (ContainsSwitchText(csWork, "-FROM_IS_REFRESH_CP_AR")) {
        // ExitInstance refreshes the windows.
        sp.dwSetupConfig |= FROM_IS_REFRESH;
        sp.nRetVal = RETVAL_SUCCESS;
    } else if (ContainsSwitchText(csWork, "-DO_RUN_ONCE")) {
        DoRunOnce();
    } else if (ContainsSwitchText(csWork, "-DEFERRQIINIFILES")) {
        DeferRQIINIFiles();
        sp.nRetVal = RETVAL_SUCCESS;
    } else {
        return FALSE;
    }
    return TRUE;
}
