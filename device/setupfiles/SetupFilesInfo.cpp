// CSetupFilesInfo: the INFs of a device's child devices and of its wave device.
#include "device/setupfiles/SetupFilesInfo.h"

#include "device/inf/CInf.h"
#include "foundation/files/FileList.h"
#include "foundation/log/LogScope.h"

namespace {

// The INFs a search looks at: the system's when the package is installed, else the package's.
CString CandidatePattern(const _DEVICE_DATA& device, LPCSTR pszSystemPattern)
{
    // Both forms rely on a folder without a trailing backslash, since the patterns begin with one:
    // "C:\Windows" gives "C:\Windows\INF\OEM*.INF" in the child search.
    return IsSetupStatusOnSystem(device.SetupStatus) ? CSetupFilesInfo::WindowsFolder() + pszSystemPattern
                                                     : device.csInstallPath + SETUPFILES_PACKAGE_INFS;
}

// The upper-cased model hardware IDs of a candidate INF (none when it does not open).
CStringList& ModelIDs(CInf& inf, CStringList& cslIDs)
{
    inf.GetModelHardwareIDList(cslIDs);
    for (POSITION pos = cslIDs.GetHeadPosition(); pos != NULL;) {
        // GetNext hands out the element itself, so the list is changed in place. The searches
        // below use the case-sensitive Find and need upper case on both sides.
        cslIDs.GetNext(pos).MakeUpper();
    }
    return cslIDs;
}

// The model ID of one INF that names the child: the key form first, then the plain ID.
BOOL FindChildModelID(CStringList& cslIDs, const CString& csChild, const CString& csKey, CString& csFound)
{
    // The whole list is tried for the key form before any plain ID counts, so a line made for this
    // very device wins even when a plain ID stands above it.
    for (POSITION pos = cslIDs.GetHeadPosition(); pos != NULL;) {
        const CString& csID = cslIDs.GetNext(pos);
        if (csID.Find(csKey.GetString()) >= 0 && csID.Find(SETUPFILES_KEY_SEPARATOR) >= 0) {
            csFound = csID;
            return TRUE;
        }
    }
    // A child ID with a backslash must equal the model ID. One without may also be a part of it:
    // "ABC" matches "BUS\ABC", but not "ABC#BUS#DEV", whose "#" marks a line made for a certain
    // device.
    BOOL bNoBackslash = csChild.Find('\\') < 0;
    for (POSITION pos = cslIDs.GetHeadPosition(); pos != NULL;) {
        const CString& csID = cslIDs.GetNext(pos);
        if (csID.CompareNoCase(csChild.GetString()) == 0 ||
            (bNoBackslash && csID.Find(SETUPFILES_KEY_SEPARATOR) < 0 && csID.Find(csChild.GetString()) >= 0)) {
            csFound = csID;
            return TRUE;
        }
    }
    return FALSE;
}

} // namespace

// Reads the child IDs from the device's own INF, then goes through the candidate INFs once per
// child. When that INF does not open, the child list stays empty and the result is FALSE.
BOOL CSetupFilesInfo::GetChildFileName(_DEVICE_DATA* pDevice)
{
    LOG_SCOPE("CSetupFilesInfo::GetChildFileName");
    BOOL bRetVal = FALSE;
    int nSlot = 0;
    CStringList cslChildren;
    {
        CInf inf;
        if (inf.Initialize(pDevice->csEnumFileName.GetString(), TRUE)) {
            inf.GetChildHardwareIDs(pDevice->csBusTypeAndDeviceID, DEVICE_DATA_CHILD_SLOTS, cslChildren);
        }
    }
    const CString csPattern = CandidatePattern(*pDevice, SETUPFILES_OEM_INFS);
    int nChild = 0;
    // nChild counts the children tried and nSlot those found, so finds are packed from slot 0: if
    // the second of three has no INF, the third goes to slot 1. nSlot never passes nChild, so this
    // bound also guards the slot writes.
    for (POSITION pos = cslChildren.GetHeadPosition(); pos != NULL && nChild < DEVICE_DATA_CHILD_SLOTS; ++nChild) {
        CString csChild = cslChildren.GetNext(pos);
        csChild.MakeUpper();
        // Child "ABC" on bus "HDAUDIO" with device ID "DEV_1" gives "ABC#HDAUDIO#DEV_1".
        CString csKey = csChild + SETUPFILES_KEY_SEPARATOR + pDevice->csBusType + SETUPFILES_KEY_SEPARATOR +
                        pDevice->csDeviceID;
        csKey.MakeUpper();
        CStringList cslCandidates;
        GetFileList(cslCandidates, csPattern, FALSE, TRUE, TRUE);
        for (POSITION posInf = cslCandidates.GetHeadPosition(); posInf != NULL;) {
            const CString& csInf = cslCandidates.GetNext(posInf);
            CInf candidate;
            CStringList cslIDs;
            CString csFound;
            // The order matters: the IDs are read only from a candidate that opened, and csFound
            // is set only on a match.
            if (!candidate.Initialize(csInf.GetString(), TRUE) ||
                !FindChildModelID(ModelIDs(candidate, cslIDs), csChild, csKey, csFound)) {
                continue;
            }
            pDevice->ChildDevice[nSlot].csChildFileName = csInf;
            pDevice->ChildDevice[nSlot].csChildBusTypeAndDeviceID = csFound;
            _log.Detail("nChildIndex = %d, csChildFileName = %s, csChildBusTypeAndDeviceID = %s", nSlot,
                        csInf.GetString(), csFound.GetString());
            ++nSlot;
            bRetVal = TRUE;
            // The first matching INF in the order of the file list settles this child; later ones
            // are not opened for it.
            break;
        }
    }
    _log.Exit("CSetupFilesInfo::GetChildFileName : bRetVal = %d", bRetVal);
    return bRetVal;
}

// Gets a model key for the device and takes the first candidate INF with a model ID that contains
// it. The key's source depends on child slot 0, so GetChildFileName has to run before this.
BOOL CSetupFilesInfo::GetWaveFileName(_DEVICE_DATA* pDevice)
{
    LOG_SCOPE("CSetupFilesInfo::GetWaveFileName");
    BOOL bRetVal = FALSE;
    char szKey[INF_FIELD_SIZE] = "";
    BOOL bKey = FALSE;
    {
        CInf inf;
        inf.Initialize(pDevice->csEnumFileName.GetString(), TRUE);
        if (!pDevice->ChildDevice[0].csChildFileName.IsEmpty()) {
            char szChild[INF_FIELD_SIZE] = "";
            CInf child;
            // Each step feeds the next: the device's INF gives the child's hardware ID, and the
            // child's INF gives the model key for that ID. A failure anywhere leaves bKey FALSE
            // and skips the search.
            bKey = inf.GetChildHardwareIDForDevice(pDevice->csBusTypeAndDeviceID.GetString(), szChild) &&
                   child.Initialize(pDevice->ChildDevice[0].csChildFileName.GetString(), TRUE) &&
                   child.GetModelKeyForHardwareID(szChild, szKey);
        } else {
            bKey = inf.GetModelKeyForHardwareID(pDevice->csBusTypeAndDeviceID.GetString(), szKey);
        }
    }
    CString csKey(szKey);
    // Brings the key to the form compared with the upper-cased model IDs: "My Key 1" becomes
    // "MY_KEY_1".
    csKey.Replace(' ', '_');
    csKey.MakeUpper();
    // An empty key would be found in every model ID.
    if (bKey && !csKey.IsEmpty()) {
        CStringList cslCandidates;
        GetFileList(cslCandidates, CandidatePattern(*pDevice, SETUPFILES_OTHER_INFS), FALSE, TRUE, TRUE);
        // The break below leaves only the ID loop; the test of bRetVal here is what ends the walk
        // over the candidates after a find.
        for (POSITION pos = cslCandidates.GetHeadPosition(); pos != NULL && !bRetVal;) {
            const CString& csInf = cslCandidates.GetNext(pos);
            CInf candidate;
            CStringList cslIDs;
            if (!candidate.Initialize(csInf.GetString(), TRUE)) {
                continue;
            }
            ModelIDs(candidate, cslIDs);
            for (POSITION posID = cslIDs.GetHeadPosition(); posID != NULL;) {
                const CString& csID = cslIDs.GetNext(posID);
                if (csID.Find(csKey.GetString()) >= 0) {
                    pDevice->csWaveFileName = csInf;
                    pDevice->csWaveBusTypeAndDeviceID = csID;
                    _log.Detail("csWaveFileName = %s, csWaveBusTypeAndDeviceID = %s", csInf.GetString(),
                                csID.GetString());
                    bRetVal = TRUE;
                    break;
                }
            }
            candidate.CloseInf();
        }
    }
    _log.Exit("CSetupFilesInfo::GetWaveFileName : bRetVal = %d", bRetVal);
    return bRetVal;
}

void CSetupFilesInfo::GetINFAssociatedFiles(CList<_DEVICE_DATA>* pDevices)
{
    LOG_SCOPE("CSetupFilesInfo::GetINFAssociatedFiles");
    for (POSITION pos = pDevices->GetHeadPosition(); pos != NULL;) {
        _DEVICE_DATA& element = pDevices->GetNext(pos);
        // The searches fill a copy, and the list's record is replaced in one step at the end of
        // the pass.
        _DEVICE_DATA device = element;
        GetChildFileName(&device);
        // Cleared so that an ID left from an earlier run cannot pass for a fresh one and suppress
        // the search below.
        device.csWaveBusTypeAndDeviceID.Empty();
        {
            CInf inf;
            char szWave[INF_FIELD_SIZE] = "";
            if (inf.Initialize(device.csEnumFileName.GetString(), TRUE) &&
                inf.GetWaveHardwareID(device.csBusTypeAndDeviceID.GetString(), szWave)) {
                device.csWaveBusTypeAndDeviceID = szWave;
            }
        }
        // An ID named by the device's own INF takes precedence. The search through other INFs,
        // which also sets csWaveFileName, runs only without one.
        if (device.csWaveBusTypeAndDeviceID.IsEmpty()) {
            GetWaveFileName(&device);
        }
        element = device;
    }
}
