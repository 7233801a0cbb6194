// CUninstall: before a pre-install, what earlier packages left for a device that is not plugged
// in: its left-over device nodes, the OEM INFs whose models name it, and per hardware ID of those
// INFs the package's files, the setup INI files' uninstall, the node, the program folder with its
// Add/Remove entry and (before Vista) the device keys; per INF the store package and the OEM copy
// (from Vista on: before it the OEM copy stays).
#include "uninstall/run/CUninstall.h"

#include "device/devnode/CDevNode.h"
#include "device/inf/CInf.h"
#include "foundation/files/CFileUtils.h"
#include "foundation/files/FileList.h"
#include "foundation/files/PathText.h"
#include "foundation/files/RemovalGuards.h"
#include "foundation/log/LogScope.h"
#include "foundation/registry/CRegistryKey.h"
#include "foundation/registry/RegistryViews.h"
#include "foundation/setup/SetupBits.h"
#include "foundation/system/OSVersion.h"
#include "setupfile/engine/INIFileCodes.h"
#include "uninstall/removal/MakerPackage.h"
#include "uninstall/run/UninstallNames.h"

#include <cstring>

namespace {

#define UNPLUGGED_OEM_INF_PATTERN "\\INF\\OEM*.INF"
#define UNPLUGGED_PROGRAM_FOLDER "\\Telvoric\\"
#define UNPLUGGED_PROGRAM_FILES_KEY "Software\\Microsoft\\Windows\\CurrentVersion"
#define UNPLUGGED_PROGRAM_FILES_VALUE "ProgramFilesDir"
// The most OEM INFs looked through: the INF folder is the system's, not ours to walk without end.
constexpr INT_PTR UNPLUGGED_OEM_INF_LIMIT = 1500;

CString UpperText(const CString& csText)
{
    CString csUpper(csText);
    csUpper.MakeUpper();
    return csUpper;
}

// A device ID that names one folder of its own below the maker's folder: not empty, no path
// separator, drive, wildcard or quote, and not "." or "..".
BOOL IsPlainFolderName(const CString& csID)
{
    if (csID.IsEmpty() || csID == "." || csID == ".." || csID.FindOneOf("\\/:*?\"<>|") >= 0)
        return FALSE;
    for (int i = 0; i < csID.GetLength(); ++i)
        if (static_cast<unsigned char>(csID[i]) < 0x20)
            return FALSE;
    return TRUE;
}

} // namespace

void CUninstall::UninstallUnpluggedDevice(SETUP_PARMS* pSetupParms, _DEVICE_DATA* pDevice)
{
    LOG_SCOPE("CUninstall :: UninstallUnpluggedDevice : %s", pDevice->csDeviceID.GetString());
    if (m_pSetupParms != pSetupParms)
        Initialize(pSetupParms);
    _DEVICE_DATA device;
    device.csInstallPath = pDevice->csInstallPath;
    device.csInstallPathExe = pDevice->csInstallPathExe;
    device.csClassType = pDevice->csClassType;
    device.csEnumFileName = pDevice->csEnumFileName;
    device.csBusTypeAndDeviceID = pDevice->csBusTypeAndDeviceID;
    device.csBusType = pDevice->csBusType;
    device.csDeviceID = pDevice->csDeviceID;
    device.csDeviceDesc = pDevice->csDeviceDesc;
    // The caller's status is the install's (absent, to be pre-installed); what is removed here is a
    // package an OEM INF shows on the system for a device that is not plugged in, and the file
    // collection takes the files of such a device only.
    device.SetupStatus = UNINSTALL_STATUS_UNPLUGGED;
    CString csDeviceID = UpperText(device.csDeviceID);
    csDeviceID.Trim();
    // An empty ID is contained in every name: it names no device at all.
    if (csDeviceID.IsEmpty()) {
        _log.Failure("no device ID: nothing removed");
        UninstallZbYORExtSvc();
        return;
    }

    // Left-over nodes of the device, whatever interface of it they were.
    CString csNodeID = csDeviceID;
    const int nInterface = csNodeID.Find(COMPOSITE_INTERFACE_MARK);
    if (nInterface >= 0)
        csNodeID = csNodeID.Left(nInterface);
    if (!csNodeID.IsEmpty() && !device.csBusType.IsEmpty() && device.csBusType.FindOneOf("\\/") < 0) {
        CRegistryKey registry(HKEY_LOCAL_MACHINE, GetRunningProgramView());
        CStringList cslNodes;
        registry.GetSubKeyList(CString(ENUM_KEY_PREFIX) + device.csBusType, cslNodes);
        for (POSITION pos = cslNodes.GetHeadPosition(); pos != NULL;) {
            const CString csNode = UpperText(cslNodes.GetNext(pos));
            if (csNode.Find(csNodeID) < 0)
                continue;
            CDevNode node;
            BOOL bReboot = FALSE;
            if (node.FindDevice(csNode.GetString(), TRUE, FALSE, NULL) && node.RemoveDeviceMethod1(&bReboot))
                _log.Line("left-over node removed: %s\\%s", device.csBusType.GetString(), csNode.GetString());
            if (bReboot)
                m_pSetupParms->dwSetupConfig |= REBOOT_REQUIRED;
        }
    }

    CStringList cslINFs;
    if (FindAnyUnpluggedINFs(&csDeviceID, &cslINFs)) {
        CString csProgramFiles;
        CRegistryKey(HKEY_LOCAL_MACHINE, GetProgramFilesDirView())
            .ReadBoundedString(UNPLUGGED_PROGRAM_FILES_KEY, UNPLUGGED_PROGRAM_FILES_VALUE, MAX_PATH, csProgramFiles);
        char szSetupFolder[MAX_PATH] = {};
        GetParentFolder(m_pSetupParms->szSetupSrcDir, szSetupFolder, MAX_PATH);
        for (POSITION pos = cslINFs.GetHeadPosition(); pos != NULL;) {
            const CString csINF = cslINFs.GetNext(pos);
            // Found by IDs that contain the device's or are contained in it: another vendor's
            // package can match, and it is never forced out.
            if (!IsMakerPackageInf(csINF.GetString())) {
                _log.Failure("%s is not the maker's package: left as it is", csINF.GetString());
                continue;
            }
            device.csEnumFileName = csINF;
            CStringList cslIDs;
            {
                CInf inf;
                if (inf.Initialize(csINF.GetString(), TRUE))
                    inf.GetModelHardwareIDList(cslIDs);
            }
            CStringList cslDone;
            for (POSITION posID = cslIDs.GetHeadPosition(); posID != NULL;) {
                const CString csHardwareID = UpperText(cslIDs.GetNext(posID));
                // The same ID in several decorated models sections is one device.
                if (csHardwareID.IsEmpty() || cslDone.Find(csHardwareID) != NULL)
                    continue;
                cslDone.AddTail(csHardwareID);
                UninstallUnpluggedHardwareID(device, csHardwareID, szSetupFolder, csProgramFiles);
            }
            // The store package and the OEM copy go once per INF, after every ID of it was read
            // from it: the files of each ID are collected from this very INF.
            // The OEM copy goes before the files: a file an installed OEM INF lists is kept.
            BOOL bReboot = FALSE;
            if (IsVistaOrGreater()) {
                m_DIFxUninstall.UninstallViaDifxApi(csINF.GetString(), &bReboot);
                m_DIFxUninstall.DeleteMatchingOEMInf(csINF.GetString());
            } else {
                // Without a driver store the OEM copy stays with its PNF: the files collected for
                // its IDs name it, but only the package's other files go.
                const CString csPNF = csINF.Left(csINF.GetLength() - 4) + ".PNF";
                for (POSITION posFile = m_cslFilesToDelete.GetHeadPosition(); posFile != NULL;) {
                    const POSITION posThis = posFile;
                    const CString& csFile = m_cslFilesToDelete.GetNext(posFile);
                    if (csFile.CompareNoCase(csINF) == 0 || csFile.CompareNoCase(csPNF) == 0) {
                        _log.Line("OEM copy kept : %s", csFile.GetString());
                        m_cslFilesToDelete.RemoveAt(posThis);
                    }
                }
            }
            BOOL bFilesReboot = FALSE;
            DeleteInstalledFiles(&bFilesReboot);
            m_cslFilesToDelete.RemoveAll();
            // A file or package left for the restart needs that restart.
            if (bReboot || bFilesReboot)
                m_pSetupParms->dwSetupConfig |= REBOOT_REQUIRED;
        }
    }
    UninstallZbYORExtSvc();
}

void CUninstall::UninstallUnpluggedHardwareID(_DEVICE_DATA& device, const CString& csHardwareID, LPCSTR pszSetupFolder,
                                              const CString& csProgramFiles)
{
    LOG_SCOPE("CUninstall :: UninstallUnpluggedHardwareID : %s", csHardwareID.GetString());
    device.csBusTypeAndDeviceID = csHardwareID;
    CString csBusType = device.csBusType;
    const int nBackslash = csHardwareID.Find('\\');
    if (nBackslash >= 0) {
        csBusType = csHardwareID.Left(nBackslash);
        device.csDeviceID = csHardwareID.Mid(nBackslash + 1);
    }
    GetInstalledFilesToDelete(&device);
    UninstallINIFilesOfDevice(device.csDeviceID, INI_INIT_ANY_DEVICE, pszSetupFolder);
    {
        CDevNode node(device.csDeviceID.GetString(), FALSE, FALSE, NULL);
        node.RemoveDevice();
    }
    // The device's own program folder, only ever one folder of its own below the maker's.
    if (!csProgramFiles.IsEmpty() && IsPlainFolderName(device.csDeviceID)) {
        CString csFolder = csProgramFiles;
        while (csFolder.Right(1) == "\\")
            csFolder = csFolder.Left(csFolder.GetLength() - 1);
        csFolder += UNPLUGGED_PROGRAM_FOLDER;
        csFolder += device.csDeviceID;
        DeleteAddRemoveEntryByUninstallString(csFolder.GetString());
        if (GetFileAttributesA(csFolder.GetString()) != INVALID_FILE_ATTRIBUTES) {
            if (IsRemovableProgramFolder(csFolder.GetString()))
                CFileUtils().DeleteFolder(csFolder, 1);
            else
                _log.Failure("%s is no removable program folder: kept", csFolder.GetString());
        }
    } else {
        _log.Line("%s names no program folder of its own", device.csDeviceID.GetString());
    }
    if (!IsVistaOrGreater())
        ForceDeleteDeviceRegistry(csBusType, device.csDeviceID);
}

BOOL CUninstall::FindAnyUnpluggedINFs(CString* pcsDeviceID, CStringList* pList)
{
    LOG_SCOPE("CUninstall::FindAnyUnpluggedINFs : %s", pcsDeviceID->GetString());
    BOOL bRetVal = FALSE;
    const CString csDeviceID = UpperText(*pcsDeviceID);
    char szWindows[MAX_PATH] = {};
    if (!csDeviceID.IsEmpty() && GetWindowsDirectoryA(szWindows, MAX_PATH) != 0) {
        CStringList cslINFs;
        GetFileList(cslINFs, CString(szWindows) + UNPLUGGED_OEM_INF_PATTERN, FALSE, TRUE, TRUE);
        INT_PTR nSeen = 0;
        for (POSITION pos = cslINFs.GetHeadPosition(); pos != NULL && nSeen < UNPLUGGED_OEM_INF_LIMIT; ++nSeen) {
            const CString& csINF = cslINFs.GetNext(pos);
            CInf inf;
            CStringList cslIDs;
            if (!inf.Initialize(csINF.GetString(), TRUE))
                continue;
            inf.GetModelHardwareIDList(cslIDs);
            for (POSITION posID = cslIDs.GetHeadPosition(); posID != NULL;) {
                const CString csID = UpperText(cslIDs.GetNext(posID));
                if (csID.IsEmpty() || (csID.Find(csDeviceID) < 0 && csDeviceID.Find(csID) < 0))
                    continue;
                if (pList->Find(csINF) == NULL) {
                    pList->AddTail(csINF);
                    _log.Line("%s lists %s", csINF.GetString(), csID.GetString());
                    bRetVal = TRUE;
                }
                break;
            }
        }
    }
    _log.Exit("CUninstall::FindAnyUnpluggedINFs : bRetVal=%d", bRetVal);
    return bRetVal;
}
