// The all-users file directives: one line copies a file into, or deletes it from, every profile
// folder. The elevated program works here in folders their users own, so it reaches each file
// through folders held open from the drive down (a link anywhere on the way skips that profile),
// never takes ownership, and removes emptied folders only inside the profile folder.
#include "setupfile/engine/KINIFile.h"

#include "foundation/files/FileList.h"
#include "foundation/files/HeldPath.h"
#include "foundation/files/LinkChecks.h"
#include "foundation/files/PathText.h"
#include "foundation/files/PendingFileRenames.h"
#include "foundation/log/LogScope.h"
#include "foundation/system/UserAccounts.h"

#include <shlobj.h>

#include <functional>

namespace {

#define ROAMING_FOLDER_TEXT "\\ROAMING"

// Logs why a destination in a profile folder was left alone.
void LogSkipped(CLogScope& log, const CString& csProfile, const CString& csTarget, const CString& csAt, DWORD dwError)
{
    if (dwError == LINK_REFUSED_REPARSE_POINT)
        log.Failure("a link below %s at %s, skipped: %s", csProfile.GetString(), csAt.GetString(), csTarget.GetString());
    else if (dwError == LINK_REFUSED_MORE_THAN_ONE_NAME)
        log.Failure("a file of more than one name, skipped: %s", csTarget.GetString());
    else
        log.Failure("Failed: %s : GetLastError = %d", csTarget.GetString(), static_cast<int>(dwError));
}

// Copies the source to the destination through its folders held from the drive down (a missing
// one is made with what the profile folder passes on, so that its user keeps the use of it).
void CopyIntoProfile(CLogScope& log, const CString& csSource, const CString& csProfile, const CString& csTarget)
{
    const DWORD dwSource = GetFileAttributesA(csSource);
    if (dwSource == INVALID_FILE_ATTRIBUTES || (dwSource & FILE_ATTRIBUTE_DIRECTORY)) {
        LogSkipped(log, csProfile, csTarget, csSource, ERROR_FILE_NOT_FOUND);
        return;
    }
    CHeldPath folder;
    if (!folder.Hold(FolderOf(csTarget), HELD_PATH_CREATE_INHERITED)) {
        LogSkipped(log, csProfile, csTarget, folder.GetRefusedLevel(), folder.GetError());
        return;
    }
    if (!folder.CopyInto(csSource, csTarget.Mid(csTarget.ReverseFind('\\') + 1))) {
        LogSkipped(log, csProfile, csTarget, csTarget, GetLastError());
        return;
    }
    // A deletion that an earlier step scheduled for this path would take the new file away.
    CancelPendingDeletion(csTarget);
}

// Deletes the destination through its folders held from the drive down, then the folders that
// emptied, up to but not including the profile folder.
void DeleteFromProfile(CLogScope& log, const CString& csProfile, const CString& csTarget)
{
    CString csAt;
    const DWORD dwError = DeleteFileWithoutFollowing(csTarget, HeldPathDepth(csProfile), csAt);
    if (dwError != ERROR_SUCCESS && dwError != ERROR_FILE_NOT_FOUND && dwError != ERROR_PATH_NOT_FOUND)
        LogSkipped(log, csProfile, csTarget, csAt, dwError);
}

// The profile folders for a directive, built only when the install section has its key at all.
BOOL GetDirectiveProfiles(KINIFile& engine, LPCSTR pszInstallSection, LPCSTR pszKey, CStringList& cslProfiles,
                          CString& csUserMarker)
{
    char szKey[INF_FIELD_SIZE];
    if (!engine.GetLineFieldWhere(pszInstallSection, pszKey, 0, szKey, 0, 0)) {
        return FALSE;
    }
    KINIFile::GetProfileFolders(cslProfiles, csUserMarker);
    return TRUE;
}

// The relative destination in every profile folder.
void ForEachProfileTarget(CLogScope& log, const CStringList& cslProfiles, const CString& csRelative,
                          const std::function<void(const CString&, const CString&)>& fnTarget)
{
    for (POSITION pos = cslProfiles.GetHeadPosition(); pos != NULL;) {
        const CString& csProfile = cslProfiles.GetNext(pos);
        const CString csTarget = csProfile + csRelative;
        log.Line("csDstFile = %s", csTarget.GetString());
        fnTarget(csProfile, csTarget);
    }
}

} // namespace

BOOL KINIFile::GetProfileFolders(CStringList& cslProfiles, CString& csUserMarker)
{
    LOG_SCOPE("KINIFile::GetProfileFolders");
    cslProfiles.RemoveAll();
    char szUser[USER_NAME_BUFFER_SIZE] = {};
    GetCurrentUserName(szUser);
    csUserMarker = CString("\\") + szUser + "\\";
    csUserMarker.MakeUpper();

    char szDesktop[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathA(NULL, CSIDL_COMMON_DESKTOPDIRECTORY, NULL, SHGFP_TYPE_CURRENT, szDesktop))) {
        _log.Failure("no common desktop folder");
        return FALSE;
    }
    CString csProfiles(szDesktop);
    csProfiles.MakeUpper();
    const int nRoaming = csProfiles.Find(ROAMING_FOLDER_TEXT);
    if (nRoaming >= 0) {
        csProfiles = csProfiles.Left(nRoaming);
    }
    for (int i = 0; i < 2; ++i) {
        const int nLast = csProfiles.ReverseFind('\\');
        if (nLast >= 0) {
            csProfiles = csProfiles.Left(nLast);
        }
    }
    CStringList cslNames(10);
    GetFolderList(cslNames, csProfiles + "\\*.*", TRUE, FALSE);
    for (POSITION pos = cslNames.GetHeadPosition(); pos != NULL;) {
        CString csTarget = csProfiles + "\\" + cslNames.GetNext(pos) + "\\";
        csTarget.MakeUpper();
        _log.Detail("csTarget = %s", csTarget.GetString());
        cslProfiles.AddTail(csTarget);
    }
    _log.Exit("KINIFile::GetProfileFolders : csUserMarker = %s", csUserMarker.GetString());
    return TRUE;
}

BOOL KINIFile::MakeProfileRelative(LPCSTR pszDestination, const CString& csUserMarker, CString& csRelative)
{
    CString csDestination(pszDestination);
    CString csUpper(pszDestination);
    csUpper.MakeUpper();
    const int nMarker = csUpper.Find(csUserMarker);
    csRelative = nMarker >= 0 ? csDestination.Mid(nMarker + csUserMarker.GetLength()) : csDestination;
    CString csSteps = "\\" + csRelative + "\\";
    csSteps.Replace('/', '\\');
    if (csRelative.IsEmpty() || csRelative.Find(':') >= 0 || csSteps.Left(2) == "\\\\" ||
        csSteps.Find("\\..\\") >= 0) {
        LOG_SCOPE("KINIFile::MakeProfileRelative : pszDestination = %s", pszDestination);
        _log.Failure("%s is no path inside a profile folder, ignored", pszDestination);
        return FALSE;
    }
    return TRUE;
}

void KINIFile::InstallCopyAllUsersFilesSections(LPCSTR pszInstallSection, DWORD dwCoinstStatus)
{
    LOG_SCOPE("KINIFile::InstallCopyAllUsersFilesSections : pszInstallSection = %s", pszInstallSection);
    CStringList cslProfiles(10);
    CString csUserMarker;
    if (!GetDirectiveProfiles(*this, pszInstallSection, DIRECTIVE_KEY_COPY_ALL_USERS_FILES, cslProfiles, csUserMarker)) {
        return;
    }
    char szLocalPath[INI_TEXT_SIZE];
    GetLocalPath(szLocalPath, 0);
    WalkDirectiveSections(pszInstallSection, DIRECTIVE_KEY_COPY_ALL_USERS_FILES, DIRECTIVE_FIELD_SOURCE,
                          [&](const DIRECTIVE_LINE& line) {
        const CString csSource = CString(szLocalPath) + line.szField[DIRECTIVE_FIELD_SOURCE];
        _log.Line("csSrcFile = %s", csSource.GetString());
        if (!line.bHas[DIRECTIVE_FIELD_DESTINATION]) {
            return;
        }
        _log.Line("szDstData = %s", line.szField[DIRECTIVE_FIELD_DESTINATION]);
        CString csRelative;
        if (!MakeProfileRelative(line.szField[DIRECTIVE_FIELD_DESTINATION], csUserMarker, csRelative) ||
            !IsDirectiveLineDue(line, dwCoinstStatus)) {
            return;
        }
        ForEachProfileTarget(_log, cslProfiles, csRelative, [&](const CString& csProfile, const CString& csDestination) {
            CopyIntoProfile(_log, csSource, csProfile, csDestination);
        });
    });
}

void KINIFile::InstallDelAllUsersFilesSections(LPCSTR pszInstallSection, DWORD dwCoinstStatus)
{
    LOG_SCOPE("KINIFile::InstallDelAllUsersFilesSections : pszInstallSection = %s", pszInstallSection);
    CStringList cslProfiles(10);
    CString csUserMarker;
    if (!GetDirectiveProfiles(*this, pszInstallSection, DIRECTIVE_KEY_DEL_ALL_USERS_FILES, cslProfiles, csUserMarker)) {
        return;
    }
    WalkDirectiveSections(pszInstallSection, DIRECTIVE_KEY_DEL_ALL_USERS_FILES, DIRECTIVE_FIELD_DESTINATION,
                          [&](const DIRECTIVE_LINE& line) {
        _log.Line("szDstData = %s", line.szField[DIRECTIVE_FIELD_DESTINATION]);
        CString csRelative;
        if (!MakeProfileRelative(line.szField[DIRECTIVE_FIELD_DESTINATION], csUserMarker, csRelative) ||
            !IsDirectiveLineDue(line, dwCoinstStatus)) {
            return;
        }
        ForEachProfileTarget(_log, cslProfiles, csRelative, [&](const CString& csProfile, const CString& csTarget) {
            DeleteFromProfile(_log, csProfile, csTarget);
        });
    });
}
