// The driver-test environment and the network probe. (Device Guard reads machine-wide values and
// runs in the private prefix: DeviceGuardTest.cpp.)
#include "foundation/system/MachineSensing.h"
#include "foundation/process/ToolhelpApi.h"
#include "testbed/FakeClock.h"
#include "testbed/TestBed.h"
#include "testbed/TestPrograms.h"

#include <gtest/gtest.h>
#include <wininet.h>
#include <string>

TEST(TestEnvironment, IsDTMAppPathWantsBothMarksInAModulePath)
{
    testbed::ScratchFolder scratch("dtm");
    testbed::RealToolhelp toolhelp;
    struct Row {
        const char* folder;
        BOOL expected;
    } rows[] = {
        {"JobsWorkingDir\\Tasks", TRUE},
        {"jobsworkingdir\\x\\tasks", TRUE},   // compared in upper case
        {"JobsWorkingDir", FALSE},
        {"Tasks", FALSE},
    };
    for (const Row& r : rows) {
        const std::string path = scratch / (std::string(r.folder) + "\\" + testbed::UniqueProgramName("DTM") + ".exe");
        ASSERT_TRUE(testbed::CopyTestProgram("Victim.exe", path));
        testbed::RunningProgram victim;
        ASSERT_TRUE(victim.Start(path));
        EXPECT_EQ(IsDTMAppPath(victim.Pid()), r.expected) << r.folder;
    }
    EXPECT_FALSE(IsDTMAppPath(0xFFFFFFF0)) << "no such process";
}

namespace {
int g_snapshots = 0;
HANDLE CountingSnapshot(DWORD, DWORD)
{
    ++g_snapshots;
    return INVALID_HANDLE_VALUE;
}
} // namespace

TEST(TestEnvironment, IsSpeedInstallationLooksAtProcessesOnlyWhenAskedTo)
{
    TOOLHELP_API_TABLE saved = GetToolhelpApi();
    GetToolhelpApi().pfnCreateToolhelp32Snapshot = CountingSnapshot;
    struct Row {
        DWORD override;
        BOOL expected;
        int snapshots;
    } rows[] = {{0, FALSE, 0}, {SPEED_INSTALL_FORCED, TRUE, 0}, {7, FALSE, 0}, {SPEED_INSTALL_DETECT, FALSE, 1}};
    for (const Row& r : rows) {
        g_snapshots = 0;
        EXPECT_EQ(IsSpeedInstallation(r.override), r.expected) << r.override;
        EXPECT_EQ(g_snapshots, r.snapshots) << r.override;
    }
    GetToolhelpApi() = saved;
}

TEST(TestEnvironment, NoTestAccountRunsHere)
{
    testbed::RealToolhelp toolhelp;
    EXPECT_FALSE(IsSpeedInstallationByDTMUserByRunningProcess());
    EXPECT_FALSE(IsSpeedInstallation(SPEED_INSTALL_DETECT));
}

TEST(NetworkProbe, ResolvesTheConfiguredHost)
{
    EXPECT_STREQ(GetNetworkProbeHostName(), NETWORK_PROBE_DEFAULT_HOST);
    DWORD connected = 0;
    const bool bConnected = InternetGetConnectedState(&connected, 0) != FALSE;
    struct Row {
        const char* host;
        DWORD expected;
    } rows[] = {
        {"localhost", NETWORK_STATUS_INTERNET},
        {"no-such-host.invalid", NETWORK_STATUS_INTRANET_ONLY},
    };
    for (const Row& r : rows) {
        SetNetworkProbeHostName(r.host);
        EXPECT_STREQ(GetNetworkProbeHostName(), r.host);
        EXPECT_EQ(GetNetworkConnectStatus(), bConnected ? r.expected : NETWORK_STATUS_NO_CONNECTION) << r.host;
    }
    SetNetworkProbeHostName(std::string(300, 'h').c_str());
    EXPECT_STREQ(GetNetworkProbeHostName(), NETWORK_PROBE_DEFAULT_HOST) << "an over-long name is refused";
    SetNetworkProbeHostName(nullptr);
    EXPECT_STREQ(GetNetworkProbeHostName(), NETWORK_PROBE_DEFAULT_HOST);
}
