// What the install's uninstall records are made of, shared by the own, INF-completed and pre-install
// entries and the saved copies: the Program Files folder they name, the program copy's folder, the
// package texts that go into a stored command (cleaned first, since Add/Remove runs that command
// with administrator rights), and the recorded uninstaller under the parameter key.
#pragma once

#include "foundation/setup/SetupParms.h"
#include "framework/CString.h"

#include <windows.h>

class CLogScope;

// "ProgramFilesDir" of the program's own view (the 32-bit folder in either build), without a
// trailing backslash; FALSE, with a failure line, when it cannot be read.
BOOL ReadRecordsProgramFilesDir(CLogScope& log, CString& csFolder);
// A name that, joined below a folder, stays one folder of it.
BOOL IsPlainFolderName(const CString& csName);
// "<ProgramFilesDir>\<maker folder of [FileCfg]>\<csDeviceID>": only when the maker folder and the
// device ID are plain folder names; else FALSE with a failure line.
BOOL GetProgramCopyFolder(CLogScope& log, const SETUP_PARMS* pSetupParms, const CString& csDeviceID,
                          CString& csFolder);

// An entry's version, "%d.%d.%d.%d".
CString FormatEntryVersion(const DWORD adwVersion[4]);

// The text without double quotes and control characters: what "YORNAME" and "FNAME" become before
// they are stored in an entry or a command.
CString CleanEmbeddedText(const CString& csText);
// " -YORNAME="<name>"" for the cleaned name; empty when that is empty.
CString MakeYORNamePart(const SETUP_PARMS* pSetupParms);
// "OI" as a stored command carries it: its elements, trimmed, joined by commas. FALSE, with a
// failure line, when an element is no plain INF file name or nothing is left; csList is then empty.
BOOL GetStorableOEMInfList(CLogScope& log, const CString& csOEMInfList, CString& csList);
// The program path in double quotes, so that a path with blanks starts that program only.
CString QuoteProgramPath(const CString& csProgram);

// "UninstallPath" and "UninstallCmdline" under the parameter key (created when missing), where the
// uninstall and the next install read the recorded uninstaller.
void WriteStoredUninstaller(CLogScope& log, LPCSTR pszParmsRegKey, const CString& csPath, const CString& csArgs);
