// What one setup INI file says of itself: its type, the install section chosen for the device
// and the flag word made from its [Version] keys and flag keys.
#include "setupfile/engine/KINIFile.h"

#include "foundation/log/LogScope.h"
#include "setupfile/engine/EnginePlatform.h"
#include "setupfile/engine/GuidText.h"

#include <cctype>
#include <cstring>

namespace {

// Turns one open INI file into the name of its install section and a word of flag bits. GetINIInfo
// leads: it tests the file's type, has the section chosen, and then reads the flag keys, which are
// looked up through that section and so cannot come earlier. Bits are added to what the caller
// passes in, so the word needs a defined value beforehand. m_ClassType must be set by then too, or
// the modem-only keys are passed over. The section buffer must hold INI_TEXT_SIZE characters.
#define FLAG_KEY_ISPRODUCTCODE "ISPRODUCTCODE"
#define FLAG_KEY_REBOOT "REBOOT"

// A flag key and the value that sets its bit (NULL: present with any value); modem-only keys
// count only for a device of class MODEM.
struct FLAG_KEY {
    LPCSTR pszKey;
    LPCSTR pszWanted;
    DWORD dwBit;
    BOOL bModemOnly;
};

// In the order the keys are read (the Version keys PREINSTALL_INI and INSTAPPPATH_INI stand
// between PINI_FILE and REBOOT, see GetINIInfo).
const FLAG_KEY kFlagKeysBeforeVersionKeys[] = {
    {"PINI_FILE", "1", INI_FLAG_PINI_FILE, FALSE},
};
const FLAG_KEY kFlagKeysAfterVersionKeys[] = {
    {FLAG_KEY_REBOOT, "1", INI_FLAG_REBOOT, FALSE},
    {"DISABLEPUMA", "1", INI_FLAG_DISABLEPUMA, FALSE},
    {"SAVE_INI", "1", INI_FLAG_SAVE_INI, FALSE},
    {"CTY_PARMS", "1", INI_FLAG_CTY_PARMS, TRUE},
    {"OVERRIDE_DVEMODEM", "1", INI_FLAG_OVERRIDE_DVEMODEM, TRUE},
    {"PREINSTALL_FLAG", "1", INI_FLAG_PREINSTALL_FLAG, FALSE},
    {"FORCE_COMPORT", NULL, INI_FLAG_FORCE_COMPORT, FALSE},
    {"REFRESH_PNP", "0", INI_FLAG_NO_REFRESH_PNP, FALSE},
    {"REFRESH_DESKTOP", "1", INI_FLAG_REFRESH_DESKTOP, FALSE},
    {"REFRESH_CPANEL", "1", INI_FLAG_REFRESH_CPANEL, FALSE},
    {"RESET_UPGRADE", "1", INI_FLAG_RESET_UPGRADE, FALSE},
    {"DEFER_INSTALL", "1", INI_FLAG_DEFER_INSTALL, FALSE},
};

// A [Version] key whose mere presence sets the bit; unlike FLAG_KEY there is no value to compare.
struct VERSION_KEY {
    LPCSTR pszKey;
    DWORD dwBit;
};
const VERSION_KEY kVersionFlagKeys[] = {
    {"PREINSTALL_INI", INI_FLAG_PREINSTALL_INI},
    {"INSTAPPPATH_INI", INI_FLAG_INSTAPPPATH_INI},
};

} // namespace

// The text that is read is dropped: the key counts whatever its value is.
BOOL KINIFile::IsVersionKeyPresent(LPCSTR pszKey)
{
    char szKey[INF_FIELD_SIZE] = {};
    return GetLineFieldWhere(INI_SECTION_VERSION, pszKey, 0, szKey, 0, 0);
}

// Looks in the section that the install section's FLAGS line names, then in the common [FLAGS].
// With FLAGS = MyFlags, REBOOT is sought in [MyFlags] first. A key found there hides the common
// one, so REBOOT = 0 in [MyFlags] beats REBOOT = 1 in [FLAGS].
BOOL KINIFile::GetINIFlagValue(LPCSTR pszInstallSection, LPCSTR pszKey, LPSTR pszValue)
{
    char szFlagsSection[INF_FIELD_SIZE] = {};
    if (GetKeyValueEx(pszInstallSection, INI_KEY_FLAGS, szFlagsSection, 1, TRUE) &&
        GetKeyValueEx(szFlagsSection, pszKey, pszValue, 1, TRUE)) {
        return TRUE;
    }
    return GetKeyValueEx(INI_SECTION_FLAGS, pszKey, pszValue, 1, TRUE);
}

// Sets the bit when the key is found and its value matches, ignoring case. A missing key or
// another value leaves the bit as it was, so a bit the caller had already set stays.
void KINIFile::AddFlagWhen(LPCSTR pszInstallSection, LPCSTR pszKey, LPCSTR pszWanted, DWORD dwBit,
                           DWORD* pdwFlags)
{
    char szValue[INF_FIELD_SIZE] = {};
    if (GetINIFlagValue(pszInstallSection, pszKey, szValue) &&
        (pszWanted == NULL || lstrcmpiA(szValue, pszWanted) == 0)) {
        *pdwFlags |= dwBit;
    }
}

// FALSE means the type test failed; the section buffer and m_csISProductCode are then unchanged.
// After the test the call succeeds, since a section name is put in the buffer in either case and
// missing flag keys are no error.
BOOL KINIFile::GetINIInfo(LPCSTR pszSectionTag, LPSTR pszInstallSection, DWORD* pdwFlags, DWORD dwMode)
{
    LOG_SCOPE("KINIFile::GetINIInfo : pszSectionTag = %s, dwMode = %lu", pszSectionTag, dwMode);
    DWORD& dwFlags = *pdwFlags;
    if ((dwMode & INI_INFO_NO_TYPE_TEST) == 0) {
        BOOL bTyped = FALSE;
        // This mode goes before the others: a file without PRE_DEVICE_INSTALL_INI is refused even
        // when it has a type key or when the mode also accepts untyped files.
        if (dwMode & INI_INFO_PRE_DEVICE_INSTALL) {
            bTyped = IsVersionKeyPresent(INI_KEY_PRE_DEVICE_INSTALL);
            dwFlags |= bTyped ? INI_FLAG_PRE_DEVICE_INSTALL : 0;
        } else if (IsVersionKeyPresent(INI_KEY_DEVTYPE) || IsVersionKeyPresent(INI_KEY_DEVTYPE_COINST)) {
            dwFlags |= INI_FLAG_DEVTYPE;
            bTyped = TRUE;
        } else if (dwMode & INI_INFO_ACCEPT_UNTYPED) {
            dwFlags |= INI_FLAG_UNTYPED_ACCEPTED;
            bTyped = TRUE;
        }
        if (!bTyped) {
            _log.Exit("KINIFile::GetINIInfo : bRetVal= %d", FALSE);
            return FALSE;
        }
    }

    // When no section could be chosen, GetYORInstallSection falls back to the tag itself, so the
    // flag lookup below has a name to work with.
    if (!GetInstallSection(pszSectionTag, pszInstallSection)) {
        GetYORInstallSection(pszSectionTag, pszInstallSection);
    }

    auto ApplyFlagKeys = [&](const FLAG_KEY* pKeys, size_t nKeys) {
        for (size_t i = 0; i < nKeys; ++i) {
            if (!pKeys[i].bModemOnly || m_ClassType == INI_CLASS_MODEM) {
                AddFlagWhen(pszInstallSection, pKeys[i].pszKey, pKeys[i].pszWanted, pKeys[i].dwBit, pdwFlags);
            }
        }
    };
    ApplyFlagKeys(kFlagKeysBeforeVersionKeys, ARRAYSIZE(kFlagKeysBeforeVersionKeys));
    for (const VERSION_KEY& key : kVersionFlagKeys) {
        if (IsVersionKeyPresent(key.pszKey)) {
            dwFlags |= key.dwBit;
        }
    }
    ApplyFlagKeys(kFlagKeysAfterVersionKeys, ARRAYSIZE(kFlagKeysAfterVersionKeys));

    // Emptied first, so that a product code read from an earlier file does not stay with this one.
    m_csISProductCode.Empty();
    char szValue[INF_FIELD_SIZE] = {};
    if (GetINIFlagValue(pszInstallSection, FLAG_KEY_ISPRODUCTCODE, szValue)) {
        // The braces are required: the 38-character form passes, the same GUID in 36 characters is
        // logged and sets no bit.
        if (IsGuidText(szValue, TRUE)) {
            m_csISProductCode = szValue;
            dwFlags |= INI_FLAG_IS_PRODUCT_CODE;
        } else {
            _log.Failure("ISPRODUCTCODE = %s is not a product code in braces, ignored", szValue);
        }
    }

    char szReboot[INF_FIELD_SIZE] = {};
    // The reboot bit was already set through the key table; this second reading decides about the
    // log call alone.
    if (GetINIFlagValue(pszInstallSection, FLAG_KEY_REBOOT, szReboot) && strcmp(szReboot, "1") == 0) {
        _log.Reboot("From KINIFile::GetINIInfo - GetINIFlagValue(REBOOT_LABEL)");
    }
    char szFileName[INI_TEXT_SIZE] = {};
    GetINIFileName(szFileName);
    _log.Detail("szINFFileName= %s, pszInstallSection = %s, pdwFlags = %lu", szFileName, pszInstallSection, dwFlags);
    _log.Exit("KINIFile::GetINIInfo : bRetVal= %d", TRUE);
    return TRUE;
}

// The result tells whether the file has a section for the ID. The device search that may follow
// does not change it, and it is skipped when IsValid already holds.
BOOL KINIFile::MatchHardwareID(LPCSTR pszHardwareID, LPSTR pszInstallSection, BOOL bFindDevice)
{
    if (!SetupForHardwareID(pszHardwareID, pszInstallSection)) {
        return FALSE;
    }
    if (bFindDevice && !IsValid()) {
        FindDevice(pszHardwareID, TRUE, TRUE, NULL);
    }
    return TRUE;
}

// Tries its sources in a fixed order, each one when those before it gave no section: in
// application mode the given PnP ID or else the system's IDs, then this device's own instance ID,
// then the file's model IDs, and last the caller's tag. FALSE is left for the case where nothing
// matched and no file is open.
BOOL KINIFile::GetInstallSection(LPCSTR pszSectionTag, LPSTR pszInstallSection)
{
    LOG_SCOPE("KINIFile::GetInstallSection : pszSectionTag = %s", pszSectionTag);
    BOOL bRetVal = FALSE;
    if (m_pSetupParms != NULL && (m_pSetupParms->dwMode & APP_MODE) != 0) {
        const CString& csPnpId = m_pSetupParms->csPNPIDFromRQI;
        if (!csPnpId.IsEmpty()) {
            _log.Detail("m_pSetupParms->csPNPIDFromRQI = %s", csPnpId.GetString());
            bRetVal = MatchHardwareID(csPnpId, pszInstallSection, TRUE);
        } else {
            CStringList cslIds;
            GetAllPnpIdDeviceOnSystem(&cslIds);
            // Ends at the first ID that matches, unlike the model loop further down, where a later
            // match replaces an earlier one.
            for (POSITION pos = cslIds.GetHeadPosition(); pos != NULL && !bRetVal;) {
                CString csId = cslIds.GetNext(pos);
                csId.MakeUpper();
                bRetVal = MatchHardwareID(csId, pszInstallSection, TRUE);
            }
        }
    }
    if (!bRetVal) {
        char szInstanceId[DEVNODE_ID_SIZE] = {};
        if (GetInstanceIDWithoutRev(szInstanceId)) {
            _log.Detail("KINIFile::GetInstallSection : szDeviceInstanceId = %s", szInstanceId);
            bRetVal = MatchHardwareID(szInstanceId, pszInstallSection, FALSE);
        }
    }
    if (!bRetVal) {
        // Every model ID of a present device is tried; the last match's section stays.
        CStringList cslModelIds;
        GetModelHardwareIDList(cslModelIds);
        for (POSITION pos = cslModelIds.GetHeadPosition(); pos != NULL;) {
            const CString& csTestDeviceID = cslModelIds.GetNext(pos);
            // A separate node does the search, so testing model IDs does not change the device
            // this object holds.
            CDevNode test;
            if (!test.FindDevice(csTestDeviceID, TRUE, TRUE, NULL)) {
                continue;
            }
            _log.Detail("KINIFile::GetInstallSection : csTestDeviceID = %s", csTestDeviceID.GetString());
            // A buffer of its own for each ID: a failed match cannot disturb the section that an
            // earlier ID gave.
            char szSection[INF_NAME_SIZE] = {};
            if (MatchHardwareID(csTestDeviceID, szSection, FALSE)) {
                lstrcpynA(pszInstallSection, szSection, INI_TEXT_SIZE);
                bRetVal = TRUE;
            }
        }
    }
    if (!bRetVal) {
        if (IsOpen()) {
            // No device names a section: the caller's tag does ("TASKS" but for an application's
            // own section), decorated for this Windows.
            char szTag[INF_NAME_SIZE] = {};
            lstrcpynA(szTag, pszSectionTag != NULL && *pszSectionTag != '\0' ? pszSectionTag : INI_SECTION_TAG_TASKS,
                      INF_NAME_SIZE);
            // Changes szTag in place, so the copy to the caller has to come after it.
            SetupForDecorationA(szTag);
            lstrcpynA(pszInstallSection, szTag, INI_TEXT_SIZE);
            bRetVal = TRUE;
        } else {
            // The plain tag is handed back with FALSE; GetINIInfo then lets GetYORInstallSection
            // choose the name anew.
            lstrcpynA(pszInstallSection, pszSectionTag, INI_TEXT_SIZE);
        }
    }
    if (bRetVal) {
        _log.Detail("pszInstallSection = %s", pszInstallSection);
    }
    _log.Exit("KINIFile::GetInstallSection : bRetVal = %d", bRetVal);
    return bRetVal;
}

// Fills the buffer in either case; TRUE means the 64-bit section was taken. For "TASKS" on 64-bit
// Windows that is "TASKS.NTamd64" if the file has it, otherwise "TASKS" with FALSE.
BOOL KINIFile::GetYORInstallSection(LPCSTR pszSectionTag, LPSTR pszInstallSection)
{
    LOG_SCOPE("KINIFile::GetYORInstallSection : pszSectionTag = %s", pszSectionTag);
    BOOL bRetVal = FALSE;
    CString csAmd64 = CString(pszSectionTag) + INI_AMD64_SUFFIX;
    // The suffix has 8 characters, so a tag of up to 251 fits the buffer. The length is tested
    // before the lookup, because a longer name would be found whole but handed back cut off.
    if (GetEnginePlatform().pfnIsOS64Bit() && csAmd64.GetLength() < (int)INI_TEXT_SIZE && FindFirstLine(csAmd64)) {
        lstrcpynA(pszInstallSection, csAmd64, INI_TEXT_SIZE);
        bRetVal = TRUE;
    } else {
        lstrcpynA(pszInstallSection, pszSectionTag, INI_TEXT_SIZE);
    }
    _log.Detail("pszInstallSection = %s", pszInstallSection);
    _log.Exit("KINIFile::GetYORInstallSection : bRetVal = %d", bRetVal);
    return bRetVal;
}
