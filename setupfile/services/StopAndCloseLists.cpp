// The applications that setup INI files ask to be stopped ([STOPAPP.INSTALL], [STOPAPP.UNINSTALL])
// and the close requests ("SM", "SWTM") that installed applications' own setup INI files carry.
#include "setupfile/facade/CINIFile.h"

#include "foundation/launch/LaunchServices.h"
#include "foundation/log/LogScope.h"
#include "foundation/process/StopByExactName.h"

#include <stdlib.h>

namespace {

// Gathers two kinds of requests from INI files. For stop lists, StopAppsDefinedInINI has
// GetStopApp collect the names of one section over all files and then stops the processes with
// those names. For close requests, GetCloseAppWindowParms finds the folders of installed
// applications, and GetSendMessageParms takes the switches out of each file's command line and has
// TakeCloseRequests turn them into records. Close requests are only added to the caller's list
// here; acting on them is left to the caller.
#define STOPAPP_KEY "STOPAPP"
#define COMMAND_LINE_KEY "COMMAND_LINE"
// Stop lists stop growing here (logged).
constexpr int STOPAPP_LIST_LIMIT = 1500;

// Each value of the switch, taken out of the text one after the other, becomes a record:
// "name,message" or "name" alone (message 0). Records with an empty name are skipped.
void TakeCloseRequests(CString& csText, LPCSTR pszSwitch, DWORD dwFlags, CList<_CLOSE_APP_WINDOW_DATA>* pList)
{
    LOG_SCOPE("TakeCloseRequests : %s", pszSwitch);
    CString csValue;
    // Each call takes one switch out of csText, which is what ends the loop; the caller's text is
    // used up in the process.
    while (GetLaunchServices().pfnTakeSwitchValue(csText, pszSwitch, csValue)) {
        _CLOSE_APP_WINDOW_DATA data;
        const int nComma = csValue.Find(',');
        // "NOTES,16" has its comma at index 5, giving the name NOTES and message 16. Only the
        // first comma divides, and a message that is not a number reads as 0.
        data.csAppName = nComma < 0 ? csValue : csValue.Left(nComma);
        if (nComma >= 0) {
            CString csMessage = csValue.Mid(nComma + 1);
            csMessage.Trim();
            data.uExitMsg = (UINT)strtoul(csMessage, NULL, 10);
        }
        data.dwFlags = dwFlags;
        if (data.csAppName.IsEmpty()) {
            _log.Failure("%s without a name, skipped", pszSwitch);
            continue;
        }
        pList->AddTail(data);
        _log.Detail("Adding %s: csAppName = %s, uExitMsg = %u", pszSwitch, data.csAppName.GetString(), data.uExitMsg);
    }
}

} // namespace

int CINIFile::GetStopApp(LPCSTR pszSection, CStringList* pcslStopApp)
{
    LOG_SCOPE("CINIFile::GetStopApp : pszSection = %s", pszSection);
    CStringList files;
    GetINIFileSet(m_szINIPath, files);
    BOOL bFullNoted = FALSE;
    for (POSITION pos = files.GetHeadPosition(); pos != NULL;) {
        const CString csTestFile = files.GetNext(pos);
        _log.Detail("INI File: csTestFile = %s", csTestFile.GetString());
        CInf inf;
        // The file filter is asked first, so files it turns down are not opened.
        if (!IsProcessThisINIFile(csTestFile) || !inf.Initialize(csTestFile, TRUE))
            continue;
        char szName[INF_FIELD_SIZE] = {};
        for (DWORD k = 0; inf.GetLineFieldWhere(pszSection, STOPAPP_KEY, 0, szName, 1, k); ++k) {
            // The count includes names the list held before the call. When the list is full, only
            // this file's loop ends; later files are still opened but add nothing, and bFullNoted
            // keeps the message to one log line.
            if (pcslStopApp->GetCount() >= STOPAPP_LIST_LIMIT) {
                if (!bFullNoted)
                    _log.Failure("more than %d stop-list names: the later ones are left out", STOPAPP_LIST_LIMIT);
                bFullNoted = TRUE;
                break;
            }
            pcslStopApp->AddTail(szName);
            _log.Detail("Stop Application = %s", szName);
        }
    }
    _log.Exit("CINIFile::GetStopApp : pcslStopApp->GetCount() = %d", (int)pcslStopApp->GetCount());
    // The total length of the list, not the number of names added by this call. Names that occur
    // twice are counted twice.
    return pcslStopApp->GetCount();
}

void CINIFile::StopAppsDefinedInINI(LPCSTR pszSection)
{
    LOG_SCOPE("CINIFile::StopAppsDefinedInINI : pszSection = %s", pszSection);
    CStringList cslStopApp;
    GetStopApp(pszSection, &cslStopApp);
    // The list is complete before the first process is stopped.
    for (POSITION pos = cslStopApp.GetHeadPosition(); pos != NULL;) {
        CString csName = cslStopApp.GetNext(pos);
        csName.MakeUpper();
        csName.Trim();
        // Tested after trimming, so an entry of blanks only never reaches the process search as an
        // empty name.
        if (!csName.IsEmpty())
            StopProcessesByExactName(csName);
    }
}

void CINIFile::GetCloseAppWindowParms(LPCSTR pszINIFileName, LPCSTR pszDeviceID,
                                      CList<_CLOSE_APP_WINDOW_DATA>* pList)
{
    LOG_SCOPE("CINIFile::GetCloseAppWindowParms");
    _log.Line("pszINIFileName = %s, pszDeviceID = %s", pszINIFileName, pszDeviceID);
    Initialize(m_pInitSetupParms, pszDeviceID, 0, NULL);
    CStringList folders;
    GetInstallAppPaths(pszINIFileName, &folders);
    for (POSITION pos = folders.GetHeadPosition(); pos != NULL;) {
        // Every folder adds to the same list, so requests of all applications end up together, in
        // folder order.
        GetSendMessageParms(folders.GetNext(pos), pList);
    }
}

void KINIFile::GetSendMessageParms(LPCSTR pszInstallAppPath, CList<_CLOSE_APP_WINDOW_DATA>* pList)
{
    LOG_SCOPE("KINIFile::GetSendMessageParms : csInstallAppPath = %s", pszInstallAppPath);
    // Checked once here, because TakeCloseRequests calls through this pointer without a test of
    // its own.
    if (GetLaunchServices().pfnTakeSwitchValue == NULL) {
        _log.Failure("no switch reader is registered, nothing done");
        return;
    }
    CStringList files;
    CINIFile::GetINIFileSet(pszInstallAppPath, files);
    for (POSITION pos = files.GetHeadPosition(); pos != NULL;) {
        CInf inf;
        char szValue[INF_FIELD_SIZE] = {};
        if (!inf.Initialize(files.GetNext(pos), TRUE) ||
            !inf.GetKeyValueEx(INI_SECTION_YORSETUPCFG, COMMAND_LINE_KEY, szValue, 1, TRUE))
            continue;
        CString csText(szValue);
        // Both calls share csText: the second one searches what the first has left. Within a file,
        // requests by process therefore come before those by window title, whatever their order on
        // the command line.
        TakeCloseRequests(csText, "SM", CLOSE_APP_BY_PROCESS, pList);
        TakeCloseRequests(csText, "SWTM", CLOSE_APP_BY_WINDOW_TITLE, pList);
    }
}
