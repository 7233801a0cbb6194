// The OS tags of the platform codes, the fall-back chain of [INSTALL_PATH] keys for each running
// Windows, and the facade's install-path lookups built on the engine's one-key lookup.
#include "setupfile/facade/CINIFile.h"

#include "foundation/files/PathText.h"
#include "foundation/log/LogScope.h"
#include "foundation/system/OSPlatform.h"
#include "setupfile/engine/EnginePlatform.h"

#include <utility>

namespace {

#define INSTALL_PATH_KEY_PREFIX "WIN"

// The tag of each platform code, in code order; code 0 has none.
const LPCSTR kOSTags[OS_PLATFORM_COUNT] = {
    "",      "2K",      "XP",    "XP64",  "2003SERVER", "2003SERVER64", "VISTA", "VISTA64",
    "7-32",  "7-64",    "8-32",  "8-64",  "81-32",      "81-64",        "10-32", "10-64",
};

// Each bitness has one chain, newest first; the running code's chain is the tail that starts at
// its own tag, so a 64-bit chain never reaches a 32-bit key, nor the reverse.
const DWORD kChain64[] = {OS_WIN10_64,   OS_WIN81_64,        OS_WIN8_64, OS_WIN7_64,
                          OS_WINVISTA64, OS_WIN2003SERVER64, OS_WINXP64};
const DWORD kChain32[] = {OS_WIN10_32,  OS_WIN81_32,      OS_WIN8_32, OS_WIN7_32,
                          OS_WINVISTA,  OS_WIN2003SERVER, OS_WINXP,   OS_WIN2K};

LPCSTR GetOSTag(DWORD dwPlatform)
{
    return dwPlatform < OS_PLATFORM_COUNT ? kOSTags[dwPlatform] : "";
}

// The codes whose keys are tried for the running code, in order; none for code 0.
void GetFallbackChain(DWORD dwPlatform, const DWORD** ppChain, int* pnCount)
{
    *ppChain = NULL;
    *pnCount = 0;
    for (const auto& chain : {std::make_pair(kChain64, (int)ARRAYSIZE(kChain64)),
                              std::make_pair(kChain32, (int)ARRAYSIZE(kChain32))}) {
        for (int i = 0; i < chain.second; ++i) {
            if (chain.first[i] == dwPlatform) {
                *ppChain = chain.first + i;
                *pnCount = chain.second - i;
                return;
            }
        }
    }
}

} // namespace

void CINIFile::SetupOSTag(LPCSTR pszKey, LPCSTR pszSeparator, CString* pcsOSSectionTag)
{
    LOG_SCOPE("CINIFile::SetupOSTag");
    *pcsOSSectionTag = CString(pszKey) + pszSeparator + GetOSTag(m_OSPlatform);
    _log.Exit("CINIFile::SetupOSTag : pcsOSSectionTag = %s", pcsOSSectionTag->GetString());
}

int CINIFile::GetOSInstallPath(SETUP_PARMS* pSetupParms, const CString& csRootPath,
                               INSTALL_PATH_LIST* pInstallPaths)
{
    LOG_SCOPE("CINIFile::GetOSInstallPath");
    const DWORD* pChain = NULL;
    int nChain = 0;
    GetFallbackChain(GetEnginePlatform().pfnGetOSPlatform(), &pChain, &nChain);
    for (int i = 0; i < nChain; ++i) {
        const CString csKey = CString(INSTALL_PATH_KEY_PREFIX) + GetOSTag(pChain[i]);
        if (KINIFile::GetOSInstallPath(pSetupParms, csRootPath, csKey, pInstallPaths)) {
            break;
        }
    }
    _log.Exit("CINIFile::GetOSInstallPath : pkslInstallPaths->GetCount() = %d", pInstallPaths->GetCount());
    return pInstallPaths->GetCount();
}

BOOL CINIFile::GetOSInstallPath(SETUP_PARMS* pSetupParms, CString* pcsPath)
{
    LOG_SCOPE("CINIFile::GetOSInstallPath : setup folder");
    // The setup folder without its trailing backslash is the root.
    char szRoot[INI_TEXT_SIZE] = {};
    BOOL bRetVal = FALSE;
    if (pSetupParms != NULL && GetParentFolder(pSetupParms->szSetupSrcDir, szRoot, sizeof(szRoot))) {
        bRetVal = GetOSInstallPath(pSetupParms, szRoot, pcsPath);
    }
    _log.Exit("CINIFile::GetOSInstallPath : bRetVal = %d", bRetVal);
    return bRetVal;
}

BOOL CINIFile::GetOSInstallPath(SETUP_PARMS* pSetupParms, LPCSTR pszRootPath, CString* pcsPath)
{
    LOG_SCOPE("CINIFile::GetOSInstallPath : pszRootPath = %s", pszRootPath);
    _INSTALL_PATH_DATA location;
    const BOOL bRetVal = GetOSInstallPath(pSetupParms, pszRootPath, &location);
    if (bRetVal) {
        *pcsPath = location.csPath;
    }
    _log.Exit("CINIFile::GetOSInstallPath : bRetVal = %d", bRetVal);
    return bRetVal;
}

BOOL CINIFile::GetOSInstallPath(SETUP_PARMS* pSetupParms, LPCSTR pszRootPath, _INSTALL_PATH_DATA* pLocation)
{
    LOG_SCOPE("CINIFile::GetOSInstallPath : pszRootPath = %s", pszRootPath);
    INSTALL_PATH_LIST installPaths;
    const BOOL bRetVal = GetOSInstallPath(pSetupParms, CString(pszRootPath), &installPaths) > 0;
    if (bRetVal) {
        *pLocation = installPaths.GetHead();
    }
    _log.Exit("CINIFile::GetOSInstallPath : bRetVal = %d", bRetVal);
    return bRetVal;
}
