// Reading earlier Add/Remove entries and the INF lines that name them.
#include "install/uninstallsetup/EarlierEntryTexts.h"

#include "device/inf/CInf.h"
#include "device/inf/InfCodes.h"
#include "foundation/files/CFileUtils.h"
#include "foundation/log/LogScope.h"
#include "foundation/registry/CRegistryKey.h"
#include "foundation/setup/UninstallerRecords.h"

namespace {

#define EARLIER_ENTRY_ROOT_NAME "HKLM"
#define EARLIER_PROGRAM_EXTENSION ".EXE"

} // namespace

// Both sides are upper-cased, so case does not matter. Below the root, "Foo" and "Foo\" pass,
// while "Foo\Bar" fails because it lies one level deeper.
BOOL IsAddRemoveEntryKey(const CString& csKey)
{
    CString csUpper = csKey;
    csUpper.Trim();
    csUpper.TrimRight('\\');
    csUpper.MakeUpper();
    CString csRoot = UNINSTALL_ENTRIES_ROOT "\\";
    csRoot.MakeUpper();
    // csRoot ends in a backslash that csUpper has lost, so the Uninstall key itself is shorter
    // than the root and fails here; what passes has a name of at least one character.
    if (csUpper.GetLength() <= csRoot.GetLength() || csUpper.Left(csRoot.GetLength()) != csRoot)
        return FALSE;
    const CString csName = csUpper.Mid(csRoot.GetLength());
    return csName.Find('\\') < 0 && csName != "." && csName != "..";
}

// TRUE says only that the INF was opened: the list may have gained nothing. Keys are appended to
// what the caller passed in, and duplicates are not filtered.
BOOL ListInfAddRemoveKeys(LPCSTR pszInfPath, LPCSTR pszDeviceID, CStringList& cslKeys, CLogScope& log)
{
    CInf inf;
    if (!inf.Initialize(pszInfPath, TRUE))
        return FALSE;
    KRegEntryList entries;
    inf.GetRegEntriesAllDecorations(pszDeviceID, EARLIER_ENTRY_ROOT_NAME, &entries, ENTRY_UNINSTALL_STRING,
                                    INF_FILTER_VALUE_NAME);
    for (KPOSITION pos = entries.GetHeadPosition(); pos != NULL;) {
        const KRegEntry& entry = *entries.GetNext(pos);
        // The whole name is compared again, ignoring case, so that a line the filter let through
        // under another name is dropped.
        if (lstrcmpiA(entry.ksValueName.GetText(), ENTRY_UNINSTALL_STRING) != 0)
            continue;
        const CString csKey = entry.ksSubKey.GetText();
        if (!IsAddRemoveEntryKey(csKey)) {
            log.Failure("not an entry below the Uninstall key, left alone : %s", csKey.GetString());
            continue;
        }
        cslKeys.AddTail(csKey);
    }
    return TRUE;
}

CString ReadEntryString(CRegistryKey& key, const CString& csEntry, LPCSTR pszValue, DWORD dwSize)
{
    CString csText;
    // Emptied on failure, so that the caller does not get part of a value.
    if (!key.ReadBoundedString(csEntry.GetString(), pszValue, dwSize, csText))
        csText.Empty();
    return csText;
}

BOOL SplitEarlierCommand(const CString& csCommand, CString& csProgram, CString& csArgs)
{
    CString csPlain = csCommand;
    csPlain.Remove('"');
    csPlain.MakeUpper();
    for (int nFrom = 0;;) {
        const int nExe = csPlain.Find(EARLIER_PROGRAM_EXTENSION, nFrom);
        if (nExe < 0)
            return FALSE;
        // sizeof counts the literal's terminating zero, so 5 - 1 moves past the four characters of
        // the extension.
        const int nEnd = nExe + static_cast<int>(sizeof EARLIER_PROGRAM_EXTENSION) - 1;
        // The end of the text is tested first, so the index is not used beyond the last character.
        if (nEnd == csPlain.GetLength() || csPlain[nEnd] == ' ' || csPlain[nEnd] == '\t') {
            csProgram = csPlain.Left(nEnd);
            csProgram.Trim();
            csArgs = csPlain.Mid(nEnd);
            csArgs.Trim();
            return !csProgram.IsEmpty();
        }
        // The search resumes behind the rejected match, so each round moves forward and the loop
        // ends.
        nFrom = nEnd;
    }
}

BOOL IsProgramCopyToStart(const CString& csProgram, CLogScope& log)
{
    CFileUtils fileUtils;
    // Tested before the version block, so that the log can tell a missing program from a foreign
    // one.
    if (GetFileAttributesA(csProgram.GetString()) == INVALID_FILE_ATTRIBUTES) {
        log.Failure("no such program, not started : %s", csProgram.GetString());
        return FALSE;
    }
    if (!fileUtils.DuZORFile(csProgram.GetString())) {
        log.Failure("not a copy of this program, not started : %s", csProgram.GetString());
        return FALSE;
    }
    return TRUE;
}
