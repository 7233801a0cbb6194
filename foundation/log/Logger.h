// The log writer: the run log and the update-package log, the switches that turn logging on, the
// list of modules that never log, and the line format. Lines are kept in memory and written in
// batches of 25 and at the final flush.
#pragma once

#include "framework/CFile.h"
#include "framework/CString.h"
#include "framework/CStringList.h"
#include "foundation/log/LogInitParms.h"

#include <windows.h>

// Lines buffered before the buffer is written to the file.
constexpr UINT LOG_LINES_PER_WRITE = 25;
// Folder selector of the run log: an install run or an uninstall run.
constexpr DWORD LOG_MODE_INSTALL = 8;
constexpr DWORD LOG_MODE_UNINSTALL = 16;
// Placement bits of BuildLogFilePath: the run is the root instance; it was started by the
// co-installer.
constexpr DWORD LOG_PLACE_ROOT_INSTANCE = 4;
constexpr DWORD LOG_PLACE_FROM_RQI = 2;

// The log's file, taken over as an open handle (the log opens it without following links).
class CLogFile : public CFile {
public:
    void Attach(HANDLE hFile)
    {
        Abort();
        m_hFile = hFile;
        m_bCloseOnDelete = TRUE;
    }
};

class Logger : public CFile {
public:
    Logger();
    virtual ~Logger();

    void IncIndent();
    void DecIndent();
    // Appends one line; the caller has already tested the switches.
    void Write(const char* pszText);
    // bWrite: write what is buffered (and close); otherwise only close the file when open.
    void Flush(BOOL bWrite);

    // Starts a fresh, empty log file at the log path (an old file is truncated). Every folder on the
    // way is opened as itself from the drive down: a link anywhere refuses the log (nothing is
    // logged then; GetRefusal tells why). Missing folders are made administrators-only when
    // SetMakeFolders asked for it, else they refuse the log too.
    void CreateLogFile();
    // The refused folder or file and the reason (LINK_REFUSED_REPARSE_POINT, ...) of the last
    // CreateLogFile; ERROR_SUCCESS when the log file was made.
    DWORD GetRefusal(CString& csWhere) const
    {
        csWhere = m_csRefusedAt;
        return m_dwRefusal;
    }
    void SetMakeFolders(BOOL bMake) { m_bMakeFolders = bMake; }
    // Where the log goes; set by the run's log set-up before CreateLogFile.
    void SetLogPath(const char* pszPath) { m_csLogPath = pszPath; }
    const CString& GetLogPath() const { return m_csLogPath; }

    // The folder (with its trailing backslash) of the program this run stands in for - a copy of
    // it run from an administrators-only folder that goes when it ends: its logs go where that
    // program's would. Empty: the running program's own folder.
    void SetProgramFolder(const char* pszFolder) { m_csProgramFolder = pszFolder; }

    BOOL IsCommonAppDataLog() const;
    BOOL IsDetailLogging() const;
    void SetDetail(BOOL bDetail) { m_bDetail = bDetail; }
    void SetCommonAppData(BOOL bProgramData) { m_bProgramData = bProgramData; }
    void SetMode(DWORD dwMode) { m_dwMode = dwMode; }
    DWORD GetMode() const { return m_dwMode; }
    void SetTwoLevel(BOOL bTwoLevel) { m_bTwoLevel = bTwoLevel; }
    BOOL IsTwoLevel() const { return m_bTwoLevel; }
    UINT GetDepth() const { return m_nDepth; }

    // ---- Set-up for a run and hand-over at its end (LogSetup.cpp) ----

    // Takes the detail flag, the folder selector and the placement from the run's settings and,
    // when a name is given, starts a fresh log file: the name itself when it holds a colon, else
    // under ProgramData (bCommonAppDataLog) or in the program's folder.
    void Init(LPCSTR pszLogName, const LOG_INIT_PARMS& parms);
    // The log's path under ProgramData ("\YOR\InstallerLogs" or "\YOR\UninstallerLogs", with a
    // sub-folder named after the program's folder unless this is the root instance's own log);
    // an old file there is deleted and the folder is created. Empty when the program's folder there
    // cannot be made the administrators' own (see SecureAdminOnlyFolder): then nothing is logged.
    CString BuildLogFilePath(LPCSTR pszProgramFolder, LPCSTR pszLogName, DWORD dwPlacement);
    // Copies the log file to the target path (its folder is created) when the path is not empty. A
    // relative path lies in the log's own folder. The copy goes through the held walk: a link on
    // the way or at the target refuses it.
    void CopyLogFile(LPCSTR pszTargetPath);

private:
    BOOL OpenForAppend();
    void AppendLine(const CString& csLine);
    void WriteBuffer();
    CString FormatLine(const char* pszText) const;

    CLogFile m_file;
    BOOL m_bOpen;
    BOOL m_bMakeFolders;
    DWORD m_dwRefusal;
    CString m_csRefusedAt;
    // The file CreateLogFile made: a later open by path that reaches another file (a folder on the
    // way swapped for a link since) writes nothing.
    BY_HANDLE_FILE_INFORMATION m_created;
    BOOL m_bProgramData;
    BOOL m_bFinalFlush;
    UINT m_nDepth;
    CString m_csLogPath;
    CString m_csProgramFolder;
    BOOL m_bInWrite;
    BOOL m_bDetail;
    DWORD m_dwMode;
    CString m_csBuffer;
    UINT m_nBufferedLines;
    BOOL m_bTwoLevel;

    // Serialises writers of both threads; the writing thread's id tells a re-entrant write
    // (dropped) from one of another thread (which waits its turn).
    CRITICAL_SECTION m_lock;
    DWORD m_dwWritingThread;
};

Logger* GetLogger();
Logger* GetUpdateLogger();

void EnableLogging();
void DisableLogging();
BOOL IsLoggingEnabled();
void EnableUpdateLogging();
BOOL IsUpdateLoggingEnabled();

// FALSE for the modules that never log (the name may carry a folder).
BOOL IsSourceFileLoggingEnabled(const char* pszModuleName);

// Logs a titled list of strings, one detail line per item.
void DisplayCStringList(const char* pszTitle, const CStringList& csl);
