// CFileException: what a CFile operation throws (as a pointer; the catcher calls Delete()), or
// what CFile::Open fills in when it fails: the kind of failure, the system's error code and the
// file's name.
#pragma once

#include "framework/CException.h"
#include "framework/CString.h"

#include <windows.h>

class CFileException : public CException {
public:
    // Kinds of failure (m_cause).
    enum {
        none,
        genericException,
        fileNotFound,
        badPath,
        tooManyOpenFiles,
        accessDenied,
        invalidFile,
        removeCurrentDir,
        directoryFull,
        badSeek,
        hardIO,
        sharingViolation,
        lockViolation,
        diskFull,
        endOfFile,
    };

    // lOsError -1: no system error code.
    explicit CFileException(int cause = none, LONG lOsError = -1, const char* pszFileName = NULL);

    // "<what happened>: <file name> (error <code>: <system's text>)".
    BOOL GetErrorMessage(char* pszError, UINT nMaxError, UINT* pnHelpContext = NULL) const override;

    // The kind of failure that a system error code stands for.
    static int OsErrorToException(LONG lOsError);
    [[noreturn]] static void ThrowOsError(LONG lOsError, const char* pszFileName = NULL);

    int m_cause;
    LONG m_lOsError;
    CString m_strFileName;
};
