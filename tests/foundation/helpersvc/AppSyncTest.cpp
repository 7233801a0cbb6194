// The asynchronous-install hand-shake on the real registry (its records live under a fixed HKLM
// key in the 64-bit view), with the parent's long waits passing at once.
#include "foundation/helpersvc/AppSyncServices.h"
#include "foundation/files/CFileUtils.h"
#include "foundation/helpersvc/HelperServiceCodes.h"

#include "testbed/FakeClock.h"
#include "testbed/RawRegistry.h"
#include "testbed/RunLog.h"
#include "testbed/SharedStateLock.h"
#include "testbed/TestBed.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Plays parent and child of the hand-shake within one process. SetMonitorAppSyncInfo writes one
// numbered record per child program, SignalMonitorAppSyncInfo marks the records of the running
// program, and MonitorAppSync waits for the marks, or for the programs to end, then links flagged
// records to their device and removes them all. The fixture replaces the link step with a recorder
// and restores the table afterwards. A fake clock counts the waits, so the time limit is checked
// as a number of sleeps.
const REGSAM kView = KEY_WOW64_64KEY;

std::string RecordKey(const std::string& record) { return std::string(APPSYNC_KEY) + "\\" + record; }

// The marker text keeps a value that is missing apart from one that is present but empty.
std::string StringValue(const std::string& record, const char* name)
{
    std::string text;
    if (!testbed::RawGetString(HKEY_LOCAL_MACHINE, RecordKey(record), kView, name, text))
        return "<missing>";
    return text;
}

// A missing value must not read as 0, because 0 is what a record that is not yet signaled holds;
// all bits set stands for missing.
DWORD DwordValue(const std::string& record, const char* name)
{
    DWORD value = 0;
    if (!testbed::RawGetDword(HKEY_LOCAL_MACHINE, RecordKey(record), kView, name, value))
        return 0xFFFFFFFF;
    return value;
}

// Everything but the program and the flags is fixed, so the tests can compare against the same
// literals after the values have been through the registry.
MonitorAppSyncInfo Info(const std::string& exe, DWORD flags)
{
    MonitorAppSyncInfo info;
    info.csExeName = exe.c_str();
    info.csAppUninstallDisplayName = "Telvoric Audio Console";
    info.csUninstallCmdLineArgs = "-U -S";
    info.csProcessName = "Console.exe";
    info.csDriverPath = "HDAUDIO\\FUNC_01";
    info.dwFlags = flags;
    return info;
}

// Holds copies of the texts, so checks made after MonitorAppSync returns do not depend on the
// caller's buffers.
struct LinkCall {
    std::string root, displayName, args, process, driverPath;
    DWORD flags;
};
// The link step is a plain function pointer with no place for a context, so its calls are gathered
// in a global that SetUp empties.
std::vector<LinkCall> g_links;

// Stands in for the real link step and must keep its signature. Each pointer becomes a
// std::string, so none of them may be null.
void RecordLink(LPCSTR root, LPCSTR displayName, LPCSTR args, LPCSTR process, LPCSTR driverPath, DWORD flags)
{
    g_links.push_back({root, displayName, args, process, driverPath, flags});
}

std::string OwnProgramPath()
{
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    return path;
}

// Starts each test without records and leaves none behind. The lock is a member, so it is taken
// before SetUp and released after TearDown, which keeps both deletions of the key under it.
class AppSync : public testing::Test {
protected:
    void SetUp() override
    {
        testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, APPSYNC_KEY, kView);
        // The whole table is saved before one pointer is replaced; in the opposite order TearDown
        // would put the recorder back in place of the real step.
        m_saved = GetAppSyncServices();
        GetAppSyncServices().pfnSetupUninstallAppWithDevice = RecordLink;
        g_links.clear();
    }
    void TearDown() override
    {
        GetAppSyncServices() = m_saved;
        testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, APPSYNC_KEY, kView);
    }

    testbed::SharedStateLock m_lock{"AsyncInstallApp"};
    APPSYNC_SERVICES_TABLE m_saved = {};
    CFileUtils m_utils;
};

} // namespace

TEST_F(AppSync, RecordsAreNumberedOnAndKeepEveryValue)
{
    m_utils.InitMonitorAppSyncInfo();
    m_utils.SetMonitorAppSyncInfo(Info("C:\\a\\Setup.exe", 1));
    m_utils.SetMonitorAppSyncInfo(Info("C:\\b\\Setup.exe", 0));

    EXPECT_EQ(StringValue("1", APPSYNC_EXE_NAME), "C:\\a\\Setup.exe");
    EXPECT_EQ(StringValue("1", APPSYNC_DISPLAY_NAME), "Telvoric Audio Console");
    EXPECT_EQ(StringValue("1", APPSYNC_UNINSTALL_ARGS), "-U -S");
    EXPECT_EQ(StringValue("1", APPSYNC_PROCESS_NAME), "Console.exe");
    EXPECT_EQ(StringValue("1", APPSYNC_DRIVER_PATH), "HDAUDIO\\FUNC_01");
    EXPECT_EQ(DwordValue("1", APPSYNC_FLAGS), 1u);
    // The mark is written as 0 from the start, not left out; a missing value would read as
    // 0xFFFFFFFF here.
    EXPECT_EQ(DwordValue("1", APPSYNC_SIGNALED), 0u);
    EXPECT_EQ(StringValue("2", APPSYNC_EXE_NAME), "C:\\b\\Setup.exe");
    EXPECT_EQ(DwordValue("2", APPSYNC_FLAGS), 0u);
}

TEST_F(AppSync, ANewRecordNeverOverwritesOneAfterAGap)
{
    // Record 2 stands alone, with no record 1. Counting the records and adding one would give 2
    // and overwrite it; the new record must go past the highest number, to 3.
    ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, RecordKey("2"), kView, APPSYNC_EXE_NAME, REG_SZ, "C:\\kept.exe"));
    m_utils.SetMonitorAppSyncInfo(Info("C:\\new.exe", 0));
    EXPECT_EQ(StringValue("2", APPSYNC_EXE_NAME), "C:\\kept.exe");
    EXPECT_EQ(StringValue("3", APPSYNC_EXE_NAME), "C:\\new.exe");
}

TEST_F(AppSync, InitRemovesEveryRecord)
{
    m_utils.SetMonitorAppSyncInfo(Info("C:\\a.exe", 0));
    m_utils.InitMonitorAppSyncInfo();
    EXPECT_FALSE(testbed::RawKeyExists(HKEY_LOCAL_MACHINE, APPSYNC_KEY, kView));
}

TEST_F(AppSync, TheChildSignalsOnlyTheRecordsOfItsOwnProgram)
{
    std::string own = OwnProgramPath();
    // The record holds the path in capitals while Windows reports it in its own spelling, so the
    // match has to ignore case. The cast to unsigned char is needed because toupper is undefined
    // for negative values.
    std::string upper = own;
    for (char& c : upper)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    m_utils.SetMonitorAppSyncInfo(Info(upper, 0));
    m_utils.SetMonitorAppSyncInfo(Info("C:\\other\\Setup.exe", 0));
    testbed::ScopedRunLog log;

    m_utils.SignalMonitorAppSyncInfo();

    EXPECT_EQ(DwordValue("1", APPSYNC_SIGNALED), 1u);
    EXPECT_EQ(DwordValue("2", APPSYNC_SIGNALED), 0u);
    // The log shows the running program's own spelling of the path, not the capitals of the
    // record.
    EXPECT_TRUE(log.Contains("APPSYNC: Signaled (" + own + ")"));
}

TEST_F(AppSync, TheWaitEndsWhenAllAreSignaledThenLinksFlaggedRecordsAndClearsThem)
{
    m_utils.SetMonitorAppSyncInfo(Info("C:\\a.exe", APPSYNC_FLAG_LINK_TO_DEVICE));
    m_utils.SetMonitorAppSyncInfo(Info("C:\\b.exe", 0));
    // The mark is set by hand, because the record names a program other than this one and
    // signaling would skip it.
    ASSERT_TRUE(testbed::RawSetDword(HKEY_LOCAL_MACHINE, RecordKey("1"), kView, APPSYNC_SIGNALED, 1));
    // A mark that cannot be read counts as given.
    ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, RecordKey("2"), kView, APPSYNC_SIGNALED, REG_SZ, "0"));
    testbed::ScopedRunLog log;
    testbed::FakeClock clock;

    m_utils.MonitorAppSync(FALSE);

    // The marks are looked at before the first sleep, so a hand-shake that is already complete
    // costs no time.
    EXPECT_EQ(clock.Sleeps(), 0);
    EXPECT_TRUE(log.Contains("Completed OK"));
    // Only record 1 has the flag, and it is linked once for each of the two uninstall roots: 1 x 2
    // = 2 calls. Record 2 adds none.
    ASSERT_EQ(g_links.size(), 2u);
    EXPECT_EQ(g_links[0].root, APPSYNC_UNINSTALL_ROOT);
    EXPECT_EQ(g_links[1].root, APPSYNC_UNINSTALL_ROOT_WOW64);
    for (const LinkCall& link : g_links) {
        EXPECT_EQ(link.displayName, "Telvoric Audio Console");
        EXPECT_EQ(link.args, "-U -S");
        EXPECT_EQ(link.process, "Console.exe");
        EXPECT_EQ(link.driverPath, "HDAUDIO\\FUNC_01");
        EXPECT_EQ(link.flags, APPSYNC_FLAG_LINK_TO_DEVICE);
    }
    EXPECT_FALSE(testbed::RawKeyExists(HKEY_LOCAL_MACHINE, APPSYNC_KEY, kView));
}

TEST_F(AppSync, AChildThatNeverEndsIsWaitedForNinetyOneSecondsAndItsRecordStillGoes)
{
    m_utils.SetMonitorAppSyncInfo(Info("C:\\never\\Setup.exe", APPSYNC_FLAG_LINK_TO_DEVICE));
    testbed::ScopedRunLog log;
    testbed::FakeClock clock;

    m_utils.MonitorAppSync(FALSE);

    // 91 sleeps of 1000 ms make the 91000 ms checked next.
    EXPECT_EQ(clock.Sleeps(), 91);
    EXPECT_EQ(clock.SleptMs(), 91000u);
    EXPECT_TRUE(log.Contains("TimedOut OK"));
    // Running out of time does not cancel the link step: the flagged record still gets its two
    // calls.
    EXPECT_EQ(g_links.size(), 2u);
    EXPECT_FALSE(testbed::RawKeyExists(HKEY_LOCAL_MACHINE, APPSYNC_KEY, kView));
}

TEST_F(AppSync, WatchingProcessesEndsTheWaitWhenNoChildProgramRuns)
{
    // Never signaled, so only the look at running processes can end this wait; with FALSE the same
    // record would use up the whole time.
    m_utils.SetMonitorAppSyncInfo(Info("C:\\not-running\\Setup.exe", 0));
    testbed::FakeClock clock;

    m_utils.MonitorAppSync(TRUE);

    EXPECT_EQ(clock.Sleeps(), 0);
    EXPECT_TRUE(g_links.empty());
}

TEST_F(AppSync, WatchingProcessesWaitsWhileAChildProgramRuns)
{
    // This test program itself is the running child.
    m_utils.SetMonitorAppSyncInfo(Info(OwnProgramPath(), 0));
    testbed::RealToolhelp toolhelp;
    testbed::FakeClock clock;

    m_utils.MonitorAppSync(TRUE);

    // The program neither signals nor ends, so the time limit holds in this mode too.
    EXPECT_EQ(clock.Sleeps(), 91);
}

TEST_F(AppSync, WithoutRecordsTheWaitReturnsAtOnce)
{
    // SetUp has just deleted the key, so there is nothing to wait for.
    testbed::FakeClock clock;
    m_utils.MonitorAppSync(FALSE);
    EXPECT_EQ(clock.Sleeps(), 0);
    EXPECT_TRUE(g_links.empty());
}
