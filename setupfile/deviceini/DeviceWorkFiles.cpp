// Work folders of the device-specific INI data, their files' removal and the joining of package
// paths.
#include "setupfile/deviceini/DeviceWorkFiles.h"

#include "foundation/files/CFileUtils.h"
#include "foundation/files/HeldFileWrites.h"
#include "foundation/files/LinkChecks.h"
#include "foundation/files/PathText.h"
#include "foundation/files/TrackedTempFolders.h"
#include "foundation/log/LogScope.h"
#include "setupfile/facade/CINIFile.h"

#include <ctime>

namespace {

// Makes work folders named after the current time, deletes single files from them again and builds
// paths inside the package folder. Deletion goes ahead only in a folder that the tracked temporary
// folders know, which is where creation registers its own; the path joining shares nothing with
// the two.
#define DEVICE_WORK_FOLDER_FORMAT "SETUP%X%X"

} // namespace

BOOL CreateDeviceWorkFolder(CString& csFolder)
{
    const unsigned long long ullNow = static_cast<unsigned long long>(_time64(NULL));
    CString csStem;
    // The low half comes first: a time of 0x65A0B1C2 has the high half 0 and gives
    // "SETUP65A0B1C20".
    csStem.Format(DEVICE_WORK_FOLDER_FORMAT, static_cast<unsigned>(ullNow & 0xFFFFFFFF),
                  static_cast<unsigned>(ullNow >> 32));
    return CreateFreshTrackedTempFolder(csStem, csFolder);
}

BOOL DeleteDeviceWorkFile(const CString& csFile)
{
    LOG_SCOPE("DeleteDeviceWorkFile : csFile = %s", csFile.GetString());
    const CString csFolder = FolderOf(csFile);
    BOOL bRetVal = FALSE;
    if (!IsTrackedTempFolder(csFolder) || HasReparsePointBelow(csFolder, csFile)) {
        _log.Failure("%s is no file of a work folder of this run: not deleted", csFile.GetString());
    } else {
        CFileUtils().DeleteAFile(csFile, 0);
        // The result comes from looking for the file again, so one already missing here counts as
        // deleted too.
        bRetVal = GetFileAttributesA(csFile) == INVALID_FILE_ATTRIBUTES;
        // The folder's record goes at the end of the run; an emptied folder can go now.
        HeldRemoveFolder(csFolder);
    }
    _log.Exit("DeleteDeviceWorkFile : bRetVal = %d", bRetVal);
    return bRetVal;
}

BOOL JoinPackagePath(const CString& csFolder, LPCSTR pszKey, const CString& csValue, CString& csPath)
{
    CString csRelative(csValue);
    // Just one leading backslash goes; a second one stays in the text that is checked below.
    if (!csRelative.IsEmpty() && csRelative[0] == '\\') {
        csRelative = csRelative.Mid(1);
    }
    if (!CINIFile::IsPackageRelativePath(pszKey, csRelative)) {
        return FALSE;
    }
    csPath = csFolder + "\\" + csRelative;
    return TRUE;
}
