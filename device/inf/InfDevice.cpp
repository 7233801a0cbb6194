// CInf: what a driver INF says about its device beyond files: its own Add/Remove entry and
// uninstall command, its task version, the processes to end before installing, its WaveRT
// directives and the hardware IDs of the child devices it announces.
#include "device/inf/CInf.h"

#include "device/inf/InfText.h"
#include "foundation/log/LogScope.h"
#include "foundation/setup/SwitchListElements.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

using inftext::CopyBounded;
using inftext::Trim;
using inftext::Upper;

namespace {

// This program's own uninstall command names both its uninstall and its INF switch.
bool IsOwnUninstallCommand(const std::string& upper)
{
    // The switches are upper-case texts and the search is case-sensitive, so the command must be
    // put in upper case before it comes here.
    return upper.find(INF_UNINSTALL_SWITCH) != std::string::npos && upper.find(INF_INF_SWITCH) != std::string::npos;
}

} // namespace

BOOL CInf::CollectUninstallValues(LPCSTR pszDeviceID, KStringList& kslValues, LPSTR pszSubKey)
{
    char szData[INF_FIELD_SIZE] = "";
    return GetRegValueData(pszDeviceID, INF_UNINSTALL_KEY, "UninstallString", szData, &kslValues, pszSubKey);
}

// Reports the first uninstall command that is this program's own, together with the subkey. The
// command is handed out in upper case, and both outputs keep their values when the result is
// FALSE.
BOOL CInf::IsSetUninstallString(const CString& csDeviceID, CString& csUninstall, CString& csSubKey)
{
    LOG_SCOPE("CInf::IsSetUninstallString : csBusTypeAndDeviceID = %s", csDeviceID.GetString());
    BOOL bRetVal = FALSE;
    KStringList kslValues;
    char szSubKey[INF_FIELD_SIZE] = "";
    if (!CollectUninstallValues(csDeviceID.GetString(), kslValues, szSubKey)) {
        _log.Detail("kslUninstallerFile.GetCount() == 0");
    } else {
        for (KPOSITION pos = kslValues.GetHeadPosition(); pos != NULL && !bRetVal;) {
            std::string value = Upper(kslValues.GetNext(pos));
            _log.Line("ksUninstallerFile = %s", value.c_str());
            if (IsOwnUninstallCommand(value)) {
                csUninstall = value.c_str();
                csSubKey = szSubKey;
                bRetVal = TRUE;
            }
        }
    }
    _log.Exit("CInf::IsSetUninstallString : bRetVal = %d", bRetVal);
    return bRetVal;
}

BOOL CInf::GetUninstallerFile(const CString& csDeviceID, CString& csFile)
{
    LOG_SCOPE("CInf::GetUninstallerFile : csBusTypeAndDeviceID = %s", csDeviceID.GetString());
    BOOL bRetVal = FALSE;
    KStringList kslValues;
    char szSubKey[INF_FIELD_SIZE] = "";
    if (CollectUninstallValues(csDeviceID.GetString(), kslValues, szSubKey)) {
        for (KPOSITION pos = kslValues.GetHeadPosition(); pos != NULL && !bRetVal;) {
            std::string value = Upper(kslValues.GetNext(pos));
            _log.Line("ksUninstallerFile = %s", value.c_str());
            size_t cut = value.find(" -");
            // A foreign command, or one with no blank before a switch, does not end the search;
            // the next value is tried.
            if (!IsOwnUninstallCommand(value) || cut == std::string::npos) {
                continue;
            }
            std::string program = value.substr(0, cut);
            size_t slash = program.rfind('\\');
            // A program written without a folder gives no result from this value.
            if (slash == std::string::npos) {
                continue;
            }
            // A quoted program path leaves its closing quote behind the name.
            std::string file = program.substr(slash + 1);
            file.erase(std::remove(file.begin(), file.end(), '"'), file.end());
            file = Trim(file);
            _log.Line("csUninstallerFile = %s", file.c_str());
            csFile = file.c_str();
            bRetVal = TRUE;
        }
    }
    _log.Exit("CInf::GetUninstallerFile : bRetVal = %d", bRetVal);
    return bRetVal;
}

// Goes through the models section until one device's install section yields a complete entry,
// meaning an UninstallString and a DisplayName under the same key. pInfo is written only then, so
// a line that falls short leaves nothing behind.
BOOL CInf::GetUninstallerInfo(PREINSTALL_UNINSTALL_INFO* pInfo)
{
    LOG_SCOPE("CInf::GetUninstallerInfo");
    _log.Detail("m_szInstallSectionTag = %s", m_szInstallSectionTag);
    BOOL bRetVal = FALSE;
    ForEachLine(m_szInstallSectionTag, [&](INFCONTEXT& line) {
        char szInstallSection[INF_FIELD_SIZE];
        char szID[INF_FIELD_SIZE];
        // Field 1 is the install section and field 2 the device ID; a line lacking either is
        // skipped.
        if (!ReadField(line, 2, szID) || !ReadField(line, 1, szInstallSection)) {
            return false;
        }
        // Both calls may rewrite the name in place, and the registry reads below must see the
        // decorated one. The buffer has the INF_NAME_SIZE bytes this needs, as both sizes are 260.
        SetupForDecorationA(szInstallSection);
        SetupForDeviceTagDecoration(szInstallSection);
        _log.Line("szInstallSection = %s", szInstallSection);
        KRegEntryList uninstall;
        GetRegEntries(szInstallSection, "HKLM", &uninstall, FALSE, "UninstallString", INF_FILTER_VALUE_NAME);
        KPOSITION pos = uninstall.GetHeadPosition();
        if (pos == NULL) {
            return false;
        }
        // Only the first UninstallString entry is followed. The pointer leads into the list above,
        // which has to outlive its uses below.
        KRegEntry* pUninstall = uninstall.GetNext(pos);
        // The entry's other values are those the same key receives.
        KRegEntryList values;
        GetRegEntries(szInstallSection, "HKLM", &values, FALSE, pUninstall->ksSubKey, INF_FILTER_SUBKEY);
        CString* apFields[] = {&pInfo->csDisplayName, &pInfo->csDisplayVersion, &pInfo->csPublisher,
                               &pInfo->csDisplayIcon};
        // The names are matched to the fields by index, so both arrays must keep the same order,
        // with DisplayName first because it is tested on its own below.
        LPCSTR apszNames[] = {"DisplayName", "DisplayVersion", "Publisher", "DisplayIcon"};
        const KRegEntry* apFound[4] = {NULL, NULL, NULL, NULL};
        for (KPOSITION p = values.GetHeadPosition(); p != NULL;) {
            const KRegEntry* pEntry = values.GetNext(p);
            for (int i = 0; i < 4; ++i) {
                // The first entry of a name wins; a later one with the same name does not replace
                // it.
                if (apFound[i] == NULL && lstrcmpiA(pEntry->ksValueName, apszNames[i]) == 0) {
                    apFound[i] = pEntry;
                }
            }
        }
        // An entry without a display name is not used, and the search goes on with the next model
        // line.
        if (apFound[0] == NULL) {
            return false;
        }
        pInfo->csUninstallKey = pUninstall->ksSubKey.GetText();
        pInfo->csUninstallString = pUninstall->ksData.GetText();
        for (int i = 0; i < 4; ++i) {
            // Version, publisher and icon are optional; a missing one leaves the caller's field as
            // it was.
            if (apFound[i] != NULL) {
                *apFields[i] = apFound[i]->ksData.GetText();
            }
        }
        bRetVal = TRUE;
        return true;
    });
    _log.Exit("CInf::GetUninstallerInfo : bRetVal = %d", bRetVal);
    return bRetVal;
}

// Finds the version written beside the named application in two passes over the TASKS entries: the
// first notes the keys that name it, the second looks for DisplayVersion under one of them.
BOOL CInf::GetTasksInfo(const CString& csName, CString& csVersion)
{
    char szSection[INF_NAME_SIZE] = "";
    // A decorated TASKS section is preferred; the plain one serves only when none is found and it
    // has lines.
    if (!FindDecoratedSection("TASKS", szSection)) {
        if (!HasLines("TASKS")) {
            return FALSE;
        }
        strcpy(szSection, "TASKS");
    }
    KRegEntryList entries;
    CInfListNote note("CInf::GetTasksInfo");
    // The entries are gathered before any is judged, because a DisplayVersion line may stand ahead
    // of the line that names the application.
    ForEachRegLine(szSection, "HKLM", INF_REGLINES_ADDREG, TRUE, FALSE, [&](const KRegEntry& entry, BOOL) {
        note.Add(&entries, entry);
        return false;
    });
    // The keys whose lines name the application as a whole "-I" element: "APP1" is not "APP10", and
    // the version is the one written beside it, not another application's of the same section.
    std::vector<std::string> namedKeys;
    for (KPOSITION pos = entries.GetHeadPosition(); pos != NULL;) {
        const KRegEntry* pEntry = entries.GetNext(pos);
        if (HasIdentifierAfterSwitch(CString(pEntry->ksData.GetText()), INF_INF_SWITCH, csName)) {
            namedKeys.push_back(Upper(pEntry->ksSubKey));
        }
    }
    if (namedKeys.empty()) {
        return FALSE;
    }
    for (KPOSITION pos = entries.GetHeadPosition(); pos != NULL;) {
        const KRegEntry* pEntry = entries.GetNext(pos);
        // Both sides of the key comparison are in upper case, so lines that spell the same key
        // differently still belong together.
        if (lstrcmpiA(pEntry->ksValueName, "DisplayVersion") == 0 &&
            std::find(namedKeys.begin(), namedKeys.end(), Upper(pEntry->ksSubKey)) != namedKeys.end()) {
            csVersion = pEntry->ksData.GetText();
            break;
        }
    }
    // TRUE says the application is named in the section; when its keys have no DisplayVersion,
    // csVersion stays unchanged.
    return TRUE;
}

// Gathers process names from the AddReg lines of the install sections whose subkey contains the
// kill-list path. The names are added to pList, and the count returned is that of the whole list.
DWORD CInf::GetKillAppsList(KStringList* pList)
{
    CInfListNote note("CInf::GetKillAppsList");
    ForEachModelLine("ALL", [&](LPCSTR pszInstallSection) {
        char szSection[INF_NAME_SIZE];
        // The decoration step changes the name in place, so it works on a copy rather than on the
        // text the walk passed in.
        CopyBounded(szSection, pszInstallSection, INF_NAME_SIZE);
        SetupForDeviceTagDecoration(szSection);
        ForEachNamedSection(szSection, "AddReg", [&](LPCSTR pszRegSection) {
            ForEachLine(pszRegSection, [&](INFCONTEXT& line) {
                char szKey[INF_FIELD_SIZE];
                char szProcess[INF_FIELD_SIZE];
                // In an AddReg line field 2 is the subkey and field 5 the data, here the process
                // name; a matching line without data adds nothing.
                if (ReadField(line, 2, szKey) && Upper(szKey).find(INF_KILLAPPS_KEY_PART) != std::string::npos &&
                    ReadField(line, 5, szProcess)) {
                    note.Add(pList, szProcess);
                }
                return false;
            });
            return false;
        });
        return false;
    });
    return pList->GetCount();
}

// Adds one tag for each section name, not for each directive: "AddRegWaveRT = A, B" gives two tags
// with the same type. The list is not cleared first, and the result tells only whether this call
// added something.
BOOL CInf::GetWaveRTSectionTags(LPCSTR pszSection, CList<_WAVERT_SECTION_TAGS>& tags)
{
    BOOL bFound = FALSE;
    ForEachLine(pszSection, [&](INFCONTEXT& line) {
        char szKey[INF_FIELD_SIZE];
        if (!ReadField(line, 0, szKey) ||
            (lstrcmpiA(szKey, "AddRegWaveRT") != 0 && lstrcmpiA(szKey, "DelRegWaveRT") != 0)) {
            return false;
        }
        char szName[INF_FIELD_SIZE];
        for (DWORD n = 1; ReadField(line, n, szName); ++n) {
            _WAVERT_SECTION_TAGS tag;
            tag.csSectionType = szKey;
            tag.csSectionName = szName;
            tags.AddTail(tag);
            bFound = TRUE;
        }
        return false;
    });
    return bFound;
}

// Copies out the data of the first AddReg line that announces a child device. pszOut must have
// room for INF_FIELD_SIZE bytes and is left alone when nothing matches.
BOOL CInf::FindChildIDInSection(LPCSTR pszInstallSection, LPSTR pszOut, LPCSTR pszSubKeyFilter)
{
    BOOL bFound = FALSE;
    ForEachNamedSection(pszInstallSection, "AddReg", [&](LPCSTR pszRegSection) {
        ForEachLine(pszRegSection, [&](INFCONTEXT& line) {
            char szKey[INF_FIELD_SIZE] = "";
            char szName[INF_FIELD_SIZE] = "";
            char szData[INF_FIELD_SIZE];
            // Key and value name may be missing, so these results are ignored and the buffers
            // begin empty; only a line without data is passed over.
            ReadField(line, 2, szKey);
            ReadField(line, 3, szName);
            if (!ReadField(line, 5, szData)) {
                return false;
            }
            // A HARDWAREID value under a CHILD0000 key counts whether or not a filter is given.
            bool bChild0000 = Upper(szKey).find("CHILD0000") != std::string::npos &&
                              Upper(szName).find("HARDWAREID") != std::string::npos;
            // Without a filter the value name decides; with one, the whole subkey must equal it,
            // ignoring case, and the value name no longer matters.
            bool bNamed = pszSubKeyFilter == NULL
                              ? (lstrcmpiA(szName, "ChildID") == 0 || lstrcmpiA(szName, "ChildDeviceId") == 0)
                              : lstrcmpiA(szKey, pszSubKeyFilter) == 0;
            if (bChild0000 || bNamed) {
                strcpy(pszOut, szData);
                bFound = TRUE;
            }
            // The same test ends both walks, the lines here and the AddReg sections below, so a
            // later match cannot overwrite the first.
            return bFound == TRUE;
        });
        return bFound == TRUE;
    });
    return bFound;
}

BOOL CInf::GetChildHardwareID(LPCSTR pszInstallSection, LPSTR pszOut, LPCSTR pszSubKeyFilter)
{
    return FindChildIDInSection(pszInstallSection, pszOut, pszSubKeyFilter);
}

BOOL CInf::GetChildHardwareIDForDevice(LPCSTR pszHardwareID, LPSTR pszOut)
{
    BOOL bFound = FALSE;
    ForEachModelLine(pszHardwareID, [&](LPCSTR pszInstallSection) {
        // The ".NT" sections come before the undecorated ones, and within each pair the install
        // section before its ".HW" section. The first that yields an ID ends the search.
        const char* apszTails[] = {".NT", ".NT.HW", "", ".HW"};
        for (const char* pszTail : apszTails) {
            if (FindChildIDInSection((std::string(pszInstallSection) + pszTail).c_str(), pszOut, NULL)) {
                bFound = TRUE;
                break;
            }
        }
        // A model line whose four sections yield nothing lets the walk try the device's next line.
        return bFound == TRUE;
    });
    return bFound;
}

// Collects child IDs from the decorated install section: one found without a filter, then one for
// each numbered device key up to nCount. IDs are appended to cslIDs.
BOOL CInf::GetChildHardwareIDs(const CString& csHardwareID, int nCount, CStringList& cslIDs)
{
    ForEachModelLine(csHardwareID.GetString(), [&](LPCSTR pszInstallSection) {
        char szSection[INF_NAME_SIZE];
        CopyBounded(szSection, pszInstallSection, INF_NAME_SIZE);
        SetupForDeviceTagDecoration(szSection);
        std::string tails[] = {"", ".HW"};
        for (const std::string& tail : tails) {
            std::string section = szSection + tail;
            char szID[INF_FIELD_SIZE];
            if (FindChildIDInSection(section.c_str(), szID, NULL)) {
                cslIDs.AddTail(CString(szID));
            }
            // Numbering starts at 1, so nCount 2 asks for ENUM\Device1 and ENUM\Device2; a number
            // that is not found is skipped, not the end. The list capacity bounds the loop,
            // however large nCount is.
            for (int i = 1; i <= nCount && i <= static_cast<int>(KLIST_CAPACITY); ++i) {
                char szFilter[32];
                snprintf(szFilter, sizeof szFilter, "ENUM\\Device%d", i);
                if (FindChildIDInSection(section.c_str(), szID, szFilter)) {
                    cslIDs.AddTail(CString(szID));
                }
            }
            // The ".HW" section is a fallback, read only while the list is still empty after the
            // install section.
            if (!cslIDs.IsEmpty()) {
                break;
            }
        }
        return false;
    });
    return !cslIDs.IsEmpty();
}
