// Holding the program's own file. The program runs elevated from wherever it was started, often a
// folder its user can change: between the start and the first read its file could have been
// renamed away and another package put at its path. Only the file the program runs from is held.
#include "app/archive/OwnProgramFile.h"

#include "foundation/core/OwnedHandles.h"
#include "foundation/log/LogScope.h"
#include "foundation/process/RunningImage.h"
#include "foundation/system/SystemFolders.h"
#include "framework/CString.h"

namespace {

// Read access; others may read too, but no one may write, rename or delete it while it is held.
constexpr DWORD OWN_PROGRAM_ACCESS = GENERIC_READ;
constexpr DWORD OWN_PROGRAM_SHARE = FILE_SHARE_READ;

HANDLE OpenOwnProgramFile()
{
    LOG_SCOPE("OpenOwnProgramFile");
    const CString csPath = GetModulePath();
    CKernelHandle hFile(CreateFileA(csPath, OWN_PROGRAM_ACCESS, OWN_PROGRAM_SHARE, NULL, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, NULL));
    if (!hFile.IsValid()) {
        _log.Failure("%s could not be held, error = %lu", csPath.GetString(), GetLastError());
        return NULL;
    }
    if (!IsRunningImageFile(hFile.Get())) {
        _log.Failure("%s is not the file this program runs from: its archive is not read", csPath.GetString());
        return NULL;
    }
    _log.Exit("OpenOwnProgramFile : %s held", csPath.GetString());
    return hFile.Release();
}

} // namespace

HANDLE GetOwnProgramFile()
{
    static const CKernelHandle s_hFile(OpenOwnProgramFile());
    return s_hFile.Get();
}
