// The prerequisites' package paths and message-box rule.
#include "install/prerequisites/PrerequisitePackage.h"

#include "foundation/log/LogScope.h"
#include "foundation/setup/SetupBits.h"
#include "setupfile/engine/EnginePlatform.h"

#include <cstring>

// Settles where a prerequisite's package may lie and how a failure reaches the user. A name is
// checked step by step and joined to the setup folder only when it passes, so an empty path tells
// the caller to try another name or give up. Failures are logged in any case, and shown only when
// both the caller and the kind of run allow a box. The box and the platform answers go through
// tables of function pointers.
BOOL IsNameInsideSetupFolder(const CString& csName)
{
    const char* psz = csName.GetString();
    BOOL bInside = !csName.IsEmpty() && psz[0] != '\\' && psz[0] != '/' && strchr(psz, ':') == NULL;
    // No ".." step anywhere: "a\..\..\b" leaves the folder as surely as "..\b".
    for (const char* p = psz; bInside && *p != '\0';) {
        const char* pEnd = p + strcspn(p, "\\/");
        // Only a step of exactly two dots counts: "a\..\b" is refused at its second step, while
        // "a..b" passes.
        if (pEnd - p == 2 && p[0] == '.' && p[1] == '.')
            bInside = FALSE;
        p = *pEnd != '\0' ? pEnd + 1 : pEnd;
    }
    // An empty name is turned down without a log line, as a name that is simply not configured is
    // no refusal.
    if (!bInside && !csName.IsEmpty()) {
        LOG_SCOPE("IsNameInsideSetupFolder");
        _log.Failure("Package name refused (it leaves the setup folder) : %s", psz);
    }
    return bInside;
}

CString PackagePathInSetupFolder(const SETUP_PARMS* pSetupParms, const CString& csName)
{
    if (pSetupParms == NULL || !IsNameInsideSetupFolder(csName))
        return CString();
    CString csPath(pSetupParms->szSetupSrcDir);
    // With an empty setup folder no backslash is added, so the result stays the relative name
    // instead of becoming a rooted path.
    if (!csPath.IsEmpty() && csPath[csPath.GetLength() - 1] != '\\')
        csPath += '\\';
    return csPath + csName;
}

BOOL MayShowMessageBox(const SETUP_PARMS* pSetupParms)
{
    return pSetupParms != NULL && !(pSetupParms->dwMode & SILENT_MODE) && !(pSetupParms->dwSetupConfig & FROM_RQI);
}

namespace {

int RealMessageBox(HWND hWnd, LPCSTR pszText, LPCSTR pszCaption, UINT uType)
{
    return MessageBoxA(hWnd, pszText, pszCaption, uType);
}

} // namespace

PREREQUISITE_UI_TABLE& GetPrerequisiteUI()
{
    // One table for the whole process, handed out by reference: a replaced pointer applies to each
    // box shown afterwards.
    static PREREQUISITE_UI_TABLE table = {RealMessageBox};
    return table;
}

void ShowPrerequisiteErrorBox(LPCSTR pszText)
{
    CString csCaption;
    csCaption.LoadString(UI_STRING_ERROR);
    GetPrerequisiteUI().pfnMessageBox(NULL, pszText, csCaption, MB_TOPMOST | MB_ICONERROR);
}

void ReportPrerequisiteFailure(const SETUP_PARMS* pSetupParms, LPCSTR pszText, BOOL bBox)
{
    LOG_SCOPE("ReportPrerequisiteFailure");
    _log.Failure("%s", pszText);
    if (bBox && MayShowMessageBox(pSetupParms))
        ShowPrerequisiteErrorBox(pszText);
}

DWORD GetPrerequisitePlatform() { return GetEnginePlatform().pfnGetOSPlatform(); }
BOOL IsPrerequisiteOS64Bit() { return GetEnginePlatform().pfnIsOS64Bit(); }
