// The wait for Windows' device installs: the listed devices found, Plug and Play idle, or the
// time-out, with every wait through the clock.
#include "install/run/CInstallMonitor.h"

#include "testbed/DeviceFixture.h"
#include "testbed/FakeClock.h"
#include "testbed/FakeDeviceApi.h"
#include "testbed/RunLog.h"
#include "testbed/TestBed.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace {

// Checks what ends the wait for device installs, and with which result and log line. Each table
// row becomes a device list, with some of its devices added through the device fixture, and a
// queue of Plug and Play answers for the fake API. WaitForInstallCompletion then runs on that
// list, and its return value, the log and the time slept on the fake clock are held against the
// row.
enum Child { NO_CHILD, CHILD_PRESENT, CHILD_ABSENT };

struct Entry {
    const char* pszDesc;
    bool bPresent;
    bool bWave;           // a wave device that is never there
    Child child = NO_CHILD; // a child device the entry names (its second one, after a present first)
};

struct MonitorRow {
    const char* pszName;
    std::vector<Entry> entries;
    // In the row with 1, the present "Audio" alone ends the wait although "Modem" is missing; the
    // other rows pass 239, far above their one or two entries.
    DWORD dwDeviceCount;
    // With TRUE the row tests for the beginning of activity: an idle first answer gives 0, one
    // busy answer before it gives 8.
    BOOL bWaitForStart;
    // The time-out rows queue 200 busy answers, because an idle answer after too short a queue
    // would end the wait with 8 instead of 0.
    std::deque<DWORD> pnpAnswers; // then idle
    DWORD dwExpected;
    const char* pszLogged;
};

TEST(InstallMonitor, DevicesAndAnswersDecideTheWait)
{
    const DWORD kBusy = WAIT_TIMEOUT;
    const MonitorRow rows[] = {
        {"every device found", {{"Audio", true, false}}, 239, FALSE, {}, 8, "Install Completed : All Device Installed"},
        {"one description for two entries", {{"Audio", true, false}, {"Audio", false, false}}, 239, FALSE, {}, 8,
         "Install Completed : All Device Installed"},
        {"a device count of one", {{"Audio", true, false}, {"Modem", false, false}}, 1, FALSE, {}, 8,
         "Install Completed : All Device Installed"},
        {"a missing wave device, then Plug and Play idle", {{"Audio", true, true}}, 239, FALSE, {}, 8,
         "Install Completed : No PNP Manager activity"},
        {"a missing wave device while Plug and Play stays busy", {{"Audio", true, true}}, 239, FALSE,
         std::deque<DWORD>(200, kBusy), 0, "Install Completed : Time out"},
        {"Plug and Play never starts", {{"Audio", true, false}}, 239, TRUE, {}, 0, nullptr},
        {"Plug and Play starts", {{"Audio", true, false}}, 239, TRUE, {kBusy}, 8, "PNP Manager Started"},
        {"the child devices found", {{"Audio", true, false, CHILD_PRESENT}}, 239, FALSE, {}, 8, "Found Child DevNode"},
        {"a missing child device while Plug and Play stays busy", {{"Audio", true, false, CHILD_ABSENT}}, 239, FALSE,
         std::deque<DWORD>(200, kBusy), 0, "Install Completed : Time out"},
    };
    for (const MonitorRow& row : rows) {
        testbed::DeviceFixture devices;
        testbed::FakeDeviceApi api;
        testbed::FakeClock clock;
        api.waitAnswers = row.pnpAnswers;
        DEVICE_DATA_LIST list;
        for (const Entry& entry : row.entries) {
            _DEVICE_DATA d;
            d.csBusTypeAndDeviceID = ("TLVRBUS\\VEN_7E2D&DEV_" + testbed::UniqueName("W").substr(0, 10)).c_str();
            d.csDeviceDesc = entry.pszDesc;
            if (entry.bPresent)
                ASSERT_FALSE(devices.Add({d.csBusTypeAndDeviceID.GetString()}).empty()) << row.pszName;
            // The wave ID is never added to the fixture, so the entry stays incomplete although
            // its main device may be present.
            if (entry.bWave)
                d.csWaveBusTypeAndDeviceID = "TLVRBUS\\WAVE_7E2D_ABSENT";
            // The first child is present in both cases, so only the second slot decides: the wait
            // has to look past ChildDevice[0] to tell CHILD_ABSENT from CHILD_PRESENT.
            if (entry.child != NO_CHILD) {
                const std::string first = "TLVRBUS\\VEN_7E2D&DEV_" + testbed::UniqueName("C").substr(0, 10);
                ASSERT_FALSE(devices.Add({first}).empty()) << row.pszName;
                d.ChildDevice[0].csChildBusTypeAndDeviceID = first.c_str();
                const std::string second = "TLVRBUS\\VEN_7E2D&DEV_" + testbed::UniqueName("D").substr(0, 10);
                if (entry.child == CHILD_PRESENT)
                    ASSERT_FALSE(devices.Add({second}).empty()) << row.pszName;
                d.ChildDevice[1].csChildBusTypeAndDeviceID = second.c_str();
            }
            list.AddTail(d);
        }
        testbed::ScopedRunLog log;
        CInstallMonitor monitor;
        EXPECT_EQ(monitor.WaitForInstallCompletion(&list, 180000, row.dwDeviceCount, row.bWaitForStart), row.dwExpected)
            << row.pszName;
        if (row.pszLogged != nullptr)
            EXPECT_TRUE(log.Contains(row.pszLogged)) << row.pszName;
        // The limit is the 180000 ms time-out plus 10000 ms of room, so a wait that overshoots by
        // more fails even when its result is right.
        EXPECT_LE(clock.SleptMs(), 190000u) << row.pszName;
    }
}

} // namespace
