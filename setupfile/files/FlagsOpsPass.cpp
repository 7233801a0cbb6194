// The flags operations: one pass over the setup INI files of the package folder that carries out
// the wildcard and all-users copies and deletes due at one moment of a device's work.
#include "setupfile/engine/KINIFile.h"

#include "foundation/log/LogScope.h"

DWORD KINIFile::ProcessFlagsOpsINIFile(DWORD dwCoinstStatus)
{
    LOG_SCOPE("KINIFile::ProcessFlagsOpsINIFile : dwCoinstStatus = %lu", dwCoinstStatus);
    char szLocalPath[INI_TEXT_SIZE];
    GetLocalPath(szLocalPath, 0);
    KStringList files;
    if (!LocateINIFileNames(szLocalPath, &files)) {
        _log.Exit("KINIFile::ProcessFlagsOpsINIFile : dwRetVal = 0");
        return 0;
    }
    SortINIFiles(&files, INI_SORT_ASCENDING);
    for (KPOSITION pos = files.GetHeadPosition(); pos != NULL;) {
        const CString csINIFile(files.GetNext(pos));
        char szInstallSection[INI_TEXT_SIZE] = {};
        DWORD dwFlags = 0;
        if (!CInf::Initialize(csINIFile, TRUE) ||
            !GetINIInfo(INI_SECTION_TAG_TASKS, szInstallSection, &dwFlags, 0) ||
            !IsValidINIFile(dwFlags, csINIFile)) {
            _log.Detail("skipped: %s", csINIFile.GetString());
            continue;
        }
        _log.Detail("szInstallSection = %s", szInstallSection);
        InstallCopyWildFilesSections(szInstallSection, dwCoinstStatus);
        InstallDelWildFilesSections(szInstallSection, dwCoinstStatus);
        InstallCopyAllUsersFilesSections(szInstallSection, dwCoinstStatus);
        InstallDelAllUsersFilesSections(szInstallSection, dwCoinstStatus);
    }
    _log.Exit("KINIFile::ProcessFlagsOpsINIFile : dwRetVal = 0");
    return 0;
}
