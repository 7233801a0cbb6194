// Shared pieces of the device-node tests: tags that make hardware IDs no other test uses, and
// what a device node holds, read back through SetupAPI itself.
#pragma once

#include "device/devnode/CDevNode.h"
#include "testbed/TestBed.h"

#include <windows.h>
#include <setupapi.h>
#include <cfgmgr32.h>

#include <cctype>
#include <string>
#include <vector>

namespace devnodetest {

// Letters and digits only, upper case, unique in the run.
inline std::string Tag(const std::string& hint = "T")
{
    std::string tag;
    for (char ch : testbed::UniqueName(hint)) {
        if (isalnum(static_cast<unsigned char>(ch))) {
            tag += static_cast<char>(toupper(static_cast<unsigned char>(ch)));
        }
    }
    return tag;
}

// The instance ID of the element the node holds; empty when it holds none.
inline std::string HeldInstanceId(const CDevNode& node)
{
    if (!node.IsValid()) {
        return std::string();
    }
    char szId[MAX_DEVICE_ID_LEN + 1] = {};
    SP_DEVINFO_DATA data = node.GetDevInfoData();
    if (!SetupDiGetDeviceInstanceIdA(node.GetDevInfo(), &data, szId, sizeof szId, nullptr)) {
        return std::string();
    }
    return szId;
}

// The instance IDs of the present devices, in the order in which the system enumerates them.
inline std::vector<std::string> PresentInstanceIds()
{
    std::vector<std::string> ids;
    HDEVINFO hSet = SetupDiGetClassDevsA(nullptr, nullptr, nullptr, DIGCF_PRESENT | DIGCF_ALLCLASSES);
    if (hSet == INVALID_HANDLE_VALUE) {
        return ids;
    }
    SP_DEVINFO_DATA data{};
    data.cbSize = sizeof data;
    for (DWORD i = 0; SetupDiEnumDeviceInfo(hSet, i, &data); ++i) {
        char szId[MAX_DEVICE_ID_LEN + 1] = {};
        if (SetupDiGetDeviceInstanceIdA(hSet, &data, szId, sizeof szId, nullptr)) {
            ids.push_back(szId);
        }
    }
    SetupDiDestroyDeviceInfoList(hSet);
    return ids;
}

} // namespace devnodetest
