// The package file as the reader sees it: one handle, opened once and held, read only at positions
// named with each read. Threads extracting side by side share the handle; none opens the file by
// its path again, where another file could have been put in the meantime.
#pragma once

#include <windows.h>

class CSfxSource {
public:
    explicit CSfxSource(HANDLE hFile) : m_hFile(hFile) {}

    BOOL IsOpen() const { return m_hFile != NULL && m_hFile != INVALID_HANDLE_VALUE; }
    // The file's length; FALSE when it cannot be read.
    BOOL GetLength(ULONGLONG& ullLength) const;
    // Up to cb bytes from ullPosition on: how many were read, 0 at the end of the file or on a
    // failure.
    DWORD ReadSome(ULONGLONG ullPosition, void* pBuffer, DWORD cb) const;
    // Exactly cb bytes at ullPosition, or FALSE.
    BOOL ReadAt(ULONGLONG ullPosition, void* pBuffer, DWORD cb) const;

private:
    HANDLE m_hFile;
};

// Reads the source forward from a position, as a file is read, for CSfxReadAhead.
class CSfxSourceCursor {
public:
    CSfxSourceCursor(const CSfxSource& source, ULONGLONG ullPosition) : m_source(source), m_ullPosition(ullPosition) {}

    // Up to cb bytes; 0 at the end of the file or on a failure.
    UINT Read(void* pData, UINT cb)
    {
        const DWORD dwRead = m_source.ReadSome(m_ullPosition, pData, cb);
        m_ullPosition += dwRead;
        return dwRead;
    }

private:
    const CSfxSource& m_source;
    ULONGLONG m_ullPosition;
};
