// Install-monitor benchmark: makes `count` root-enumerated devices (300 by default), lists `listed`
// of them (100) as the run's devices, and prints the time of one CheckRegistryForInstallation poll
// against one enumeration of the present devices, and their ratio. The devices go again at the end.
//   monitor_tool.exe [count] [listed]
#include "device/CDynamicApi.h"
#include "device/devnode/CDevNode.h"
#include "install/CInstallMonitor.h"

#include <windows.h>
#include <setupapi.h>

#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

namespace {

const GUID kBenchClass = {0x7e2d0b01, 0x5a11, 0x4c0e, {0x9b, 0x21, 0x6d, 0x0a, 0x31, 0x7e, 0x2d, 0x01}};

double Now()
{
    LARGE_INTEGER counter, frequency;
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// A present root-enumerated device with the hardware ID; its instance ID, empty on failure.
std::string MakeDevice(const std::string& hardwareId)
{
    HDEVINFO h = SetupDiCreateDeviceInfoList(&kBenchClass, NULL);
    SP_DEVINFO_DATA data = {sizeof data};
    std::string instance;
    std::vector<char> ids(hardwareId.begin(), hardwareId.end());
    ids.push_back('\0');
    ids.push_back('\0');
    if (SetupDiCreateDeviceInfoA(h, "TLVRBENCH", &kBenchClass, NULL, NULL, DICD_GENERATE_ID, &data) &&
        SetupDiSetDeviceRegistryPropertyA(h, &data, SPDRP_HARDWAREID, reinterpret_cast<BYTE*>(ids.data()),
                                          static_cast<DWORD>(ids.size())) &&
        SetupDiCallClassInstaller(DIF_REGISTERDEVICE, h, &data)) {
        char sz[MAX_DEVICE_ID_LEN] = {};
        SetupDiGetDeviceInstanceIdA(h, &data, sz, sizeof sz, NULL);
        instance = sz;
    }
    SetupDiDestroyDeviceInfoList(h);
    return instance;
}

void RemoveDevice(const std::string& instance)
{
    HDEVINFO h = SetupDiCreateDeviceInfoList(NULL, NULL);
    SP_DEVINFO_DATA data = {sizeof data};
    if (SetupDiOpenDeviceInfoA(h, instance.c_str(), NULL, 0, &data))
        SetupDiCallClassInstaller(DIF_REMOVE, h, &data);
    SetupDiDestroyDeviceInfoList(h);
}

} // namespace

int main(int argc, char** argv)
{
    const int nCount = argc > 1 ? atoi(argv[1]) : 300;
    const int nListed = argc > 2 ? atoi(argv[2]) : 100;
    InitDynamicApi(nullptr);
    std::vector<std::string> instances;
    DEVICE_DATA_LIST list;
    for (int i = 0; i < nCount; ++i) {
        char id[64];
        snprintf(id, sizeof id, "TLVRBENCH\\VEN_7E2D&DEV_%04X", i);
        const std::string instance = MakeDevice(id);
        if (instance.empty()) {
            printf("device %d could not be made\n", i);
            continue;
        }
        instances.push_back(instance);
        if (i < nListed) {
            _DEVICE_DATA d;
            d.csBusTypeAndDeviceID = id;
            d.csDeviceDesc = id;
            list.AddTail(d);
        }
    }
    CInstallMonitor monitor;
    monitor.m_pkDeviceDataList = &list;
    DWORD dwFound = 0;
    double dPoll = 1e9;
    double dEnum = 1e9;
    DWORD dwCount = 0;
    for (int round = 0; round < 3; ++round) {
        double t0 = Now();
        dwCount = monitor.CheckRegistryForInstallation(&dwFound);
        double t1 = Now();
        CStringList all;
        CDevNode().GetAllPnpIdDeviceOnSystem(&all);
        double t2 = Now();
        dPoll = t1 - t0 < dPoll ? t1 - t0 : dPoll;
        dEnum = t2 - t1 < dEnum ? t2 - t1 : dEnum;
    }
    printf("devices made: %d, listed: %d, found installed: %lu\n", static_cast<int>(instances.size()), nListed, dwCount);
    printf("one poll: %.1f ms, one enumeration: %.1f ms, ratio: %.2f\n", dPoll * 1000, dEnum * 1000, dPoll / dEnum);
    for (const std::string& instance : instances)
        RemoveDevice(instance);
    UnloadDynamicApi();
    return 0;
}
