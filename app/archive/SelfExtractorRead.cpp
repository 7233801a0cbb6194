// The self-extracting archive, reading side: recognising a package in a program file, reading its
// directory and extracting its entries. Nothing read from the file is trusted: the directory must
// fit between the end of the executable image and the trailer, its streams must lie back to back
// in that space, every text is checked before it becomes a path, and an entry counts as extracted
// only when its stream ends properly with exactly the recorded size. The package is read through
// the one handle the object holds (SfxSource.h), never opened by its path again.
#include "app/archive/SelfExtractor.h"

#include "app/archive/ArchiveEntryPath.h"
#include "app/archive/OwnProgramFile.h"
#include "app/archive/SfxFileBuffer.h"
#include "app/archive/SfxSource.h"
#include "framework/CFile.h"

#include <shlobj.h>
#include <string.h>

#include <vector>

namespace {

// Others may read the package while it is held, but neither write, rename nor delete it.
constexpr DWORD SFX_PROGRAM_SHARE = FILE_SHARE_READ;

DWORD LittleEndianDword(const BYTE* pb)
{
    return (DWORD)pb[0] | ((DWORD)pb[1] << 8) | ((DWORD)pb[2] << 16) | ((DWORD)pb[3] << 24);
}

// Reads the directory from its end toward its start through one window of the file, so that a
// directory of 2000 records costs a few reads rather than one per field. Nothing below the lower
// bound (the end of the executable image) is ever handed out.
class CBackwardReader {
public:
    CBackwardReader(const CSfxSource& file, ULONGLONG ullLowerBound, ULONGLONG ullPosition)
        : m_file(file), m_ullLowerBound(ullLowerBound), m_ullPosition(ullPosition),
          m_window(kWindowSize), m_ullWindowStart(0), m_ullWindowEnd(0)
    {
    }

    ULONGLONG Position() const { return m_ullPosition; }

    // The cb bytes before the current position; the position moves back over them.
    BOOL Take(void* pBuffer, DWORD cb)
    {
        if (m_ullPosition < m_ullLowerBound || m_ullPosition - m_ullLowerBound < cb)
            return FALSE;
        m_ullPosition -= cb;
        if (m_ullPosition < m_ullWindowStart || m_ullPosition + cb > m_ullWindowEnd) {
            ULONGLONG ullEnd = m_ullPosition + cb;
            ULONGLONG ullStart = ullEnd - m_ullLowerBound > kWindowSize ? ullEnd - kWindowSize
                                                                        : m_ullLowerBound;
            if (!m_file.ReadAt(ullStart, m_window.data(), (DWORD)(ullEnd - ullStart)))
                return FALSE;
            m_ullWindowStart = ullStart;
            m_ullWindowEnd = ullEnd;
        }
        memcpy(pBuffer, m_window.data() + (m_ullPosition - m_ullWindowStart), cb);
        return TRUE;
    }

    BOOL TakeDword(DWORD& dwValue)
    {
        BYTE ab[4];
        if (!Take(ab, sizeof(ab)))
            return FALSE;
        dwValue = LittleEndianDword(ab);
        return TRUE;
    }

    // A length-prefixed text read backward: its length (1 to SFX_MAX_TEXT), then its bytes.
    BOOL TakeText(CString& csText)
    {
        DWORD dwLength = 0;
        if (!TakeDword(dwLength) || dwLength == 0 || dwLength > SFX_MAX_TEXT)
            return FALSE;
        char szText[SFX_MAX_TEXT];
        if (!Take(szText, dwLength))
            return FALSE;
        csText = CString(szText, (int)dwLength);
        return TRUE;
    }

private:
    static const DWORD kWindowSize = 64 * 1024;

    const CSfxSource& m_file;
    ULONGLONG m_ullLowerBound;
    ULONGLONG m_ullPosition;
    std::vector<BYTE> m_window;
    ULONGLONG m_ullWindowStart;
    ULONGLONG m_ullWindowEnd;
};

// Where the executable image in a program file ends: after its headers and the raw data of its
// last section. Streams of a package can only start there or later. FALSE when the file does not
// start with a readable executable image.
BOOL GetImageEnd(const CSfxSource& file, ULONGLONG ullLength, ULONGLONG& ullImageEnd)
{
    IMAGE_DOS_HEADER dos;
    if (ullLength < sizeof(dos) || !file.ReadAt(0, &dos, sizeof(dos)) ||
        dos.e_magic != IMAGE_DOS_SIGNATURE || dos.e_lfanew < (LONG)sizeof(dos))
        return FALSE;

    ULONGLONG ullNtHeaders = (ULONGLONG)dos.e_lfanew;
    DWORD dwSignature = 0;
    IMAGE_FILE_HEADER header;
    if (ullNtHeaders + sizeof(dwSignature) + sizeof(header) > ullLength ||
        !file.ReadAt(ullNtHeaders, &dwSignature, sizeof(dwSignature)) ||
        dwSignature != IMAGE_NT_SIGNATURE ||
        !file.ReadAt(ullNtHeaders + sizeof(dwSignature), &header, sizeof(header)))
        return FALSE;

    // The loader accepts at most 96 sections.
    const WORD kMaxSections = 96;
    if (header.NumberOfSections == 0 || header.NumberOfSections > kMaxSections)
        return FALSE;
    ULONGLONG ullSections = ullNtHeaders + sizeof(dwSignature) + sizeof(header) +
                            header.SizeOfOptionalHeader;
    ULONGLONG ullEnd = ullSections + (ULONGLONG)header.NumberOfSections * sizeof(IMAGE_SECTION_HEADER);
    if (ullEnd > ullLength)
        return FALSE;

    std::vector<IMAGE_SECTION_HEADER> sections(header.NumberOfSections);
    if (!file.ReadAt(ullSections, sections.data(), (DWORD)(sections.size() * sizeof(IMAGE_SECTION_HEADER))))
        return FALSE;
    for (const IMAGE_SECTION_HEADER& section : sections) {
        if (section.SizeOfRawData == 0)
            continue;
        ULONGLONG ullSectionEnd = (ULONGLONG)section.PointerToRawData + section.SizeOfRawData;
        if (ullSectionEnd > ullEnd)
            ullEnd = ullSectionEnd;
    }
    if (ullEnd > ullLength)
        return FALSE;
    ullImageEnd = ullEnd;
    return TRUE;
}

} // namespace

HANDLE CSelfExtractor::ProgramFile()
{
    if (!m_bProgramOpened) {
        m_bProgramOpened = TRUE;
        if (m_bOwnProgram) {
            m_hProgram = GetOwnProgramFile();
        } else {
            m_hOwnedProgram.Reset(CreateFileA(m_csProgramPath, GENERIC_READ, SFX_PROGRAM_SHARE, NULL, OPEN_EXISTING,
                                              FILE_ATTRIBUTE_NORMAL, NULL));
            m_hProgram = m_hOwnedProgram.IsValid() ? m_hOwnedProgram.Get() : NULL;
        }
    }
    return m_hProgram;
}

BOOL CSelfExtractor::HasArchive()
{
    return HasArchiveIn(ProgramFile());
}

BOOL CSelfExtractor::HasArchiveIn(HANDLE hProgram)
{
    m_dwTrailerDistance = 0;
    CSfxSource file(hProgram);
    ULONGLONG ullLength = 0;
    if (!file.GetLength(ullLength))
        return FALSE;
    const DWORD dwTail = ullLength < SFX_TAIL_READ_SIZE ? (DWORD)ullLength : SFX_TAIL_READ_SIZE;
    std::vector<BYTE> tail(dwTail);
    if (dwTail == 0 || !file.ReadAt(ullLength - dwTail, tail.data(), dwTail))
        return FALSE;
    return FindSfxTrailer(tail.data(), dwTail, &m_dwTrailerDistance);
}

BOOL FindSfxTrailer(const BYTE* pTail, DWORD dwTail, DWORD* pdwTrailerDistance)
{
    *pdwTrailerDistance = 0;
    if (dwTail < SFX_VERSION_SIZE + SFX_MAGIC_SIZE)
        return FALSE;
    // The last occurrence of the magic with room for the version before it. The program's constant
    // data holds the magic too; in a plain program that copy is what is found, and the version
    // test below refuses it.
    DWORD dwAt = dwTail - SFX_MAGIC_SIZE + 1;
    BOOL bFound = FALSE;
    while (dwAt-- > SFX_VERSION_SIZE) {
        if (pTail[dwAt] == (BYTE)SFX_MAGIC[0] && memcmp(&pTail[dwAt], SFX_MAGIC, SFX_MAGIC_SIZE) == 0) {
            bFound = TRUE;
            break;
        }
    }
    if (!bFound)
        return FALSE;
    *pdwTrailerDistance = dwTail - (dwAt + SFX_MAGIC_SIZE);
    return memcmp(&pTail[dwAt - SFX_VERSION_SIZE], SFX_VERSION, SFX_VERSION_SIZE) == 0;
}

DWORD CSelfExtractor::ReadArchiveDirectory()
{
    for (DWORD i = 0; i < SFX_MAX_ENTRIES; i++)
        m_Files[i].Reset();
    m_dwCount = 0;

    CSfxSource file(ProgramFile());
    if (!file.IsOpen())
        return SFX_PROGRAM_OPEN_FAILED;
    DWORD dwResult = ReadDirectory(file);
    if (dwResult != SFX_SUCCESS) {
        for (DWORD i = 0; i < SFX_MAX_ENTRIES; i++)
            m_Files[i].Reset();
        m_dwCount = 0;
    }
    return dwResult;
}

// The trailer, then the directory records; SFX_SUCCESS with the table filled, SFX_BAD_VERSION for a
// trailer that is not there, SFX_NOTHING_TO_DO for a directory that is empty or cannot be trusted.
DWORD CSelfExtractor::ReadDirectory(const CSfxSource& file)
{
    ULONGLONG ullLength = 0;
    if (!file.GetLength(ullLength) || ullLength < (ULONGLONG)m_dwTrailerDistance + SFX_TRAILER_SIZE)
        return SFX_BAD_VERSION;
    ULONGLONG ullTrailer = ullLength - m_dwTrailerDistance - SFX_TRAILER_SIZE;
    BYTE abTrailer[SFX_TRAILER_SIZE];
    if (!file.ReadAt(ullTrailer, abTrailer, SFX_TRAILER_SIZE))
        return SFX_BAD_VERSION;
    if (memcmp(abTrailer + 4, SFX_VERSION, SFX_VERSION_SIZE) != 0 ||
        memcmp(abTrailer + 4 + SFX_VERSION_SIZE, SFX_MAGIC, SFX_MAGIC_SIZE) != 0)
        return SFX_BAD_VERSION;

    DWORD dwCount = LittleEndianDword(abTrailer);
    if (dwCount == 0 || dwCount > SFX_MAX_ENTRIES)
        return SFX_NOTHING_TO_DO;
    ULONGLONG ullImageEnd = 0;
    if (!GetImageEnd(file, ullLength, ullImageEnd) || ullImageEnd > ullTrailer)
        return SFX_NOTHING_TO_DO;
    // Every record takes at least its five numbers; more records than fit are a lie.
    if ((ullTrailer - ullImageEnd) / SFX_RECORD_FIXED_SIZE < dwCount)
        return SFX_NOTHING_TO_DO;
    if (!ReadDirectoryRecords(file, dwCount, ullImageEnd, ullTrailer))
        return SFX_NOTHING_TO_DO;
    m_dwCount = dwCount;
    return SFX_SUCCESS;
}

BOOL CSelfExtractor::ReadDirectoryRecords(const CSfxSource& file, DWORD dwCount, ULONGLONG ullImageEnd,
                                          ULONGLONG ullDirectoryEnd)
{
    // Each text is followed by its length, so the records are met from the last to the first.
    CBackwardReader reader(file, ullImageEnd, ullDirectoryEnd);
    for (DWORD i = dwCount; i-- > 0;) {
        CSEFile& entry = m_Files[i];
        if (!reader.TakeText(entry.m_csFolder) || !reader.TakeText(entry.m_csName) ||
            !reader.TakeDword(entry.m_dwStoredSize) || !reader.TakeDword(entry.m_dwFileSize) ||
            !reader.TakeDword(entry.m_dwOffset))
            return FALSE;
    }

    // The streams lie back to back from the end of the image to the start of the directory.
    ULONGLONG ullNext = m_Files[0].m_dwOffset;
    if (ullNext < ullImageEnd)
        return FALSE;
    for (DWORD i = 0; i < dwCount; i++) {
        if (m_Files[i].m_dwOffset != ullNext)
            return FALSE;
        ullNext += m_Files[i].m_dwStoredSize;
    }
    return ullNext == reader.Position();
}

DWORD CSelfExtractor::Extract(const char* pszTargetFolder, DWORD dwTrailerDistance,
                              PFN_SFX_PROGRESS pfnProgress, DWORD_PTR dwUser)
{
    m_dwTrailerDistance = dwTrailerDistance;
    m_pfnProgress = pfnProgress;
    m_dwUser = dwUser;
    // An empty target would put the entries at the root of the current drive.
    if (!pszTargetFolder || !*pszTargetFolder)
        return SFX_OUTPUT_FILE_ERROR;
    CString csTarget = AddTrailingBackslash(pszTargetFolder);

    DWORD dwResult = ReadArchiveDirectory();
    if (dwResult != SFX_SUCCESS)
        return dwResult;
    if (HasShortNameShapedEntry())
        return SFX_NOTHING_TO_DO;

    // Without a progress callback to keep in step, the entries go to several threads at once.
    if (m_pfnProgress == NULL && SfxWorkerCount(m_dwCount) > 1 && !HasSharedTargets())
        return ExtractInParallel(csTarget);

    m_KnownFolders.clear();
    DWORD dwFailed = 0;
    for (DWORD i = m_dwCount; i-- > 0;) {
        Notify(SFX_EVENT_ENTRY_START, &m_Files[i]);
        if (ExtractFile(i, csTarget) == SFX_SUCCESS)
            Notify(SFX_EVENT_ENTRY_DONE, &m_Files[i]);
        else
            dwFailed++;
    }
    return dwFailed ? SFX_OUTPUT_FILE_ERROR : SFX_SUCCESS;
}

// Creates a folder with every missing level; TRUE when it exists afterwards.
BOOL CSelfExtractor::EnsureFolder(const CString& csFolder)
{
    CString csKey = csFolder;
    csKey.MakeUpper();
    if (m_KnownFolders.count(csKey) != 0)
        return TRUE;
    // Threads extracting side by side may create the same levels at the same moment; a level that
    // another one made in between is there on the second try.
    DWORD dwAttributes = INVALID_FILE_ATTRIBUTES;
    for (int nTry = 0; nTry < 2 && dwAttributes == INVALID_FILE_ATTRIBUTES; nTry++) {
        SHCreateDirectoryExA(NULL, csFolder, NULL);
        dwAttributes = GetFileAttributesA(csFolder);
    }
    if (dwAttributes == INVALID_FILE_ATTRIBUTES || !(dwAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return FALSE;
    m_KnownFolders.insert(csKey);
    return TRUE;
}

DWORD CSelfExtractor::ExtractFile(DWORD dwIndex, const char* pszTargetFolder)
{
    if (dwIndex >= m_dwCount || !pszTargetFolder || !*pszTargetFolder)
        return SFX_OUTPUT_FILE_ERROR;
    return ExtractEntry(CSfxSource(ProgramFile()), m_Files[dwIndex], pszTargetFolder);
}

DWORD CSelfExtractor::ExtractEntry(const CSfxSource& program, const CSEFile& entry, const char* pszTargetFolder)
{

    CString csFolderPath;
    CString csFilePath;
    if (!BuildArchiveEntryPath(AddTrailingBackslash(pszTargetFolder), entry.m_csFolder,
                               entry.m_csName, csFolderPath, csFilePath))
        return SFX_OUTPUT_FILE_ERROR;
    if (!EnsureFolder(csFolderPath))
        return SFX_OUTPUT_FILE_ERROR;

    CFile fileOutput;
    if (!fileOutput.Open(csFilePath, CFile::modeCreate | CFile::modeWrite | CFile::shareDenyNone))
        return SFX_OUTPUT_FILE_ERROR;
    BOOL bExtracted = FALSE;
    try {
        bExtracted = InflateEntry(program, fileOutput, entry);
        fileOutput.Close();
    } catch (CFileException* pEx) {
        pEx->Delete();
        fileOutput.Abort();
        bExtracted = FALSE;
    }
    if (!bExtracted) {
        // A cut-off file must not pass for the real one.
        DeleteFileA(csFilePath);
        return SFX_OUTPUT_FILE_ERROR;
    }
    return SFX_SUCCESS;
}

// Inflates one entry's stream into the output. TRUE only when the stream ends properly within its
// stored size, uses all of it, and expands to exactly the recorded file size; nothing beyond that
// size is written.
BOOL CSelfExtractor::InflateEntry(const CSfxSource& program, CFile& fileOutput, const CSEFile& entry)
{
    m_dwTotal = entry.m_dwStoredSize;
    if (!StartInflate())
        return FALSE;
    ResetBuffers();

    // The input is the entry's stream and nothing after it.
    CSfxSourceCursor stream(program, entry.m_dwOffset);
    CSfxReadAhead input(stream, m_ReadAhead, sizeof(m_ReadAhead), entry.m_dwStoredSize);
    CSfxWriteBehind output(fileOutput, m_WriteBehind, sizeof(m_WriteBehind));
    DWORD dwUnread = entry.m_dwStoredSize;
    DWORD dwWritten = 0;
    for (;;) {
        if (avail_in == 0 && dwUnread > 0) {
            UINT nRead = input.Read(m_InBuffer, SFX_BUFFER_SIZE);
            if (nRead == 0)
                return FALSE;
            dwUnread -= nRead;
            next_in = m_InBuffer;
            avail_in = nRead;
        }
        next_out = m_OutBuffer;
        avail_out = SFX_BUFFER_SIZE;
        // Without input left, inflate still hands out what it holds, or answers Z_BUF_ERROR.
        int nZResult = inflate(this, Z_NO_FLUSH);
        DWORD dwProduced = SFX_BUFFER_SIZE - avail_out;
        if (dwProduced > entry.m_dwFileSize - dwWritten)
            return FALSE;
        if (dwProduced > 0) {
            output.Write(m_OutBuffer, dwProduced);
            dwWritten += dwProduced;
        }
        if (nZResult == Z_STREAM_END)
            break;
        if (nZResult != Z_OK)
            return FALSE;
        ReportPercent();
    }
    output.Flush();
    return dwWritten == entry.m_dwFileSize && total_in == entry.m_dwStoredSize;
}
