// Steps of the main install run around the update pass, as the run itself calls them: the firmware
// directives of the package's setup INI files for each device before the first update call, and
// the service the command line names ("SSERVICE1"), started only after a run that installed, and
// USB selective suspend switched after the driver update.
#include "tests/install/run/RunBed.h"

#include "device/audio/CSetupAudio.h"
#include "testbed/IniFolder.h"
#include "testbed/RawRegistry.h"
#include "testbed/RecordingEngineServices.h"
#include "testbed/TestServices.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using installtest::kOldVersion;
using installtest::kPackageVersion;
using installtest::RunBed;

} // namespace

TEST(InstallRunSteps, TheFirmwareDirectivesRunForEachDeviceBeforeTheUpdateCalls)
{
    RunBed bed(2, kPackageVersion);
    ASSERT_TRUE(CreateDirectoryA((bed.folder / "fw").c_str(), nullptr));
    ASSERT_TRUE(testbed::WriteTextFile(bed.folder / "fw\\codec.ptc", "firmware"));
    ASSERT_TRUE(testbed::WriteTextFile(
        bed.folder / "fw.ini",
        testbed::IniFolder::Text({{"TASKS", {"CopyFiles = None"}}, {"UpgradeFW", {"UpgradeFW = \\fw\\codec.ptc"}}}, true)));
    testbed::RecordingFirmwareUpgrader upgrader(TRUE);
    std::vector<size_t> upgradedAtCall;
    bed.api.onUpdateDriver = [&](const testbed::FakeDeviceApi::UpdateDriverCall&) {
        upgradedAtCall.push_back(upgrader.m_files.size());
    };
    bed.api.updateDriverAnswers = {0};

    EXPECT_TRUE(bed.f.install.Install(&bed.f.sp));
    ASSERT_EQ(upgradedAtCall.size(), 1u);
    EXPECT_EQ(upgradedAtCall[0], 2u) << "one upgrade per device before the update call";
    for (size_t i = 0; i < upgradedAtCall[0] && i < upgrader.m_files.size(); ++i)
        EXPECT_EQ(upgrader.m_files[i], bed.folder / "fw\\codec.ptc");
}

TEST(InstallRunSteps, TheNamedServiceStartsOnlyAfterARunThatInstalled)
{
    const struct {
        const char* pszRow;
        const char* pszInstalledVersion;
        BOOL bResult;
        DWORD dwState;
    } rows[] = {
        {"the package's driver is on the device", kPackageVersion, TRUE, SERVICE_RUNNING},
        {"the device kept its old driver", kOldVersion, FALSE, SERVICE_STOPPED},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.pszRow);
        RunBed bed(1, row.pszInstalledVersion);
        testbed::ScratchService service("sservice");
        const std::string exe = bed.folder / "TestService.exe";
        ASSERT_TRUE(CopyFileA(testbed::TestServiceProgram().c_str(), exe.c_str(), FALSE));
        ASSERT_TRUE(testbed::RawCreateService(service.Name(), "\"" + exe + "\" normal"));
        bed.f.sp.csStartServiceName = service.Name().c_str();
        bed.api.updateDriverAnswers = {0};

        EXPECT_EQ(bed.f.install.Install(&bed.f.sp), row.bResult);
        if (row.dwState == SERVICE_RUNNING)
            EXPECT_TRUE(testbed::WaitForServiceState(service.Name(), SERVICE_RUNNING));
        else
            EXPECT_EQ(testbed::RawServiceState(service.Name()), row.dwState) << "started after a failed run";
    }
}

// "SSE" in the setup INI file switches USB selective suspend in each of the device's instance keys
// under Enum\USB after its driver update; a switch that changed a key asks for a restart.
TEST(InstallRunSteps, SelectiveSuspendIsSwitchedInTheUSBKeysAfterTheUpdate)
{
    const struct {
        const char* pszRow;
        bool bGiven;
        DWORD dwValue;
        const char* pszAfter; // the value in the instance key afterwards; nullptr: none
        bool bRestart;
    } rows[] = {
        {"enabled", true, 1, "1", true},
        {"disabled", true, 0, nullptr, true},
        {"not configured", false, 0, "7", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.pszRow);
        RunBed bed(1, kPackageVersion);
        const std::string usbDevice = "VID_7E2D&PID_" + testbed::UniqueName("S").substr(0, 8);
        const std::string usbKey = std::string(USB_ENUM_KEY "\\") + usbDevice;
        const std::string parameters = usbKey + "\\5&1A2B3C&0&1\\" USB_DEVICE_PARAMETERS_KEY;
        ASSERT_TRUE(testbed::RawSetDword(HKEY_LOCAL_MACHINE, parameters, 0, USB_SELECTIVE_SUSPEND_VALUE, 7));
        _DEVICE_DATA& device = bed.f.install.m_kDeviceDataList.GetHead();
        device.csBusType = "USB";
        device.csDeviceID = (usbDevice + "&MI_00").c_str();
        if (row.bGiven)
            bed.f.sp.dwSetupConfig |= SSE_GIVEN;
        bed.f.sp.dwSSEValue = row.dwValue;
        bed.api.updateDriverAnswers = {0};

        bed.f.install.Install(&bed.f.sp);
        ASSERT_EQ(bed.api.updateDriverCalls.size(), 1u);
        DWORD dwAfter = 0;
        const bool bThere =
            testbed::RawGetDword(HKEY_LOCAL_MACHINE, parameters, 0, USB_SELECTIVE_SUSPEND_VALUE, dwAfter);
        EXPECT_EQ(bThere, row.pszAfter != nullptr);
        if (bThere && row.pszAfter != nullptr)
            EXPECT_EQ(std::to_string(dwAfter), row.pszAfter);
        EXPECT_EQ((bed.f.sp.dwSetupConfig & REBOOT_REQUIRED) != 0, row.bRestart);
        testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, usbKey, 0);
    }
}
