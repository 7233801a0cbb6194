// CDevNode: whether the maker's packaged control application, installed for the current user,
// declares a device (which marks a componentized driver).
#include "device/devnode/CDevNode.h"

#include "device/inf/CInf.h"
#include "foundation/core/OwnedHandles.h"
#include "foundation/files/CFileUtils.h"
#include "foundation/log/LogScope.h"
#include "foundation/registry/CRegKeyHandle.h"
#include "foundation/registry/CRegistryKey.h"
#include "foundation/registry/RegistryViews.h"

namespace {

// The package folder's models file lists a hardware ID that contains the device ID.
BOOL ModelsFileDeclares(const CString& csModelsFile, const CString& csUpperDeviceId)
{
    CInf inf;
    if (!inf.Initialize(csModelsFile.GetString(), TRUE)) {
        return FALSE;
    }
    CStringList cslIds;
    inf.GetModelHardwareIDList(cslIds);
    POSITION pos = cslIds.GetHeadPosition();
    while (pos != NULL) {
        CString csId = cslIds.GetNext(pos);
        if (csId.MakeUpper().Find(csUpperDeviceId.GetString()) >= 0) {
            return TRUE;
        }
    }
    return FALSE;
}

// One package folder of WindowsApps: it holds the control program, is registered for the current
// user and its models file declares the device.
BOOL PackageDeclares(const CString& csWindowsApps, LPCSTR pszEntry, const CString& csUpperDeviceId,
                     CLogScope& log)
{
    CString csPackage = csWindowsApps + "\\" + pszEntry;
    CString csProgram = csPackage + DEVNODE_DCH_PROGRAM;
    if (!CFileUtils().IsFileExist(csProgram)) {
        return FALSE;
    }
    log.Line("szFindFile = %s", csProgram.GetString());
    CString csKey = CString(DEVNODE_DCH_PACKAGE_KEY) + pszEntry;
    CRegKeyHandle key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, csKey.GetString(), 0, KEY_READ | GetRunningProgramView(), key.Receive()) != ERROR_SUCCESS) {
        return FALSE;
    }
    log.Line("szRegKey = %s", csKey.GetString());
    return ModelsFileDeclares(csPackage + DEVNODE_DCH_MODELS_FILE, csUpperDeviceId);
}

} // namespace

BOOL CDevNode::IsDevNodeDCH(LPCSTR pszDeviceId)
{
    LOG_SCOPE("CDevNode::IsDevNodeDCH:pszDeviceID = %s", pszDeviceId != NULL ? pszDeviceId : "");
    BOOL bRetVal = FALSE;
    CString csUpperDeviceId(pszDeviceId != NULL ? pszDeviceId : "");
    csUpperDeviceId.MakeUpper();
    CString csProgramFiles;
    CRegistryKey registry(HKEY_LOCAL_MACHINE, GetSystemKeyView());
    // An empty ID would be declared by every models file.
    if (!csUpperDeviceId.IsEmpty() &&
        registry.ReadString(DEVNODE_PROGRAM_FILES_KEY, DEVNODE_PROGRAM_FILES_VALUE, csProgramFiles) > 0) {
        CString csWindowsApps = csProgramFiles + DEVNODE_WINDOWSAPPS_FOLDER;
        WIN32_FIND_DATAA find;
        CFindHandle hFind(FindFirstFileA((csWindowsApps + "\\*").GetString(), &find));
        for (BOOL bMore = hFind.IsValid(); bMore && !bRetVal; bMore = FindNextFileA(hFind.Get(), &find)) {
            if (lstrcmpA(find.cFileName, ".") == 0 || lstrcmpA(find.cFileName, "..") == 0) {
                continue;
            }
            bRetVal = PackageDeclares(csWindowsApps, find.cFileName, csUpperDeviceId, _log);
        }
    }
    _log.Exit("CDevNode::IsDevNodeDCH : bRetVal = %d", bRetVal);
    return bRetVal;
}
