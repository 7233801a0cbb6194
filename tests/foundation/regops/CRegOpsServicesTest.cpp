// The service lists of a pass against Wine's real service control manager, with services of the
// tests' own that run the test service program.
#include "foundation/regops/CRegOps.h"
#include "foundation/registry/RegistryViews.h"

#include "tests/foundation/regops/RegOpsTestBed.h"
#include "testbed/FakeClock.h"
#include "testbed/RunLog.h"
#include "testbed/TestBed.h"
#include "testbed/TestServices.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using regopstest::Flags;
using regopstest::ListRoot;
using regopstest::TestService;

namespace {

// The positions of the log lines that contain each needle, in the order asked; -1 when missing.
std::vector<int> LinePositions(const std::vector<std::string>& lines, const std::vector<std::string>& needles)
{
    // Gets one position per needle, found or not, so callers can index the result in the order
    // they asked.
    std::vector<int> positions;
    for (const std::string& needle : needles) {
        int found = -1;
        // Stops at the first hit, so when a text was logged more than once its earliest line
        // counts.
        for (size_t i = 0; i < lines.size() && found < 0; ++i) {
            if (lines[i].find(needle) != std::string::npos)
                found = static_cast<int>(i);
        }
        positions.push_back(found);
    }
    return positions;
}

// Builds the text to look for in the log of a stop. bDelete is an int so that it prints as 0 or 1,
// and the final digit tells a plain stop from a stop with deletion.
std::string StopLine(const std::string& name, int bDelete)
{
    return "pszServiceName = " + name + ", bDeleteService = " + std::to_string(bDelete);
}

// Includes the method's name because the stop lines also contain "pszServiceName = " and the
// service's name, and would match without it.
std::string StartLine(const std::string& name) { return "CRegOps::StartTheService : pszServiceName = " + name; }

} // namespace

// Without flags, the point decides: 0x004 and 0x008 stop and delete, 0x002 and 0x020 restart,
// 0x001 does nothing. With flags, the Stop and Start sublists do just their half, while the plain
// list does both, so 0x10004 there stops the service and starts it again.
TEST(RegOpsServices, EntriesStopDeleteOrRestartByListAndPoint)
{
    struct Row {
        const char* what;
        const char* list;
        std::string data;
        DWORD dwMode;
        bool registered;
        // Looked at only when the service should still be registered; the rows for deleted
        // services leave it at 0.
        DWORD state;
    } rows[] = {
        {"object form, uninstall before: stopped and deleted", "Services", "x", 0x004, false, 0},
        {"object form, uninstall after: stopped and deleted", "ZpmServices", "x", 0x008, false, 0},
        {"object form, install after: restarted", "Services", "x", 0x002, true, SERVICE_RUNNING},
        {"object form, install after update: restarted", "ZpmServices", "x", 0x020, true, SERVICE_RUNNING},
        {"object form, install before: untouched", "Services", "x", 0x001, true, SERVICE_RUNNING},
        {"stop list, flags 0x10004: stopped, kept", "Services\\Stop", Flags(0x10004), 0x004, true, SERVICE_STOPPED},
        {"stop list, flags 0x4: stopped and deleted", "ZpmServices\\Stop", Flags(0x4), 0x004, false, 0},
        {"stop list, another point: untouched", "Services\\Stop", Flags(0x10008), 0x004, true, SERVICE_RUNNING},
        {"both lists, flags 0x10004: stopped, started again", "Services", Flags(0x10004), 0x004, true,
         SERVICE_RUNNING},
        {"start list: restarted", "Services\\Start", Flags(0x100), 0x100, true, SERVICE_RUNNING},
    };
    for (const Row& row : rows) {
        // Each row needs its own running service, since some rows delete theirs.
        TestService service;
        ASSERT_TRUE(service.Start()) << row.what;
        ListRoot list;
        list.Set(row.list, service.Name(), row.data);
        testbed::ScopedRunLog log;

        list.Pass(row.dwMode);

        // Waits for state 0 when the service should be gone; otherwise for the row's state.
        EXPECT_EQ(testbed::WaitForServiceState(service.Name(), row.registered ? row.state : 0), true)
            << row.what << ": state " << testbed::RawServiceState(service.Name());
        EXPECT_EQ(testbed::RawServiceExists(service.Name()), row.registered) << row.what;
    }
}

TEST(RegOpsServices, DriversStopAfterAndStartBeforeTheOtherServices)
{
    // The true argument makes this the driver kind; the other service is an ordinary program.
    TestService driver(true);
    TestService program;
    ASSERT_TRUE(driver.Start());
    ASSERT_TRUE(program.Start());
    ListRoot list;
    // Listed driver first: the order comes from the kind, not from the list.
    list.Set("Services", driver.Name(), "x");
    list.Set("Services", program.Name(), "x");

    {
        // Each pass has its own log, so the second search cannot find stop lines left by the
        // first.
        testbed::ScopedRunLog log;
        list.Pass(0x002);
        // The needles are asked for in the order the lines must appear, so the positions have to
        // rise from at[0] to at[3]. The stop lines end in 0 because a restart must not delete the
        // service.
        std::vector<int> at = LinePositions(log.Texts(), {StopLine(program.Name(), 0), StopLine(driver.Name(), 0),
                                                          StartLine(driver.Name()), StartLine(program.Name())});
        // A missing line has position -1, which could pass as "earlier" in the comparisons below,
        // so presence is settled first.
        for (int position : at)
            ASSERT_GE(position, 0) << "a stop or a start is missing from the log";
        EXPECT_LT(at[0], at[1]) << "programs stop before drivers";
        EXPECT_LT(at[1], at[2]) << "everything stops before anything starts";
        EXPECT_LT(at[2], at[3]) << "drivers start before programs";
        EXPECT_TRUE(testbed::WaitForServiceState(driver.Name(), SERVICE_RUNNING));
        EXPECT_TRUE(testbed::WaitForServiceState(program.Name(), SERVICE_RUNNING));
    }
    {
        testbed::ScopedRunLog log;
        // Uses the same two services, which the first pass left running. Now they are deleted too,
        // so the stop lines end in 1.
        list.Pass(0x004);
        std::vector<int> at = LinePositions(log.Texts(), {StopLine(program.Name(), 1), StopLine(driver.Name(), 1)});
        // Checking the first position is enough: the next comparison needs at[1] to be larger,
        // which a missing line's -1 cannot be.
        ASSERT_GE(at[0], 0);
        EXPECT_LT(at[0], at[1]) << "programs stop before drivers";
        EXPECT_TRUE(testbed::WaitForServiceState(driver.Name(), 0));
        EXPECT_TRUE(testbed::WaitForServiceState(program.Name(), 0));
    }
}

TEST(RegOpsServices, ARestartOfAStoppedServiceOnlyStartsIt)
{
    // Not started on purpose, so the stop half of the restart finds nothing to stop.
    TestService driver(true);
    ListRoot list;
    list.Set("Services", driver.Name(), "x");
    testbed::ScopedRunLog log;

    list.Pass(0x020);

    // The needle has to match the logged text letter for letter, its spelling included. The failed
    // stop must not keep the start from following.
    EXPECT_TRUE(log.Contains("Failed : Service is alrady stopped"));
    EXPECT_TRUE(testbed::WaitForServiceState(driver.Name(), SERVICE_RUNNING));
}

TEST(RegOpsServices, AServiceThatDoesNotStopInTimeIsNotDeleted)
{
    TestService stuck(false, "slowstop");
    ASSERT_TRUE(stuck.Start());
    ListRoot list;
    list.Set("Services", stuck.Name(), "x");
    testbed::ScopedRunLog log;
    {
        // The fake clock counts the time slept, which lets the test see that the stop was waited
        // for beyond 5000 ms before the pass gave up.
        testbed::FakeClock clock;
        list.Pass(0x004);
        EXPECT_GT(clock.SleptMs(), 5000u);
    }

    // State 3 is SERVICE_STOP_PENDING: the service accepted the stop but had not finished.
    // Deletion must not follow, so it is still registered.
    EXPECT_TRUE(log.Contains("Failed : TimeOut : dwCurrentState=3"));
    EXPECT_TRUE(testbed::RawServiceExists(stuck.Name()));
}

TEST(RegOpsServices, UnknownServicesAreLoggedAndTheListGoesOn)
{
    TestService service;
    ASSERT_TRUE(service.Start());
    ListRoot list;
    // The absent service is listed ahead of the real one, so its failure must not end the work on
    // the list.
    list.Set("Services\\Stop", testbed::UniqueName("absent"), Flags(0x4));
    list.Set("Services\\Stop", service.Name(), Flags(0x10004));
    testbed::ScopedRunLog log;

    list.Pass(0x004);

    // Error 1060 is ERROR_SERVICE_DOES_NOT_EXIST.
    EXPECT_TRUE(log.Contains("Failed : OpenServiceA : GetLastError() = 1060"));
    EXPECT_TRUE(testbed::WaitForServiceState(service.Name(), SERVICE_STOPPED));
}

// A service counts as a driver when the last part of its image path ends in ".sys", in either
// case. A folder called "drivers.sys" does not count, and neither does a missing value. The long
// row has 3 + 300 + 4 = 307 characters and does end in ".sys", but is more than the read takes, so
// the answer is FALSE.
TEST(RegOpsServices, ADriverServiceIsOneWhoseImageFileIsASysFileReadWithinTheBuffer)
{
    const char kServices[] = "SYSTEM\\CurrentControlSet\\Services";
    struct Row {
        const char* what;
        std::string imagePath;   // empty: no value
        BOOL driver;
    } rows[] = {
        {"drivers folder", "System32\\drivers\\TLVRAUD.SYS", TRUE},  // text, no folder
        {"lower case, full path", "C:\\Windows\\System32\\drivers\\tlvraud.sys", TRUE},  // text, no folder
        {"program with arguments", "\"C:\\Program Files\\Telvoric\\svc.exe\" -run", FALSE},
        {"only the last part counts", "C:\\drivers.sys\\svc.exe", FALSE},
        {"longer than the read allows", "C:\\" + std::string(300, 'd') + ".sys", FALSE},
        {"no image path", "", FALSE},
    };
    for (const Row& row : rows) {
        // Created directly below the Services key, so its last component can be passed as a
        // service name without registering a service.
        testbed::ScratchRegKey key(0, HKEY_LOCAL_MACHINE, kServices);
        if (!row.imagePath.empty()) {
            ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, key.SubKey(), 0, "ImagePath", REG_EXPAND_SZ,
                                             row.imagePath));
        }
        // sizeof counts the terminating zero, which makes up for the backslash after the prefix:
        // 33 characters plus 1 skips 34, leaving only the service's name.
        const std::string name = key.SubKey().substr(sizeof kServices);
        EXPECT_EQ(CRegOps(nullptr, GetSetupFileLinesView()).IsDriverBasedService(name.c_str()), row.driver) << row.what;
    }
}
