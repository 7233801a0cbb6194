// CFile: the open flags translated into CreateFile's access, sharing and creation arguments,
// and each file operation with its failure turned into a CFileException.
#include "framework/CFile.h"

namespace {

// Each mask isolates one group of flags, so the switches below compare the whole group and
// unrelated bits do not disturb them.
const UINT kAccessMask = CFile::modeRead | CFile::modeWrite | CFile::modeReadWrite;
const UINT kShareMask = CFile::shareExclusive | CFile::shareDenyWrite | CFile::shareDenyRead |
                        CFile::shareDenyNone;

DWORD DesiredAccess(UINT nOpenFlags)
{
    switch (nOpenFlags & kAccessMask) {
    case CFile::modeWrite:
        return GENERIC_WRITE;
    case CFile::modeReadWrite:
        return GENERIC_READ | GENERIC_WRITE;
    // Flags that match neither write mode, including both set together with no such case, open for
    // reading.
    default:
        return GENERIC_READ;
    }
}

DWORD ShareMode(UINT nOpenFlags)
{
    switch (nOpenFlags & kShareMask) {
    case CFile::shareDenyWrite:
        return FILE_SHARE_READ;
    case CFile::shareDenyRead:
        return FILE_SHARE_WRITE;
    case CFile::shareDenyNone:
        return FILE_SHARE_READ | FILE_SHARE_WRITE;
    default: // shareCompat, shareExclusive
        return 0;
    }
}

DWORD CreationDisposition(UINT nOpenFlags)
{
    // Without modeCreate a missing file is an error, and modeNoTruncate has no effect. With
    // modeCreate, modeNoTruncate keeps an existing file's contents; otherwise they are discarded.
    if ((nOpenFlags & CFile::modeCreate) == 0) {
        return OPEN_EXISTING;
    }
    return (nOpenFlags & CFile::modeNoTruncate) ? OPEN_ALWAYS : CREATE_ALWAYS;
}

// Two tries are enough for a path that does not change in between. With a 300-character result,
// the first call is given 260 and answers 301, the size with the closing zero; the second is given
// 302 and answers 300, which is below the size and so accepted.
CString FullPath(const char* pszFileName)
{
    CString csFullPath;
    DWORD dwSize = MAX_PATH;
    for (int nTry = 0; nTry < 2; ++nTry) {
        DWORD dwLength = GetFullPathNameA(pszFileName, dwSize,
                                          csFullPath.GetBuffer(static_cast<int>(dwSize)), nullptr);
        if (dwLength == 0) {
            break;
        }
        if (dwLength < dwSize) {
            csFullPath.ReleaseBuffer(static_cast<int>(dwLength));
            return csFullPath;
        }
        dwSize = dwLength + 1; // the answer was the size needed
    }
    // When the path cannot be resolved, the name as given still serves.
    return CString(pszFileName);
}

} // namespace

const HANDLE CFile::hFileNull = INVALID_HANDLE_VALUE;

CFile::CFile() : m_hFile(hFileNull), m_bCloseOnDelete(FALSE)
{
}

// The object takes over the handle and closes it on destruction, unless Close or Abort did so
// earlier. No name is known, so GetFilePath stays empty.
CFile::CFile(HANDLE hFile) : m_hFile(hFile), m_bCloseOnDelete(TRUE)
{
}

CFile::CFile(const char* pszFileName, UINT nOpenFlags) : CFile()
{
    CFileException error;
    if (!Open(pszFileName, nOpenFlags, &error)) {
        // The local error ends with this scope, so its values go into a heap object, which the
        // catcher ends with Delete().
        throw new CFileException(error.m_cause, error.m_lOsError, error.m_strFileName);
    }
}

CFile::~CFile()
{
    if (m_hFile != hFileNull && m_bCloseOnDelete) {
        // Abort ignores a failed close, whereas Close reports it by an exception, which must not
        // leave a destructor.
        Abort();
    }
}

BOOL CFile::Open(const char* pszFileName, UINT nOpenFlags, CFileException* pError)
{
    // Reopening drops the file held so far, even if the new open then fails.
    if (m_hFile != hFileNull) {
        Abort();
    }
    m_strFileName.Empty();
    if (pszFileName == nullptr || *pszFileName == '\0') {
        if (pError != nullptr) {
            pError->m_cause = CFileException::badPath;
            pError->m_lOsError = ERROR_INVALID_NAME;
            pError->m_strFileName.Empty();
        }
        return FALSE;
    }
    // The full path is kept for GetFilePath and for errors; the open itself uses the name as
    // given. Resolving it before CreateFileA also keeps it from overwriting the last error read
    // below.
    CString csFullPath = FullPath(pszFileName);

    // As the framework has always done, a handle is inherited by child processes unless the
    // caller asks otherwise.
    SECURITY_ATTRIBUTES sa = {};
    sa.nLength = sizeof(sa);
    sa.bInheritHandle = (nOpenFlags & modeNoInherit) ? FALSE : TRUE;

    HANDLE hFile = CreateFileA(pszFileName, DesiredAccess(nOpenFlags), ShareMode(nOpenFlags), &sa,
                               CreationDisposition(nOpenFlags), FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile == INVALID_HANDLE_VALUE) {
        // The error code is read at once, before another call can replace it.
        LONG lOsError = static_cast<LONG>(GetLastError());
        if (pError != nullptr) {
            pError->m_cause = CFileException::OsErrorToException(lOsError);
            pError->m_lOsError = lOsError;
            pError->m_strFileName = csFullPath;
        }
        return FALSE;
    }
    m_hFile = hFile;
    m_bCloseOnDelete = TRUE;
    m_strFileName = csFullPath;
    return TRUE;
}

// Fewer bytes than asked for is not an error: the count returned is what was read, and 0 means the
// end of the file when nCount was not zero.
UINT CFile::Read(void* lpBuf, UINT nCount)
{
    ThrowIfClosed();
    if (nCount == 0) {
        return 0;
    }
    DWORD dwRead = 0;
    if (lpBuf == nullptr || !ReadFile(m_hFile, lpBuf, nCount, &dwRead, nullptr)) {
        // With a null buffer ReadFile was never called, so the last error would be stale and a
        // fixed code is used instead.
        CFileException::ThrowOsError(lpBuf ? static_cast<LONG>(GetLastError())
                                           : static_cast<LONG>(ERROR_INVALID_PARAMETER),
                                     m_strFileName);
    }
    return dwRead;
}

void CFile::Write(const void* lpBuf, UINT nCount)
{
    ThrowIfClosed();
    if (nCount == 0) {
        return;
    }
    DWORD dwWritten = 0;
    if (lpBuf == nullptr || !WriteFile(m_hFile, lpBuf, nCount, &dwWritten, nullptr)) {
        CFileException::ThrowOsError(lpBuf ? static_cast<LONG>(GetLastError())
                                           : static_cast<LONG>(ERROR_INVALID_PARAMETER),
                                     m_strFileName);
    }
    // A write that succeeds but stores fewer bytes than asked for is reported as a full disk, so a
    // normal return means all nCount bytes were accepted.
    if (dwWritten < nCount) {
        throw new CFileException(CFileException::diskFull, ERROR_DISK_FULL, m_strFileName);
    }
}

ULONGLONG CFile::Seek(LONGLONG lOff, UINT nFrom)
{
    ThrowIfClosed();
    // Any origin other than current or end counts from the beginning.
    DWORD dwMethod = nFrom == current ? FILE_CURRENT : nFrom == end ? FILE_END : FILE_BEGIN;
    LARGE_INTEGER liDistance;
    liDistance.QuadPart = lOff;
    LARGE_INTEGER liNewPosition;
    liNewPosition.QuadPart = 0;
    if (!SetFilePointerEx(m_hFile, liDistance, &liNewPosition, dwMethod)) {
        CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), m_strFileName);
    }
    return static_cast<ULONGLONG>(liNewPosition.QuadPart);
}

void CFile::SeekToBegin()
{
    Seek(0, begin);
}

ULONGLONG CFile::SeekToEnd()
{
    return Seek(0, end);
}

ULONGLONG CFile::GetPosition() const
{
    ThrowIfClosed();
    LARGE_INTEGER liDistance;
    // A move of zero from the current position changes nothing but yields the position.
    liDistance.QuadPart = 0;
    LARGE_INTEGER liPosition;
    liPosition.QuadPart = 0;
    if (!SetFilePointerEx(m_hFile, liDistance, &liPosition, FILE_CURRENT)) {
        CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), m_strFileName);
    }
    return static_cast<ULONGLONG>(liPosition.QuadPart);
}

ULONGLONG CFile::GetLength() const
{
    ThrowIfClosed();
    LARGE_INTEGER liSize;
    liSize.QuadPart = 0;
    if (!GetFileSizeEx(m_hFile, &liSize)) {
        CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), m_strFileName);
    }
    return static_cast<ULONGLONG>(liSize.QuadPart);
}

void CFile::SetLength(ULONGLONG dwNewLen)
{
    // The file is cut or extended at its current position, so the pointer must move first. It
    // stays at the new end afterwards: after SetLength(100), GetPosition gives 100, wherever it
    // stood before.
    Seek(static_cast<LONGLONG>(dwNewLen), begin);
    if (!SetEndOfFile(m_hFile)) {
        CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), m_strFileName);
    }
}

void CFile::Flush()
{
    // Flushing a closed file is quietly accepted, unlike reading, writing or seeking, which throw.
    if (m_hFile == hFileNull) {
        return;
    }
    if (!FlushFileBuffers(m_hFile)) {
        CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), m_strFileName);
    }
}

void CFile::Close()
{
    LONG lOsError = NO_ERROR;
    if (m_hFile != hFileNull && !CloseHandle(m_hFile)) {
        lOsError = static_cast<LONG>(GetLastError());
    }
    // The members are reset before a failure is reported, so the object already counts as closed
    // when the exception arrives and the destructor does not close the handle again. The name is
    // copied first because the error still needs it.
    m_hFile = hFileNull;
    m_bCloseOnDelete = FALSE;
    CString csFileName = m_strFileName;
    m_strFileName.Empty();
    if (lOsError != NO_ERROR) {
        CFileException::ThrowOsError(lOsError, csFileName);
    }
}

// Closes without reporting failure and may be called on a file that is already closed.
void CFile::Abort()
{
    if (m_hFile != hFileNull) {
        CloseHandle(m_hFile);
    }
    m_hFile = hFileNull;
    m_bCloseOnDelete = FALSE;
    m_strFileName.Empty();
}

CString CFile::GetFilePath() const
{
    return m_strFileName;
}

void CFile::ThrowIfClosed() const
{
    if (m_hFile == hFileNull) {
        throw new CFileException(CFileException::invalidFile, ERROR_INVALID_HANDLE, m_strFileName);
    }
}
