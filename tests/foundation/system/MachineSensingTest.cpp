// The driver-test environment and the network probe. (Device Guard reads machine-wide values and
// runs in the private prefix: DeviceGuardTest.cpp.)
#include "foundation/system/MachineSensing.h"
#include "foundation/process/ToolhelpApi.h"
#include "testbed/FakeClock.h"
#include "testbed/TestBed.h"
#include "testbed/TestPrograms.h"

#include <gtest/gtest.h>
#include <vector>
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
    // Reports a failed snapshot, so the detecting row must come out FALSE whatever runs on the
    // machine.
    return INVALID_HANDLE_VALUE;
}
} // namespace

TEST(TestEnvironment, IsSpeedInstallationLooksAtProcessesOnlyWhenAskedTo)
{
    // A copy of the whole table; GetToolhelpApi hands out the live one, which the next line
    // changes in place.
    TOOLHELP_API_TABLE saved = GetToolhelpApi();
    GetToolhelpApi().pfnCreateToolhelp32Snapshot = CountingSnapshot;
    // Only SPEED_INSTALL_DETECT may take a snapshot. The row with 7 shows that an unlisted value
    // neither forces the answer nor starts a search.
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
    // Uses the real process list, so the result depends on which accounts have programs running on
    // the test machine.
    EXPECT_FALSE(IsSpeedInstallationByDTMUserByRunningProcess());
    EXPECT_FALSE(IsSpeedInstallation(SPEED_INSTALL_DETECT));
}

namespace {

// The system's answers for one probe, and the names it asked about.
BOOL g_bConnected = FALSE;
BOOL g_bResolves = FALSE;
std::vector<std::string> g_lookedUp;
BOOL ScriptedConnected() { return g_bConnected; }
BOOL ScriptedResolves(LPCSTR pszHost)
{
    // Stores a copy of the text, so the record does not depend on how long the caller's pointer
    // stays valid.
    g_lookedUp.push_back(pszHost);
    return g_bResolves;
}

} // namespace

TEST(NetworkProbe, AnswersFromTheConnectionAndTheConfiguredHostsName)
{
    // Has to run before any name is set below, as it checks the starting value.
    EXPECT_STREQ(GetNetworkProbeHostName(), NETWORK_PROBE_DEFAULT_HOST);
    NETWORK_PROBE_TABLE saved = GetNetworkProbeTable();
    GetNetworkProbeTable() = {ScriptedConnected, ScriptedResolves};
    // The first row lets the host resolve although there is no connection, so its result can only
    // come from the connection check.
    struct Row {
        const char* name;
        BOOL connected;
        BOOL resolves;
        DWORD expected;
        bool looksUp;
    } rows[] = {
        {"no connection: no look-up", FALSE, TRUE, NETWORK_STATUS_NO_CONNECTION, false},
        {"the host resolves", TRUE, TRUE, NETWORK_STATUS_INTERNET, true},
        {"the host does not resolve", TRUE, FALSE, NETWORK_STATUS_INTRANET_ONLY, true},
    };
    SetNetworkProbeHostName("probe.example.invalid");
    for (const Row& r : rows) {
        g_bConnected = r.connected;
        g_bResolves = r.resolves;
        g_lookedUp.clear();
        EXPECT_EQ(GetNetworkConnectStatus(), r.expected) << r.name;
        // Comparing the vectors checks the name and the number of look-ups at once.
        EXPECT_EQ(g_lookedUp, r.looksUp ? std::vector<std::string>{"probe.example.invalid"} : std::vector<std::string>{})
            << r.name;
    }
    GetNetworkProbeTable() = saved;
    // probe.example.invalid is still set here, so the check below shows that a refused name brings
    // back the default rather than keeping the previous one.
    SetNetworkProbeHostName(std::string(300, 'h').c_str());
    EXPECT_STREQ(GetNetworkProbeHostName(), NETWORK_PROBE_DEFAULT_HOST) << "an over-long name is refused";
    SetNetworkProbeHostName(nullptr);
    EXPECT_STREQ(GetNetworkProbeHostName(), NETWORK_PROBE_DEFAULT_HOST);
}
