// Another installed package of this product, found by its Add/Remove entry.
#include "uninstall/alternate/OtherProductPackages.h"

#include "foundation/log/LogScope.h"
#include "foundation/setup/UninstallerRecords.h"
#include "uninstall/alternate/UninstallEntryWalk.h"

BOOL IsOtherProductPackageInstalled(LPCSTR pszOwnID)
{
    LOG_SCOPE("IsOtherProductPackageInstalled : %s", pszOwnID);
    for (const UNINSTALL_ENTRY_REF& entry : ListUninstallEntries()) {
        UNINSTALL_COMMAND command;
        if (!SplitUninstallCommand(ReadEntryValue(entry, ENTRY_UNINSTALL_STRING), command) ||
            !IsUninstallByIDCommand(command))
            continue;
        const CString csIDs = GetCommandIDList(command.csArgs);
        if (csIDs.IsEmpty() || csIDs.CompareNoCase(pszOwnID) == 0)
            continue;
        if (!IsStartableProgramCopy(_log, command.csProgram))
            continue;
        _log.Exit("IsOtherProductPackageInstalled : bRetVal = 1 (%s : %s)", entry.csKey.GetString(),
                  csIDs.GetString());
        return TRUE;
    }
    _log.Exit("IsOtherProductPackageInstalled : bRetVal = 0");
    return FALSE;
}
