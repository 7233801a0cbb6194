// The "PPATH" folder list.
#include "foundation/setup/ParentPaths.h"

#include "foundation/log/LogScope.h"

int GetParentPaths(const CString& csParentPath, CStringList* pcslParentPath)
{
    LOG_SCOPE("CPrepareInstall::GetParentPaths : csParentPath = %s", csParentPath.GetString());
    pcslParentPath->RemoveAll();
    CString csRest(csParentPath);
    // Each pass cuts off the piece before the first comma left in csRest, so the loop ends when no
    // comma remains and the tail is dropped: "C:\A, ,D:\B,E:\C" appends C:\A and D:\B and returns
    // 2.
    for (int nComma = csRest.Find(','); nComma >= 0; nComma = csRest.Find(',')) {
        CString csEntry = csRest.Left(nComma);
        csEntry.Trim();
        if (!csEntry.IsEmpty()) {
            pcslParentPath->AddTail(csEntry);
            _log.Line("Add ParentPath: %s", csEntry.GetString());
        }
        csRest = csRest.Mid(nComma + 1);
    }
    _log.Exit("CPrepareInstall::GetParentPaths : pcslParentPath->GetCount() = %d", (int)pcslParentPath->GetCount());
    return (int)pcslParentPath->GetCount();
}
