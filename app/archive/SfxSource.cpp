// Positioned reads of the package: ReadFile with the offset in its OVERLAPPED reads there on a
// handle opened for ordinary (synchronous) reads too, and the reads of several threads never mix.
#include "app/archive/SfxSource.h"

BOOL CSfxSource::GetLength(ULONGLONG& ullLength) const
{
    LARGE_INTEGER size = {};
    if (!IsOpen() || !GetFileSizeEx(m_hFile, &size))
        return FALSE;
    ullLength = static_cast<ULONGLONG>(size.QuadPart);
    return TRUE;
}

DWORD CSfxSource::ReadSome(ULONGLONG ullPosition, void* pBuffer, DWORD cb) const
{
    if (!IsOpen() || cb == 0)
        return 0;
    OVERLAPPED position = {};
    position.Offset = static_cast<DWORD>(ullPosition);
    position.OffsetHigh = static_cast<DWORD>(ullPosition >> 32);
    DWORD dwRead = 0;
    // Past the end of the file the read fails with ERROR_HANDLE_EOF: nothing read either way.
    if (!ReadFile(m_hFile, pBuffer, cb, &dwRead, &position))
        return 0;
    return dwRead;
}

BOOL CSfxSource::ReadAt(ULONGLONG ullPosition, void* pBuffer, DWORD cb) const
{
    BYTE* pb = static_cast<BYTE*>(pBuffer);
    while (cb > 0) {
        const DWORD dwRead = ReadSome(ullPosition, pb, cb);
        if (dwRead == 0)
            return FALSE;
        ullPosition += dwRead;
        pb += dwRead;
        cb -= dwRead;
    }
    return TRUE;
}
