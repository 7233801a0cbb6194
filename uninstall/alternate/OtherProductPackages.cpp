// Another installed package of this product, found by its Add/Remove entry.
#include "uninstall/alternate/OtherProductPackages.h"

#include "foundation/files/PathText.h"
#include "foundation/files/RemovalGuards.h"
#include "foundation/log/LogScope.h"
#include "foundation/setup/UninstallerRecords.h"
#include "uninstall/alternate/UninstallEntryWalk.h"

namespace {

// Both sides are brought to canonical form first, so two spellings of one folder compare equal.
// The match is exact: a program in a subfolder of pszFolder does not count, and a path that cannot
// be made canonical gives FALSE.
BOOL IsInFolder(const CString& csProgram, LPCSTR pszFolder)
{
    CString csProgramFolder;
    CString csFolder;
    return GetCanonicalPath(FolderOf(csProgram).GetString(), csProgramFolder) &&
           GetCanonicalPath(pszFolder, csFolder) && csProgramFolder.CompareNoCase(csFolder) == 0;
}

} // namespace

BOOL IsOtherProductPackageInstalled(LPCSTR pszOwnID, LPCSTR pszFolder)
{
    LOG_SCOPE("IsOtherProductPackageInstalled : %s %s", pszOwnID, pszFolder != NULL ? pszFolder : "");
    for (const UNINSTALL_ENTRY_REF& entry : ListUninstallEntries()) {
        UNINSTALL_COMMAND command;
        if (!SplitUninstallCommand(ReadEntryValue(entry, ENTRY_UNINSTALL_STRING), command) ||
            !IsUninstallByIDCommand(command))
            continue;
        // The list is compared as one text, not element by element: with pszOwnID "A", an entry
        // for "A,B" is another package, while one for "a" is this one.
        const CString csIDs = GetCommandIDList(command.csArgs);
        if (csIDs.IsEmpty() || csIDs.CompareNoCase(pszOwnID) == 0)
            continue;
        if (pszFolder != NULL && !IsInFolder(command.csProgram, pszFolder))
            continue;
        // Left to the end because it looks at the file itself and writes a failure line for each
        // program it turns down.
        if (!IsStartableProgramCopy(_log, command.csProgram))
            continue;
        _log.Exit("IsOtherProductPackageInstalled : bRetVal = 1 (%s : %s)", entry.csKey.GetString(),
                  csIDs.GetString());
        return TRUE;
    }
    _log.Exit("IsOtherProductPackageInstalled : bRetVal = 0");
    return FALSE;
}
