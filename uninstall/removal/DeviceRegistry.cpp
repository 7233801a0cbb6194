// CUninstall: the registry keys Windows keeps for a device that is gone: its Enum keys and the
// Class keys its instances' "Driver" values name.
#include "uninstall/run/CUninstall.h"

#include "foundation/core/KStringList.h"
#include "foundation/log/LogScope.h"
#include "foundation/registry/CRegistryKey.h"
#include "foundation/registry/RegistryViews.h"
#include "uninstall/run/UninstallNames.h"

#include <cctype>

namespace {

constexpr DWORD DRIVER_VALUE_SIZE = 260;

// "{GUID}\nnnn": a class key of a device, never the class key itself or anything above it.
BOOL IsDriverKeyName(const CString& csDriver)
{
    const int iSlash = csDriver.Find('\\');
    if (iSlash != 38 || csDriver[0] != '{' || csDriver[37] != '}' || csDriver.GetLength() == iSlash + 1)
        return FALSE;
    for (int i = iSlash + 1; i < csDriver.GetLength(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(csDriver[i])))
            return FALSE;
    }
    return TRUE;
}

// An Enum key of the device: its name is the ID, or the ID followed by "&" and more.
BOOL IsDeviceEnumKey(const CString& csName, const CString& csID)
{
    return csName.CompareNoCase(csID) == 0 ||
           (csName.GetLength() > csID.GetLength() && csName.Left(csID.GetLength()).CompareNoCase(csID) == 0 &&
            csName[csID.GetLength()] == '&');
}

} // namespace

BOOL CUninstall::ForceDeleteDeviceRegistry(CString& csBusType, CString& csDeviceID)
{
    LOG_SCOPE("CUninstall :: ForceDeleteDeviceRegistry : csBusType = %s, csDeviceID = %s", csBusType.GetString(),
              csDeviceID.GetString());
    BOOL bRetVal = FALSE;
    CString csID = csDeviceID;
    csID.Trim();
    csID.MakeUpper();
    if (csID.IsEmpty() || csID.Find('\\') >= 0 || csBusType.IsEmpty() || csBusType.Find('\\') >= 0) {
        _log.Line("no device ID and bus of one key name each: nothing deleted");
        return FALSE;
    }
    // Every interface of a composite device goes with it.
    if (csID.Find(COMPOSITE_INTERFACE_MARK) >= 0)
        csID = csID.Left(csID.ReverseFind('&'));
    CRegistryKey key(HKEY_LOCAL_MACHINE, GetRunningProgramView());
    const CString csBusKey = CString(ENUM_KEY_PREFIX) + csBusType;
    KStringList kslDevices;
    key.EnumSubKeys(csBusKey.GetString(), &kslDevices);
    for (KPOSITION pos = kslDevices.GetHeadPosition(); pos != NULL;) {
        const CString csName = kslDevices.GetNext(pos);
        if (!IsDeviceEnumKey(csName, csID))
            continue;
        const CString csDeviceKey = csBusKey + "\\" + csName;
        KStringList kslInstances;
        key.EnumSubKeys(csDeviceKey.GetString(), &kslInstances);
        for (KPOSITION posInstance = kslInstances.GetHeadPosition(); posInstance != NULL;) {
            const CString csInstanceKey = csDeviceKey + "\\" + kslInstances.GetNext(posInstance);
            CString csDriver;
            if (!key.ReadBoundedString(csInstanceKey.GetString(), DEVICE_DRIVER_VALUE, DRIVER_VALUE_SIZE, csDriver))
                continue;
            bRetVal = TRUE;
            if (!IsDriverKeyName(csDriver)) {
                _log.Failure("\"Driver\" of %s names no device class key, kept : %s", csInstanceKey.GetString(),
                             csDriver.GetString());
                continue;
            }
            const CString csClassKey = CString(CLASS_KEY_PREFIX) + csDriver;
            _log.Line("csClassDeviceKey = %s", csClassKey.GetString());
            key.DeleteKeyTree(csClassKey, FALSE, TRUE, FALSE);
        }
        _log.Line("csEnumDeviceKey = %s", csDeviceKey.GetString());
        key.DeleteKeyTree(csDeviceKey, FALSE, TRUE, FALSE);
    }
    _log.Exit("CUninstall :: ForceDeleteDeviceRegistry : bRetVal = %d", bRetVal);
    return bRetVal;
}
