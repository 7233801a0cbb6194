// The self-extracting package: the program's own executable followed by one zlib stream per file,
// a directory and an 18-byte trailer ending in the magic. CSelfExtractor builds such a package
// from files added to it, recognises one in the program file, and extracts its entries.
//
// The object is itself the zlib stream of the entry in work, and holds a table of 2000 entries and
// two 4096-byte buffers: keep it on the heap or as a member, not on a thread's stack.
#pragma once

#include "app/CSEFile.h"
#include "app/SelfExtractCodes.h"
#include "framework/CString.h"

#include <windows.h>
#include <zlib.h>

class CFile;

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
    void Notify(DWORD dwEvent, void* pData);
    void ReportPercent();
    void WriteOutBuffer(CFile& fileOutput);
    DWORD WriteEntry(CFile& fileOutput, CSEFile& entry);
    BOOL InflateEntry(CFile& fileProgram, CFile& fileOutput, const CSEFile& entry);
    DWORD ReadDirectory(CFile& file);
    BOOL ReadDirectoryRecords(CFile& file, DWORD dwCount, ULONGLONG ullImageEnd,
                              ULONGLONG ullDirectoryEnd);

    CString m_csProgramPath;
    CSEFile m_Files[SFX_MAX_ENTRIES];
    DWORD m_dwCount;
    DWORD m_dwTrailerDistance;
    PFN_SFX_PROGRESS m_pfnProgress;
    DWORD_PTR m_dwUser;
    BYTE m_InBuffer[SFX_BUFFER_SIZE];
    BYTE m_OutBuffer[SFX_BUFFER_SIZE];
    DWORD m_dwTotal;
};

// The path with a backslash appended unless it already ends in one.
CString AddTrailingBackslash(const char* pszPath);
