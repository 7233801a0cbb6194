// Install-monitor benchmark: makes `count` root-enumerated devices (300 by default), lists `listed`
// of them (100) as the run's devices, and prints the time of one CheckRegistryForInstallation poll
// against one enumeration of the present devices, and their ratio. The devices go with the fixture.
//   monitor_tool.exe [count] [listed]
#include "bench/BenchTools.h"
#include "device/CDynamicApi.h"
#include "device/devnode/CDevNode.h"
#include "install/run/CInstallMonitor.h"
#include "testbed/DeviceFixture.h"

#include <windows.h>

#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

using bench::Now;

int main(int argc, char** argv)
{
    const int nCount = argc > 1 ? atoi(argv[1]) : 300;
    const int nListed = argc > 2 ? atoi(argv[2]) : 100;
    InitDynamicApi(nullptr);
    std::vector<std::string> instances;
    testbed::DeviceFixture devices;
    DEVICE_DATA_LIST list;
    for (int i = 0; i < nCount; ++i) {
        char id[64];
        snprintf(id, sizeof id, "TLVRBENCH\\VEN_7E2D&DEV_%04X", i);
        const std::string instance = devices.Add({id});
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
    UnloadDynamicApi();
    return 0;
}
