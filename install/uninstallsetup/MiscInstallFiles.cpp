// CInstall: the last pass over the package's setup INI files after a successful install: the
// installed devices' INI files of every package folder, the per-device INI records with their
// device cabinets (whose folder is recorded for the uninstall), the WaveRT edits and the
// application entries' command fix.
#include "install/engine/CInstall.h"

#include "foundation/files/CFileUtils.h"
#include "foundation/log/LogScope.h"
#include "foundation/registry/CRegistryKey.h"
#include "foundation/registry/RegistryView.h"
#include "foundation/setup/ParentPaths.h"
#include "foundation/setup/UninstallerRecords.h"
#include "setupfile/cabinets/CCabFile.h"
#include "setupfile/engine/INIFileCodes.h"

namespace {

// Extracts the record's cabinet into its destination (below Program Files, checked when the record
// was read) and records that folder where the uninstall's record removal reads it.
void ExtractDeviceCabinet(CLogScope& log, const _DEVICE_INI_INSTALL_DATA& data)
{
    const CString& csDestination = data.csCabFileDestPath;
    CFileUtils fileUtils;
    fileUtils.CreateParentFolder(csDestination + "J.LOG");
    CCabFile cabinet;
    const BOOL bExtracted = cabinet.ExtractCabFile(data.csCabFileName.GetString(), csDestination.GetString(), NULL);
    log.Line("ExtractCabFile(%s, %s) : %d", data.csCabFileName.GetString(), csDestination.GetString(), bExtracted);
    const int nSlash = csDestination.ReverseFind('\\');
    const CString csFolder = nSlash < 0 ? CString() : csDestination.Left(nSlash);
    CRegistryKey registry(HKEY_LOCAL_MACHINE, GetSystemKeyView());
    registry.CreateKey(DEVICE_CAB_INFO_KEY);
    if (!registry.WriteString(CString(DEVICE_CAB_INFO_KEY), DEVICE_CAB_FILE_PATH_VALUE, csFolder))
        log.Failure("%s was not written", DEVICE_CAB_FILE_PATH_VALUE);
}

} // namespace

void CInstall::ProcessMiscInstallFiles()
{
    LOG_SCOPE("CInstall :: ProcessMiscInstallFiles");
    SETUP_PARMS* sp = m_pSetupParms;
    CStringList cslFolders;
    if (!sp->csParentFilePath.IsEmpty())
        GetParentPaths(sp->csParentFilePath, &cslFolders);
    cslFolders.AddTail(CString(sp->szSetupSrcDir));
    if (!sp->csIPath.IsEmpty()) {
        const CString csIPath = sp->csIPath + "\\";
        if (csIPath.CompareNoCase(sp->szSetupSrcDir) != 0)
            cslFolders.AddTail(csIPath);
    }
    CString csUninstallerFolder;
    GetUninstallerFolderOfInstalledDevices(cslFolders, csUninstallerFolder);
    for (POSITION pos = cslFolders.GetHeadPosition(); pos != NULL;) {
        CString csFolder = cslFolders.GetNext(pos);
        ProcessMiscInstallFiles1(csFolder);
    }
}

void CInstall::ProcessMiscInstallFiles1(CString& csFilePath)
{
    LOG_SCOPE("CInstall :: ProcessMiscInstallFiles1 : csFilePath = %s", csFilePath.GetString());
    SETUP_PARMS* sp = m_pSetupParms;
    ReInitialize(csFilePath);
    // A package folder listed twice, or the same INI file in two folders, is processed once.
    m_bVerifyIfProcessed = TRUE;
    for (POSITION pos = m_kDeviceDataList.GetHeadPosition(); pos != NULL;) {
        const _DEVICE_DATA& d = m_kDeviceDataList.GetNext(pos);
        if (IsSetupStatusInstalledByRun(d.SetupStatus) &&
            (InstallINIFiles(d.csDeviceID.GetString(), csFilePath.GetString(), &sp->sProgBarIconData, NULL, 0) &
             INI_FILES_REBOOT))
            sp->dwSetupConfig |= CFG_FR;
    }
    for (POSITION pos = m_kDeviceINIInstallDataList.GetHeadPosition(); pos != NULL;) {
        _DEVICE_INI_INSTALL_DATA& data = m_kDeviceINIInstallDataList.GetNext(pos);
        if (InstallMiscINIFiles(&data))
            sp->dwSetupConfig |= CFG_FR;
        if (!data.csCabFileName.IsEmpty() && !data.csCabFileDestPath.IsEmpty())
            ExtractDeviceCabinet(_log, data);
    }
    for (POSITION pos = m_kDeviceDataList.GetHeadPosition(); pos != NULL;) {
        const _DEVICE_DATA& d = m_kDeviceDataList.GetNext(pos);
        if (IsSetupStatusInstalledByRun(d.SetupStatus))
            ProcessWaveRTINIFile(csFilePath.GetString(), d.csDeviceID.GetString());
    }
    for (POSITION pos = m_kDeviceDataList.GetHeadPosition(); pos != NULL;) {
        const _DEVICE_DATA& d = m_kDeviceDataList.GetNext(pos);
        if (IsSetupStatusInstalledByRun(d.SetupStatus))
            DoUninstallStringWA(d.csDeviceID);
    }
}
