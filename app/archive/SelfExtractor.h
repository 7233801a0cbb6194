// The self-extracting package: the program's own executable followed by one zlib stream per file,
// a directory and an 18-byte trailer ending in the magic. CSelfExtractor builds such a package
// from files added to it, recognises one in the program file, and extracts its entries.
//
// The object is itself the zlib stream of the entry in work, and holds a table of 2000 entries, two
// 4096-byte stream buffers and two file buffers: keep it on the heap or as a member, not on a
// thread's stack. Without a progress callback, Create and Extract share the entries among up to
// SFX_MAX_WORKERS threads, each with an object of its own; with one, they go one by one, in order.
//
// A reading object opens its package once, at its first read, and holds it until it goes: others
// may read the file but neither write, rename nor delete it, and every read goes through that one
// handle. The running program's own file is held so for the rest of the process, and only when it
// is the file the program runs from (GetOwnProgramFile).
#pragma once

#include "app/archive/CSEFile.h"
#include "app/archive/SelfExtractCodes.h"
#include "foundation/core/OwnedHandles.h"
#include "framework/CString.h"

#include <windows.h>
#include <zlib.h>

#include <set>
#include <vector>

class CFile;
class CSfxSource;
class CSfxWriteBehind;
struct SFX_PACK_JOB;

// Finds the trailer in the last dwTail bytes of a program file (read to its end): TRUE when the
// last magic there follows this version's mark; the bytes between the magic's end and the file's
// end go to *pdwTrailerDistance whenever a magic is found.
BOOL FindSfxTrailer(const BYTE* pTail, DWORD dwTail, DWORD* pdwTrailerDistance);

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

    // Reading a package. HasArchive looks at the program file this object reads; HasArchiveIn at
    // another open file of the same program (the running image's, opened whoever holds it).
    BOOL HasArchive();
    BOOL HasArchiveIn(HANDLE hProgram);
    DWORD ReadArchiveDirectory();
    DWORD Extract(const char* pszTargetFolder, DWORD dwTrailerDistance,
                  PFN_SFX_PROGRESS pfnProgress, DWORD_PTR dwUser);
    DWORD ExtractFile(DWORD dwIndex, const char* pszTargetFolder);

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
    template <class TSink>
    void WriteOutBuffer(TSink& output);
    template <class TSink>
    DWORD DeflateInput(CFile& fileInput, ULONGLONG ullLength, TSink& sink);
    DWORD WriteEntry(CFile& fileOutput, CSEFile& entry);
    // Records where an entry's stream lies in the package; FALSE when the stream would end past
    // the 4 GB that the format's 32-bit offsets and sizes reach.
    static BOOL RecordEntryPlace(CSEFile& entry, ULONGLONG ullOffset, ULONGLONG ullStoredSize, DWORD dwFileSize);
    // The entries' streams one after the other (dwFailed: the entry that failed).
    DWORD WriteEntriesInOrder(CFile& fileOutput, DWORD& dwFailed);
    DWORD WriteEntriesInParallel(CFile& fileOutput, DWORD& dwFailed);
    void PackWorker(CFile& fileOutput, SFX_PACK_JOB& job);
    void WriteReadyEntries(CFile& fileOutput, SFX_PACK_JOB& job);
    // One entry's whole stream into memory, for a thread that compresses ahead of the writer.
    DWORD DeflateToMemory(const CSEFile& entry, std::vector<BYTE>& data, DWORD& dwFileSize);
    BOOL InflateEntry(const CSfxSource& program, CFile& fileOutput, const CSEFile& entry);
    DWORD ReadDirectory(const CSfxSource& program);
    BOOL ReadDirectoryRecords(const CSfxSource& program, DWORD dwCount, ULONGLONG ullImageEnd,
                              ULONGLONG ullDirectoryEnd);
    // The package, opened at the first call and held from then on; NULL when it could not be.
    HANDLE ProgramFile();

    BOOL EnsureFolder(const CString& csFolder);
    DWORD ExtractEntry(const CSfxSource& program, const CSEFile& entry, const char* pszTargetFolder);
    // Two entries that name the same file (letter case aside) must be written one after the other.
    BOOL HasSharedTargets() const;
    // TRUE when an entry's path has a level shaped like a short (8.3) name, which may open another
    // entry's file: such a package is refused before anything is written, as which content would
    // stand cannot be told.
    BOOL HasShortNameShapedEntry() const;
    DWORD ExtractInParallel(const CString& csTarget);
    static void ExtractWorker(CSelfExtractor* pOwner, const CString* pcsTarget, volatile LONG* plNext,
                              volatile LONG* plFailed);

    CString m_csProgramPath;
    // Bound to the running program's own file (held for the process, not by this object).
    BOOL m_bOwnProgram;
    BOOL m_bProgramOpened;
    HANDLE m_hProgram;
    CKernelHandle m_hOwnedProgram;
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
    // The folders made or found by this extraction (upper-cased): asking the file system for each
    // once is enough.
    std::set<CString> m_KnownFolders;
};

// How many threads share the entries of one package: one per processor, at most SFX_MAX_WORKERS,
// never more than there are entries.
DWORD SfxWorkerCount(DWORD dwEntries);

// The path with a backslash appended unless it already ends in one.
CString AddTrailingBackslash(const char* pszPath);
