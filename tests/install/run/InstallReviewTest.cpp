// The completion review: each device tested afresh (present, described as the package says,
// carrying the package's driver), the exemptions of the pre-install, URI and application runs, an
// aborted install, the upgrade review by class and the application-install status a child left.
#include "tests/install/engine/EngineFixture.h"

#include "testbed/DeviceFixture.h"
#include "testbed/FakeClock.h"
#include "testbed/RawRegistry.h"
#include "testbed/RunLog.h"
#include "testbed/SharedStateLock.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using installtest::EngineFixture;
using installtest::SampleDevice;

// Runs the reviews that follow an install and checks the status they leave on the devices. The
// first two tests put a device and a driver in place, hand the engine a list entry that describes
// the package, and call ReviewInstallCompletionStatus; the result depends on presence,
// description, driver and the settings in f.sp. The third calls ReviewUpgradeCompletionStatus on
// list entries alone. The last leaves values in the registry as a child run would and checks that
// the completion review takes them over. Settings and list have to be filled before the review
// call.
enum class Present { WithPackageDriver, WithOldDriver, WithOtherDescription, Absent };

// A device that passes has its status turned from 1 into DEVICE_INSTALLED_BY_RUN or from 4 into
// DEVICE_NEW_INSTALLED; one that fails gets DEVICE_INSTALL_FAILED, and the review returns FALSE.
struct ReviewRow {
    const char* pszName;
    Present present;
    DWORD dwStatusBefore;
    DWORD ePreInstallMode;
    ULONGLONG dwSetupConfig;
    DWORD dwMode;
    // A 1603 here fails the device even though it is present with the package's driver.
    DWORD dwHWRetVal;
    DWORD dwStatusAfter;
    BOOL bResult;
};

TEST(InstallReview, EachDeviceIsTestedAfresh)
{
    const ReviewRow rows[] = {
        {"installed upgrade", Present::WithPackageDriver, 1, 0, 0, 0, 0, DEVICE_INSTALLED_BY_RUN, TRUE},
        {"new install", Present::WithPackageDriver, 4, 0, 0, 0, 0, DEVICE_NEW_INSTALLED, TRUE},
        {"the old driver stayed", Present::WithOldDriver, 2, 0, 0, 0, 0, DEVICE_INSTALL_FAILED, FALSE},
        {"another description", Present::WithOtherDescription, 2, 0, 0, 0, 0, DEVICE_INSTALL_FAILED, FALSE},
        {"absent", Present::Absent, 1, 0, 0, 0, 0, DEVICE_INSTALL_FAILED, FALSE},
        {"absent in pre-install mode 1", Present::Absent, 1, PREINSTALL_NORMAL, 0, 0, 0, DEVICE_INSTALLED_BY_RUN, TRUE},
        {"absent in pre-install mode 3", Present::Absent, 4, PREINSTALL_NORMAL_CONTINUED, 0, 0, 0, DEVICE_NEW_INSTALLED,
         TRUE},
        {"absent in forced pre-install mode 4", Present::Absent, 1, PREINSTALL_FORCED_CONTINUED, 0, 0, 0,
         DEVICE_INSTALL_FAILED, FALSE},
        {"absent with URI", Present::Absent, 1, 0, UNINSTALL_REBOOT_INSTALL, 0, 0, DEVICE_INSTALLED_BY_RUN, TRUE},
        {"absent after the URI restart", Present::Absent, 1, 0, 0, FROM_URI_MODE, 0, DEVICE_INSTALLED_BY_RUN, TRUE},
        {"absent in application mode", Present::Absent, 1, 0, 0, APP_MODE, 0, DEVICE_INSTALLED_BY_RUN, TRUE},
        {"installed, but aborted from outside", Present::WithPackageDriver, 1, 0, 0, 0, 1603, DEVICE_INSTALL_FAILED,
         FALSE},
    };
    for (const ReviewRow& row : rows) {
        testbed::DeviceFixture devices;
        testbed::FakeClock clock;
        testbed::ScratchFolder folder("review");
        const std::string id = "TLVRBUS\\VEN_7E2D&DEV_" + testbed::UniqueName("V").substr(0, 12);
        const std::string packageInf = testbed::WriteDriverInf(folder / "tlvr.inf", {id}, {{"DriverVersion", "6.0.2.100"}});
        if (row.present != Present::Absent) {
            ASSERT_FALSE(devices.Add({id}).empty()) << row.pszName;
            const std::string inf =
                row.present == Present::WithOldDriver
                    ? testbed::WriteDriverInf(folder / "old.inf", {id}, {{"DriverVersion", "6.0.1.8855"}})
                    : packageInf;
            ASSERT_TRUE(testbed::InstallDriver(id, inf)) << row.pszName;
        }
        EngineFixture f;
        f.sp.ePreInstallMode = row.ePreInstallMode;
        f.sp.dwSetupConfig = row.dwSetupConfig;
        f.sp.dwMode = INSTALL_MODE | row.dwMode;
        f.sp.dwHWRetVal = row.dwHWRetVal;
        _DEVICE_DATA d = installtest::PackageDevice("V", id, packageInf);
        if (row.present == Present::WithOtherDescription)
            d.csDeviceDesc = "Telvoric other device";
        d.SetupStatus = row.dwStatusBefore;
        f.install.m_kDeviceDataList.AddTail(d);
        EXPECT_EQ(f.install.ReviewInstallCompletionStatus(), row.bResult) << row.pszName;
        EXPECT_EQ(f.install.m_kDeviceDataList.GetHead().SetupStatus, row.dwStatusAfter) << row.pszName;
        // The exact figure also rules out a second pass for the rows that fail or are exempt; the
        // fake clock counts the pause without spending it.
        EXPECT_EQ(clock.SleptMs(), 5000u) << row.pszName << ": one pause per pass";
    }
}

// A driver key without "DriverVersion" (Wine's SetupAPI writes none of its own): the INF that
// "InfPath" names decides, by its text while the package INF is there, by its DriverVer once the
// package is gone (a handed-over package's extraction goes before the root's review).
TEST(InstallReview, WithoutADriverVersionTheInstalledINFDecides)
{
    struct InfRow {
        const char* pszName;
        const char* pszInstalledVersion;
        bool bSameText;
        bool bPackageKept;
        BOOL bResult;
    };
    const InfRow rows[] = {
        {"the package INF itself installed", "6.0.2.100", true, true, TRUE},
        {"another INF of the package's version, package at hand", "6.0.2.100", false, true, FALSE},
        {"package gone, installed INF of the package's version", "6.0.2.100", false, false, TRUE},
        {"package gone, installed INF of an older version", "6.0.1.8855", false, false, FALSE},
    };
    for (const InfRow& row : rows) {
        // Declared first so that it is released last, after the device fixture and the scratch
        // folder are gone; the row installs INFs into a folder that is shared state.
        testbed::SharedStateLock infFolder("InfFolder");
        testbed::DeviceFixture devices;
        testbed::FakeClock clock;
        testbed::ScratchFolder folder("reviewinf");
        const std::string name = testbed::UniqueName("V").substr(0, 12);
        const std::string id = "TLVRBUS\\VEN_7E2D&DEV_" + name;
        // The fixture's INF with a DriverVer of the row's choosing and no HKR values.
        auto writeInf = [&](const std::string& file, const char* pszVersion, const char* pszNote) {
            const std::string path = testbed::WriteDriverInf(folder / file, {id}, {});
            std::string text;
            testbed::ReadTextFile(path, text);
            text.replace(text.find("1.0.0.0"), 7, pszVersion);
            // A note beginning with a semicolon is an INF comment: it makes the text differ while
            // the version stays the same, which is what separates the second row from the first.
            text += pszNote;
            testbed::WriteTextFile(path, text);
            return path;
        };
        const std::string packageInf = writeInf("tlvr" + name + ".inf", "6.0.2.100", "");
        ASSERT_FALSE(devices.Add({id}).empty()) << row.pszName;
        const std::string installed =
            row.bSameText ? packageInf
                          : writeInf("other" + name + ".inf", row.pszInstalledVersion, "; another build\r\n");
        ASSERT_TRUE(testbed::InstallDriver(id, installed)) << row.pszName;
        if (!row.bPackageKept)
            DeleteFileA(packageInf.c_str());
        EngineFixture f;
        f.sp.dwMode = INSTALL_MODE;
        f.install.m_kDeviceDataList.AddTail(installtest::PackageDevice("V", id, packageInf));
        EXPECT_EQ(f.install.ReviewInstallCompletionStatus(), row.bResult) << row.pszName;
    }
}

// The first entry, with status 2, marks MEDIA as upgraded. The other MEDIA entries, with 1 and 4,
// then become DEVICE_INSTALLED_IGNORE, the lower-case one included, while MODEM has no entry with
// status 2 and keeps its 1.
TEST(InstallReview, ADeviceOfAnUpgradedClassIsLeftAlone)
{
    EngineFixture f;
    const struct {
        const char* pszClass;
        DWORD dwBefore;
        DWORD dwAfter;
    } devices[] = {{"MEDIA", 2, 2}, {"media", 1, DEVICE_INSTALLED_IGNORE}, {"MODEM", 1, 1}, {"MEDIA", 4, DEVICE_INSTALLED_IGNORE}};
    for (const auto& device : devices) {
        _DEVICE_DATA d = SampleDevice(device.pszClass);
        d.csClassType = device.pszClass;
        d.SetupStatus = device.dwBefore;
        f.install.m_kDeviceDataList.AddTail(d);
    }
    testbed::ScopedRunLog log;
    EXPECT_FALSE(f.install.ReviewUpgradeCompletionStatus());
    int n = 0;
    for (POSITION pos = f.install.m_kDeviceDataList.GetHeadPosition(); pos != nullptr; ++n)
        EXPECT_EQ(f.install.m_kDeviceDataList.GetNext(pos).SetupStatus, devices[n].dwAfter) << "#" << n;
    EXPECT_EQ(log.CountContaining("Flag as DEVICE_INSTALLED_IGNORE"), 2);
}

TEST(InstallReview, TheApplicationInstallStatusIsReadAndTheRootRemovesIt)
{
    testbed::SharedStateLock run{"SetupRun"};
    testbed::FakeClock clock;
    for (bool bRoot : {false, true}) {
        const std::string key = "Software\\Tlvr_Yor_Parms2";
        ASSERT_TRUE(testbed::RawSetDword(HKEY_LOCAL_MACHINE, key, GetParmsHandOverView(), "InstallAppStatus", 4));
        // The length 8 takes in the terminating zero after the seven characters, as REG_SZ data
        // should be stored with it.
        ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, key, GetParmsHandOverView(), "RequiredDotNetVer", REG_SZ,
                                         std::string("3.5 SP1", 8)));
        EngineFixture f;
        HANDLE hRoot = CreateMutexA(NULL, FALSE, NULL);
        // A non-null handle makes the run the root. The mutex is made and closed in both passes,
        // so only this assignment differs between them.
        f.sp.hRootMutex = bRoot ? hRoot : NULL;
        f.install.ReviewInstallCompletionStatus();
        EXPECT_EQ(f.sp.nInstallAppResultCode, 4u) << bRoot;
        EXPECT_EQ(std::string(f.sp.VerifyDotNetData.csInstallAppRequiredVerStr.GetString()), "3.5 SP1") << bRoot;
        EXPECT_EQ(testbed::RawKeyExists(HKEY_LOCAL_MACHINE, key, GetParmsHandOverView()), !bRoot) << bRoot;
        testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, key, GetParmsHandOverView());
        CloseHandle(hRoot);
    }
}

} // namespace
