// The DirectX requirement: the version Windows carries, the redistributable's key, and the
// redistributable's quiet extraction and set-up.
#include "install/prerequisites/CInstallDirectX.h"

#include "foundation/core/SystemClock.h"
#include "foundation/files/AdminOnlyFolder.h"
#include "foundation/files/CFileUtils.h"
#include "foundation/files/FileList.h"
#include "foundation/files/HeldFileWrites.h"
#include "foundation/launch/SpawnAppCodes.h"
#include "foundation/log/LogScope.h"
#include "foundation/registry/CRegistryKey.h"
#include "foundation/registry/RegistryView.h"
#include "foundation/system/OSPlatform.h"
#include "foundation/system/SystemFolders.h"
#include "install/prerequisites/PrerequisitePackage.h"

#include <cctype>

// Decides whether the DirectX version an install asks for is present and, when it is not, runs the
// package's redistributable. InstallDirectX leads: it asks IsDirectXAlreadyInstalled, looks for
// the package, hands its path to RunPackage and then asks again, so success rests on detection and
// not on an exit code. Detection first compares with the version Windows carries and reads the
// registry only when that does not settle it. The parser used on the registry text takes at most
// five digits between the first two dots, so its DWORD cannot overflow.
BOOL ParseDirectXMajorVersion(const CString& csVersion, DWORD& dwMajor)
{
    const int nFirst = csVersion.Find('.');
    const int nSecond = nFirst >= 0 ? csVersion.Find('.', nFirst + 1) : -1;
    if (nSecond < 0 || nSecond == nFirst + 1 || nSecond - nFirst > 6)
        return FALSE;
    DWORD dwValue = 0;
    for (int i = nFirst + 1; i < nSecond; ++i) {
        if (!isdigit(static_cast<unsigned char>(csVersion[i])))
            return FALSE;
        dwValue = dwValue * 10 + static_cast<DWORD>(csVersion[i] - '0');
    }
    dwMajor = dwValue;
    return TRUE;
}

// The Windows 7 test is a range, so it relies on the codes from OS_WIN7_32 to OS_WIN81_64 having
// no other system's code between them. A code that no test matches gives 0, which sends
// IsDirectXAlreadyInstalled to the registry.
DWORD GetWindowsDirectXVersion(DWORD dwOSPlatform)
{
    if (dwOSPlatform == OS_WIN10_32 || dwOSPlatform == OS_WIN10_64)
        return DIRECTX_OF_WIN10;
    if (dwOSPlatform >= OS_WIN7_32 && dwOSPlatform <= OS_WIN81_64)
        return DIRECTX_OF_WIN7;
    if (dwOSPlatform == OS_WINVISTA || dwOSPlatform == OS_WINVISTA64)
        return DIRECTX_OF_VISTA;
    return 0;
}

int CInstallDirectX::IsDirectXAlreadyInstalled()
{
    LOG_SCOPE("CInstallDirectX :: IsDirectXAlreadyInstalled : dwDirectXVersion = %lu", m_pSetupParms->dwDirectXVersion);
    const DWORD dwOwn = GetWindowsDirectXVersion(GetPrerequisitePlatform());
    // A required 9 on Windows 7 is met at once, as 9 <= 11; a required 12 there goes on to the
    // registry. Without the test for 0, a required version of 0 would count as carried by a system
    // that carries none.
    if (dwOwn != 0 && m_pSetupParms->dwDirectXVersion <= dwOwn) {
        _log.Exit("CInstallDirectX :: IsDirectXAlreadyInstalled : Windows carries DirectX %lu : nRetVal = %d", dwOwn,
                  DIRECTX_INSTALLED);
        return DIRECTX_INSTALLED;
    }
    CString csVersion;
    BOOL bRead = CRegistryKey(HKEY_LOCAL_MACHINE, GetSystemKeyView())
                     .ReadBoundedString(DIRECTX_KEY, DIRECTX_VERSION_VALUE, DIRECTX_VERSION_BUFFER_SIZE, csVersion);
    // The 32-bit view is only a fallback: it is read when the native view gave no text, not when
    // that view gave a low version.
    if (!bRead && IsPrerequisiteOS64Bit())
        bRead = CRegistryKey(HKEY_LOCAL_MACHINE, Get32BitKeyView())
                    .ReadBoundedString(DIRECTX_KEY, DIRECTX_VERSION_VALUE, DIRECTX_VERSION_BUFFER_SIZE, csVersion);
    DWORD dwMajor = 0;
    int nRetVal = DIRECTX_UNKNOWN;
    // For a required 12, "4.09.00.0904" parses to 9 and gives DIRECTX_LOWER. A text that was read
    // but cannot be parsed stays DIRECTX_UNKNOWN; InstallDirectX treats both answers alike and
    // turns to the package.
    if (bRead && ParseDirectXMajorVersion(csVersion, dwMajor))
        nRetVal = dwMajor >= m_pSetupParms->dwDirectXVersion ? DIRECTX_INSTALLED : DIRECTX_LOWER;
    _log.Exit("CInstallDirectX :: IsDirectXAlreadyInstalled : csVersion = %s, nRetVal = %d",
              bRead ? csVersion.GetString() : "", nRetVal);
    return nRetVal;
}

BOOL CInstallDirectX::IsDirectXInstallFileExist(CString* pcsDirectXInstallFileName)
{
    LOG_SCOPE("CInstallDirectX :: IsDirectXInstallFileExist");
    const FILE_CFG_PARMS& names = m_pSetupParms->FileCfgParms;
    CFileUtils files;
    CString csPath = PackagePathInSetupFolder(m_pSetupParms, names.csDirectXInstallFileName);
    // The configured name wins when its file exists; otherwise the name for the system's bitness
    // takes its place. An empty path means the name was empty or refused, so it is tested before
    // the file look-up.
    if (csPath.IsEmpty() || !files.IsFileExist(csPath))
        csPath = PackagePathInSetupFolder(m_pSetupParms, IsPrerequisiteOS64Bit() ? names.csDirectXInstall64FileName
                                                                                  : names.csDirectXInstall32FileName);
    *pcsDirectXInstallFileName = csPath;
    _log.Detail("pcsDirectXInstallFileName = %s", csPath.GetString());
    // The caller's text is set even when the answer is FALSE: it then holds the fallback path that
    // was not found, or nothing.
    return !csPath.IsEmpty() && files.IsFileExist(csPath);
}

namespace {

// What the set-up left running still holds the extraction folder after the tries: what is left of
// it goes at the next restart, its files first, then its folders from the deepest up to itself.
// Nothing is ended or forced: the folder is the run's own, made for administrators alone.
void LeaveExtractionFolderForRestart(CFileUtils& files, const CString& csFolder)
{
    LOG_SCOPE("LeaveExtractionFolderForRestart : %s", csFolder.GetString());
    CFileList cslFiles(csFolder + "\\*", TRUE, FALSE, TRUE);
    // Windows works off restart removals in the order they were registered and removes a folder
    // only when it is empty, hence files before folders.
    for (POSITION pos = cslFiles.GetHeadPosition(); pos != NULL;)
        files.DeletePathOnReboot(cslFiles.GetNext(pos));
    CStringList cslFolders;
    GetFolderList(cslFolders, csFolder + "\\*", FALSE, TRUE);
    cslFolders.AddTail(csFolder);
    for (POSITION pos = cslFolders.GetHeadPosition(); pos != NULL;)
        files.DeleteFolderOnReboot(cslFolders.GetNext(pos));
    _log.Exit("LeaveExtractionFolderForRestart");
}

} // namespace

// TRUE says only that the set-up program was started; whether DirectX is there now is for
// InstallDirectX to find out. The first spawn fills the folder the second one runs from, so the
// second is tried only when the first started.
BOOL CInstallDirectX::RunPackage(const CString& csPackage)
{
    LOG_SCOPE("CInstallDirectX :: RunPackage : %s", csPackage.GetString());
    char szTemp[MAX_PATH] = {};
    if (!GetWindowsTempFolder(szTemp, MAX_PATH, TRUE)) {
        _log.Failure("the Windows temporary folder could not be formed");
        return FALSE;
    }
    // Someone else's folder of that name could hold a planted set-up program, and a name made of
    // the time could be made first to stop the set-up: the name is random, the folder new.
    CString csFolder;
    if (!CreateUniqueAdminOnlyFolder(szTemp, DIRECTX_EXTRACT_FOLDER_PREFIX, csFolder)) {
        ReportPrerequisiteFailure(m_pSetupParms,
                                  CString("The extraction folder could not be created fresh in ") + szTemp, FALSE);
        return FALSE;
    }
    CFileUtils files;
    BOOL bRan = FALSE;
    // The folder is quoted because a temporary path may hold spaces.
    const CString csExtract = CString(DIRECTX_EXTRACT_ARGUMENTS) + "\"" + csFolder + "\"";
    if (files.SpawnApp(csPackage, csExtract, TRUE, FALSE, 0, SW_SHOWNORMAL, 0) & SPAWNAPP_STARTED) {
        const CString csSetup = csFolder + "\\" DIRECTX_SETUP_PROGRAM;
        bRan = (files.SpawnApp(csSetup, DIRECTX_SETUP_ARGUMENTS, TRUE, FALSE, 0, SW_SHOWNORMAL, 0) & SPAWNAPP_STARTED) != 0;
        if (!bRan)
            _log.Failure("%s could not be started", csSetup.GetString());
    } else {
        _log.Failure("The DirectX package could not be started");
    }
    // The set-up program's file may be held for a moment after its process ended.
    for (int i = 0; i < DIRECTX_FOLDER_REMOVE_TRIES && files.IsFolderExist(csFolder); ++i) {
        // There is no wait before the first try, so ten tries sleep at most nine times 200 ms, 1.8
        // seconds in all.
        if (i > 0)
            ClockSleep(DIRECTX_FOLDER_REMOVE_STEP_MS);
        files.DeleteFolder(csFolder, 0);
        HeldRemoveFolder(csFolder);
    }
    if (files.IsFolderExist(csFolder))
        LeaveExtractionFolderForRestart(files, csFolder);
    // The clean-up has no say in the result: a folder left for the restart does not turn a started
    // set-up into a failure.
    return bRan;
}

BOOL CInstallDirectX::InstallDirectX()
{
    LOG_SCOPE("CInstallDirectX :: InstallDirectX : bVerifyDirectX = %lu", m_pSetupParms->bVerifyDirectX);
    BOOL bRetVal = FALSE;
    if (!m_pSetupParms->bVerifyDirectX || IsDirectXAlreadyInstalled() == DIRECTX_INSTALLED) {
        bRetVal = TRUE;
    } else {
        CString csPackage;
        if (IsDirectXInstallFileExist(&csPackage)) {
            // The second detection reads the registry anew after the set-up, so one that started
            // but left the version too low still gives FALSE.
            bRetVal = RunPackage(csPackage) && IsDirectXAlreadyInstalled() == DIRECTX_INSTALLED;
        } else {
            CString csText;
            csText.Format(DIRECTX_MISSING_PACKAGE_TEXT, m_pSetupParms->dwDirectXVersion);
            // Only the missing package may open a box; the failures inside RunPackage are just
            // logged.
            ReportPrerequisiteFailure(m_pSetupParms, csText, TRUE);
        }
    }
    _log.Exit("CInstallDirectX :: InstallDirectX : bRetVal = %d", bRetVal);
    return bRetVal;
}
