// The checks an InstallShield script asks for, where they answer without a page: "CmdResult"
// under the caller's product key in the 64-bit view, for present, absent and unlisted devices,
// for devices on the system's own driver, and for packages newer than the installed version; and
// which version counts as installed.
#include "app/CSetupApp.h"
#include "testbed/DeviceFixture.h"
#include "testbed/IniFolder.h"
#include "testbed/RawRegistry.h"
#include "testbed/SharedStateLock.h"
#include "testbed/TestBed.h"
#include "tests/app/installshield/ISCheckTestBed.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using testbed::IniFolder;

using ischecktest::InstalledVersion;
using ischecktest::ProductKey;

// The folder gets its closing backslash here, so callers pass it without one. lstrcpynA counts the
// terminating null in the size and cuts a longer path short without an error.
void UseFolder(CSetupApp& app, const std::string& folder)
{
    lstrcpynA(app.m_SetupParms.szSetupSrcDir, (folder + "\\").c_str(), sizeof(app.m_SetupParms.szSetupSrcDir));
}

} // namespace

// Each case has a product key and an application object of its own, so no answer is left over from
// the case before. A key without an answer reads "(none)", so an expected "0" also proves that the
// check wrote something.
TEST(ISChecks, ThePlugInCheckAnswersFromThePresentDevicesWithoutAPage)
{
    testbed::DeviceFixture devices;
    const std::string present = testbed::UniqueName("HDAUDIO\\FUNC_01&VEN_XXXX&DEV_1C01");
    ASSERT_FALSE(devices.Add({present}).empty());
    const std::string absent = "HDAUDIO\\FUNC_01&VEN_XXXX&DEV_FFFE&SUBSYS_NOTHERE";
    struct Case {
        const char* name;
        std::wstring prompt;
        std::string ids;
        const char* answer;
    };
    // The prompt text decides how the ids are read. Without it "present,absent" is one id that
    // matches no device and gives "0". With it the text is split at the commas and the blanks are
    // dropped, so " absent , present " gives "1" through its second entry.
    const Case cases[] = {
        {"no prompt, present device", L"", present, "1"},
        {"no prompt, absent device", L"", absent, "0"},
        {"no prompt, the list is looked up as one id", L"", present + "," + absent, "0"},
        {"no prompt, empty id", L"", "", "0"},
        {"prompt, a later listed device present", L"Telvoric Audio", " " + absent + " , " + present + " ", "1"},
        {"prompt, empty list", L"Telvoric Audio", " , ,", "0"},
    };
    for (const Case& c : cases) {
        ProductKey product;
        CSetupApp app;
        app.m_sInstallShieldStruct.csPromptPlugInDeviceStr = c.prompt;
        app.m_sInstallShieldStruct.csVHWPNPID = c.ids.c_str();
        app.m_sInstallShieldStruct.csVHWProdCode = product.name.c_str();
        app.ISVerifyIfHWPluggedIn();
        EXPECT_EQ(product.Answer(), c.answer) << c.name;
    }
}

// Every row must end in "3", each for a different reason, so the other values of a row are chosen
// to keep the remaining reasons out.
TEST(ISChecks, TheVersionCheckAsksNothingForAbsentDevicesSystemDriversAndNewerPackages)
{
    testbed::ScratchFolder infFolder("inf");
    testbed::DeviceFixture devices;
    const std::string own = testbed::UniqueName("HDAUDIO\\FUNC_01&VEN_XXXX&DEV_1C02");
    const std::string system = testbed::UniqueName("HDAUDIO\\FUNC_01&VEN_XXXX&DEV_1C03");
    const std::string bare = testbed::UniqueName("HDAUDIO\\FUNC_01&VEN_XXXX&DEV_1C04");
    ASSERT_FALSE(devices.Add({own}).empty());
    ASSERT_FALSE(devices.Add({system}).empty());
    ASSERT_FALSE(devices.Add({bare}).empty());
    ASSERT_TRUE(testbed::InstallDriver(
        own, testbed::WriteDriverInf(infFolder / "own.inf", {own}, {{"ProviderName", "Telvoric"}})));
    // The provider is spelled in small letters, so the row for this device also covers a spelling
    // that differs from the usual "Microsoft".
    ASSERT_TRUE(testbed::InstallDriver(
        system, testbed::WriteDriverInf(infFolder / "sys.inf", {system}, {{"ProviderName", "microsoft"}})));
    struct Case {
        const char* name;
        std::string ids;
        std::string package, installed;
    };
    const Case cases[] = {
        {"empty list", " ,", "7.236.1.1", "9.1.0.0"},
        {"device not on the system", "HDAUDIO\\FUNC_01&VEN_XXXX&DEV_FFFD&SUBSYS_NOTHERE", "7.236.1.1", "9.1.0.0"},
        {"no driver provider", bare, "7.236.1.1", "9.1.0.0"},
        {"the system's own driver", system, "7.236.1.1", "9.1.0.0"},
        {"package newer", own, "9.1.0.1", "9.1.0.0"},
        {"a part of a hundred or more is still newer", own, "9.100.0.0", "9.99.99.99"},
        {"installed version unknown", own, "7.236.1.1", ""},
    };
    for (const Case& c : cases) {
        IniFolder folder("pkg");
        // A recorded version whose file is not there: the Add/Remove entry tells the installed one.
        folder.Add("pkg.ini", {{"PACKAGE_VERSION",
                                {"PACKAGE_VERSION0 = " + c.package,
                                 "PACKAGE_VERSION1 = 1.0.0.0, \\ISCheckNone\\none.dll, 2020.1.1"}}});
        // Holds the shared lock and the Add/Remove entry until the end of this pass. The empty
        // text of the last row writes no entry, which makes the installed version unknown.
        InstalledVersion installed(c.installed);
        ProductKey product;
        CSetupApp app;
        UseFolder(app, folder.Path());
        app.m_sInstallShieldStruct.csPromptPlugInDeviceStr = L"Telvoric Audio";
        app.m_sInstallShieldStruct.csVHWPNPID = c.ids.c_str();
        app.m_sInstallShieldStruct.csVHWProdCode = product.name.c_str();
        app.ISVerifyVersion();
        EXPECT_EQ(product.Answer(), "3") << c.name;
    }
}

TEST(ISChecks, TheInstalledVersionIsTheOneWhoseFileCarriesItsDateAndElseTheAddRemoveEntrys)
{
    // The identifying files lie below the native Program Files folder.
    std::string programFiles;
    // The 64-bit view is named so that a 32-bit test program also gets the native folder and not
    // the one for 32-bit programs.
    ASSERT_TRUE(testbed::RawGetString(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion",
                                      KEY_WOW64_64KEY, "ProgramFilesDir", programFiles));
    const std::string relative = "ISCheckTest\\" + testbed::UniqueName("pv");
    const std::string folder = programFiles + "\\" + relative;
    // The parent folder has a fixed name and stays behind after a run, so finding it already there
    // is fine. Only the unique folder below it is removed at the end.
    ASSERT_TRUE(CreateDirectoryA((programFiles + "\\ISCheckTest").c_str(), NULL) ||
                GetLastError() == ERROR_ALREADY_EXISTS);
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), NULL));
    ASSERT_TRUE(testbed::WriteTextFile(folder + "\\march31.dll", "x"));
    // Last written at noon of 2024-03-31, local time.
    SYSTEMTIME local = {2024, 3, 0, 31, 12, 0, 0, 0};
    FILETIME ftLocal = {}, ftUtc = {};
    // File times are kept in UTC, hence the second conversion. It applies the daylight saving rule
    // in force now, not the one of the given date, which can move the time by an hour; from noon
    // that does not reach another day.
    ASSERT_TRUE(SystemTimeToFileTime(&local, &ftLocal) && LocalFileTimeToFileTime(&ftLocal, &ftUtc));
    // FILE_WRITE_ATTRIBUTES is all the access SetFileTime needs.
    HANDLE hFile =
        CreateFileA((folder + "\\march31.dll").c_str(), FILE_WRITE_ATTRIBUTES, 0, NULL, OPEN_EXISTING, 0, NULL);
    ASSERT_NE(hFile, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(SetFileTime(hFile, NULL, NULL, &ftUtc));
    CloseHandle(hFile);

    struct Case {
        const char* name;
        std::string recordedDate;
        std::string registryVersion;
        BOOL bFound;
        const char* version;
    };
    const Case cases[] = {
        {"the day before", "2024.3.30", "", TRUE, "5.0.0.1"},
        {"the same day", "2024.3.31", "", TRUE, "5.0.0.1"},
        {"the next month's first day", "2024.4.1", "", FALSE, ""},
        {"no match falls back to the Add/Remove entry", "2024.4.1", "6.1.0.0", TRUE, "6.1.0.0"},
    };
    for (const Case& c : cases) {
        IniFolder ini("pkg");
        ini.Add("pkg.ini", {{"PACKAGE_VERSION",
                             {"PACKAGE_VERSION0 = 9.0.0.0",
                              "PACKAGE_VERSION1 = 4.0.0.0, \\" + relative + "\\missing.dll, 2024.3.31",
                              "PACKAGE_VERSION2 = 5.0.0.1, \\" + relative + "\\march31.dll, " + c.recordedDate}}});
        InstalledVersion installed(c.registryVersion);
        CSetupApp app;
        UseFolder(app, ini.Path());
        _IS_PACKAGE_VERSION_INFO info;
        // Index -1 asks for the installed version; index 0, further down, reads the package's own
        // PACKAGE_VERSION0.
        EXPECT_EQ(app.ISGetPackageVersionInfo(-1, &info), c.bFound) << c.name;
        if (c.bFound) {
            EXPECT_STREQ(info.csPackageVersion.GetString(), c.version) << c.name;
        }
        EXPECT_TRUE(info.csPackageFilePath.IsEmpty()) << c.name;
        _IS_PACKAGE_VERSION_INFO own;
        // The package's own version has to be found in every case, even where no installed version
        // is.
        EXPECT_TRUE(app.ISGetPackageVersionInfo(0, &own)) << c.name;
        EXPECT_STREQ(own.csPackageVersion.GetString(), "9.0.0.0") << c.name;
    }
    testbed::RemoveTree(folder);
}
