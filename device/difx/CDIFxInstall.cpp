// Driver packages into the driver store through the driver-install framework.
#include "device/difx/CDIFxInstall.h"

#include "device/AbortRequest.h"
#include "device/CDynamicApi.h"
#include "device/devnode/CDevNode.h"
#include "device/difx/CDIFxUninstall.h"
#include "device/difx/DifxApi.h"
#include "device/difx/DifxLibrary.h"
#include "device/inf/CInf.h"
#include "foundation/core/SystemClock.h"
#include "foundation/files/AdminOnlyTree.h"
#include "foundation/files/CFileUtils.h"
#include "foundation/log/LogScope.h"
#include "foundation/system/OSVersion.h"

#include <string.h>

// Decides which copy of the driver-install library may be used and runs package installs and
// pre-installs through it. The public install calls first get a path from IsDifxCase, which relies
// on FindDifxLibrary, then load the library for that one operation and turn its status into a
// result. The device form first asks IsReInstallSameVersionCase which flags to use, and the list
// form calls the device form once per INF. Initialize supplies the setup folder and the library
// name that they share; until it has run with a non-NULL pointer, only the system folder's copy
// can be found.
BOOL FindDifxLibrary(CLogScope& log, const char* pszSetupFolder, const char* pszLocalName, CString& csPath)
{
    if (!IsVistaOrGreater())
        return FALSE;
    CFileUtils files;
    CString csSystem;
    // The system copy wins whenever it exists. A system path that cannot be built, or that names
    // no file, is no error here: the search goes on to the setup folder.
    if (GetSystemDifxLibraryPath(csSystem)) {
        log.Detail("szSystemDifxPath = %s", csSystem.GetString());
        if (files.IsFileExist(csSystem)) {
            csPath = csSystem;
            return TRUE;
        }
    }
    if (pszSetupFolder == NULL || *pszSetupFolder == '\0' || !IsBareDifxFileName(pszLocalName))
        return FALSE;
    // Plain concatenation, so the folder must bring its own backslash: "C:\Pkg\" gives
    // "C:\Pkg\DIFXAPI.DLL", while "C:\Pkg" would give "C:\PkgDIFXAPI.DLL".
    CString csLocal = CString(pszSetupFolder) + pszLocalName;
    log.Line("szLocalDifxPath = %s", csLocal.GetString());
    // A relative setup folder ends here: "Pkg\DIFXAPI.DLL" has neither a drive with a backslash
    // nor a leading double backslash, and what it names would depend on the current directory.
    if (!IsFullPath(csLocal) || !files.IsFileExist(csLocal))
        return FALSE;
    // Windows has no library of its own here, and the package brings one: it runs inside this
    // elevated process, so it is taken only from a package folder that nobody but administrators
    // can change (the extracted package's), never from a folder a user could put a file into.
    if (!IsInsideAdminOnlyTree(csLocal)) {
        log.Failure("%s lies outside an administrators-only tree: not loaded", csLocal.GetString());
        return FALSE;
    }
    // csPath is written only on the two successful ways out; on FALSE the caller's string is
    // unchanged.
    csPath = csLocal;
    return TRUE;
}

namespace {

// A NULL pszOut is allowed so that a caller can ask merely whether a library is available, as the
// list install does. Otherwise the buffer must hold MAX_PATH characters.
void CopyPath(const CString& csPath, char* pszOut)
{
    if (pszOut != NULL)
        lstrcpynA(pszOut, csPath, MAX_PATH);
}

// The install call and its log lines, common to both install forms; 1 when the export is missing.
DWORD CallInstall(CLogScope& log, const CDifxLibrary& library, const char* pszInfPath, DWORD dwFlags,
                  BOOL* pbReboot, BOOL* pbCalled)
{
    *pbCalled = FALSE;
    auto pfnInstall = library.Find<PFN_DRIVERPACKAGEINSTALLA>(DIFX_EXPORT_INSTALL);
    // *pbCalled stays FALSE on this way out. That lets the caller tell this 1 from a status of 1
    // that the library itself returned.
    if (pfnInstall == NULL)
        return DIFX_RESULT_UNAVAILABLE;
    BOOL bReboot = FALSE;
    DWORD dwStatus = pfnInstall(pszInfPath, dwFlags, NULL, &bReboot);
    *pbCalled = TRUE;
    // The caller's flag is only raised, never cleared, so one flag can collect the reboot wish of
    // several installs. It is raised before the status is looked at, so a failed install can ask
    // for a reboot too.
    if (pbReboot != NULL && bReboot)
        *pbReboot = TRUE;
    if (dwStatus != ERROR_SUCCESS) {
        CString csErrorCode;
        DIFxErrorCodeToString(dwStatus, csErrorCode);
        log.Failure("FAILED : DriverPackageInstallA call Failed : csErrorCode = %s", csErrorCode.GetString());
    } else if (bReboot) {
        log.Reboot("From DriverPackageInstall DifxAPI ");
    }
    return dwStatus;
}

} // namespace

CDIFxInstall::CDIFxInstall() : m_csDIFxFileName(DIFX_LIBRARY_FILE), m_pSetupParms(NULL) {}

// The pointer is kept, not the structure, so p must outlive its use here. A NULL p drops the setup
// folder but leaves the library name as it was, and so does a configured name that is refused or
// not found.
void CDIFxInstall::Initialize(SETUP_PARMS* p)
{
    LOG_SCOPE("CDIFxInstall::Initialize");
    m_pSetupParms = p;
    if (p != NULL) {
        const CString& csName = p->FileCfgParms.csEncodedDIFxFileName;
        CString csLocal = CString(p->szSetupSrcDir) + csName;
        _log.Line("szLocalDifxPath = %s", csLocal.GetString());
        // Only a bare file name: a configured path could name a library anywhere.
        if (!IsBareDifxFileName(csName)) {
            // An empty name means that nothing was configured, so it is passed over without a
            // failure line.
            if (!csName.IsEmpty())
                _log.Failure("configured DIFx library name refused : %s", csName.GetString());
        } else if (CFileUtils().IsFileExist(csLocal)) {
            // This only chooses the name. Whether the file may be used is decided anew in
            // FindDifxLibrary at each operation, including the check of the folder's protection.
            m_csDIFxFileName = csName;
        }
    }
    _log.Line("m_csDIFxFileName = %s", m_csDIFxFileName.GetString());
}

// The answer is worked out afresh on each call, with nothing cached. On FALSE pszPath is left
// unwritten, so callers must not read their buffer then.
BOOL CDIFxInstall::IsDifxCase(char* pszPath)
{
    LOG_SCOPE("CDIFxInstall ::IsDifxCase");
    CString csPath;
    BOOL bRetVal = FindDifxLibrary(_log, m_pSetupParms ? m_pSetupParms->szSetupSrcDir : NULL,
                                   m_csDIFxFileName, csPath);
    if (bRetVal)
        CopyPath(csPath, pszPath);
    _log.Exit("CDIFxInstall::IsDifxCase : bRetVal = %d", bRetVal);
    return bRetVal;
}

DWORD CDIFxInstall::InstallViaDifxApi(const char* pszInfPath, BOOL* pbReboot)
{
    LOG_SCOPE("CDIFxInstall :: InstallViaDifxApi : pszEnumFileName = %s", pszInfPath ? pszInfPath : "");
    // This value stands unless the install call replaces it: a NULL INF path, no usable library
    // and a failed load all come back as 1.
    DWORD dwRetVal = DIFX_RESULT_UNAVAILABLE;
    char szLibrary[MAX_PATH];
    if (pszInfPath != NULL && IsDifxCase(szLibrary)) {
        CDifxLibrary library(szLibrary);
        // IsDifxCase has only established that the file exists; loading it can still fail.
        if (!library.IsLoaded()) {
            _log.Failure("FAILED : DIFXAPI.DLL not found");
        } else {
            BOOL bCalled = FALSE;
            dwRetVal = CallInstall(_log, library, pszInfPath, DIFX_INSTALL_FLAGS, pbReboot, &bCalled);
        }
    }
    _log.Exit("CDIFxInstall :: InstallViaDifxApi : dwRetVal = %lu", dwRetVal);
    return dwRetVal;
}

DWORD CDIFxInstall::InstallViaDifxApi(const char* pszInfPath, const char* pszBusTypeAndDeviceID,
                                      BOOL* pbReboot)
{
    LOG_SCOPE("CDIFxInstall :: InstallViaDifxApi");
    _log.Detail("pszEnumFileName = %s, pszBusTypeAndDeviceID = %s", pszInfPath ? pszInfPath : "",
                pszBusTypeAndDeviceID ? pszBusTypeAndDeviceID : "");
    DWORD dwRetVal = DIFX_RESULT_UNAVAILABLE;
    char szLibrary[MAX_PATH];
    if (pszInfPath != NULL && IsDifxCase(szLibrary)) {
        // Without a device ID the answer is FALSE, and the package is installed with the plain
        // flags 0x10 | 0x4 = 0x14. A same-version reinstall adds the repair bit: 0x15.
        BOOL bSameVersion = IsReInstallSameVersionCase(pszInfPath, pszBusTypeAndDeviceID);
        _log.Detail(bSameVersion ? "dwFlags = DRIVER_PACKAGE_LEGACY_MODE | DRIVER_PACKAGE_FORCE | DRIVER_PACKAGE_REPAIR"
                                 : "dwFlags = DRIVER_PACKAGE_LEGACY_MODE | DRIVER_PACKAGE_FORCE");
        CDifxLibrary library(szLibrary);
        if (!library.IsLoaded()) {
            _log.Failure("FAILED : DIFXAPI.DLL not found");
        } else {
            // Abort requests are looked at only after the library's install function has really
            // run, so a missing export still reports 1. A request found then replaces whatever
            // status the library gave, even 0.
            BOOL bCalled = FALSE;
            dwRetVal = CallInstall(_log, library, pszInfPath,
                                   bSameVersion ? DIFX_REPAIR_FLAGS : DIFX_INSTALL_FLAGS, pbReboot, &bCalled);
            // Another program may ask, while the install runs, that it be stopped.
            if (bCalled && TakeAbortRequest())
                dwRetVal = DIFX_RESULT_ABORTED;
        }
    }
    _log.Exit("CDIFxInstall :: InstallViaDifxApi : dwRetVal = %lu", dwRetVal);
    return dwRetVal;
}

// The result speaks for the pre-install alone. A skipped or failed re-enumeration does not turn it
// into FALSE.
BOOL CDIFxInstall::PreInstallViaDifxApi(const char* pszInfPath, BOOL bDoSystemEnum)
{
    LOG_SCOPE("CDIFxInstall :: PreInstallViaDifxApi");
    _log.Detail("pszEnumFileName = %s, bDoSystemEnum = %d", pszInfPath ? pszInfPath : "", bDoSystemEnum);
    BOOL bRetVal = FALSE;
    char szLibrary[MAX_PATH];
    if (pszInfPath != NULL && IsDifxCase(szLibrary)) {
        CDifxLibrary library(szLibrary);
        auto pfnPreinstall = library.Find<PFN_DRIVERPACKAGEPREINSTALLA>(DIFX_EXPORT_PREINSTALL);
        if (!library.IsLoaded()) {
            _log.Failure("FAILED : DIFXAPI.DLL not found");
        } else if (pfnPreinstall != NULL) {
            DWORD dwStatus = pfnPreinstall(pszInfPath, DIFX_INSTALL_FLAGS);
            if (dwStatus != ERROR_SUCCESS) {
                CString csErrorCode;
                DIFxErrorCodeToString(dwStatus, csErrorCode);
                _log.Failure("FAILED : DriverPackagePreinstallA call Failed : csErrorCode = %s",
                             csErrorCode.GetString());
            } else {
                bRetVal = TRUE;
                if (bDoSystemEnum) {
                    // Re-enumerate only once Windows has had three quiet checks in a row.
                    CDynamicApi* pApi = GetDynamicApi();
                    BOOL bQuiet = TRUE;
                    // Each round sleeps first and then polls with a zero timeout, so three quiet
                    // rounds take about 3 x 1000 ms. The first busy answer ends the loop and drops
                    // the re-enumeration: if the second check is busy, that happens after about
                    // two seconds.
                    for (int i = 0; i < DIFX_PENDING_CHECKS && bQuiet; ++i) {
                        ClockSleep(DIFX_PENDING_CHECK_WAIT_MS);
                        bQuiet = pApi->KCMP_WaitNoPendingInstallEvents(0) == WAIT_OBJECT_0;
                    }
                    DEVINST dnRoot = 0;
                    // A NULL device ID locates the root of the device tree, so the re-enumeration
                    // covers the whole machine.
                    if (bQuiet && pApi->KCM_Locate_DevInst(&dnRoot, NULL, 0) == CR_SUCCESS)
                        pApi->KCM_Reenumerate_DevInst(dnRoot, 0);
                }
            }
        }
    }
    _log.Exit("CDIFxInstall :: PreInstallViaDifxApi : bRetVal = %d", bRetVal);
    return bRetVal;
}

// TRUE needs three things in turn: the package has a copy in the driver store, the device has a
// readable driver version, and the package's INF gives the same version. Whatever cannot be read
// counts as "not the same", which leads the caller to an ordinary install.
BOOL CDIFxInstall::IsReInstallSameVersionCase(const char* pszInfPath, const char* pszBusTypeAndDeviceID)
{
    LOG_SCOPE("CDIFxInstall :: IsReInstallSameVersionCase");
    BOOL bRetVal = FALSE;
    char szStoreInf[MAX_PATH];
    CDIFxUninstall uninstall(m_pSetupParms);
    // Only the success of this search matters; the path put into szStoreInf is not used further.
    if (pszInfPath != NULL && pszBusTypeAndDeviceID != NULL && *pszBusTypeAndDeviceID != '\0' &&
        uninstall.MyDriverPackageGetPath(pszInfPath, szStoreInf)) {
        CDevNode device(pszBusTypeAndDeviceID, TRUE, TRUE, NULL);
        DWORD adwCurrent[4] = {0, 0, 0, 0};
        if (device.IsValid() && device.GetDriverVersion(adwCurrent)) {
            // Four numbers each: "6.0.1.5" and "6.00.01.05" are the same version.
            DWORD adwPackage[4] = {0, 0, 0, 0};
            CInf inf(pszInfPath);
            if (inf.IsOpen() && inf.GetDriverVer(adwPackage))
                bRetVal = memcmp(adwCurrent, adwPackage, sizeof adwCurrent) == 0;
        }
    }
    _log.Exit("CDIFxInstall :: IsReInstallSameVersionCase : bRetVal = %d", bRetVal);
    return bRetVal;
}

BOOL CDIFxInstall::InstallViaDifxApiWithDeviceNotEnumerated(
    CList<_DEVICE_DATA, const _DEVICE_DATA&>* pDevices, BOOL* pbReboot)
{
    LOG_SCOPE("CDIFxInstall :: InstallViaDifxApiWithDeviceNotEnumerated");
    BOOL bRetVal = FALSE;
    if (pDevices != NULL && IsDifxCase(NULL)) {
        // INF paths already tried, whether or not they succeeded. With devices on a.inf, a.inf and
        // b.inf there are two installs, and the first a.inf device's ID is the one used for the
        // version check. A failed INF is not tried again for a later device.
        CStringList cslDone;
        BOOL bReboot = FALSE;
        for (POSITION pos = pDevices->GetHeadPosition(); pos != NULL;) {
            const _DEVICE_DATA& device = pDevices->GetNext(pos);
            if (cslDone.Find(device.csEnumFileName) != NULL)
                continue;
            // One success is enough for TRUE; a failure before or after it neither stops the loop
            // nor resets the result.
            if (InstallViaDifxApi(device.csEnumFileName, device.csBusTypeAndDeviceID, &bReboot) == ERROR_SUCCESS)
                bRetVal = TRUE;
            if (bReboot && pbReboot != NULL)
                *pbReboot = TRUE;
            cslDone.AddTail(device.csEnumFileName);
        }
    }
    _log.Exit("CDIFxInstall :: InstallViaDifxApiWithDeviceNotEnumerated : bRetVal = %d", bRetVal);
    return bRetVal;
}
