// What the configuration switches do beyond setting bits and texts: one function per switch
// whose effect the table cannot say by itself.
#include "app/cmdline/ConfigSwitchEffects.h"

#include "app/CSetupApp.h"
#include "foundation/core/Conversions.h"
#include "foundation/core/OwnedHandles.h"
#include "foundation/log/LogScope.h"
#include "foundation/system/MachineSensing.h"
#include "foundation/system/MarkerMutexes.h"

#include <cstdlib>

namespace config_switch {

#define EXTRACT_DEFAULT_FOLDER "Setup"
#define EXTRACT_ALL_DEFAULT_FOLDER "setup"
#define EXTRACT_RAW_VALUE "RAW"
#define EXTRACT_RAW_FOLDER "raw"
#define PREINSTALL_FORCE_VALUE "force"
#define L2_NO_DETAIL_VALUE "nodetail"
#define L2_DEFAULT_SWITCH " -L2=detail"
#define L2_SWITCH_TEXT "-L2"
#define SILENT_SUCCESS_OR_FAILURE_VALUE "0"
#define DUNINSTALLER_SWITCH_TEXT " -DUNINSTALLER"
#define UTIL_STATUS_WINDOW "UtilStatus"
#define DQVAUDIOSVC_MUTEX_NAME "Global\\YOR_DQVAUDIOSVC"
// Device IDs that name a device rather than an application: an uninstall by them is not one in
// application mode.
const char* const kDeviceIdMarks[] = {".INF", "VEN_", "SUBSYS_", "VID_", "PID_"};
const DWORD kSecondsToMs = 1000;

static SETUP_PARMS& Parms(CSetupApp& app)
{
    return app.m_SetupParms;
}

// The text up to the first comma, trimmed.
static CString FirstPart(const CString& csValue)
{
    int nComma = csValue.Find(',');
    CString cs = nComma < 0 ? csValue : csValue.Left(nComma);
    cs.Trim();
    return cs;
}

// A pre-install switch's value: the word "force" or another, then a comma and a number that the
// install engine's stages read. A forced stage with bit 0 of the number shows its interface.
static bool IsForcedPreInstall(CSetupApp& app, const CString& csValue, bool bMayShowInterface)
{
    SETUP_PARMS& sp = Parms(app);
    int nComma = csValue.Find(',');
    CString csNumber = nComma < 0 ? CString() : csValue.Mid(nComma + 1);
    csNumber.Trim();
    if (!csNumber.IsEmpty())
        sp.nPreInstallValue = ConvertStrToNum(csNumber);
    bool bForced = FirstPart(csValue).CompareNoCase(PREINSTALL_FORCE_VALUE) == 0;
    if (bForced && bMayShowInterface && !csNumber.IsEmpty() && (sp.nPreInstallValue & 1))
        app.m_bPreInstallShowsInterface = TRUE;
    return bForced;
}

// The switch " -NAME" with the value in double quotes, for the child instances' command line. The
// line already holds the switch as this run was given it: that text goes, so that a child reads
// the name once, quoted.
static void AppendQuotedSwitch(CSetupApp& app, LPCSTR pszName, const CString& csValue)
{
    CString& csLine = Parms(app).csCmdLine;
    CString csGiven;
    app.GetSwitchValue(csLine, pszName, SWITCH_VALUE_OPTIONAL, csGiven, TRUE);
    csLine += CString(" -") + pszName + "=\"" + csValue + "\"";
}

void ApplyCalledByIS(CSetupApp& app, CString&, const CString&)
{
    app.m_csStartupMessages[STARTUP_MSG_CALLED_BY_IS] = "CALLED_BY_INSTALLSHIELD";
}

void ApplyProgBar(CSetupApp& app, CString&, const CString& csValue)
{
    CProgBarData& progBar = Parms(app).m_ProgBarData;
    int nComma = csValue.Find(',');
    progBar.m_dwStage = (DWORD)atol(nComma < 0 ? csValue.GetString() : csValue.Left(nComma).GetString());
    progBar.m_nProgBarCnt = nComma < 0 ? 0 : (DWORD)atol(csValue.Mid(nComma + 1));
}

void ApplyLangId(CSetupApp& app, CString&, const CString& csValue)
{
    Parms(app).wLangID = ConvertStrToNum(csValue);
}

void ApplyYORName(CSetupApp& app, CString&, const CString& csValue)
{
    LOG_SCOPE("CSetupApp::GetSetupConfigInfo");
    _log.Detail("ParseOutVariable YORName %s", csValue.GetString());
    AppendQuotedSwitch(app, "YORNAME", csValue);
    Parms(app).bYORNameGiven = 1;
}

void ApplyDisableDIFx(CSetupApp&, CString&, const CString&)
{
    LOG_SCOPE("CSetupApp::GetSetupConfigInfo");
    _log.Detail("Set to DO_DISABLE_DIFX_INSTALL");
}

void ApplyDetectUSB(CSetupApp& app, CString&, const CString&)
{
    if (Parms(app).dwSetupConfig & CALLED_BY_INSTALLSHIELD)
        app.DetermineISSrcDirPath();
}

// A target the user names: as it is, but in a run from the program's copy a relative one lies in
// the folder the user started the program from (the copy's own folder goes when it ends).
CString ExtractTarget(const SETUP_PARMS& sp, const CString& csValue)
{
    if (sp.csStartedFromFolder.IsEmpty() || csValue.Find(':') >= 0 || csValue[0] == '\\')
        return csValue;
    return sp.csStartedFromFolder + csValue;
}

void ApplyExtractAll(CSetupApp& app, CString&, const CString& csValue)
{
    SETUP_PARMS& sp = Parms(app);
    if (!csValue.IsEmpty())
        sp.csExtractDriversPath = ExtractTarget(sp, csValue);
    else if (!sp.csISSrcDirPath.IsEmpty())
        sp.csExtractDriversPath = sp.csISSrcDirPath + "\\" + EXTRACT_ALL_DEFAULT_FOLDER;
    else
        sp.csExtractDriversPath = GetStartedFromFolder(sp) + EXTRACT_ALL_DEFAULT_FOLDER;
}

void ApplyExtract(CSetupApp& app, CString&, const CString& csValue)
{
    SETUP_PARMS& sp = Parms(app);
    if (csValue.IsEmpty()) {
        sp.csExtractDriversPath = GetStartedFromFolder(sp) + EXTRACT_DEFAULT_FOLDER;
    } else if (csValue.CompareNoCase(EXTRACT_RAW_VALUE) == 0) {
        sp.csExtractDriversPath = GetStartedFromFolder(sp) + EXTRACT_RAW_FOLDER;
        sp.dwSetupConfig3 |= EXTRACT_RAW;
    } else {
        sp.csExtractDriversPath = ExtractTarget(sp, csValue);
    }
}

void ApplyDUninstaller(CSetupApp& app, CString&, const CString&)
{
    Parms(app).csCmdLine += DUNINSTALLER_SWITCH_TEXT;
}

void ApplyDQVAudioSvc(CSetupApp& app, CString&, const CString&)
{
    if (app.m_hDQVAudioSvcMutex.IsValid())
        return;
    LOG_SCOPE("ApplyDQVAudioSvc");
    MARKER_MUTEX_TRUST eFound = MARKER_MUTEX_NOT_FOUND;
    CKernelHandle hMarker(CreateMarkerMutex(DQVAUDIOSVC_MUTEX_NAME, eFound));
    // Holding a marker someone else made would keep their object alive for them: it is left alone.
    if (eFound != MARKER_MUTEX_NOT_FOUND && eFound != MARKER_MUTEX_TRUSTED) {
        _log.Failure("the mutex %s exists and %s: not used", DQVAUDIOSVC_MUTEX_NAME, MarkerMutexTrustReason(eFound));
        return;
    }
    app.m_hDQVAudioSvcMutex.Reset(hMarker.Release());
}

void ApplyFriendlyName(CSetupApp& app, CString&, const CString& csValue)
{
    AppendQuotedSwitch(app, "FNAME", csValue);
}

void ApplyInstallCert(CSetupApp& app, CString&, const CString& csValue)
{
    DWORD n = (DWORD)atol(csValue);
    Parms(app).dwInstallCertMode |= n & (INSTALL_CERT_ADD | INSTALL_CERT_NO_CATALOG_MATCH);
}

// "C", "B": the value, or "ALL" when the switch is absent.
static void ReadUninstallFilter(CSetupApp& app, CString& csCmdLine, LPCSTR pszName, CString& csField)
{
    CString csValue;
    csField = app.GetSwitchValue(csCmdLine, pszName, SWITCH_VALUE_ALL_IF_EMPTY, csValue, TRUE) ? csValue
                                                                                               : SWITCH_VALUE_ALL;
}

void ReadClassType(CSetupApp& app, CString& csCmdLine)
{
    ReadUninstallFilter(app, csCmdLine, "C", Parms(app).csUninstallClassType);
}

void ReadBusType(CSetupApp& app, CString& csCmdLine)
{
    ReadUninstallFilter(app, csCmdLine, "B", Parms(app).csUninstallBusType);
}

void ReadDeviceId(CSetupApp& app, CString& csCmdLine)
{
    SETUP_PARMS& sp = Parms(app);
    CString csValue;
    if (!app.GetSwitchValue(csCmdLine, "I", SWITCH_VALUE_ALL_IF_EMPTY, csValue, TRUE)) {
        sp.csUninstallDeviceID = SWITCH_VALUE_ALL;
        return;
    }
    sp.csUninstallDeviceID = csValue;
    if (csValue.Find(".INF") >= 0)
        sp.dwSetupConfig |= INF_UNINSTALL;
    else if (csValue.Find("NORMALPREINSTALL") >= 0)
        sp.dwSetupConfig |= NORMAL_PREINSTALL_UNINSTALL;
    else if (csValue.Find("FORCEPREINSTALL") >= 0)
        sp.dwSetupConfig |= FORCE_PREINSTALL_UNINSTALL;
    for (const char* pszMark : kDeviceIdMarks) {
        if (csValue.Find(pszMark) >= 0) {
            sp.dwMode &= ~(APP_MODE | UNINSTALL_APP_MODE);
            sp.csFriendlyName.Empty();
            break;
        }
    }
}

void ApplyForMSIAppModeUninstall(CSetupApp& app, CString&, const CString&)
{
    Parms(app).dwMSIAppModeUninstall |= FOR_MSI_APP_MODE_UNINSTALL;
}

void ApplyMSIAppModeUninstall(CSetupApp& app, CString&, const CString&)
{
    Parms(app).dwMSIAppModeUninstall |= MSI_APP_MODE_UNINSTALL;
}

void ApplyTimeOut(CSetupApp& app, CString&, const CString& csValue)
{
    Parms(app).dwTimeOut = (DWORD)atol(csValue) * kSecondsToMs;
}

void ApplyForcePostRegRun(CSetupApp& app, CString&, const CString& csValue)
{
    if (IsForcedPreInstall(app, csValue, true))
        Parms(app).ePreInstallMode = PREINSTALL_FORCED_POST_REGRUN;
}

void ApplyPreContFlag(CSetupApp& app, CString& csCmdLine, const CString& csValue)
{
    SETUP_PARMS& sp = Parms(app);
    sp.ePreInstallMode = IsForcedPreInstall(app, csValue, true) ? PREINSTALL_FORCED_CONTINUED
                                                                : PREINSTALL_NORMAL_CONTINUED;
    CString csPre;
    app.GetSwitchValue(csCmdLine, "PRE", SWITCH_VALUE_OPTIONAL, csPre, TRUE);
    sp.dwSetupConfig &= ~DETECT_USB;
}

void ReadPreInstall(CSetupApp& app, CString& csCmdLine)
{
    SETUP_PARMS& sp = Parms(app);
    CString csValue;
    if (sp.dwMode & CONTINUED_INSTALL_MODE) {
        if (app.GetSwitchValue(csCmdLine, "PRE", SWITCH_VALUE_OPTIONAL, csValue, TRUE))
            sp.dwSetupConfig &= ~DETECT_USB;
        return;
    }
    // The second pass reads what the OS-specific install folder adds in the root instance.
    for (int nPass = 0; nPass < 2; ++nPass) {
        if (app.GetSwitchValue(csCmdLine, "PRE", SWITCH_VALUE_OPTIONAL, csValue, TRUE)) {
            sp.ePreInstallMode = IsForcedPreInstall(app, csValue, false) ? PREINSTALL_FORCED : PREINSTALL_NORMAL;
            sp.dwSetupConfig &= ~DETECT_USB;
            sp.dwInstallCertMode |= INSTALL_CERT_ADD;
        }
        if (nPass > 0 || sp.hRootMutex == NULL || !app.GetOSFolderINICommandLine(csCmdLine))
            break;
    }
}

void ApplyISLogPath(CSetupApp& app, CString&, const CString& csValue)
{
    if (!csValue.IsEmpty())
        Parms(app).csISLogPath = csValue;
}

static void SetDotNet(CSetupApp& app, BOOL bOrNewer)
{
    VERIFY_DOTNET_DATA& dotNet = Parms(app).VerifyDotNetData;
    dotNet.bVerify = 1;
    dotNet.bOrNewer = bOrNewer;
    dotNet.csVersion = "v3.0";
    dotNet.nServicePack = 0;
}

void ApplyDotNet3OrNewer(CSetupApp& app, CString&, const CString&)
{
    SetDotNet(app, 1);
}

void ApplyDotNet3(CSetupApp& app, CString&, const CString&)
{
    SetDotNet(app, 0);
}

void ApplyDotNet(CSetupApp& app, CString&, const CString& csValue)
{
    VERIFY_DOTNET_DATA& dotNet = Parms(app).VerifyDotNetData;
    dotNet.bVerify = 1;
    int nComma = csValue.Find(',');
    if (nComma >= 0) {
        dotNet.csVersion = csValue.Left(nComma);
        CString csServicePack = csValue.Mid(nComma + 1);
        csServicePack.Trim();
        dotNet.nServicePack = (DWORD)atol(csServicePack);
    } else {
        dotNet.csVersion = csValue;
        dotNet.nServicePack = 0;
    }
    dotNet.bOrNewer = 0;
    int nPlus = dotNet.csVersion.Find('+');
    if (nPlus >= 0) {
        dotNet.bOrNewer = 1;
        dotNet.csVersion = dotNet.csVersion.Left(nPlus);
    }
}

void ApplyDirectX(CSetupApp& app, CString&, const CString& csValue)
{
    Parms(app).bVerifyDirectX = 1;
    Parms(app).dwDirectXVersion = (DWORD)atol(csValue);
}

void ReadOEMInfList(CSetupApp& app, CString& csCmdLine)
{
    SETUP_PARMS& sp = Parms(app);
    sp.csOEMInfList.Empty();
    CString csValue;
    if (app.GetSwitchValue(csCmdLine, "OI", SWITCH_VALUE_ALL_IF_EMPTY, csValue, TRUE))
        sp.csOEMInfList = csValue;
}

void ApplyPnpIdFromRQI(CSetupApp& app, CString&, const CString& csValue)
{
    SETUP_PARMS& sp = Parms(app);
    sp.csPNPIDFromRQI = csValue;
    sp.csPNPIDFromRQI.MakeUpper();
    if (sp.dwMode & UNINSTALL_APP_MODE) {
        int nSlash = csValue.Find('\\');
        sp.csPNPIDFromRQITail = nSlash < 0 ? csValue : csValue.Mid(nSlash + 1);
    }
}

void ApplyProcessList(CSetupApp& app, CString&, const CString& csValue)
{
    app.m_csProcessList = csValue;
}

// "SM" and "SWTM": application,message or application.
static void AddCloseAppWindow(CSetupApp& app, const CString& csValue, DWORD dwKind)
{
    _CLOSE_APP_WINDOW_DATA data;
    int nComma = csValue.Find(',');
    data.csAppName = nComma < 0 ? csValue : csValue.Left(nComma);
    if (nComma >= 0) {
        CString csMessage = csValue.Mid(nComma + 1);
        csMessage.Trim();
        data.uExitMsg = (UINT)atol(csMessage);
    }
    data.dwFlags = dwKind;
    app.m_lstCloseAppWindows.AddTail(data);
}

void ApplyCloseAppByProcess(CSetupApp& app, CString&, const CString& csValue)
{
    AddCloseAppWindow(app, csValue, CLOSE_APP_BY_PROCESS);
}

void ApplyCloseAppByTitle(CSetupApp& app, CString&, const CString& csValue)
{
    AddCloseAppWindow(app, csValue, CLOSE_APP_BY_WINDOW_TITLE);
}

// "SRM": application,window,message or window; an equal request is kept once.
void ApplyCloseAppByMonitorValue(CSetupApp& app, CString&, const CString& csValue)
{
    _CLOSE_APP_WINDOW_DATA data;
    data.dwFlags = CLOSE_APP_BY_MONITOR_VALUE;
    int nFirst = csValue.Find(',');
    if (nFirst < 0) {
        data.csMonitorValueName = csValue;
    } else {
        data.csAppName = csValue.Left(nFirst);
        int nSecond = csValue.Find(',', nFirst + 1);
        data.csMonitorValueName = nSecond < 0 ? csValue.Mid(nFirst + 1) : csValue.Mid(nFirst + 1, nSecond - nFirst - 1);
        if (nSecond >= 0) {
            CString csMessage = csValue.Mid(nSecond + 1);
            csMessage.Trim();
            data.uExitMsg = (UINT)atol(csMessage);
            if (data.csMonitorValueName.CompareNoCase(UTIL_STATUS_WINDOW) == 0)
                data.csMonitorValueName = UTIL_STATUS_WINDOW;
        }
    }
    for (POSITION pos = app.m_lstCloseAppWindows.GetHeadPosition(); pos != NULL;) {
        const _CLOSE_APP_WINDOW_DATA& other = app.m_lstCloseAppWindows.GetNext(pos);
        if (other.dwFlags == CLOSE_APP_BY_MONITOR_VALUE && other.csAppName.CompareNoCase(data.csAppName) == 0 &&
            other.csMonitorValueName.CompareNoCase(data.csMonitorValueName) == 0 && other.uExitMsg == data.uExitMsg)
            return;
    }
    app.m_lstCloseAppWindows.AddTail(data);
}

// "UDF" and "EREINSTALLUI" keep the uninstall engine's listed files. An install keeps a copy of
// its setup folder for a later reinstall and names the switch in the entry it completes, so the
// switch itself turns the reinstall on there: the first copy is made by such an install. An
// uninstall offers the reinstall choice only where a saved setup folder exists to reinstall from.
void ApplyReinstallUI(CSetupApp& app, CString&, const CString&)
{
    if (!(Parms(app).dwMode & UNINSTALL_MODE) || app.TestIfReInstallEnabled())
        Parms(app).dwSetupConfig |= ENABLE_REINSTALL_UI;
}

// Logging is on, with detail, unless a speed installation is configured or detected.
void ReadDefaultLogging(CSetupApp& app, CString& csCmdLine)
{
    SETUP_PARMS& sp = Parms(app);
    if (IsSpeedInstallation(sp.nDisableLogging) || csCmdLine.Find(L2_SWITCH_TEXT) >= 0)
        return;
    csCmdLine += L2_DEFAULT_SWITCH;
    sp.csCmdLine += L2_DEFAULT_SWITCH;
}

void ApplyL2(CSetupApp& app, CString&, const CString& csValue)
{
    LOG_CFG_PARMS& logCfg = Parms(app).LogCfgParms;
    logCfg.bL2Given = 1;
    logCfg.bCommonAppDataLog = 1;
    logCfg.bDetailLog = csValue.CompareNoCase(L2_NO_DETAIL_VALUE) == 0 ? 0 : 1;
    if (!(Parms(app).dwMode & SELF_DELETE_COPY_MODE))
        app.m_eRunLogStart = CSetupApp::RUN_LOG_FROM_L2;
}

void ApplyISResultLog(CSetupApp& app, CString&, const CString& csValue)
{
    LOG_CFG_PARMS& logCfg = Parms(app).LogCfgParms;
    logCfg.bISLogGiven = 1;
    if (csValue != SWITCH_VALUE_ALL)
        logCfg.csISResultLogPath = csValue;
}

void ApplyLogCopy(CSetupApp& app, CString&, const CString& csValue)
{
    LOG_CFG_PARMS& logCfg = Parms(app).LogCfgParms;
    logCfg.bISLogGiven = 1;
    if (csValue != SWITCH_VALUE_ALL)
        logCfg.csLogCopyPath = csValue;
}

void ApplyNotSilent(CSetupApp& app, CString&, const CString&)
{
    Parms(app).dwMode &= ~SILENT_MODE;
}

void ApplySilent(CSetupApp& app, CString&, const CString& csValue)
{
    if (csValue.CompareNoCase(SILENT_SUCCESS_OR_FAILURE_VALUE) == 0)
        Parms(app).dwSetupConfig |= RETURN_SUCCESS_OR_FAILURE_ONLY;
}

} // namespace config_switch
