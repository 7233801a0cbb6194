// The logging convention in one place: a function creates a CLogScope on entry; it writes the
// ENTRY line, indents, and on every way out writes the EXIT line and un-indents. Detail, failure
// and reboot lines go through the same object, so no function formats those prefixes by hand.
//
//   BOOL CFileUtils::IsHWYORFile(LPCSTR pszFileName)
//   {
//       LOG_SCOPE("CFileUtils::IsHWYORFile : pszFileName = %s", pszFileName);
//       ...
//       _log.Detail("szProductName = %s", szProductName);
//       if (!ok) _log.Failure("GetFileVersionInfo failed, error = %lu", GetLastError());
//       _log.Exit("CFileUtils::IsHWYORFile : bRetVal = %d", bRetVal);
//       return bRetVal;
//   }
//
// Without Exit() the exit line is the function name alone (the entry text up to " : ").
// The formats are checked at compile time like the C runtime's printf: pass texts as const char*
// (a CString through GetString() or a cast), and wide texts with %S rather than %ws.
// Lines are written only when logging is on and the module (the source file's name without
// folder and extension) is not on the deny list.
#pragma once

#include "framework/CString.h"

#include <windows.h>

#define LOG_PRINTF(fmt, args) __attribute__((format(ms_printf, fmt, args)))

class CLogScope {
public:
    CLogScope(const char* pszSourceFile, const char* pszFormat, ...) LOG_PRINTF(3, 4);
    ~CLogScope();
    CLogScope(const CLogScope&) = delete;
    CLogScope& operator=(const CLogScope&) = delete;

    // A detail line: only when the run log's detail flag is set.
    void Detail(const char* pszFormat, ...) LOG_PRINTF(2, 3);
    // "[***FAILURE***]: " + text.
    void Failure(const char* pszFormat, ...) LOG_PRINTF(2, 3);
    // "[***REBOOT***]: " + text.
    void Reboot(const char* pszFormat, ...) LOG_PRINTF(2, 3);
    // A plain line at this function's depth, not subject to the detail flag.
    void Line(const char* pszFormat, ...) LOG_PRINTF(2, 3);
    // The text written after "EXIT:  " when the scope ends.
    void Exit(const char* pszFormat, ...) LOG_PRINTF(2, 3);

    // TRUE when this module's lines reach the log.
    BOOL IsOn() const { return m_bOn; }

private:
    void WriteLine(const char* pszPrefix, const char* pszFormat, va_list args);

    BOOL m_bOn;
    CString m_csExit;
};

#define LOG_SCOPE(...) CLogScope _log(__FILE__, __VA_ARGS__)

// The module name of a source path: "C:\src\INIService.cpp" or "/src/INIService.cpp" -> "INIService".
CString LogModuleName(const char* pszSourceFile);
