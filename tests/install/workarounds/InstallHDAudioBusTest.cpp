// The HD Audio bus hotfix of Windows XP: when it runs (XP and XP 64-bit only, a hotfix in the
// setup folder, no working bus device), what a bus device with a problem comes to, and how each XP
// ends: the bus device found after the quiet wait, or a restart asked for on XP 64-bit.
#include "install/workarounds/CInstallHDAudioBus.h"

#include "foundation/setup/SetupBits.h"
#include "foundation/system/OSPlatform.h"
#include "testbed/DeviceFixture.h"
#include "testbed/FakeClock.h"
#include "testbed/FakeDeviceApi.h"
#include "testbed/FakeEnginePlatform.h"
#include "testbed/PrerequisiteRecord.h"
#include "testbed/RawRegistry.h"
#include "testbed/RunLog.h"
#include "testbed/TestBed.h"
#include "testbed/TestPrograms.h"

#include <gtest/gtest.h>

#include <setupapi.h>

#include <deque>
#include <string>
#include <vector>

namespace {

const char kServicesKey[] = "SYSTEM\\CurrentControlSet\\Services\\";

// A service registration whose "ImagePath" names a driver file; removed afterwards.
class DriverServiceKey {
public:
    explicit DriverServiceKey(const std::string& imagePath) : m_name(testbed::UniqueName("HdaBus"))
    {
        // The raw data must carry its own terminating zero. It is added as a one-character string
        // because a "\\0" literal would append nothing.
        m_bMade = testbed::RawSetValue(HKEY_LOCAL_MACHINE, kServicesKey + m_name, 0, "ImagePath", REG_EXPAND_SZ,
                                       imagePath + std::string(1, '\0'));
    }
    // Deletes whether or not the value was written, so a half-made key does not stay behind.
    ~DriverServiceKey() { testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, kServicesKey + m_name, 0); }
    bool Made() const { return m_bMade; }
    const std::string& Name() const { return m_name; }

private:
    std::string m_name;
    bool m_bMade = false;
};

// Gets the device's number by opening its instance ID in a temporary device set; 0 when it cannot
// be opened. The fake API keeps its devices by this number.
DEVINST DevInstOf(const std::string& instanceId)
{
    HDEVINFO hSet = SetupDiCreateDeviceInfoList(nullptr, nullptr);
    SP_DEVINFO_DATA data{};
    // SetupAPI refuses the structure unless its size is filled in.
    data.cbSize = sizeof data;
    DEVINST dn = 0;
    if (SetupDiOpenDeviceInfoA(hSet, instanceId.c_str(), nullptr, 0, &data))
        dn = data.DevInst;
    SetupDiDestroyDeviceInfoList(hSet);
    return dn;
}

// A SYSTEM-class device served by the service; with bProblem its status shows a problem.
std::string AddBusDevice(testbed::DeviceFixture& devices, testbed::FakeDeviceApi& api, const DriverServiceKey& service,
                         bool bProblem)
{
    // Gives the new device's instance ID, or an empty string when the device or its service
    // property could not be set, which callers have to check.
    const std::string instance =
        devices.Add({"PCI\\VEN_7E2D&DEV_5117&CC_0403"}, {}, testbed::SYSTEM_DEVICE_CLASS, "Telvoric test HD Audio bus");
    if (instance.empty() || !testbed::DeviceFixture::SetTextProperty(instance, SPDRP_SERVICE, service.Name()))
        return std::string();
    // Set either way: a new device may get the number of one removed before.
    testbed::FakeDeviceApi::Device& device = api.DeviceAt(DevInstOf(instance));
    // Only the problem bit is changed; the other status bits stay as the fake had them.
    device.ulStatus = bProblem ? (device.ulStatus | DN_HAS_PROBLEM) : (device.ulStatus & ~DN_HAS_PROBLEM);
    device.ulProblem = bProblem ? CM_PROB_FAILED_START : 0;
    return instance;
}

TEST(InstallHDAudioBus, ValidateServiceFindsTheDriverFileInTheImagePath)
{
    // The second row differs in case and path form and still matches. The last row has an empty
    // file name, which must not match although an empty text is contained in every path.
    const struct {
        const char* pszImagePath;
        const char* pszFile;
        BOOL bExpected;
    } rows[] = {
        {"system32\\drivers\\HDAUDBUS.SYS", "HDAUDBUS.SYS", TRUE},  // text, no folder
        {"\\SystemRoot\\system32\\DRIVERS\\hdaudbus.sys", "HDAUDBUS.SYS", TRUE},  // text, no folder
        {"system32\\drivers\\hdaudio.sys", "HDAUDBUS.SYS", FALSE},  // text, no folder
        {"system32\\drivers\\HDAUDBUS.SYS", "", FALSE},  // text, no folder
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.pszImagePath);
        DriverServiceKey service(row.pszImagePath);
        ASSERT_TRUE(service.Made());
        SETUP_PARMS sp;
        EXPECT_EQ(CInstallHDAudioBus(&sp).ValidateService(service.Name().c_str(), row.pszFile), row.bExpected);
    }
    SETUP_PARMS sp;
    // A service without a key gives FALSE, just like one with the wrong driver file.
    EXPECT_FALSE(CInstallHDAudioBus(&sp).ValidateService("NoSuchServiceForTheBusTest", "HDAUDBUS.SYS"));
}

// None adds no device; the other two add one tied to the test's service and differ only in the
// problem bit.
enum class Bus { None, Working, Problem };

struct BusRow {
    const char* pszName;
    DWORD dwPlatform;
    bool b64Bit;
    const char* pszHotfix;   // placed in the setup folder, or nullptr
    const char* pszPattern;  // "HDAudioBusQFEName"
    Bus bus;                 // before the run
    // Apart from whether the hotfix ran: a hotfix that runs without bringing the bus must give
    // FALSE on plain XP.
    bool bHotfixMakesBus;    // a working bus device shows up during the wait
    BOOL bExpected;
    bool bHotfixRan;
    bool bRestartAsked;
};

TEST(InstallHDAudioBus, TheHotfixRunsOnlyOnWindowsXPWithoutAWorkingBus)
{
    // With an empty pattern "KB888111.EXE" is found but "Q888111.EXE" is not; the same file is
    // found once "Q*.EXE" is given. A pattern that leads out of the setup folder finds nothing,
    // even with a hotfix in place. On XP 64-bit the answer is TRUE without a bus device, because
    // the restart is still to come.
    const BusRow rows[] = {
        {"XP: the hotfix brings the bus", OS_WINXP, false, "KB888111.EXE", "", Bus::None, true, TRUE, true, false},
        {"XP: the hotfix brings nothing", OS_WINXP, false, "KB888111.EXE", "", Bus::None, false, FALSE, true, false},
        {"XP: a bus device with a problem is removed", OS_WINXP, false, "KB888111.EXE", "", Bus::Problem, true, TRUE,
         true, false},
        {"XP: a working bus device", OS_WINXP, false, "KB888111.EXE", "", Bus::Working, false, FALSE, false, false},
        {"XP 64-bit asks for a restart", OS_WINXP64, true, "KB888111.EXE", "", Bus::None, false, TRUE, true, true},
        {"XP: no hotfix in the folder", OS_WINXP, false, "Q888111.EXE", "", Bus::None, false, FALSE, false, false},
        {"XP: the named hotfix", OS_WINXP, false, "Q888111.EXE", "Q*.EXE", Bus::None, true, TRUE, true, false},
        {"XP: a pattern outside the setup folder", OS_WINXP, false, "KB888111.EXE", "..\\K*.EXE", Bus::None, false,
         FALSE, false, false},
        {"Vista: nothing", OS_WINVISTA64, true, "KB888111.EXE", "", Bus::None, false, FALSE, false, false},
        {"Windows 10: nothing", OS_WIN10_64, true, "KB888111.EXE", "", Bus::None, false, FALSE, false, false},
    };
    for (const BusRow& row : rows) {
        SCOPED_TRACE(row.pszName);
        testbed::FakeEnginePlatform platform(row.dwPlatform, row.b64Bit);
        testbed::DeviceFixture devices;
        testbed::FakeDeviceApi api;
        testbed::FakeClock clock;
        DriverServiceKey service("system32\\drivers\\HDAUDBUS.SYS");  // text, no folder
        ASSERT_TRUE(service.Made());
        std::string before;
        if (row.bus != Bus::None) {
            before = AddBusDevice(devices, api, service, row.bus == Bus::Problem);
            ASSERT_FALSE(before.empty());
        }
        // The hotfix's effect: the bus device appears while Plug and Play settles.
        bool bMade = false;
        // The device is added at the first quiet-wait sleep, so it appears after the hotfix has
        // started and before the wait is over. The flag is set first, so that later sleeps do not
        // add a second one.
        clock.onSleep = [&](int, DWORD dwMs) {
            if (row.bHotfixMakesBus && !bMade && dwMs == HDAUDIO_QUIET_STEP_MS) {
                bMade = true;
                EXPECT_FALSE(AddBusDevice(devices, api, service, false).empty());
            }
        };
        testbed::ScratchFolder setup("hdabus");
        ASSERT_TRUE(testbed::CopyTestProgram(testbed::PREREQUISITE_STAND_IN, setup / row.pszHotfix));
        testbed::PrerequisiteRecord record;
        SETUP_PARMS sp;
        // The setup folder is given with a trailing backslash and cut to the size of the field.
        lstrcpynA(sp.szSetupSrcDir, (setup.Path() + "\\").c_str(), sizeof sp.szSetupSrcDir);
        sp.csHDAudioBusQFEName = row.pszPattern;

        EXPECT_EQ(CInstallHDAudioBus(&sp).InstallHDAudioController(), row.bExpected);

        const std::vector<std::string> lines = record.Lines();
        // No line means that the hotfix was not started; more than one would mean that it ran
        // twice.
        EXPECT_EQ(lines.size(), row.bHotfixRan ? 1u : 0u);
        if (row.bHotfixRan && !lines.empty()) {
            EXPECT_EQ(lines[0], std::string(row.pszHotfix) + " " HDAUDIO_QFE_ARGUMENTS);
        }
        // Both bits are compared as one mask: either both are set or neither is, and one alone
        // fails. Other configuration bits are ignored.
        const ULONGLONG ullRestart = REBOOT_REQUIRED | SETUP_FOR_RUNONCE;
        EXPECT_EQ(sp.dwSetupConfig & ullRestart, row.bRestartAsked ? ullRestart : 0);
        // The instance ID from before the run is asked for, so a new working device made by the
        // hook cannot hide that the old one stayed.
        if (row.bus == Bus::Problem) {
            EXPECT_FALSE(testbed::IsDevicePresent(before)) << "the device with a problem is removed";
        }
        if (row.bus == Bus::Working) {
            EXPECT_TRUE(testbed::IsDevicePresent(before));
        }
        // Only plain XP re-enumerates and waits after the hotfix.
        const bool bWaited = row.bHotfixRan && row.dwPlatform == OS_WINXP;
        EXPECT_EQ(api.reenumerateCalls.size(), bWaited ? 1u : 0u);
        // Both sides are truth values: four or more polls when the wait was due, fewer than four
        // otherwise.
        EXPECT_EQ(api.nWaitCalls >= 4, bWaited);
    }
}

TEST(InstallHDAudioBus, TheQuietWaitEndsAfterFourQuietChecksOrTheLimit)
{
    // In the second row two quiet answers and a busy one use three polls, and the count then
    // starts over for four more, 7 in all. The 100 busy answers of the last row outlast the limit
    // of 60 polls.
    const struct {
        const char* pszName;
        std::deque<DWORD> answers; // then quiet
        int nPolls;
    } rows[] = {
        {"quiet at once", {}, 4},
        {"a busy answer disarms the count", {WAIT_OBJECT_0, WAIT_OBJECT_0, WAIT_TIMEOUT}, 3 + 4},
        {"busy throughout: the limit", std::deque<DWORD>(100, WAIT_TIMEOUT), 60},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.pszName);
        // Plain XP, the one system on which the hotfix is followed by the wait.
        testbed::FakeEnginePlatform platform(OS_WINXP, false);
        testbed::FakeDeviceApi api;
        testbed::FakeClock clock;
        api.waitAnswers = row.answers;
        testbed::ScratchFolder setup("hdabus");
        ASSERT_TRUE(testbed::CopyTestProgram(testbed::PREREQUISITE_STAND_IN, setup / "KB888111.EXE"));
        testbed::PrerequisiteRecord record;
        SETUP_PARMS sp;
        lstrcpynA(sp.szSetupSrcDir, (setup.Path() + "\\").c_str(), sizeof sp.szSetupSrcDir);
        CInstallHDAudioBus bus(&sp);
        // The search runs first and on the same object as the installation. If it finds nothing
        // the test stops here, as the poll count would say nothing.
        ASSERT_TRUE(bus.IsHDAudioQFEExist());
        bus.InstallHDAudioBusQFE();
        EXPECT_EQ(api.nWaitCalls, row.nPolls);
    }
}

} // namespace
