// Driver packages out of the driver store, and the OEM INF copies they leave.
#include "device/difx/CDIFxUninstall.h"

#include "device/CDynamicApi.h"
#include "device/difx/CDIFxInstall.h"
#include "device/difx/DifxApi.h"
#include "device/difx/DifxLibrary.h"
#include "device/difx/DriverStoreSearch.h"
#include "foundation/files/CFileUtils.h"
#include "foundation/files/HeldFileWrites.h"
#include "foundation/log/LogScope.h"

#include <string>
#include <vector>

namespace {

// The path with its last ".INF" (any case) replaced by ".PNF"; empty when it has none.
CString PnfPathOf(const CString& csInfPath)
{
    // The upper-cased copy serves only the search. The result is cut from the original text, so
    // "oem12.inf" becomes "oem12.PNF" with its name's case kept.
    CString csUpper = csInfPath;
    csUpper.MakeUpper();
    int iDot = csUpper.ReverseFind('.');
    // The comparison runs from the last dot to the end, so "oem12.inf.bak" yields ".BAK" and no
    // PNF path.
    if (iDot < 0 || csUpper.Mid(iDot) != ".INF")
        return CString();
    return csInfPath.Left(iDot) + ".PNF";
}

// TRUE when the path, as the system resolves it ("..", ".", "/"), names an OEM*.INF file directly in
// the Windows INF folder: only those copies are the clean-up's to delete.
BOOL IsOemInfOfInfFolder(LPCSTR pszPath, const CString& csWindows)
{
    char szFull[MAX_PATH];
    LPSTR pszName = NULL;
    const DWORD cch = GetFullPathNameA(pszPath, MAX_PATH, szFull, &pszName);
    // GetFullPathNameA returns 0 on failure and the needed size when the buffer is too small, so
    // szFull is usable only below MAX_PATH. pszName is NULL when the path ends in a backslash and
    // so names a folder.
    if (cch == 0 || cch >= MAX_PATH || pszName == NULL)
        return FALSE;
    // Everything before the file name, including the final backslash; that is why the comparison
    // below is made with "\INF\" and not "\INF".
    const CString csFolder = CString(szFull).Left(static_cast<int>(pszName - szFull));
    CString csName(pszName);
    csName.MakeUpper();
    // The colon test refuses a stream name such as "oem1.inf:x.inf", which would otherwise pass
    // the prefix and suffix tests. "OEM.INF" has exactly 7 characters, so more than 7 demands at
    // least one character between the prefix and the extension.
    return csFolder.CompareNoCase(csWindows + "\\INF\\") == 0 && csName.Find(':') < 0 &&
           csName.GetLength() > 7 && csName.Left(3) == "OEM" && csName.Right(4) == ".INF";
}

// Deletes the OEM INF and its PNF. A plain deletion: these are the system's own files, and nothing
// here may end a program, take a file's ownership or leave a deletion for the restart.
void DeleteOemInfAndPnf(const CString& csInf)
{
    LOG_SCOPE("DeleteOemInfAndPnf : %s", csInf.GetString());
    const CString csPnf = PnfPathOf(csInf);
    for (const CString& csPath : {csInf, csPnf}) {
        // An empty PNF path is skipped, and a file that is not there is no event worth logging.
        // Other failures are only logged, so trouble with the INF does not keep the PNF from being
        // tried.
        if (!csPath.IsEmpty() && !HeldDeleteFile(csPath) && GetLastError() != ERROR_FILE_NOT_FOUND)
            _log.Detail("DeleteFileA(%s) : GetLastError() = %lu", csPath.GetString(), GetLastError());
    }
}

} // namespace

// An object built this way has no setup folder until Initialize is called, so IsDifxCase can find
// only the system's library. The driver store search does not need the setup parameters.
CDIFxUninstall::CDIFxUninstall() : m_pSetupParms(NULL)
{
    LOG_SCOPE("CDIFxUninstall::CDIFxUninstall");
}

CDIFxUninstall::CDIFxUninstall(SETUP_PARMS* p) : m_pSetupParms(NULL)
{
    LOG_SCOPE("CDIFxUninstall::CDIFxUninstall");
    Initialize(p);
}

CDIFxUninstall::~CDIFxUninstall()
{
    LOG_SCOPE("CDIFxUninstall::~CDIFxUninstall");
}

// Keeps only the pointer; the structure must stay alive as long as IsDifxCase may read the setup
// folder from it.
void CDIFxUninstall::Initialize(SETUP_PARMS* p)
{
    LOG_SCOPE("CDIFxUninstall::Initialize");
    m_pSetupParms = p;
}

BOOL CDIFxUninstall::IsDifxCase(char* pszPath)
{
    LOG_SCOPE("CDIFxUninstall ::IsDifxCase");
    CString csPath;
    BOOL bRetVal = FindDifxLibrary(_log, m_pSetupParms ? m_pSetupParms->szSetupSrcDir : NULL,
                                   DIFX_LIBRARY_FILE, csPath);
    if (bRetVal && pszPath != NULL)
        lstrcpynA(pszPath, csPath, MAX_PATH);
    _log.Exit("CDIFxUninstall::IsDifxCase : bRetVal = %d", bRetVal);
    return bRetVal;
}

BOOL CDIFxUninstall::MyDriverPackageGetPath(const char* pszInfPath, char* pszStoreInfPath)
{
    LOG_SCOPE("CDIFxUninstall::MyDriverPackageGetPath : pszEnumFileName = %s", pszInfPath ? pszInfPath : "");
    BOOL bRetVal = FALSE;
    CString csStore;
    if (!FindDriverStoreFolder(csStore)) {
        _log.Failure("FAILED to Find Driver Store Folder");
    } else if (pszInfPath != NULL && pszStoreInfPath != NULL) {
        CString csFound;
        // The length is checked first because lstrcpynA would cut a longer path without notice,
        // and the uninstall would then be given a path that is not the one found.
        if (FindStoreInfOfPackageInf(csStore, pszInfPath, csFound) && csFound.GetLength() < MAX_PATH) {
            lstrcpynA(pszStoreInfPath, csFound, MAX_PATH);
            _log.Detail("FOUND : pszDriverStoreInfPath = %s", csFound.GetString());
            bRetVal = TRUE;
        }
    }
    _log.Exit("CDIFxUninstall::MyDriverPackageGetPath : bRetVal = %d", bRetVal);
    return bRetVal;
}

BOOL CDIFxUninstall::UninstallViaDifxApi(const char* pszInfPath, BOOL* pbReboot)
{
    LOG_SCOPE("CDIFxUninstall :: UninstallViaDifxApi : pszINFPathName = %s", pszInfPath ? pszInfPath : "");
    BOOL bRetVal = FALSE;
    char szLibrary[MAX_PATH];
    char szStoreInf[MAX_PATH];
    // The order matters: each test runs only when the one before it held, and both buffers are
    // filled once all have succeeded. A package without a store copy therefore ends in FALSE
    // before any library is loaded.
    if (pszInfPath != NULL && IsDifxCase(szLibrary) && MyDriverPackageGetPath(pszInfPath, szStoreInf)) {
        CDifxLibrary library(szLibrary);
        auto pfnUninstall = library.Find<PFN_DRIVERPACKAGEUNINSTALLA>(DIFX_EXPORT_UNINSTALL);
        if (pfnUninstall != NULL) {
            BOOL bReboot = FALSE;
            // The library is given the store copy's INF, not the caller's path. A reboot request
            // is passed on only when the uninstall succeeded.
            if (pfnUninstall(szStoreInf, DIFX_UNINSTALL_FLAGS, NULL, &bReboot) == ERROR_SUCCESS) {
                if (bReboot) {
                    if (pbReboot != NULL)
                        *pbReboot = TRUE;
                    _log.Reboot("From UninstallViaDifxApi DriverPackageUninstall");
                }
                // Runs only after a successful uninstall, so a package that stays in the store
                // keeps its published INF. It gets the caller's path, since the match starts from
                // that INF. Its result is ignored: the package is gone from the store even when no
                // OEM copy was found.
                DeleteMatchingOEMInf(pszInfPath);
                bRetVal = TRUE;
            }
        }
    }
    _log.Exit("CDIFxUninstall :: UninstallViaDifxApi : bRetVal = %d", bRetVal);
    return bRetVal;
}

BOOL CDIFxUninstall::DeleteMatchingOEMInf(const char* pszInfPath)
{
    LOG_SCOPE("CDIFxUninstall :: DeleteMatchingOEMInf : pszEnumFileName = %s", pszInfPath ? pszInfPath : "");
    BOOL bRetVal = FALSE;
    CString csWindows;
    if (pszInfPath != NULL && GetWindowsFolderText(csWindows)) {
        // The path itself goes only when it is such a copy however it is written: a path that
        // merely passes through the INF folder ("...\\INF\\OEM\\..\\..") leads elsewhere. A
        // published OEM INF is its own copy: another one of the same text is another package's.
        if (IsOemInfOfInfFolder(pszInfPath, csWindows)) {
            DeleteOemInfAndPnf(pszInfPath);
            bRetVal = TRUE;
        } else {
            _log.Detail("not an OEM INF of the INF folder: %s", pszInfPath);
            CString csOemInf;
            // The copy that was found must pass the same folder and name test as a path given
            // directly, so both branches delete only OEM*.INF files of the INF folder.
            if (FindOemCopyOfPackageInf(pszInfPath, csOemInf) && IsOemInfOfInfFolder(csOemInf, csWindows)) {
                DeleteOemInfAndPnf(csOemInf);
                bRetVal = TRUE;
            }
        }
    }
    _log.Exit("CDIFxUninstall :: DeleteMatchingOEMIn : bRetVal = %d", bRetVal);
    return bRetVal;
}

// Works as a chain of refusals: library path, published name, then store lookup. The library is
// loaded only when all three have passed, and the INF is deleted only after the uninstall returned
// 0.
BOOL CDIFxUninstall::DeleteDriverStore(const char* pszDifxLibraryPath, const char* pszOemInfName, BOOL* pbReboot)
{
    LOG_SCOPE("CDIFxUninstall::DeleteDriverStore");
    _log.Detail("pszDifxApiFilePath = %s,  pszINFPath = %s", pszDifxLibraryPath ? pszDifxLibraryPath : "",
                pszOemInfName ? pszOemInfName : "");
    BOOL bRetVal = FALSE;
    char szStoreInf[MAX_PATH] = {};
    CString csWindows;
    if (!IsFullPath(pszDifxLibraryPath) || !CFileUtils().IsFileExist(pszDifxLibraryPath)) {
        _log.Failure("DIFx library refused : not a full path to an existing file");
    } else if (!IsBareDifxFileName(pszOemInfName) || !GetWindowsFolderText(csWindows)) {
        _log.Failure("published INF name refused : %s", pszOemInfName ? pszOemInfName : "");
    } else if (!GetDynamicApi()->KSetupGetInfDriverStoreLocation(pszOemInfName, NULL, NULL, szStoreInf,
                                                                 sizeof szStoreInf, NULL)) {
        _log.Failure("Failed KSetupGetInfDriverStoreLocation : GetLastError() = %lu", GetLastError());
    } else {
        _log.Detail("szDriverStoreInfPath = %s", szStoreInf);
        CDifxLibrary library(pszDifxLibraryPath);
        auto pfnUninstall = library.Find<PFN_DRIVERPACKAGEUNINSTALLA>(DIFX_EXPORT_UNINSTALL);
        // Only a library that loaded but lacks the export is logged here. If the load itself
        // failed, neither branch runs and the result stays FALSE.
        if (library.IsLoaded() && pfnUninstall == NULL) {
            _log.Failure("Failed DriverPackageUninstallA : GetLastError() = %lu", GetLastError());
        } else if (pfnUninstall != NULL) {
            BOOL bReboot = FALSE;
            DWORD dwStatus = pfnUninstall(szStoreInf, DIFX_UNINSTALL_FLAGS, NULL, &bReboot);
            // Passed on before the status is examined, unlike in UninstallViaDifxApi: a failed
            // uninstall can still raise the caller's reboot flag.
            if (bReboot && pbReboot != NULL)
                *pbReboot = TRUE;
            if (dwStatus != ERROR_SUCCESS) {
                _log.Failure("Failed pFunction : dwStatus = %lu", dwStatus);
            } else {
                // The name was checked to be bare, so the joined path cannot leave the INF folder.
                // The result does not depend on this deletion, and the PNF is not touched.
                HeldDeleteFile(csWindows + "\\INF\\" + pszOemInfName);
                bRetVal = TRUE;
            }
        }
    }
    _log.Exit("CDIFxUninstall::DeleteDriverStore : bRetVal = %d", bRetVal);
    return bRetVal;
}
