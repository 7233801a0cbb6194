// The all-users file directives: one line copies a file into, or deletes it from, every profile
// folder. The elevated program works here in folders their users own, so it follows no link
// below a profile folder, never takes ownership, and removes emptied folders only inside it.
#include "setupfile/engine/KINIFile.h"

#include "foundation/core/OwnedHandles.h"
#include "foundation/files/CFileUtils.h"
#include "foundation/files/FileList.h"
#include "foundation/files/FileOperationCodes.h"
#include "foundation/files/LinkChecks.h"
#include "foundation/log/LogScope.h"
#include "foundation/system/UserAccounts.h"

#include <shlobj.h>

#include <functional>

namespace {

#define ROAMING_FOLDER_TEXT "\\ROAMING"

// The target inside the profile folder, when nothing below the profile folder leads elsewhere.
BOOL IsInsideProfile(CLogScope& log, const CString& csProfile, const CString& csTarget)
{
    if (HasReparsePointBelow(csProfile, csTarget)) {
        log.Failure("a link below %s, skipped: %s", csProfile.GetString(), csTarget.GetString());
        return FALSE;
    }
    return TRUE;
}

// An existing destination that is a second name of another file: overwriting it would write
// into that file.
BOOL IsSecondNameOfAnotherFile(CLogScope& log, const CString& csTarget)
{
    CKernelHandle hFile(OpenWithoutFollowing(csTarget, FILE_READ_ATTRIBUTES,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING, 0));
    if (hFile.IsValid() || GetLastError() != LINK_REFUSED_MORE_THAN_ONE_NAME) {
        return FALSE;
    }
    log.Failure("a file of more than one name, skipped: %s", csTarget.GetString());
    return TRUE;
}

// Emptied folders of a deleted file, innermost first, up to but not including the profile folder.
void RemoveEmptiedFoldersBelow(const CString& csProfile, const CString& csFile)
{
    CFileUtils fileUtils;
    CString csFolder = csFile;
    CString csTop = csProfile;
    csTop.TrimRight('\\');
    for (;;) {
        const int nLast = csFolder.ReverseFind('\\');
        if (nLast <= csTop.GetLength()) {
            break;
        }
        csFolder = csFolder.Left(nLast);
        if (IsReparsePointPath(csFolder) || !fileUtils.IsFolderEmpty(csFolder.GetString()) ||
            !RemoveDirectoryA(csFolder)) {
            break;
        }
    }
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

// The relative destination in every profile folder that reaches it without a link.
void ForEachProfileTarget(CLogScope& log, const CStringList& cslProfiles, const CString& csRelative,
                          const std::function<void(const CString&, const CString&)>& fnTarget)
{
    for (POSITION pos = cslProfiles.GetHeadPosition(); pos != NULL;) {
        const CString& csProfile = cslProfiles.GetNext(pos);
        const CString csTarget = csProfile + csRelative;
        log.Line("csDstFile = %s", csTarget.GetString());
        if (IsInsideProfile(log, csProfile, csTarget)) {
            fnTarget(csProfile, csTarget);
        }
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
        ForEachProfileTarget(_log, cslProfiles, csRelative, [&](const CString&, const CString& csDestination) {
            if (!IsSecondNameOfAnotherFile(_log, csDestination) && CFileUtils().CopyAFile(csSource, csDestination, 0) == 0) {
                _log.Failure("Failed: GetLastError = %d", static_cast<int>(GetLastError()));
            }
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
            CFileUtils fileUtils;
            if (!fileUtils.IsFileExist(csTarget)) {
                return;
            }
            if (fileUtils.DeleteAFile(csTarget, DELETE_FILE_NO_FORCE | DELETE_FILE_NO_REBOOT_DELETE) & DELETE_FILE_DONE) {
                RemoveEmptiedFoldersBelow(csProfile, csTarget);
            } else {
                _log.Failure("Failed: GetLastError = %d", static_cast<int>(GetLastError()));
            }
        });
    });
}
