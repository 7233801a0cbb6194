// The start at the next log-on: a copy of this program in a fresh administrators-only folder is
// started by a RunOnce value with "-DO_RUN_ONCE" and replays the program recorded under
// "SOFTWARE\YORRO".
#include "setupfile/engine/KINIFile.h"

#include "foundation/files/AdminOnlyFolder.h"
#include "foundation/log/LogScope.h"
#include "foundation/registry/CRegistryKey.h"
#include "foundation/registry/RegistryView.h"
#include "foundation/registry/RegistryViews.h"
#include "foundation/system/SystemFolders.h"
#include "setupfile/apps/AppLaunchCodes.h"

namespace {

void RemoveCopy(const CString& csFolder, const CString& csCopy)
{
    DeleteFileA(csCopy);
    RemoveDirectoryA(csFolder);
}

// With its zero: the replay reads a text stored without it and empty as no value at all, and an
// entry without its arguments is never started.
BOOL WriteRecordText(CRegistryKey& record, const CString& csName, const CString& csText)
{
    return record.WriteString(RUN_ONCE_RECORD_KEY, csName, csText, static_cast<DWORD>(csText.GetLength()) + 1);
}

} // namespace

void KINIFile::SetupRunOnceApp(LPCSTR pszExeName, LPCSTR pszCmdArg)
{
    LOG_SCOPE("KINIFile::SetupRunOnceApp : pszExeName = %s, pszCmdArg = %s", pszExeName != NULL ? pszExeName : "",
              pszCmdArg != NULL ? pszCmdArg : "");
    char szProgramName[MAX_PATH] = "";
    char szTemp[MAX_PATH] = "";
    if (pszExeName == NULL || !GetModuleFileNameOnly(szProgramName) ||
        !GetWindowsTempFolder(szTemp, MAX_PATH, TRUE)) {
        _log.Failure("no program, or this program's name or the temporary folder unknown");
        return;
    }
    const CString csSource = CString(m_szLocalPath) + szProgramName;
    // The folder's random name gives the record its identifier too: a name made of the clock could
    // be taken first by anyone, and the start would never be recorded.
    CString csFolder;
    const BOOL bCreated = CreateUniqueAdminOnlyFolder(szTemp, RUN_ONCE_FOLDER_PREFIX, csFolder);
    const CString csUnique =
        bCreated ? csFolder.Mid(csFolder.ReverseFind('\\') + 1 + lstrlenA(RUN_ONCE_FOLDER_PREFIX)) : CString();
    const CString csCopy = csFolder + "\\" RUN_ONCE_COPY_NAME;
    // Nothing is recorded without the copy: a RunOnce value must never name a missing program.
    if (!bCreated || !CopyFileA(csSource, csCopy, TRUE)) {
        _log.Failure("copy of %s to %s failed, error = %lu", csSource.GetString(), csCopy.GetString(), GetLastError());
        if (bCreated) {
            RemoveCopy(csFolder, csCopy);
        }
        return;
    }
    const CString csId = RUN_ONCE_ID_PREFIX + csUnique;
    CRegistryKey record(HKEY_LOCAL_MACHINE, GetRunningProgramView());
    record.SetBaseKey(RUN_ONCE_RECORD_KEY, HKEY_LOCAL_MACHINE, TRUE);
    if (!WriteRecordText(record, "ID_" + csId, csId) || !WriteRecordText(record, "EXE_" + csId, CString(pszExeName)) ||
        !WriteRecordText(record, "ARG_" + csId, CString(pszCmdArg != NULL ? pszCmdArg : ""))) {
        _log.Failure("the record %s could not be written", csId.GetString());
        RemoveCopy(csFolder, csCopy);
        return;
    }
    CRegistryKey runOnce(HKEY_LOCAL_MACHINE, GetSystemKeyView());
    runOnce.SetBaseKey(REGKEY_RUNONCE_KEY, HKEY_LOCAL_MACHINE, TRUE);
    if (!runOnce.WriteString(csId, "\"" + csCopy + "\" " RUN_ONCE_SWITCH)) {
        _log.Failure("the RunOnce value %s could not be written", csId.GetString());
    }
}
