// The pre-install modes: the package switching a run into one, the normal pre-install, and the
// forced one that registers itself to run again at every log-on until its install succeeds.
#include "install/engine/CInstall.h"

#include "device/devnode/CDevNode.h"
#include "device/inf/CInf.h"
#include "foundation/core/SystemClock.h"
#include "foundation/files/FileList.h"
#include "foundation/files/TempInstallCopy.h"
#include "foundation/log/LogScope.h"
#include "foundation/registry/CRegistryKey.h"
#include "foundation/registry/RegistryViews.h"
#include "install/engine/InstallAppServices.h"
#include "install/handover/PreInstallRunValue.h"

#include <cstdlib>

namespace {

#define PRE_SWITCH "PRE"
#define PRE_FORCE_WORD "force"
#define COMMAND_LINE_KEY "COMMAND_LINE"
#define YORSETUPCFG_SECTION "YORSetupCfg"
// What the pre-install entries append to their uninstall command.
#define NORMAL_PREINSTALL_UNINSTALL_ARGS " -U -G -INORMALPREINSTALL"
#define FORCE_PREINSTALL_UNINSTALL_ARGS " -U -IFORCEPREINSTALL"
// The pause before the audio services come back, and before the forced list is narrowed.
constexpr DWORD AUDIO_SRV_RESTART_PAUSE_MS = 1000;
constexpr DWORD FORCE_PREINSTALL_SETTLE_MS = 500;

// A number of the "PRE" value: decimal, or hexadecimal after "0X"; nothing else.
BOOL ParsePreInstallNumber(const CString& csText, DWORD& dwValue)
{
    // A bare 0x is too short for the prefix test, so it is taken as decimal and fails on the x.
    const BOOL bHex = csText.GetLength() > 2 && (csText.Left(2) == "0X" || csText.Left(2) == "0x");
    const CString csDigits = bHex ? csText.Mid(2) : csText;
    // Eight digits fit a DWORD in either base, up to FFFFFFFF or 99999999. A longer text is
    // refused even where leading zeros make its value small.
    if (csDigits.IsEmpty() || csDigits.GetLength() > 8) {
        return FALSE;
    }
    for (int i = 0; i < csDigits.GetLength(); ++i) {
        if (bHex ? !isxdigit((unsigned char)csDigits[i]) : !isdigit((unsigned char)csDigits[i])) {
            return FALSE;
        }
    }
    // The base is passed outright, so 010 is ten and not octal eight; 0x1F gives 31.
    const unsigned long long ullValue = strtoull(csDigits, NULL, bHex ? 16 : 10);
    if (ullValue > 0xFFFFFFFFULL) {
        return FALSE;
    }
    dwValue = (DWORD)ullValue;
    return TRUE;
}

// The "PRE" value a package may give: an optional word of letters, then optionally a comma and a
// number. It goes back onto the command line, so nothing else is taken.
BOOL ParsePreValue(const CString& csValue, CString& csWord, CString& csNumber)
{
    // Only the first comma splits: FORCE,0X10 gives FORCE and 0X10, while FORCE,1,2 leaves 1,2 as
    // the number and is refused. Either part may be empty, so ,5 and an empty value pass.
    const int nComma = csValue.Find(',');
    csWord = nComma < 0 ? csValue : csValue.Left(nComma);
    csNumber = nComma < 0 ? CString() : csValue.Mid(nComma + 1);
    csWord.Trim();
    csNumber.Trim();
    for (int i = 0; i < csWord.GetLength(); ++i) {
        if (!isalpha((unsigned char)csWord[i])) {
            return FALSE;
        }
    }
    DWORD dwIgnored = 0;
    return csNumber.IsEmpty() || ParsePreInstallNumber(csNumber, dwIgnored);
}

} // namespace

// Looks through the INI files of the install locations for a COMMAND_LINE entry with the PRE
// switch and turns the run into a pre-install by it. The first entry with the switch ends the
// search, even when its value is then refused; in that case the mode and the command line stay as
// they were. It walks m_kInstallPathList, so that list has to be filled first.
void CInstall::IsExistOSFolderPreInstallINI()
{
    LOG_SCOPE("CInstall::IsExistOSFolderPreInstallINI");
    BOOL bFound = FALSE;
    for (POSITION pos = m_kInstallPathList.GetHeadPosition(); pos != NULL && !bFound;) {
        const _INSTALL_PATH_DATA& location = m_kInstallPathList.GetNext(pos);
        CStringList cslFiles;
        GetFileList(cslFiles, location.csPath + "*.INI", FALSE, TRUE, TRUE);
        for (POSITION file = cslFiles.GetHeadPosition(); file != NULL && !bFound;) {
            CInf inf;
            // The whole text after the key: a comma belongs to the command line.
            char szCmdLine[INF_FIELD_SIZE] = {};
            if (!inf.Initialize(cslFiles.GetNext(file), FALSE) ||
                !inf.GetLineTextWhere(YORSETUPCFG_SECTION, COMMAND_LINE_KEY, 0, szCmdLine, INF_FIELD_SIZE)) {
                continue;
            }
            CharUpperA(szCmdLine);
            CString csCmdLineData(szCmdLine);
            CString csValue;
            if (!TakeOptionalSwitch(csCmdLineData, PRE_SWITCH, csValue)) {
                continue;
            }
            bFound = TRUE;
            _log.Line("csCmdLineData = %s", szCmdLine);
            CString csWord;
            CString csNumber;
            if (!ParsePreValue(csValue, csWord, csNumber)) {
                _log.Failure("the PRE value %s is not a word and a number: ignored", csValue.GetString());
                break;
            }
            // Installers started later are given csCmdLine, so the switch is added there as well
            // as to the mode. A value of FORCE,0X10 adds -PRE=FORCE,0X10 and leads to
            // PREINSTALL_FORCED with 16 as the number.
            m_pSetupParms->csCmdLine += " -" PRE_SWITCH;
            if (!csValue.IsEmpty()) {
                m_pSetupParms->csCmdLine += "=" + csValue;
            }
            if (!csNumber.IsEmpty()) {
                ParsePreInstallNumber(csNumber, m_pSetupParms->nPreInstallValue);
            }
            // Any other word, or none at all, means the normal mode.
            m_pSetupParms->ePreInstallMode =
                csWord.CompareNoCase(PRE_FORCE_WORD) == 0 ? PREINSTALL_FORCED : PREINSTALL_NORMAL;
            m_pSetupParms->dwSetupConfig &= ~DETECT_USB;
        }
    }
    _log.Exit("CInstall::IsExistOSFolderPreInstallINI : m_pSetupParms->ePreInstallMode = %d",
              (int)m_pSetupParms->ePreInstallMode);
}

// The order of the steps matters: sources are registered while the audio services are held off,
// the services come back before the files are installed, and the uninstall command and device
// states are written only after the files went in. A failure of InstallTheFiles therefore leaves
// those two unwritten, with the audio services already given back.
BOOL CInstall::InstallNormalPreInstall(SETUP_PARMS* pSetupParms)
{
    m_pSetupParms = pSetupParms;
    LOG_SCOPE("CInstall::InstallNormalPreInstall");
    UninstallUnpluggedDevice();
    const BOOL bAudioSrvWA = (pSetupParms->dwWAFlags & WA_AUDIO_SRV) != 0;
    if (bAudioSrvWA)
        AudioSrvWA(FALSE);
    MMDeviceSpkrMicWA();
    CStringList cslSources;
    for (POSITION pos = m_kDeviceDataList.GetHeadPosition(); pos != nullptr;) {
        const CString& csInstallPath = m_kDeviceDataList.GetNext(pos).csInstallPath;
        // Several devices can share one folder; each distinct path text is registered once.
        if (cslSources.Find(csInstallPath) != nullptr)
            continue;
        cslSources.AddTail(csInstallPath);
        SetupRegInstallSource(csInstallPath);
    }
    if (bAudioSrvWA) {
        ClockSleep(AUDIO_SRV_RESTART_PAUSE_MS);
        AudioSrvWA(TRUE);
    }
    if (!InstallTheFiles()) {
        _log.Exit("CInstall::InstallNormalPreInstall : the files were not pre-installed, bRetVal = 0");
        return FALSE;
    }
    if (!(pSetupParms->dwSetupConfig & DUNINSTALLER))
        SetupPreInstallUninstallString(NORMAL_PREINSTALL_UNINSTALL_ARGS);
    for (POSITION pos = m_kDeviceDataList.GetHeadPosition(); pos != nullptr;) {
        _DEVICE_DATA& d = m_kDeviceDataList.GetNext(pos);
        if (d.SetupStatus == DEVICE_FRESH_PREINSTALL || d.SetupStatus == DEVICE_UNPLUGGED_UPGRADE)
            d.SetupStatus = DEVICE_NEW_INSTALLED;
    }
    InstallZbYORExtSvc(TRUE);
    _log.Exit("CInstall::InstallNormalPreInstall : bRetVal = 1");
    return TRUE;
}

// Prepares a forced pre-install. Only the PREINSTALL_FORCED_CONTINUED mode writes the Run value
// and the uninstall command, and InstallForcePreInstall removes the Run value once its install
// succeeds. The device list is narrowed to one ID in every mode, so entries for other devices are
// gone from m_kDeviceDataList afterwards.
void CInstall::SetupInstallForcePreInstall(SETUP_PARMS* pSetupParms)
{
    m_pSetupParms = pSetupParms;
    LOG_SCOPE("CInstall::SetupInstallForcePreInstall : ePreInstallMode = %lu", pSetupParms->ePreInstallMode);
    SetupInstallContinued(pSetupParms);
    if (pSetupParms->ePreInstallMode == PREINSTALL_FORCED_CONTINUED) {
        UninstallUnpluggedDevice();
        // The launcher may lie in the package copy the root instance made for this pre-install.
        CString csCopy = m_csTempInstallPath;
        // When the member is empty, the path is taken from the hand-over key in the registry
        // instead.
        if (csCopy.IsEmpty()) {
            CRegistryKey registry(HKEY_LOCAL_MACHINE, GetParmsHandOverView());
            registry.ReadBoundedString(pSetupParms->szParmsRegKey, PRE_INSTALL_PATH_VALUE,
                                       PRE_INSTALL_PATH_BUFFER_SIZE, csCopy);
        }
        CString csCopyRoot;
        if (!GetTempInstallCopyRoot(csCopy, csCopyRoot))
            csCopyRoot.Empty();
        WritePreInstallRunValue(*pSetupParms, csCopyRoot);
        if (!(pSetupParms->dwSetupConfig & DUNINSTALLER))
            SetupPreInstallUninstallString(FORCE_PREINSTALL_UNINSTALL_ARGS);
    }
    // One kind of device only: the first present one, else the last listed.
    CString csChosenID;
    // The ID is overwritten on each pass, and only a present device stops the loop. With A, B and
    // C listed, B alone present gives B, and none present gives C. An empty list leaves the ID
    // empty, and there is nothing to remove.
    for (POSITION pos = m_kDeviceDataList.GetHeadPosition(); pos != nullptr;) {
        const _DEVICE_DATA& d = m_kDeviceDataList.GetNext(pos);
        csChosenID = d.csBusTypeAndDeviceID;
        CDevNode node;
        if (node.FindDevice(d.csBusTypeAndDeviceID.GetString(), TRUE, TRUE, NULL)) {
            _log.Line("%s is present", csChosenID.GetString());
            break;
        }
    }
    ClockSleep(FORCE_PREINSTALL_SETTLE_MS);
    for (POSITION pos = m_kDeviceDataList.GetHeadPosition(); pos != nullptr;) {
        // GetNext moves pos on before the entry is removed, so the loop does not step from a
        // deleted node. Entries that share the chosen ID all stay.
        const POSITION current = pos;
        if (m_kDeviceDataList.GetNext(pos).csBusTypeAndDeviceID.CompareNoCase(csChosenID) != 0)
            m_kDeviceDataList.RemoveAt(current);
    }
    _log.Exit("CInstall::SetupInstallForcePreInstall : csChosenID = %s, devices = %d", csChosenID.GetString(),
              (int)m_kDeviceDataList.GetCount());
}

// Runs the install and, when it succeeds, ends the repetition at log-on. The Run value goes only
// after Install has returned, so a run that breaks off in between leaves it in place and is tried
// again.
BOOL CInstall::InstallForcePreInstall(SETUP_PARMS* pSetupParms)
{
    m_pSetupParms = pSetupParms;
    LOG_SCOPE("CInstall::InstallForcePreInstall");
    const BOOL bRetVal = Install(pSetupParms);
    // Compared with TRUE itself: another nonzero result would keep the Run value.
    if (bRetVal == TRUE) {
        DeletePreInstallRunValue();
        MMDeviceSpkrMicWA();
        InstallZbYORExtSvc(TRUE);
    } else {
        _log.Line("the install did not succeed: the Run value stays for the next log-on");
    }
    _log.Exit("CInstall::InstallForcePreInstall : bRetVal = %d", bRetVal);
    return bRetVal;
}
