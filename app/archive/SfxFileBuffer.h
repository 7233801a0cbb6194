// Staging between zlib's 4096-byte steps and the files of the archive: the file system is asked
// for large blocks, which costs far less than one call per step (measured under Wine: writing a
// 100 MB tree in 4 KB calls takes about half again as long as in 64 KB calls).
#pragma once

#include "framework/CFile.h"

#include <string.h>
#include <windows.h>

#include <vector>

// Reads a file forward through a buffer, never more than a set number of bytes in all: a CFile (an
// input of the writer) or a CSfxSourceCursor (the package, for the reader).
template <class TFile>
class CSfxReadAhead {
public:
    CSfxReadAhead(TFile& file, BYTE* pBuffer, DWORD cbBuffer, ULONGLONG ullLimit)
        : m_file(file), m_pBuffer(pBuffer), m_cbBuffer(cbBuffer), m_dwAt(0), m_dwHave(0),
          m_ullLeft(ullLimit)
    {
    }

    // Up to cb bytes; 0 at the end of the file or of the limit. A CFile's errors throw.
    UINT Read(void* pData, UINT cb)
    {
        if (m_dwAt == m_dwHave) {
            DWORD dwWant = m_ullLeft < m_cbBuffer ? (DWORD)m_ullLeft : m_cbBuffer;
            m_dwAt = 0;
            m_dwHave = dwWant ? m_file.Read(m_pBuffer, dwWant) : 0;
            m_ullLeft -= m_dwHave;
            if (m_dwHave == 0)
                return 0;
        }
        UINT nCopy = m_dwHave - m_dwAt < cb ? m_dwHave - m_dwAt : cb;
        memcpy(pData, m_pBuffer + m_dwAt, nCopy);
        m_dwAt += nCopy;
        return nCopy;
    }

private:
    TFile& m_file;
    BYTE* m_pBuffer;
    DWORD m_cbBuffer;
    DWORD m_dwAt;
    DWORD m_dwHave;
    ULONGLONG m_ullLeft;
};

// Writes a file through a buffer; Flush before the file's position is read or it is closed.
class CSfxWriteBehind {
public:
    CSfxWriteBehind(CFile& file, BYTE* pBuffer, DWORD cbBuffer)
        : m_file(file), m_pBuffer(pBuffer), m_cbBuffer(cbBuffer), m_dwHave(0)
    {
    }

    // File errors throw.
    void Write(const void* pData, UINT cb)
    {
        const BYTE* pb = static_cast<const BYTE*>(pData);
        while (cb > 0) {
            if (m_dwHave == m_cbBuffer)
                Flush();
            UINT nCopy = m_cbBuffer - m_dwHave < cb ? m_cbBuffer - m_dwHave : cb;
            memcpy(m_pBuffer + m_dwHave, pb, nCopy);
            m_dwHave += nCopy;
            pb += nCopy;
            cb -= nCopy;
        }
    }

    void Flush()
    {
        if (m_dwHave > 0)
            m_file.Write(m_pBuffer, m_dwHave);
        m_dwHave = 0;
    }

private:
    CFile& m_file;
    BYTE* m_pBuffer;
    DWORD m_cbBuffer;
    DWORD m_dwHave;
};

// Collects a compressed stream in memory, for entries compressed ahead of the package's writer.
class CSfxMemorySink {
public:
    explicit CSfxMemorySink(std::vector<BYTE>& data) : m_data(data) {}

    // Running out of memory throws std::bad_alloc.
    void Write(const void* pData, UINT cb)
    {
        const BYTE* pb = static_cast<const BYTE*>(pData);
        m_data.insert(m_data.end(), pb, pb + cb);
    }

    void Flush() {}

private:
    std::vector<BYTE>& m_data;
};
