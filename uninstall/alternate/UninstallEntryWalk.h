// The Add/Remove entries as the alternate and other uninstallers read them: both registry views
// in which this program's entries may lie, the stored command split into its program and its
// arguments, and the tests that keep another product's entry from being taken for ours.
#pragma once

#include "framework/CString.h"

#include <windows.h>

#include <vector>

class CLogScope;

// String values of an entry are read into this many bytes; a longer one reads as absent.
constexpr DWORD UNINSTALL_ENTRY_VALUE_SIZE = 500;

// One entry: the view it was found in and its key below HKLM.
struct UNINSTALL_ENTRY_REF {
    REGSAM samView;
    CString csKey;
};

// The entries of the 64-bit view on 64-bit Windows, then those of the program's own (32-bit)
// view, where the install writes them in either build; each view's listing is bounded by the
// registry lists' capacity.
std::vector<UNINSTALL_ENTRY_REF> ListUninstallEntries();
// A string value of the entry; empty when it is missing, not a string or too long (the last two
// with a failure line: such a value is never taken for a command or a device list).
CString ReadEntryValue(const UNINSTALL_ENTRY_REF& entry, LPCSTR pszValue);

// A stored uninstall command. The program is the quoted text when the command starts with a
// quote, else the text up to the first ".EXE" that ends a word; the arguments are what follows,
// quotes kept. csPlain is the whole command without double quotes, csSquashed that text upper
// case without blanks (what the switch tests look at).
struct UNINSTALL_COMMAND {
    CString csProgram;   // upper case, trimmed, no quotes
    CString csArgs;      // trimmed
    CString csPlain;
    CString csSquashed;
};
// FALSE when the command names no program.
BOOL SplitUninstallCommand(const CString& csCommand, UNINSTALL_COMMAND& command);
// An uninstall command of this program's kind: its switches hold "-U" and "-I".
BOOL IsUninstallByIDCommand(const UNINSTALL_COMMAND& command);
// The value of the first "-I" switch of the arguments (upper case, trimmed); empty when none.
CString GetCommandIDList(const CString& csArgs);
// The elements of a comma-separated device list, trimmed, empty ones left out.
std::vector<CString> SplitDeviceList(const CString& csList);
// The comma-separated list holds the ID as a whole element, with or without the element's bus
// part, or, with bLongerForms, an element that is the ID followed by "&" and more (a longer form
// of the same device). An empty ID is held by nothing.
BOOL DeviceListHoldsID(const CString& csList, const CString& csID, BOOL bLongerForms);
// Logs the command of each Add/Remove entry whose "-I" names the pre-install (PREINSTALL_ID_NORMAL
// or PREINSTALL_ID_FORCED) as the one that takes the pre-install back; the number logged.
int LogPreInstallEntryCommands(CLogScope& log, LPCSTR pszPreInstallID);
// "-S " and the arguments without the "-G" switch, blanks between switches made single.
CString MakeAltUninstallerCmdLine(const CString& csArgs);

// The path is the running program's own file.
BOOL IsOwnProgramPath(const CString& csPath);
// The file exists, lies in an administrators-only tree (IsInsideAdminOnlyTree: below Program Files
// or Windows, every level of a trusted owner, no link) and its version block says it is a copy of
// this program; else a log line.
BOOL IsStartableProgramCopy(CLogScope& log, const CString& csPath);

// Fills the record from an entry's split command: the program, "-S " and its arguments without
// "-G", and the entry's "DisplayName"; each logged.
void FillAltUninstaller(CLogScope& log, const UNINSTALL_ENTRY_REF& entry, const UNINSTALL_COMMAND& command,
                        struct ALT_UNINSTALLER_FILE_PARMS* pParms);
// The program may stand in for this run: not the running program (it would start itself without
// end), present and a copy of this program. Else a log line.
BOOL IsAcceptableAltUninstaller(CLogScope& log, const CString& csPath);
