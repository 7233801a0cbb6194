// Switch-by-switch reading of command lines: every switch of the program goes through here.
#include "app/cmdline/CCmdLineParser.h"

#include "app/cmdline/CommandLineNormalizer.h"
#include "foundation/log/LogScope.h"

#include <climits>
#include <cstring>

namespace {

const char* const g_apszKeywords[] = {
    MUP_KEYWORD_EXTRACTDRIVERS,
    MUP_KEYWORD_FORCE,
    MUP_KEYWORD_LOGFILE,
};

// TRUE when csLine holds pszText at nPos.
bool HasTextAt(const CString& csLine, int nPos, const char* pszText)
{
    int nLen = (int)strlen(pszText);
    return nPos >= 0 && nPos + nLen <= csLine.GetLength() &&
           strncmp((LPCSTR)csLine + nPos, pszText, nLen) == 0;
}

// For a keyword written at nPos: the position of its "=" (after optional blanks), or -1 when the
// name is not followed by one.
int KeywordEqualsPos(const CString& csLine, int nPos, const char* pszName)
{
    if (!HasTextAt(csLine, nPos, pszName))
        return -1;
    int i = nPos + (int)strlen(pszName);
    while (i < csLine.GetLength() && IsBlank(csLine[i]))
        ++i;
    return (i < csLine.GetLength() && csLine[i] == '=') ? i : -1;
}

// The leading number of a value as the C run-time's atol reads it, clamped to the range of a
// long; bDigits tells whether the value began with a number at all.
long long LeadingNumber(const CString& csValue, bool& bDigits)
{
    const char* p = csValue;
    while (IsBlank(*p))
        ++p;
    bool bNegative = false;
    if (*p == '+' || *p == '-')
        bNegative = (*p++ == '-');
    long long llValue = 0;
    bDigits = false;
    while (*p >= '0' && *p <= '9') {
        bDigits = true;
        if (llValue <= LONG_MAX)
            llValue = llValue * 10 + (*p - '0');
        ++p;
    }
    if (llValue > LONG_MAX)
        llValue = bNegative ? (long long)LONG_MAX + 1 : LONG_MAX;
    return bNegative ? -llValue : llValue;
}

// Removes a leading "=" or ":" (the separator between a switch and its value).
bool CutSeparator(CString& csValue)
{
    if (!csValue.IsEmpty() && (csValue[0] == '=' || csValue[0] == ':')) {
        csValue.Delete(0, 1);
        return true;
    }
    return false;
}

} // namespace

BOOL CCmdLineParser::IsKeywordFollowing(const CString& csLine, int nPos) const
{
    int i = nPos;
    while (i < csLine.GetLength() && IsBlank(csLine[i]))
        ++i;
    if (i == nPos)
        return FALSE;
    for (const char* pszKeyword : g_apszKeywords) {
        if (KeywordEqualsPos(csLine, i, pszKeyword) >= 0)
            return TRUE;
    }
    return FALSE;
}

BOOL CCmdLineParser::IsSwitchStart(const CString& csLine, int nPos, BOOL bKeywordForm) const
{
    if (nPos < 0 || nPos >= csLine.GetLength())
        return FALSE;
    if (bKeywordForm)
        return IsKeywordFollowing(csLine, nPos);
    return csLine[nPos] == '-' || csLine[nPos] == '/';
}

BOOL CCmdLineParser::IsValueEndQuote(const CString& csLine, int nPos, BOOL bKeywordForm) const
{
    int nLast = csLine.GetLength() - 1;
    for (int i = nPos;; ++i) {
        if (i >= nLast)
            return TRUE;
        if (IsSwitchStart(csLine, i + 1, bKeywordForm))
            return TRUE;
        if (!IsBlank(csLine[i + 1]))
            return FALSE;
    }
}

bool CCmdLineParser::QuotedAfter(const CString& csLine, int nPos, bool bQuoted, BOOL bKeywordForm) const
{
    return !bQuoted || !IsValueEndQuote(csLine, nPos, bKeywordForm);
}

BOOL CCmdLineParser::FindSwitch(const CString& csLine, int nSearchPos, LPCSTR pszSwitch,
                                BOOL bKeywordForm, int& nSwitchStart, int& nValueStart) const
{
    const int nNameLen = (int)strlen(pszSwitch);
    // The kinds in the order they are tried: bare keyword, "-NAME", "/NAME". The first kind that
    // occurs wins, even when another kind occurs further left.
    const char acLeads[] = {'\0', '-', '/'};
    for (char cLead : acLeads) {
        if (cLead == '\0' && !bKeywordForm)
            continue;
        bool bQuoted = false;
        for (int i = nSearchPos; i < csLine.GetLength(); ++i) {
            if (csLine[i] == '"') {
                bQuoted = QuotedAfter(csLine, i, bQuoted, bKeywordForm);
                continue;
            }
            if (bQuoted)
                continue;
            if (cLead == '\0') {
                // A keyword stands on its own: at the start or after a blank, never inside a
                // longer word such as a path.
                if ((i == 0 || IsBlank(csLine[i - 1])) && KeywordEqualsPos(csLine, i, pszSwitch) >= 0) {
                    nSwitchStart = i;
                    nValueStart = i + nNameLen + 1;
                    return TRUE;
                }
            } else if (csLine[i] == cLead && HasTextAt(csLine, i + 1, pszSwitch)) {
                nSwitchStart = i;
                nValueStart = i + 1 + nNameLen;
                return TRUE;
            }
        }
    }
    return FALSE;
}

int CCmdLineParser::FindValueEnd(const CString& csLine, int nValueStart, BOOL bKeywordForm) const
{
    bool bQuoted = false;
    int i = nValueStart;
    for (; i < csLine.GetLength(); ++i) {
        if (csLine[i] == '"') {
            // Quotes inside a quoted value that are followed by more of it stay part of it.
            bQuoted = QuotedAfter(csLine, i, bQuoted, bKeywordForm);
            continue;
        }
        if (!bQuoted && IsSwitchStart(csLine, i, bKeywordForm))
            break;
    }
    return i;
}

BOOL CCmdLineParser::IsValueAccepted(CString& csValue, int nValueForm) const
{
    switch (nValueForm) {
    case SWITCH_VALUE_NONE:
        return csValue.IsEmpty();
    case SWITCH_VALUE_REQUIRED:
        return !csValue.IsEmpty();
    case SWITCH_VALUE_OPTIONAL:
        return TRUE;
    case SWITCH_VALUE_ALL_IF_EMPTY:
        if (csValue.IsEmpty())
            csValue = SWITCH_VALUE_ALL;
        return TRUE;
    default:
        break;
    }
    if (nValueForm < 0)
        return FALSE;
    bool bDigits = false;
    long long llValue = LeadingNumber(csValue, bDigits);
    if (!bDigits)
        return TRUE;
    return llValue != 0 && llValue <= nValueForm;
}

BOOL CCmdLineParser::GetSwitchValue(CString& csCmdLine, LPCSTR pszSwitch, int nValueForm,
                                    CString& csValue, BOOL bAllOccurrences,
                                    BOOL bKeywordForm) const
{
    LOG_SCOPE("CCmdLineParser::GetSwitchValue : pszSwitch = %s, nValueForm = %d",
              pszSwitch ? pszSwitch : "(null)", nValueForm);
    BOOL bRetVal = FALSE;
    // An empty name would match every "-" of the line.
    if (pszSwitch == NULL || *pszSwitch == '\0') {
        _log.Failure("CCmdLineParser::GetSwitchValue : no switch name");
        _log.Exit("CCmdLineParser::GetSwitchValue : bRetVal = %d", bRetVal);
        return bRetVal;
    }

    CString csWork = csCmdLine;
    int nSearchPos = 0;
    int nSwitchStart = 0;
    int nValueStart = 0;
    while (FindSwitch(csWork, nSearchPos, pszSwitch, bKeywordForm, nSwitchStart, nValueStart)) {
        int nValueEnd = FindValueEnd(csWork, nValueStart, bKeywordForm);
        CString csFound = csWork.Mid(nValueStart, nValueEnd - nValueStart);
        csFound.Trim();

        CString csBefore = csWork;
        csWork = csWork.Left(nSwitchStart) + csWork.Mid(nValueEnd);
        int nLeadingBlanks = 0;
        while (nLeadingBlanks < csWork.GetLength() && IsBlank(csWork[nLeadingBlanks]))
            ++nLeadingBlanks;
        csWork.Trim();

        CutSeparator(csFound);
        if (!csFound.IsEmpty() && csFound[0] == '"') {
            csFound.Delete(0, 1);
            int nLen = csFound.GetLength();
            if (nLen > 0 && csFound[nLen - 1] == '"')
                csFound.Delete(nLen - 1, 1);
            csFound.Trim();
        }
        // A keyword's value is taken whole: "LOGFILE = C:\x.log" names C:\x.log.
        if (bKeywordForm)
            csFound.Trim();

        if (IsValueAccepted(csFound, nValueForm)) {
            if (CutSeparator(csFound))
                csFound.Trim();
            csCmdLine = csWork;
            csValue = csFound;
            bRetVal = TRUE;
            _log.Detail("CCmdLineParser::GetSwitchValue : csValue = %s", (LPCSTR)csValue);
            if (!bAllOccurrences)
                break;
            // Go on where this occurrence began; the trim may have moved the text left.
            nSearchPos = nSwitchStart - nLeadingBlanks;
            if (nSearchPos < 0)
                nSearchPos = 0;
        } else {
            _log.Detail("CCmdLineParser::GetSwitchValue : rejected value = %s", (LPCSTR)csFound);
            if (!bAllOccurrences)
                break;
            // The rejected occurrence stays in the line; look on behind its value.
            csWork = csBefore;
            nSearchPos = nValueEnd;
        }
    }

    _log.Exit("CCmdLineParser::GetSwitchValue : bRetVal = %d", bRetVal);
    return bRetVal;
}
