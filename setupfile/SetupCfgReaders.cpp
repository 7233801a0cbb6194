// The setup INI files' configuration sections, read through the INF reader (so key names compare
// without regard to case and values are the INF reader's), except [FLAGS], which is read with the
// profile functions before anything else of the run is known.
#include "setupfile/SetupCfgReaders.h"

#include "device/inf/CInf.h"
#include "foundation/core/CAnsiToWide.h"
#include "foundation/core/LoadStringLang.h"
#include "foundation/files/FileList.h"
#include "foundation/log/LogScope.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Turns the INI files of one setup folder into setup parameters, file names, service records and
// flag values. Apart from the [FLAGS] reader, the readers list the folder through GetINIFileSet,
// open each file with CInf and go through the files in listing order. Plainly assigned fields take
// the value of a later file, bits are only added, switch texts pile up in the caller's command
// line and services are appended to a list. The single-name readers stop at the first file that
// has the key. The [FLAGS] reader also goes down into sub-folders and needs no setup record.
#define INI_FILE_PATTERN "*.INI"
#define INI_NAME_MARK ".INI"
#define SERVICE_LINE_KEY "Service"
#define SERVICE_START_WORD "start"
#define SERVICE_STOP_WORD "stop"
// The two %c take the double quotes round the name, so My Audio gives -FNAME="My Audio" and its
// blank does not split the switch. The leading space parts it from the switches before it.
#define FNAME_SWITCH_FORMAT " -FNAME=%c%s%c"

// The [FLAGS] section is read into a buffer of this size; a longer section is cut.
const DWORD kFlagsSectionSize = 1000;
// The flags that make a service line worth keeping: one of the moments it acts at.
const DWORD kServiceMomentFlags = SERVICE_INI_BEFOREINSTALLATION | SERVICE_INI_AFTERINSTALLATION |
                                  SERVICE_INI_BEFOREUNINSTALLATION | SERVICE_INI_AFTERUNINSTALLATION;

// The keys that only append a switch when present, in the order their switch texts are built.
struct PRESENCE_SWITCH_KEY {
    LPCSTR pszKey;
    LPCSTR pszSwitchText;
};
const PRESENCE_SWITCH_KEY kPresenceSwitchKeys[] = {
    {"DisableSplashScreenDlgBox", "-S1"},
    {"DisableInitialInstallProgBar", "-S2"},
    {"DisableInitialUninstallProgBar", "-S2"},
    {"DisableInitialInstallDlgBox", "-S3"},
    {"DisableInitialUninstallDlgBox", "-S3"},
    {"DisableInstallProgBar", "-S4"},
    {"DisableFinalInstallDlgBox", "-S5"},
    {"DisableFinalUninstallDlgBox", "-S5"},
    {"EnableStandardProgBar", "-PB0"},
    {"EnableBusyProgBar", "-PB1"},
    {"DisplaySuccessResultOnly", "-GDSO"},
};

// The prompt placeholders of USBDetectText and the user texts that replace them.
struct PROMPT_PLACEHOLDER {
    LPCSTR pszPlaceholder;
    // Looked up in hResInstance for the language of the setup parameters, not in the INI file.
    UINT uStringId;
};
const PROMPT_PLACEHOLDER kPromptPlaceholders[] = {
    {"%IDS_USB_PLUGIN_PROMPT_STR%", 55},
    {"%IDS_USB_TV_DONGLE_PROMPT_STR%", 56},
    {"%IDS_PLEASE_PLUG_IN_VIDEO_CONVERTER%", 62},
};

// [Service] field 3 words and their flags.
struct SERVICE_WORD {
    // Must be in upper case: it is searched with the case-sensitive strstr in a field that was
    // upper-cased first.
    LPCSTR pszWord;
    DWORD dwFlag;
};
const SERVICE_WORD kServiceWords[] = {
    {"WINDOWSSERVICE", SERVICE_INI_WINDOWSSERVICE},
    {"BEFOREINSTALLATION", SERVICE_INI_BEFOREINSTALLATION},
    {"AFTERINSTALLATION", SERVICE_INI_AFTERINSTALLATION},
    {"BEFOREUNINSTALLATION", SERVICE_INI_BEFOREUNINSTALLATION},
    {"AFTERUNINSTALLATION", SERVICE_INI_AFTERUNINSTALLATION},
};

// "=1": the value read as a decimal number equals 1.
bool IsOne(LPCSTR pszValue)
{
    // atol stops at the first character that is no digit, so "1", "01" and "1x" count as one,
    // while "10", "yes" and an empty value do not.
    return atol(pszValue) == 1;
}

// Takes out inner double quotes as well as the outer pair, so a name cannot break the quotes that
// FNAME_SWITCH_FORMAT puts round it.
CString Unquoted(LPCSTR pszValue)
{
    CString cs(pszValue);
    cs.Remove('"');
    return cs;
}

void TrimWide(std::wstring& ws)
{
    const wchar_t* kBlanks = L" \t\r\n";
    size_t nFirst = ws.find_first_not_of(kBlanks);
    // A text of blanks alone has no first character to keep and becomes empty. Otherwise the
    // length runs from the first to the last non-blank: two blanks, "ab" and one blank give 3 - 2
    // + 1 = 2 characters from position 2.
    ws = nFirst == std::wstring::npos ? std::wstring() : ws.substr(nFirst, ws.find_last_not_of(kBlanks) - nFirst + 1);
}

// Sets the plug-in prompt either from the INI text itself or, when the text holds a known
// placeholder, from the user text of that placeholder. The result is stored without double quotes
// and outer blanks.
void SetPromptPlugInDevice(LPCSTR pszValue, SETUP_PARMS* pSetupParms)
{
    CString csTest(pszValue);
    // The placeholders are written in upper case, so the search runs on an upper-cased copy while
    // the prompt itself keeps its case.
    csTest.MakeUpper();
    std::wstring wsPrompt = CAnsiToWide(pszValue).Get();
    for (const PROMPT_PLACEHOLDER& placeholder : kPromptPlaceholders) {
        // The first table row found in the value decides, as the loop breaks after it. The loaded
        // text replaces the whole value, not just the placeholder within it.
        if (csTest.Find(placeholder.pszPlaceholder) < 0)
            continue;
        wchar_t szText[LOAD_STRING_LANG_MAX_CHARS] = {};
        if (LoadStringLang((HMODULE)pSetupParms->hResInstance, placeholder.uStringId,
                           (WORD)pSetupParms->wLangID, szText) > 0)
            wsPrompt = szText;
        else
            wsPrompt = pSetupParms->csPromptPlugInDevice;  // no such text: the prompt stays as it was
        break;
    }
    std::wstring wsClean;
    for (wchar_t c : wsPrompt)
        if (c != L'"')
            wsClean += c;
    // Trimming comes after the quotes are gone, so blanks that stood just inside them are removed
    // too.
    TrimWide(wsClean);
    pSetupParms->csPromptPlugInDevice = wsClean;
}

// A program under the 32-bit Program Files folder is started from the native one.
void RedirectRunAtExit(SETUP_PARMS* pSetupParms)
{
    char szProgramFiles[MAX_PATH] = {};
    char szProgramW6432[MAX_PATH] = {};
    // If either variable cannot be read, the program path stays as it was.
    if (!GetEnvironmentVariableA("ProgramFiles", szProgramFiles, MAX_PATH) ||
        !GetEnvironmentVariableA("ProgramW6432", szProgramW6432, MAX_PATH))
        return;
    // Both texts are compared in upper case, since Find heeds case. The position found there is
    // then used in the path itself, which has the same length.
    CString csUpper = pSetupParms->csRunAtExit;
    csUpper.MakeUpper();
    CString csFolder(szProgramFiles);
    csFolder.MakeUpper();
    int nAt = csUpper.Find(csFolder);
    if (nAt < 0)
        return;
    // In a 32-bit process on 64-bit Windows, "C:\PROGRAM FILES (X86)\APP\A.EXE" becomes
    // "C:\Program Files\APP\A.EXE": the native folder, then what follows the matched one. In a
    // native process both variables name the same folder.
    pSetupParms->csRunAtExit = CString(szProgramW6432) + pSetupParms->csRunAtExit.Mid(nAt + csFolder.GetLength());
}

} // namespace

void GetINIFileSet(LPCSTR pszINIPath, CStringList& list)
{
    CString csPattern(pszINIPath);
    // Callers may pass the folder with or without its closing backslash. An empty path gets none,
    // so the pattern stays a bare "*.INI" and does not point to the root of the drive.
    if (!csPattern.IsEmpty() && csPattern[csPattern.GetLength() - 1] != '\\')
        csPattern += '\\';
    GetFileList(list, csPattern + INI_FILE_PATTERN, FALSE, TRUE, TRUE);
}

// Reads the keys one after the other, writes the record fields at once and gathers the switch
// texts in locals, which are joined to csCmdLine at the end. A key that is absent leaves its field
// alone, so values from an earlier section or file survive.
void GetYORSetupCfgSection(LPCSTR pszINIPath, LPCSTR pszFile, LPCSTR pszSection, CString& csCmdLine,
                           SETUP_PARMS* pSetupParms)
{
    SETUP_PARMS& sp = *pSetupParms;
    CInf inf(pszFile);
    if (!inf.IsOpen())
        return;
    CString csSwitches;
    CString csName;
    char szValue[INF_FIELD_SIZE] = {};
    // Both helpers fill the same szValue, so a value must be used up before the next lookup. They
    // differ only in the last argument: Upper is for paths and file names, AsWritten for numbers,
    // names and texts shown to the user.
    auto Upper = [&](LPCSTR pszKey) { return inf.GetKeyValueEx(pszSection, pszKey, szValue, 1, TRUE); };
    auto AsWritten = [&](LPCSTR pszKey) { return inf.GetKeyValueEx(pszSection, pszKey, szValue, 1, FALSE); };

    if (Upper("COMMAND_LINE"))
        csSwitches += CString(" ") + szValue;
    if (Upper("MainInfName"))
        sp.csMainInfName = szValue;
    // Presence alone counts here; the value is not looked at. Two keys with the same text, such as
    // the install and uninstall forms of -S3, add it twice if both are present.
    for (const PRESENCE_SWITCH_KEY& key : kPresenceSwitchKeys)
        if (AsWritten(key.pszKey))
            csSwitches += key.pszSwitchText;
    if (Upper("ZPMInstallPathAC97")) {
        // pszINIPath is joined without a separator, so it must end with a backslash: "C:\SETUP\"
        // and "AC97" give "C:\SETUP\AC97\".
        sp.csZPMInstallPathAC97 = CString(pszINIPath) + szValue + "\\";
        sp.csZPMInstallPathAC97.MakeUpper();
    }
    if (Upper("XJMInstallPathAC97")) {
        sp.csXJMInstallPathAC97 = CString(pszINIPath) + szValue + "\\";
        sp.csXJMInstallPathAC97.MakeUpper();
    }
    if (Upper("HDAudioBusQFEName"))
        sp.csHDAudioBusQFEName = szValue;
    if (Upper("HDAudioBusDriverName"))
        sp.csHDAudioBusDriverName = szValue;
    if (Upper("TlvrCrossCert"))
        sp.csCertFileName = szValue;
    // The key's presence sets the mode bit, whatever its value.
    if (AsWritten("MUP_ENABLE"))
        sp.dwMode |= MUP_MODE;
    if (AsWritten("EnableUpgradeUI") && IsOne(szValue))
        csSwitches += " -EUPGRADEUI";
    if (AsWritten("EnableReinstallUI") && IsOne(szValue))
        csSwitches += " -EREINSTALLUI";
    if (AsWritten("DisplayEULA") && IsOne(szValue))
        sp.dwSetupConfig |= DISPLAY_EULA;
    if (AsWritten("USBDetectText"))
        SetPromptPlugInDevice(szValue, pSetupParms);
    if (AsWritten("SSE")) {
        // The bit tells a given value of 0 apart from a key that is absent, which dwSSEValue alone
        // could not do.
        sp.dwSetupConfig |= SSE_GIVEN;
        sp.dwSSEValue = (DWORD)atol(szValue);
    }
    if (AsWritten("DUNINSTALLER") && IsOne(szValue))
        csSwitches += " -DUNINSTALLER";
    if (AsWritten("AudioSrvWA") && IsOne(szValue))
        sp.dwWAFlags |= WA_AUDIO_SRV;
    if (AsWritten("USBFriendlyNameWA") && IsOne(szValue))
        sp.dwWAFlags |= WA_USB_FRIENDLY_NAME;
    // Kept apart from csSwitches because those are upper-cased below, and the name has to keep its
    // own case.
    if (AsWritten("FriendlyName"))
        csName.Format(FNAME_SWITCH_FORMAT, '"', Unquoted(szValue).GetString(), '"');
    if (AsWritten("PreInstallFriendlyName"))
        sp.csPreInstallFriendlyName = Unquoted(szValue);
    if (AsWritten("YORNAME")) {
        sp.csYORName = Unquoted(szValue);
        // Set even when the name is empty after its quotes are removed, so it records that the key
        // was there, not that it held text.
        sp.bYORNameGiven = 1;
    }
    if (AsWritten("ReturnCodeSuccessOrFailureOnly") && IsOne(szValue))
        sp.dwSetupConfig |= RETURN_SUCCESS_OR_FAILURE_ONLY;
    if (AsWritten("ZbYORExtSvc"))
        sp.dwZbYORExtSvc = (DWORD)atol(szValue);
    if (AsWritten("MMDeviceSpkrMicWA"))
        sp.dwSetupConfig3 |= MMDEVICE_SPKR_MIC_WA;
    // The path is trimmed before RedirectRunAtExit works on it. The redirection is left out on
    // 32-bit Windows, which has just one Program Files folder.
    if (Upper("LaunchAppAfterInstallCompleted")) {
        sp.csRunAtExit = szValue;
        sp.csRunAtExit.Trim();
        if (sp.b64BitOS)
            RedirectRunAtExit(pSetupParms);
    }

    // Only the command line is skipped here; the record fields set above stay set.
    if (csSwitches.IsEmpty() && csName.IsEmpty())
        return;
    if (!csSwitches.IsEmpty() && csSwitches[0] == '"')
        csSwitches.Delete(0, 1);
    if (!csSwitches.IsEmpty() && csSwitches[csSwitches.GetLength() - 1] == '"')
        csSwitches.Delete(csSwitches.GetLength() - 1, 1);
    csSwitches.Trim();
    // Must come before csName is added, or the friendly name would be upper-cased along with the
    // switches.
    csSwitches.MakeUpper();
    csCmdLine += csSwitches;
    csCmdLine += csName;
}

void GetYORSetupCfgParms(LPCSTR pszINIPath, CString& csCmdLine, SETUP_PARMS* pSetupParms)
{
    LOG_SCOPE("CINIFile::GetYORSetupCfgParms : m_szINIPath = %s", pszINIPath);
    CStringList files;
    GetINIFileSet(pszINIPath, files);
    for (POSITION pos = files.GetHeadPosition(); pos != NULL;) {
        const CString& csFile = files.GetNext(pos);
        // The general section goes first so that the 64-bit section of the same file can override
        // its fields. Bits set by the first cannot be cleared by the second, and the switches of
        // both end up in csCmdLine.
        GetYORSetupCfgSection(pszINIPath, csFile, INI_SECTION_YORSETUPCFG, csCmdLine, pSetupParms);
        if (pSetupParms->b64BitOS)
            GetYORSetupCfgSection(pszINIPath, csFile, INI_SECTION_YORSETUPCFG_AMD64, csCmdLine, pSetupParms);
    }
    _log.Exit("CINIFile::GetYORSetupCfgParms : csCmdLine = %s", csCmdLine.GetString());
}

namespace {

// The first file of the folder whose [YORSetupCfg] has the key gives its value as written.
BOOL GetFirstYORSetupCfgValue(LPCSTR pszFolder, LPCSTR pszKey, CString& csValue)
{
    CStringList files;
    GetINIFileSet(pszFolder, files);
    for (POSITION pos = files.GetHeadPosition(); pos != NULL;) {
        CInf inf(files.GetNext(pos));
        char szValue[INF_FIELD_SIZE] = {};
        if (inf.GetKeyValueEx(INI_SECTION_YORSETUPCFG, pszKey, szValue, 1, FALSE)) {
            csValue = szValue;
            return TRUE;
        }
    }
    return FALSE;
}

} // namespace

void GetFriendlyName(LPCSTR pszFolder, SETUP_PARMS* pSetupParms)
{
    LOG_SCOPE("CINIFile::GetFriendlyName : %s", pszFolder);
    CString csValue;
    if (GetFirstYORSetupCfgValue(pszFolder, "FriendlyName", csValue))
        pSetupParms->csFriendlyName = csValue;
    _log.Exit("CINIFile::GetFriendlyName : csFriendlyName = %s", pSetupParms->csFriendlyName.GetString());
}

// Fills the same two fields as the YORNAME key in GetYORSetupCfgSection, which removes the quotes;
// whichever runs last decides the name.
void GetYORName(LPCSTR pszFolder, SETUP_PARMS* pSetupParms)
{
    LOG_SCOPE("CINIFile::GetYORName : %s", pszFolder);
    CString csValue;
    if (GetFirstYORSetupCfgValue(pszFolder, "YORNAME", csValue)) {
        pSetupParms->csYORName = csValue;
        pSetupParms->bYORNameGiven = 1;
        _log.Detail("CINIFile::GetYORName %s", csValue.GetString());
    }
    _log.Exit("CINIFile::GetYORName");
}

namespace {

// Applies every triple of the list to the file names; later triples overwrite earlier ones.
void ApplyFileCfgTriples(LPCSTR pszINIPath, KStringTripleList& triples, FILE_CFG_PARMS* pFileCfg, BOOL b64BitOS,
                         CLogScope& _log)
{
    struct FILE_CFG_KEY {
        LPCSTR pszKey;
        CString FILE_CFG_PARMS::*pField;
        LPCSTR pszLogName;
    };
    // Built on each call because the DIFx row depends on b64BitOS: only the key of the running
    // system's width is matched, and the other one is ignored. Each row ties a key to the member
    // it fills.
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
            pFileCfg->*key.pField = pszField1;
            // A row without a log name still sets its field, just without a log entry.
            if (key.pszLogName)
                _log.Detail("FileCfgParms->%s = %s", key.pszLogName, pszField1);
        }
        // Handled outside the table because this line carries a second value: field 2, read as a
        // decimal number, gives the flags. They are logged in hexadecimal, so 16 shows as 10.
        if (lstrcmpiA(pszKey, "Setup64FileName") == 0) {
            pFileCfg->csSetup64FileName = pszField1;
            pFileCfg->dwSetup64FileNameFlags = (DWORD)atol(pTriple->ksField2.GetText());
            _log.Detail("FileCfgParms->csSetup64FileName = %s, FileCfgParms->dwSetup64FileNameFlags = %x", pszField1,
                        (unsigned)pFileCfg->dwSetup64FileNameFlags);
        }
        if (lstrcmpiA(pszKey, "SplashScreenFile") == 0) {
            // The path is stored only if the file exists. A later line that names a missing file
            // empties the field, even if an earlier line had set a good one. pszINIPath must end
            // with a backslash here, though GetINIFileSet would do without.
            pFileCfg->csSplashScreenFile = CString(pszINIPath) + pszField1;
            if (GetFileAttributesA(pFileCfg->csSplashScreenFile) == INVALID_FILE_ATTRIBUTES)
                pFileCfg->csSplashScreenFile.Empty();
        }
    }
}

} // namespace

void GetFileCfgParms(LPCSTR pszINIPath, FILE_CFG_PARMS* pFileCfgParms, BOOL b64BitOS)
{
    LOG_SCOPE("CINIFile::GetFileCfgParms : m_szINIPath = %s", pszINIPath);
    CStringList files;
    GetINIFileSet(pszINIPath, files);
    // One list for the whole folder, walked again after each file: the last line of a key over all
    // files wins.
    KStringTripleList triples;
    for (POSITION pos = files.GetHeadPosition(); pos != NULL;) {
        CInf inf(files.GetNext(pos));
        if (inf.GetSectionTriples(INI_SECTION_FILECFG, &triples))
            ApplyFileCfgTriples(pszINIPath, triples, pFileCfgParms, b64BitOS, _log);
    }
    _log.Exit("CINIFile::GetFileCfgParms");
}

void GetServiceCfgParms(LPCSTR pszINIPath, SETUP_PARMS* pSetupParms)
{
    LOG_SCOPE("CINIFile::GetServiceCfgParms : m_szINIPath = %s", pszINIPath);
    CStringList files;
    GetINIFileSet(pszINIPath, files);
    _SERVICE_INI_DATA service;
    for (POSITION pos = files.GetHeadPosition(); pos != NULL;) {
        CInf inf(files.GetNext(pos));
        char szField[INF_FIELD_SIZE];
        // k counts the "Service" lines of the section, and the first k without a field 1 ends the
        // file. Lines skipped by continue still advance k.
        for (DWORD k = 0; inf.GetLineFieldWhere(INI_SECTION_SERVICE, SERVICE_LINE_KEY, 0, szField, 1, k); ++k) {
            service.csServiceName = szField;
            // The record is reused for every line, so the flags must start from zero or those of
            // the previous line would leak in.
            service.dwServiceFlags = 0;
            if (!inf.GetLineFieldWhere(INI_SECTION_SERVICE, SERVICE_LINE_KEY, 0, szField, 2, k))
                continue;
            if (lstrcmpiA(szField, SERVICE_START_WORD) == 0)
                service.dwServiceFlags = SERVICE_INI_START;
            else if (lstrcmpiA(szField, SERVICE_STOP_WORD) == 0)
                service.dwServiceFlags = SERVICE_INI_STOP;
            else
                continue;
            if (!inf.GetLineFieldWhere(INI_SECTION_SERVICE, SERVICE_LINE_KEY, 0, szField, 3, k))
                continue;
            CharUpperA(szField);
            // Field 3 may hold several words in any order and with any separator, as each is
            // searched for on its own. "stop" with "WindowsService|BeforeInstallation" gives the
            // stop, Windows service and before-installation flags. BEFOREINSTALLATION does not
            // match inside BEFOREUNINSTALLATION, so the install and uninstall moments stay
            // distinct.
            for (const SERVICE_WORD& word : kServiceWords)
                if (strstr(szField, word.pszWord) != NULL)
                    service.dwServiceFlags |= word.dwFlag;
            // A line that names only WINDOWSSERVICE has no moment to act at and is dropped.
            if (service.dwServiceFlags & kServiceMomentFlags) {
                pSetupParms->lstServiceIniData.AddTail(service);
                _log.Detail("Service %s : dwServiceFlags = %x", service.csServiceName.GetString(),
                            (unsigned)service.dwServiceFlags);
            }
        }
    }
    _log.Exit("CINIFile::GetServiceCfgParms : count = %d", pSetupParms->lstServiceIniData.GetCount());
}

void GetFlagsSectionParms(LPCSTR pszFolder, DWORD adwFlags[INI_FLAGS_COUNT])
{
    // The order must match the INI_FLAGS_ enum, because the index found here is the index written
    // in adwFlags.
    static const LPCSTR kFlagKeys[INI_FLAGS_COUNT] = {"DISABLE_APPROLLBACK", "DISABLE_LOGGING",
                                                      "DISABLE_INSTALLAPP_SECTION"};
    for (int i = 0; i < INI_FLAGS_COUNT; ++i)
        adwFlags[i] = INI_FLAG_NOT_GIVEN;
    CStringList files;
    GetFileList(files, CString(pszFolder) + "\\*.*", TRUE, TRUE, TRUE);
    for (POSITION pos = files.GetHeadPosition(); pos != NULL;) {
        const CString& csFile = files.GetNext(pos);
        if (csFile.Find(INI_NAME_MARK) < 0)
            continue;
        char szSection[kFlagsSectionSize] = {};
        if (GetPrivateProfileSectionA(INI_SECTION_FLAGS, szSection, kFlagsSectionSize, csFile) == 0)
            continue;
        // The section arrives as strings that each end in a zero, with an empty string after the
        // last one, which ends the loop.
        for (const char* pszEntry = szSection; *pszEntry != '\0'; pszEntry += strlen(pszEntry) + 1) {
            const char* pszEquals = strchr(pszEntry, '=');
            if (pszEquals == NULL)
                continue;
            CString csKey(pszEntry, (int)(pszEquals - pszEntry));
            const char* pszValue = pszEquals + 1;
            while (*pszValue == ' ' || *pszValue == '\t')
                ++pszValue;
            // Only the first digit counts: "1" and "10" both give 1. Text that starts with no
            // digit, or an empty value, gives 0, which differs from a key that is not given.
            DWORD dwValue = (*pszValue >= '0' && *pszValue <= '9') ? (DWORD)(*pszValue - '0') : 0;
            for (int i = 0; i < INI_FLAGS_COUNT; ++i)
                if (csKey.CompareNoCase(kFlagKeys[i]) == 0)
                    adwFlags[i] = dwValue;
        }
    }
}
