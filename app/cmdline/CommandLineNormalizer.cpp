// Normal form of the run's command lines (typed, from the INI files, saved by an earlier run).
#include "app/cmdline/CommandLineNormalizer.h"

#include "foundation/log/LogScope.h"

#include <windows.h>

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

namespace {

// Upper-cases the text outside double quotes. A double quote is never part of a multibyte
// character, so the quoted stretches can be found byte by byte and each unquoted stretch handed
// whole to the code-page-aware conversion.
void UpperCaseOutsideQuotes(CString& csLine)
{
    int nLen = csLine.GetLength();
    if (nLen == 0)
        return;
    char* pszLine = csLine.GetBuffer(nLen);
    bool bQuoted = false;
    int nRunStart = 0;
    for (int i = 0; i <= nLen; ++i) {
        if (i < nLen && pszLine[i] != '"')
            continue;
        if (!bQuoted && i > nRunStart)
            CharUpperBuffA(pszLine + nRunStart, (DWORD)(i - nRunStart));
        bQuoted = !bQuoted;
        nRunStart = i + 1;
    }
    csLine.ReleaseBuffer(nLen);
}

// TRUE when the line is one pair of double quotes around a command line. A line that merely
// begins and ends with quoted values ("a b" -S "c") is not: there the first quote inside is
// followed by a blank, closing the value that the leading quote opened. Removing its quotes would
// pair the remaining ones the wrong way round and hide the switches between them.
bool IsWrappedInQuotes(const CString& csLine)
{
    int nLen = csLine.GetLength();
    if (nLen < 2 || csLine[0] != '"' || csLine[nLen - 1] != '"')
        return false;
    for (int i = 1; i < nLen - 1; ++i) {
        if (csLine[i] == '"')
            return i + 1 < nLen - 1 && !IsBlank(csLine[i + 1]);
    }
    return true;
}

} // namespace

void NormalizeCommandLine(CString& csCmdLine)
{
    LOG_SCOPE("NormalizeCommandLine : csCmdLine = %s", (LPCSTR)csCmdLine);
    csCmdLine.Trim();
    // The wrapping pair goes first: its quotes would otherwise turn the quoting inside the line
    // inside out, upper-casing quoted values and leaving the switches in their typed case.
    if (IsWrappedInQuotes(csCmdLine)) {
        csCmdLine = csCmdLine.Mid(1, csCmdLine.GetLength() - 2);
        csCmdLine.Trim();
    }
    UpperCaseOutsideQuotes(csCmdLine);
    _log.Exit("NormalizeCommandLine : csCmdLine = %s", (LPCSTR)csCmdLine);
}
