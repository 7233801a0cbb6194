// CFileException: the system error codes that file operations meet, sorted into kinds, and the
// text that tells a user what went wrong with which file.
#include "framework/CFileException.h"

#include <cstring>

namespace {

// Turns system error codes into failure kinds and readable messages. ThrowOsError sends a code
// through OsErrorToException, which searches the cause table, and throws an exception holding the
// kind, the raw code and the file name. GetErrorMessage later builds the text from those three
// fields, taking the first part from g_causeTexts and asking Windows for its own wording through
// SystemErrorText.
struct OS_ERROR_CAUSE {
    LONG lOsError;
    int cause;
};

// Several codes may share one cause, but each code appears once, so the order of rows doesn't
// matter. A code without a row is reported as genericException.
const OS_ERROR_CAUSE g_osErrorCauses[] = {
    {ERROR_FILE_NOT_FOUND, CFileException::fileNotFound},
    {ERROR_PATH_NOT_FOUND, CFileException::badPath},
    {ERROR_INVALID_DRIVE, CFileException::badPath},
    {ERROR_INVALID_NAME, CFileException::badPath},
    {ERROR_BAD_PATHNAME, CFileException::badPath},
    {ERROR_BAD_NETPATH, CFileException::badPath},
    {ERROR_FILENAME_EXCED_RANGE, CFileException::badPath},
    {ERROR_DIRECTORY, CFileException::badPath},
    {ERROR_TOO_MANY_OPEN_FILES, CFileException::tooManyOpenFiles},
    {ERROR_ACCESS_DENIED, CFileException::accessDenied},
    {ERROR_WRITE_PROTECT, CFileException::accessDenied},
    {ERROR_FILE_EXISTS, CFileException::accessDenied},
    {ERROR_ALREADY_EXISTS, CFileException::accessDenied},
    {ERROR_INVALID_HANDLE, CFileException::invalidFile},
    {ERROR_CURRENT_DIRECTORY, CFileException::removeCurrentDir},
    {ERROR_CANNOT_MAKE, CFileException::directoryFull},
    {ERROR_NEGATIVE_SEEK, CFileException::badSeek},
    {ERROR_SEEK, CFileException::badSeek},
    {ERROR_SEEK_ON_DEVICE, CFileException::badSeek},
    {ERROR_CRC, CFileException::hardIO},
    {ERROR_READ_FAULT, CFileException::hardIO},
    {ERROR_WRITE_FAULT, CFileException::hardIO},
    {ERROR_GEN_FAILURE, CFileException::hardIO},
    {ERROR_NOT_READY, CFileException::hardIO},
    {ERROR_SECTOR_NOT_FOUND, CFileException::hardIO},
    {ERROR_SHARING_VIOLATION, CFileException::sharingViolation},
    {ERROR_LOCK_VIOLATION, CFileException::lockViolation},
    {ERROR_DISK_FULL, CFileException::diskFull},
    {ERROR_HANDLE_DISK_FULL, CFileException::diskFull},
    {ERROR_HANDLE_EOF, CFileException::endOfFile},
};

// Indexed directly by m_cause, so the order must match the enum in CFileException.h: badSeek is 9
// and picks the tenth text. A new cause needs its text at the same place.
const char* const g_causeTexts[] = {
    "No error occurred",
    "An unexpected error occurred",
    "The file was not found",
    "The path is not valid",
    "Too many files are open",
    "Access to the file was denied",
    "The file handle is not valid",
    "The current folder cannot be removed",
    "The folder cannot hold more entries",
    "The file position could not be set",
    "A hardware error occurred",
    "The file is in use by another process",
    "A locked part of the file was accessed",
    "The disk is full",
    "The end of the file was reached",
};

// Answers an empty string when Windows has no text for the code; GetErrorMessage then prints the
// number alone.
CString SystemErrorText(LONG lOsError)
{
    CString csText;
    char* pszBuffer = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and stores its address in pszBuffer,
    // hence the cast of a pointer's address. IGNORE_INSERTS leaves marks such as %1 as they are,
    // since no arguments are passed for them.
    DWORD dwLength = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                        FORMAT_MESSAGE_IGNORE_INSERTS,
                                    nullptr, static_cast<DWORD>(lOsError), 0,
                                    reinterpret_cast<char*>(&pszBuffer), 0, nullptr);
    if (dwLength > 0 && pszBuffer != nullptr) {
        csText = pszBuffer;
        // System messages usually end in a line break, which would otherwise land before the
        // closing bracket in GetErrorMessage.
        csText.TrimRight();
    }
    // csText holds its own copy by now, so the system's buffer can go.
    if (pszBuffer != nullptr) {
        LocalFree(pszBuffer);
    }
    return csText;
}

} // namespace

// The name is copied into m_strFileName, so the exception may outlive the caller's buffer. A null
// name leaves it empty, and the message then omits it.
CFileException::CFileException(int cause, LONG lOsError, const char* pszFileName)
    : m_cause(cause), m_lOsError(lOsError), m_strFileName(pszFileName)
{
}

BOOL CFileException::GetErrorMessage(char* pszError, UINT nMaxError, UINT* pnHelpContext) const
{
    // Set before the buffer is checked, so the caller gets 0 here even when the answer is FALSE.
    if (pnHelpContext != nullptr) {
        *pnHelpContext = 0;
    }
    if (pszError == nullptr || nMaxError == 0) {
        return FALSE;
    }
    // m_cause is a public int and may hold any value; one outside the table gets the generic text
    // instead of reading past the array.
    bool bKnownCause = m_cause >= 0 &&
                       m_cause < static_cast<int>(sizeof(g_causeTexts) / sizeof(g_causeTexts[0]));
    CString csMessage = bKnownCause ? g_causeTexts[m_cause] : g_causeTexts[genericException];
    if (!m_strFileName.IsEmpty()) {
        csMessage += ": ";
        csMessage += m_strFileName;
    }
    // Both -1 (no code given) and 0 (success) mean there is no system error to describe.
    if (m_lOsError != -1 && m_lOsError != 0) {
        CString csSystemText = SystemErrorText(m_lOsError);
        if (csSystemText.IsEmpty()) {
            csMessage.AppendFormat(" (error %ld)", m_lOsError);
        } else {
            csMessage.AppendFormat(" (error %ld: %s)", m_lOsError, csSystemText.GetString());
        }
    }
    UINT nCopy = static_cast<UINT>(csMessage.GetLength());
    // One byte is kept for the terminator: with nMaxError 10, at most 9 characters are copied. A
    // shortened message still answers TRUE. The subtraction can't wrap, as a size of 0 was turned
    // away above.
    if (nCopy > nMaxError - 1) {
        nCopy = nMaxError - 1;
    }
    memcpy(pszError, csMessage.GetString(), nCopy);
    pszError[nCopy] = '\0';
    return TRUE;
}

int CFileException::OsErrorToException(LONG lOsError)
{
    if (lOsError == 0) {
        return none;
    }
    for (const OS_ERROR_CAUSE& entry : g_osErrorCauses) {
        if (entry.lOsError == lOsError) {
            return entry.cause;
        }
    }
    return genericException;
}

// The raw code is kept beside its kind, because the mapping loses detail: ERROR_CRC and
// ERROR_NOT_READY both become hardIO.
void CFileException::ThrowOsError(LONG lOsError, const char* pszFileName)
{
    throw new CFileException(OsErrorToException(lOsError), lOsError, pszFileName);
}
