// The install's passes over the package's registry-described operation lists and their record.
#include "install/regops/CInstallRegOps.h"

#include "device/devnode/CDevNode.h"
#include "device/inf/CInf.h"
#include "foundation/files/FileList.h"
#include "foundation/log/LogScope.h"
#include "foundation/regops/CRegOps.h"
#include "foundation/regops/RegOpsPathsRecord.h"
#include "foundation/registry/CRegistryKey.h"
#include "foundation/registry/RegistryViews.h"
#include "install/engine/CInstall.h"
#include "setupfile/facade/CINIFile.h"

namespace {

// GetAppStatus reads both from an uninstall entry: UNINSTALL_STRING_VALUE tells whose entry it is,
// DISPLAY_VERSION_VALUE which version is installed.
#define DISPLAY_VERSION_VALUE "DisplayVersion"
#define UNINSTALL_STRING_VALUE "UninstallString"

// The package's setup INI files, upper case with their folder, in the file system's order.
void ListPackageINIFiles(SETUP_PARMS* pSetupParms, CStringList& cslFiles)
{
    CString csFolder(pSetupParms->szSetupSrcDir);
    // Without this return, an empty folder would become "\" and the search would run in the root
    // of the current drive. The list stays as it was, so callers find no files.
    if (csFolder.IsEmpty())
        return;
    if (csFolder.Right(1) != "\\")
        csFolder += "\\";
    GetFileList(cslFiles, csFolder + INSTALL_REGOPS_INI_PATTERN, FALSE, TRUE, TRUE);
}

// The identifier of a device-case record: the first listed device being installed or upgraded.
BOOL FindInstallingDeviceID(DEVICE_DATA_LIST* pDeviceList, CString& csDeviceID)
{
    // On FALSE csDeviceID is left alone. InstallRegOpsINIFile does not look at the answer and goes
    // on with the identifier it already had.
    if (pDeviceList == NULL)
        return FALSE;
    for (POSITION pos = pDeviceList->GetHeadPosition(); pos != NULL;) {
        const _DEVICE_DATA& d = pDeviceList->GetNext(pos);
        if (d.SetupStatus == DEVICE_NEW_INSTALL || d.SetupStatus == DEVICE_INSTALLED_UPGRADE) {
            csDeviceID = d.csDeviceID;
            return TRUE;
        }
    }
    return FALSE;
}

} // namespace

// One object is meant to span an install's before and after passes: the status, the list roots and
// the identifier found by the first are what the second works with.
CInstallRegOps::CInstallRegOps(SETUP_PARMS* pSetupParms)
    : m_dwStatusMode(INSTALL_REGOPS_STATUS_FIRST), m_pSetupParms(pSetupParms),
      m_cslRegOpsPaths(SETUP_PARMS_LIST_BLOCK_SIZE)
{
}

// The before pass installs the package's INI files and collects their list roots; the after pass
// collects nothing and runs the roots kept in the object. Calling only the after pass on a fresh
// object therefore does nothing. Each pass works out the status, joins it with the pass into one
// mode, then runs and records each root.
void CInstallRegOps::ProcessRegOpsDefinedParms(DWORD dwAppCase, DEVICE_DATA_LIST* pDeviceList, const CString& csAppID)
{
    LOG_SCOPE("CInstallRegOps::ProcessRegOpsDefinedParms : dwAppCase = %lX, csAppID = %s", dwAppCase,
              csAppID.GetString());
    // The package's lists are its setup INI files' lines, as this process's INF installer writes them.
    CRegOps regOps(m_pSetupParms, GetSetupFileLinesView());
    if (dwAppCase & INSTALL_REGOPS_BEFORE)
        InstallRegOpsINIFile(dwAppCase, pDeviceList, &csAppID, &m_cslRegOpsPaths, &m_csRegOpsID);
    // Returns before any status is worked out, so m_dwStatusMode keeps its value.
    if (m_cslRegOpsPaths.IsEmpty()) {
        _log.Exit("CInstallRegOps::ProcessRegOpsDefinedParms : no list roots");
        return;
    }
    DWORD dwStatus = 0;
    // The status comes from the uninstall entries for an application and from the installed
    // drivers for devices. Both functions also store it in m_dwStatusMode, which an after pass
    // given INSTALL_REGOPS_NO_ID or no device list uses again.
    if (dwAppCase & INSTALL_REGOPS_APPLICATION) {
        dwStatus = GetAppStatus(csAppID);
        dwAppCase &= ~INSTALL_REGOPS_APPLICATION;
    } else {
        dwStatus = GetDeviceStatusMode(pDeviceList);
    }
    const DWORD dwMode = GetMode(dwAppCase, dwStatus);
    _log.Line("dwStatus = %lu, dwMode = %lX", dwStatus, dwMode);
    for (POSITION pos = m_cslRegOpsPaths.GetHeadPosition(); pos != NULL;) {
        const CString& csPath = m_cslRegOpsPaths.GetNext(pos);
        regOps.ProcessRegOpsPath(csPath, dwMode);
        WriteRegOpsPathsRecord(m_csRegOpsID, csPath);
    }
    // After a first install or an update the next install starts afresh; after a downgrade the
    // object keeps what it found.
    if (dwMode == REGOPS_MODE_INSTALL_AFTER_NEW || dwMode == REGOPS_MODE_INSTALL_AFTER_UPDATE) {
        // Only the two after modes get here. Resetting after a before pass would take away the
        // roots and the status its after pass still needs.
        m_dwStatusMode = INSTALL_REGOPS_STATUS_FIRST;
        m_cslRegOpsPaths.RemoveAll();
    }
}

// The pass picks the group and the status picks the mode within it: INSTALL_REGOPS_AFTER with a
// downgrade gives REGOPS_MODE_INSTALL_AFTER_NEWER, "newer" being the installed version. A status
// that is neither update nor downgrade counts as a first install. With both pass bits set the
// before pass wins, and with neither the mode is 0.
DWORD CInstallRegOps::GetMode(DWORD dwAppCase, DWORD dwAppStatusMode)
{
    DWORD dwMode = 0;
    if (dwAppCase & INSTALL_REGOPS_BEFORE) {
        dwMode = dwAppStatusMode == INSTALL_REGOPS_STATUS_UPDATE      ? REGOPS_MODE_INSTALL_BEFORE_UPDATE
                 : dwAppStatusMode == INSTALL_REGOPS_STATUS_DOWNGRADE ? REGOPS_MODE_INSTALL_BEFORE_NEWER
                                                                      : REGOPS_MODE_INSTALL_BEFORE_NEW;
    } else if (dwAppCase & INSTALL_REGOPS_AFTER) {
        dwMode = dwAppStatusMode == INSTALL_REGOPS_STATUS_UPDATE      ? REGOPS_MODE_INSTALL_AFTER_UPDATE
                 : dwAppStatusMode == INSTALL_REGOPS_STATUS_DOWNGRADE ? REGOPS_MODE_INSTALL_AFTER_NEWER
                                                                      : REGOPS_MODE_INSTALL_AFTER_NEW;
    }
    return dwMode;
}

DWORD CInstallRegOps::GetDeviceStatusMode(DEVICE_DATA_LIST* pDeviceList)
{
    LOG_SCOPE("CInstallRegOps::GetDeviceStatusMode");
    // No list means "as before": once the install has run, the installed version would no longer
    // tell what was there at the start. An empty list is different and gives a first install.
    if (pDeviceList == NULL) {
        _log.Exit("CInstallRegOps::GetDeviceStatusMode : kept, m_dwStatusMode = %lu", m_dwStatusMode);
        return m_dwStatusMode;
    }
    DWORD dwStatus = INSTALL_REGOPS_STATUS_FIRST;
    for (POSITION pos = pDeviceList->GetHeadPosition(); pos != NULL;) {
        const _DEVICE_DATA& d = pDeviceList->GetNext(pos);
        CDevNode node;
        DWORD adwInstalled[4] = {};
        // A device that is not found, or whose driver version cannot be read, says nothing about
        // the status, so the next one is asked. When none answers, the status stays a first
        // install.
        if (!node.FindDevice(d.csDeviceID.GetString(), TRUE, TRUE, NULL) || !node.GetDriverVersion(adwInstalled))
            continue;
        _DRIVER_VERSION installed;
        for (int i = 0; i < 4; ++i)
            installed.dwVersion[i] = adwInstalled[i];
        _DRIVER_VERSION package = d.DriverVer;
        // Part by part, as Windows orders DriverVer: a four-digit build must not spill over.
        const int nOrder = CompareDriverVersions(package.dwVersion, installed.dwVersion);
        _log.Line("%s: package %s, installed %s", d.csDeviceID.GetString(), package.VersionToString(),
                  installed.VersionToString());
        // An equal version counts as an update, so reinstalling the same driver runs the update
        // lists. With package 31.0.15.1000 over installed 31.0.14.9000 the third part decides, and
        // the result is an update.
        dwStatus = nOrder < 0 ? INSTALL_REGOPS_STATUS_DOWNGRADE : INSTALL_REGOPS_STATUS_UPDATE;
        // The first device with a readable version decides for the whole list.
        break;
    }
    m_dwStatusMode = dwStatus;
    _log.Exit("CInstallRegOps::GetDeviceStatusMode : m_dwStatusMode = %lu", m_dwStatusMode);
    return m_dwStatusMode;
}

DWORD CInstallRegOps::GetAppStatus(const CString& csAppID)
{
    LOG_SCOPE("CInstallRegOps::GetAppStatus : csAppID = %s", csAppID.GetString());
    // INSTALL_REGOPS_NO_ID asks for the status of the earlier pass, as a missing device list does
    // in GetDeviceStatusMode.
    if (csAppID.CompareNoCase(INSTALL_REGOPS_NO_ID) == 0) {
        _log.Exit("CInstallRegOps::GetAppStatus : kept, m_dwStatusMode = %lu", m_dwStatusMode);
        return m_dwStatusMode;
    }
    // Upper case to match csUninstall, which is turned to upper case before the two are compared.
    CString csID(csAppID);
    csID.MakeUpper();
    DWORD dwStatus = INSTALL_REGOPS_STATUS_FIRST;
    // The entries the application test reads, and those a package's setup INI files write.
    const REGSAM aViews[] = {GetSystemSettingsView(), GetSetupFileLinesView()};
    // The second view is searched only when the first held no entry of this application.
    for (size_t v = 0; v < sizeof aViews / sizeof aViews[0] && dwStatus == INSTALL_REGOPS_STATUS_FIRST; ++v) {
        // Where both functions name the same view, a second search would only repeat the first.
        if (v > 0 && aViews[v] == aViews[0])
            break;
        const REGSAM samView = aViews[v];
        CRegistryKey registry(HKEY_LOCAL_MACHINE, samView);
        CStringList cslEntries;
        registry.GetSubKeyList(UNINSTALL_ENTRIES_KEY, cslEntries);
        for (POSITION pos = cslEntries.GetHeadPosition(); pos != NULL;) {
            const CString csEntry = CString(UNINSTALL_ENTRIES_KEY "\\") + cslEntries.GetNext(pos);
            CString csUninstall;
            // An entry without an uninstall command cannot be tied to an application, so it is
            // passed over.
            if (registry.ReadString(csEntry.GetString(), UNINSTALL_STRING_VALUE, csUninstall) <= 0)
                continue;
            csUninstall.MakeUpper();
            if (!IsAppUninstallCommandFor(csUninstall, csID))
                continue;
            _log.Line("installed: %s", csEntry.GetString());
            // A matching entry is an update until the versions prove otherwise. A missing display
            // version, no version in the package's INI files or a text that does not parse leaves
            // it at that.
            dwStatus = INSTALL_REGOPS_STATUS_UPDATE;
            CString csCurrentAppVersion, csNewAppVersion;
            if (registry.ReadString(csEntry.GetString(), DISPLAY_VERSION_VALUE, csCurrentAppVersion) > 0 &&
                GetINIAppVersion(csAppID, &csNewAppVersion)) {
                csCurrentAppVersion.Trim();
                csNewAppVersion.Trim();
                _log.Line("csCurrentAppVersion = %s, csNewAppVersion = %s", csCurrentAppVersion.GetString(),
                          csNewAppVersion.GetString());
                DWORD adwCurrent[4] = {}, adwNew[4] = {};
                if (!ParseDriverVersion(csCurrentAppVersion.GetString(), adwCurrent) ||
                    !ParseDriverVersion(csNewAppVersion.GetString(), adwNew))
                    _log.Failure("a version is no four-part number: counted as an update");
                else if (CompareDriverVersions(adwCurrent, adwNew) > 0)
                    dwStatus = INSTALL_REGOPS_STATUS_DOWNGRADE;
            }
            // The first matching entry ends the search, whatever its version turned out to be.
            break;
        }
    }
    m_dwStatusMode = dwStatus;
    _log.Exit("CInstallRegOps::GetAppStatus : m_dwStatusMode = %lu", m_dwStatusMode);
    return m_dwStatusMode;
}

// Takes the version from the first package file that has a non-empty one for this application, so
// with several such files the order of the listing decides. *pcsAppVersion is written only when
// the answer is TRUE.
BOOL CInstallRegOps::GetINIAppVersion(const CString& csAppID, CString* pcsAppVersion)
{
    LOG_SCOPE("CInstallRegOps::GetINIAppVersion : csAppID = %s", csAppID.GetString());
    CStringList cslFiles;
    ListPackageINIFiles(m_pSetupParms, cslFiles);
    for (POSITION pos = cslFiles.GetHeadPosition(); pos != NULL;) {
        const CString& csFile = cslFiles.GetNext(pos);
        CInf inf;
        CString csVersion;
        if (!inf.Initialize(csFile.GetString(), TRUE) || !inf.GetTasksInfo(csAppID, csVersion) || csVersion.IsEmpty())
            continue;
        *pcsAppVersion = csVersion;
        _log.Exit("CInstallRegOps::GetINIAppVersion : pcsAppVersion = %s", pcsAppVersion->GetString());
        return TRUE;
    }
    _log.Exit("CInstallRegOps::GetINIAppVersion : none");
    return FALSE;
}

// Takes each package file through the same steps: read its list root, check the root, install the
// file, and only then add the root to the list. A file that fails a step is skipped and the others
// still get their turn, so a listed root belongs to a file that was installed.
BOOL CInstallRegOps::InstallRegOpsINIFile(DWORD dwAppCase, DEVICE_DATA_LIST* pDeviceList, const CString* pcsAppID,
                                          CStringList* pcslRegOpsPaths, CString* pcsRegOpsID)
{
    LOG_SCOPE("CInstallRegOps::InstallRegOpsINIFile : dwAppCase = %lX", dwAppCase);
    CStringList cslFiles;
    ListPackageINIFiles(m_pSetupParms, cslFiles);
    CString csIdentifier;
    for (POSITION pos = cslFiles.GetHeadPosition(); pos != NULL;) {
        const CString& csFile = cslFiles.GetNext(pos);
        char szValue[INF_FIELD_SIZE] = "";
        {
            // The inner block ends the CInf's life before InstallSingleINIFile works on the same
            // file.
            CInf inf;
            // A value too long for the field is not read at all: it is refused, never cut.
            if (!inf.Initialize(csFile.GetString(), TRUE) ||
                !inf.GetKeyValueEx("Version", INSTALL_REGOPS_PATH_KEY, szValue, 1, TRUE)) {
                _log.Detail("%s: no readable " INSTALL_REGOPS_PATH_KEY, csFile.GetString());
                continue;
            }
        }
        if (dwAppCase & INSTALL_REGOPS_APPLICATION) {
            if (pcsAppID != NULL)
                csIdentifier = *pcsAppID;
        } else {
            // When no device is being installed or upgraded, csIdentifier stays empty and the file
            // is still processed with it.
            FindInstallingDeviceID(pDeviceList, csIdentifier);
        }
        const CString csRegOpsCase = RegOpsPathFromPackageValue(szValue);
        // Checked before the file is installed, so a refused root leaves none of that file's lines
        // behind.
        if (!IsRunnableRegOpsPath(csRegOpsCase)) {
            _log.Failure("%s: %s is refused (no product key of its own below SOFTWARE, or too long to be run "
                         "uncut): the file is not installed",
                         csFile.GetString(), csRegOpsCase.GetString());
            continue;
        }
        CINIFile ini(m_pSetupParms);
        if (!ini.InstallSingleINIFile(csIdentifier.GetString(), csFile.GetString())) {
            _log.Failure("%s was not installed: its lists are neither run nor recorded", csFile.GetString());
            continue;
        }
        // A root two files name runs once per pass.
        if (pcslRegOpsPaths->Find(csRegOpsCase) == NULL)
            pcslRegOpsPaths->AddTail(csRegOpsCase);
        *pcsRegOpsID = csIdentifier;
        _log.Line("csRegOpsCase = %s, *pcsRegOpsID = %s", csRegOpsCase.GetString(), pcsRegOpsID->GetString());
    }
    _log.Exit("CInstallRegOps::InstallRegOpsINIFile : pcslRegOpsPaths->GetCount() = %d",
              (int)pcslRegOpsPaths->GetCount());
    // Tells whether the list holds a root, including those it held before the call, and not
    // whether this call added one. ProcessRegOpsDefinedParms tests the list itself.
    return !pcslRegOpsPaths->IsEmpty();
}
