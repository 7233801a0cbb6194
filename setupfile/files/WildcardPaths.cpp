// Wildcard paths of the file directives: a pattern from a setup INI file must name its folder
// plainly, since every file that matches is copied or deleted by the elevated program.
#include "setupfile/engine/KINIFile.h"

#include "foundation/files/LinkChecks.h"
#include "foundation/log/LogScope.h"

BOOL KINIFile::IsPlainWildcardPath(LPCSTR pszPath)
{
    CString csPath(pszPath);
    csPath.Replace('/', '\\');
    const int nLast = csPath.ReverseFind('\\');
    const CString csFolder = nLast > 0 ? csPath.Left(nLast) : CString();
    // Every level below the drive is looked at: a link on the way would lead the copy or the
    // deletion to a folder the line does not name.
    const int nTop = csFolder.Find('\\');
    const BOOL bLinked = nTop > 0 && nTop < csFolder.GetLength() && HasReparsePointBelow(csFolder.Left(nTop), csFolder);
    if (HasParentStep(csPath) || bLinked) {
        LOG_SCOPE("KINIFile::IsPlainWildcardPath : pszPath = %s", pszPath);
        _log.Failure("%s leaves the folder it names, ignored", pszPath);
        return FALSE;
    }
    return TRUE;
}
