// The main install run over present devices: which devices get a driver update call, what the
// co-installer finds during each call, and what the run and the review make of the answers.
#include "tests/install/run/RunBed.h"

#include "device/devnode/CDevNode.h"
#include "foundation/registry/RegistryViews.h"
#include "foundation/setup/NestedUninstall.h"
#include "foundation/system/MarkerMutexes.h"
#include "foundation/system/OSVersion.h"
#include "testbed/DeviceFixture.h"
#include "testbed/FakeClock.h"
#include "testbed/FakeDeviceApi.h"
#include "testbed/RawRegistry.h"
#include "testbed/RunLog.h"
#include "testbed/SharedStateLock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using installtest::EngineFixture;
using installtest::kOldVersion;
using installtest::kPackageVersion;
using installtest::RunBed;

struct PassRow {
    const char* pszName;
    const char* pszInstalledVersion;
    std::vector<DWORD> answers;
    size_t nCalls;
    BOOL bResult;
    DWORD dwHWRetVal;
    DWORD dwStatus; // of every device after the run
};

TEST(InstallRun, TheUpdatePassAndTheReview)
{
    const PassRow rows[] = {
        {"the first success ends the update calls", kPackageVersion, {0}, 1, TRUE, 0, DEVICE_INSTALLED_BY_RUN},
        {"a failure goes on to the next device", kPackageVersion, {ERROR_FILE_NOT_FOUND, 0}, 2, TRUE, 0,
         DEVICE_INSTALLED_BY_RUN},
        {"1603 ends the update calls and fails the run", kPackageVersion, {1603}, 1, FALSE, 1603,
         DEVICE_INSTALL_FAILED},
        {"a reported success on devices that keep their old driver fails", kOldVersion, {0}, 1, FALSE, 0,
         DEVICE_INSTALL_FAILED},
        {"every update failing on devices with the old driver fails", kOldVersion,
         {ERROR_FILE_NOT_FOUND, ERROR_FILE_NOT_FOUND}, 2, FALSE, ERROR_FILE_NOT_FOUND, DEVICE_INSTALL_FAILED},
    };
    for (const PassRow& row : rows) {
        RunBed bed(2, row.pszInstalledVersion);
        bed.f.sp.nISResultCode = 1;
        bed.api.updateDriverAnswers.assign(row.answers.begin(), row.answers.end());
        testbed::ScopedRunLog log;
        EXPECT_EQ(bed.f.install.Install(&bed.f.sp), row.bResult) << row.pszName;
        ASSERT_EQ(bed.api.updateDriverCalls.size(), row.nCalls) << row.pszName;
        for (size_t i = 0; i < row.nCalls; ++i) {
            EXPECT_EQ(bed.api.updateDriverCalls[i].hardwareId, bed.ids[i]) << row.pszName;
            EXPECT_EQ(bed.api.updateDriverCalls[i].infPath, bed.packageInf) << row.pszName;
            EXPECT_EQ(bed.api.updateDriverCalls[i].dwInstallFlags, (DWORD)INSTALLFLAG_FORCE) << row.pszName;
        }
        EXPECT_EQ(bed.f.sp.dwHWRetVal, row.dwHWRetVal) << row.pszName;
        for (DWORD dwStatus : bed.Statuses())
            EXPECT_EQ(dwStatus, row.dwStatus) << row.pszName;
        if (row.answers[0] != 0)
            EXPECT_TRUE(log.Contains("FAILED : KUpdateDriverForPlugAndPlayDevices call Failed")) << row.pszName;
        EXPECT_TRUE(bed.f.sp.dwSetupConfig & DO_DISABLE_DIFX_INSTALL) << row.pszName << ": two devices";
        EXPECT_EQ(bed.f.sp.nISResultCode == 0, row.bResult == TRUE) << row.pszName;
    }
}

TEST(InstallRun, WhatTheCoInstallerFindsDuringTheUpdate)
{
    RunBed bed(1, kPackageVersion);
    bed.f.sp.bPINI = 1;
    bed.f.sp.csPINISwitch = "-PINI=tlvr.ini";
    bed.f.sp.dwMode |= NO_REBOOT;
    bed.api.updateDriverAnswers = {0};
    DWORD dwHadFlags = 0;
    const bool bHadFlags = testbed::RawGetDword(HKEY_LOCAL_MACHINE, "Software\\YORRQIFlags", GetProgramOwnView(),
                                                "YORRQIFlags", dwHadFlags);
    bool bMutex = false;
    std::string cmdLine = "<absent>";
    DWORD dwFlags = 0;
    bed.api.onUpdateDriver = [&](const testbed::FakeDeviceApi::UpdateDriverCall&) {
        // As the co-installer verifies it: present, and made by an account that may install.
        bMutex = IsMarkerMutexTrusted("Global\\DEVICE_INSTALL_FROM_YOR");
        testbed::RawGetString(HKEY_LOCAL_MACHINE, bed.f.Key(), GetParmsCmdLineView(), "CmdLine", cmdLine);
        testbed::RawGetDword(HKEY_LOCAL_MACHINE, "Software\\YORRQIFlags", GetProgramOwnView(), "YORRQIFlags", dwFlags);
    };
    EXPECT_TRUE(bed.f.install.Install(&bed.f.sp));
    ASSERT_EQ(bed.api.updateDriverCalls.size(), 1u);
    EXPECT_TRUE(bMutex);
    EXPECT_EQ(cmdLine, "-PINI=tlvr.ini");
    EXPECT_TRUE(dwFlags & 0x1);
    std::string after;
    EXPECT_FALSE(testbed::RawGetString(HKEY_LOCAL_MACHINE, bed.f.Key(), GetParmsCmdLineView(), "CmdLine", after))
        << "\"CmdLine\" lives only while the device installs";
    EXPECT_FALSE(bed.f.sp.dwSetupConfig & DO_DISABLE_DIFX_INSTALL) << "one device leaves the bit as it was";
    if (bHadFlags)
        testbed::RawSetDword(HKEY_LOCAL_MACHINE, "Software\\YORRQIFlags", GetProgramOwnView(), "YORRQIFlags", dwHadFlags);
    else
        testbed::RawDeleteValue(HKEY_LOCAL_MACHINE, "Software\\YORRQIFlags", GetProgramOwnView(), "YORRQIFlags");
}

TEST(InstallRun, ARealUpdateLandsInTheDriverKey)
{
    RunBed bed(1, kOldVersion);
    bed.api.bRealUpdateDriver = true;
    EXPECT_TRUE(bed.f.install.Install(&bed.f.sp));
    CDevNode node;
    ASSERT_TRUE(node.FindDevice(bed.ids[0].c_str(), FALSE, TRUE, NULL));
    DWORD adwVersion[4] = {};
    ASSERT_TRUE(node.GetDriverVersion(adwVersion));
    EXPECT_EQ(adwVersion[2], 2u);
    EXPECT_EQ(adwVersion[3], 100u);
    CString csInfPath;
    EXPECT_TRUE(node.GetDevRegValueString("InfPath", csInfPath));
    EXPECT_EQ(bed.Statuses()[0], DEVICE_INSTALLED_BY_RUN);
}

struct UsbRow {
    const char* pszName;
    const char* pszFriendlyName;
    bool bWorkaround;
    BOOL bResult;
    DWORD dwStatus;
};

// On Windows 10 a USB device whose friendly name is not the package's description is removed and
// looked for again. A root-enumerated stand-in does not come back: the workaround reports the
// device error, the update call is made after all, and the review finds the device gone.
TEST(InstallRun, TheUSBFriendlyNameWorkaround)
{
    if (!IsWindows10())
        GTEST_SKIP() << "the workaround is for Windows 10";
    const UsbRow rows[] = {
        {"the name is the description", "Telvoric test device", false, TRUE, DEVICE_INSTALLED_BY_RUN},
        {"another name", "USB Audio Device", true, FALSE, DEVICE_INSTALL_FAILED},
    };
    for (const UsbRow& row : rows) {
        RunBed bed(1, kPackageVersion);
        ASSERT_TRUE(testbed::DeviceFixture::SetTextProperty(bed.devices.InstanceIds()[0], SPDRP_FRIENDLYNAME,
                                                            row.pszFriendlyName))
            << row.pszName;
        bed.f.sp.dwWAFlags |= WA_USB_FRIENDLY_NAME;
        bed.f.install.m_kDeviceDataList.GetHead().csBusType = "USB";
        bed.api.updateDriverAnswers = {0};
        testbed::ScopedRunLog log;
        EXPECT_EQ(bed.f.install.Install(&bed.f.sp), row.bResult) << row.pszName;
        EXPECT_EQ(bed.api.updateDriverCalls.size(), 1u) << row.pszName;
        EXPECT_EQ(log.Contains("Doing USB Win10 Friendly Name WA for"), row.bWorkaround) << row.pszName;
        EXPECT_EQ(log.Contains("Doing USB Win10 Friendly Name WA: Device error"), row.bWorkaround) << row.pszName;
        EXPECT_EQ(bed.Statuses()[0], row.dwStatus) << row.pszName;
    }
}

// Windows marks a device whose driver install is still to be finished (ConfigFlags 0x20000).
// Wine's own driver install clears the whole value, so here the update call leaves the mark set:
// the run must clear it through SetupAPI, in the device's key, and keep the other flags.
TEST(InstallRun, TheFinishInstallMarkIsClearedAfterTheUpdate)
{
    const struct {
        const char* pszName;
        DWORD dwLeftByUpdate;
        DWORD dwAfterRun;
    } rows[] = {
        {"the mark among other flags", 0x20000 | 0x400, 0x400},
        {"the mark alone", 0x20000, 0},
        {"other flags only", 0x400, 0x400},
    };
    for (const auto& row : rows) {
        RunBed bed(1, kPackageVersion);
        ASSERT_EQ(bed.devices.InstanceIds().size(), 1u) << row.pszName;
        const std::string enumKey = "System\\CurrentControlSet\\Enum\\" + bed.devices.InstanceIds()[0];
        bed.api.updateDriverAnswers = {0};
        bed.api.onUpdateDriver = [&](const testbed::FakeDeviceApi::UpdateDriverCall&) {
            testbed::RawSetDword(HKEY_LOCAL_MACHINE, enumKey, KEY_WOW64_64KEY, "ConfigFlags", row.dwLeftByUpdate);
        };
        EXPECT_TRUE(bed.f.install.Install(&bed.f.sp)) << row.pszName;
        ASSERT_EQ(bed.api.updateDriverCalls.size(), 1u) << row.pszName;
        DWORD dwFlags = 0xFFFFFFFF;
        EXPECT_TRUE(testbed::RawGetDword(HKEY_LOCAL_MACHINE, enumKey, KEY_WOW64_64KEY, "ConfigFlags", dwFlags))
            << row.pszName;
        EXPECT_EQ(dwFlags, row.dwAfterRun) << row.pszName;
    }
}

// A package whose driver copies "qvvaren.sys": when a device did not take the driver, every
// possible device of the package is removed and the driver installed again on those that come
// back. A root-enumerated device does not come back by itself: the removal shows where it lands,
// and the run fails as the device is gone.
TEST(InstallRun, TheVarenWorkaroundRemovesTheDevicesOnlyWhenItsDriverFailed)
{
    const struct {
        const char* pszName;
        bool bVarenFile;
        bool bRealUpdate; // else the update reports success and changes nothing
        bool bDevicePresentAfter;
        BOOL bResult;
    } rows[] = {
        {"another driver that did not take", false, false, true, FALSE},
        {"the Varen driver, taken", true, true, true, TRUE},
        {"the Varen driver, not taken", true, false, false, FALSE},
    };
    for (const auto& row : rows) {
        RunBed bed(1, kOldVersion);
        const std::string copyDir = "TlvrVaren" + testbed::UniqueName("V").substr(2, 12);
        if (row.bVarenFile) {
            std::string text;
            testbed::ReadTextFile(bed.packageInf, text);
            text.replace(text.find("[Inst]\r\n"), 8,
                         "[Inst]\r\nCopyFiles=Inst.Copy\r\n");
            text += "\r\n[Inst.Copy]\r\nqvvaren.sys\r\n\r\n[DestinationDirs]\r\nInst.Copy=10," + copyDir +
                    "\r\n\r\n[SourceDisksNames]\r\n1=\"Telvoric Disk\"\r\n\r\n[SourceDisksFiles]\r\nqvvaren.sys=1\r\n";
            testbed::WriteTextFile(bed.packageInf, text);
            testbed::WriteTextFile(bed.folder / "qvvaren.sys", "Telvoric test driver file\r\n");
        }
        bed.f.install.m_kAllPosDeviceDataList.AddTail(bed.f.install.m_kDeviceDataList.GetHead());
        bed.api.bRealUpdateDriver = row.bRealUpdate;
        if (!row.bRealUpdate)
            bed.api.updateDriverAnswers = {0, 0};
        EXPECT_EQ(bed.f.install.Install(&bed.f.sp), row.bResult) << row.pszName;
        EXPECT_EQ(testbed::IsDevicePresent(bed.devices.InstanceIds()[0]), row.bDevicePresentAfter) << row.pszName;
        EXPECT_EQ(bed.api.updateDriverCalls.size(), 1u) << row.pszName << ": no second update without the device";
        testbed::RemoveTree(testbed::WindowsFolder() + "\\" + copyDir);
    }
}

// Two models of the package plugged in, both with an older driver: the update call for the first
// model's hardware ID reaches only that model, and the calls end with its success. The second
// keeps its old driver, which fails the run.
TEST(InstallRun, AModelLeftWithItsOldDriverFailsTheRun)
{
    RunBed bed(2, kOldVersion);
    bed.api.bRealUpdateDriver = true;
    bed.f.sp.nISResultCode = 1;
    testbed::ScopedRunLog log;
    EXPECT_FALSE(bed.f.install.Install(&bed.f.sp));
    ASSERT_EQ(bed.api.updateDriverCalls.size(), 1u);
    const DWORD expected[2][2] = {{2, 100}, {1, 8855}};
    for (size_t i = 0; i < 2; ++i) {
        CDevNode node;
        ASSERT_TRUE(node.FindDevice(bed.ids[i].c_str(), FALSE, TRUE, NULL)) << bed.ids[i];
        DWORD adwVersion[4] = {};
        ASSERT_TRUE(node.GetDriverVersion(adwVersion)) << bed.ids[i];
        EXPECT_EQ(adwVersion[2], expected[i][0]) << bed.ids[i];
        EXPECT_EQ(adwVersion[3], expected[i][1]) << bed.ids[i];
    }
    EXPECT_EQ(bed.Statuses(), (std::vector<DWORD>{DEVICE_INSTALLED_BY_RUN, DEVICE_INSTALL_FAILED}));
    EXPECT_TRUE(log.Contains("is plugged in without the package's driver: the run fails"));
    EXPECT_EQ(bed.f.sp.nISResultCode, 1u) << "the caller is told of no success";
}

TEST(InstallRun, ACancelStopsBeforeTheFirstUpdate)
{
    RunBed bed(1, kPackageVersion);
    bed.f.sp.dwCancelState = 1;
    EXPECT_FALSE(bed.f.install.Install(&bed.f.sp));
    EXPECT_TRUE(bed.api.updateDriverCalls.empty());
}

// "URI" asks for the installed driver to be removed, the machine restarted and the install
// continued: without the uninstall engine none of that can happen, so the run fails before it
// changes anything (no update call over the old driver, no continuation scheduled).
TEST(InstallRun, UninstallRestartInstallWithoutTheUninstallEngineFailsAndChangesNothing)
{
    const char kRunOnce[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
    RunBed bed(1, kOldVersion);
    ASSERT_EQ(GetNestedUninstaller(), nullptr);
    testbed::RawDeleteValue(HKEY_LOCAL_MACHINE, kRunOnce, GetProgramOwnView(), "URITEMP");
    bed.f.install.m_kDeviceDataList.GetHead().SetupStatus = DEVICE_INSTALLED_UPGRADE;
    bed.f.sp.dwSetupConfig |= UNINSTALL_REBOOT_INSTALL;
    bed.api.updateDriverAnswers = {0};
    testbed::ScopedRunLog log;
    EXPECT_FALSE(bed.f.install.Install(&bed.f.sp));
    EXPECT_TRUE(bed.api.updateDriverCalls.empty());
    std::string value;
    EXPECT_FALSE(testbed::RawGetString(HKEY_LOCAL_MACHINE, kRunOnce, GetProgramOwnView(), "URITEMP", value)) << value;
    EXPECT_FALSE(bed.f.sp.dwSetupConfig & URI_SET_UP);
    EXPECT_TRUE(log.Contains("no uninstall engine is registered, the uninstall-restart-install cannot run"));
}

} // namespace
