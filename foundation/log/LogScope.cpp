// The scoped entry/exit helper over the run log.
#include "foundation/log/LogScope.h"

#include "foundation/log/Logger.h"

#include <cstdarg>

namespace {

// Writing a log line must not change the last error: callers log a failure and then hand the
// error code on to their own callers.
class CKeepLastError {
public:
    // The error code is taken at construction and put back at destruction, so an instance must be
    // declared ahead of the work whose effect on the last error it is to hide.
    CKeepLastError() : m_dwError(GetLastError()) {}
    ~CKeepLastError() { SetLastError(m_dwError); }
    CKeepLastError(const CKeepLastError&) = delete;
    CKeepLastError& operator=(const CKeepLastError&) = delete;

private:
    DWORD m_dwError;
};

} // namespace

// Cuts after whichever separator comes last, so mixed paths work: "C:\src/INIService.cpp" gives
// "INIService". NULL gives an empty name.
CString LogModuleName(const char* pszSourceFile)
{
    CString csName(pszSourceFile ? pszSourceFile : "");
    int nSlash = csName.ReverseFind('\\');
    int nForward = csName.ReverseFind('/');
    if (nForward > nSlash)
        nSlash = nForward;
    if (nSlash >= 0)
        csName = csName.Mid(nSlash + 1);
    int nDot = csName.ReverseFind('.');
    // A dot in first place is kept, since cutting there would leave no name at all.
    if (nDot > 0)
        csName = csName.Left(nDot);
    return csName;
}

// Whether the scope logs is decided once, here. The destructor relies on the same m_bOn, so each
// indent is undone even if logging is switched over in between.
CLogScope::CLogScope(const char* pszSourceFile, const char* pszFormat, ...)
    : m_bOn(IsLoggingEnabled() && IsSourceFileLoggingEnabled(LogModuleName(pszSourceFile)))
{
    if (!m_bOn)
        return;
    CKeepLastError keepError;
    va_list args;
    va_start(args, pszFormat);
    CString csEntry;
    csEntry.FormatV(pszFormat, args);
    va_end(args);
    // Without an explicit exit text the exit line names the function alone.
    int nArgs = csEntry.Find(" : ");
    // "StartTiedChild : a.exe" leaves "StartTiedChild". The blanks around the colon matter: the
    // "::" of a class name does not match.
    m_csExit = nArgs >= 0 ? csEntry.Left(nArgs) : csEntry;
    GetLogger()->IncIndent();
    GetLogger()->Write("ENTRY: " + csEntry);
}

CLogScope::~CLogScope()
{
    if (!m_bOn)
        return;
    CKeepLastError keepError;
    // Written before the indent is taken back, so it stands at the same depth as the ENTRY line.
    GetLogger()->Write("EXIT:  " + m_csExit);
    GetLogger()->DecIndent();
}

// The argument list stays the caller's, which starts and ends it.
void CLogScope::WriteLine(const char* pszPrefix, const char* pszFormat, va_list args)
{
    CKeepLastError keepError;
    CString csText;
    csText.FormatV(pszFormat, args);
    GetLogger()->Write(pszPrefix + csText);
}

void CLogScope::Detail(const char* pszFormat, ...)
{
    // The detail flag is read on each call, before any formatting is done.
    if (!m_bOn || !GetLogger()->IsDetailLogging())
        return;
    va_list args;
    va_start(args, pszFormat);
    WriteLine("", pszFormat, args);
    va_end(args);
}

void CLogScope::Failure(const char* pszFormat, ...)
{
    if (!m_bOn)
        return;
    va_list args;
    va_start(args, pszFormat);
    WriteLine("[***FAILURE***]: ", pszFormat, args);
    va_end(args);
}

void CLogScope::Reboot(const char* pszFormat, ...)
{
    if (!m_bOn)
        return;
    va_list args;
    va_start(args, pszFormat);
    WriteLine("[***REBOOT***]: ", pszFormat, args);
    va_end(args);
}

void CLogScope::Line(const char* pszFormat, ...)
{
    if (!m_bOn)
        return;
    va_list args;
    va_start(args, pszFormat);
    WriteLine("", pszFormat, args);
    va_end(args);
}

void CLogScope::Exit(const char* pszFormat, ...)
{
    if (!m_bOn)
        return;
    va_list args;
    va_start(args, pszFormat);
    // The text is formatted now but written by the destructor, so it shows the values at this
    // call; a later call replaces it.
    m_csExit.FormatV(pszFormat, args);
    va_end(args);
}
