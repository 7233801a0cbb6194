// "UserName": the profile folder of the user who runs the install, for a later run as SYSTEM.
#include "tests/install/engine/EngineFixture.h"

#include "testbed/RawRegistry.h"
#include "testbed/RunLog.h"

#include <gtest/gtest.h>
#include <shlobj.h>

namespace {

using installtest::EngineFixture;

struct ProfileRow {
    const char* pszAppData;
    bool bResult;
    const char* pszProfile;
};

TEST(UserInfo, TheProfileFolderOfAnApplicationDataPath)
{
    // The profile keeps its closing backslash. The "RoamingUser" and "Roaming" users show that a
    // match earlier in the path must not decide where it is cut, and a bare "Roaming" fails
    // because no folder stands before it.
    const ProfileRow rows[] = {
        {"C:\\Users\\bob\\AppData\\Roaming", true, "C:\\Users\\bob\\"},
        {"C:\\Users\\bob\\AppData\\ROAMING\\", true, "C:\\Users\\bob\\"},
        {"C:\\Users\\RoamingUser\\AppData\\Roaming", true, "C:\\Users\\RoamingUser\\"},
        {"C:\\Users\\Roaming\\AppData\\Roaming", true, "C:\\Users\\Roaming\\"},
        {"C:\\Documents and Settings\\bob\\Application Data", true, "C:\\Documents and Settings\\bob\\"},
        {"C:\\Users\\bob\\Roamingdata", true, "C:\\Users\\bob\\"},
        {"Roaming", false, ""},
        {"", false, ""},
    };
    for (const ProfileRow& row : rows) {
        // Preset so that a failing call can be seen to leave the caller's text alone; pszProfile
        // is not compared in those rows.
        CString csProfile = "unchanged";
        EXPECT_EQ(UserProfileFromAppDataPath(row.pszAppData, csProfile) ? true : false, row.bResult) << row.pszAppData;
        EXPECT_EQ(std::string(csProfile.GetString()), row.bResult ? row.pszProfile : "unchanged") << row.pszAppData;
    }
}

TEST(UserInfo, WrittenInTheSharedViewUnlessTheCoInstallerStartedTheRun)
{
    char szAppData[MAX_PATH] = {};
    ASSERT_TRUE(SUCCEEDED(SHGetFolderPathA(NULL, CSIDL_APPDATA, NULL, SHGFP_TYPE_CURRENT, szAppData)));
    CString csExpected;
    // The expected text comes from the function the table above checks, so this test is about
    // whether and where the value is written, not about how the path is cut.
    ASSERT_TRUE(UserProfileFromAppDataPath(szAppData, csExpected));
    for (bool bFromCoInstaller : {false, true}) {
        EngineFixture f;
        if (bFromCoInstaller)
            f.sp.dwSetupConfig |= FROM_RQI;
        f.install.SetUserInfoReg();
        std::string text;
        // Read through the hand-over view, the one in which a later run looks for the parameters.
        const bool bWritten =
            testbed::RawGetString(HKEY_LOCAL_MACHINE, f.Key(), GetParmsHandOverView(), "UserName", text);
        EXPECT_EQ(bWritten, !bFromCoInstaller) << bFromCoInstaller;
        if (bWritten) {
            EXPECT_EQ(text, csExpected.GetString());
        }
    }
}

} // namespace
