// The engine's one way of starting a program: the launch flags decide the device argument, the
// wait and the window, and the foundation's process launcher does the start.
#include "setupfile/engine/KINIFile.h"

#include "foundation/files/CFileUtils.h"
#include "foundation/launch/SpawnAppCodes.h"
#include "foundation/log/LogScope.h"
#include "setupfile/apps/AppLaunchCodes.h"

#include <cstring>

BOOL KINIFile::GetMatchingDeviceIdArgument(CString& csArgument)
{
    LOG_SCOPE("KINIFile::GetMatchingDeviceIdArgument");
    // One byte more than is read, so that a text stored without its zero still ends.
    char szId[APP_LAUNCH_DEVICE_ID_SIZE + 1] = {};
    DWORD dwSize = APP_LAUNCH_DEVICE_ID_SIZE;
    DWORD dwType = REG_NONE;
    DWORD dwRead = GetDevRegValueEx(APP_LAUNCH_DEVICE_ID_VALUE, &dwType, reinterpret_cast<BYTE*>(szId), &dwSize);
    BOOL bRetVal = FALSE;
    if (dwRead == 0 || dwType != REG_SZ || szId[0] == '\0') {
        _log.Failure("%s not readable as a text, dwType = %lu", APP_LAUNCH_DEVICE_ID_VALUE, dwType);
    } else if (strchr(szId, '"') != NULL) {
        // The ID goes inside double quotes on a command line: a quote in it would end the argument.
        _log.Failure("%s holds a double quote: %s", APP_LAUNCH_DEVICE_ID_VALUE, szId);
    } else {
        csArgument = APP_LAUNCH_DEVICE_ID_SWITCH;
        csArgument += "\"";
        csArgument += szId;
        csArgument += "\"";
        bRetVal = TRUE;
    }
    _log.Exit("KINIFile::GetMatchingDeviceIdArgument : bRetVal = %d", bRetVal);
    return bRetVal;
}

DWORD KINIFile::StartAnApp(LPCSTR pszExeName, LPCSTR pszCmdline, DWORD dwFlags, DWORD dwStartAppTimeOut,
                           LPCSTR pszInstAppFN)
{
    LOG_SCOPE("KINIFile::StartAnApp");
    _log.Line("pszExeName = %s, pszCmdline = %s, dwFlags = %d", pszExeName != NULL ? pszExeName : "",
              pszCmdline != NULL ? pszCmdline : "", (int)dwFlags);
    DWORD dwRetVal = 0;
    if ((dwFlags & APP_LAUNCH_NEEDS_HD_AUDIO) != 0 && !IsTelvoricHDAudioDeviceRunning()) {
        _log.Line("KINIAudio::IsTelvoricHDAudioDeviceRunning() == FALSE");
        _log.Exit("KINIFile::StartAnApp : dwRetVal = %d", (int)dwRetVal);
        return dwRetVal;
    }
    CString csArguments = pszCmdline != NULL ? pszCmdline : "";
    if ((dwFlags & APP_LAUNCH_ADD_DEVICE_ID) != 0 &&
        (dwFlags & (APP_LAUNCH_MSI | APP_LAUNCH_FOREIGN_PROGRAM)) == 0) {
        CString csDeviceArgument;
        if (GetMatchingDeviceIdArgument(csDeviceArgument)) {
            csArguments += csDeviceArgument;
        }
    }
    const BOOL bWait = (dwFlags & (APP_LAUNCH_NO_WAIT | APP_LAUNCH_ASYNC_INSTALL)) == 0;
    // Some ways of starting take one command line, where an unquoted path with a blank starts
    // another program: the launcher quotes the text unless it is quoted already or is the line's
    // whole command as written.
    const BOOL bAsWritten = (dwFlags & APP_LAUNCH_AS_WRITTEN) != 0 || (pszExeName != NULL && pszExeName[0] == '"');
    const int nShowCmd = (dwFlags & APP_LAUNCH_HIDDEN) != 0 ? SPAWNAPP_SHOW_HIDDEN : SPAWNAPP_SHOW_NORMAL;
    CFileUtils fileUtils;
    dwRetVal = fileUtils.SpawnApp(pszExeName, csArguments.GetString(), bWait, bAsWritten, dwStartAppTimeOut,
                                  nShowCmd, dwFlags, pszInstAppFN);
    _log.Exit("KINIFile::StartAnApp : dwRetVal = %d", (int)dwRetVal);
    return dwRetVal;
}
