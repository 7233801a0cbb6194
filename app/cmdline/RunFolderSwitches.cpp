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

BOOL CSetupApp::IsFolderRefusedForRun(LPCSTR pszSwitch, const CString& csFolder, CString& csResolved)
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
    if (bRefused) {
        CString csLine;
        csLine.Format("%s = %s (%s) lies outside an administrators-only tree and this program takes only folders "
                      "inside one: the folder is not taken",
                      pszSwitch, csFolder.GetString(), csResolved.GetString());
        _log.Failure("%s", csLine.GetString());
        // The line is read before the run log starts: the run log says it with the start-up's lines.
        CString& csRefused = m_csStartupMessages[STARTUP_MSG_FOLDER_REFUSED];
        if (csRefused.Find(csLine) < 0)
            csRefused += (csRefused.IsEmpty() ? "" : "; ") + csLine;
    }
    _log.Exit("CSetupApp::IsFolderRefusedForRun : %d", bRefused);
    return bRefused;
}
