// The tree is walked by name, but each folder is entered through a walk that holds every level from
// the drive down: a folder swapped for a link after its listing is refused there, and its files are
// deleted through the held folder's handle.
#include "foundation/files/HeldTreeRemoval.h"

#include "foundation/core/OwnedHandles.h"
#include "foundation/files/HeldPath.h"
#include "foundation/log/LogScope.h"

namespace {

// A link removed as itself: a folder link through the folder removal, which takes a junction and
// never its target's entries; a file link through the file deletion, which takes only that name.
void RemoveLinkItself(const CString& csPath, DWORD dwAttributes)
{
    if (dwAttributes & FILE_ATTRIBUTE_DIRECTORY)
        RemoveDirectoryA(csPath);
    else
        DeleteFileA(csPath);
}

void RemoveHeldTree(const CString& csFolder)
{
    LOG_SCOPE("RemoveHeldTree : csFolder = %s", csFolder.GetString());
    CHeldPath held;
    if (!held.Hold(csFolder, HELD_PATH_MUST_EXIST)) {
        if (held.GetError() != ERROR_PATH_NOT_FOUND && held.GetError() != ERROR_FILE_NOT_FOUND)
            _log.Failure("%s refused at %s, error = %lu", csFolder.GetString(), held.GetRefusedLevel().GetString(),
                         held.GetError());
        return;
    }
    WIN32_FIND_DATAA findData;
    CFindHandle hFind(FindFirstFileA(csFolder + "\\*", &findData));
    if (hFind.IsValid()) {
        do {
            const CString csName(findData.cFileName);
            if (csName == "." || csName == "..")
                continue;
            const CString csPath = csFolder + "\\" + csName;
            if (findData.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
                _log.Line("a link, removed as itself : %s", csPath.GetString());
                RemoveLinkItself(csPath, findData.dwFileAttributes);
            } else if (findData.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveHeldTree(csPath);
            } else if (!held.DeleteInside(csName)) {
                _log.Failure("%s stays, error = %lu", csPath.GetString(), GetLastError());
            }
        } while (FindNextFileA(hFind.Get(), &findData));
    }
    hFind.Reset();
    // The folder itself goes when it is empty now, through its held parent.
    held.RemoveEmptiedFolders(held.GetDepth() - 1);
}

} // namespace

BOOL RemoveTreeWithoutFollowing(const CString& csFolder)
{
    LOG_SCOPE("RemoveTreeWithoutFollowing : csFolder = %s", csFolder.GetString());
    CString csTop = csFolder;
    csTop.TrimRight('\\');
    // A drive is no tree this removes.
    if (HeldPathDepth(csTop) <= 0) {
        _log.Failure("Refused to remove %s", csTop.GetString());
        return FALSE;
    }
    RemoveHeldTree(csTop);
    const BOOL bGone = GetFileAttributesA(csTop) == INVALID_FILE_ATTRIBUTES;
    _log.Exit("RemoveTreeWithoutFollowing : bGone = %d", bGone);
    return bGone;
}
