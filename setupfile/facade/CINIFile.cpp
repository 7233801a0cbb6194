// The facade's construction and folder, its file check, and the name readers that an uninstall
// uses on their own.
#include "setupfile/facade/CINIFile.h"

#include "device/inf/CInf.h"
#include "foundation/files/CFileUtils.h"
#include "foundation/files/FileList.h"
#include "foundation/log/LogScope.h"
#include "foundation/system/SystemFolders.h"
#include "setupfile/engine/EnginePlatform.h"

namespace {

#define INI_FILE_PATTERN "*.INI"
#define KEY_FRIENDLYNAME "FriendlyName"
#define KEY_YORNAME "YORNAME"

// Field 1 of a [YORSetupCfg] key of one file, as written.
BOOL ReadYORSetupCfgValue(LPCSTR pszINIFile, LPCSTR pszKey, CString& csValue)
{
    CInf inf;
    char szValue[INF_FIELD_SIZE] = {};
    if (!inf.Initialize(pszINIFile, TRUE) ||
        !inf.GetKeyValueEx(INI_SECTION_YORSETUPCFG, pszKey, szValue, 1, FALSE)) {
        return FALSE;
    }
    // Assigned after both reads succeed, so a failed read leaves the caller's text as it was and
    // the folder search can go on to the next file.
    csValue = szValue;
    return TRUE;
}

// The first file of the folder that has the key gives its value, without double quotes.
BOOL ReadFirstNameOfFolder(LPCSTR pszFolder, BOOL (*pfnRead)(LPCSTR, CString&), CString& csName)
{
    CStringList files;
    CINIFile::GetINIFileSet(pszFolder, files);
    for (POSITION pos = files.GetHeadPosition(); pos != NULL;) {
        if (pfnRead(files.GetNext(pos), csName)) {
            // Removes each double quote in the text, inner ones included: "Yor "X" Kit" in quotes
            // becomes Yor X Kit.
            csName.Remove('"');
            return TRUE;
        }
    }
    return FALSE;
}

} // namespace

// With no setup parameters, an empty path or INI_PATH_NONE makes ReInitialize fall back to the
// module's folder.
CINIFile::CINIFile(const CString& csInstallPath) : m_OSPlatform(0), m_pInitSetupParms(NULL)
{
    LOG_SCOPE("CINIFile::CINIFile : csInstallPath = %s", csInstallPath.GetString());
    m_szINIPath[0] = '\0';
    ReInitialize(csInstallPath);
}

CINIFile::CINIFile() : m_OSPlatform(0), m_pInitSetupParms(NULL)
{
    LOG_SCOPE("CINIFile::CINIFile");
    m_szINIPath[0] = '\0';
    ReInitialize(INI_PATH_NONE);
}

// The parameters are kept by pointer, not copied, and ReInitialize reads them again on each call,
// so they must outlive such calls.
CINIFile::CINIFile(SETUP_PARMS* pSetupParms) : m_OSPlatform(0), m_pInitSetupParms(pSetupParms)
{
    LOG_SCOPE("CINIFile::CINIFile : pSetupParms");
    m_szINIPath[0] = '\0';
    ReInitialize(INI_PATH_NONE);
}

CINIFile::~CINIFile() = default;

// Picks the INI folder by precedence: the given path, then the source folder of the constructor's
// parameters, then the module's folder. It can be called again to move the object to another
// folder.
void CINIFile::ReInitialize(const CString& csINIPath)
{
    LOG_SCOPE("CINIFile::ReInitialize");
    // SetupOSTag works from this stored code, while the install-path lookup asks the engine
    // platform afresh.
    m_OSPlatform = GetEnginePlatform().pfnGetOSPlatform();
    if (m_pInitSetupParms != NULL) {
        m_pSetupParms = m_pInitSetupParms;
    }
    if (!csINIPath.IsEmpty() && csINIPath != INI_PATH_NONE) {
        // lstrcpynA cuts a longer path to INI_TEXT_SIZE - 1 characters and still terminates it.
        lstrcpynA(m_szINIPath, csINIPath, INI_TEXT_SIZE);
    } else if (m_pInitSetupParms != NULL) {
        lstrcpynA(m_szINIPath, m_pInitSetupParms->szSetupSrcDir, INI_TEXT_SIZE);
    } else {
        GetModuleFolder(m_szINIPath, FALSE);
    }
    _log.Detail("m_szINIPath = %s", m_szINIPath);
    lstrcpynA(m_szLocalPath, m_szINIPath, INI_TEXT_SIZE);
}

BOOL CINIFile::CheckIfValidINIFile(DWORD dwFlags, LPCSTR pszINIFileName)
{
    LOG_SCOPE("CINIFile::CheckIfValidINIFile");
    _log.Detail("dwFlags = %lu, pszINIFileName = %s", dwFlags, pszINIFileName);
    // Either flag is enough by itself. Without them the file passes when more than one icon file
    // is counted: a count of 1 gives FALSE, 2 gives TRUE. The file name serves the log and has no
    // part in the result.
    BOOL bRetVal = (dwFlags & (INI_FLAG_DEVTYPE | INI_FLAG_UNTYPED_ACCEPTED)) != 0 ||
                   (m_pProgressIcons != NULL && m_pProgressIcons->nIconFileCnt > 1);
    _log.Exit("CINIFile::CheckIfValidINIFile : bRetVal = %d", bRetVal);
    return bRetVal;
}

void CINIFile::GetINIFileSet(LPCSTR pszFolder, CStringList& files)
{
    CString csPattern(pszFolder);
    // "C:\Pkg" and "C:\Pkg\" both end as "C:\Pkg\*.INI". An empty folder gets no backslash, which
    // would turn the pattern into one for the root of the drive; the length test also keeps the
    // index from becoming -1.
    if (!csPattern.IsEmpty() && csPattern[csPattern.GetLength() - 1] != '\\') {
        csPattern += '\\';
    }
    GetFileList(files, csPattern + INI_FILE_PATTERN, FALSE, TRUE, TRUE);
}

BOOL CINIFile::GetFriendlyNameFromFile(LPCSTR pszINIFile, CString& csName)
{
    return ReadYORSetupCfgValue(pszINIFile, KEY_FRIENDLYNAME, csName);
}

BOOL CINIFile::GetYORNameFromFile(LPCSTR pszINIFile, CString& csName)
{
    return ReadYORSetupCfgValue(pszINIFile, KEY_YORNAME, csName);
}

void CINIFile::GetFriendlyName(LPCSTR pszFolder, SETUP_PARMS* pSetupParms)
{
    LOG_SCOPE("CINIFile::GetFriendlyName : %s", pszFolder);
    CString csName;
    // When no file has the key, the name already in the parameters stays.
    if (ReadFirstNameOfFolder(pszFolder, GetFriendlyNameFromFile, csName)) {
        pSetupParms->csFriendlyName = csName;
    }
    _log.Exit("CINIFile::GetFriendlyName : csFriendlyName = %s", pSetupParms->csFriendlyName.GetString());
}

void CINIFile::GetYORName(LPCSTR pszFolder, SETUP_PARMS* pSetupParms)
{
    LOG_SCOPE("CINIFile::GetYORName : %s", pszFolder);
    CString csName;
    if (ReadFirstNameOfFolder(pszFolder, GetYORNameFromFile, csName)) {
        pSetupParms->csYORName = csName;
        // Set together with the name; a search that finds nothing does not clear it.
        pSetupParms->bYORNameGiven = 1;
        _log.Line("CINIFile::GetYORName %s", csName.GetString());
    }
}

BOOL CINIFile::IsPackageRelativePath(LPCSTR pszKey, LPCSTR pszPath)
{
    CString csPath(pszPath);
    // Slashes become backslashes in a copy first, so "a/../b" meets the same tests as "a\..\b",
    // while the log shows the path as written.
    csPath.Replace('/', '\\');
    // Judges the text alone. Refused are an empty path, a leading backslash, any colon (so "C:x"
    // too), and ".." as a whole component at the start, middle or end. "a\..\b" is refused
    // although it would stay inside; "..a" passes because its dots are part of a name.
    const BOOL bInside = !csPath.IsEmpty() && csPath[0] != '\\' && csPath.Find(':') < 0 &&
                         csPath != ".." && csPath.Left(3) != "..\\" && csPath.Find("\\..\\") < 0 &&
                         csPath.Right(3) != "\\..";
    if (!bInside) {
        LOG_SCOPE("CINIFile::IsPackageRelativePath : %s = %s", pszKey, pszPath);
        _log.Failure("%s = %s leaves the package folder, ignored", pszKey, pszPath);
    }
    return bInside;
}

void CINIFile::NormalizePath(CString* pcsPath)
{
    char szPath[INI_TEXT_SIZE] = {};
    // A text that does not fit the buffer with its terminator is left unchanged, since the copy
    // below would cut it short.
    if (pcsPath->GetLength() >= (int)INI_TEXT_SIZE) {
        return;
    }
    lstrcpynA(szPath, *pcsPath, INI_TEXT_SIZE);
    CFileUtils().CollapseParentRefs(szPath);
    // A result that differs at most in letter case is not written back, so the caller's spelling
    // is kept.
    if (pcsPath->CompareNoCase(szPath) != 0) {
        *pcsPath = szPath;
    }
}
