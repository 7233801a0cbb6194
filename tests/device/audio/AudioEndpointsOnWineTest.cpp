// The endpoint list and the default choice against Wine's own Core Audio, with ALSA's null device as
// the default (HOME holds an .asoundrc that says so) and the stand-in policy-configuration server
// registered for its class. The run registers this test with that environment; without it
// the test skips itself.
#include "device/audio/CAudioEndpoints.h"

#include "testbed/RawRegistry.h"
#include "testbed/TestBed.h"
#include "testbed/TestPrograms.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Wine's class root is the machine's: the class goes there, in this program's own view, for the
// test's lifetime (no other test uses the class).
const char kClassKey[] = "Software\\Classes\\CLSID\\{294935CE-F637-4E7C-A41B-AB255460B862}";

class StandInPolicyServer {
public:
    StandInPolicyServer()
    {
        std::string server = testbed::TestProgramPath("StandInPolicyConfig.dll");
        std::string key = std::string(kClassKey) + "\\InprocServer32";
        testbed::RawSetValue(HKEY_LOCAL_MACHINE, key, 0, "", REG_SZ, server);
        testbed::RawSetValue(HKEY_LOCAL_MACHINE, key, 0, "ThreadingModel", REG_SZ, "Both");
        SetEnvironmentVariableA("TESTBED_POLICY_JOURNAL", (m_folder / "journal.txt").c_str());
    }
    ~StandInPolicyServer()
    {
        SetEnvironmentVariableA("TESTBED_POLICY_JOURNAL", NULL);
        testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, kClassKey, 0);
    }
    std::string Journal() const
    {
        std::string text;
        testbed::ReadTextFile(m_folder / "journal.txt", text);
        return text;
    }

private:
    testbed::ScratchFolder m_folder{"policy"};
};

std::string Utf8(const std::wstring& w)
{
    int n = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, NULL, 0, NULL, NULL);
    std::string s(n > 0 ? n - 1 : 0, '\0');
    if (n > 1)
        WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, &s[0], n, NULL, NULL);
    return s;
}

TEST(AudioEndpointsOnWine, NullDeviceEndpointsAndTheStandInPolicyServer)
{
    if (GetEnvironmentVariableA("TESTBED_ALSA_NULL", NULL, 0) == 0)
        GTEST_SKIP() << "needs the null ALSA device as default (registered run only)";
    StandInPolicyServer server;
    CAudioEndpoints endpoints;
    ASSERT_TRUE(endpoints.EnumAllDeviceEP(nullptr));
    ASSERT_EQ(endpoints.RenderCount(), 1u);
    ASSERT_EQ(endpoints.CaptureCount(), 1u);
    // Copies: every refresh replaces the lists.
    const std::wstring name = endpoints.RenderEndpoints()[0].csFriendlyName;
    const std::wstring id = endpoints.RenderEndpoints()[0].csEndpointID;
    const AUDIO_ENDPOINT_RECORD& render = endpoints.RenderEndpoints()[0];
    EXPECT_FALSE(render.csFriendlyName.empty());
    EXPECT_FALSE(render.csEndpointID.empty());
    EXPECT_TRUE(render.bDefault);
    EXPECT_EQ(render.uJackLocation, 0u); // Wine gives no topology
    EXPECT_NE(endpoints.CaptureEndpoints()[0].csEndpointID, render.csEndpointID);

    // The name passed lives in the list the choice refreshes.
    EXPECT_TRUE(endpoints.SetDefaultEndpoint(AUDIO_DIRECTION_RENDER, render.csFriendlyName.c_str()));
    EXPECT_EQ(server.Journal(), "0 " + Utf8(id) + "\n");
    EXPECT_EQ(endpoints.RenderEndpoints()[0].csFriendlyName, name);
}

} // namespace
