// What the install engine reads of earlier Add/Remove entries: the keys an INF's AddReg lines
// give them, and their uninstall commands split into program and arguments. Only keys below the
// Uninstall key count, and only a copy of this program is ever started from such a command.
#pragma once

#include "framework/CString.h"
#include "framework/CStringList.h"

#include <windows.h>

class CLogScope;
class CRegistryKey;

// "UninstallString", "DisplayName" and the device lists of earlier entries are read into this
// many bytes; a longer value reads as absent.
constexpr DWORD EARLIER_ENTRY_COMMAND_SIZE = 260;
constexpr DWORD EARLIER_ENTRY_LIST_SIZE = 500;

// Appends the keys of the INF's HKLM "UninstallString" lines for the device ("ALL": every install
// section) that lie below the Uninstall key: a line naming that key itself, or another key, is
// logged and left out. FALSE when the INF cannot be opened.
BOOL ListInfAddRemoveKeys(LPCSTR pszInfPath, LPCSTR pszDeviceID, CStringList& cslKeys, CLogScope& log);

// TRUE when the key (below HKLM) is one entry below the Uninstall key, not that key itself.
BOOL IsAddRemoveEntryKey(const CString& csKey);

// A string value of an entry, empty when missing, not a string or not shorter than dwSize.
CString ReadEntryString(CRegistryKey& key, const CString& csEntry, LPCSTR pszValue, DWORD dwSize);

// An uninstall command without its double quotes, upper-cased and split after the first ".EXE"
// followed by a blank or the end: the program and the arguments, both trimmed. FALSE when there
// is no such ".EXE".
BOOL SplitEarlierCommand(const CString& csCommand, CString& csProgram, CString& csArgs);

// TRUE when the program exists and its version block says it is a copy of this program; else a
// log line saying why it is not started.
BOOL IsProgramCopyToStart(const CString& csProgram, CLogScope& log);
