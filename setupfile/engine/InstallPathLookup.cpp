// The one-key [INSTALL_PATH] lookup: the entries of one OS key over the setup INI files of a
// package folder, each resolved on its own into a folder and the installer to run there.
#include "setupfile/engine/KINIFile.h"

#include "foundation/files/CFileUtils.h"
#include "foundation/files/FileList.h"
#include "foundation/log/LogScope.h"
#include "foundation/setup/SetupBits.h"
#include "setupfile/engine/EnginePlatform.h"

namespace {

// Finds where a package's installer lies for one OS key. GetOSInstallPath walks the INI files of
// the root folder, splits the key's value at commas and hands each entry to ResolveEntry, which
// checks it with IsPackageEntry and tests the disk. Resolved locations are appended to the
// caller's list, and the first file that yields one ends the search.
#define INI_SECTION_INSTALL_PATH "INSTALL_PATH"
#define INSTALL_PATH_SETUP64 "Setup64.exe"
#define INSTALL_PATH_SETUP32 "Setup.exe"
// A value may hold up to 999 characters.
constexpr DWORD INSTALL_PATH_VALUE_SIZE = 1000;

// Entries name files of the package: no step up, no drive or colon, no second leading
// backslash, no wildcard that would make the file test answer for some other file.
BOOL IsPackageEntry(const CString& csEntry)
{
    // ResolveEntry has already removed one leading backslash, so a backslash still in front means
    // the entry began with two, as in a network path. The test for two dots is a plain substring
    // search, so a name such as a..b is refused too.
    return !csEntry.IsEmpty() && csEntry[0] != '\\' && csEntry.Find("..") < 0 && csEntry.Find(':') < 0 &&
           csEntry.FindOneOf("*?") < 0;
}

CString FolderOf(const CString& csPath)
{
    const int nSlash = csPath.ReverseFind('\\');
    // A path without a backslash comes back whole, not empty.
    return nSlash < 0 ? csPath : csPath.Left(nSlash);
}

// The location of one entry; FALSE when it names nothing that exists.
BOOL ResolveEntry(const CString& csRoot, CString csEntry, BOOL bCalledByInstallShield,
                  _INSTALL_PATH_DATA* pLocation)
{
    LOG_SCOPE("ResolveInstallPathEntry : csEntry = %s", csEntry.GetString());
    if (!csEntry.IsEmpty() && csEntry[0] == '\\') {
        csEntry = csEntry.Mid(1);
    }
    if (!IsPackageEntry(csEntry)) {
        _log.Failure("the [INSTALL_PATH] entry %s leaves the package folder %s, ignored", csEntry.GetString(),
                     csRoot.GetString());
        return FALSE;
    }
    const CString csCandidate = csRoot + "\\" + csEntry;
    _log.Detail("Possible csInstallPath = %s", csCandidate.GetString());
    CFileUtils files;
    CString csFolder;
    CString csFile;
    if (bCalledByInstallShield) {
        // InstallShield callers get the setup program beside the entry first. With root C:\Pkg and
        // entry Audio\x.inf, a 64-bit system tests C:\Pkg\Audio\Setup64.exe; for the entry Audio
        // alone it tests C:\Pkg\Setup64.exe.
        const CString csTest = FolderOf(csCandidate) + "\\" +
                               (GetEnginePlatform().pfnIsOS64Bit() ? INSTALL_PATH_SETUP64 : INSTALL_PATH_SETUP32);
        if (files.IsFileExist(csTest)) {
            csFile = csTest;
            csFolder = FolderOf(csTest);
        }
    }
    // Reached for other callers, or when that setup program is absent. The order goes from exact
    // to loose: the entry as a file, the entry as a folder, then the folder that would hold it.
    if (csFile.IsEmpty()) {
        if (files.IsFileExist(csCandidate)) {
            csFile = csCandidate;
            csFolder = FolderOf(csCandidate);
        } else if (files.IsFolderExist(csCandidate)) {
            csFile = INSTALL_PATH_NO_FILE;
            csFolder = csCandidate;
        } else if (files.IsFolderExist(FolderOf(csCandidate))) {
            csFile = INSTALL_PATH_NO_FILE;
            csFolder = FolderOf(csCandidate);
        } else {
            _log.Exit("ResolveInstallPathEntry : nothing at %s", csCandidate.GetString());
            return FALSE;
        }
    }
    pLocation->dwFlags = INSTALL_PATH_FROM_INI;
    // csPath ends in a backslash, while csFile holds a full path or INSTALL_PATH_NO_FILE. The
    // location is written only on success.
    pLocation->csPath = csFolder + "\\";
    pLocation->csFile = csFile;
    _log.Detail("Adding OS Install Path = %s", pLocation->csPath.GetString());
    _log.Detail("Adding OS Install File = %s", pLocation->csFile.GetString());
    return TRUE;
}

} // namespace

BOOL KINIFile::GetOSInstallPath(SETUP_PARMS* pSetupParms, LPCSTR pszRootPath, LPCSTR pszOSTagLabel,
                                INSTALL_PATH_LIST* pInstallPaths)
{
    LOG_SCOPE("KINIFile::GetOSInstallPath");
    _log.Detail("pszRootPath = %s, pszOSTagLabel = %s", pszRootPath, pszOSTagLabel);
    // The parameters stay set in the object after the call, so they must outlive its later use.
    m_pSetupParms = pSetupParms;
    CString csRoot(pszRootPath);
    csRoot.TrimRight('\\');
    const BOOL bCalledByInstallShield =
        pSetupParms != NULL && (pSetupParms->dwSetupConfig & CALLED_BY_INSTALLSHIELD) != 0;

    CStringList iniFiles;
    GetFileList(iniFiles, csRoot + "\\*.INI", FALSE, TRUE, TRUE);
    BOOL bRetVal = FALSE;
    // bRetVal is tested only between files: all entries of the file that succeeds are collected,
    // and a file whose entries all fail lets the search go on.
    for (POSITION pos = iniFiles.GetHeadPosition(); pos != NULL && !bRetVal;) {
        const CString csINIFile = iniFiles.GetNext(pos);
        if (!IsProcessThisINIFile(csINIFile)) {
            continue;
        }
        char szValue[INSTALL_PATH_VALUE_SIZE] = {};
        if (!GetSectionKeyValue(csINIFile, INI_SECTION_INSTALL_PATH, pszOSTagLabel, szValue, sizeof(szValue))) {
            continue;
        }
        _log.Detail("csTestInstallPath = %s", szValue);
        CString csRest(szValue);
        while (!csRest.IsEmpty()) {
            const int nComma = csRest.Find(',');
            CString csEntry = nComma < 0 ? csRest : csRest.Left(nComma);
            // For A,,B the rounds give A, an empty entry that is skipped, and B. The last one has
            // no comma, so csRest becomes empty and the loop ends.
            csRest = nComma < 0 ? CString() : csRest.Mid(nComma + 1);
            csEntry.Trim();
            if (csEntry.IsEmpty()) {
                continue;
            }
            _INSTALL_PATH_DATA location;
            if (ResolveEntry(csRoot, csEntry, bCalledByInstallShield, &location)) {
                pInstallPaths->AddTail(location);
                bRetVal = TRUE;
            }
        }
    }
    _log.Exit("KINIFile :: GetOSInstallPath : bRetVal = %d", bRetVal);
    return bRetVal;
}
