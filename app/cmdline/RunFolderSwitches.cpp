// CSetupApp: the one rule for the folders a command line names as the package a run installs or
// reads ("-IPATH", "-PPATH", "-32TO64"). A line typed for a package may name any folder; an
// elevated program that only administrators can change takes none that anyone else can.
#include "app/CSetupApp.h"

#include "foundation/files/AdminOnlyTree.h"
#include "foundation/log/LogScope.h"

namespace {

// A value with a drive, or a network or root-relative path, names its folder itself; any other is
// relative.
BOOL IsRelativeFolder(const CString& csFolder)
{
    return csFolder.Find(':') < 0 && (csFolder.IsEmpty() || csFolder[0] != '\\');
}

} // namespace

BOOL CSetupApp::TakesOnlyAdminOnlyFolders() const
{
    return m_bPackedProgram || IsInsideAdminOnlyTree(m_csProgramPath);
}

BOOL CSetupApp::IsFolderRefusedForRun(LPCSTR pszSwitch, const CString& csFolder, CString& csResolved) const
{
    LOG_SCOPE("CSetupApp::IsFolderRefusedForRun : %s = %s", pszSwitch, csFolder.GetString());
    CString csValue(csFolder);
    csValue.Remove('"');
    csValue.Trim();
    csValue.TrimRight('\\');
    csResolved = csValue;
    if (IsRelativeFolder(csValue)) {
        CString csPackage(m_SetupParms.szSetupSrcDir);
        csPackage.TrimRight('\\');
        csResolved = csPackage + "\\" + csValue;
    }
    // An unpacked program anyone may change gains nothing by the rule: it is not trusted to begin
    // with, and runs from an administrators-only copy before it reads a folder.
    const BOOL bRefused = TakesOnlyAdminOnlyFolders() && !IsInsideAdminOnlyTree(csResolved);
    if (bRefused)
        _log.Failure("%s = %s (%s) lies outside an administrators-only tree and this program lies inside one: the "
                     "folder is not taken",
                     pszSwitch, csFolder.GetString(), csResolved.GetString());
    _log.Exit("CSetupApp::IsFolderRefusedForRun : %d", bRefused);
    return bRefused;
}
