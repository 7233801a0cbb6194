// The "SETUP.ISS" response files and the "setup.log" result file of an install run.
#include "app/installshield/SetupISS.h"

#include "app/cmdline/CommaList.h"
#include "foundation/core/KRecords.h"
#include "foundation/core/OwnedHandles.h"
#include "foundation/core/ProgramVersion.h"
#include "foundation/files/AdminOnlyFolder.h"
#include "foundation/files/CFileUtils.h"
#include "foundation/files/EncodedText.h"
#include "foundation/files/HeldFileWrites.h"
#include "foundation/files/HeldPath.h"
#include "foundation/files/SameFile.h"
#include "foundation/log/LogScope.h"
#include "foundation/setup/SetupBits.h"
#include "foundation/system/SystemFolders.h"
#include "install/package/SelfExtractModes.h"
#include "setupfile/custom/FreshINIFile.h"
#include "setupfile/engine/KINIFile.h"

#include <string>

namespace {

#define IS_DLG_ORDER_SECTION "DlgOrder"
#define IS_BOOT_OPTION_KEY "BOOTOPTION"
#define IS_BOOT_OPTION_RESTART "3"

CString WindowsFolder()
{
    char szWindows[MAX_PATH] = {};
    GetWindowsDirectoryA(szWindows, MAX_PATH);
    return szWindows;
}

CString ResultFileText(DWORD dwResult)
{
    CString csText;
    csText.Format("[Installer]\r\nVersion=%s\r\nFileType=SetupLogFile\r\n\r\n"
                  "[Application]\r\nName=%s\r\nVersion=%s\r\nCompany=%s\r\n\r\n"
                  "[ResponseResult]\r\nResultCode=%d\r\n",
                  YOR_VERSION_TEXT, IS_SETUP_LOG_APP_NAME, YOR_VERSION_TEXT, IS_SETUP_LOG_COMPANY,
                  static_cast<int>(dwResult));
    return csText;
}

// The result file the installing child left in the Windows temporary folder, where any user may
// create names: reached through the held walk and opened as itself (a link there is refused), kept
// from being renamed or deleted while it is looked at, taken only when an administrator's run made
// it, and read whole (it is small).
BOOL ReadChildsResultFile(CLogScope& log, const CString& csPath, CString& csText)
{
    const int nLast = csPath.ReverseFind('\\');
    CHeldPath held;
    if (nLast <= 0 || !held.Hold(csPath.Left(nLast), HELD_PATH_MUST_EXIST)) {
        log.Failure("%s cannot be reached as itself : error = %lu", csPath.GetString(), held.GetError());
        return FALSE;
    }
    const CString csName = csPath.Mid(nLast + 1);
    std::string bytes;
    {
        CKernelHandle hFile(held.OpenInside(csName, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING));
        if (!hFile.IsValid()) {
            log.Failure("%s cannot be opened as itself : GetLastError() = %lu", csPath.GetString(), GetLastError());
            return FALSE;
        }
        if (!IsOwnedByTrustedOwner(csPath.GetString())) {
            log.Failure("%s was not made by this program's runs: not handed over", csPath.GetString());
            return FALSE;
        }
        DWORD dwError = 0;
        if (!ReadWholeOpenFileBytes(hFile.Get(), bytes, IS_SETUP_LOG_MAX_SIZE, dwError)) {
            log.Failure("%s cannot be read : GetLastError() = %lu", csPath.GetString(), dwError);
            return FALSE;
        }
    }
    csText = bytes.c_str();
    return TRUE;
}

} // namespace

void GetSetupFolders(const SETUP_PARMS& sp, CStringList& folders)
{
    // "PPATH" leaves its folders each followed by a comma; empty parts name no folder.
    CStringList parents;
    SplitCommaList(sp.csParentFilePath, parents);
    for (POSITION pos = parents.GetHeadPosition(); pos != NULL;) {
        CString csFolder = parents.GetNext(pos);
        if (csFolder[csFolder.GetLength() - 1] != '\\')
            csFolder += '\\';
        folders.AddTail(csFolder);
    }
    folders.AddTail(sp.szSetupSrcDir);
}

CSetupISS::CSetupISS(SETUP_PARMS* pSetupParms) : m_pSetupParms(pSetupParms)
{
    char szFolder[MAX_PATH] = {};
    if (GetModuleFolder(szFolder, FALSE))
        m_csISProgramFolder = szFolder;
}

void CSetupISS::ReadSetupISS()
{
    LOG_SCOPE("CSetupISS::ReadSetupISS");
    CStringList folders;
    GetSetupFolders(*m_pSetupParms, folders);
    for (POSITION pos = folders.GetHeadPosition(); pos != NULL;)
        ReadDlgOrder(folders.GetNext(pos) + IS_SETUP_ISS_NAME);
}

void CSetupISS::ReadDlgOrder(const CString& csPath)
{
    LOG_SCOPE("CSetupISS::ReadDlgOrder : %s", csPath.GetString());
    if (!CFileUtils().IsFileExist(csPath))
        return;
    KStringPairList dialogs;
    KINIFile::GetSectionKeyValuePairs(csPath.GetString(), IS_DLG_ORDER_SECTION, &dialogs);
    for (KPOSITION pos = dialogs.GetHeadPosition(); pos != NULL;) {
        const KStringPair* pDialog = dialogs.GetNext(pos);
        KStringPairList answers;
        KINIFile::GetSectionKeyValuePairs(csPath.GetString(), pDialog->ksValue.GetText(), &answers);
        for (KPOSITION posAnswer = answers.GetHeadPosition(); posAnswer != NULL;) {
            const KStringPair* pAnswer = answers.GetNext(posAnswer);
            CString csKey(pAnswer->ksKey.GetText());
            csKey.MakeUpper();
            if (csKey.Find(IS_BOOT_OPTION_KEY) >= 0 &&
                strcmp(pAnswer->ksValue.GetText(), IS_BOOT_OPTION_RESTART) == 0) {
                _log.Detail("%s of [%s] asks for a restart", pAnswer->ksKey.GetText(), pDialog->ksValue.GetText());
                m_pSetupParms->dwSetupConfig |= REBOOT_REQUIRED;
            }
        }
    }
}

void CSetupISS::WriteSetupLog()
{
    SETUP_PARMS& sp = *m_pSetupParms;
    LOG_SCOPE("CSetupISS::WriteSetupLog");
    CString csProgramFolder = m_csISProgramFolder;
    csProgramFolder.TrimRight('\\');
    const CString csExtractFolder = WindowsFolder() + SELF_EXTRACT_FOLDER_TAIL;
    if (!(sp.dwSetupConfig & ROOT_INSTANCE) && csProgramFolder.CompareNoCase(csExtractFolder) != 0)
        return;

    const BOOL bFullPath = sp.csISLogPath.Find(':') >= 0;
    const CString csFileName = bFullPath ? CString(IS_SETUP_LOG_NAME) : sp.csISLogPath;
    if ((sp.dwSetupConfig & IS_LOG_REQUESTED) && !(sp.dwMode & INSTALL_SELF_EXTRACT_MODE)) {
        CString csPath = WindowsFolder() + "\\Temp\\" + sp.csISLogPath;
        if (bFullPath) {
            csPath = sp.csISLogPath;
            CFileUtils().CreateParentFolder(csPath.GetString());
        }
        // A file someone made there first is never written into: the caller would read what its
        // owner puts in afterwards.
        const CString csText = ResultFileText(sp.nRetVal & IS_SETUP_LOG_RESULT_MASK);
        if (!WriteFreshAdminOnlyFile(csPath.GetString(), csText)) {
            _log.Failure("%s cannot be written; trying %s", csPath.GetString(), IS_SETUP_LOG_FALLBACK);
            csPath = IS_SETUP_LOG_FALLBACK;
            if (!WriteFreshAdminOnlyFile(csPath.GetString(), csText)) {
                _log.Failure("no result file is written");
                return;
            }
        }
        _log.Detail("ResultCode=%d written to %s", static_cast<int>(sp.nRetVal & IS_SETUP_LOG_RESULT_MASK),
                    csPath.GetString());
    }
    if (sp.dwMode & INSTALL_SELF_EXTRACT_MODE) {
        // The installing child left the file in the Windows temporary folder; the caller looks
        // for it next to the package.
        CString csUpperName = csFileName;
        csUpperName.MakeUpper();
        const CString csTemp = WindowsFolder() + "\\Temp\\" + csUpperName;
        const CString csTarget = csProgramFolder + "\\" + csFileName;
        if (sp.csISLogPath.CompareNoCase(csTarget) != 0 || sp.csISLogPath.CompareNoCase(csTemp) == 0) {
            // A package in the temporary folder itself: moving the file onto itself would lose it.
            if (IsSameFile(csTemp.GetString(), csTarget.GetString())) {
                _log.Detail("%s is already where the caller looks for it", csTemp.GetString());
                return;
            }
            // The temporary file goes only once its copy is in place. The copy is made fresh: a
            // file someone put beside the package first stays theirs to change.
            CString csText;
            if (ReadChildsResultFile(_log, csTemp, csText) && WriteFreshAdminOnlyFile(csTarget.GetString(), csText))
                HeldDeleteFile(csTemp.GetString());
        }
    }
}
