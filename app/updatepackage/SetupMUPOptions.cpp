// The update framework's options: "V" switches and the NAME=value keywords inside them.
#include "app/updatepackage/SetupMUP.h"

#include "app/cmdline/CCmdLineParser.h"
#include "foundation/log/LogScope.h"

#include <cstring>

namespace {

const char* const g_apszKeywords[] = {
    MUP_KEYWORD_EXTRACTDRIVERS,
    MUP_KEYWORD_FORCE,
    MUP_KEYWORD_LOGFILE,
};

bool IsBlankChar(char ch)
{
    return ch == ' ' || ch == '\t';
}

// For a keyword written at nPos on its own (at the start or after a blank): the position just
// after its "=" (blanks may stand before it), or -1.
int KeywordValueStart(const CString& csText, int nPos, const char* pszKeyword)
{
    const int nLen = static_cast<int>(strlen(pszKeyword));
    if (nPos < 0 || nPos + nLen > csText.GetLength())
        return -1;
    if (nPos > 0 && !IsBlankChar(csText[nPos - 1]))
        return -1;
    if (_strnicmp(csText.GetString() + nPos, pszKeyword, nLen) != 0)
        return -1;
    int i = nPos + nLen;
    while (i < csText.GetLength() && IsBlankChar(csText[i]))
        ++i;
    return (i < csText.GetLength() && csText[i] == '=') ? i + 1 : -1;
}

// The position of the first "V" switch ("-V" or "/V" standing on its own and ending there: a
// blank, "=", ":", a quote or the end follows) outside double quotes; -1 when there is none.
// Longer switches that begin with V ("-VDIRECTX", "-VNET3") are not "V" switches.
int FindVSwitch(const CString& csCmdLine)
{
    bool bQuoted = false;
    const int nLength = csCmdLine.GetLength();
    for (int i = 0; i + 1 < nLength; ++i) {
        const char ch = csCmdLine[i];
        if (ch == '"') {
            bQuoted = !bQuoted;
            continue;
        }
        if (bQuoted || (ch != '-' && ch != '/') || csCmdLine[i + 1] != 'V')
            continue;
        if (i > 0 && !IsBlankChar(csCmdLine[i - 1]))
            continue;
        const char chAfter = i + 2 < nLength ? csCmdLine[i + 2] : '\0';
        if (chAfter == '\0' || IsBlankChar(chAfter) || chAfter == '=' || chAfter == ':' || chAfter == '"')
            return i;
    }
    return -1;
}

} // namespace

BOOL CSetupMUP::IsKeywordFollowing(const CString& csText, int nPos)
{
    int i = nPos;
    while (i < csText.GetLength() && IsBlankChar(csText[i]))
        ++i;
    if (i == nPos)
        return FALSE;
    for (const char* pszKeyword : g_apszKeywords) {
        if (KeywordValueStart(csText, i, pszKeyword) >= 0)
            return TRUE;
    }
    return FALSE;
}

BOOL CSetupMUP::GetKeywordValue(const CString& csText, LPCSTR pszKeyword, CString& csValue)
{
    LOG_SCOPE("CSetupMUP::GetKeywordValue : pszKeyword = %s", pszKeyword);
    const int nLength = csText.GetLength();
    int nValueStart = -1;
    bool bQuoted = false;
    for (int i = 0; i < nLength && nValueStart < 0; ++i) {
        if (csText[i] == '"')
            bQuoted = !bQuoted;
        else if (!bQuoted)
            nValueStart = KeywordValueStart(csText, i, pszKeyword);
    }
    if (nValueStart < 0) {
        _log.Exit("CSetupMUP::GetKeywordValue : bRetVal = 0");
        return FALSE;
    }
    // The value runs to the next keyword outside double quotes, or to the end.
    int nValueEnd = nValueStart;
    bQuoted = false;
    for (; nValueEnd < nLength; ++nValueEnd) {
        if (csText[nValueEnd] == '"')
            bQuoted = !bQuoted;
        else if (!bQuoted && IsKeywordFollowing(csText, nValueEnd))
            break;
    }
    CString csFound = csText.Mid(nValueStart, nValueEnd - nValueStart);
    csFound.Trim();
    if (!csFound.IsEmpty() && csFound[0] == '"') {
        csFound.Delete(0, 1);
        const int nLast = csFound.GetLength() - 1;
        if (nLast >= 0 && csFound[nLast] == '"')
            csFound.Delete(nLast, 1);
        csFound.Trim();
    }
    csValue = csFound;
    _log.Exit("CSetupMUP::GetKeywordValue : csValue = %s", csValue.GetString());
    return TRUE;
}

void CSetupMUP::GetMUPCmdLineParms(CString& csCmdLine)
{
    LOG_SCOPE("CSetupMUP::GetMUPCmdLineParms : csCmdLine = %s", csCmdLine.GetString());
    if (m_pSetupParms == nullptr || !(m_pSetupParms->dwMode & MUP_MODE) ||
        (m_pSetupParms->dwMode & SELF_DELETE_COPY_MODE))
        return;
    SETUP_PARMS& sp = *m_pSetupParms;
    CCmdLineParser parser;
    for (int nStart = FindVSwitch(csCmdLine); nStart >= 0; nStart = FindVSwitch(csCmdLine)) {
        // The parser reads the switch at the front of the rest of the line, written with "-" so
        // that it is the first one it meets.
        CString csRest = csCmdLine.Mid(nStart);
        csRest.SetAt(0, '-');
        CString csValue;
        if (!parser.GetSwitchValue(csRest, MUP_V_SWITCH, SWITCH_VALUE_ALL_IF_EMPTY, csValue, FALSE))
            break;
        csCmdLine = csCmdLine.Left(nStart) + csRest;
        csCmdLine.Trim();
        _log.Detail("V = %s", csValue.GetString());

        CString csKeyword;
        if (GetKeywordValue(csValue, MUP_KEYWORD_EXTRACTDRIVERS, csKeyword)) {
            // A folder without a colon lies below the program's folder (the one the user started,
            // for the program's copy).
            sp.csExtractDriversPath = csKeyword.Find(':') >= 0 ? csKeyword : GetStartedFromFolder(sp) + csKeyword;
            sp.dwSetupConfig |= MUP_EXTRACT;
            _log.Detail("csExtractDriversPath = %s", sp.csExtractDriversPath.GetString());
        }
        if (GetKeywordValue(csValue, MUP_KEYWORD_FORCE, csKeyword) &&
            (csKeyword.CompareNoCase(MUP_FORCE_TRUE) == 0 || csKeyword.CompareNoCase(MUP_FORCE_ONE) == 0))
            sp.dwSetupConfig |= MUP_FORCE;
        if (GetKeywordValue(csValue, MUP_KEYWORD_LOGFILE, csKeyword)) {
            sp.csMUPLogFile = csKeyword;
            _log.Detail("csMUPLogFile = %s", sp.csMUPLogFile.GetString());
        }
    }
    _log.Exit("CSetupMUP::GetMUPCmdLineParms : csCmdLine = %s", csCmdLine.GetString());
}
