// The self-extracting archive: construction, adding files, and writing a package (the program's
// copy, one zlib stream per entry, the directory and the trailer).
#include "app/archive/SelfExtractor.h"

#include "app/archive/SfxFileBuffer.h"
#include "foundation/files/HeldFileWrites.h"
#include "foundation/log/LogScope.h"
#include "foundation/system/SystemFolders.h"
#include "framework/CFile.h"

#include <string.h>

#include <vector>

const char SFX_VERSION[SFX_VERSION_SIZE + 1] = "1.10";
const char SFX_MAGIC[SFX_MAGIC_SIZE + 1] = "!TLVR_SFX!";
const char SFX_EMPTY_FOLDER[] = "++EMPTY--";

namespace {

// The package file opened through the held walk, known by the path it was opened at.
class CHeldOutputFile : public CFile {
public:
    CHeldOutputFile(HANDLE hFile, const char* pszPath) : CFile(hFile) { m_strFileName = pszPath; }
};

void AppendDword(std::vector<BYTE>& record, DWORD dwValue)
{
    for (int i = 0; i < 4; i++)
        record.push_back((BYTE)(dwValue >> (8 * i)));
}

void AppendText(std::vector<BYTE>& record, const CString& csText)
{
    const char* psz = csText.GetString();
    record.insert(record.end(), psz, psz + csText.GetLength());
}

} // namespace

CString AddTrailingBackslash(const char* pszPath)
{
    CString csPath(pszPath);
    if (csPath.IsEmpty() || csPath[csPath.GetLength() - 1] != '\\')
        csPath += '\\';
    return csPath;
}

CSelfExtractor::CSelfExtractor()
{
    Init();
    m_csProgramPath = GetModulePath();
    m_bOwnProgram = TRUE;
}

CSelfExtractor::CSelfExtractor(const char* pszProgramPath)
{
    Init();
    m_csProgramPath = pszProgramPath;
}

CSelfExtractor::~CSelfExtractor()
{
    EndStream();
}

void CSelfExtractor::Init()
{
    // The zlib part: allocation hooks at their defaults, no stream in work.
    z_stream_s* pStream = this;
    memset(pStream, 0, sizeof(z_stream_s));
    m_bOwnProgram = FALSE;
    m_bProgramOpened = FALSE;
    m_hProgram = NULL;
    m_dwCount = 0;
    m_dwTrailerDistance = 0;
    m_pfnProgress = NULL;
    m_dwUser = 0;
    m_dwTotal = 0;
    m_eStream = STREAM_NONE;
}

// A fresh deflate stream for the next entry: the engine is made once and reset after that.
BOOL CSelfExtractor::StartDeflate()
{
    if (m_eStream == STREAM_DEFLATE)
        return deflateReset(this) == Z_OK;
    EndStream();
    if (deflateInit(this, SFX_COMPRESSION_LEVEL) != Z_OK)
        return FALSE;
    m_eStream = STREAM_DEFLATE;
    return TRUE;
}

BOOL CSelfExtractor::StartInflate()
{
    if (m_eStream == STREAM_INFLATE)
        return inflateReset(this) == Z_OK;
    EndStream();
    next_in = m_InBuffer;
    avail_in = 0;
    if (inflateInit(this) != Z_OK)
        return FALSE;
    m_eStream = STREAM_INFLATE;
    return TRUE;
}

void CSelfExtractor::EndStream()
{
    if (m_eStream == STREAM_DEFLATE)
        deflateEnd(this);
    else if (m_eStream == STREAM_INFLATE)
        inflateEnd(this);
    m_eStream = STREAM_NONE;
}

void CSelfExtractor::ResetBuffers()
{
    next_in = m_InBuffer;
    avail_in = 0;
    next_out = m_OutBuffer;
    avail_out = SFX_BUFFER_SIZE;
}

DWORD CSelfExtractor::Percent(DWORD dwConsumed, DWORD dwTotal)
{
    if (dwTotal == 0)
        return 100;
    if (dwConsumed >= dwTotal)
        return 100;
    if (dwTotal <= 10000000)
        return dwConsumed * 100 / dwTotal;
    return dwConsumed / (dwTotal / 100);
}

void CSelfExtractor::Notify(DWORD dwEvent, void* pData)
{
    if (m_pfnProgress)
        m_pfnProgress(dwEvent, pData, m_dwUser);
}

void CSelfExtractor::ReportPercent()
{
    if (!m_pfnProgress)
        return;
    DWORD dwPercent = Percent((DWORD)total_in, m_dwTotal);
    m_pfnProgress(SFX_EVENT_PERCENT, &dwPercent, m_dwUser);
}

template <class TSink>
void CSelfExtractor::WriteOutBuffer(TSink& output)
{
    UINT nBytes = SFX_BUFFER_SIZE - avail_out;
    if (nBytes > 0)
        output.Write(m_OutBuffer, nBytes);
    next_out = m_OutBuffer;
    avail_out = SFX_BUFFER_SIZE;
}

BOOL CSelfExtractor::AddFile(const char* pszPath, const char* pszBaseFolder)
{
    if (m_dwCount >= SFX_MAX_ENTRIES)
        return FALSE;
    if (!m_Files[m_dwCount].SetFile(pszPath, pszBaseFolder))
        return FALSE;
    m_dwCount++;
    return TRUE;
}

DWORD CSelfExtractor::Create(const char* pszProgramPath, const char* pszOutputPath,
                             PFN_SFX_PROGRESS pfnProgress, DWORD_PTR dwUser)
{
    LOG_SCOPE("CSelfExtractor::Create");
    if (m_dwCount < 1) {
        _log.Exit("CSelfExtractor::Create : NOTHING_TO_DO");
        return SFX_NOTHING_TO_DO;
    }

    // The package is written where others may plant links (a download folder's BIN): the copy and
    // the appended archive go through the held walk, which refuses a link on the way or at it.
    // A folder of the output's name leaves no file to append the archive to.
    const DWORD dwOutput = GetFileAttributesA(pszOutputPath);
    if (dwOutput != INVALID_FILE_ATTRIBUTES && (dwOutput & FILE_ATTRIBUTE_DIRECTORY) &&
        !(dwOutput & FILE_ATTRIBUTE_REPARSE_POINT)) {
        _log.Exit("CSelfExtractor::Create : OUTPUT_FILE_ERROR");
        return SFX_OUTPUT_FILE_ERROR;
    }
    if (!HeldCopyFile(pszProgramPath, pszOutputPath, FALSE, TRUE)) {
        _log.Exit("CSelfExtractor::Create : COPY_FAILED");
        return SFX_COPY_FAILED;
    }

    // The copy must be there: opening without creating shows a copy that did not happen.
    HANDLE hOutput = HeldCreateFile(pszOutputPath, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING);
    if (hOutput == INVALID_HANDLE_VALUE) {
        _log.Exit("CSelfExtractor::Create : OUTPUT_FILE_ERROR");
        return SFX_OUTPUT_FILE_ERROR;
    }
    CHeldOutputFile fileOutput(hOutput, pszOutputPath);
    DWORD dwResult = SFX_OUTPUT_FILE_ERROR;
    try {
        fileOutput.SeekToEnd();
        dwResult = CreateArchive(fileOutput, pfnProgress, dwUser);
        fileOutput.Close();
    } catch (CFileException* pEx) {
        pEx->Delete();
        fileOutput.Abort();
        dwResult = SFX_OUTPUT_FILE_ERROR;
    }

    if (dwResult != SFX_ARCHIVE_WRITTEN) {
        _log.Exit("CSelfExtractor::Create : OUTPUT_FILE_ERROR");
        return dwResult;
    }
    _log.Exit("CSelfExtractor::Create : SUCCESS");
    return SFX_SUCCESS;
}

DWORD CSelfExtractor::CreateArchive(CFile& fileOutput, PFN_SFX_PROGRESS pfnProgress, DWORD_PTR dwUser)
{
    LOG_SCOPE("CSelfExtractor::CreateArchive : File = %s", fileOutput.GetFilePath().GetString());
    _log.Exit("CSelfExtractor::CreateArchive");
    m_pfnProgress = pfnProgress;
    m_dwUser = dwUser;

    try {
        // Without a progress callback to keep in step, the entries are compressed side by side.
        DWORD dwFailed = 0;
        DWORD dwResult = (pfnProgress == NULL && SfxWorkerCount(m_dwCount) > 1)
                             ? WriteEntriesInParallel(fileOutput, dwFailed)
                             : WriteEntriesInOrder(fileOutput, dwFailed);
        if (dwResult != SFX_ARCHIVE_WRITTEN) {
            _log.Failure("%s : error = %lu", m_Files[dwFailed].m_csSourcePath.GetString(), dwResult);
            return dwResult;
        }

        std::vector<BYTE> directory;
        for (DWORD i = 0; i < m_dwCount; i++) {
            const CSEFile& entry = m_Files[i];
            AppendDword(directory, entry.m_dwOffset);
            AppendDword(directory, entry.m_dwFileSize);
            AppendDword(directory, entry.m_dwStoredSize);
            AppendText(directory, entry.m_csName);
            AppendDword(directory, (DWORD)entry.m_csName.GetLength());
            AppendText(directory, entry.m_csFolder);
            AppendDword(directory, (DWORD)entry.m_csFolder.GetLength());
        }
        AppendDword(directory, m_dwCount);
        directory.insert(directory.end(), SFX_VERSION, SFX_VERSION + SFX_VERSION_SIZE);
        directory.insert(directory.end(), SFX_MAGIC, SFX_MAGIC + SFX_MAGIC_SIZE);
        fileOutput.Write(directory.data(), (UINT)directory.size());
    } catch (CFileException* pEx) {
        pEx->Delete();
        return SFX_OUTPUT_FILE_ERROR;
    }
    return SFX_ARCHIVE_WRITTEN;
}

DWORD CSelfExtractor::WriteEntriesInOrder(CFile& fileOutput, DWORD& dwFailed)
{
    for (DWORD i = 0; i < m_dwCount; i++) {
        DWORD dwResult = WriteEntry(fileOutput, m_Files[i]);
        if (dwResult != SFX_ARCHIVE_WRITTEN) {
            dwFailed = i;
            return dwResult;
        }
    }
    return SFX_ARCHIVE_WRITTEN;
}

// Compresses the whole input into the sink as one zlib stream; total_in and total_out tell the
// sizes afterwards. SFX_ARCHIVE_WRITTEN on success; file errors propagate as exceptions.
template <class TSink>
DWORD CSelfExtractor::DeflateInput(CFile& fileInput, ULONGLONG ullLength, TSink& sink)
{
    m_dwTotal = ullLength > MAXDWORD ? MAXDWORD : (DWORD)ullLength;
    if (!StartDeflate())
        return SFX_OUTPUT_FILE_ERROR;
    ResetBuffers();

    CSfxReadAhead input(fileInput, m_ReadAhead, sizeof(m_ReadAhead), ullLength);
    ULONGLONG ullRead = 0;
    for (;;) {
        if (avail_in == 0) {
            UINT nRead = input.Read(m_InBuffer, SFX_BUFFER_SIZE);
            if (nRead == 0)
                break;
            ullRead += nRead;
            if (ullRead > MAXDWORD)
                return SFX_OUTPUT_FILE_ERROR;
            next_in = m_InBuffer;
            avail_in = nRead;
        }
        int nZResult = deflate(this, Z_NO_FLUSH);
        WriteOutBuffer(sink);
        if (nZResult != Z_OK)
            return SFX_OUTPUT_FILE_ERROR;
        ReportPercent();
    }
    fileInput.Close();

    int nZResult;
    do {
        nZResult = deflate(this, Z_FINISH);
        WriteOutBuffer(sink);
    } while (nZResult == Z_OK);
    sink.Flush();
    return nZResult == Z_STREAM_END ? SFX_ARCHIVE_WRITTEN : SFX_OUTPUT_FILE_ERROR;
}

// Writes one entry's stream at the output's position and records where it lies; SFX_ARCHIVE_WRITTEN
// on success. File errors of the output propagate as exceptions.
DWORD CSelfExtractor::WriteEntry(CFile& fileOutput, CSEFile& entry)
{
    CFile fileInput;
    if (!fileInput.Open(entry.m_csSourcePath, CFile::modeRead | CFile::shareDenyNone))
        return SFX_INPUT_FILE_ERROR;

    Notify(SFX_EVENT_ENTRY_START, &entry);
    // A package already past 4 GB takes no further entry: fail before compressing.
    ULONGLONG ullOffset = fileOutput.GetPosition();
    if (ullOffset > MAXDWORD)
        return SFX_OUTPUT_FILE_ERROR;

    CSfxWriteBehind output(fileOutput, m_WriteBehind, sizeof(m_WriteBehind));
    DWORD dwResult = DeflateInput(fileInput, fileInput.GetLength(), output);
    if (dwResult != SFX_ARCHIVE_WRITTEN)
        return dwResult;

    // What was compressed is what extraction will produce, even when the file changed since it
    // was added.
    if (fileOutput.GetPosition() != ullOffset + total_out ||
        !RecordEntryPlace(entry, ullOffset, total_out, (DWORD)total_in))
        return SFX_OUTPUT_FILE_ERROR;
    Notify(SFX_EVENT_ENTRY_DONE, &entry);
    return SFX_ARCHIVE_WRITTEN;
}

BOOL CSelfExtractor::RecordEntryPlace(CSEFile& entry, ULONGLONG ullOffset, ULONGLONG ullStoredSize, DWORD dwFileSize)
{
    // Offsets and sizes of the format are 32-bit: the package cannot grow past 4 GB.
    if (ullOffset + ullStoredSize > MAXDWORD)
        return FALSE;
    entry.m_dwOffset = (DWORD)ullOffset;
    entry.m_dwStoredSize = (DWORD)ullStoredSize;
    entry.m_dwFileSize = dwFileSize;
    return TRUE;
}

DWORD CSelfExtractor::DeflateToMemory(const CSEFile& entry, std::vector<BYTE>& data, DWORD& dwFileSize)
{
    CFile fileInput;
    if (!fileInput.Open(entry.m_csSourcePath, CFile::modeRead | CFile::shareDenyNone))
        return SFX_INPUT_FILE_ERROR;
    data.clear();
    // One allocation for the whole stream: growing it step by step costs a copy each time, and
    // large blocks come and go through the system's memory calls, which threads take in turn.
    ULONGLONG ullLength = fileInput.GetLength();
    if (ullLength <= SFX_MEMORY_ENTRY_LIMIT)
        data.reserve(compressBound(static_cast<uLong>(ullLength)));
    CSfxMemorySink sink(data);
    DWORD dwResult = DeflateInput(fileInput, fileInput.GetLength(), sink);
    if (dwResult != SFX_ARCHIVE_WRITTEN)
        return dwResult;
    if (total_out > MAXDWORD)
        return SFX_OUTPUT_FILE_ERROR;
    dwFileSize = (DWORD)total_in;
    return SFX_ARCHIVE_WRITTEN;
}
