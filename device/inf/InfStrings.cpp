// CInf: translations from the user's locale section, and the wide-character field reader for
// texts the ANSI code page cannot carry.
#include "device/inf/CInf.h"

#include "device/CDynamicApi.h"
#include "device/inf/InfText.h"
#include "foundation/core/CAnsiToWide.h"

#include <stdio.h>
#include <wchar.h>

#include <string>
#include <vector>

namespace {

// Wide field n of a line into INF_FIELD_SIZE wide characters; FALSE when absent or too long.
BOOL ReadWideField(INFCONTEXT& context, DWORD dwField, LPWSTR pszOut, DWORD dwChars)
{
    DWORD dwRequired = 0;
    return GetDynamicApi()->KSetupGetStringFieldW(&context, dwField, pszOut, dwChars, &dwRequired);
}

} // namespace

// Translates in two steps: the [Strings] line whose value equals the text gives the key, and that
// key is looked up in the user's locale section. With Name = "Speaker" under [Strings] and Name =
// "Lautsprecher" under [Strings.0407], a German user gets the latter. Without a translation
// pszText is unchanged; it needs INF_FIELD_SIZE characters.
void CInf::ResolveStringToken(LPSTR pszText)
{
    if (!IsOpen()) {
        return;
    }
    // Four hex digits for every locale, so 0xC0A names "Strings.0C0A" as SetupAPI itself does.
    char szLocaleSection[32];
    snprintf(szLocaleSection, sizeof szLocaleSection, "Strings.%04lX",
             static_cast<unsigned long>(GetUserDefaultLCID()));
    std::string text(pszText);
    BOOL bDone = FALSE;
    ForEachLine("Strings", [&](INFCONTEXT& stringsLine) {
        char szKey[INF_FIELD_SIZE];
        if (!FieldEquals(stringsLine, 1, text.c_str()) || !ReadField(stringsLine, 0, szKey)) {
            return false;
        }
        ForEachLine(szLocaleSection, [&](INFCONTEXT& localeLine) {
            WCHAR szWide[INF_FIELD_SIZE];
            if (!FieldEquals(localeLine, 0, szKey) ||
                !ReadWideField(localeLine, 1, szWide, INF_FIELD_SIZE)) {
                return false;
            }
            // A double-byte ANSI code page can need two bytes for one wide character, hence twice
            // the size.
            char szAnsi[INF_FIELD_SIZE * 2];
            int n = WideCharToMultiByte(CP_ACP, 0, szWide, -1, szAnsi, sizeof szAnsi, NULL, NULL);
            if (n <= 0) {
                return false;
            }
            inftext::CopyBounded(pszText, szAnsi, INF_FIELD_SIZE);
            bDone = TRUE;
            return true;
        });
        // If this key has no translation, the walk goes on, as another key may carry the same
        // text.
        return bDone == TRUE;
    });
}

// Opens the file by itself through its stored name, so it does not use the handle of an open CInf.
// dwOccurrence counts matches from 0: 1 means the second line whose field dwFieldA equals pszKey.
// pszOut needs INF_WIDE_FIELD_CHARS characters and is written only on success.
BOOL CInf::GetLineFieldFromFileW(LPCSTR pszSection, LPCSTR pszKey, DWORD dwFieldA, LPWSTR pszOut,
                                 DWORD dwFieldB, DWORD dwOccurrence)
{
    if (m_ksINFFileName.GetLength() == 0 || pszSection == NULL || pszKey == NULL) {
        return FALSE;
    }
    CAnsiToWide path(m_ksINFFileName.GetText());
    UINT uErrorLine = 0;
    HINF hInf = GetDynamicApi()->KSetupOpenInfFileW(path.Get(), NULL, INF_STYLE_WIN4, &uErrorLine);
    if (hInf == INVALID_HANDLE_VALUE || hInf == NULL) {
        return FALSE;
    }
    CAnsiToWide section(pszSection);
    CAnsiToWide key(pszKey);
    BOOL bFound = FALSE;
    DWORD dwMatch = 0;
    INFCONTEXT context;
    for (BOOL bLine = GetDynamicApi()->KSetupFindFirstLineW(hInf, section.Get(), NULL, &context); bLine;
         bLine = GetDynamicApi()->KSetupFindNextLine(&context, &context)) {
        WCHAR szField[INF_WIDE_FIELD_CHARS];
        if (!ReadWideField(context, dwFieldA, szField, INF_WIDE_FIELD_CHARS) ||
            _wcsicmp(szField, key.Get()) != 0) {
            continue;
        }
        // The counter rises on each match, including the one that is taken; lines that do not
        // match leave it alone.
        if (dwMatch++ != dwOccurrence) {
            continue;
        }
        if (ReadWideField(context, dwFieldB, szField, INF_WIDE_FIELD_CHARS)) {
            wcscpy(pszOut, szField);
            bFound = TRUE;
        }
        // The chosen line ends the search even when field dwFieldB could not be read. Leaving by
        // break, not return, lets the handle be closed below.
        break;
    }
    GetDynamicApi()->KSetupCloseInfFile(hInf);
    return bFound;
}
