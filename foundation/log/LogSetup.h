// The run log's surroundings: the co-installer's log-switch files, through which the maker's
// device co-installer and this program tell each other whether to log, and the removal of the
// program's log folders at the end of an uninstall. The log's own set-up is Logger::Init.
#pragma once

#include "foundation/log/LogInitParms.h"
#include "framework/CString.h"

#include <windows.h>

// The switch files, in the Windows folder's "SYSTEM32" folder; each holds one line of text and
// only its existence counts. D: detail logging, S: summary; I: install run, U: uninstall run.
#define COINST_LOG_SWITCH_FOLDER "\\SYSTEM32\\"
#define COINST_LOG_DETAIL_INSTALL "LOGL2DI_COINST.DAT"
#define COINST_LOG_DETAIL_UNINSTALL "LOGL2DU_COINST.DAT"
#define COINST_LOG_SUMMARY_INSTALL "LOGL2SI_COINST.DAT"
#define COINST_LOG_SUMMARY_UNINSTALL "LOGL2SU_COINST.DAT"
#define COINST_LOG_SWITCH_TEXT "RQI Logger Enable File\r\n"
// The pause after a switch file was written, before the co-installer may look for it.
constexpr DWORD COINST_LOG_SWITCH_PAUSE_MS = 100;

// The program's log folders below the common application-data folder (ProgramData).
#define LOG_FOLDER_ROOT "\\YOR"
#define LOG_FOLDER_INSTALL "\\YOR\\InstallerLogs"
#define LOG_FOLDER_UNINSTALL "\\YOR\\UninstallerLogs"
// The maker's folder there, which other programs of the maker share.
#define LOG_FOLDER_MAKER "\\Telvoric"

// Writes the switch file that the detail flag and the install mode choose; a failure is not
// reported.
void CreateCoinstLogEnableFile(const LOG_INIT_PARMS& parms);
// TRUE when at least one switch file exists; *pbDetail then tells detail (1) or summary (0), the
// last one found in the order DI, DU, SI, SU deciding. FALSE, *pbDetail untouched, when none does.
BOOL FindCoinstLogEnableFile(BOOL* pbDetail);
// Deletes the four switch files; failures are ignored.
void DeleteCoinstLogEnableFiles();

// Deletes the program's own log folder tree under ProgramData, and the maker's folder there only
// when that is empty (it may hold other programs' data).
void DeleteLogFolders();

// The common application-data folder (ProgramData) without a trailing backslash; FALSE when the
// system does not name one.
BOOL GetCommonAppDataFolder(CString& csFolder);
