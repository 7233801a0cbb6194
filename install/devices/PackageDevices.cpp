// Device records from the package's INF files: one record per models-section hardware ID, with
// the package's driver version, the installed one, and the installer that serves the device.
#include "install/prepare/CPrepareInstall.h"

#include "device/devnode/DevNodeCodes.h"
#include "device/inf/CInf.h"
#include "device/swdevice/SoftwareDevice.h"
#include "foundation/files/CFileUtils.h"
#include "foundation/files/FileList.h"
#include "foundation/files/SameFile.h"
#include "foundation/log/LogScope.h"
#include "foundation/system/SystemFolders.h"
#include "install/devices/PresentDevices.h"
#include "setupfile/engine/EnginePlatform.h"
#include "setupfile/facade/CINIFile.h"

namespace {

// Turns the INF files in the package's install locations into device records.
// CollectPossibleDevices and CollectMainINFDevices read the locations with the wanted flags and
// differ in the file pattern, while TestForNonStandardDeviceINF reads every location in a mode
// that drops standard buses. All of them pass through ReadLocationINFs to GetDeviceDataInfo, which
// builds the records and has FindDeviceInstaller choose the program for each. Records are appended
// to the caller's list, which is not cleared here, so results of several calls add up.
#define INF_FILE_PATTERN "*.INF"
#define ROOT_BUS_TYPE "ROOT"

// The buses of standard devices: a non-standard device INF lists devices on none of them.
const LPCSTR kStandardBuses[] = {"HDAUDIO", "INTELAUDIO", "ACPI", "PCI", "ROOT", "UNKNOWN", "SERENUM", "PCMCIA"};
// Windows compares DriverVer part by part as 16-bit numbers.
constexpr DWORD DRIVER_VERSION_PART_MAX = 0xFFFF;

// Compares whole names without regard to case, so pci is standard while USB, which is not in the
// table, is not.
BOOL IsStandardBus(const CString& csBusType)
{
    for (LPCSTR pszBus : kStandardBuses) {
        if (csBusType.CompareNoCase(pszBus) == 0) {
            return TRUE;
        }
    }
    return FALSE;
}

// The INF's DriverVer: TRUE with zeros when it has none, FALSE when it is malformed.
BOOL ReadPackageDriverVersion(CInf& inf, DWORD adwVersion[4], CLogScope& log)
{
    char szText[INF_FIELD_SIZE] = {};
    // Read ahead of the parsing to tell a missing version from a malformed one; the text then
    // serves only the failure message.
    if (!inf.GetKeyValueEx("Version", "DriverVer", szText, 2, FALSE)) {
        return TRUE;
    }
    DWORD adwRead[4] = {0, 0, 0, 0};
    // Parsed into a local array, so the caller's array is untouched when the version is rejected.
    BOOL bRetVal = inf.GetDriverVer(adwRead);
    for (int i = 0; bRetVal && i < 4; ++i) {
        // A part of 65535 passes and one of 65536 rejects the whole version.
        bRetVal = adwRead[i] <= DRIVER_VERSION_PART_MAX;
    }
    if (!bRetVal) {
        log.Failure("DriverVer %s is no version of four 16-bit numbers", szText);
        return FALSE;
    }
    for (int i = 0; i < 4; ++i) {
        adwVersion[i] = adwRead[i];
    }
    return TRUE;
}

// A file name alone: no folder, drive or step up.
BOOL IsPlainFileName(const CString& csName)
{
    // Wildcards are refused along with separators, because CollectMainINFDevices uses such a name
    // as a search pattern and it must not match several files.
    return !csName.IsEmpty() && csName.FindOneOf("\\/:*?\"") < 0 && csName != "." && csName != "..";
}

} // namespace

// Tries the candidates in a fixed order and returns the first that exists: the caller's installer,
// a copy of this program's name in the install folder, the configured setup file, then the INF's
// uninstaller. With none of them the answer is DEVICE_DATA_NO_FILE, not an empty string.
CString CPrepareInstall::FindDeviceInstaller(const CString& csInstallerFile, const CString& csInstallPath,
                                             const CString& csUninstallerFile)
{
    CFileUtils files;
    if (csInstallerFile != DEVICE_DATA_NO_FILE && !csInstallerFile.IsEmpty() && files.IsFileExist(csInstallerFile)) {
        return csInstallerFile;
    }
    // A copy of this very program would take the install over again, and again.
    char szOwnName[MAX_PATH] = {};
    if (GetModuleFileNameOnly(szOwnName)) {
        const CString csOwnCopy = csInstallPath + "\\" + szOwnName;
        if (files.IsFileExist(csOwnCopy) && !IsSameFile(csOwnCopy.GetString(), GetModulePath().GetString())) {
            return csOwnCopy;
        }
    }
    if (m_pSetupParms != NULL) {
        // The name is chosen by the bitness of the system, not of this process.
        const CString& csSetupName = GetEnginePlatform().pfnIsOS64Bit() ? m_pSetupParms->FileCfgParms.csSetup64FileName
                                                                         : m_pSetupParms->FileCfgParms.csSetup32FileName;
        // This name may pass as a relative path and not just a file name, so it has its own check;
        // the uninstaller name below must be a plain file name.
        if (!csSetupName.IsEmpty() && CINIFile::IsPackageRelativePath("SetupFileName", csSetupName) &&
            files.IsFileExist(csInstallPath + "\\" + csSetupName)) {
            return csInstallPath + "\\" + csSetupName;
        }
    }
    if (IsPlainFileName(csUninstallerFile) && files.IsFileExist(csInstallPath + "\\" + csUninstallerFile)) {
        return csInstallPath + "\\" + csUninstallerFile;
    }
    return DEVICE_DATA_NO_FILE;
}

// Appends one record for each usable hardware ID of one INF. An unreadable INF or a malformed
// DriverVer gives no records at all, while a bad hardware ID loses only its own.
void CPrepareInstall::GetDeviceDataInfo(const CString& csTestFile, const CString& csInstallerFile,
                                        DEVICE_DATA_LIST* pDevices, DWORD dwDeviceSetupMode)
{
    LOG_SCOPE("CPrepareInstall::GetDeviceDataInfo");
    // Held for the whole file, so the lookups for all its IDs share one reading of the present
    // devices.
    CPresentDevicesScope reading(*this);
    _log.Line("csTestFile = %s", csTestFile.GetString());
    _log.Line("csInstallerFile = %s", csInstallerFile.GetString());
    CInf inf;
    DWORD adwPackageVersion[4] = {0, 0, 0, 0};
    if (!inf.Initialize(csTestFile, TRUE)) {
        _log.Failure("%s cannot be read as an INF: no device from it", csTestFile.GetString());
        return;
    }
    if (!ReadPackageDriverVersion(inf, adwPackageVersion, _log)) {
        _log.Failure("no device from %s", csTestFile.GetString());
        return;
    }
    char szClass[INF_FIELD_SIZE] = {};
    inf.GetKeyValueEx("Version", "Class", szClass, 1, TRUE);
    // The folder without its closing backslash: D:\Pkg\Drv\a.inf gives D:\Pkg\Drv. A bare file
    // name gives an empty path.
    const CString csInstallPath = csTestFile.Left(csTestFile.ReverseFind('\\') < 0 ? 0 : csTestFile.ReverseFind('\\'));

    CStringList cslIDs;
    inf.GetModelHardwareIDList(cslIDs);
    CSoftwareDevice softwareDevice;
    for (POSITION pos = cslIDs.GetHeadPosition(); pos != NULL;) {
        const CString csHardwareID = cslIDs.GetNext(pos);
        // Only this copy is trimmed for the check; the INF lookups below get the ID exactly as the
        // INF's list returned it.
        CString csTrimmed(csHardwareID);
        csTrimmed.Trim();
        if (csTrimmed.IsEmpty() || (DWORD)csTrimmed.GetLength() > DEVNODE_ID_MAX_CHARS) {
            _log.Failure("the hardware ID \"%s\" is empty or longer than any device's: no record", csHardwareID.GetString());
            continue;
        }
        _DEVICE_DATA device;
        device.csBusTypeAndDeviceID = csHardwareID;
        inf.GetModelKeyForHardwareID(csHardwareID, device.csDeviceDesc);
        // Only the first backslash separates: PCI\VEN_1234&DEV_5678 has it at 3, giving bus PCI
        // and ID VEN_1234&DEV_5678. Without one, the whole text is the device ID and the bus is
        // unknown.
        const int nSlash = csHardwareID.Find('\\');
        if (nSlash < 0) {
            device.csBusType = DEVICE_DATA_UNKNOWN_BUS;
            device.csDeviceID = csHardwareID;
        } else {
            device.csBusType = csHardwareID.Left(nSlash);
            device.csDeviceID = csHardwareID.Mid(nSlash + 1);
        }
        device.csBusType.Trim();
        device.csDeviceID.Trim();
        device.csClassType = szClass;
        // Asked once the bus, ID and class are filled in, since the whole record is passed. The
        // replaced bus then decides the standard-bus test below, where ROOT counts as standard.
        if (softwareDevice.IsRootEnumSoftwareDevice(&device)) {
            device.csBusType = ROOT_BUS_TYPE;
        }
        device.csEnumFileName = csTestFile;
        device.csInstallPath = csInstallPath;
        for (int i = 0; i < 4; ++i) {
            device.DriverVer.dwVersion[i] = adwPackageVersion[i];
        }
        device.dwDeviceSetupMode = dwDeviceSetupMode;
        // Fills the installed version, next to the package's version above. It is all zeros when
        // the device is not present or its version cannot be read, because GetDriverVersion clears
        // the array first.
        PresentDevices().GetDriverVersion(PresentDevices().Find(device.csDeviceID), device.CurrentDriverVer.dwVersion);

        CString csUninstallerFile;
        inf.GetUninstallerFile(csHardwareID, csUninstallerFile);
        device.csInstallPathExe = FindDeviceInstaller(csInstallerFile, csInstallPath, csUninstallerFile);

        // Has to follow the software device step, which can still change the bus. In this mode a
        // PCI record is dropped and a USB record is kept.
        if ((dwDeviceSetupMode & DEVICE_SETUP_MODE_NOT_FROM_ENUM_INF) != 0 && IsStandardBus(device.csBusType)) {
            continue;
        }
        pDevices->AddTail(device);
    }
    _log.Exit("CPrepareInstall :: GetDeviceDataInfo : pkDeviceDataList->GetCount() = %d", (int)pDevices->GetCount());
}

void CPrepareInstall::ReadLocationINFs(const _INSTALL_PATH_DATA& location, const CString& csPattern,
                                       DEVICE_DATA_LIST* pDevices, DWORD dwDeviceSetupMode)
{
    LOG_SCOPE("CPrepareInstall::ReadLocationINFs");
    _log.Line("InstallPathData.csFile = %s", location.csFile.GetString());
    _log.Line("InstallPathData.csPath = %s", location.csPath.GetString());
    CStringList cslFiles;
    // Path and pattern are joined with no separator, so csPath has to end in a backslash.
    GetFileList(cslFiles, location.csPath + csPattern, FALSE, TRUE, TRUE);
    for (POSITION file = cslFiles.GetHeadPosition(); file != NULL;) {
        const CString csFile = cslFiles.GetNext(file);
        _log.Line("Install Paths = %s", csFile.GetString());
        // The location's own file goes along as the preferred installer, the first candidate of
        // FindDeviceInstaller.
        GetDeviceDataInfo(csFile, location.csFile, pDevices, dwDeviceSetupMode);
    }
}

BOOL CPrepareInstall::CollectDevices(INSTALL_PATH_LIST* pInstallPaths, DWORD dwFlags, DEVICE_DATA_LIST* pDevices,
                                     const CString& csPattern)
{
    for (POSITION pos = pInstallPaths->GetHeadPosition(); pos != NULL;) {
        const _INSTALL_PATH_DATA& location = pInstallPaths->GetNext(pos);
        // The flags must be equal as a whole, not merely share a bit: a location with flags 3 is
        // not read for a request of 1.
        if (location.dwFlags == dwFlags) {
            ReadLocationINFs(location, csPattern, pDevices, DEVICE_DATA_FROM_ENUM_INF);
        }
    }
    // Looks at the whole list, so records from earlier calls make this TRUE even if this call
    // added none.
    return !pDevices->IsEmpty();
}

BOOL CPrepareInstall::CollectPossibleDevices(INSTALL_PATH_LIST* pInstallPaths, DWORD dwFlags, DEVICE_DATA_LIST* pDevices)
{
    LOG_SCOPE("CPrepareInstall::CollectPossibleDevices : dwFlags = %d", (int)dwFlags);
    const BOOL bRetVal = CollectDevices(pInstallPaths, dwFlags, pDevices, INF_FILE_PATTERN);
    _log.Exit("CPrepareInstall::CollectPossibleDevices : bRetVal = %d", bRetVal);
    return bRetVal;
}

BOOL CPrepareInstall::CollectMainINFDevices(INSTALL_PATH_LIST* pInstallPaths, DWORD dwFlags,
                                            DEVICE_DATA_LIST* pDevices, const CString& csMainInfName)
{
    LOG_SCOPE("CPrepareInstall::CollectMainINFDevices : csMainInfName = %s", csMainInfName.GetString());
    BOOL bRetVal = FALSE;
    // The main INF is a file of the location itself.
    if (!IsPlainFileName(csMainInfName)) {
        _log.Detail("no main INF file name");
        // No INF is read in this case; the result only tells whether the list already held
        // devices.
        bRetVal = !pDevices->IsEmpty();
    } else {
        // The plain name serves as the pattern, so at most that one file is read in each matching
        // location.
        bRetVal = CollectDevices(pInstallPaths, dwFlags, pDevices, csMainInfName);
    }
    _log.Exit("CPrepareInstall::CollectMainINFDevices : bRetVal = %d", bRetVal);
    return bRetVal;
}

void CPrepareInstall::TestForNonStandardDeviceINF(INSTALL_PATH_LIST* pInstallPaths, DEVICE_DATA_LIST* pDevices)
{
    LOG_SCOPE("CPrepareInstall::TestForNonStandardDeviceINF");
    for (POSITION pos = pInstallPaths->GetHeadPosition(); pos != NULL;) {
        // Unlike CollectDevices, this ignores the locations' flags; the mode passed on makes
        // GetDeviceDataInfo drop the records on standard buses.
        ReadLocationINFs(pInstallPaths->GetNext(pos), INF_FILE_PATTERN, pDevices, DEVICE_SETUP_MODE_NOT_FROM_ENUM_INF);
    }
    _log.Exit("CPrepareInstall::TestForNonStandardDeviceINF : pDevices->GetCount() = %d", (int)pDevices->GetCount());
}
