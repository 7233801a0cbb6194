// Removal of the program's log folders under ProgramData at the end of an uninstall.
#include "foundation/log/LogSetup.h"

#include "foundation/files/CFileUtils.h"
#include "foundation/files/HeldFileWrites.h"
#include "foundation/files/HeldTreeRemoval.h"
#include "foundation/log/LogScope.h"

void DeleteLogFolders()
{
    LOG_SCOPE("DeleteLogFolders");
    CString csCommonAppData;
    if (GetCommonAppDataFolder(csCommonAppData)) {
        CFileUtils fileUtils;
        // Earlier builds left folders in the tree that users could write in: a link planted there
        // goes as a link, never with what it leads to.
        RemoveTreeWithoutFollowing(csCommonAppData + LOG_FOLDER_ROOT);
        // The maker's folder is shared with the maker's other programs: it goes only when empty.
        CString csMakerFolder = csCommonAppData + LOG_FOLDER_MAKER;
        if (fileUtils.IsFolderExist(csMakerFolder) && fileUtils.IsFolderEmpty(csMakerFolder))
            HeldRemoveFolder(csMakerFolder);
    }
}
