// The install locations of a package: the setup INI files' [INSTALL_PATH] and [DEVICE<n>] data,
// the OS-named folders, the switches and modes that name a location, the 64-bit set-up's copy,
// a cabinet-only package, and the package's INF-holding sub-folders.
#include "install/paths/CInstallPath.h"

#include "foundation/core/OwnedHandles.h"
#include "foundation/files/CFileUtils.h"
#include "foundation/files/FileList.h"
#include "foundation/files/SavedFilesFolder.h"
#include "foundation/log/LogScope.h"
#include "foundation/setup/SetupBits.h"
#include "foundation/system/OSPlatform.h"
#include "foundation/system/SystemFolders.h"
#include "install/engine/InstallAppServices.h"
#include "install/package/SelfExtractModes.h"
#include "install/prepare/CPrepareInstall.h"
#include "setupfile/deviceini/DeviceWorkFiles.h"
#include "setupfile/engine/EnginePlatform.h"
#include "setupfile/facade/CINIFile.h"

namespace {

// The switch that names the install location.
#define IPATH_SWITCH "IPATH"

// The OS-named sub-folders tried for each platform code, in order; codes without a row (none,
// Windows 8.1 and 10) have no chain.
struct OS_FOLDER_CHAIN {
    DWORD dwPlatform;
    LPCSTR apszFolders[9];
};
const OS_FOLDER_CHAIN kOSFolderChains[] = {
    {OS_WIN2K, {"WIN2K", "WIN2KXP", "WIN2K-XP", "WIN2K_XP", "WINXP"}},
    {OS_WINXP, {"WINXP", "WIN2KXP", "WIN2K-XP", "WIN2K_XP", "WIN2K"}},
    {OS_WINXP64, {"WINXP64", "WIN64"}},
    {OS_WIN2003SERVER, {"WIN2003SERVER", "WIN2KXP", "WIN2K-XP", "WIN2K_XP", "WINXP", "WIN2K"}},
    {OS_WIN2003SERVER64, {"WIN2003SERVER64", "WIN64", "WINXP64"}},
    {OS_WINVISTA, {"WINVISTA", "WIN2KXP", "WIN2K-XP", "WIN2K_XP", "WIN2003SERVER", "WINXP", "WIN2K"}},
    {OS_WINVISTA64, {"WINVISTA64", "WIN64", "WIN2003SERVER64", "WINXP64"}},
    {OS_WIN7_32, {"WIN7-32", "WINVISTA", "WIN2KXP", "WIN2K-XP", "WIN2K_XP", "WIN2003SERVER", "WINXP", "WIN2K"}},
    {OS_WIN7_64, {"WIN7-64", "WINVISTA64", "WIN64", "WIN2003SERVER64", "WINXP64"}},
    {OS_WIN8_32, {"WIN8-32", "WIN7-32", "WINVISTA", "WIN2KXP", "WIN2K-XP", "WIN2K_XP", "WIN2003SERVER", "WINXP", "WIN2K"}},
    {OS_WIN8_64, {"WIN8-64", "WIN7-64", "WINVISTA64", "WIN64", "WIN2003SERVER64", "WINXP64"}},
};

const OS_FOLDER_CHAIN* FindOSFolderChain(DWORD dwPlatform)
{
    for (const OS_FOLDER_CHAIN& chain : kOSFolderChains) {
        if (chain.dwPlatform == dwPlatform) {
            return &chain;
        }
    }
    return NULL;
}

BOOL IsInList(const CStringList& list, const CString& csText)
{
    for (POSITION pos = list.GetHeadPosition(); pos != NULL;) {
        if (list.GetNext(pos).CompareNoCase(csText) == 0) {
            return TRUE;
        }
    }
    return FALSE;
}

CString WithBackslash(const CString& csFolder)
{
    return (!csFolder.IsEmpty() && csFolder[csFolder.GetLength() - 1] == '\\') ? csFolder : csFolder + "\\";
}

void AddLocation(INSTALL_PATH_LIST* pList, DWORD dwFlags, const CString& csPath, const CString& csFile)
{
    _INSTALL_PATH_DATA location;
    location.dwFlags = dwFlags;
    location.csPath = csPath;
    location.csFile = csFile;
    pList->AddTail(location);
}

// The "IPATH" location: a value with a colon as it is, any other inside the package folder. A
// value that would leave the package, or that holds a double quote or a control character, is
// refused (logged), and so is a relative value in a package started from a network folder ("\\\\host\\share"):
// it could be handed on to no installer.
BOOL ResolveIPath(const CString& csRoot, const CString& csIPath, CString& csPath, CLogScope& log)
{
    for (int i = 0; i < csIPath.GetLength(); ++i) {
        if (csIPath[i] == '"' || (unsigned char)csIPath[i] < 0x20) {
            log.Failure("IPATH %s holds a double quote or a control character, ignored", csIPath.GetString());
            return FALSE;
        }
    }
    CString csValue(csIPath);
    csValue.TrimRight('\\');
    if (csValue.Find(':') >= 0) {
        csPath = csValue;
    } else if (CINIFile::IsPackageRelativePath("IPATH", csValue)) {
        csPath = csRoot + "\\" + csValue;
        // The installers this run starts take the folder from its command line, and a folder is
        // taken as it is only with a drive: one below a network folder would be read as relative
        // to their own folder and refused. Refused here too, before anything is started.
        if (csPath.Find(':') < 0) {
            log.Failure("IPATH %s lies below the network folder %s, which the installers this run starts could not "
                        "take: ignored. Start the package from a local folder or a drive letter, or give IPATH with "
                        "a drive letter",
                        csIPath.GetString(), csRoot.GetString());
            return FALSE;
        }
    } else {
        return FALSE;
    }
    if (csPath.GetLength() + 1 >= MAX_PATH) {
        log.Failure("IPATH %s is too long, ignored", csIPath.GetString());
        return FALSE;
    }
    return TRUE;
}

// A relative "IPATH" names a folder of the package that was started. The instances this run starts
// (the installer of the location, a continuation) run from other folders and would take the value
// against their own: from here on the run's value and command line name the folder it resolved to.
void KeepResolvedIPath(SETUP_PARMS* pSetupParms, const CString& csFolder, CLogScope& log)
{
    if (pSetupParms->csIPath.Find(':') >= 0) {
        return;
    }
    CString csValue;
    while (TakeOptionalSwitch(pSetupParms->csCmdLine, IPATH_SWITCH, csValue)) {
    }
    pSetupParms->csCmdLine.TrimRight();
    pSetupParms->csCmdLine.AppendFormat(" -" IPATH_SWITCH "=\"%s\"", csFolder.GetString());
    pSetupParms->csCmdLine.TrimLeft();
    pSetupParms->csIPath = csFolder;
    log.Line("IPATH = %s", csFolder.GetString());
}

} // namespace

int CInstallPath::GetInstallPaths(SETUP_PARMS* pSetupParms, INSTALL_PATH_LIST* pkslInstallPaths)
{
    LOG_SCOPE("CInstallPath::GetInstallPaths");
    m_pSetupParms = pSetupParms;
    CString csRoot(pSetupParms->szSetupSrcDir);
    csRoot.TrimRight('\\');
    const ULONGLONG ullConfig = pSetupParms->dwSetupConfig;
    BOOL bScanSubFolders = FALSE;
    // Without a package folder there is nothing to look in (an empty root would name the drive).
    BOOL bDone = csRoot.IsEmpty();
    if (bDone) {
        _log.Failure("no setup folder: no install location");
    }

    if (pSetupParms->hRootMutex != NULL &&
        ((ullConfig & (CFG_FCTI | CFG_PBI | URI_SET_UP)) != 0 || pSetupParms->ePreInstallMode == PREINSTALL_FORCED)) {
        // A failed copy names no location: the run goes on from the package itself.
        if (SetupTempInstallPath(NULL, NULL)) {
            CString csPath = m_csTempInstallPath;
            CString csOSPath;
            if (GetOSInstallPath(pSetupParms, CString(csPath).TrimRight('\\'), csOSPath)) {
                csPath = csOSPath;
                WritePreInstallPath(csPath);
            }
            AddLocation(pkslInstallPaths, 0, csPath, INSTALL_PATH_NO_FILE);
            bDone = TRUE;
        }
    }
    if (!bDone) {
        _INSTALL_PATH_DATA setup64;
        CString csIPath;
        BOOL bSetup64Refused = FALSE;
        if (GetSetup64InstallFromSetup32(pSetupParms, csRoot, &setup64, &bSetup64Refused)) {
            pkslInstallPaths->AddTail(setup64);
            bScanSubFolders = GetOSFolderInstall(pSetupParms, CString(setup64.csPath).TrimRight('\\'), pkslInstallPaths);
        } else if (bSetup64Refused) {
            // No location: any other would lead the hand-over to the same file.
        } else if ((pSetupParms->dwMode & RESTORE_MODE) != 0) {
            // Only the folder the save run recorded, held for the rest of the run: a folder of the
            // save run's name may have been made by anyone.
            CString csSaved;
            CString csWhy;
            if (HoldSavedFilesFolder(m_heldRestoreFolder, csSaved, csWhy))
                AddLocation(pkslInstallPaths, 0, csSaved + "\\", INSTALL_PATH_NO_FILE);
            else
                _log.Failure("Nothing to restore: %s", csWhy.GetString());
        } else if ((pSetupParms->dwMode & INSTALL_SELF_EXTRACT_MODE) != 0) {
            const CString csExtractPath = GetSelfExtractFolder();
            if (!GetOSFolderInstall(pSetupParms, csExtractPath, pkslInstallPaths) &&
                !GetDeviceSpecificInstallPath(pSetupParms, csExtractPath, pkslInstallPaths)) {
                AddLocation(pkslInstallPaths, 0, csExtractPath + "\\", INSTALL_PATH_NO_FILE);
            }
            bScanSubFolders = TRUE;
        } else if (!pSetupParms->csIPath.IsEmpty()) {
            if (ResolveIPath(csRoot, pSetupParms->csIPath, csIPath, _log)) {
                AddLocation(pkslInstallPaths, 0, csIPath + "\\", INSTALL_PATH_NO_FILE);
                KeepResolvedIPath(pSetupParms, csIPath, _log);
            }
        } else if (GetOSFolderInstall(pSetupParms, csRoot, pkslInstallPaths)) {
            pSetupParms->dwSetupConfig |= INSTALL_PATH_FROM_OS_DATA;
            bScanSubFolders = TRUE;
        } else if (!GetDeviceSpecificInstallPath(pSetupParms, csRoot, pkslInstallPaths)) {
            CString csCabinetFolder;
            if (IsCabinetFileInstall(pSetupParms->szSetupSrcDir, csCabinetFolder)) {
                AddLocation(pkslInstallPaths, 0, WithBackslash(csCabinetFolder), INSTALL_PATH_NO_FILE);
            } else {
                bScanSubFolders = TRUE;
            }
        }
    }
    if (bScanSubFolders) {
        CStringList cslRoots;
        CStringList cslPossible;
        CStringList cslVerified;
        cslRoots.AddTail(csRoot + "\\");
        GetPossibleInstallPaths(cslRoots, &cslPossible);
        ValidateInstallPaths(cslPossible, &cslVerified);
        for (POSITION pos = cslVerified.GetHeadPosition(); pos != NULL;) {
            AddLocation(pkslInstallPaths, 0, cslVerified.GetNext(pos), INSTALL_PATH_NO_FILE);
        }
    }
    int nItem = 1;
    for (POSITION pos = pkslInstallPaths->GetHeadPosition(); pos != NULL; ++nItem) {
        const _INSTALL_PATH_DATA& location = pkslInstallPaths->GetNext(pos);
        _log.Line("Item=%d, csPath=%s, csFile=%s", nItem, location.csPath.GetString(), location.csFile.GetString());
    }
    _log.Exit("CInstallPath::GetInstallPaths : nCount = %d", (int)pkslInstallPaths->GetCount());
    return (int)pkslInstallPaths->GetCount();
}

BOOL CInstallPath::GetOSFolderInstall(SETUP_PARMS* pSetupParms, CString csRootPath, INSTALL_PATH_LIST* pkslInstallPaths)
{
    LOG_SCOPE("CInstallPath::GetOSFolderInstall : csRootPath = %s", csRootPath.GetString());
    csRootPath.TrimRight('\\');
    const int nBefore = (int)pkslInstallPaths->GetCount();
    CINIFile ini(csRootPath + "\\");
    BOOL bRetVal = ini.GetOSInstallPath(pSetupParms, csRootPath, pkslInstallPaths) > nBefore;
    const OS_FOLDER_CHAIN* pChain = FindOSFolderChain(GetEnginePlatform().pfnGetOSPlatform());
    CFileUtils files;
    for (int i = 0; !bRetVal && pChain != NULL && i < (int)ARRAYSIZE(pChain->apszFolders) && pChain->apszFolders[i] != NULL; ++i) {
        const CString csCandidate = csRootPath + "\\" + pChain->apszFolders[i];
        if (!files.IsFolderExist(csCandidate)) {
            continue;
        }
        AddLocation(pkslInstallPaths, INSTALL_PATH_FROM_INI, csCandidate + "\\", INSTALL_PATH_NO_FILE);
        _log.Line("Adding OS Install Path = %s", (csCandidate + "\\").GetString());
        _log.Line("Adding OS Install File = %s", INSTALL_PATH_NO_FILE);
        _log.Line("Adding OS Install dwFlags = %d", (int)INSTALL_PATH_FROM_INI);
        bRetVal = TRUE;
    }
    _log.Exit("CInstallPath::GetOSFolderInstall : bRetVal = %d", bRetVal);
    return bRetVal;
}

BOOL CInstallPath::GetOSInstallPath(SETUP_PARMS* pSetupParms, CString csRootPath, CString& csPath)
{
    LOG_SCOPE("CInstallPath::GetOSInstallPath : csRootPath = %s", csRootPath.GetString());
    INSTALL_PATH_LIST locations;
    const BOOL bRetVal = GetOSFolderInstall(pSetupParms, csRootPath, &locations);
    if (bRetVal) {
        csPath = locations.GetHead().csPath;
    }
    _log.Exit("CInstallPath::GetOSInstallPath : bRetVal = %d", bRetVal);
    return bRetVal;
}

BOOL CInstallPath::GetDeviceSpecificInstallPath(SETUP_PARMS* pSetupParms, CString csRootPath,
                                                INSTALL_PATH_LIST* pkslInstallPaths)
{
    LOG_SCOPE("CInstallPath::GetDeviceSpecificInstallPath : csRootPath = %s", csRootPath.GetString());
    csRootPath.TrimRight('\\');
    CINIFile ini(csRootPath + "\\");
    CStringList cslDeviceIDs;
    CString csCopy;
    BOOL bRetVal = FALSE;
    if (ini.GetDefinedDeviceIDS(&cslDeviceIDs, &csCopy)) {
        CString csFoundID;
        _DEVICE_INI_INSTALL_DATA data;
        {
            CPrepareInstall presence;
            presence.m_pSetupParms = pSetupParms;
            bRetVal = presence.TestIfHardwareExist(cslDeviceIDs, csFoundID);
        }
        if (!bRetVal) {
            DeleteDeviceWorkFile(csCopy);
        } else {
            // The lookup uses the copy up.
            bRetVal = ini.GetDeviceSpecificInstallInfo(csCopy, csFoundID, pSetupParms, &data) &&
                      !data.csDeviceInstallPath.IsEmpty();
        }
        if (bRetVal) {
            CFileUtils files;
            if (files.IsFileExist(data.csDeviceInstallPath)) {
                const CString& csFile = data.csDeviceInstallPath;
                AddLocation(pkslInstallPaths, 0, csFile.Left(csFile.ReverseFind('\\') + 1), csFile);
            } else {
                // Its users put file patterns straight after the folder.
                AddLocation(pkslInstallPaths, 0, WithBackslash(data.csDeviceInstallPath), INSTALL_PATH_NO_FILE);
            }
        }
    }
    _log.Exit("CInstallPath::GetDeviceSpecificInstallPath : bRetVal = %d", bRetVal);
    return bRetVal;
}

void CInstallPath::GetPossibleInstallPaths(const CStringList& cslRoots, CStringList* pcslPossibleInstallPaths)
{
    LOG_SCOPE("CInstallPath::GetPossibleInstallPaths");
    for (POSITION pos = cslRoots.GetHeadPosition(); pos != NULL;) {
        CString csRoot = cslRoots.GetNext(pos);
        if (IsInList(*pcslPossibleInstallPaths, csRoot)) {
            continue;
        }
        pcslPossibleInstallPaths->AddTail(csRoot);
        CheckForSubFolders(csRoot, pcslPossibleInstallPaths);
    }
    _log.Exit("CInstallPath::GetPossibleInstallPaths : count = %d", (int)pcslPossibleInstallPaths->GetCount());
}

void CInstallPath::CheckForSubFolders(CString csLocalPath, CStringList* pcslFolders)
{
    csLocalPath = WithBackslash(csLocalPath);
    WIN32_FIND_DATAA found;
    CFindHandle find(FindFirstFileA(csLocalPath + "*.*", &found));
    if (find.Get() == INVALID_HANDLE_VALUE) {
        return;
    }
    do {
        const CString csName(found.cFileName);
        // A link could lead the scan out of the package, or round in a circle.
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
            (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 || csName == "." || csName == "..") {
            continue;
        }
        CString csFolder = csLocalPath + csName + "\\";
        csFolder.MakeUpper();
        if (!IsInList(*pcslFolders, csFolder)) {
            pcslFolders->AddTail(csFolder);
            LOG_SCOPE("CInstallPath::CheckForSubFolders");
            _log.Line("Found Sub Folder = %s", csFolder.GetString());
        }
        CheckForSubFolders(csFolder, pcslFolders);
    } while (FindNextFileA(find.Get(), &found));
}

void CInstallPath::ValidateInstallPaths(const CStringList& cslPossible, CStringList* pcslVerifiedInstallPaths)
{
    LOG_SCOPE("CInstallPath::ValidateInstallPaths");
    for (POSITION pos = cslPossible.GetHeadPosition(); pos != NULL;) {
        const CString csFolder = cslPossible.GetNext(pos);
        CStringList cslINFs;
        GetFileList(cslINFs, WithBackslash(csFolder) + "*.INF", FALSE, FALSE, FALSE);
        if (!cslINFs.IsEmpty()) {
            pcslVerifiedInstallPaths->AddTail(csFolder);
            _log.Line("csPossibleInstallPath = %s", csFolder.GetString());
        }
    }
    _log.Exit("CInstallPath::ValidateInstallPaths : count = %d", (int)pcslVerifiedInstallPaths->GetCount());
}
