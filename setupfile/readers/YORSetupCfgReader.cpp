// [YORSetupCfg] (and on 64-bit Windows [YORSetupCfg.NTAMD64]) of the setup INI files: keys that
// become switch text on the run's command line, and keys that set record fields and bits.
#include "setupfile/facade/CINIFile.h"

#include "device/inf/CInf.h"
#include "foundation/core/CAnsiToWide.h"
#include "foundation/core/LoadStringLang.h"
#include "foundation/log/LogScope.h"
#include "setupfile/engine/EnginePlatform.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Reads the setup section of each INI file in the package folder and spreads its keys over two
// outputs: switch text appended to the caller's command line, and fields and bits of SETUP_PARMS.
// GetYORSetupCfgParms walks the files and calls GetYORSetupCfgSection once per section, with the
// 64-bit section after the plain one. Fields are overwritten by later sections, while switches and
// bits only accumulate. The helpers above the readers clean up values, resolve the plug-in prompt
// and redirect the program run at exit.
#define FNAME_SWITCH_FORMAT " -FNAME=%c%s%c"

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
    UINT uStringId;
};
// The placeholders must be in capitals, because they are searched for in an upper-case copy of the
// value. Earlier rows win when a value holds more than one.
const PROMPT_PLACEHOLDER kPromptPlaceholders[] = {
    {"%IDS_USB_PLUGIN_PROMPT_STR%", 55},
    {"%IDS_USB_TV_DONGLE_PROMPT_STR%", 56},
    {"%IDS_PLEASE_PLUG_IN_VIDEO_CONVERTER%", 62},
};

// "=1": the value read as a decimal number equals 1.
bool IsOne(LPCSTR pszValue)
{
    // atol stops at the first character that is not a digit, so "1" and "01" pass, while "yes" and
    // a quoted "1" read as 0 and fail.
    return atol(pszValue) == 1;
}

// Removes every double quote, not just an outer pair, so callers can add their own quotes without
// nesting them.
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
    // Text of blanks only must be caught here, since substr with npos would throw. For " ab " the
    // first kept index is 1 and the last is 2, so 2 - 1 + 1 = 2 characters remain.
    ws = nFirst == std::wstring::npos ? std::wstring() : ws.substr(nFirst, ws.find_last_not_of(kBlanks) - nFirst + 1);
}

void SetPromptPlugInDevice(LPCSTR pszValue, SETUP_PARMS* pSetupParms)
{
    CString csTest(pszValue);
    csTest.MakeUpper();
    std::wstring wsPrompt = CAnsiToWide(pszValue).Get();
    for (const PROMPT_PLACEHOLDER& placeholder : kPromptPlaceholders) {
        // A match replaces the whole value, not just the placeholder inside it. A value without a
        // placeholder is used as the prompt text itself.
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
    // as well.
    TrimWide(wsClean);
    pSetupParms->csPromptPlugInDevice = wsClean;
}

// A program under the 32-bit Program Files folder is started from the native one; without both
// folders nothing is rewritten.
void RedirectRunAtExit(SETUP_PARMS* pSetupParms)
{
    char szProgramFiles[MAX_PATH] = {};
    char szProgramW6432[MAX_PATH] = {};
    if (!GetEnginePlatform().pfnGetProgramFilesFolders(szProgramFiles, szProgramW6432))
        return;
    // Only this copy is put in capitals, to find the folder in any case; the offset found in it is
    // then used on the original text, which keeps its own case.
    CString csUpper = pSetupParms->csRunAtExit;
    csUpper.MakeUpper();
    CString csFolder(szProgramFiles);
    csFolder.MakeUpper();
    int nAt = csUpper.Find(csFolder);
    if (nAt < 0)
        return;
    // With the folders C:\Program Files (x86) and C:\Program Files, the first is 22 characters
    // long, so C:\Program Files (x86)\App\a.exe keeps \App\a.exe and becomes C:\Program
    // Files\App\a.exe.
    pSetupParms->csRunAtExit = CString(szProgramW6432) + pSetupParms->csRunAtExit.Mid(nAt + csFolder.GetLength());
}

} // namespace

void CINIFile::GetYORSetupCfgSection(LPCSTR pszFile, LPCSTR pszSection, CString& csCmdLine,
                                     SETUP_PARMS* pSetupParms)
{
    LPCSTR pszINIPath = m_szINIPath;
    SETUP_PARMS& sp = *pSetupParms;
    CInf inf(pszFile);
    if (!inf.IsOpen())
        return;
    CString csSwitches;
    CString csName;
    // One buffer serves all the reads below, so each value must be used or copied before the next
    // key is asked for.
    char szValue[INF_FIELD_SIZE] = {};
    auto Upper = [&](LPCSTR pszKey) { return inf.GetKeyValueEx(pszSection, pszKey, szValue, 1, TRUE); };
    auto AsWritten = [&](LPCSTR pszKey) { return inf.GetKeyValueEx(pszSection, pszKey, szValue, 1, FALSE); };

    if (Upper("COMMAND_LINE"))
        csSwitches += CString(" ") + szValue;
    if (Upper("MainInfName"))
        sp.csMainInfName = szValue;
    // Only the presence of the key counts: a value of 0 adds the switch just as 1 does, unlike the
    // keys tested with IsOne.
    for (const PRESENCE_SWITCH_KEY& key : kPresenceSwitchKeys)
        if (AsWritten(key.pszKey))
            csSwitches += key.pszSwitchText;
    if (Upper("ZPMInstallPathAC97") && IsPackageRelativePath("ZPMInstallPathAC97", szValue)) {
        sp.csZPMInstallPathAC97 = CString(pszINIPath) + szValue + "\\";
        sp.csZPMInstallPathAC97.MakeUpper();
    }
    if (Upper("XJMInstallPathAC97") && IsPackageRelativePath("XJMInstallPathAC97", szValue)) {
        sp.csXJMInstallPathAC97 = CString(pszINIPath) + szValue + "\\";
        sp.csXJMInstallPathAC97.MakeUpper();
    }
    if (Upper("HDAudioBusQFEName"))
        sp.csHDAudioBusQFEName = szValue;
    if (Upper("HDAudioBusDriverName"))
        sp.csHDAudioBusDriverName = szValue;
    if (Upper("TlvrCrossCert"))
        sp.csCertFileName = szValue;
    if (AsWritten("MUP_ENABLE"))
        sp.dwMode |= MUP_MODE;
    if (AsWritten("EnableUpgradeUI") && IsOne(szValue))
        csSwitches += " -EUPGRADEUI";
    if (AsWritten("EnableReinstallUI") && IsOne(szValue))
        csSwitches += " -EREINSTALLUI";
    // This bit and the other flag bits here are only ever set, so a 0 in a later file does not
    // undo a 1 from an earlier one.
    if (AsWritten("DisplayEULA") && IsOne(szValue))
        sp.dwSetupConfig |= DISPLAY_EULA;
    if (AsWritten("USBDetectText"))
        SetPromptPlugInDevice(szValue, pSetupParms);
    // The separate bit lets a reader of the record tell a given value of 0 from a missing key.
    if (AsWritten("SSE")) {
        sp.dwSetupConfig |= SSE_GIVEN;
        sp.dwSSEValue = (DWORD)atol(szValue);
    }
    if (AsWritten("DUNINSTALLER") && IsOne(szValue))
        csSwitches += " -DUNINSTALLER";
    if (AsWritten("AudioSrvWA") && IsOne(szValue))
        sp.dwWAFlags |= WA_AUDIO_SRV;
    if (AsWritten("USBFriendlyNameWA") && IsOne(szValue))
        sp.dwWAFlags |= WA_USB_FRIENDLY_NAME;
    // Inner quotes are dropped before one pair is put around the name: Foo "Bar" becomes
    // -FNAME="Foo Bar".
    if (AsWritten("FriendlyName"))
        csName.Format(FNAME_SWITCH_FORMAT, '"', Unquoted(szValue).GetString(), '"');
    if (AsWritten("PreInstallFriendlyName"))
        sp.csPreInstallFriendlyName = Unquoted(szValue);
    if (AsWritten("YORNAME")) {
        sp.csYORName = Unquoted(szValue);
        sp.bYORNameGiven = 1;
    }
    if (AsWritten("ReturnCodeSuccessOrFailureOnly") && IsOne(szValue))
        sp.dwSetupConfig |= RETURN_SUCCESS_OR_FAILURE_ONLY;
    if (AsWritten("ZbYORExtSvc"))
        sp.dwZbYORExtSvc = (DWORD)atol(szValue);
    if (AsWritten("MMDeviceSpkrMicWA"))
        sp.dwSetupConfig3 |= MMDEVICE_SPKR_MIC_WA;
    if (Upper("LaunchAppAfterInstallCompleted")) {
        sp.csRunAtExit = szValue;
        sp.csRunAtExit.Trim();
        if (GetEnginePlatform().pfnIsOS64Bit())
            RedirectRunAtExit(pSetupParms);
    }

    // Without switches or a name the command line stays untouched; the record fields set above are
    // kept all the same.
    if (csSwitches.IsEmpty() && csName.IsEmpty())
        return;
    if (!csSwitches.IsEmpty() && csSwitches[0] == '"')
        csSwitches.Delete(0, 1);
    if (!csSwitches.IsEmpty() && csSwitches[csSwitches.GetLength() - 1] == '"')
        csSwitches.Delete(csSwitches.GetLength() - 1, 1);
    csSwitches.Trim();
    csSwitches.MakeUpper();
    csCmdLine += csSwitches;
    // The name is added after MakeUpper has run on the switches, so it keeps the case written in
    // the INI file.
    csCmdLine += csName;
}

void CINIFile::GetYORSetupCfgParms(CString& csCmdLine, SETUP_PARMS* pSetupParms)
{
    LOG_SCOPE("CINIFile::GetYORSetupCfgParms : m_szINIPath = %s", m_szINIPath);
    const BOOL b64BitOS = GetEnginePlatform().pfnIsOS64Bit();
    CStringList files;
    GetINIFileSet(m_szINIPath, files);
    for (POSITION pos = files.GetHeadPosition(); pos != NULL;) {
        const CString& csFile = files.GetNext(pos);
        GetYORSetupCfgSection(csFile, INI_SECTION_YORSETUPCFG, csCmdLine, pSetupParms);
        // Read second, so on 64-bit Windows a field given in both sections ends with the value
        // from this one, and its switches follow those of the plain section.
        if (b64BitOS)
            GetYORSetupCfgSection(csFile, INI_SECTION_YORSETUPCFG_AMD64, csCmdLine, pSetupParms);
    }
    _log.Exit("CINIFile::GetYORSetupCfgParms : csCmdLine = %s", csCmdLine.GetString());
}

