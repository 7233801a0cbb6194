// The replay of the deferred starts: each group that the writer recorded under the deferred-start
// key is started without waiting, in text order of its number, and removed once its program
// started.
#include "setupfile/facade/CINIFile.h"

#include "foundation/files/CFileUtils.h"
#include "foundation/helpersvc/HelperServiceCodes.h"
#include "foundation/helpersvc/MonitorAppSyncInfo.h"
#include "foundation/launch/SpawnAppCodes.h"
#include "foundation/log/LogScope.h"
#include "foundation/registry/CRegistryKey.h"
#include "foundation/registry/RegistryViews.h"
#include "setupfile/apps/AppLaunchCodes.h"

#include <mbstring.h>

#include <algorithm>
#include <initializer_list>
#include <vector>

namespace {

// The group number of a value name that the writer makes ("ExeArgInfo_" and a decimal number
// from 1, without sign or leading zero); FALSE for any other name, which names no start.
BOOL GetGroupNumber(LPCSTR pszValueName, CString& csNumber)
{
    const size_t nPrefix = sizeof(DEFER_START_PROGRAM) - 1;
    if (strncmp(pszValueName, DEFER_START_PROGRAM, nPrefix) != 0)
        return FALSE;
    LPCSTR pszNumber = pszValueName + nPrefix;
    const size_t nDigits = strlen(pszNumber);
    if (nDigits == 0 || nDigits > 9 || pszNumber[0] == '0' || strspn(pszNumber, "0123456789") != nDigits)
        return FALSE;
    csNumber = pszNumber;
    return TRUE;
}

// A recorded launch-flag word: decimal digits only, within a DWORD.
BOOL ParseFlags(const CString& csText, DWORD& dwFlags)
{
    CString csDigits(csText);
    csDigits.Trim();
    const int nLength = csDigits.GetLength();
    if (nLength == 0 || nLength > 10 || strspn(csDigits, "0123456789") != (size_t)nLength)
        return FALSE;
    const unsigned long long ullValue = strtoull(csDigits, NULL, 10);
    if (ullValue > 0xFFFFFFFFull)
        return FALSE;
    dwFlags = (DWORD)ullValue;
    return TRUE;
}

// Splits a recorded program text into the program and its arguments. A text in double quotes
// ends its program at the closing quote, whatever the program's kind (batch and .COM files
// too); any other program ends at ".EXE " or is the whole text when that ends with ".EXE". FALSE
// when no program can be found, or when an unquoted program holds a double quote (quoted for the
// start, it would end early and hand the rest to another program).
BOOL SplitProgramText(const CString& csText, CString& csCmd, CString& csArg)
{
    CString csTrimmed(csText);
    csTrimmed.Trim();
    int nEnd = -1;
    if (!csTrimmed.IsEmpty() && csTrimmed[0] == '"') {
        const int nClose = csTrimmed.Find('"', 1);
        nEnd = nClose > 1 ? nClose + 1 : -1;
    } else {
        CString csUpper(csTrimmed);
        csUpper.MakeUpper();
        const int nAt = csUpper.Find(".EXE ");
        if (nAt >= 0) {
            nEnd = nAt + 4;
        } else if (csUpper.GetLength() > 4 && csUpper.Right(4) == ".EXE") {
            nEnd = csUpper.GetLength();
        }
        if (nEnd >= 0 && csTrimmed.Left(nEnd).Find('"') >= 0)
            nEnd = -1;
    }
    if (nEnd < 0)
        return FALSE;
    csCmd = csTrimmed.Left(nEnd);
    csArg = csTrimmed.Mid(nEnd);
    csCmd.Trim();
    csArg.Trim();
    return TRUE;
}

// One value of a group: its text, empty when missing or unreadable.
CString ReadGroupValue(CRegistryKey& key, LPCSTR pszPrefix, const CString& csNumber, BOOL* pbFound = NULL)
{
    CString csText;
    const BOOL bFound = key.ReadString(pszPrefix + csNumber, csText);
    if (pbFound != NULL)
        *pbFound = bFound;
    return csText;
}

// A group goes only once its program started: one that did not start stays for a later replay.
void DeleteGroup(CRegistryKey& key, const CString& csNumber)
{
    for (LPCSTR pszPrefix : {DEFER_START_PROGRAM, DEFER_START_FLAGS, DEFER_START_DISPLAY_NAME,
                             DEFER_START_UNINSTALL_ARGS, DEFER_START_DRIVER_PATH})
        key.DeleteValue(pszPrefix + csNumber);
}

} // namespace

void CINIFile::SortStringList(CStringList* pList)
{
    LOG_SCOPE("CINIFile::SortStringList");
    if (pList == NULL)
        return;
    std::vector<CString> texts;
    for (POSITION pos = pList->GetHeadPosition(); pos != NULL;)
        texts.push_back(pList->GetNext(pos));
    std::stable_sort(texts.begin(), texts.end(), [](const CString& a, const CString& b) {
        return _mbscmp(reinterpret_cast<const unsigned char*>(a.GetString()),
                       reinterpret_cast<const unsigned char*>(b.GetString())) < 0;
    });
    pList->RemoveAll();
    for (const CString& csText : texts)
        pList->AddTail(csText);
}

BOOL CINIFile::LaunchDeferStartAnApp(LPCSTR pszDeviceID)
{
    LOG_SCOPE("CINIFile::LaunchDeferStartAnApp : pszDeviceID = %s", pszDeviceID != NULL ? pszDeviceID : "");
    BOOL bRetVal = FALSE;
    CRegistryKey key(HKEY_LOCAL_MACHINE, GetRunningProgramView());
    if (!key.OpenBaseKey(HKEY_LOCAL_MACHINE, DEFER_START_KEY)) {
        _log.Line("%s cannot be opened: no deferred start", DEFER_START_KEY);
        _log.Exit("CINIFile::LaunchDeferStartAnApp : bRetVal = %d", bRetVal);
        return bRetVal;
    }
    CStringList names;
    key.GetValueNameList(DEFER_START_KEY, names);
    if (pszDeviceID != NULL && pszDeviceID[0] != '\0' && !FindDevice(pszDeviceID, TRUE, TRUE, NULL))
        _log.Failure("device %s not found: no matching ID for the starts", pszDeviceID);

    // Only the groups the writer makes are started: any other value of the key names no command.
    CStringList numbers;
    for (POSITION namePos = names.GetHeadPosition(); namePos != NULL;) {
        CString csNumber;
        LPCSTR pszName = names.GetNext(namePos);
        if (GetGroupNumber(pszName, csNumber))
            numbers.AddTail(csNumber);
        else if (strncmp(pszName, DEFER_START_PROGRAM, sizeof(DEFER_START_PROGRAM) - 1) == 0)
            _log.Failure("%s is no deferred start of this program, ignored", pszName);
    }
    SortStringList(&numbers);

    for (POSITION pos = numbers.GetHeadPosition(); pos != NULL;) {
        const CString csNumber = numbers.GetNext(pos);
        _log.Detail("deferred start %s%s", DEFER_START_PROGRAM, csNumber.GetString());
        const CString csProgramText = ReadGroupValue(key, DEFER_START_PROGRAM, csNumber);
        _log.Line("csDeferStartAnApp = %s", csProgramText.GetString());

        BOOL bFlagsFound = FALSE;
        const CString csFlags = ReadGroupValue(key, DEFER_START_FLAGS, csNumber, &bFlagsFound);
        DWORD dwFlags = APP_LAUNCH_NO_WAIT;
        if (bFlagsFound && ParseFlags(csFlags, dwFlags)) {
            dwFlags |= APP_LAUNCH_ASYNC_INSTALL;
        } else if (bFlagsFound) {
            _log.Failure("%s%s = %s is no flag word: the start is not waited for", DEFER_START_FLAGS,
                         csNumber.GetString(), csFlags.GetString());
        }
        dwFlags = (dwFlags & ~APP_LAUNCH_DEFER_FOR_COINSTALLER) | APP_LAUNCH_ADD_DEVICE_ID;
        _log.Line("dwFlags = %d", (int)dwFlags);
        const CString csDisplayName = ReadGroupValue(key, DEFER_START_DISPLAY_NAME, csNumber);
        const CString csUninstallArgs = ReadGroupValue(key, DEFER_START_UNINSTALL_ARGS, csNumber);
        const CString csDriverPath = ReadGroupValue(key, DEFER_START_DRIVER_PATH, csNumber);
        _log.Line("csUninstallDisplayName = %s", csDisplayName.GetString());
        _log.Line("csUninstallArgs = %s", csUninstallArgs.GetString());
        _log.Line("csDriverPath = %s", csDriverPath.GetString());

        CString csCmd;
        CString csArg;
        if ((dwFlags & APP_LAUNCH_AS_WRITTEN) != 0) {
            // The line's whole command as written, which the start hands on as it stands.
            csCmd = csProgramText;
            csCmd.Trim();
        } else if (!SplitProgramText(csProgramText, csCmd, csArg)) {
            csCmd.Empty();
        }
        if (csCmd.IsEmpty()) {
            _log.Failure("no program found in %s%s = %s: nothing started, the group stays", DEFER_START_PROGRAM,
                         csNumber.GetString(), csProgramText.GetString());
            continue;
        }
        _log.Line("csCmd = %s", csCmd.GetString());
        _log.Line("csArg = %s", csArg.GetString());
        _log.Line("dwFlags = %lX", dwFlags);
        const DWORD dwResult = StartAnApp(csCmd, csArg, dwFlags, DEFER_START_TIMEOUT_MS, NULL);
        if (dwResult != 0)
            bRetVal = TRUE;
        if ((dwResult & SPAWNAPP_STARTED) == 0) {
            _log.Failure("%s%s = %s was not started, the group stays", DEFER_START_PROGRAM, csNumber.GetString(),
                         csProgramText.GetString());
            continue;
        }
        DeleteGroup(key, csNumber);

        if (csDisplayName.IsEmpty())
            continue;
        if ((dwFlags & APP_LAUNCH_ASYNC_INSTALL) != 0) {
            MonitorAppSyncInfo info;
            info.csExeName = csCmd;
            info.csExeName.Remove('"');
            NormalizePath(&info.csExeName);
            info.csAppUninstallDisplayName = csDisplayName;
            info.csUninstallCmdLineArgs = csUninstallArgs;
            info.csDriverPath = csDriverPath;
            info.dwFlags = dwFlags;
            CFileUtils().SetMonitorAppSyncInfo(info);
        } else {
            SetupUninstallAppWithDevice(APPSYNC_UNINSTALL_ROOT, csDisplayName, csUninstallArgs, "", csDriverPath, 0);
            SetupUninstallAppWithDevice(APPSYNC_UNINSTALL_ROOT_WOW64, csDisplayName, csUninstallArgs, "",
                                        csDriverPath, 0);
        }
    }

    if (key.IsKeyEmpty(DEFER_START_KEY))
        key.DeleteKeyTree(DEFER_START_KEY, FALSE, FALSE, TRUE);
    CFileUtils().MonitorAppSync(TRUE);
    _log.Exit("CINIFile::LaunchDeferStartAnApp : bRetVal = %d", bRetVal);
    return bRetVal;
}
