// "HWRetVal": what a child instance leaves for its parent at the end of an install, and what the
// parent takes away.
#include "tests/install/engine/EngineFixture.h"

#include "foundation/system/OSVersion.h"
#include "testbed/RawRegistry.h"
#include "testbed/RunLog.h"

#include <gtest/gtest.h>

namespace {

using installtest::EngineFixture;

// Exercises both ends of one registry value: CheckSetupForYORCleanUp writes or clears it under the
// run's parameters key, and ReadRegHWRetVal reads it and takes it away. The first tests drive each
// end alone and use raw registry access for the other side. Later ones join the ends, first with
// two CInstall objects in one process, then with a real child process started from this same test
// program. Both ends must agree on the key path and on the registry view, so the last steps also
// look into the 64-bit and 32-bit views directly.
const DWORD kNone = 0xFFFFFFFF;

struct ChildRow {
    const char* pszName;
    DWORD dwMode;
    DWORD dwHWRetVal;
    DWORD dwStale;     // an earlier value, kNone for none
    DWORD dwExpected;  // the value left, kNone for none
};

TEST(ChildInstallResult, TheChildWritesOnlyAnAbortedInstall)
{
    // Only install mode together with 1603 leaves a value. Any other end removes what is there, as
    // in the third row, where a stale 1603 is gone after a result of 0; otherwise the parent would
    // take an earlier run's failure for this one's.
    const ChildRow rows[] = {
        {"install ending with 1603", INSTALL_MODE, 1603, kNone, 1603},
        {"install ending with 1603 over a stale value", INSTALL_MODE, 1603, 7, 1603},
        {"install ending well clears a stale value", INSTALL_MODE, 0, 1603, kNone},
        {"install ending with another error", INSTALL_MODE, 5, kNone, kNone},
        {"uninstall with 1603", UNINSTALL_MODE, 1603, 1603, kNone},
    };
    for (const ChildRow& row : rows) {
        EngineFixture f;
        testbed::ScopedRunLog log;
        f.sp.dwMode = row.dwMode;
        f.sp.dwHWRetVal = row.dwHWRetVal;
        if (row.dwStale != kNone) {
            ASSERT_TRUE(testbed::RawSetDword(HKEY_LOCAL_MACHINE, f.Key(), GetParmsHandOverView(), "HWRetVal", row.dwStale));
        }
        f.install.CheckSetupForYORCleanUp();
        DWORD dwValue = 0;
        const bool bPresent =
            testbed::RawGetDword(HKEY_LOCAL_MACHINE, f.Key(), GetParmsHandOverView(), "HWRetVal", dwValue);
        EXPECT_EQ(bPresent, row.dwExpected != kNone) << row.pszName;
        // The number is compared only when the value was found, since dwValue otherwise still
        // holds its starting 0.
        if (bPresent) {
            EXPECT_EQ(dwValue, row.dwExpected) << row.pszName;
        }
        // The clean-up after a failed install runs only with the value it hands over.
        EXPECT_EQ(log.Contains("CInstall::SetupYORCleanUp"), row.dwExpected != kNone) << row.pszName;
    }
}

struct ParentRow {
    const char* pszName;
    bool bValue;
    bool bOtherValue;  // the key holds something else as well
    DWORD dwExpected;
    bool bKeyLeft;
};

TEST(ChildInstallResult, TheParentReadsAndRemovesTheValue)
{
    // The key is removed only when a value was taken and nothing else is left in it. With no value
    // the read gives 0 and the key stays; with "UserName" beside the value only the value goes.
    const ParentRow rows[] = {
        {"no value", false, false, 0, true},
        {"value alone: key goes with it", true, false, 1603, false},
        {"value beside another: key stays", true, true, 1603, true},
    };
    for (const ParentRow& row : rows) {
        EngineFixture f;
        if (row.bValue) {
            ASSERT_TRUE(testbed::RawSetDword(HKEY_LOCAL_MACHINE, f.Key(), GetParmsHandOverView(), "HWRetVal", 1603));
        }
        if (row.bOtherValue) {
            // The length is given because the data must include its ending null: 11 characters and
            // the null make 12, and a string built from the literal alone would stop before it.
            ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, f.Key(), GetParmsHandOverView(), "UserName", REG_SZ,
                                             std::string("C:\\Users\\x\\\0", 12)));
        }
        EXPECT_EQ(f.install.ReadRegHWRetVal(), row.dwExpected) << row.pszName;
        DWORD dwValue = 0;
        EXPECT_FALSE(testbed::RawGetDword(HKEY_LOCAL_MACHINE, f.Key(), GetParmsHandOverView(), "HWRetVal", dwValue))
            << row.pszName;
        EXPECT_EQ(testbed::RawKeyExists(HKEY_LOCAL_MACHINE, f.Key(), GetParmsHandOverView()), row.bKeyLeft) << row.pszName;
    }
}

TEST(ChildInstallResult, ChildAndParentMeetInOneView)
{
    EngineFixture f;
    f.sp.dwMode = INSTALL_MODE;
    f.sp.dwHWRetVal = 1603;
    f.install.CheckSetupForYORCleanUp();
    // The parent gets parameters of its own and shares nothing but the key path, so the 1603 can
    // reach it only through the registry.
    SETUP_PARMS parentParms;
    lstrcpynA(parentParms.szParmsRegKey, f.sp.szParmsRegKey, SETUP_PARMS_PATH_SIZE);
    CInstall parent;
    parent.Initialize(&parentParms);
    EXPECT_EQ(parent.ReadRegHWRetVal(), 1603u);
}

const char kChildKeyVariable[] = "INSTALL_CHILD_PARMS_KEY";

// The child instance's end: run by the test below in a process of its own.
TEST(ChildInstallResultChild, DISABLED_EndsAnAbortedInstall)
{
    char szKey[MAX_PATH] = "";
    // When disabled tests are run without the parent test, the variable is missing and the test
    // fails here, before it touches any key.
    ASSERT_NE(0u, GetEnvironmentVariableA(kChildKeyVariable, szKey, MAX_PATH));
    SETUP_PARMS sp;
    lstrcpynA(sp.szParmsRegKey, szKey, SETUP_PARMS_PATH_SIZE);
    sp.dwMode = INSTALL_MODE;
    sp.dwHWRetVal = 1603;
    CInstall child;
    child.Initialize(&sp);
    child.CheckSetupForYORCleanUp();
}

TEST(ChildInstallResult, AChildProcessHandsItsResultToTheParent)
{
    EngineFixture f;
    char szExe[MAX_PATH];
    ASSERT_NE(0u, GetModuleFileNameA(nullptr, szExe, MAX_PATH));
    // The variable must be set before the start, as the child gets a copy of this environment
    // then. It is cleared straight after the run so that no later child picks up the key.
    ASSERT_TRUE(SetEnvironmentVariableA(kChildKeyVariable, f.sp.szParmsRegKey));
    // The path is quoted because it may hold blanks. The filter picks the one child test, and the
    // second switch is needed because its DISABLED_ prefix would otherwise keep it from running.
    const long exitCode = testbed::RunProgram(std::string("\"") + szExe +
                                              "\" --gtest_filter=ChildInstallResultChild.DISABLED_EndsAnAbortedInstall"
                                              " --gtest_also_run_disabled_tests");
    SetEnvironmentVariableA(kChildKeyVariable, nullptr);
    // A failed check in the child shows up as a non-zero exit code. Zero alone does not prove that
    // the test ran, which is why the value is read as well.
    ASSERT_EQ(exitCode, 0);
    EXPECT_EQ(f.install.ReadRegHWRetVal(), 1603u);
    EXPECT_EQ(f.install.ReadRegHWRetVal(), 0u) << "read once";
}

// A 32-bit child and its parent on 64-bit Windows: the values land in the 64-bit view, not in the
// 32-bit program's redirected one.
TEST(ChildInstallResult, HandedOverInThe64BitViewOn64BitWindows)
{
    if (!IsOS64Bit())
        GTEST_SKIP() << "one view only";
    EngineFixture f;
    f.sp.dwMode = INSTALL_MODE;
    f.sp.dwHWRetVal = 1603;
    // Three writers are checked together: this call leaves HWRetVal, the next one UserName, and
    // the saved list a numbered subkey per device, here "DeviceData\0".
    f.install.CheckSetupForYORCleanUp();
    f.install.SetUserInfoReg();
    DEVICE_DATA_LIST devices;
    devices.AddTail(installtest::SampleDevice("A"));
    ASSERT_TRUE(f.install.SaveDeviceDataListToRegistry(devices, f.Key("DeviceData").c_str()));
    DWORD dwValue = 0;
    std::string text;
    EXPECT_TRUE(testbed::RawGetDword(HKEY_LOCAL_MACHINE, f.Key(), KEY_WOW64_64KEY, "HWRetVal", dwValue));
    EXPECT_TRUE(testbed::RawGetString(HKEY_LOCAL_MACHINE, f.Key(), KEY_WOW64_64KEY, "UserName", text));
    EXPECT_TRUE(testbed::RawKeyExists(HKEY_LOCAL_MACHINE, f.Key("DeviceData\\0"), KEY_WOW64_64KEY));
    // One stray write by any of the three into the redirected view would create the key there, so
    // its absence covers them all.
    EXPECT_FALSE(testbed::RawKeyExists(HKEY_LOCAL_MACHINE, f.Key(), KEY_WOW64_32KEY));
}

TEST(ChildInstallResult, AValueOfTheWrongKindIsLeftAndReadsAsNone)
{
    EngineFixture f;
    testbed::ScopedRunLog log;
    // The text "1603" with its null, 5 bytes. It must not be converted to a number: the read gives
    // 0.
    ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, f.Key(), GetParmsHandOverView(), "HWRetVal", REG_SZ,
                                     std::string("1603\0", 5)));
    EXPECT_EQ(f.install.ReadRegHWRetVal(), 0u);
    EXPECT_TRUE(log.Contains("not read, no REG_DWORD"));
    DWORD dwType = 0;
    std::string data;
    // The value must still be there, since the reader deletes only what it could read.
    EXPECT_TRUE(testbed::RawGetValue(HKEY_LOCAL_MACHINE, f.Key(), GetParmsHandOverView(), "HWRetVal", dwType, data));
}

} // namespace
