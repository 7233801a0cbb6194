// The program and arguments of an application line: its path (relative to the INI file, absolute,
// inside its cabinet, or an MSI package run by the system's installer), the existence test, a
// product to remove first, and the switches this product's own programs get.
#include "setupfile/apps/AppLine.h"

#include "foundation/files/AdminOnlyFolder.h"
#include "foundation/files/CFileUtils.h"
#include "foundation/log/LogScope.h"
#include "foundation/log/Logger.h"
#include "foundation/registry/CRegistryKey.h"
#include "foundation/registry/RegistryViews.h"
#include "foundation/setup/SetupBits.h"
#include "foundation/system/MarkerMutexes.h"
#include "foundation/system/SystemFolders.h"
#include "foundation/system/SystemTools.h"
#include "setupfile/facade/CINIFile.h"

using applaunch::WithoutQuotes;

// Flag APP_LAUNCH_REMOVE_PRODUCT_FIRST: the first installed product of that display name that has
// an uninstall command is removed by msiexec's "/X" before the line's own arguments.
void KINIFile::AddRemoveProductArguments(LPCSTR pszDisplayName, CString& csArgs)
{
    LOG_SCOPE("KINIFile::AddRemoveProductArguments : pszDisplayName = %s", pszDisplayName);
    CRegistryKey registry(HKEY_LOCAL_MACHINE, GetRunningProgramView());
    KStringList subKeys;
    registry.EnumSubKeys(APP_UNINSTALL_ROOT, &subKeys);
    for (KPOSITION pos = subKeys.GetHeadPosition(); pos != NULL;) {
        const CString csSubKey = subKeys.GetNext(pos);
        const CString csPath = CString(APP_UNINSTALL_ROOT "\\") + csSubKey;
        CString csName;
        CString csUninstall;
        if (!registry.ReadBoundedString(csPath, "DisplayName", APP_DISPLAY_NAME_SIZE, csName) ||
            csName.CompareNoCase(pszDisplayName) != 0 ||
            !registry.ReadBoundedString(csPath, "UninstallString", APP_DISPLAY_NAME_SIZE, csUninstall)) {
            continue;
        }
        // The key name becomes one argument: a blank or quote in it would split or end it.
        if (csSubKey.FindOneOf(" \"") >= 0) {
            _log.Failure("product key name not usable as an argument: %s", csSubKey.GetString());
            continue;
        }
        csArgs = APP_MSI_UNINSTALL_SWITCH + csSubKey + " " + csArgs;
        _log.Line("csRemoveProduct = %s", csSubKey.GetString());
        return;
    }
}
BOOL KINIFile::BuildAppCommand(APP_LINE& line, CString& csProgram, CString& csArgs, DWORD& dwFlags)
{
    LOG_SCOPE("KINIFile::BuildAppCommand");
    const CString csCommand = line.Field(APP_FIELD_COMMAND);
    // A cabinet is extracted first, so that its program is found and started where it lies.
    if (line.Has(APP_FIELD_CABINET)) {
        char szOwnFolder[MAX_PATH] = {};
        char szTemp[MAX_PATH] = {};
        CString csFolder;
        if (!CINIFile::IsPackageRelativePath("CabFile", line.aszField[APP_FIELD_CABINET]) ||
            !GetModuleFolder(szOwnFolder, FALSE) || !GetWindowsTempFolder(szTemp, MAX_PATH, TRUE) ||
            !CreateUniqueAdminOnlyFolder(szTemp, APP_CABINET_FOLDER_PREFIX, csFolder)) {
            _log.Failure("no extraction folder for the cabinet %s, line skipped", line.aszField[APP_FIELD_CABINET]);
            return FALSE;
        }
        const CString csCabinet = CString(szOwnFolder) + line.aszField[APP_FIELD_CABINET];
        // The extractor joins each member's name to the folder as given: it needs the backslash.
        if (!ExtractCabFile(csCabinet, csFolder + "\\", NULL)) {
            _log.Failure("the cabinet %s was not extracted, line skipped", csCabinet.GetString());
            CFileUtils().DeleteFolder(csFolder, 0);
            return FALSE;
        }
        line.csCabinetFolder = csFolder;
    }
    const BOOL bMsi = (dwFlags & APP_LAUNCH_MSI) != 0;
    CString csPath;  // the program, or the MSI package, without quotes
    if ((dwFlags & APP_LAUNCH_AS_WRITTEN) && !bMsi) {
        csProgram = csCommand;
    } else if (!line.csCabinetFolder.IsEmpty()) {
        csPath = line.csCabinetFolder + "\\" + csCommand;
    } else if (csCommand.Find(':') >= 0) {
        csPath = csCommand;
    } else {
        CString csFolder = GetINFFilePath();
        _log.Line("CInf::GetINFFilePath() = %s", csFolder.GetString());
        if (csFolder.IsEmpty() || csFolder[csFolder.GetLength() - 1] != '\\') {
            csFolder += "\\";
        }
        csPath = csFolder + csCommand;
    }
    if (bMsi) {
        char szPackage[FILEUTILS_PATH_BUFFER] = {};
        lstrcpynA(szPackage, WithoutQuotes(csPath), FILEUTILS_PATH_BUFFER);
        CFileUtils().CollapseParentRefs(szPackage);
        csPath = szPackage;
        CString csQuoted;
        if (!GetSystemToolPath(APP_MSI_TOOL, csProgram) || !QuotePathArgument(csPath, csQuoted)) {
            _log.Failure("no way to run the package %s, line skipped", csPath.GetString());
            return FALSE;
        }
        csArgs = APP_MSI_INSTALL_SWITCH + csQuoted + " " + csArgs;
    } else if (csProgram.IsEmpty()) {
        // A path with a drive stays as written; a path made here is quoted against its blanks.
        csProgram = csCommand.Find(':') >= 0 && line.csCabinetFolder.IsEmpty() ? csPath : "\"" + csPath + "\"";
    }
    _log.Line("szExeName = %s", csProgram.GetString());
    if ((dwFlags & APP_LAUNCH_AS_WRITTEN) == 0) {
        // An MSI line needs its package; msiexec itself is the system's.
        const CString csTest = bMsi ? csPath : WithoutQuotes(csProgram);
        if (!CFileUtils().IsFileExist(csTest)) {
            _log.Failure("not found, line skipped: %s", csTest.GetString());
            return FALSE;
        }
        _log.Line("szExeName(EXIST) = %s", csTest.GetString());
    }
    return TRUE;
}
void KINIFile::AddOwnProgramArguments(const CString& csProgram, CString& csArgs, DWORD& dwFlags)
{
    LOG_SCOPE("KINIFile::AddOwnProgramArguments");
    CFileUtils fileUtils;
    if ((dwFlags & APP_LAUNCH_FOREIGN_PROGRAM) == 0 && !fileUtils.DuZORFile(csProgram)) {
        _log.Line("CFileUtils::DuZORFile(%s) == FALSE", csProgram.GetString());
        dwFlags |= APP_LAUNCH_FOREIGN_PROGRAM;
    }
    if ((dwFlags & APP_LAUNCH_NOT_OWN7_PROGRAM) == 0 && !fileUtils.DuZOR7File(csProgram)) {
        _log.Line("CFileUtils::DuZOR7File(%s) == FALSE", csProgram.GetString());
        dwFlags |= APP_LAUNCH_NOT_OWN7_PROGRAM;
    }
    if ((dwFlags & APP_LAUNCH_NOT_OWN7_PROGRAM) == 0) {
        Logger* pLogger = GetLogger();
        if (pLogger != NULL && pLogger->IsCommonAppDataLog()) {
            csArgs += pLogger->IsDetailLogging() ? APP_ARG_LOG_COMMON_DETAIL : APP_ARG_LOG_COMMON;
        }
        if (m_pSetupParms != NULL && (m_pSetupParms->dwMode & MUP_MODE)) {
            csArgs += " " + m_pSetupParms->csCmdLine;
        } else if (m_pSetupParms != NULL) {
            // The name goes inside double quotes: a quote of its own would end them early.
            const CString csName = WithoutQuotes(m_pSetupParms->csFriendlyName);
            if (!csName.IsEmpty()) {
                csArgs += APP_ARG_FNAME "\"" + csName + "\"";
            }
            if (m_pSetupParms->dwSetupConfig & CALLED_BY_INSTALLSHIELD) {
                csArgs += APP_ARG_CBIS;
            }
        }
    }
    if ((dwFlags & APP_LAUNCH_FOREIGN_PROGRAM) == 0 && m_pSetupParms != NULL) {
        if (m_pSetupParms->dwMode & NO_REBOOT) {
            csArgs += APP_ARG_NO_REBOOT;
        }
        if (m_pSetupParms->dwAppInstallState == APP_INSTALL_STATE_PREINSTALL) {
            csArgs += APP_ARG_PREINSTALL;
        }
        if (IsMarkerMutexPresent(APP_DQVAUDIOSVC_MUTEX)) {
            _log.Line("Found (InstallDefinedApps2): " APP_DQVAUDIOSVC_MUTEX);
            csArgs += APP_ARG_DQVAUDIOSVC;
        }
    }
}
