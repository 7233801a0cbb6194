// CInf: facts of the file (its driver version), of the machine (its architecture), and the
// hardware IDs of the chosen models section.
#include "device/inf/CInf.h"

#include "device/inf/InfPlatform.h"
#include "device/inf/InfText.h"
#include "foundation/log/LogScope.h"

#include <string.h>

#include <string>

using inftext::Trim;
using inftext::Upper;

// Answers questions about the opened INF by walking its lines through the shared readers. The
// version is field 2 of the DriverVer key in the Version section. The hardware ID queries walk the
// section named by m_szInstallSectionTag, so their answers depend on the models section chosen
// when the file was opened. Malformed version text returns FALSE and leaves the caller's numbers
// as they were.
BOOL CInf::GetDriverVer(DWORD adwVersion[4])
{
    char szVersion[INF_FIELD_SIZE];
    if (!GetKeyValueEx("Version", "DriverVer", szVersion, 2, TRUE)) {
        return FALSE;
    }
    LOG_SCOPE("CInf::GetDriverVer : szVersion = %s", szVersion);
    // Parts that the text does not give keep the caller's numbers; a part that is not a number
    // of 32 bits makes the whole version unreadable.
    DWORD adwParsed[4] = {adwVersion[0], adwVersion[1], adwVersion[2], adwVersion[3]};
    // The added dot ends the last part too, so one search serves every part: "10.1.2" becomes
    // "10.1.2.", gives three numbers, and the fourth search finds no dot and ends the loop.
    std::string text = std::string(szVersion) + ".";
    size_t pos = 0;
    for (int i = 0; i < 4; ++i) {
        size_t dot = text.find('.', pos);
        if (dot == std::string::npos) {
            break;
        }
        if (!inftext::ParseDecimal(text.substr(pos, dot - pos), &adwParsed[i])) {
            _log.Failure("malformed DriverVer version \"%s\" in %s", szVersion, m_ksINFFileName.GetText());
            _log.Exit("CInf::GetDriverVer : bRetVal = 0");
            return FALSE;
        }
        pos = dot + 1;
    }
    memcpy(adwVersion, adwParsed, sizeof adwParsed);
    _log.Exit("CInf::GetDriverVer : %lu.%lu.%lu.%lu", static_cast<unsigned long>(adwVersion[0]),
              static_cast<unsigned long>(adwVersion[1]), static_cast<unsigned long>(adwVersion[2]),
              static_cast<unsigned long>(adwVersion[3]));
    return TRUE;
}

BOOL CInf::GetArchitecture(LPSTR pszOut) { return QueryNativeArchitecture(pszOut); }

DWORD CInf::GetModelHardwareIDs(KStringList* pList)
{
    CInfListNote note("CInf::GetModelHardwareIDs");
    ForEachLine(m_szInstallSectionTag, [&](INFCONTEXT& line) {
        char szID[INF_FIELD_SIZE];
        // Field 1 of a models line names its install section, so the IDs start at field 2 and run
        // until a field cannot be read.
        for (DWORD n = 2; ReadField(line, n, szID); ++n) {
            std::string id = Trim(Upper(szID));
            if (!id.empty()) {
                note.Add(pList, id.c_str());
            }
        }
        return false;
    });
    // This counts the whole list, including entries the caller already had in it.
    return pList->GetCount();
}

int CInf::GetModelHardwareIDList(CStringList& cslIDs)
{
    KStringList ksl;
    GetModelHardwareIDs(&ksl);
    KPOSITION pos = ksl.GetHeadPosition();
    while (pos != NULL) {
        cslIDs.AddTail(CString(ksl.GetNext(pos)));
    }
    return cslIDs.GetCount();
}

// Only field 2, the first ID of a line, is compared. The first match ends the search, even if its
// key cannot be read.
BOOL CInf::GetModelKeyForHardwareID(LPCSTR pszHardwareID, LPSTR pszOut)
{
    BOOL bFound = FALSE;
    ForEachLine(m_szInstallSectionTag, [&](INFCONTEXT& line) {
        if (!FieldEquals(line, 2, pszHardwareID)) {
            return false;
        }
        bFound = ReadField(line, 0, pszOut);
        return true;
    });
    return bFound;
}

BOOL CInf::GetModelKeyForHardwareID(const CString& csHardwareID, CString& csOut)
{
    char szKey[INF_FIELD_SIZE];
    if (!GetModelKeyForHardwareID(csHardwareID.GetString(), szKey)) {
        return FALSE;
    }
    csOut = szKey;
    return TRUE;
}

BOOL CInf::GetFirstModelHardwareID(LPSTR pszOut)
{
    BOOL bFound = FALSE;
    ForEachLine(m_szInstallSectionTag, [&](INFCONTEXT& line) {
        bFound = ReadField(line, 2, pszOut);
        // A line without field 2 does not end the walk; the next one is tried.
        return bFound == TRUE;
    });
    return bFound;
}
