// The setup-parameters record: its construction, the defaults of a run, and the switch values
// that land in its fixed-size fields.
#include "foundation/setup/SetupParms.h"

#include "foundation/log/LogScope.h"

#include <cstring>

namespace {

// Fills a SETUP_PARMS record in stages: the constructor ends the two fixed text fields,
// ApplySetupParmsDefaults gives the starting values, and the switch setters then replace one field
// at a time. Writes of a path or key into a fixed field go through CopyToField, so a value that is
// too long is refused whole and the caller learns of it from a FALSE result and a failure line.
// The defaults overwrite their fields unconditionally and so have to be applied before the
// switches. GetStartedFromFolder only reads what the earlier steps left.
const char kISLogPathTail[] = "\\Temp\\SETUP.LOG";
const char kDefaultCertFileName[] = "telvoric.cer";
const char kDefaultProgramFileSubPath[] = "Telvoric";
const char kDefaultAltUninstallerFriendlyName[] = "Application";
const wchar_t kDefaultPromptPlugInDevice[] =
    L"USB Device not plugged in. Please plug in device to continue, or click Cancel to abort installation";

const DWORD kDefaultTimeOutMs = 180000;
const DWORD kDefaultUserDefineEnumDeviceToInstall = 239;
const DWORD kDefaultISResultCode = 1;
// Entry 0 of the progress icons is the device icon's.
const DWORD kDefaultIconFileCnt = 1;

// Copies pszValue into a fixed field only when it fits whole (a path or key cut short would name
// something else); false, with the field untouched, when it does not.
bool CopyToField(char* pszField, size_t cchField, LPCSTR pszValue)
{
    size_t nLen = strlen(pszValue);
    // The terminating zero needs a place too, so equality is already too long: a field of 260
    // takes 259 characters and refuses 260. pszValue must not be NULL, because strlen reads it
    // first.
    if (nLen >= cchField)
        return false;
    memcpy(pszField, pszValue, nLen + 1);
    return true;
}

void SetFileCfgDefaults(FILE_CFG_PARMS& fileCfg, BOOL b64BitOS)
{
    fileCfg.csSetup32FileName = "SETUP.EXE";
    fileCfg.csSetup64FileName = "SETUP64.EXE";
    // The one name here that depends on the bitness of Windows; the others are set the same way in
    // every run, with 32-bit and 64-bit names side by side.
    fileCfg.csEncodedDIFxFileName = b64BitOS ? "DIFAPI64.DLL" : "DIFAPI32.DLL";
    fileCfg.csNet3InstallFileName = "dotnetfx3setup.exe";
    fileCfg.csNet3Install32FileName = "dotnetfx3.exe";
    fileCfg.csNet3Install64FileName = "dotnetfx3_x64.exe";
}

void ClearLogCfg(LOG_CFG_PARMS& logCfg)
{
    logCfg.bL2Given = 0;
    logCfg.bISLogGiven = 0;
    logCfg.bDetailLog = 0;
    logCfg.bCommonAppDataLog = 0;
    logCfg.csLogFileName.Empty();
    logCfg.csLogCopyPath.Empty();
    logCfg.csISResultLogPath.Empty();
}

} // namespace

// Walks the name once and stops at the first character outside the set, a backslash among them, so
// the name cannot reach into a subkey. "A.B" passes; ".." fails because bOtherThanDot stays false,
// and so does an empty name, for which the loop never runs.
BOOL IsProdCodeName(LPCSTR pszProdCode)
{
    if (pszProdCode == NULL)
        return FALSE;
    bool bOtherThanDot = false;
    for (const char* p = pszProdCode; *p != '\0'; ++p) {
        char c = *p;
        bool bLetterOrDigit = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        // strchr would also find the terminating zero of its set, but the loop condition ends the
        // walk before c can be zero.
        if (!bLetterOrDigit && strchr("._-{}", c) == NULL)
            return FALSE;
        bOtherThanDot = bOtherThanDot || c != '.';
    }
    return bOtherThanDot ? TRUE : FALSE;
}

// The two character arrays have no initializer in the struct, so without these zeros they would
// hold indeterminate bytes, and the setters below print them in their log lines even when they
// refuse a value.
SETUP_PARMS::SETUP_PARMS()
    : lstServiceIniData(SETUP_PARMS_LIST_BLOCK_SIZE)
{
    szParmsRegKey[0] = '\0';
    szSetupSrcDir[0] = '\0';
}

BOOL ApplySetupParmsDefaults(SETUP_PARMS* pSetupParms, LPCSTR pszWindowsFolder,
                             LPCSTR pszProgramFolder, BOOL b64BitOS)
{
    LOG_SCOPE("ApplySetupParmsDefaults : pszWindowsFolder = %s, pszProgramFolder = %s, b64BitOS = %d",
              pszWindowsFolder, pszProgramFolder, b64BitOS);
    BOOL bRetVal = TRUE;
    SETUP_PARMS& sp = *pSetupParms;

    sp.dwMode = 0;
    sp.dwSetupConfig = 0;
    sp.dwSetupConfig3 = 0;
    sp.nRetVal = 0;
    sp.dwTimeOut = kDefaultTimeOutMs;
    sp.dwUserDefineEnumDeviceToInstall = kDefaultUserDefineEnumDeviceToInstall;

    CString csWindowsFolder = pszWindowsFolder;
    // The tail brings its own backslash, so "C:\Windows" and "C:\Windows\" both give
    // "C:\Windows\Temp\SETUP.LOG".
    csWindowsFolder.TrimRight('\\');
    sp.csISLogPath = csWindowsFolder + kISLogPathTail;

    sp.nISResultCode = kDefaultISResultCode;
    sp.dwFNameDeviceStatus = FNAME_DEVICE_STATUS_INSTALLED;
    SetFileCfgDefaults(sp.FileCfgParms, b64BitOS);
    sp.csCertFileName = kDefaultCertFileName;
    sp.csParentFilePath = SETUP_PARMS_NO_PARENT_FOLDERS;
    sp.sProgBarIconData.nIconFileCnt = kDefaultIconFileCnt;
    ClearLogCfg(sp.LogCfgParms);
    sp.hRootMutex = NULL;
    sp.hRootNoRQIMutex = NULL;
    // The result needs no test: the default key is a literal of 23 characters, far below the
    // field's limit.
    CopyToField(sp.szParmsRegKey, sizeof(sp.szParmsRegKey), DEFAULT_PARMS_REG_KEY);
    sp.FileCfgParms.csProgramFileSubPath = kDefaultProgramFileSubPath;
    sp.sAltUninstallerFileParms.csAltUninstallerFriendlyName = kDefaultAltUninstallerFriendlyName;
    sp.csPromptPlugInDevice = kDefaultPromptPlugInDevice;
    // The struct initializes these three to 0, which reads as INI_FLAG_OFF. They have to be set
    // here so that an absent switch can be told from one that is given as off.
    sp.nDisableLogging = INI_FLAG_NOT_GIVEN;
    sp.nDisableAppRollback = INI_FLAG_NOT_GIVEN;
    sp.nDisableInstallAppSection = INI_FLAG_NOT_GIVEN;
    sp.b64BitOS = b64BitOS ? 1 : 0;

    CString csProgramFolder = pszProgramFolder;
    // The empty test must come first, since the index would be -1 for an empty folder. An empty
    // folder becomes a lone backslash.
    if (csProgramFolder.IsEmpty() || csProgramFolder[csProgramFolder.GetLength() - 1] != '\\')
        csProgramFolder += '\\';
    // The length is judged with the backslash added: 259 characters without one grow to 260 and
    // are refused. CopyToField leaves the field as it was, so it is emptied here lest an earlier
    // folder survive. The other defaults stay applied although the result is FALSE.
    if (!CopyToField(sp.szSetupSrcDir, sizeof(sp.szSetupSrcDir), csProgramFolder)) {
        sp.szSetupSrcDir[0] = '\0';
        _log.Failure("ApplySetupParmsDefaults : the program folder does not fit szSetupSrcDir (%d characters)",
                     csProgramFolder.GetLength());
        bRetVal = FALSE;
    }

    _log.Exit("ApplySetupParmsDefaults : bRetVal = %d", bRetVal);
    return bRetVal;
}

// The tests run from empty to characters to length, and the copy in the last condition is itself
// the write, so the key has changed only when the final else is reached. The prefix takes 9 of the
// 259 characters: a code of 250 fits, one of 251 is refused.
BOOL SetParmsRegKeyFromProdCode(SETUP_PARMS* pSetupParms, LPCSTR pszProdCode)
{
    LOG_SCOPE("SetParmsRegKeyFromProdCode : pszProdCode = %s", pszProdCode ? pszProdCode : "(null)");
    BOOL bRetVal = FALSE;
    CString csKey = CString(PRODUCT_PARMS_REG_KEY_PREFIX) + pszProdCode;
    if (pszProdCode == NULL || *pszProdCode == '\0') {
        // "Software\" alone opens HKLM\Software itself.
        _log.Failure("SetParmsRegKeyFromProdCode : empty product code refused, szParmsRegKey stays %s",
                     pSetupParms->szParmsRegKey);
    } else if (!IsProdCodeName(pszProdCode)) {
        // It names a key that an uninstall deletes as a tree: one name, nothing that walks the tree.
        _log.Failure("SetParmsRegKeyFromProdCode : product code other than letters, digits and . _ - { } refused, szParmsRegKey stays %s",
                     pSetupParms->szParmsRegKey);
    } else if (!CopyToField(pSetupParms->szParmsRegKey, sizeof(pSetupParms->szParmsRegKey), csKey)) {
        _log.Failure("SetParmsRegKeyFromProdCode : key of %d characters refused, at most %d fit; szParmsRegKey stays %s",
                     csKey.GetLength(), (int)sizeof(pSetupParms->szParmsRegKey) - 1,
                     pSetupParms->szParmsRegKey);
    } else {
        bRetVal = TRUE;
    }
    _log.Exit("SetParmsRegKeyFromProdCode : bRetVal = %d, szParmsRegKey = %s", bRetVal,
              pSetupParms->szParmsRegKey);
    return bRetVal;
}

// Stores the folder exactly as given. Unlike ApplySetupParmsDefaults it adds no trailing
// backslash, so the text must already end in one where readers of szSetupSrcDir join a name to it.
BOOL SetSetupSrcDirFromSwitch(SETUP_PARMS* pSetupParms, LPCSTR pszFolder)
{
    LOG_SCOPE("SetSetupSrcDirFromSwitch : pszFolder = %s", pszFolder ? pszFolder : "(null)");
    BOOL bRetVal = FALSE;
    if (pszFolder == NULL || *pszFolder == '\0') {
        _log.Failure("SetSetupSrcDirFromSwitch : empty folder refused, szSetupSrcDir stays %s",
                     pSetupParms->szSetupSrcDir);
    } else if (!CopyToField(pSetupParms->szSetupSrcDir, sizeof(pSetupParms->szSetupSrcDir), pszFolder)) {
        // The casts match the %d of the format: strlen and sizeof give size_t, which is wider than
        // int in a 64-bit build.
        _log.Failure("SetSetupSrcDirFromSwitch : folder of %d characters refused, at most %d fit; szSetupSrcDir stays %s",
                     (int)strlen(pszFolder), (int)sizeof(pSetupParms->szSetupSrcDir) - 1,
                     pSetupParms->szSetupSrcDir);
    } else {
        bRetVal = TRUE;
    }
    _log.Exit("SetSetupSrcDirFromSwitch : bRetVal = %d, szSetupSrcDir = %s", bRetVal,
              pSetupParms->szSetupSrcDir);
    return bRetVal;
}

CString GetStartedFromFolder(const SETUP_PARMS& sp)
{
    // The explicit CString gives both branches one type. The choice is made anew at each call, so
    // a later change of szSetupSrcDir shows here only while csStartedFromFolder is empty.
    return sp.csStartedFromFolder.IsEmpty() ? CString(sp.szSetupSrcDir) : sp.csStartedFromFolder;
}
