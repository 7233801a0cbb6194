// CRegOps: the stop, start and delete lists that a driver package describes under a registry key
// of its own (programs, services, device files, registry values and keys), carried out at the
// fixed points of an install and an uninstall. Each call of ProcessRegOpsDefinedParms is one pass
// over all lists in a fixed order; an entry applies when its flags share a bit with the pass's
// mode (RegOpsCodes.h). Nothing is kept between passes, and no failure stops the pass.
#pragma once

#include "foundation/core/KRecords.h"
#include "foundation/regops/RegOpsCodes.h"
#include "framework/CString.h"
#include "framework/CStringList.h"

#include <windows.h>

struct SETUP_PARMS;

class CRegOps {
public:
    // Keeps the record (no operation here reads it). The lists, and the HKLM values and keys they
    // name for deletion, are read and deleted in samListView: the view of the setup INI lines that
    // wrote them (RegistryViews.h).
    CRegOps(SETUP_PARMS* pSetupParms, REGSAM samListView);

    // One pass over every list below the record's root; always 0.
    DWORD ProcessRegOpsDefinedParms(REGOPS_INFO* pRegOpsInfo);
    // The same pass for a list root (relative to HKLM) and a mode; always 0.
    DWORD ProcessRegOpsPath(const CString& csPath, DWORD dwMode);

    // ---- The steps of a pass (each needs the pass's record in place) ----

    // Programs to stop: the three stop-program keys in order, or one key.
    void StopRequestedApps();
    void StopRequestedApps(LPCSTR pszRegKey);
    // Stops the running processes of that executable name (whole name, any case); TRUE when one
    // was terminated directly. Never the calling process.
    BOOL StopTheApp(LPCSTR pszAppName, DWORD dwFlags);
    // Programs to start: "Application\Launch", or one key.
    void StartRequestedApps();
    void StartRequestedApps(LPCSTR pszRegKey);
    // Starts the command line (waited for with REGOPS_FLAG_WAIT); TRUE when it started.
    BOOL StartTheApp(LPCSTR pszCmdline, DWORD dwFlags);

    // The services of every key of one list kind (REGOPS_SERVICE_STOP_LIST or _START_LIST) that
    // apply in this pass, appended to the list; or of one key. Returns the list's count.
    DWORD GetListOfServices(KServiceList* pkslServiceList, DWORD dwSeviceType);
    DWORD GetListOfServices(KServiceList* pkslServiceList, LPCSTR szRegKey, DWORD dwSeviceType);
    void StopRequestedServices();
    void StartRequestedServices();
    // The service's image is a ".SYS" file; an unreadable image path means no.
    BOOL IsDriverBasedService(LPCSTR pszSeviceName);
    BOOL StopTheService(SC_HANDLE hSCManager, LPCSTR pszServiceName, BOOL bDeleteService);
    BOOL StartTheService(SC_HANDLE hSCManager, LPCSTR pszServiceName);

    // Device files: the "PrevFiles", "Files" and App Paths lists; or the lists below one key.
    // Results: the OR of CFileUtils::DeleteAFile's result words.
    DWORD DeleteDeviceFiles();
    DWORD DeleteDeviceFiles(LPCSTR pszFileKeyName, DWORD dwDefaultCase);
    DWORD DeleteFileList(LPCSTR pszKeyName, LPCSTR pszFilePath, DWORD dwDefaultCase, DWORD dwDeleteFlags);
    // The same file below every profile folder, when the file lies in one (FALSE when not): each
    // through its folders held from the drive down, never through a link, by force or at the next
    // restart. *pdwOwnResult gets the result word of the file's own profile.
    BOOL DeleteFileFromEveryUser(LPCSTR pszFileName, DWORD dwDeleteFlags, DWORD* pdwOwnResult = NULL);
    DWORD DeleteAppPathsDeviceFiles(DWORD dwDefaultCase);
    // Sets the deletion-allowed flag; always TRUE.
    BOOL IsOKToDeleteFiles();

    // Registry values and keys: both lists of the kind, or one.
    void DeleteRegistryValues();
    void DeleteRegistryValues(LPCSTR pszRegKeyName, DWORD dwDefaultCase);
    void DeleteRegistryKeys();
    void DeleteRegistryKeys(LPCSTR pszRegKeyName, DWORD dwDefaultCase);

private:
    // The list root of the pass followed by a backslash and the sub-key.
    CString ListKey(LPCSTR pszSubKey) const;
    DWORD Mode() const;

    SETUP_PARMS* m_pSetupParms;
    BOOL m_bOKToDeleteFiles;
    REGOPS_INFO* m_pRegOpsInfo;
    REGSAM m_samListView;
};

// A profile folder as the registry gives it, with a leading "%SystemRoot%" (Windows folder) or
// "%SystemDrive%" (the system folder's drive, such as C:) put in, compared without regard to
// case; any other path is left alone.
void ExpandSystemRootPath(CString& csPath);

// The profile folder of every account of the ProfileList key, in enumeration order, expanded;
// returns their number. Accounts whose folder cannot be read are left out.
DWORD GetProfileImagePaths(CStringList& cslPaths);

// The registry root that a list's text begins with, and the rest: the root counts only as the
// whole first component ("HKCR", "HKCU", "HKU", "HKCC" or "HKLM", compared exactly), and then the
// rest is what follows its backslash; otherwise the root is HKEY_LOCAL_MACHINE and the rest the
// whole text.
HKEY SplitRegistryRoot(LPCSTR pszText, CString& csRest);

// A command line whose program part is an unquoted path with blanks gets that path put in double
// quotes: the longest part before a blank (or the whole text) that names an existing file.
// Other command lines come back unchanged.
CString QuoteLeadingProgramPath(LPCSTR pszCmdline);
// The program a command line (as QuoteLeadingProgramPath gives it) starts: its quoted part, else its
// first word; a bare name is taken from the system folder. Empty for an empty line.
CString LeadingProgramOf(const CString& csCmdline);
