// The sections read as lines of key and two fields, [FileCfg] and [SplashScreenCfg]: one list
// of lines for the whole folder, walked again after each file, so the last line of a key over
// all files wins.
#include "setupfile/facade/CINIFile.h"

#include "device/inf/CInf.h"
#include "foundation/log/LogScope.h"
#include "setupfile/engine/EnginePlatform.h"

#include <cstdlib>
#include <cstring>

namespace {

// Fills two records owned by the caller, one of package file names and one of splash time-outs, by
// matching the key of each line against small tables that pair a key with a member pointer. Both
// readers take the folder's files from GetINIFileSet, gather the section's lines through one CInf
// per file and compare keys without regard to case. A field whose key never turns up keeps the
// value it had, so defaults must be set before the call. A plain key needs only a table row; a key
// with a second field or a path check is handled outside the table.
#define SPLASH_KEY_INSTALL "DISPLAY_INSTALL_TIME_OUT"
#define SPLASH_KEY_UPDATE "DISPLAY_UPDATE_TIME_OUT"
#define SPLASH_KEY_UNINSTALL "DISPLAY_UNINSTALL_TIME_OUT"
// Splash time-outs are written in seconds; the dialog counts milliseconds. A number that would
// not fit is held at the largest time-out.
const DWORD kMillisecondsPerSecond = 1000;

// Text that does not start with a number gives 0, as strtoull does. "30" gives 30000.
DWORD SecondsToMilliseconds(LPCSTR pszSeconds)
{
    unsigned long long ullSeconds = strtoull(pszSeconds, NULL, 10);
    // strtoull accepts a minus sign and wraps the result to a huge value, which would end up as
    // the longest time-out; a negative number therefore counts as 0.
    if (pszSeconds[strspn(pszSeconds, " \t")] == '-')
        return 0;
    // The limit is 4294967295 / 1000 = 4294967: that many seconds still fit as 4294967000, while
    // 4294968 gives MAXDWORD. Testing before the multiplication keeps the DWORD product from
    // wrapping.
    if (ullSeconds > MAXDWORD / kMillisecondsPerSecond)
        return MAXDWORD;
    return (DWORD)ullSeconds * kMillisecondsPerSecond;
}

// Applies every triple of the list to the file names; later triples overwrite earlier ones.
void ApplyFileCfgTriples(LPCSTR pszINIPath, KStringTripleList& triples, FILE_CFG_PARMS* pFileCfg, BOOL b64BitOS,
                         CLogScope& _log)
{
    struct FILE_CFG_KEY {
        LPCSTR pszKey;
        CString FILE_CFG_PARMS::*pField;
        LPCSTR pszLogName;
    };
    // Built on every call, not static, because the DIFx row depends on b64BitOS: only the key for
    // the running system's width is matched, and the other one is ignored.
    const FILE_CFG_KEY kNameKeys[] = {
        {"Setup32FileName", &FILE_CFG_PARMS::csSetup32FileName, "csSetup32FileName"},
        {b64BitOS ? "Difx64FileName" : "Difx32FileName", &FILE_CFG_PARMS::csEncodedDIFxFileName, "csEncodedDIFxFileName"},
        {"NET3FileName", &FILE_CFG_PARMS::csNet3InstallFileName, "csNet3InstallFileName"},
        {"NET3FileName32", &FILE_CFG_PARMS::csNet3Install32FileName, "csNet3Install32FileName"},
        {"NET3FileName64", &FILE_CFG_PARMS::csNet3Install64FileName, "csNet3Install64FileName"},
        {"DirectXFileName", &FILE_CFG_PARMS::csDirectXInstallFileName, "csDirectXInstallFileName"},
        {"DirectXFileName32", &FILE_CFG_PARMS::csDirectXInstall32FileName, "csDirectXInstall32FileName"},
        {"DirectXFileName64", &FILE_CFG_PARMS::csDirectXInstall64FileName, "csDirectXInstall64FileName"},
        {"ProgramFileSubPath", &FILE_CFG_PARMS::csProgramFileSubPath, NULL},
    };
    KPOSITION pos = triples.GetHeadPosition();
    while (pos != NULL) {
        KStringTriple* pTriple = triples.GetNext(pos);
        LPCSTR pszKey = pTriple->ksField0.GetText();
        LPCSTR pszField1 = pTriple->ksField1.GetText();
        for (const FILE_CFG_KEY& key : kNameKeys) {
            if (lstrcmpiA(pszKey, key.pszKey) != 0)
                continue;
            // The row's member pointer selects the field to write. A row with a NULL log name,
            // such as ProgramFileSubPath, is stored without a log line.
            pFileCfg->*key.pField = pszField1;
            if (key.pszLogName)
                _log.Detail("FileCfgParms->%s = %s", key.pszLogName, pszField1);
        }
        if (lstrcmpiA(pszKey, "Setup64FileName") == 0) {
            pFileCfg->csSetup64FileName = pszField1;
            // The flags are read as decimal but logged in hexadecimal: "16" is stored as 16 and
            // shows as 10 in the log.
            pFileCfg->dwSetup64FileNameFlags = (DWORD)atol(pTriple->ksField2.GetText());
            _log.Detail("FileCfgParms->csSetup64FileName = %s, FileCfgParms->dwSetup64FileNameFlags = %x", pszField1,
                        (unsigned)pFileCfg->dwSetup64FileNameFlags);
        }
        if (lstrcmpiA(pszKey, "SplashScreenFile") == 0) {
            // The two parts are joined without a separator, so the INI path must already end in
            // one. The path check comes first, so the disk is asked only about paths that pass it.
            // A rejected or absent file empties the field, even if an earlier line had set it.
            pFileCfg->csSplashScreenFile = CString(pszINIPath) + pszField1;
            if (!CINIFile::IsPackageRelativePath(pszKey, pszField1) ||
                GetFileAttributesA(pFileCfg->csSplashScreenFile) == INVALID_FILE_ATTRIBUTES)
                pFileCfg->csSplashScreenFile.Empty();
        }
    }
}

} // namespace

void CINIFile::GetFileCfgParms(FILE_CFG_PARMS* pFileCfgParms)
{
    LOG_SCOPE("CINIFile::GetFileCfgParms : m_szINIPath = %s", m_szINIPath);
    const BOOL b64BitOS = GetEnginePlatform().pfnIsOS64Bit();
    CStringList files;
    GetINIFileSet(m_szINIPath, files);
    // One list for the whole folder, walked again after each file: the last line of a key over all
    // files wins.
    KStringTripleList triples;
    // Example: the first file sets Setup32FileName to A and the second to B. The first walk stores
    // A, the second stores A again and then B, so B stays. Files without the section cause no
    // walk.
    for (POSITION pos = files.GetHeadPosition(); pos != NULL;) {
        CInf inf(files.GetNext(pos));
        if (inf.GetSectionTriples(INI_SECTION_FILECFG, &triples))
            ApplyFileCfgTriples(m_szINIPath, triples, pFileCfgParms, b64BitOS, _log);
    }
    _log.Exit("CINIFile::GetFileCfgParms");
}


void CINIFile::GetSplashScreenCfgParms(LPCSTR pszFolder, SPLASH_CFG* pSplashCfg)
{
    LOG_SCOPE("CINIFile::GetSplashScreenCfgParms : %s", pszFolder);
    struct SPLASH_KEY {
        LPCSTR pszKey;
        DWORD SPLASH_CFG::*pField;
        LPCSTR pszLogName;
    };
    static const SPLASH_KEY kSplashKeys[] = {
        {SPLASH_KEY_INSTALL, &SPLASH_CFG::dwDisplayInstallTimeOut, "dwDisplayInstallTimeOut"},
        {SPLASH_KEY_UPDATE, &SPLASH_CFG::dwDisplayUpgradeTimeOut, "dwDisplayUpgradeTimeOut"},
        {SPLASH_KEY_UNINSTALL, &SPLASH_CFG::dwDisplayUninstallTimeOut, "dwDisplayUninstallTimeOut"},
    };
    CStringList files;
    GetINIFileSet(pszFolder, files);
    KStringTripleList triples;
    for (POSITION pos = files.GetHeadPosition(); pos != NULL;) {
        CInf inf(files.GetNext(pos));
        if (!inf.GetSectionTriples(INI_SECTION_SPLASHSCREENCFG, &triples))
            continue;
        // The list also holds the lines of the files before, so their values are stored and logged
        // again before the newer lines replace them.
        for (KPOSITION tpos = triples.GetHeadPosition(); tpos != NULL;) {
            KStringTriple* pTriple = triples.GetNext(tpos);
            for (const SPLASH_KEY& key : kSplashKeys) {
                if (lstrcmpiA(pTriple->ksField0.GetText(), key.pszKey) != 0)
                    continue;
                pSplashCfg->*key.pField = SecondsToMilliseconds(pTriple->ksField1.GetText());
                _log.Detail("%s = %lu", key.pszLogName, pSplashCfg->*key.pField);
            }
        }
    }
}
