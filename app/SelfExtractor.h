// The self-extracting package: the program's own executable followed by one zlib stream per file,
// a directory and an 18-byte trailer ending in the magic. CSelfExtractor builds such a package
// from files added to it, recognises one in the program file, and extracts its entries.
//
// The object is itself the zlib stream of the entry in work, and holds a table of 2000 entries, two
// 4096-byte stream buffers and two file buffers: keep it on the heap or as a member, not on a
// thread's stack.
#pragma once

#include "app/CSEFile.h"
#include "app/SelfExtractCodes.h"
#include "framework/CString.h"

#include <windows.h>
#include <zlib.h>

class CFile;
class CSfxWriteBehind;

class CSelfExtractor : public z_stream_s {
public:
    // Bound to the running program's own file.
    CSelfExtractor();
    // Bound to another program file (a package to recognise or extract).
    explicit CSelfExtractor(const char* pszProgramPath);
    virtual ~CSelfExtractor();
    CSelfExtractor(const CSelfExtractor&) = delete;
    CSelfExtractor& operator=(const CSelfExtractor&) = delete;

    // Writing a package.
    BOOL AddFile(const char* pszPath, const char* pszBaseFolder);
    DWORD Create(const char* pszProgramPath, const char* pszOutputPath,
                 PFN_SFX_PROGRESS pfnProgress, DWORD_PTR dwUser);
    DWORD CreateArchive(CFile& fileOutput, PFN_SFX_PROGRESS pfnProgress, DWORD_PTR dwUser);

    // Reading a package.
    BOOL HasArchive();
    DWORD ReadArchiveDirectory(const char* pszProgramPath);
    DWORD Extract(const char* pszTargetFolder, DWORD dwTrailerDistance,
                  PFN_SFX_PROGRESS pfnProgress, DWORD_PTR dwUser);
    DWORD ExtractFile(CFile& fileProgram, DWORD dwIndex, const char* pszTargetFolder);

    // Bytes between the end of the magic and the end of the program file (0 in a well-formed
    // package), as HasArchive found it or Extract was given it.
    DWORD GetTrailerDistance() const { return m_dwTrailerDistance; }
    DWORD GetCount() const { return m_dwCount; }
    const CSEFile& GetEntry(DWORD dwIndex) const { return m_Files[dwIndex]; }
    const CString& GetProgramPath() const { return m_csProgramPath; }

    // Percentage of an entry done, for the progress callback.
    static DWORD Percent(DWORD dwConsumed, DWORD dwTotal);

private:
    void Init();
    void ResetBuffers();
    BOOL StartDeflate();
    BOOL StartInflate();
    void EndStream();
    void Notify(DWORD dwEvent, void* pData);
    void ReportPercent();
    void WriteOutBuffer(CSfxWriteBehind& output);
    DWORD WriteEntry(CFile& fileOutput, CSEFile& entry);
    BOOL InflateEntry(CFile& fileProgram, CFile& fileOutput, const CSEFile& entry);
    DWORD ReadDirectory(CFile& file);
    BOOL ReadDirectoryRecords(CFile& file, DWORD dwCount, ULONGLONG ullImageEnd,
                              ULONGLONG ullDirectoryEnd);

    BOOL EnsureFolder(const CString& csFolder);

    CString m_csProgramPath;
    CSEFile m_Files[SFX_MAX_ENTRIES];
    DWORD m_dwCount;
    DWORD m_dwTrailerDistance;
    PFN_SFX_PROGRESS m_pfnProgress;
    DWORD_PTR m_dwUser;
    BYTE m_InBuffer[SFX_BUFFER_SIZE];
    BYTE m_OutBuffer[SFX_BUFFER_SIZE];
    BYTE m_ReadAhead[SFX_FILE_BUFFER_SIZE];
    BYTE m_WriteBehind[SFX_FILE_BUFFER_SIZE];
    DWORD m_dwTotal;
    // Which zlib engine the stream holds: its state is kept from entry to entry and only reset,
    // so that a package of 2000 small files does not allocate and free it 2000 times.
    enum { STREAM_NONE, STREAM_DEFLATE, STREAM_INFLATE } m_eStream;
    // The folder the last entry went into: entries of one folder follow each other, and asking
    // the file system for it once is enough.
    CString m_csLastFolder;
};

// The path with a backslash appended unless it already ends in one.
CString AddTrailingBackslash(const char* pszPath);
