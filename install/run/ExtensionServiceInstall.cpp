// The extension service a package asks for with "ZbYORExtSvc" in [YORSetupCfg]: its program from
// the resources, its configuration and device list, its registration and start.
#include "install/engine/CInstall.h"

#include "foundation/helpersvc/HelperResourceIds.h"
#include "foundation/log/LogScope.h"
#include "foundation/registry/CRegistryKey.h"
#include "foundation/registry/RegistryViews.h"
#include "foundation/services/CService.h"
#include "foundation/services/ExtensionService.h"
#include "foundation/system/OSVersion.h"

namespace {

// One "DeviceInfo" value per device; a later device of the same ID overwrites an earlier one.
void WriteExtServiceDevices(CRegistryKey& key, DEVICE_DATA_LIST& devices, CLogScope& log)
{
    for (POSITION pos = devices.GetHeadPosition(); pos != nullptr;) {
        const _DEVICE_DATA& device = devices.GetNext(pos);
        if (device.csDeviceID.IsEmpty())
            continue;
        if (!key.WriteString(CString(EXT_SERVICE_DEVICE_INFO_KEY), device.csDeviceID, device.csDeviceDesc))
            log.Failure("DeviceInfo not written : %s", device.csDeviceID.GetString());
    }
}

} // namespace

void CInstall::InstallZbYORExtSvc(BOOL bFlag)
{
    LOG_SCOPE("CInstall::InstallZbYORExtSvc : bFlag = %d", bFlag);
    const DWORD dwConfig = m_pSetupParms->dwZbYORExtSvc;
    if (dwConfig == 0)
        return;

    // An earlier install's service holds its program open: it goes first.
    CService service;
    service.StopAService(EXT_SERVICE_NAME, TRUE);

    CString csImagePath;
    CString csFilePath;
    const WORD wResource = IsOS64Bit() ? EXT_SERVICE_64_RESOURCE_ID : EXT_SERVICE_32_RESOURCE_ID;
    if (!GetExtServiceProgramPaths(csImagePath, csFilePath) || !ExtractFromRCFile(wResource, csFilePath, TRUE)) {
        _log.Failure("ExtractFromRCFile : %u to %s, GetLastError() = %lu", wResource, csFilePath.GetString(),
                     GetLastError());
        return;
    }

    CRegistryKey key(HKEY_LOCAL_MACHINE, GetProgramOwnView());
    key.CreateKey(EXT_SERVICE_DEVICE_INFO_KEY);
    if (!key.WriteValue(EXT_SERVICE_KEY, EXT_SERVICE_CONFIG_VALUE, &dwConfig, REG_DWORD, sizeof dwConfig))
        _log.Failure("Config not written");
    WriteExtServiceDevices(key, m_kEnumINFDeviceDataList.IsEmpty() ? m_kAllPosDeviceDataList : m_kEnumINFDeviceDataList,
                           _log);

    _SERVICE_INI_DATA serviceData;
    // Quoted whatever the path, so that no part of it can be taken for another program.
    serviceData.csServiceFileName = "\"" + csImagePath + "\"";
    serviceData.csServiceName = EXT_SERVICE_NAME;
    serviceData.csServiceDisplayName = EXT_SERVICE_DISPLAY_NAME;
    serviceData.csServiceDescription = EXT_SERVICE_DESCRIPTION;
    serviceData.dwServiceStartType = SERVICE_AUTO_START;
    if (service.CreateAService(serviceData) && service.StartAService(CString(EXT_SERVICE_NAME)))
        _log.Detail("CInstall::InstallZbYORExtSvc (STARTED)");
}
