// The pre-install modes and the continuation across a restart.
#include "install/engine/CInstall.h"

#include "device/inf/CInf.h"
#include "foundation/files/FileList.h"
#include "foundation/log/LogScope.h"
#include "install/engine/InstallAppServices.h"

#include <cstdlib>

namespace {

#define PRE_SWITCH "PRE"
#define PRE_FORCE_WORD "force"
#define COMMAND_LINE_KEY "COMMAND_LINE"
#define YORSETUPCFG_SECTION "YORSetupCfg"

// A number of the "PRE" value: decimal, or hexadecimal after "0X"; nothing else.
BOOL ParsePreInstallNumber(const CString& csText, DWORD& dwValue)
{
    const BOOL bHex = csText.GetLength() > 2 && (csText.Left(2) == "0X" || csText.Left(2) == "0x");
    const CString csDigits = bHex ? csText.Mid(2) : csText;
    if (csDigits.IsEmpty() || csDigits.GetLength() > 8) {
        return FALSE;
    }
    for (int i = 0; i < csDigits.GetLength(); ++i) {
        if (bHex ? !isxdigit((unsigned char)csDigits[i]) : !isdigit((unsigned char)csDigits[i])) {
            return FALSE;
        }
    }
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
            m_pSetupParms->csCmdLine += " -" PRE_SWITCH;
            if (!csValue.IsEmpty()) {
                m_pSetupParms->csCmdLine += "=" + csValue;
            }
            if (!csNumber.IsEmpty()) {
                ParsePreInstallNumber(csNumber, m_pSetupParms->nPreInstallValue);
            }
            m_pSetupParms->ePreInstallMode =
                csWord.CompareNoCase(PRE_FORCE_WORD) == 0 ? PREINSTALL_FORCED : PREINSTALL_NORMAL;
            m_pSetupParms->dwSetupConfig &= ~DETECT_USB;
        }
    }
    _log.Exit("CInstall::IsExistOSFolderPreInstallINI : m_pSetupParms->ePreInstallMode = %d",
              (int)m_pSetupParms->ePreInstallMode);
}

// The pre-install runs are not part of this build yet.
BOOL CInstall::InstallPreInstallDrivers(SETUP_PARMS* pSetupParms)
{
    m_pSetupParms = pSetupParms;
    return NotInThisBuild("InstallPreInstallDrivers");
}

BOOL CInstall::InstallNormalPreInstall(SETUP_PARMS* pSetupParms)
{
    m_pSetupParms = pSetupParms;
    return NotInThisBuild("InstallNormalPreInstall");
}

void CInstall::SetupInstallForcePreInstall(SETUP_PARMS* pSetupParms)
{
    m_pSetupParms = pSetupParms;
    NotInThisBuild("SetupInstallForcePreInstall");
}

BOOL CInstall::InstallForcePreInstall(SETUP_PARMS* pSetupParms)
{
    m_pSetupParms = pSetupParms;
    return NotInThisBuild("InstallForcePreInstall");
}

BOOL CInstall::InstallUninstallRebootInstall(SETUP_PARMS* pSetupParms)
{
    m_pSetupParms = pSetupParms;
    return NotInThisBuild("InstallUninstallRebootInstall");
}
