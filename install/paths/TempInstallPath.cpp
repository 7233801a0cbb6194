// The package copies a run works from: the temporary package copy of pre-install and
// continuation runs and the copy from which a 32-bit program hands the install to the package's
// 64-bit set-up, each recorded as "PreInstallPath", which the next copy removes.
#include "install/paths/CInstallPath.h"

#include "foundation/core/OwnedHandles.h"
#include "foundation/files/CFileUtils.h"
#include "foundation/files/ProgramMachine.h"
#include "foundation/files/RemovalGuards.h"
#include "foundation/log/LogScope.h"
#include "foundation/registry/CRegistryKey.h"
#include "foundation/registry/RegistryViews.h"
#include "foundation/setup/RetValBits.h"
#include "foundation/setup/SetupBits.h"
#include "foundation/system/ProcessBitness.h"
#include "foundation/system/SystemFolders.h"
#include "setupfile/facade/CINIFile.h"

namespace {

// The current time as seconds since 1 January 1970 and the milliseconds of that second.
void GetTimeStamp(DWORD& dwSeconds, DWORD& dwMilliseconds)
{
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    ULARGE_INTEGER now;
    now.LowPart = ft.dwLowDateTime;
    now.HighPart = ft.dwHighDateTime;
    const ULONGLONG ullUnixEpoch = 116444736000000000ULL;
    const ULONGLONG ullMs = (now.QuadPart - ullUnixEpoch) / 10000;
    dwSeconds = (DWORD)(ullMs / 1000);
    dwMilliseconds = (DWORD)(ullMs % 1000);
}

// An application folder named by an InstallApp line: a plain relative folder path.
BOOL IsApplicationFolder(const CString& csFolder)
{
    return !csFolder.IsEmpty() && csFolder[0] != '\\' && csFolder.Find(':') < 0 && csFolder.Find("..") < 0;
}

// TRUE when the running program's file lies in the folder.
BOOL HoldsRunningProgram(const CString& csFolder)
{
    CString csProgram;
    CString csFullFolder;
    return GetCanonicalPath(GetModulePath(), csProgram) && GetCanonicalPath(csFolder, csFullFolder) &&
           IsPathBelow(csProgram, csFullFolder);
}

} // namespace

void CInstallPath::WritePreInstallPath(const CString& csPath)
{
    LOG_SCOPE("CInstallPath::WritePreInstallPath : csPath = %s", csPath.GetString());
    CRegistryKey registry(HKEY_LOCAL_MACHINE, GetParmsHandOverView());
    registry.CreateKey(m_pSetupParms->szParmsRegKey);
    if (!registry.WriteString(CString(m_pSetupParms->szParmsRegKey), CString(PRE_INSTALL_PATH_VALUE), csPath)) {
        _log.Failure("%s could not be written under HKLM\\%s", PRE_INSTALL_PATH_VALUE, m_pSetupParms->szParmsRegKey);
    }
}

void CInstallPath::ReplacePreInstallPath(const CString& csNewCopyRoot, const CString& csNewPath)
{
    LOG_SCOPE("CInstallPath::ReplacePreInstallPath");
    CRegistryKey registry(HKEY_LOCAL_MACHINE, GetParmsHandOverView());
    CString csPrevious;
    if (registry.ReadBoundedString(m_pSetupParms->szParmsRegKey, PRE_INSTALL_PATH_VALUE, PRE_INSTALL_PATH_BUFFER_SIZE,
                                   csPrevious) &&
        !csPrevious.IsEmpty()) {
        _log.Line("Previous %s = %s", PRE_INSTALL_PATH_VALUE, csPrevious.GetString());
        CString csCopyRoot;
        if (!GetTempInstallCopyRoot(csPrevious, csCopyRoot)) {
            _log.Line("%s names no package copy: nothing deleted", csPrevious.GetString());
        } else {
            // The value could have been written by anyone: only one of our own copies goes.
            if (!IsOwnTempInstallCopy(csCopyRoot)) {
                _log.Failure("%s is no package copy of this program: left as it is", csCopyRoot.GetString());
            } else if (GetFullPathText(csCopyRoot).TrimRight('\\').CompareNoCase(
                           GetFullPathText(csNewCopyRoot).TrimRight('\\')) == 0) {
                _log.Line("%s is the new copy itself: kept", csCopyRoot.GetString());
            } else if (HoldsRunningProgram(csCopyRoot)) {
                // A program started from the copy copies its package on (to hand it over): the
                // copy goes with a later one, not under the running program.
                _log.Line("%s holds the running program: kept", csCopyRoot.GetString());
            } else {
                const int nResult = CFileUtils().DeleteFolder(csCopyRoot, 0);
                _log.Line("DeleteFolder(%s) = %d", csCopyRoot.GetString(), nResult);
            }
        }
    }
    WritePreInstallPath(csNewPath);
}

BOOL CInstallPath::SetupTempInstallPath(LPCSTR pszSourceFolder, LPSTR pszTempInstallPath)
{
    LOG_SCOPE("CInstallPath::SetupTempInstallPath");
    DWORD dwSeconds = 0;
    DWORD dwMilliseconds = 0;
    GetTimeStamp(dwSeconds, dwMilliseconds);
    CString csCopyRoot;
    csCopyRoot.Format("%s" TEMP_INSTALL_COPY_FOLDER TEMP_INSTALL_COPY_PREFIX "%X%X" TEMP_INSTALL_COPY_SUFFIX "\\",
                      GetWindowsFolderPath(), (unsigned)dwSeconds, (unsigned)dwMilliseconds);
    CString csSource = pszSourceFolder != NULL ? CString(pszSourceFolder) : CString(m_pSetupParms->szSetupSrcDir);
    csSource.TrimRight('\\');
    _log.Line("szLocalPath = %s", csSource.GetString());

    CList<INSTALL_APP_FOLDER_INFO> apps;
    DWORD dwDepth = 0;
    {
        CINIFile ini(csSource + "\\");
        dwDepth = ini.GetInstallAppCopyDepthInfo(csSource, &apps);
    }
    CString csPackageCopy = csCopyRoot;
    for (DWORD d = 0; d < dwDepth; ++d) {
        csPackageCopy.AppendFormat("Folder%d\\", (int)d);
    }
    CFileUtils files;
    _log.Line("CreateUpperFolders(%s)", csPackageCopy.GetString());
    files.CreateParentFolder(csPackageCopy + "j.txt");
    const BOOL bRetVal = csPackageCopy.GetLength() < MAX_PATH && files.CopyFolderUsingShell(csSource, csPackageCopy);
    _log.Line("CopyFolder(%s, %s) = %d", csSource.GetString(), csPackageCopy.GetString(), bRetVal);

    for (POSITION pos = apps.GetHeadPosition(); pos != NULL;) {
        const INSTALL_APP_FOLDER_INFO& app = apps.GetNext(pos);
        if (app.dwDepth == 0 || app.dwDepth > dwDepth || !IsApplicationFolder(app.csFolder)) {
            continue;
        }
        CString csAppSource = csSource + "\\";
        for (DWORD d = 0; d < app.dwDepth; ++d) {
            csAppSource += "..\\";
        }
        csAppSource = GetFullPathText(csAppSource + app.csFolder);
        CString csAppCopy = csCopyRoot;
        for (DWORD d = 0; d < dwDepth - app.dwDepth; ++d) {
            csAppCopy.AppendFormat("Folder%d\\", (int)d);
        }
        csAppCopy += app.csFolder;
        const BOOL bCopied = !csAppSource.IsEmpty() && files.CopyFolderUsingShell(csAppSource, csAppCopy);
        _log.Line("CopyFolder(%s, %s) = %d", csAppSource.GetString(), csAppCopy.GetString(), bCopied);
    }

    if (bRetVal) {
        ReplacePreInstallPath(csCopyRoot, csPackageCopy);
        m_csTempInstallPath = csPackageCopy;
        if (pszTempInstallPath != NULL) {
            lstrcpynA(pszTempInstallPath, csPackageCopy, MAX_PATH);
        }
    }
    _log.Exit("CInstallPath::SetupTempInstallPath : bRetVal = %d", bRetVal);
    return bRetVal;
}

void CInstallPath::GetTempInstallPath(CString& csTempInstallPath)
{
    LOG_SCOPE("CInstallPath::GetTempInstallPath");
    if (m_csTempInstallPath.IsEmpty()) {
        SetupTempInstallPath(NULL, NULL);
    }
    csTempInstallPath = m_csTempInstallPath;
    _log.Exit("CInstallPath::GetTempInstallPath : csTempInstallPath = %s", csTempInstallPath.GetString());
}

BOOL CInstallPath::GetSetup64InstallFromSetup32(SETUP_PARMS* pSetupParms, CString& csRootPath,
                                                _INSTALL_PATH_DATA* pInstallPath, BOOL* pbRefused)
{
    LOG_SCOPE("CInstallPath::GetSetup64InstallFromSetup32 : csRootPath = %s", csRootPath.GetString());
    // Only a 32-bit program on 64-bit Windows hands its install over; the application mode never.
    if (!Is32BitProcessOn64BitWindows() || (pSetupParms->dwMode & APP_MODE) != 0) {
        _log.Exit("CInstallPath::GetSetup64InstallFromSetup32 : bRetVal = 0");
        return FALSE;
    }
    const CString& csName = pSetupParms->FileCfgParms.csSetup64FileName;
    CFileUtils files;
    CString csSetup64;
    if (!csName.IsEmpty() && CINIFile::IsPackageRelativePath("Setup64FileName", csName)) {
        if (files.IsFileExist(csRootPath + "\\" + csName)) {
            csSetup64 = csRootPath + "\\" + csName;
        } else if (files.IsFileExist(csRootPath + "\\" X64_SETUP_FOLDER + csName)) {
            csSetup64 = csRootPath + "\\" X64_SETUP_FOLDER + csName;
        }
    }
    if (csSetup64.IsEmpty()) {
        _log.Exit("CInstallPath::GetSetup64InstallFromSetup32 : no 64-bit set-up, bRetVal = 0");
        return FALSE;
    }
    // A package whose "64-bit set-up" is a 32-bit program (a copy of the first program, or a
    // Setup64FileName naming it) would hand the install to itself, copy after copy. The file is
    // held, shared for reading only, from its check until it is copied, so what is copied is what
    // was checked.
    CKernelHandle hSetup64(CreateFileA(csSetup64, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, NULL));
    const WORD wMachine = hSetup64.IsValid() ? ReadProgramMachine(hSetup64.Get()) : IMAGE_FILE_MACHINE_UNKNOWN;
    if (!Is64BitProgramMachine(wMachine)) {
        if (hSetup64.IsValid()) {
            _log.Failure("%s is %s, not the package's 64-bit set-up: the install is not handed to it",
                         csSetup64.GetString(), DescribeProgramMachine(wMachine).GetString());
        } else {
            _log.Failure("%s cannot be read (error %lu): the install is not handed to it", csSetup64.GetString(),
                         GetLastError());
        }
        pSetupParms->nRetVal |= RETVAL_FAILURE;
        if (pbRefused != NULL) {
            *pbRefused = TRUE;
        }
        _log.Exit("CInstallPath::GetSetup64InstallFromSetup32 : refused, bRetVal = 0");
        return FALSE;
    }
    // The copy is this run's package copy, in the program's own copy form below the Windows folder
    // (which only administrators may write to) and recorded as "PreInstallPath": a forced
    // pre-install of the 64-bit set-up may then name it in its Run value, and the next copy or the
    // uninstall removes it.
    char szCopy[MAX_PATH] = {};
    if (!SetupTempInstallPath(csRootPath, szCopy)) {
        _log.Failure("the package %s could not be copied for the 64-bit set-up", csRootPath.GetString());
        _log.Exit("CInstallPath::GetSetup64InstallFromSetup32 : bRetVal = 0");
        return FALSE;
    }
    CString csTempPath(szCopy);
    csTempPath.TrimRight('\\');
    const CString csSetup64Copy = csTempPath + "\\" SETUP64_COPY_NAME;
    files.CopyAFile(csSetup64, csSetup64Copy, 0);
    pInstallPath->dwFlags = 0;
    pInstallPath->csPath = csTempPath + "\\";
    pInstallPath->csFile = csSetup64Copy;
    _log.Exit("CInstallPath::GetSetup64InstallFromSetup32 : bRetVal = 1, csFile = %s", csSetup64Copy.GetString());
    return TRUE;
}
