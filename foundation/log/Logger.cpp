// The log writer. The file is opened, positioned at its end and closed once per line; the lines
// themselves reach the file every LOG_LINES_PER_WRITE lines and at the final flush.
#include "foundation/log/Logger.h"

#include "foundation/core/ProgramVersion.h"
#include "foundation/files/HeldPath.h"
#include "foundation/files/LinkChecks.h"

#include <cstdio>

namespace {

// Modules whose code never logs.
const char* const g_deniedModules[] = {
    "AzWkDevIntf",     "InstallNet3",    "InstallDirectX", "InstallHDAudioBus", "INIFileFlagOps",
    "InstallRegOps",   "INIService",     "KINIModem",      "SetupZPM",          "SoftwareDevice",
};

// Constant initialisers give both switches their value before any constructor runs, so they can be
// tested during static construction. Write itself tests neither of them: that is left to its
// callers.
BOOL g_bLoggingEnabled = FALSE;
BOOL g_bUpdateLoggingEnabled = FALSE;

// Holds a critical section for one scope.
class CLockGuard {
public:
    explicit CLockGuard(CRITICAL_SECTION& cs) : m_cs(cs) { EnterCriticalSection(&m_cs); }
    ~CLockGuard() { LeaveCriticalSection(&m_cs); }
    // A copied guard would leave the critical section twice for a single enter.
    CLockGuard(const CLockGuard&) = delete;
    CLockGuard& operator=(const CLockGuard&) = delete;

private:
    CRITICAL_SECTION& m_cs;
};

} // namespace

// The two process-wide logs are built before every other static object of the program (the
// application object among them) and so destroyed after it: its destruction still logs.
__attribute__((init_priority(200))) static Logger g_runLog;
__attribute__((init_priority(200))) static Logger g_updateLog;

Logger* GetLogger() { return &g_runLog; }
Logger* GetUpdateLogger() { return &g_updateLog; }

void EnableLogging() { g_bLoggingEnabled = TRUE; }
void DisableLogging() { g_bLoggingEnabled = FALSE; }
BOOL IsLoggingEnabled() { return g_bLoggingEnabled; }
void EnableUpdateLogging() { g_bUpdateLoggingEnabled = TRUE; }
BOOL IsUpdateLoggingEnabled() { return g_bUpdateLoggingEnabled; }

// Compares the whole name after the last backslash, ignoring case: "dir\installnet3" gives FALSE,
// while "InstallNet3.cpp" gives TRUE because the extension is part of the comparison. A null name
// counts as allowed.
BOOL IsSourceFileLoggingEnabled(const char* pszModuleName)
{
    if (pszModuleName == nullptr)
        return TRUE;
    const char* pszName = strrchr(pszModuleName, '\\');
    pszName = pszName ? pszName + 1 : pszModuleName;
    for (const char* pszDenied : g_deniedModules) {
        if (_stricmp(pszName, pszDenied) == 0)
            return FALSE;
    }
    return TRUE;
}

// A new log has no path and a zeroed m_created, so OpenForAppend fails and lines written before
// CreateLogFile are dropped.
Logger::Logger()
    : m_bOpen(FALSE), m_bMakeFolders(FALSE), m_dwRefusal(ERROR_SUCCESS), m_created(), m_bProgramData(FALSE), m_bFinalFlush(FALSE), m_nDepth(0), m_bInWrite(FALSE),
      m_bDetail(TRUE), m_dwMode(0), m_nBufferedLines(0), m_bTwoLevel(FALSE), m_dwWritingThread(0)
{
    InitializeCriticalSection(&m_lock);
}

Logger::~Logger()
{
    // Saves the last batch of fewer than LOG_LINES_PER_WRITE lines. It must come before the lock
    // is deleted, since Flush enters it.
    Flush(TRUE);
    DeleteCriticalSection(&m_lock);
}

void Logger::IncIndent()
{
    CLockGuard guard(m_lock);
    ++m_nDepth;
}

void Logger::DecIndent()
{
    CLockGuard guard(m_lock);
    // The depth is unsigned: going below 0 would wrap to a huge value and FormatLine would loop
    // that many times adding indents.
    if (m_nDepth > 0)
        --m_nDepth;
}

BOOL Logger::IsCommonAppDataLog() const { return IsLoggingEnabled() ? m_bProgramData : FALSE; }

BOOL Logger::IsDetailLogging() const { return IsLoggingEnabled() ? m_bDetail : FALSE; }

void Logger::CreateLogFile()
{
    CLockGuard guard(m_lock);
    // Set ahead of the work and taken back on refusal. On success the file stays attached, so the
    // first Write uses this handle instead of reopening by path.
    m_bOpen = TRUE;
    // Lines still buffered for an earlier file are discarded, not carried into the new one.
    m_csBuffer.Empty();
    m_nBufferedLines = 0;
    m_dwRefusal = ERROR_SUCCESS;
    m_csRefusedAt.Empty();
    m_created = BY_HANDLE_FILE_INFORMATION();
    if (m_file.m_hFile != CFile::hFileNull)
        m_file.Abort();
    if (m_csLogPath.IsEmpty())
        return;
    // The elevated run empties and writes this file: a link planted at its name or at any folder on
    // the way must not lead it to another file.
    const int nLast = m_csLogPath.ReverseFind('\\');
    CHeldPath folder;
    HANDLE hFile = INVALID_HANDLE_VALUE;
    // A bare name such as "run.log" has no folder to hold, so it is refused.
    if (nLast < 0) {
        m_csRefusedAt = m_csLogPath;
        m_dwRefusal = ERROR_BAD_PATHNAME;
    } else if (!folder.Hold(m_csLogPath.Left(nLast), m_bMakeFolders ? HELD_PATH_CREATE_ADMIN_ONLY : HELD_PATH_MUST_EXIST)) {
        m_csRefusedAt = folder.GetRefusedLevel();
        m_dwRefusal = folder.GetError();
    } else {
        // For "C:\a\b.log" nLast is 4: "C:\a" is held and "b.log" is opened inside it.
        hFile = folder.OpenInside(m_csLogPath.Mid(nLast + 1), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, OPEN_ALWAYS);
        // The new handle stands at offset 0, so SetEndOfFile cuts an old file to nothing. The
        // identity is recorded for OpenForAppend to compare with later.
        if (hFile == INVALID_HANDLE_VALUE || !SetEndOfFile(hFile) || !GetFileInformationByHandle(hFile, &m_created)) {
            m_csRefusedAt = m_csLogPath;
            // The refusal code doubles as the failure flag tested below, so it must not be
            // ERROR_SUCCESS.
            m_dwRefusal = GetLastError() != ERROR_SUCCESS ? GetLastError() : ERROR_GEN_FAILURE;
        }
    }
    if (m_dwRefusal != ERROR_SUCCESS) {
        if (hFile != INVALID_HANDLE_VALUE)
            CloseHandle(hFile);
        m_created = BY_HANDLE_FILE_INFORMATION();
        m_bOpen = FALSE;
        return;
    }
    m_file.Attach(hFile);
}

BOOL Logger::OpenForAppend()
{
    if (m_bOpen || m_csLogPath.IsEmpty())
        return m_bOpen;
    // An existing file has at least one link, so 0 means that CreateLogFile has made no file.
    if (m_created.nNumberOfLinks == 0)
        return FALSE;
    HANDLE hFile = OpenWithoutFollowing(m_csLogPath, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL);
    if (hFile == INVALID_HANDLE_VALUE)
        return FALSE;
    BY_HANDLE_FILE_INFORMATION info = {};
    // Volume serial number and file index together identify a file whatever path led to it.
    if (!GetFileInformationByHandle(hFile, &info) || info.dwVolumeSerialNumber != m_created.dwVolumeSerialNumber ||
        info.nFileIndexHigh != m_created.nFileIndexHigh || info.nFileIndexLow != m_created.nFileIndexLow) {
        CloseHandle(hFile);
        return FALSE;
    }
    m_file.Attach(hFile);
    m_bOpen = TRUE;
    // A fresh handle starts at offset 0, where writing would overwrite the earlier batches.
    m_file.SeekToEnd();
    return TRUE;
}

CString Logger::FormatLine(const char* pszText) const
{
    SYSTEMTIME st;
    GetLocalTime(&st);
    CString csLine;
    // At depth 2 and 09:05:03.007 the line is the version text, " : 09:05:03.007 : ", four spaces,
    // then the text.
    csLine.Format("%s : %02u:%02u:%02u.%03u : ", YOR_VERSION_TEXT, st.wHour, st.wMinute, st.wSecond,
                  st.wMilliseconds);
    for (UINT i = 0; i < m_nDepth; ++i)
        csLine += "  ";
    CString csText(pszText ? pszText : "");
    // Line feeds inside the text would split one entry over several lines.
    csText.Remove('\n');
    csLine += csText;
    csLine += "\r\n";
    return csLine;
}

void Logger::WriteBuffer()
{
    if (m_csBuffer.IsEmpty())
        return;
    try {
        m_file.Write(static_cast<const char*>(m_csBuffer), m_csBuffer.GetLength());
    } catch (CFileException* e) {
        e->Delete();
    }
    // Emptied even when the write threw, so a failing disk costs that batch but the buffer cannot
    // grow without limit.
    m_csBuffer.Empty();
    m_nBufferedLines = 0;
}

void Logger::AppendLine(const CString& csLine)
{
    m_csBuffer += csLine;
    // The 25th line triggers the write, and WriteBuffer sets the count back to 0.
    if (++m_nBufferedLines >= LOG_LINES_PER_WRITE)
        WriteBuffer();
}

void Logger::Write(const char* pszText)
{
    // A write that starts while this thread is already writing (re-entrance) is dropped; a write of
    // another thread waits for the lock instead, so no thread's lines are lost.
    if (m_bInWrite && m_dwWritingThread == GetCurrentThreadId() && !m_bFinalFlush)
        return;
    // A critical section admits its owner again, so Flush can lock it once more below. For the
    // same reason the lock alone would not stop re-entrance.
    CLockGuard guard(m_lock);
    m_bInWrite = TRUE;
    m_dwWritingThread = GetCurrentThreadId();
    OpenForAppend();
    if (m_bOpen) {
        AppendLine(FormatLine(pszText));
        // Closes the file only; the line stays in the buffer until its batch is full.
        Flush(FALSE);
    }
    m_dwWritingThread = 0;
    m_bInWrite = FALSE;
}

void Logger::Flush(BOOL bWrite)
{
    CLockGuard guard(m_lock);
    if (!bWrite) {
        m_bOpen = FALSE;
        if (m_file.m_hFile != CFile::hFileNull)
            m_file.Abort();
        return;
    }
    // Nothing is pending when the line count was an exact multiple of the batch size.
    if (m_csBuffer.IsEmpty())
        return;
    m_bFinalFlush = TRUE;
    if (OpenForAppend())
        WriteBuffer();
    // If the file could not be reopened, the pending lines are dropped here.
    m_csBuffer.Empty();
    m_nBufferedLines = 0;
    m_bOpen = FALSE;
    if (m_file.m_hFile != CFile::hFileNull)
        m_file.Abort();
}

void DisplayCStringList(const char* pszTitle, const CStringList& csl)
{
    static const char kModule[] = "Logger";
    // Returns before IncIndent, so the indent stays balanced.
    if (!IsLoggingEnabled() || !IsSourceFileLoggingEnabled(kModule))
        return;
    Logger* pLog = GetLogger();
    CString csLine;
    pLog->IncIndent();
    csLine.Format("ENTRY: DisplayCStringList : %s", pszTitle ? pszTitle : "");
    pLog->Write(csLine);
    if (pLog->IsDetailLogging()) {
        int nItem = 1;
        // GetNext moves pos on, so the loop step only has to count; items are numbered from 1.
        for (POSITION pos = csl.GetHeadPosition(); pos != nullptr; ++nItem) {
            csLine.Format("Item=%d, Data=%s", nItem, static_cast<const char*>(csl.GetNext(pos)));
            pLog->Write(csLine);
        }
    }
    pLog->Write("EXIT:  DisplayCStringList");
    pLog->DecIndent();
}
