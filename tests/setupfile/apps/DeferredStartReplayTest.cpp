// The replay of the deferred starts: every group the writer made is started without waiting, in
// text order of its number, with the device's matching ID, and removed once started; bad records
// give a failure line and stay; values of other names start nothing. The recorder proves each start.
#include "setupfile/facade/CINIFile.h"

#include "foundation/files/CFileUtils.h"
#include "foundation/helpersvc/AppSyncServices.h"
#include "foundation/helpersvc/HelperServiceCodes.h"
#include "foundation/setup/SetupBits.h"
#include "foundation/system/OSPlatform.h"
#include "setupfile/engine/KINIFile.h"
#include "testbed/AppPackage.h"
#include "testbed/DeviceFixture.h"
#include "testbed/FakeClock.h"
#include "testbed/FakeEnginePlatform.h"
#include "testbed/RawRegistry.h"
#include "testbed/RunLog.h"
#include "testbed/SharedStateLock.h"
#include "testbed/StartedProcesses.h"
#include "testbed/TestBed.h"
#include "testbed/TestPrograms.h"
#include "testbed/ToolStandIns.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The key is one place for the whole machine. The tests that use it therefore hold the
// "DeferStartAnApp" lock and delete the key before they begin, so that groups left by another run
// can't start programs here.
#define DEFER_KEY "Software\\Telvoric\\DeferStartAnApp"
// A macro rather than a constant, so that it can be joined to neighbouring string literals, as in
// the expected ID argument.
#define MATCHING_ID "HDAUDIO\\FUNC_01&VEN_7E2D&DEV_0A02"

// The texts are copied into strings, because the pointers handed to the callback need not stay
// valid after it returns.
struct LinkCall {
    std::string root, displayName, args, driverPath;
    DWORD flags;
};
// Global because the services table takes a plain function pointer, which has no room for a test
// object.
std::vector<LinkCall> g_links;

// Stands in for pfnSetupUninstallAppWithDevice, so its parameters must match that pointer. The
// fourth argument is not kept.
void RecordLink(LPCSTR root, LPCSTR displayName, LPCSTR args, LPCSTR, LPCSTR driverPath, DWORD flags)
{
    g_links.push_back({root, displayName, args, driverPath, flags});
}

// The asynchronous-install monitor's link to the device is recorded instead of done.
class ScopedLinkRecorder {
public:
    // The table is copied in the initializer, before the body changes it; the other way round, the
    // destructor would put the recorder back instead of the real function. Clearing g_links drops
    // calls recorded by an earlier test.
    ScopedLinkRecorder() : m_saved(GetAppSyncServices())
    {
        GetAppSyncServices().pfnSetupUninstallAppWithDevice = RecordLink;
        g_links.clear();
    }
    // The whole table is put back, so other entries changed during the test are undone too.
    ~ScopedLinkRecorder() { GetAppSyncServices() = m_saved; }

private:
    APPSYNC_SERVICES_TABLE m_saved;
};

// The number is appended to the prefix: "ExeArgInfo_" and 13 give "ExeArgInfo_13". A failed ASSERT
// here leaves this helper but not the calling test, which goes on with the failure noted.
void SetGroupValue(int slot, const char* prefix, DWORD type, const std::string& data)
{
    ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, DEFER_KEY, 0, prefix + std::to_string(slot), type, data));
}

// The recorded command lines once every program the action started has ended: a start too many
// would be in the record by then.
std::vector<std::string> WaitForLines(const testbed::ToolRecord& record, const testbed::StartedProcesses& started)
{
    // The wait must come before the lines are read, or a program that has been started but has not
    // yet written its line would be missed.
    EXPECT_TRUE(started.WaitAllEnded()) << "a started program still runs";
    return record.Lines();
}

bool EndsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The line of the recorded runs that holds the row's mark.
std::string LineWith(const std::vector<std::string>& lines, const std::string& mark)
{
    // The first match wins, so a mark must not occur in another row's line. The fixed text for
    // "none" can be compared like a line and reads well in a failure message.
    for (const std::string& line : lines)
        if (line.find(mark) != std::string::npos)
            return line;
    return "<not started>";
}

} // namespace

TEST(DeferredStartReplay, EveryGroupStartsInTextOrderWithTheDeviceIdAndIsRemoved)
{
    testbed::SharedStateLock lock{"DeferStartAnApp"};
    testbed::ScratchFolder scratch{"replay"};
    testbed::DeviceFixture devices;
    // The replay is called with this ID, but the driver's inf stores MATCHING_ID. The started
    // programs must get the stored one.
    const std::string hardwareId = testbed::UniqueName("HDAUDIO\\FUNC_01&VEN_7E2D&DEV_0A02");
    ASSERT_FALSE(devices.Add({hardwareId}).empty());
    ASSERT_TRUE(testbed::InstallDriver(
        hardwareId, testbed::WriteDriverInf(scratch / "t.inf", {hardwareId}, {{"MatchingDeviceId", MATCHING_ID}})));

    ASSERT_TRUE(CreateDirectoryA((scratch / "App Dir").c_str(), NULL));
    const std::string program = scratch / "App Dir\\Rec.exe";
    ASSERT_TRUE(testbed::CopyTestProgram("ToolRecorder.exe", program));
    const std::string batch = scratch / "App Dir\\Rec.cmd";
    // The batch file passes all its arguments on to the recorder with %*, so a start through it
    // can be checked by the same tail as a direct start.
    ASSERT_TRUE(testbed::WriteTextFile(batch, "@\"" + program + "\" %*\r\n"));
    const std::string quoted = "\"" + program + "\"";
    // Row 9 has no arguments and so no "-r" mark. Its own copy of the recorder makes the file name
    // the mark.
    const std::string program9 = scratch / "App Dir\\Rec9.EXE";
    ASSERT_TRUE(testbed::CopyTestProgram("ToolRecorder.exe", program9));
    const std::string idArgument = " -PNPID_FROM_RQI=\"" MATCHING_ID "\"";

    // The text is 614 characters long: 4 before the run of letters, 600 letters and 10 after it.
    // It is well formed apart from its length, so the length is what must stop it.
    const std::string tooLong = "\"C:\\" + std::string(600, 'a') + ".exe\" -r13";
    enum Start { STARTED, NOT_STARTED };
    // The slots run from 1 to 14 without 4, so the replay must get past a gap in the numbers.
    // Flags are stored as decimal text: 33554433 is 0x2000001, the asynchronous install bit plus
    // bit 0, and 268435456 is 0x10000000, the bit for a foreign program.
    struct Row {
        const char* pszRow;
        int slot;
        // Row 7 stores four raw bytes as REG_DWORD. Its string is built with an explicit length,
        // because the zero bytes would otherwise end it after the first byte.
        DWORD programType;
        std::string programText;   // the "ExeArgInfo_" value
        // NULL and "" are different cases: with NULL the value is not written at all, with "" it
        // exists but is empty. Both must still start the program, and neither has a failure line
        // of its own.
        const char* pszFlags;      // the "FlagsInfo_" value; NULL: none
        const char* pszDisplayName;
        Start start;
        std::string mark;          // what only this row's recorded command line holds
        std::string argTail;       // how the recorded command line ends
        // A failure line does not always mean no start: row 8 has an unreadable flag word, logs it
        // and is started all the same.
        const char* pszFailure;    // a failure line the row gives; NULL: none of its own
    } rows[] = {
        {"quoted program, asynchronous install with an Add/Remove entry", 1, REG_SZ, quoted + " -s -r01", "33554433",
         "Tray App", STARTED, "-r01", " -s -r01" + idArgument, NULL},
        {"unquoted path with a blank, no flags recorded", 2, REG_SZ, program + " -r02", NULL, NULL, STARTED, "-r02",
         " -r02" + idArgument, NULL},
        {"a batch file in quotes", 3, REG_SZ, "\"" + batch + "\" -r03", NULL, NULL, STARTED, "-r03",
         " -r03" + idArgument, NULL},
        {"a foreign program gets no device ID", 5, REG_SZ, quoted + " -r05", "268435456", NULL, STARTED, "-r05",
         " -r05", NULL},
        {"no program in the text", 6, REG_SZ, "NOTEPAD -r06", "0", NULL, NOT_STARTED, "-r06", "",
         "no program found in ExeArgInfo_6"},
        {"a program value that is no text", 7, REG_DWORD, std::string("\x07\0\0\0", 4), "0", NULL, NOT_STARTED,
         "-r07", "", "no program found in ExeArgInfo_7"},
        {"a flag word that is no number", 8, REG_SZ, quoted + " -r08", "12abc", NULL, STARTED, "-r08",
         " -r08" + idArgument, "FlagsInfo_8 = 12abc is no flag word"},
        {"an unquoted program without arguments", 9, REG_SZ, program9, "0", NULL, STARTED, "Rec9.EXE", idArgument,
         NULL},
        {"an Add/Remove entry without recorded flags", 10, REG_SZ, quoted + " -r10", NULL, "Panel App", STARTED,
         "-r10", " -r10" + idArgument, NULL},
        {"an empty flag value", 11, REG_SZ, quoted + " -r11", "", NULL, STARTED, "-r11", " -r11" + idArgument, NULL},
        {"a quote that never closes", 12, REG_SZ, "\"" + program + " -r12", "0", NULL, NOT_STARTED, "-r12", "",
         "no program found in ExeArgInfo_12"},
        {"a program text too long to read", 13, REG_SZ, tooLong, "0", NULL, NOT_STARTED, "-r13", "",
         "no program found in ExeArgInfo_13"},
        {"an unquoted program with a quote in it", 14, REG_SZ, program + "\" -r14 \"" + program + " -r14b", "0",
         NULL, NOT_STARTED, "-r14", "", "no program found in ExeArgInfo_14"},
    };
    testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, DEFER_KEY, 0);
    for (const Row& row : rows) {
        SetGroupValue(row.slot, "ExeArgInfo_", row.programType, row.programText);
        if (row.pszFlags != NULL)
            SetGroupValue(row.slot, "FlagsInfo_", REG_SZ, row.pszFlags);
        // Rows without a display name get empty texts rather than missing values. An empty name
        // must lead to no link with the device, which the link counts further down prove.
        SetGroupValue(row.slot, "UninstallInfo4_", REG_SZ, row.pszDisplayName != NULL ? row.pszDisplayName : "");
        SetGroupValue(row.slot, "UninstallInfo5_", REG_SZ, row.pszDisplayName != NULL ? "/q" : "");
        SetGroupValue(row.slot, "UninstallInfo6_", REG_SZ, "{4d36e96c-e325-11ce-bfc1-08002be10318}\\0042");
    }

    testbed::ToolRecord record(scratch / "record.txt");
    ScopedLinkRecorder links;
    testbed::ScopedRunLog log;
    BOOL bResult = FALSE;
    // This has to exist before the replay runs, because the wait further down covers the programs
    // started by the action that follows it.
    const testbed::StartedProcesses starts;
    {
        // The inner block ends the fake clock and the facade before the test waits for the real
        // programs.
        testbed::FakeClock clock;
        CINIFile facade;
        bResult = facade.LaunchDeferStartAnApp(hardwareId.c_str());
    }
    EXPECT_TRUE(bResult);

    size_t nStarted = 0;
    // Of the 13 rows, 6, 7, 12, 13 and 14 don't start, which leaves 8 expected lines.
    for (const Row& row : rows)
        nStarted += row.start == STARTED ? 1 : 0;
    const std::vector<std::string> lines = WaitForLines(record, starts);
    // The total catches a start that no row's mark would find, such as a group started twice.
    EXPECT_EQ(lines.size(), nStarted);
    for (const Row& row : rows) {
        const std::string line = LineWith(lines, row.mark);
        if (row.start == STARTED) {
            EXPECT_TRUE(EndsWith(line, row.argTail)) << row.pszRow << ": " << line;
            // For the foreign program the tail is just " -r05", which would also fit a line with
            // the ID in front of it. This check rules that out.
            EXPECT_EQ(line.find("PNPID") != std::string::npos, row.argTail.find("PNPID") != std::string::npos)
                << row.pszRow << ": " << line;
        } else {
            EXPECT_EQ(line, "<not started>") << row.pszRow;
        }
        if (row.pszFailure != NULL) {
            EXPECT_TRUE(log.Contains(std::string("[***FAILURE***]: ") + row.pszFailure)) << row.pszRow;
        }
    }
    // The unquoted path with a blank was started as one program.
    EXPECT_EQ(LineWith(lines, "-r02").rfind(quoted, 0), 0u) << LineWith(lines, "-r02");

    // Text order of the numbers, each group once.
    std::vector<int> order;
    // The order is read from the log, not from the recorder: the programs run at the same time and
    // may write their lines in any order. Groups that fail to start have such a log line too, so
    // all 13 numbers are expected.
    for (const std::string& text : log.Texts()) {
        const std::string head = "deferred start ExeArgInfo_";
        const size_t at = text.find(head);
        if (at != std::string::npos)
            order.push_back(atoi(text.c_str() + at + head.size()));
    }
    // As text, "10" to "14" sort before "2", because the first characters already decide.
    EXPECT_EQ(order, (std::vector<int>{1, 10, 11, 12, 13, 14, 2, 3, 5, 6, 7, 8, 9}));

    // The asynchronous install was left to the monitor, which links it under both roots; the one
    // without recorded flags asked for its binding directly.
    ASSERT_EQ(g_links.size(), 2u);
    EXPECT_EQ(g_links[0].root, APPSYNC_UNINSTALL_ROOT);
    EXPECT_EQ(g_links[1].root, APPSYNC_UNINSTALL_ROOT_WOW64);
    for (const LinkCall& link : g_links) {
        EXPECT_EQ(link.displayName, "Tray App");
        EXPECT_EQ(link.args, "/q");
        EXPECT_EQ(link.driverPath, "{4d36e96c-e325-11ce-bfc1-08002be10318}\\0042");
        // Bits 0x2000000 and 0x1 must both have survived the way through the registry text. Other
        // bits are masked out and may be set.
        EXPECT_EQ(link.flags & 0x2000001, 0x2000001u);
    }
    EXPECT_EQ(log.CountContaining("KINIFile::SetupUninstallAppWithDevice : pszUninstallRoot = " APPSYNC_UNINSTALL_ROOT
                                  ", pszDisplayName = Panel App"),
              1);
    EXPECT_EQ(log.CountContaining("KINIFile::SetupUninstallAppWithDevice : pszUninstallRoot = "
                                  APPSYNC_UNINSTALL_ROOT_WOW64 ", pszDisplayName = Panel App"),
              1);
    // Two calls in total, and the two checks above account for both as Panel App. So Tray App did
    // not take the direct way as well, and rows without a display name asked for no binding.
    EXPECT_EQ(log.CountContaining("ENTRY: KINIFile::SetupUninstallAppWithDevice : "), 2);
    EXPECT_TRUE(log.Contains("CINIFile::LaunchDeferStartAnApp : bRetVal = 1"));

    // The groups that started are gone; a group that did not start stays whole for a later replay.
    for (const Row& row : rows) {
        // One value from each end of the group stands for the whole. It must be readable exactly
        // when the row did not start, so a group that was only partly removed fails here.
        for (const char* prefix : {"ExeArgInfo_", "UninstallInfo6_"}) {
            DWORD type = 0;
            std::string data;
            EXPECT_EQ(testbed::RawGetValue(HKEY_LOCAL_MACHINE, DEFER_KEY, 0, prefix + std::to_string(row.slot), type,
                                           data),
                      row.start == NOT_STARTED)
                << row.pszRow << ": " << prefix;
        }
    }
    // The groups that did not start are still in the key and would be picked up by the next
    // replay.
    testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, DEFER_KEY, 0);
}

// The launcher records a deferred line so that the replay finds its program: a path in quotes,
// whatever the program's kind, and a command as written (flag 0x20) whole, started as it stands.
TEST(DeferredStartReplay, DeferredLinesOfAnyProgramKindAreStartedByTheReplay)
{
    testbed::SharedStateLock lock{"DeferStartAnApp"};
    testbed::ScratchFolder scratch{"replayrt"};
    // A command with flag 0x20 is not put in quotes, so a blank in the scratch path would cut the
    // program's name short and the first row would fail for the wrong reason.
    ASSERT_EQ(scratch.Path().find(' '), std::string::npos) << "a command as written needs a path without blanks";
    const std::string program = scratch / "Rec.exe";
    ASSERT_TRUE(testbed::CopyTestProgram("ToolRecorder.exe", program));
    ASSERT_TRUE(CreateDirectoryA((scratch / "App Dir").c_str(), NULL));
    const std::string batch = scratch / "Run.cmd";
    const std::string spacedBatch = scratch / "App Dir\\Run.cmd";
    for (const std::string& file : {batch, spacedBatch})
        ASSERT_TRUE(testbed::WriteTextFile(file, "@\"" + program + "\" %*\r\n"));
    // 0x80020 is 0x80000, the deferring bit, together with 0x20, the command as written. The mark
    // "later" is part of the command in field 1, while "-rb" is handed over as the argument in
    // field 2.
    struct Row {
        const char* pszRow;
        std::string command;   // field 1
        const char* pszFlags;  // field 3: deferred in a run the co-installer started
        const char* pszMark;
    } rows[] = {
        {"a command as written", batch + " later", "0x80020", "later"},
        {"a batch file by a path with a blank", spacedBatch, "0x80000", "-rb"},
    };
    testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, DEFER_KEY, 0);
    testbed::FakeEnginePlatform platform(OS_WIN10_64, true, std::string(), std::string(), 4);
    testbed::AppPackage package;
    KINIFile engine;
    SETUP_PARMS parms;
    // Flag 0x80000 defers in a run the co-installer started, and FROM_RQI is what marks this run
    // as one. Without it the empty record expected below could not be relied on.
    parms.dwSetupConfig |= FROM_RQI;
    engine.m_pSetupParms = &parms;
    std::vector<std::string> lines;
    // A mark that begins with '-' goes into field 2; otherwise "-ra" fills it. The second row
    // becomes "InstallApp = ...\App Dir\Run.cmd,-rb,0x80000".
    for (const Row& row : rows)
        lines.push_back("InstallApp = " + row.command + "," + std::string(row.pszMark[0] == '-' ? row.pszMark : "-ra") +
                        "," + row.pszFlags);
    ASSERT_TRUE(package.Open(engine, "rt.ini", {{"Apps", lines}}));
    testbed::ToolRecord record(scratch / "record.txt");
    const testbed::StartedProcesses deferring;
    EXPECT_EQ(engine.InstallDefinedApps2("Apps", "InstallApp", 0), 0u);
    // The same record is read again after the replay. That it is empty here proves that the lines
    // found later come from the replay and not from the install.
    ASSERT_TRUE(WaitForLines(record, deferring).empty()) << "deferred, not started";

    testbed::ScopedRunLog log;
    const testbed::StartedProcesses starts;
    {
        testbed::FakeClock clock;
        CINIFile facade;
        // No device is involved in this test, so NULL is passed and the ID argument is not
        // checked.
        EXPECT_TRUE(facade.LaunchDeferStartAnApp(NULL));
    }
    const std::vector<std::string> started = WaitForLines(record, starts);
    EXPECT_EQ(started.size(), 2u);
    for (const Row& row : rows)
        EXPECT_NE(LineWith(started, row.pszMark), "<not started>") << row.pszRow;
    EXPECT_FALSE(log.Contains("no program found")) << "a start was lost";
    // Both groups have started, so the key itself must be gone and not just its values.
    EXPECT_FALSE(testbed::RawKeyExists(HKEY_LOCAL_MACHINE, DEFER_KEY, 0));
    testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, DEFER_KEY, 0);
}

TEST(DeferredStartReplay, ValuesOfOtherNamesStartNothingAndStay)
{
    testbed::SharedStateLock lock{"DeferStartAnApp"};
    testbed::ScratchFolder scratch{"replay"};
    const std::string program = scratch / "Rec.exe";
    ASSERT_TRUE(testbed::CopyTestProgram("ToolRecorder.exe", program));
    const std::string quoted = "\"" + program + "\"";
    // The accepted name is the prefix followed by a plain number without sign or leading zero.
    // Each row breaks this in one way, or leaves out the program value altogether.
    struct Row {
        const char* pszRow;
        const char* pszName;
    } rows[] = {
        {"a name of its own", "Updater"},
        {"the program prefix inside a longer name", "XExeArgInfo_3"},
        {"a number with a leading zero", "ExeArgInfo_03"},
        {"no number", "ExeArgInfo_"},
        {"a number with a sign", "ExeArgInfo_+4"},
        {"a companion value alone", "FlagsInfo_5"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pszRow);
        // The key is emptied for each row, so that the planted value is the only one there and the
        // result belongs to its name alone.
        testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, DEFER_KEY, 0);
        // The data is a complete, quoted command that would start if it were accepted, so nothing
        // but the name can hold it back.
        ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, DEFER_KEY, 0, row.pszName, REG_SZ, quoted + " -planted"));
        testbed::ToolRecord record(scratch / (std::string("record") + std::to_string(&row - rows) + ".txt"));
        testbed::ScopedRunLog log;
        testbed::FakeClock clock;
        const testbed::StartedProcesses starts;
        CINIFile facade;
        EXPECT_FALSE(facade.LaunchDeferStartAnApp(NULL)) << row.pszRow;
        EXPECT_TRUE(WaitForLines(record, starts).empty()) << row.pszRow;
        std::string text;
        // The value must still be there with its text unchanged: the replay removes what it
        // started, and these are not its own.
        EXPECT_TRUE(testbed::RawGetString(HKEY_LOCAL_MACHINE, DEFER_KEY, 0, row.pszName, text)) << row.pszRow;
        EXPECT_EQ(text, quoted + " -planted") << row.pszRow;
        // The monitor wait runs all the same.
        EXPECT_TRUE(log.Contains("CFileUtils::MonitorAppSync : bWatchProcesses = 1")) << row.pszRow;
    }
    testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, DEFER_KEY, 0);
}

TEST(DeferredStartReplay, WithoutTheKeyNothingIsStartedAndTheAnswerIsFalse)
{
    testbed::SharedStateLock lock{"DeferStartAnApp"};
    testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, DEFER_KEY, 0);
    testbed::ScopedRunLog log;
    testbed::FakeClock clock;
    CINIFile facade;
    EXPECT_FALSE(facade.LaunchDeferStartAnApp(NULL));
    EXPECT_TRUE(log.Contains("CINIFile::LaunchDeferStartAnApp : bRetVal = 0"));
    // Looking for deferred starts must not create the key as a side effect.
    EXPECT_FALSE(testbed::RawKeyExists(HKEY_LOCAL_MACHINE, DEFER_KEY, 0));
}

// Works on a list in memory, so it needs neither the registry nor the lock. Comparison goes by
// character code: "10" comes before "2", and capitals before small letters, so "B" precedes "a".
// Equal texts are both kept.
TEST(DeferredStartReplay, SortStringListPutsTextsInTextOrder)
{
    struct Row {
        const char* pszRow;
        std::vector<const char*> in;
        std::vector<const char*> out;
    } rows[] = {
        {"numbers as texts", {"2", "10", "1", "12", "3", "11"}, {"1", "10", "11", "12", "2", "3"}},
        {"case counts", {"b", "B", "a", "A"}, {"A", "B", "a", "b"}},
        {"equal texts stay", {"5", "5", "1"}, {"1", "5", "5"}},
        {"empty list", {}, {}},
    };
    for (const Row& row : rows) {
        CStringList list;
        for (const char* psz : row.in)
            list.AddTail(psz);
        CINIFile::SortStringList(&list);
        std::vector<std::string> got;
        // GetNext returns the current text and moves pos on, which is why the loop has no step of
        // its own. For an empty list pos is NULL from the start.
        for (POSITION pos = list.GetHeadPosition(); pos != NULL;)
            got.push_back(list.GetNext(pos).GetString());
        EXPECT_EQ(got, std::vector<std::string>(row.out.begin(), row.out.end())) << row.pszRow;
    }
}

TEST(DeferredStartReplay, TheReplayDoesNotWaitForItsPrograms)
{
    testbed::SharedStateLock lock{"DeferStartAnApp"};
    testbed::ScratchFolder scratch{"replay"};
    struct Row {
        const char* pszRow;
        const char* pszFlags;   // NULL: none recorded
    } rows[] = {{"no flags recorded", NULL}, {"flags recorded", "0"}};
    // With and without recorded flags are separate cases, since a missing flag value must not fall
    // back to a start that waits.
    for (const Row& row : rows) {
        testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, DEFER_KEY, 0);
        // A new program name in each row keeps IsProcessRunning from finding the victim of the row
        // before.
        const std::string victim = scratch / (testbed::UniqueProgramName("LONG") + ".exe");
        ASSERT_TRUE(testbed::CopyTestProgram("Victim.exe", victim));
        SetGroupValue(1, "ExeArgInfo_", REG_SZ, "\"" + victim + "\" -sleep 30000");
        if (row.pszFlags != NULL)
            SetGroupValue(1, "FlagsInfo_", REG_SZ, row.pszFlags);
        CINIFile facade;
        EXPECT_TRUE(facade.LaunchDeferStartAnApp(NULL)) << row.pszRow;
        CFileUtils fileUtils;
        EXPECT_TRUE(fileUtils.IsProcessRunning(victim.c_str())) << row.pszRow;
        // The victim would otherwise sleep on after the test and keep its file in the scratch
        // folder in use.
        fileUtils.TerminateApp(victim.c_str());
    }
    testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, DEFER_KEY, 0);
}
