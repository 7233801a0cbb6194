// The files of a driver about to be installed, kept from being deleted by a pending restart-time
// operation.
#include "install/engine/CInstall.h"

#include "device/inf/CInf.h"
#include "foundation/log/LogScope.h"

void CInstall::ResetDeleteOnRebootList(CString csINFFileNamePath, CString csBusTypeDeviceID)
{
    LOG_SCOPE("CInstall::ResetDeleteOnRebootList");
    _log.Detail("csINFFileNamePath = %s, csBusTypeDeviceID = %s", csINFFileNamePath.GetString(),
                csBusTypeDeviceID.GetString());
    CInf inf;
    if (!inf.Initialize(csINFFileNamePath.GetString(), TRUE)) {
        _log.Failure("the INF could not be opened: %s", csINFFileNamePath.GetString());
        return;
    }
    KCopyFileList kCopyFiles;
    if (inf.GetCopyFilesInfoAllDecorations(csBusTypeDeviceID.GetString(), &kCopyFiles) > 0)
        inf.ResetDeleteOnRebootList(&kCopyFiles);
}
