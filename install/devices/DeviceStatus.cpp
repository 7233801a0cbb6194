// Matching the package's devices with the present ones: which devices the run installs, with
// which status, and the tests of a device's presence and driver.
#include "install/prepare/CPrepareInstall.h"

#include "device/inf/CInf.h"
#include "foundation/files/FileList.h"
#include "foundation/log/LogScope.h"
#include "foundation/setup/SetupBits.h"
#include "install/devices/PresentDevices.h"

#include <vector>

namespace {

// Chooses the package devices to install by comparing upper-cased hardware IDs as substrings.
// CheckDeviceInstallStatus filters the possible devices into the caller's list, using the reading
// of present devices in m_pPresentDevices, which nested calls share through CPresentDevicesScope.
// The TestIfHardwareExist overloads ask about single IDs or a list, with the setup flags of
// m_pSetupParms. IsDeviceUpgradingButUnplugged instead searches the OEM INF files under the
// Windows folder, so it can recognise a device that is not connected.
#define OEM_INF_PATTERN "\\INF\\OEM*.INF"

// TRUE when one text contains the other; an empty text matches nothing.
BOOL ContainsEitherWay(const CString& csFirst, const CString& csSecond)
{
    // Either text may be the more specific one: PCI\VEN_1234&DEV_5678 matches
    // PCI\VEN_1234&DEV_5678&REV_01 in both orders. The empty checks are needed because an empty
    // text would be found inside any other.
    return !csFirst.IsEmpty() && !csSecond.IsEmpty() &&
           (csFirst.Find(csSecond.GetString()) >= 0 || csSecond.Find(csFirst.GetString()) >= 0);
}

CString UpperTrimmed(const CString& csText)
{
    CString csOut(csText);
    csOut.Trim();
    csOut.MakeUpper();
    return csOut;
}

} // namespace

CPrepareInstall::CPresentDevicesScope::CPresentDevicesScope(CPrepareInstall& owner) : m_owner(owner)
{
    // The outermost scope starts with a fresh reading, dropping one that a call outside any scope
    // may have left; nested scopes only raise the count and share it. CheckDeviceInstallStatus
    // takes the count from 0 to 1, and its call of TestIfParentInstalled goes to 2 and back to 1
    // without losing the reading.
    if (m_owner.m_nPresentDevicesUsers++ == 0) {
        m_owner.m_pPresentDevices.reset();
    }
}

CPrepareInstall::CPresentDevicesScope::~CPresentDevicesScope()
{
    if (--m_owner.m_nPresentDevicesUsers == 0) {
        m_owner.m_pPresentDevices.reset();
    }
}

// Creates the reading on first use. The reference, and device indexes taken from it, hold only
// until the outermost scope ends or a new one begins.
CPresentDevices& CPrepareInstall::PresentDevices()
{
    if (!m_pPresentDevices) {
        m_pPresentDevices.reset(new CPresentDevices());
    }
    return *m_pPresentDevices;
}

// Returns the size of pDevices, which includes entries the caller had already put there; these
// also take part in the duplicate test.
int CPrepareInstall::CheckDeviceInstallStatus(SETUP_PARMS* pSetupParms, BOOL bEnumSystem,
                                              DEVICE_DATA_LIST* pPossibleDevices, DEVICE_DATA_LIST* pDevices,
                                              BOOL bRequireDriverVersion)
{
    LOG_SCOPE("CPrepareInstall::CheckDeviceInstallStatus");
    CPresentDevicesScope reading(*this);
    _log.Line("CPrepareInstall :: CheckDeviceInstallStatus : bEnumSystem = %d", bEnumSystem);
    m_pSetupParms = pSetupParms;
    // Normalised once up front, since each possible device is compared with the whole list.
    std::vector<CString> presentIDs;
    const CStringList& cslPresentIDs = PresentDevices().GetAllHardwareIDs();
    for (POSITION present = cslPresentIDs.GetHeadPosition(); present != NULL;) {
        presentIDs.push_back(UpperTrimmed(cslPresentIDs.GetNext(present)));
    }
    // Without setup parameters both paths stay empty, which keeps the block below from
    // dereferencing pSetupParms.
    const CString csXJM = pSetupParms != NULL ? pSetupParms->csXJMInstallPathAC97 : CString();
    const CString csZPM = pSetupParms != NULL ? pSetupParms->csZPMInstallPathAC97 : CString();

    // When no present ID was read, the walk is skipped altogether and nothing is added.
    for (POSITION pos = presentIDs.empty() ? NULL : pPossibleDevices->GetHeadPosition(); pos != NULL;) {
        _DEVICE_DATA device = pPossibleDevices->GetNext(pos);
        const CString csID = UpperTrimmed(device.csBusTypeAndDeviceID);
        BOOL bPresent = FALSE;
        for (size_t n = 0; n < presentIDs.size() && !bPresent; ++n) {
            bPresent = ContainsEitherWay(csID, presentIDs[n]);
        }
        if (!bPresent) {
            continue;
        }
        if (!csXJM.IsEmpty() || !csZPM.IsEmpty()) {
            const int nKind = IsTlvrACLinkDevice(device.csDeviceID, pSetupParms->szSetupSrcDir);
            const CString csFolder = device.csInstallPath + "\\";
            if ((nKind == YORDLL_AC_LINK_XJM && !csXJM.IsEmpty() && csFolder.Find(csXJM.GetString()) >= 0) ||
                (nKind == YORDLL_AC_LINK_ZPM && !csZPM.IsEmpty() && csFolder.Find(csZPM.GetString()) >= 0)) {
                _log.Line("Skip %s: the AC'97 package of the other modem family", csFolder.GetString());
                continue;
            }
        }
        // The longer ID wins, whichever came first.
        const CString csDeviceID = UpperTrimmed(device.csDeviceID);
        BOOL bSkip = FALSE;
        for (POSITION known = pDevices->GetHeadPosition(); known != NULL;) {
            // GetNext moves known on to the next entry, so the position of the entry just read is
            // kept for RemoveAt.
            const POSITION current = known;
            const CString csKnownID = UpperTrimmed(pDevices->GetNext(known).csDeviceID);
            // Equal IDs are caught here as well, so of two duplicates the first stays. If
            // VEN_1&DEV_2 is listed and VEN_1&DEV_2&REV_3 comes, this test fails and the next one
            // removes the shorter entry.
            if (csKnownID.Find(csDeviceID.GetString()) >= 0) {
                _log.Line("Skip %s", device.csDeviceID.GetString());
                bSkip = TRUE;
                break;
            }
            if (csDeviceID.Find(csKnownID.GetString()) >= 0) {
                _log.Line("Remove %s", csKnownID.GetString());
                pDevices->RemoveAt(current);
                break;
            }
        }
        if (bSkip) {
            continue;
        }
        device.SetupStatus = TestIfParentInstalled(device.csDeviceID) ? DEVICE_INSTALLED_UPGRADE : DEVICE_NEW_INSTALL;
        if (bRequireDriverVersion) {
            DWORD adwVersion[4] = {0, 0, 0, 0};
            // Only the success counts; the version itself is dropped. A device that is not found
            // gives index -1, which GetDriverVersion answers with FALSE.
            if (!PresentDevices().GetDriverVersion(PresentDevices().Find(device.csDeviceID), adwVersion)) {
                continue;
            }
        }
        pDevices->AddTail(device);
        _log.Line("Install this device = %s", device.csBusTypeAndDeviceID.GetString());
    }
    if (pDevices->IsEmpty()) {
        // Set only when nothing was chosen, from the last possible device, or cleared if there was
        // none; otherwise the member keeps its earlier value.
        m_csDeviceClass = pPossibleDevices->IsEmpty() ? CString() : pPossibleDevices->GetTail().csClassType;
    }
    _log.Exit("CPrepareInstall :: CheckDeviceInstallStatus : pkDeviceDataList->GetCount() = %d", (int)pDevices->GetCount());
    return (int)pDevices->GetCount();
}

BOOL CPrepareInstall::TestIfParentInstalled(const CString& csDeviceID)
{
    LOG_SCOPE("CPrepareInstall::TestIfParentInstalled : csDeviceID = %s", csDeviceID.GetString());
    CPresentDevicesScope reading(*this);
    // An ID with no present device gives index -1 from Find, and HasOwnDriver answers FALSE for
    // it. The ID is trimmed here because Find only upper-cases.
    const BOOL bRetVal = PresentDevices().HasOwnDriver(PresentDevices().Find(UpperTrimmed(csDeviceID)));
    _log.Exit("CPrepareInstall::TestIfParentInstalled : bRetVal = %d", bRetVal);
    return bRetVal;
}

BOOL CPrepareInstall::TestIfHardwareExist(LPCSTR pszDeviceID, BOOL bEnumSystem)
{
    LOG_SCOPE("CPrepareInstall::TestIfHardwareExist");
    _log.Line("pszDeviceID = %s, bEnumSystem = %d", pszDeviceID, bEnumSystem);
    const CString csID = UpperTrimmed(pszDeviceID != NULL ? pszDeviceID : "");
    const DWORD dwSetupConfig = m_pSetupParms != NULL ? (DWORD)m_pSetupParms->dwSetupConfig : 0;
    BOOL bRetVal = FALSE;
    if (!csID.IsEmpty()) {
        // The first attempt carries NO_DEVICE_RESCAN; the attempt without it follows only when the
        // first found nothing and the caller passed bEnumSystem.
        bRetVal = TestIfHardwareExists(csID, dwSetupConfig | (DWORD)NO_DEVICE_RESCAN, 0);
        if (!bRetVal && bEnumSystem) {
            bRetVal = TestIfHardwareExists(csID, dwSetupConfig, 0);
        }
    }
    _log.Exit("CPrepareInstall::TestIfHardwareExist : bRetVal = %d", bRetVal);
    return bRetVal;
}

BOOL CPrepareInstall::TestIfHardwareExist(const CStringList& cslDeviceIDs, CString& csFoundID)
{
    LOG_SCOPE("CPrepareInstall::TestIfHardwareExist : list");
    CStringList cslIDs;
    for (POSITION pos = cslDeviceIDs.GetHeadPosition(); pos != NULL;) {
        const CString csID = UpperTrimmed(cslDeviceIDs.GetNext(pos));
        _log.Line("pszDeviceID = %s, bEnumSystem = %d", csID.GetString(), 0);
        // Blank IDs are left out, and a list with nothing else is answered FALSE without any
        // search.
        if (!csID.IsEmpty()) {
            cslIDs.AddTail(csID);
        }
    }
    const DWORD dwSetupConfig = m_pSetupParms != NULL ? (DWORD)m_pSetupParms->dwSetupConfig : 0;
    BOOL bRetVal = !cslIDs.IsEmpty() &&
                   TestIfAnyHardwareExists(cslIDs, dwSetupConfig | (DWORD)NO_DEVICE_RESCAN, 0, csFoundID);
    // Here the attempt without NO_DEVICE_RESCAN depends on the run, not on an argument: it needs
    // known setup parameters and ePreInstallMode equal to PREINSTALL_NONE.
    if (!bRetVal && !cslIDs.IsEmpty() && m_pSetupParms != NULL && m_pSetupParms->ePreInstallMode == PREINSTALL_NONE) {
        bRetVal = TestIfAnyHardwareExists(cslIDs, dwSetupConfig, 0, csFoundID);
    }
    _log.Exit("CPrepareInstall::TestIfHardwareExist : bRetVal = %d", bRetVal);
    return bRetVal;
}

BOOL CPrepareInstall::IsDeviceUpgradingButUnplugged(DEVICE_DATA_LIST* pDevices)
{
    LOG_SCOPE("CPrepareInstall::IsDeviceUpgradingButUnplugged");
    BOOL bRetVal = FALSE;
    char szWindows[MAX_PATH] = {};
    if (pDevices->IsEmpty() || GetWindowsDirectoryA(szWindows, MAX_PATH) == 0) {
        _log.Exit("CPrepareInstall::IsDeviceUpgradingButUnplugged : bRetVal = %d", bRetVal);
        return FALSE;
    }
    // The first device's class stands for the whole list; INF files of other classes are passed
    // over before their hardware IDs are read.
    const CString csMyClassType = pDevices->GetHead().csClassType;
    CStringList cslOEMFiles;
    GetFileList(cslOEMFiles, CString(szWindows) + OEM_INF_PATTERN, FALSE, TRUE, TRUE);
    for (POSITION pos = cslOEMFiles.GetHeadPosition(); pos != NULL && !bRetVal;) {
        const CString csTestFile = cslOEMFiles.GetNext(pos);
        _log.Line("csTestFile = %s", csTestFile.GetString());
        CInf inf;
        char szClass[INF_FIELD_SIZE] = {};
        if (!inf.Initialize(csTestFile, TRUE) || !inf.GetKeyValueEx("Version", "Class", szClass, 1, FALSE)) {
            continue;
        }
        _log.Line("csMyClassType = %s, csClassType = %s", csMyClassType.GetString(), szClass);
        if (csMyClassType.CompareNoCase(szClass) != 0) {
            continue;
        }
        CStringList cslIDs;
        inf.GetModelHardwareIDList(cslIDs);
        for (POSITION id = cslIDs.GetHeadPosition(); id != NULL && !bRetVal;) {
            const CString csTestDeviceID = UpperTrimmed(cslIDs.GetNext(id));
            for (POSITION device = pDevices->GetHeadPosition(); device != NULL && !bRetVal;) {
                const CString csMyDeviceID = UpperTrimmed(pDevices->GetNext(device).csDeviceID);
                _log.Detail("csMyDeviceID = %s, csTestDeviceID = %s", csMyDeviceID.GetString(), csTestDeviceID.GetString());
                // Package IDs have lost their bus prefix while INF IDs usually have one, so
                // containment is needed: USB\VID_1234&PID_5678 contains VID_1234&PID_5678. The
                // first match ends all three loops through their bRetVal conditions.
                bRetVal = ContainsEitherWay(csMyDeviceID, csTestDeviceID);
            }
        }
    }
    _log.Exit("CPrepareInstall::IsDeviceUpgradingButUnplugged : bRetVal = %d", bRetVal);
    return bRetVal;
}
