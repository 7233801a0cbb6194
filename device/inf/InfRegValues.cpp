// CInf: questions about the values a file's AddReg lines write: a value by sub-key, a device's
// value over its section family and the decoration fall-back, raw AddReg data, line texts, the
// wave hardware ID and the WaveRT lines of the program's setup files.
#include "device/inf/CInf.h"

#include "device/CDynamicApi.h"
#include "device/inf/InfText.h"
#include "foundation/log/LogScope.h"

#include <string.h>

#include <string>

using inftext::CopyBounded;
using inftext::Trim;
using inftext::Upper;

// Takes the first AddReg line whose sub-key contains pszSubKey and whose value name equals
// pszValueName, and copies its field 5. pszData is written only on success and needs room for
// INF_FIELD_SIZE characters, as does pszFoundSubKey when it is given.
BOOL CInf::FindAddRegValueBySubkey(LPCSTR pszInstallSection, LPCSTR pszSubKey, LPCSTR pszValueName,
                                   LPSTR pszData, LPSTR pszFoundSubKey)
{
    BOOL bFound = FALSE;
    std::string subKey = Upper(pszSubKey);
    ForEachNamedSection(pszInstallSection, "AddReg", [&](LPCSTR pszRegSection) {
        ForEachLine(pszRegSection, [&](INFCONTEXT& line) {
            char szField[INF_FIELD_SIZE];
            // The sub-key test is a search within the field, not a comparison of the whole:
            // "WaveDriver" also finds "Drivers\WaveDriver". Both sides are in upper case so that
            // case does not matter.
            if (!ReadField(line, 2, szField) || Upper(szField).find(subKey) == std::string::npos) {
                return false;
            }
            // Written at each sub-key match, before the value name is looked at. On success it
            // holds the sub-key of the line that was found; after a failure it may hold that of a
            // line whose value did not match.
            if (pszFoundSubKey != NULL) {
                CopyBounded(pszFoundSubKey, Upper(szField).c_str(), INF_FIELD_SIZE);
            }
            char szData[INF_FIELD_SIZE];
            if (FieldEquals(line, 3, pszValueName) && ReadField(line, 5, szData)) {
                strcpy(pszData, szData);
                bFound = TRUE;
            }
            // The same flag ends this walk and the one over the section names outside it.
            return bFound == TRUE;
        });
        return bFound == TRUE;
    });
    return bFound;
}

BOOL CInf::HasAddRegValueBySubkey(LPCSTR pszInstallSection, LPCSTR pszSubKey, LPCSTR pszValueName,
                                  LPSTR pszData)
{
    return IsOpen() && FindAddRegValueBySubkey(pszInstallSection, pszSubKey, pszValueName, pszData, NULL);
}

// The family parts are tried in the order of the INF_SECTION_FAMILY array and the first hit wins,
// so changing that order can change the value returned.
BOOL CInf::LookupInSectionFamily(LPCSTR pszSection, LPCSTR pszDecoration, LPCSTR pszSubKey,
                                 LPCSTR pszValueName, LPSTR pszData, LPSTR pszFoundSubKey)
{
    for (LPCSTR pszPart : INF_SECTION_FAMILY) {
        std::string section = std::string(pszSection) + pszDecoration + pszPart;
        if (FindAddRegValueBySubkey(section.c_str(), pszSubKey, pszValueName, pszData, pszFoundSubKey)) {
            return TRUE;
        }
    }
    return FALSE;
}

BOOL CInf::GetRegValueData0(LPCSTR pszDecoration, LPCSTR pszDeviceID, LPCSTR pszSubKey,
                            LPCSTR pszValueName, LPSTR pszData, KStringList* pList, LPSTR pszFoundSubKey)
{
    LOG_SCOPE("CInf::GetRegValueData0");
    _log.Detail("pszDeviceTag = %s", pszDecoration);
    _log.Detail("pszBusTypeAndDeviceID = %s", pszDeviceID);
    BOOL bRetVal = FALSE;
    BOOL bAll = lstrcmpiA(pszDeviceID, "ALL") == 0;
    CInfListNote note("CInf::GetRegValueData0");
    ForEachModelLine(pszDeviceID, [&](LPCSTR pszInstallSection) {
        bRetVal = LookupInSectionFamily(pszInstallSection, pszDecoration, pszSubKey, pszValueName, pszData,
                                        pszFoundSubKey);
        // The list is optional. For "ALL" it gathers one text per model line with a hit, while
        // pszData is overwritten by each later hit.
        if (bRetVal && pList != NULL) {
            note.Add(pList, pszData);
        }
        // A single device ends the walk only on a hit, so a model line without the value leads on
        // to the next one.
        return bRetVal && !bAll;
    });
    _log.Exit("CInf::GetRegValueData0 : bRetVal = %d", bRetVal);
    return bRetVal;
}

// Repeats the lookup for each decoration until one succeeds, so a value under an exact decoration
// hides the same value under a more general one.
BOOL CInf::GetRegValueData(LPCSTR pszDeviceID, LPCSTR pszSubKey, LPCSTR pszValueName, LPSTR pszData,
                           KStringList* pList, LPSTR pszFoundSubKey)
{
    LOG_SCOPE("CInf::GetRegValueData");
    _log.Detail("pszBusTypeAndDeviceID = %s", pszDeviceID);
    _log.Detail("pszKey = %s", pszSubKey);
    _log.Detail("pszValueName = %s", pszValueName);
    BOOL bRetVal = ForEachDecorationAttempt([&](LPCSTR pszDecoration) {
        return GetRegValueData0(pszDecoration, pszDeviceID, pszSubKey, pszValueName, pszData, pList,
                                pszFoundSubKey);
    });
    _log.Exit("CInf::GetRegValueData : bRetVal = %d", bRetVal);
    return bRetVal;
}

// Reads the data of the first line whose sub-key and value name both match. The form in pBuffer
// depends on the line's flags: bytes for binary data, otherwise text with its terminator.
BOOL CInf::GetAddRegData(LPCSTR pszAddRegSection, LPCSTR pszSubKey, LPCSTR pszValueName, LPBYTE pBuffer,
                         DWORD dwBufferSize)
{
    BOOL bRead = FALSE;
    ForEachLine(pszAddRegSection, [&](INFCONTEXT& line) {
        if (!FieldEquals(line, 2, pszSubKey) || !FieldEquals(line, 3, pszValueName)) {
            return false;
        }
        char szFlags[INF_FIELD_SIZE];
        // A matching line without a flags field ends the search with FALSE; later lines are not
        // tried.
        if (!ReadField(line, 4, szFlags)) {
            return true;
        }
        DWORD dwRequired = 0;
        // The binary call takes field 5 and all fields after it, one byte each, so 01,02,03 fills
        // three bytes. The string call takes field 5 alone. A buffer that is too small makes
        // either one fail.
        if (lstrcmpA(szFlags, "1") == 0) {
            bRead = GetDynamicApi()->KSetupGetBinaryField(&line, 5, pBuffer, dwBufferSize, &dwRequired);
        } else {
            bRead = GetDynamicApi()->KSetupGetStringField(&line, 5, reinterpret_cast<PSTR>(pBuffer),
                                                          dwBufferSize, &dwRequired);
        }
        // The first match settles the result, even if reading its data failed.
        return true;
    });
    return bRead;
}

// Both callbacks return false, so each line of each AddReg section is visited. TRUE means that at
// least one text was read.
BOOL CInf::GetAddRegLineTexts(LPCSTR pszInstallSection, KStringList* pList)
{
    BOOL bRead = FALSE;
    CInfListNote note("CInf::GetAddRegLineTexts");
    ForEachNamedSection(pszInstallSection, "AddReg", [&](LPCSTR pszRegSection) {
        ForEachLine(pszRegSection, [&](INFCONTEXT& line) {
            char szText[INF_FIELD_SIZE];
            DWORD dwRequired = 0;
            // The context already points at the line, so the handle, section and key arguments
            // stay NULL. A line whose text does not fit the buffer is left out.
            if (GetDynamicApi()->KSetupGetLineText(&line, NULL, NULL, NULL, szText, INF_FIELD_SIZE, &dwRequired)) {
                bRead = TRUE;
                note.Add(pList, szText);
            }
            return false;
        });
        return false;
    });
    return bRead;
}

// Searches the device's HKR entries from the first decoration that gives any. pszOut is written
// only when TRUE is returned and needs INF_FIELD_SIZE characters.
BOOL CInf::GetWaveHardwareID(LPCSTR pszDeviceID, LPSTR pszOut)
{
    KRegEntryList entries;
    GetRegEntriesAllDecorations(pszDeviceID, "HKR", &entries, NULL, 0);
    // GetNext moves pos on by itself, which is why the loop header has no step.
    for (KPOSITION pos = entries.GetHeadPosition(); pos != NULL;) {
        KRegEntry* pEntry = entries.GetNext(pos);
        if (lstrcmpiA(pEntry->ksSubKey, "WaveDriver") == 0 && lstrcmpiA(pEntry->ksValueName, "WaveHardwareID") == 0) {
            CopyBounded(pszOut, pEntry->ksData, INF_FIELD_SIZE);
            return TRUE;
        }
    }
    return FALSE;
}

// These lines carry no root: fields 1 to 3 are sub-key, value name and type, and data starts at
// field 4, one place earlier than in an AddReg line. The root is taken from the section's tag
// instead.
DWORD CInf::GetINIVistaWaveRTRegData(const _WAVERT_SECTION_TAGS& tags, KRegEntryList* pList)
{
    LOG_SCOPE("CInf::GetINIVistaWaveRTRegData");
    CInfListNote note("CInf::GetINIVistaWaveRTRegData");
    ForEachLine(tags.csSectionName.GetString(), [&](INFCONTEXT& line) {
        char szField[INF_FIELD_SIZE];
        std::string fields[3];
        BOOL abPresent[3];
        for (DWORD n = 1; n <= 3; ++n) {
            // Presence is kept apart from the text because a missing type and an empty one are
            // treated differently below.
            abPresent[n - 1] = ReadField(line, n, szField);
            fields[n - 1] = abPresent[n - 1] ? Trim(szField) : INF_EMPTY_FIELD;
        }
        std::string data;
        if (!ReadField(line, 4, szField)) {
            data = INF_EMPTY_FIELD;
        } else {
            data = szField;
            for (DWORD n = 5; ReadField(line, n, szField); ++n) {
                data += ",";
                data += szField;
            }
            // An empty type field marks a text value: its data travels in double quotes.
            if (abPresent[2] && fields[2].empty()) {
                data = "\"" + data + "\"";
            }
        }
        KRegEntry entry;
        entry.ksRoot.Assign(tags.csSectionType.GetString());
        entry.ksSubKey.Assign(fields[0].c_str());
        entry.ksValueName.Assign(fields[1].c_str());
        entry.ksFlags.Assign(fields[2].c_str());
        entry.ksData.Assign(data.c_str());
        _log.Detail("kSectionType = %s", entry.ksRoot.GetText());
        _log.Detail("kFlag = %s, kValue = %s", entry.ksSubKey.GetText(), entry.ksValueName.GetText());
        _log.Detail("kValueType = %s, kValueData = %s", entry.ksFlags.GetText(), entry.ksData.GetText());
        note.Add(pList, entry);
        return false;
    });
    _log.Exit("CInf::GetINIVistaWaveRTRegData : pkVistaWavRTList->GetCount() = %lu",
              static_cast<unsigned long>(pList->GetCount()));
    return pList->GetCount();
}
