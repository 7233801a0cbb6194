// The sections read with the profile functions rather than the INF reader: [FLAGS], read before
// anything else of the run is known, and the plain key readers for sections that other work keeps
// outside INF syntax. Sections are read into a buffer of kSectionBufferSize characters; a longer
// section is cut, and that is logged.
#include "setupfile/facade/CINIFile.h"

#include "foundation/files/FileList.h"
#include "foundation/log/LogScope.h"

#include <cstring>
#include <string>

namespace {

#define INI_NAME_MARK ".INI"

const DWORD kSectionBufferSize = 1000;

// The section's entries, each ended by a zero, the last by two; the number of characters read.
DWORD ReadProfileSection(LPCSTR pszINIFile, LPCSTR pszSection, char (&szBuffer)[kSectionBufferSize])
{
    DWORD dwRead = GetPrivateProfileSectionA(pszSection, szBuffer, kSectionBufferSize, pszINIFile);
    if (dwRead >= kSectionBufferSize - 2) {
        LOG_SCOPE("ReadProfileSection : pszINIFile = %s, pszSection = %s", pszINIFile, pszSection);
        _log.Failure("section [%s] of %s is longer than %lu characters: its later entries are not read",
                     pszSection, pszINIFile, kSectionBufferSize);
        // The last entry read may stop in the middle of its line: it is left out, not taken cut.
        szBuffer[kSectionBufferSize - 2] = '\0';
        szBuffer[kSectionBufferSize - 1] = '\0';
        char* pszLast = szBuffer;
        for (char* pszEntry = szBuffer; *pszEntry != '\0'; pszEntry += strlen(pszEntry) + 1)
            pszLast = pszEntry;
        *pszLast = '\0';
        dwRead = (DWORD)(pszLast - szBuffer);
    }
    return dwRead;
}

// Blanks and tabs off both ends.
std::string Trimmed(const char* pszBegin, const char* pszEnd)
{
    while (pszBegin < pszEnd && (*pszBegin == ' ' || *pszBegin == '\t'))
        ++pszBegin;
    while (pszEnd > pszBegin && (pszEnd[-1] == ' ' || pszEnd[-1] == '\t'))
        --pszEnd;
    return std::string(pszBegin, pszEnd);
}

std::string CommentCut(std::string text)
{
    KINIFile::StripComment(&text[0]);
    return std::string(text.c_str());
}

// Each entry of a read section that holds "=": the visitor gets key and value, both trimmed, and
// answers true to stop.
template <class Visitor>
void ForEachEntry(const char* pszSection, Visitor visit)
{
    for (const char* pszEntry = pszSection; *pszEntry != '\0'; pszEntry += strlen(pszEntry) + 1) {
        const char* pszEquals = strchr(pszEntry, '=');
        if (pszEquals == NULL)
            continue;
        if (visit(Trimmed(pszEntry, pszEquals), Trimmed(pszEquals + 1, pszEquals + 1 + strlen(pszEquals + 1))))
            return;
    }
}

} // namespace

BOOL KINIFile::GetSectionKeyValue(LPCSTR pszINIFile, LPCSTR pszSection, LPCSTR pszKey, LPSTR pszValue,
                                  DWORD dwValueSize)
{
    char szSection[kSectionBufferSize] = {};
    if (ReadProfileSection(pszINIFile, pszSection, szSection) < 1)
        return FALSE;
    BOOL bFound = FALSE;
    ForEachEntry(szSection, [&](const std::string& key, const std::string& value) {
        if (_stricmp(key.c_str(), pszKey) != 0)
            return false;
        std::string unquoted;
        for (char c : value)
            if (c != '"')
                unquoted += c;
        std::string cut = CommentCut(unquoted);
        if (cut.size() + 1 > dwValueSize) {
            LOG_SCOPE("KINIFile::GetSectionKeyValue : pszINIFile = %s, pszKey = %s", pszINIFile, pszKey);
            _log.Failure("the value of %s in [%s] has %u characters, more than the %lu the caller holds: not taken",
                         pszKey, pszSection, (unsigned)cut.size(), dwValueSize);
            return true;
        }
        memcpy(pszValue, cut.c_str(), cut.size() + 1);
        bFound = TRUE;
        return true;
    });
    return bFound;
}

BOOL KINIFile::GetSectionKeyValuePairs(LPCSTR pszINIFile, LPCSTR pszSection, KStringPairList* pList)
{
    char szSection[kSectionBufferSize] = {};
    if (ReadProfileSection(pszINIFile, pszSection, szSection) < 1)
        return FALSE;
    LOG_SCOPE("KINIFile::GetSectionKeyValuePairs : pszINIFile = %s, pszSection = %s", pszINIFile, pszSection);
    BOOL bFound = FALSE;
    BOOL bFullNoted = FALSE;
    ForEachEntry(szSection, [&](const std::string& key, const std::string& value) {
        bFound = TRUE;
        _log.Detail("INIData.ksParm0 = %s", key.c_str());
        _log.Detail("INIData.ksParm1 = %s", value.c_str());
        KStringPair pair;
        pair.ksKey.Assign(CommentCut(key).c_str());
        pair.ksValue.Assign(CommentCut(value).c_str());
        if (pList->Add(pair) == NULL && !bFullNoted) {
            _log.Failure("more than %lu entries in [%s] of %s: the later ones are left out", INI_LIST_LIMIT, pszSection,
                         pszINIFile);
            bFullNoted = TRUE;
        }
        return false;
    });
    return bFound;
}

void CINIFile::GetFlagsSectionParms(LPCSTR pszFolder, DWORD adwFlags[INI_FLAGS_COUNT])
{
    static const LPCSTR kFlagKeys[INI_FLAGS_COUNT] = {"DISABLE_APPROLLBACK", "DISABLE_LOGGING",
                                                      "DISABLE_INSTALLAPP_SECTION"};
    for (int i = 0; i < INI_FLAGS_COUNT; ++i)
        adwFlags[i] = INI_FLAG_NOT_GIVEN;
    CStringList files;
    GetFileList(files, CString(pszFolder) + "\\*.*", TRUE, TRUE, TRUE);
    for (POSITION pos = files.GetHeadPosition(); pos != NULL;) {
        const CString& csFile = files.GetNext(pos);
        if (csFile.Find(INI_NAME_MARK) < 0)
            continue;
        char szSection[kSectionBufferSize] = {};
        if (ReadProfileSection(csFile, INI_SECTION_FLAGS, szSection) == 0)
            continue;
        for (const char* pszEntry = szSection; *pszEntry != '\0'; pszEntry += strlen(pszEntry) + 1) {
            const char* pszEquals = strchr(pszEntry, '=');
            if (pszEquals == NULL)
                continue;
            CString csKey(pszEntry, (int)(pszEquals - pszEntry));
            const char* pszValue = pszEquals + 1;
            while (*pszValue == ' ' || *pszValue == '\t')
                ++pszValue;
            DWORD dwValue = (*pszValue >= '0' && *pszValue <= '9') ? (DWORD)(*pszValue - '0') : 0;
            for (int i = 0; i < INI_FLAGS_COUNT; ++i)
                if (csKey.CompareNoCase(kFlagKeys[i]) == 0)
                    adwFlags[i] = dwValue;
        }
    }
}
