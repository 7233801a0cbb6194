// CFile: an owned handle to an open file. Open reports failure through its return value and an
// optional CFileException; every other operation throws a CFileException* when the system fails
// it (the catcher calls Delete()). A file still open when the object goes is closed quietly.
#pragma once

#include "framework/CFileException.h"
#include "framework/CObject.h"
#include "framework/CString.h"

#include <windows.h>

class CFile : public CObject {
public:
    // Open flags: one access mode, one sharing mode, and any of the rest.
    enum OpenFlags {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        shareCompat = 0x0000,
        shareExclusive = 0x0010,
        shareDenyWrite = 0x0020,
        shareDenyRead = 0x0030,
        shareDenyNone = 0x0040,
        modeNoInherit = 0x0080,
        modeCreate = 0x1000,     // create, or truncate an existing file...
        modeNoTruncate = 0x2000, // ...unless this is given too: then an existing file is kept
        typeText = 0x4000,       // accepted; a CFile always reads and writes bytes unchanged
        typeBinary = 0x8000,
    };

    enum SeekPosition { begin = 0x0, current = 0x1, end = 0x2 };

    // The handle of a closed file.
    static const HANDLE hFileNull;

    CFile();
    // Takes over an open handle; it is closed with the object.
    explicit CFile(HANDLE hFile);
    // Opens at once; throws a CFileException* on failure.
    CFile(const char* pszFileName, UINT nOpenFlags);
    ~CFile() override;

    // An open file is closed first. On failure *pError (when given) tells why.
    virtual BOOL Open(const char* pszFileName, UINT nOpenFlags, CFileException* pError = NULL);

    // Answers the number of bytes read; fewer than nCount at the end of the file.
    virtual UINT Read(void* lpBuf, UINT nCount);
    // Writes all nCount bytes or throws.
    virtual void Write(const void* lpBuf, UINT nCount);

    // Answers the new position from the start of the file.
    virtual ULONGLONG Seek(LONGLONG lOff, UINT nFrom);
    void SeekToBegin();
    ULONGLONG SeekToEnd();
    virtual ULONGLONG GetPosition() const;
    virtual ULONGLONG GetLength() const;
    // Cuts or extends the file; the position moves to the new end.
    virtual void SetLength(ULONGLONG dwNewLen);
    virtual void Flush();

    // Closes the file; throws when the system reports a failure (the handle is gone either way).
    virtual void Close();
    // Closes the file without reporting anything.
    virtual void Abort();

    // The full path given to Open, or empty.
    virtual CString GetFilePath() const;

    operator HANDLE() const { return m_hFile; }

    HANDLE m_hFile;

protected:
    // Throws an invalidFile exception when no file is open.
    void ThrowIfClosed() const;

    CString m_strFileName;
    BOOL m_bCloseOnDelete;
};
