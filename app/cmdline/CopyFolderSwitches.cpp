// A folder of the started-from package named by a folder switch, taken as the copy's same folder.
#include "app/cmdline/CopyFolderSwitches.h"

#include "app/cmdline/CCmdLineParser.h"
#include "foundation/files/RemovalGuards.h"
#include "foundation/log/LogScope.h"

namespace {

// The switches that name a folder the run installs or reads its package from.
const char* const kFolderSwitches[] = {"IPATH", "PPATH", "32TO64"};

// The value without its quotes and blanks around it.
CString CleanFolder(const CString& csValue)
{
    CString csFolder(csValue);
    csFolder.Remove('"');
    csFolder.Trim();
    return csFolder;
}

// The folder as the copy's, when it lies inside (or is) the started-from folder; else as given.
CString MapOneFolder(const CString& csFolder, const CString& csStartedFrom, const CString& csCopyFolder)
{
    CString csFull;
    if (csFolder.Find(':') < 0 || !GetCanonicalPath(csFolder, csFull))
        return csFolder;
    if (csFull.CompareNoCase(csStartedFrom) == 0)
        return csCopyFolder;
    if (!IsPathBelow(csFull, csStartedFrom))
        return csFolder;
    return csCopyFolder + csFull.Mid(csStartedFrom.GetLength());
}

} // namespace

void MapFolderSwitchesToCopy(CString& csCmdLine, LPCSTR pszStartedFrom, LPCSTR pszCopyFolder)
{
    LOG_SCOPE("MapFolderSwitchesToCopy : %s", csCmdLine.GetString());
    CString csStartedFrom, csCopyFolder;
    if (pszStartedFrom == NULL || pszCopyFolder == NULL || !GetCanonicalPath(pszStartedFrom, csStartedFrom) ||
        !GetCanonicalPath(pszCopyFolder, csCopyFolder)) {
        _log.Exit("MapFolderSwitchesToCopy : no folders");
        return;
    }
    CCmdLineParser parser;
    for (const char* pszSwitch : kFolderSwitches) {
        CString csTaken;
        CString csValue;
        BOOL bMapped = FALSE;
        CString csRest = csCmdLine;
        while (parser.GetSwitchValue(csRest, pszSwitch, SWITCH_VALUE_OPTIONAL, csValue, FALSE)) {
            const CString csFolder = CleanFolder(csValue);
            const CString csMapped = MapOneFolder(csFolder, csStartedFrom, csCopyFolder);
            csTaken += CString(" -") + pszSwitch + (csMapped.IsEmpty() ? CString() : "=\"" + csMapped + "\"");
            if (csMapped != csFolder) {
                bMapped = TRUE;
                _log.Detail("%s = %s is the copy's %s", pszSwitch, csFolder.GetString(), csMapped.GetString());
            }
        }
        // A line whose values all stay is left exactly as typed.
        if (!bMapped)
            continue;
        csRest.Trim();
        csCmdLine = csRest + csTaken;
    }
    _log.Exit("MapFolderSwitchesToCopy : %s", csCmdLine.GetString());
}
