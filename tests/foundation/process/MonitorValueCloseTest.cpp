// Closing an application through the registry value it watches (HKLM "SOFTWARE\Telvoric\Sync").
// The key is machine-wide, so these tests run in the private prefix (testbed::SOLO_PREFIX).
#include "foundation/process/ProcessControl.h"
#include "testbed/FakeClock.h"
#include "testbed/RawRegistry.h"
#include "testbed/RunLog.h"
#include "testbed/TestBed.h"
#include "testbed/TestPrograms.h"

#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The 64-bit view is named outright, so a 32-bit and a 64-bit build of the tests look at the same
// key.
const REGSAM VIEW = KEY_WOW64_64KEY;
// Has to match the -exit 7 on the command lines below.
const long WATCHER_EXIT_CODE = 7;

bool SyncKeyExists() { return testbed::RawKeyExists(HKEY_LOCAL_MACHINE, CLOSE_MONITOR_KEY, VIEW); }

// A failed ASSERT here leaves only this helper; the calling test runs on.
void CreateSyncKey() { ASSERT_TRUE(testbed::RawCreateKey(HKEY_LOCAL_MACHINE, CLOSE_MONITOR_KEY, VIEW)); }

// Results are ignored, so it can be called when the key is already gone, as TearDown does after a
// test that deleted it.
void DeleteSyncKey()
{
    RegDeleteKeyExA(HKEY_LOCAL_MACHINE, CLOSE_MONITOR_KEY, VIEW, 0);
    RegDeleteKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Telvoric", VIEW, 0);   // only when nothing else is in it
}

void SetValue(const std::string& name, DWORD type, const void* data, DWORD size)
{
    ASSERT_TRUE(testbed::RawKeyExists(HKEY_LOCAL_MACHINE, CLOSE_MONITOR_KEY, VIEW));
    testbed::RawSetValue(HKEY_LOCAL_MACHINE, CLOSE_MONITOR_KEY, VIEW, name, type,
                         std::string(static_cast<const char*>(data), size));
}

// The value as "<type>:<hex>", "absent" when missing.
std::string ReadValue(const std::string& name)
{
    DWORD type = 0, data = 0;
    std::string bytes;
    if (!testbed::RawGetValue(HKEY_LOCAL_MACHINE, CLOSE_MONITOR_KEY, VIEW, name, type, bytes)
        || bytes.size() > sizeof data)
        return "absent";
    // data starts at zero, so a value shorter than four bytes fills the low bytes and leaves the
    // rest zero.
    memcpy(&data, bytes.data(), bytes.size());
    char text[32];
    snprintf(text, sizeof text, "%lu:%lx", type, type == REG_DWORD ? data : 0);
    return text;
}

// Same form as ReadValue, so the two compare as text: 0x15 gives 4:15.
std::string Dword(DWORD value)
{
    char text[32];
    snprintf(text, sizeof text, "%d:%lx", REG_DWORD, value);
    return text;
}

class MonitorValueClose : public testing::Test {
protected:
    void SetUp() override
    {
        if (!testbed::RunsInPrefix(testbed::SOLO_PREFIX))
            GTEST_SKIP() << "runs in the private prefix " << testbed::SOLO_PREFIX;
    }
    void TearDown() override
    {
        // TearDown runs even when SetUp skipped the test, so the prefix is checked again; without
        // that, the machine-wide key would be deleted outside the private prefix.
        if (testbed::RunsInPrefix(testbed::SOLO_PREFIX))
            DeleteSyncKey();
    }

    testbed::ScratchFolder m_scratch{"sync"};
    testbed::RealToolhelp m_toolhelp;
};

} // namespace

TEST_F(MonitorValueClose, SetsTheBitOnceOrClearsItFirstThenTerminatesAStayingApplication)
{
    // A value of 0x11 becomes 0x15 in one step, since bit 0x4 is added to the others. 0x15 has the
    // bit already, so it first drops to 0x11 and then goes back to 0x15, with a sleep after each
    // write.
    const DWORD BIT = 0x4;
    struct Row {
        const char* name;
        const char* initial;     // "none", "dword", "string"
        DWORD initialValue;
        bool watches;            // the application ends on the bit
        std::vector<std::string> valuesAtSleeps;   // DWORD values seen during each 1000 ms sleep
        long expectedExitCode;
        std::vector<std::string> logLines;
        const char* absentLine;
    } rows[] = {
        {"value absent", "none", 0, true, {Dword(0x4)}, WATCHER_EXIT_CODE,
         {"Read Registry Monitor Close Value = 0", "Set Registry Monitor Close Value = 4",
          "Set Registry Monitor Close Success"}, "Reset Registry"},
        {"other bits are kept", "dword", 0x11, true, {Dword(0x15)}, WATCHER_EXIT_CODE,
         {"Set Registry Monitor Close Value = 15"}, "Reset Registry"},
        {"bit already set: cleared, then set", "dword", 0x15, false, {Dword(0x11), Dword(0x15)},
         static_cast<long>(KILLED_PROCESS_EXIT_CODE),
         {"Reset Registry Monitor Close Value = 11", "Set Registry Monitor Close Value = 15"}, "Read Registry"},
        {"a text value counts as absent", "string", 0, true, {Dword(0x4)}, WATCHER_EXIT_CODE,
         {"Read Registry Monitor Close Value = 0", "Set Registry Monitor Close Value = 4"}, "Reset Registry"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        CreateSyncKey();
        const std::string valueName = testbed::UniqueProgramName("MON");
        // The kind none writes nothing. For the string, size 2 counts the digit and its
        // terminating zero.
        if (std::string(r.initial) == "dword")
            SetValue(valueName, REG_DWORD, &r.initialValue, sizeof r.initialValue);
        else if (std::string(r.initial) == "string")
            SetValue(valueName, REG_SZ, "4", 2);

        const std::string appName = testbed::UniqueProgramName("WATCH");
        const std::string path = m_scratch / (appName + ".exe");
        ASSERT_TRUE(testbed::CopyTestProgram("Victim.exe", path));
        testbed::RunningProgram app;
        // Without -watch the application takes no notice of the value and stays, so it has to be
        // terminated.
        ASSERT_TRUE(app.Start(path, r.watches ? "-exit 7 -watch " + valueName + " -bit 4" : "-exit 7"));

        std::vector<std::string> seen;
        testbed::ScopedRunLog log;
        testbed::FakeClock clock;
        // Called at each sleep, it records the value as the code under test left it, which shows
        // the order of the writes and not just the final result.
        clock.onSleep = [&](int, DWORD ms) {
            EXPECT_EQ(ms, MONITOR_VALUE_SETTLE_MS);
            seen.push_back(ReadValue(valueName));
            // The watcher ends on the bit: waiting for that, however long it takes, lets the
            // product look for the application only once it is gone.
            if (r.watches)
                app.WaitForExit(INFINITE);
        };
        _CLOSE_APP_WINDOW_DATA data;
        data.csAppName = appName.c_str();
        data.csMonitorValueName = valueName.c_str();
        data.uExitMsg = BIT;
        data.dwFlags = CLOSE_APP_BY_MONITOR_VALUE;
        // FALSE is expected in each row, also when the application ended by itself; the exit code
        // below tells the two ends apart: 7 for its own exit, KILLED_PROCESS_EXIT_CODE when it was
        // terminated.
        EXPECT_FALSE(SendExitMsgToApp(&data));
        EXPECT_EQ(seen, r.valuesAtSleeps);
        // The bit stays set afterwards: the value is still what the last sleep saw.
        EXPECT_EQ(ReadValue(valueName), r.valuesAtSleeps.back());
        EXPECT_EQ(app.WaitForExit(), r.expectedExitCode);
        for (const std::string& line : r.logLines)
            EXPECT_TRUE(log.Contains(line)) << line;
        EXPECT_FALSE(log.Contains(r.absentLine));
        // Takes the row's value along with the key, so the next row starts with an empty one.
        DeleteSyncKey();
    }
}

TEST_F(MonitorValueClose, WithoutTheKeyTheApplicationIsStillTerminated)
{
    // Makes the missing key certain, whatever ran before.
    DeleteSyncKey();
    ASSERT_FALSE(SyncKeyExists());
    const std::string appName = testbed::UniqueProgramName("NOKEY");
    const std::string path = m_scratch / (appName + ".exe");
    ASSERT_TRUE(testbed::CopyTestProgram("Victim.exe", path));
    testbed::RunningProgram app;
    ASSERT_TRUE(app.Start(path, "-exit 7"));

    testbed::FakeClock clock;
    _CLOSE_APP_WINDOW_DATA data;
    data.csAppName = appName.c_str();
    data.csMonitorValueName = "Value";
    data.uExitMsg = 0x4;
    data.dwFlags = CLOSE_APP_BY_MONITOR_VALUE;
    EXPECT_FALSE(SendExitMsgToApp(&data));
    // With no key there is no value to set and so nothing to wait for; the application is
    // terminated without a settling sleep.
    EXPECT_EQ(clock.Sleeps(), 0);
    EXPECT_EQ(app.WaitForExit(), static_cast<long>(KILLED_PROCESS_EXIT_CODE));
    EXPECT_FALSE(SyncKeyExists()) << "the key is opened, never created";
}
