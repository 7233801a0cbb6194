// The engine's services from above: without a registered INF-directive installer its directive
// fails with a failure line, and without a registered firmware upgrader the firmware library's
// front end answers; with one, the service's answer and arguments pass through unchanged. The
// platform table is the system's own until a test replaces it.
#include "foundation/system/OSPlatform.h"
#include "foundation/system/OSVersion.h"
#include "setupfile/engine/EnginePlatform.h"
#include "setupfile/engine/EngineServices.h"
#include "testbed/FakeEnginePlatform.h"
#include "testbed/RecordingEngineServices.h"
#include "testbed/RunLog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(EngineServices, WithoutAServiceTheDirectiveFailsWithAFailureLine)
{
    testbed::ScopedRunLog log;
    SETUP_PARMS parms;
    EXPECT_FALSE(InstallInfDirectiveThroughEngine(&parms));
    EXPECT_FALSE(UpgradeFirmwareThroughEngine("C:\\fw\\codec.ptc"));
    EXPECT_TRUE(log.Contains("[***FAILURE***]: no INF-directive installer is registered, nothing done"));
    // No codec is present under Wine: the front end connects to none, says so twice (the
    // connection and the device's identity) and ends with FALSE before it looks at the file.
    const std::vector<std::string> expected = {
        "ENTRY: CUpgradeFW::UpgradeFW: pszFWFilePath = C:\\fw\\codec.ptc",
        "[***FAILURE***]: QvAudioHidDevConnect failed (Device not found)",
        "[***FAILURE***]: DeviceGetInfo fail (Device not found)",
        "EXIT:  CUpgradeFW::UpgradeFW : bRetVal = 0",
    };
    std::vector<std::string> frontEnd;
    for (const std::string& text : log.Texts()) {
        const bool ours = text.find("CUpgradeFW") != std::string::npos ||
                          text.find("QvAudioHidDev") != std::string::npos || text.find("FW file") != std::string::npos ||
                          text.find("EepromPatch") != std::string::npos || text.find("DeviceGetInfo") != std::string::npos;
        if (ours)
            frontEnd.push_back(text.substr(text.find_first_not_of(' ')));
    }
    EXPECT_EQ(expected, frontEnd);
}

TEST(EngineServices, ARegisteredServiceAnswersForTheEngine)
{
    for (BOOL bAnswer : {TRUE, FALSE}) {
        SCOPED_TRACE(bAnswer ? "succeeds" : "fails");
        testbed::RecordingInfDirectiveInstaller installer(bAnswer);
        testbed::RecordingFirmwareUpgrader upgrader(bAnswer);
        SETUP_PARMS parms;
        EXPECT_EQ(InstallInfDirectiveThroughEngine(&parms), bAnswer);
        EXPECT_EQ(UpgradeFirmwareThroughEngine("C:\\fw\\codec.sfs"), bAnswer);
        ASSERT_EQ(installer.m_calls.size(), 1u);
        EXPECT_EQ(installer.m_calls[0], &parms);
        ASSERT_EQ(upgrader.m_files.size(), 1u);
        EXPECT_EQ(upgrader.m_files[0], "C:\\fw\\codec.sfs");
    }
    SETUP_PARMS parms;
    EXPECT_FALSE(InstallInfDirectiveThroughEngine(&parms)) << "withdrawn with its registrar";
}

TEST(EnginePlatform, TheRealTableAnswersLikeTheSystemAndAStandInIsUndone)
{
    const ENGINE_PLATFORM_TABLE& real = GetRealEnginePlatform();
    EXPECT_EQ(real.pfnGetOSPlatform(), GetOSPlatform());
    EXPECT_EQ(real.pfnIsOS64Bit(), IsOS64Bit());
    char sz32[MAX_PATH] = {};
    char szNative[MAX_PATH] = {};
    if (IsOS64Bit()) {
        // Windows records both folders in its own key; a 64-bit prefix has both.
        ASSERT_TRUE(real.pfnGetProgramFilesFolders(sz32, szNative));
        EXPECT_STRNE(sz32, szNative);
    }
    {
        testbed::FakeEnginePlatform fake(OS_WIN7_32, false, "", "", 1);
        EXPECT_EQ(GetEnginePlatform().pfnGetOSPlatform(), (DWORD)OS_WIN7_32);
        EXPECT_FALSE(GetEnginePlatform().pfnIsOS64Bit());
        EXPECT_FALSE(GetEnginePlatform().pfnGetProgramFilesFolders(sz32, szNative));
        EXPECT_EQ(GetEnginePlatform().pfnGetNetworkConnectStatus(), 1u);
    }
    EXPECT_EQ(GetEnginePlatform().pfnIsOS64Bit, real.pfnIsOS64Bit);
}
