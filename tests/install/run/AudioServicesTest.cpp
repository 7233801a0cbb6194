// The Windows audio services around a driver update: both stopped, not deleted, before it; only
// "audiosrv" started again after it. The test service stands in for both, in the private prefix.
#include "tests/install/engine/EngineFixture.h"

#include "testbed/TestPrograms.h"
#include "testbed/TestServices.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using installtest::EngineFixture;

TEST(AudioSrvWA, BothStopThenOnlyTheAudioServiceStarts)
{
    if (!testbed::RunsInPrefix(testbed::SOLO_PREFIX))
        GTEST_SKIP() << "runs in the private prefix " << testbed::SOLO_PREFIX;
    const char* const kServices[] = {"audiosrv", "audioendpointbuilder"};
    // A machine that has a service of either name of its own is skipped, because the test creates,
    // stops and in the end removes services by these very names.
    for (const char* pszName : kServices)
        if (testbed::RawServiceExists(pszName))
            GTEST_SKIP() << pszName << " is the system's own here";
    testbed::ScratchFolder folder("audiosrv");
    const std::string exe = folder / "TestService.exe";
    ASSERT_TRUE(CopyFileA(testbed::TestServiceProgram().c_str(), exe.c_str(), FALSE));
    for (const char* pszName : kServices) {
        // The quotes enclose just the program path, so a space in the scratch folder's path cannot
        // split it and "normal" arrives as a separate argument.
        ASSERT_TRUE(testbed::RawCreateService(pszName, "\"" + exe + "\" normal")) << pszName;
        // Both must be seen running first; otherwise the later wait for the stopped state could
        // succeed on a service that never started.
        ASSERT_TRUE(testbed::RawStartService(pszName) && testbed::WaitForServiceState(pszName, SERVICE_RUNNING))
            << pszName;
    }
    EngineFixture f;
    f.install.AudioSrvWA(FALSE);
    for (const char* pszName : kServices) {
        EXPECT_TRUE(testbed::WaitForServiceState(pszName, SERVICE_STOPPED)) << pszName;
        EXPECT_TRUE(testbed::RawServiceExists(pszName)) << pszName << " is stopped, not deleted";
    }
    f.install.AudioSrvWA(TRUE);
    EXPECT_TRUE(testbed::WaitForServiceState("audiosrv", SERVICE_RUNNING));
    // Read once without waiting, after audiosrv has reached the running state: a start of the
    // second service would show here as start-pending or running instead of stopped.
    EXPECT_EQ(testbed::RawServiceState("audioendpointbuilder"), (DWORD)SERVICE_STOPPED);
    for (const char* pszName : kServices)
        testbed::RawRemoveService(pszName);
}

} // namespace
