// The engine object's construction, its start for one device, its local folder and the small
// text helpers the directives share.
#include "setupfile/engine/KINIFile.h"

#include "foundation/files/PathText.h"
#include "foundation/log/LogScope.h"
#include "foundation/system/SystemFolders.h"

#include <cctype>
#include <cstring>
#include <string>

namespace {

#define DEFAULT_DRIVER_PATH "MYDEFAULT"
#define DEFAULT_DEVICE_ID "1"
#define MODEM_CLASS_NAME "MODEM"

// Cuts longer text to INI_TEXT_SIZE - 1 characters and always terminates it, so every destination
// must be a buffer of INI_TEXT_SIZE characters. NULL gives an empty string.
void CopyText(LPSTR pszOut, LPCSTR pszText)
{
    lstrcpynA(pszOut, pszText != NULL ? pszText : "", INI_TEXT_SIZE);
}

// A path as compared: upper-cased, runs of backslashes made one, no trailing backslash.
std::string PathKey(LPCSTR pszPath)
{
    std::string key;
    for (const char* p = pszPath != NULL ? pszPath : ""; *p != '\0'; ++p) {
        // Looking at the key built so far, not at the input, folds a run of any length: "C:\\\A"
        // gives "C:\A". A leading "\\" of a network path is folded too, which does no harm as the
        // key is only compared.
        if (*p == '\\' && !key.empty() && key.back() == '\\') {
            continue;
        }
        // The cast keeps characters above 127 from reaching toupper as negative values, for which
        // its behaviour is undefined.
        key += (char)toupper((unsigned char)*p);
    }
    // The size test leaves a path that is only a backslash as it is instead of making it empty.
    while (key.size() > 1 && key.back() == '\\') {
        key.pop_back();
    }
    return key;
}

} // namespace

KINIFile::KINIFile()
    : m_dwInstallAppRetVal(0),
      m_bInstallAppDeferred(FALSE),
      m_bInitialized(FALSE),
      m_bDeviceReEnabled(FALSE),
      m_ClassType(INI_CLASS_NONE),
      m_pProgressIcons(NULL),
      m_pSetupParms(NULL),
      m_MyPaths(10),
      m_ProcessedINIFiles(10),
      m_bVerifyIfProcessed(FALSE),
      m_bInstallInfDone(FALSE),
      m_InstallInfList(10)
{
    CopyText(m_szDriverPath, DEFAULT_DRIVER_PATH);
    CopyText(m_szDeviceID, DEFAULT_DEVICE_ID);
    m_szNGENPath[0] = '\0';
    m_szUninstallINIPath[0] = '\0';
    CopyText(m_szUninstallerPath, UNINSTALLER_PATH_NONE);
    // The parameters are still NULL here, so this gives the program's own folder; Initialize works
    // it out again once it has them.
    GetLocalPath(m_szLocalPath, 0);
    RegisterAppSyncBinding();
}

KINIFile::~KINIFile() = default;

BOOL KINIFile::CheckIfValidINIFile(DWORD dwFlags, LPCSTR pszINIFileName)
{
    LOG_SCOPE("KINIFile::CheckIfValidINIFile : dwFlags = %lu, pszINIFileName = %s", dwFlags, pszINIFileName);
    return FALSE;
}

void KINIFile::Initialize(SETUP_PARMS* pSetupParms, LPCSTR pszDeviceID, DWORD dwMode,
                          PROGBAR_ICON_DATA* pProgressIcons)
{
    LOG_SCOPE("KINIFile::Initialize : pszDeviceID = %s", pszDeviceID);
    m_bInitialized = TRUE;
    if (pProgressIcons != NULL) {
        m_pProgressIcons = pProgressIcons;
    }
    // Must be set before GetLocalPath, which takes the setup folder from these parameters.
    m_pSetupParms = pSetupParms;
    GetLocalPath(m_szLocalPath, 0);

    const BOOL bPresentOnly = (dwMode & INI_INIT_ANY_DEVICE) == 0;
    FindDevice(pszDeviceID, bPresentOnly, bPresentOnly, NULL);
    KINIModem::Initialize(pszDeviceID);

    // Application mode may have no driver key under the given ID, so the parameters' PnP ID is
    // tried next, and failing that the device ID itself serves as the driver path. Outside that
    // mode a failed read leaves m_szDriverPath as it was, which is DEFAULT_DRIVER_PATH on a new
    // object.
    if (!ReadDriverPath() && pSetupParms != NULL && (pSetupParms->dwMode & APP_MODE) != 0) {
        const CString& csPnpId = pSetupParms->csPNPIDFromRQI;
        BOOL bRead = FALSE;
        if (!csPnpId.IsEmpty()) {
            FindDevice(csPnpId, TRUE, TRUE, NULL);
            bRead = ReadDriverPath();
        }
        if (!bRead) {
            CopyText(m_szDriverPath, pszDeviceID);
        }
        _log.Detail("m_szDriverPath = %s", m_szDriverPath);
    }
    CopyText(m_szDeviceID, pszDeviceID);

    CString csClass;
    // When the class cannot be read, m_ClassType keeps its earlier value, INI_CLASS_NONE on a new
    // object.
    if (GetClass(csClass)) {
        m_ClassType = csClass.CompareNoCase(MODEM_CLASS_NAME) == 0 ? INI_CLASS_MODEM : INI_CLASS_OTHER;
        _log.Detail("m_szDriverPath = %s, m_ClassType = %lu", m_szDriverPath, m_ClassType);
    }

    if (pSetupParms != NULL) {
        _log.Detail("m_pSetupParms->csParentFilePath=%s", pSetupParms->csParentFilePath.GetString());
        GetSearchPathList(pSetupParms->csParentFilePath, m_MyPaths, FALSE);
        for (POSITION pos = m_MyPaths.GetHeadPosition(); pos != NULL;) {
            _log.Detail("MyPaths = %s", m_MyPaths.GetNext(pos).GetString());
        }
    }
}

BOOL KINIFile::ReadDriverPath()
{
    char szDriver[INI_TEXT_SIZE] = {};
    // One byte less than the zero-filled buffer, so the text stays terminated even if the property
    // fills the whole size offered.
    DWORD dwSize = sizeof(szDriver) - 1;
    if (!GetDeviceRegistryProperty(SPDRP_DRIVER, reinterpret_cast<BYTE*>(szDriver), &dwSize)) {
        return FALSE;
    }
    CopyText(m_szDriverPath, szDriver);
    return TRUE;
}

void KINIFile::GetLocalPath(LPSTR pszLocalPath, DWORD dwMode)
{
    LOG_SCOPE("KINIFile::GetLocalPath : dwMode = %lu", dwMode);
    char szSource[INI_TEXT_SIZE] = {};
    if (m_pSetupParms != NULL) {
        CopyText(szSource, m_pSetupParms->szSetupSrcDir);
    } else {
        GetModuleFolder(szSource, FALSE);
    }
    if (dwMode == 1) {
        GetParentFolder(szSource, pszLocalPath, INI_TEXT_SIZE);
    } else {
        CopyText(pszLocalPath, szSource);
    }
    _log.Exit("KINIFile::GetLocalPath : pszLocalPath = %s", pszLocalPath);
}

void KINIFile::StripComment(LPSTR pszText)
{
    // Each double quote flips the state, so after an unpaired quote the rest counts as quoted and
    // no ";" there is cut.
    BOOL bQuoted = FALSE;
    char* pszCut = NULL;
    for (char* p = pszText; *p != '\0'; ++p) {
        if (*p == '"') {
            bQuoted = !bQuoted;
        } else if (*p == ';' && !bQuoted) {
            pszCut = p;
            break;
        }
    }
    // Returning here means that text without a comment keeps its tabs and outer spaces as well.
    if (pszCut == NULL) {
        return;
    }
    *pszCut = '\0';
    // Compacts in place, which works because the write position never passes the read position.
    // For example, [ "a;b" <tab>; note] is cut at the second ";", loses the tab and then the outer
    // spaces, and ends as ["a;b"].
    char* pszOut = pszText;
    for (const char* p = pszText; *p != '\0'; ++p) {
        if (*p != '\t') {
            *pszOut++ = *p;
        }
    }
    *pszOut = '\0';
    // Runs after the tabs are gone, so spaces that stood before a tab are trimmed too.
    while (pszOut > pszText && pszOut[-1] == ' ') {
        *--pszOut = '\0';
    }
    size_t nLead = strspn(pszText, " ");
    // The ranges overlap, hence memmove; the extra character carries the terminator along.
    memmove(pszText, pszText + nLead, strlen(pszText + nLead) + 1);
}

void KINIFile::GetINIFileName(LPSTR pszFileName)
{
    LPCSTR pszPath = GetINFFileName();
    LPCSTR pszSlash = strrchr(pszPath, '\\');
    // A path without a backslash is already a bare name and is copied whole.
    CopyText(pszFileName, pszSlash != NULL ? pszSlash + 1 : pszPath);
}

void KINIFile::GetRegEntryKeys(KRegEntryList* pList, CStringList* pKeys)
{
    for (KPOSITION pos = pList->GetHeadPosition(); pos != NULL;) {
        const KRegEntry* pEntry = pList->GetNext(pos);
        CString csSubKey(pEntry->ksSubKey.GetText());
        // Entries already in the caller's list count as duplicates too, and new ones keep the
        // order of their first appearance.
        if (pKeys->Find(csSubKey) == NULL) {
            pKeys->AddTail(csSubKey);
        }
    }
}

// Compares text only, without touching the disk: "C:\\Dir\" equals "c:\dir", but a short name or a
// forward slash makes a difference. NULL equals an empty path.
BOOL KINIFile::IsSamePath(LPCSTR pszPathA, LPCSTR pszPathB)
{
    return PathKey(pszPathA) == PathKey(pszPathB);
}
