// The continuation after the restart of an uninstall-restart-install: the device awaited, the
// co-installer's "RQIFlags2" under the driver's company and product names (plain names only), and
// the "Microsoft Windows" prompts closed while Windows' own installs are pending, within the
// install monitor's time-out.
#include "tests/install/engine/EngineFixture.h"

#include "foundation/registry/RegistryViews.h"
#include "testbed/DeviceFixture.h"
#include "testbed/FakeClock.h"
#include "testbed/FakeDeviceApi.h"
#include "testbed/RawRegistry.h"
#include "testbed/RecordingWindow.h"
#include "testbed/RunLog.h"
#include "testbed/SharedStateLock.h"
#include "testbed/TestBed.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using installtest::EngineFixture;

// Runs InstallUninstallRebootInstall against a faked device API and a faked clock, so the waits
// can be steered and counted. The first test varies the listed device and the names in its driver,
// then looks for the flags in the registry and counts the sleeps. The second queues answers for
// the wait on pending installs and lets a separate window program play the prompt. Both set
// FROM_URI_MODE and, where a device is wanted, put it into m_kDeviceDataList before the call.
enum class UriDevice { None, Absent, Present };

struct UriContinuationRow {
    const char* pszName;
    UriDevice device;
    const char* pszCompany; // the driver's "CompanyName", nullptr: none; "%T" stands for a unique name
    BOOL bResult;
    bool bFlagsWritten;
    int nSleeps; // of 1000 ms
};

TEST(UninstallRebootContinuation, TheDeviceIsAwaitedAndTheCoInstallerToldThroughPlainNames)
{
    // The sleeps show which wait was taken. A listed device that is absent costs 19 one-second
    // sleeps before the run fails. A present one whose driver lacks a company name costs 9, and
    // the run still succeeds. A name with a backslash is turned down without such a sleep.
    const UriContinuationRow rows[] = {
        {"no device listed", UriDevice::None, nullptr, FALSE, false, 0},
        {"the device never appears", UriDevice::Absent, nullptr, FALSE, false, 19},
        {"the device with its driver's names", UriDevice::Present, "%T", TRUE, true, 0},
        {"a company name that is a key path", UriDevice::Present, "%T\\Other", TRUE, false, 0},
        {"a driver without the names", UriDevice::Present, nullptr, TRUE, false, 9},
    };
    testbed::SharedStateLock infFolder{"InfFolder"};
    for (const UriContinuationRow& row : rows) {
        testbed::DeviceFixture devices;
        testbed::FakeDeviceApi api;
        testbed::FakeClock clock;
        testbed::ScratchFolder folder("uric");
        EngineFixture f;
        f.sp.dwMode |= FROM_URI_MODE;
        const std::string tag = testbed::UniqueName("URIC").substr(0, 12);
        const std::string id = "TLVRBUS\\VEN_7E2D&DEV_" + tag;
        std::string company = row.pszCompany != nullptr ? row.pszCompany : "";
        // The marker's two characters are cut off and the rest is kept, so %T\Other becomes
        // TlvrCo, the tag and \Other. An empty company stays empty.
        if (company.compare(0, 2, "%T") == 0)
            company = "TlvrCo" + tag + company.substr(2);
        if (row.device == UriDevice::Present) {
            ASSERT_FALSE(devices.Add({id}).empty());
            // ProductName goes into each driver made here; the row with no company leaves out
            // CompanyName alone, and that is enough to keep the flags from being written.
            std::vector<std::pair<std::string, std::string>> values = {{"ProductName", "Tlvr Audio"}};
            if (!company.empty())
                values.push_back({"CompanyName", company});
            ASSERT_TRUE(testbed::InstallDriver(id, testbed::WriteDriverInf(folder / "uric.inf", {id}, values)));
        }
        if (row.device != UriDevice::None) {
            _DEVICE_DATA d = installtest::SampleDevice("U");
            d.csBusTypeAndDeviceID = id.c_str();
            d.csDeviceID = id.substr(id.find('\\') + 1).c_str();
            f.install.m_kDeviceDataList.AddTail(d);
        }
        int nLongSleeps = 0;
        // Counts sleeps of exactly 1000 ms; sleeps of another length do not enter nSleeps.
        clock.onSleep = [&](int, DWORD ms) {
            if (ms == 1000)
                ++nLongSleeps;
        };
        testbed::ScopedRunLog log;
        EXPECT_EQ(f.install.InstallUninstallRebootInstall(&f.sp), row.bResult) << row.pszName;
        const std::string key = "SOFTWARE\\TlvrCo" + tag;
        DWORD dwFlags = 0;
        EXPECT_EQ(testbed::RawGetDword(HKEY_LOCAL_MACHINE, key + "\\Tlvr Audio", GetProgramOwnView(), "RQIFlags2", dwFlags),
                  row.bFlagsWritten)
            << row.pszName;
        if (row.bFlagsWritten)
            EXPECT_EQ(dwFlags, 32u) << row.pszName;
        // Had the company name been used as a path, a key Other would now stand below the company
        // key.
        EXPECT_FALSE(testbed::RawKeyExists(HKEY_LOCAL_MACHINE, key + "\\Other", GetProgramOwnView())) << row.pszName;
        if (company.find('\\') != std::string::npos)
            EXPECT_TRUE(log.Contains("no plain key names")) << row.pszName;
        EXPECT_EQ(nLongSleeps, row.nSleeps) << row.pszName;
        // Removes the company key which the run may have made. The ASSERTs of the loop stand
        // before the run, so a failed check after it does not skip this line.
        testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, key, GetProgramOwnView());
    }
}

// Reaching the time-out does not fail the run: both rows expect TRUE, and the difference shows in
// the log and in the answers left over.
TEST(UninstallRebootContinuation, PromptsAreClosedWhileInstallsArePendingAndTheWaitIsBounded)
{
    testbed::SharedStateLock prompt{"MicrosoftWindowsPrompt"};
    testbed::SharedStateLock infFolder{"InfFolder"};
    struct Row {
        const char* pszName;
        size_t nPending;  // answers "busy" before the installs are done
        DWORD dwTimeOut;
        bool bBounded;    // the wait stops before the installs are done
    };
    const Row rows[] = {
        {"two busy answers, then done", 2, 180000, false},
        {"busy for longer than the time-out", 50, 1000, true},
    };
    for (const Row& row : rows) {
        testbed::DeviceFixture devices;
        testbed::FakeDeviceApi api;
        testbed::FakeClock clock;
        testbed::ScratchFolder folder("urip");
        testbed::RecordingWindow window("Microsoft Windows");
        ASSERT_TRUE(window.Started()) << row.pszName;
        EngineFixture f;
        f.sp.dwMode |= FROM_URI_MODE;
        f.sp.dwTimeOut = row.dwTimeOut;
        const std::string id = "TLVRBUS\\VEN_7E2D&DEV_" + testbed::UniqueName("URIP").substr(0, 12);
        ASSERT_FALSE(devices.Add({id}).empty());
        _DEVICE_DATA d = installtest::SampleDevice("P");
        d.csBusTypeAndDeviceID = id.c_str();
        d.csDeviceID = id.substr(id.find('\\') + 1).c_str();
        f.install.m_kDeviceDataList.AddTail(d);
        // The first answer is the wait for Windows Update at the start.
        api.waitAnswers.push_back(WAIT_OBJECT_0);
        // WAIT_TIMEOUT stands for installs still pending. With 2 of them and 180000 ms the queue
        // is used up; with 50 and 1000 ms the wait gives up while answers remain.
        for (size_t i = 0; i < row.nPending; ++i)
            api.waitAnswers.push_back(WAIT_TIMEOUT);
        testbed::ScopedRunLog log;
        EXPECT_TRUE(f.install.InstallUninstallRebootInstall(&f.sp)) << row.pszName;
        // The prompt honours the close command by ending.
        EXPECT_EQ(window.Program().WaitForExit(20000), 0) << row.pszName;
        EXPECT_EQ(log.Contains("installs still pending"), row.bBounded) << row.pszName;
        EXPECT_EQ(api.waitAnswers.empty(), !row.bBounded) << row.pszName;
    }
}

} // namespace
