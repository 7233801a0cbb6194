// The launcher of an install-app section: what the line's flags and the run's conditions make of
// it (started with which arguments, deferred, recorded for the next log-on, skipped), the sections
// it finds, the abort request of this product's programs, the lines that are bad or end the
// section, and the file-level entries. Effects are checked where they land: the recorders' command
// lines, the deferred-start record, the next-log-on record, the run log.
#include "setupfile/facade/CINIFile.h"

#include "foundation/registry/RegistryView.h"
#include "foundation/setup/SetupBits.h"
#include "foundation/system/MachineSensing.h"
#include "foundation/system/OSPlatform.h"
#include "testbed/AppPackage.h"
#include "testbed/FakeClock.h"
#include "testbed/FakeEnginePlatform.h"
#include "testbed/OwnMutex.h"
#include "testbed/RawRegistry.h"
#include "testbed/RunLog.h"
#include "testbed/RunOnceRecords.h"
#include "testbed/SharedStateLock.h"
#include "testbed/SquattedName.h"
#include "testbed/TestBed.h"
#include "testbed/TestPrograms.h"
#include "testbed/ToolStandIns.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// The launcher's deferred starts land below this key as numbered values. A row reads number 1
// (ExeArgInfo_1 and FlagsInfo_1), which holds only because the tree is deleted before the row
// runs.
#define DEFER_KEY "Software\\Telvoric\\DeferStartAnApp"
#define RECORD_KEY "SOFTWARE\\YORRO"

// A marker of this process's account held for the length of a row.
class HeldMutex {
public:
    // A null name holds nothing, so a row that needs no marker can build the object just the same.
    explicit HeldMutex(const char* pszName) : m_h(pszName != NULL ? testbed::CreateOwnMutex(pszName) : NULL) {}
    // A named mutex lives as long as a handle to it is open, so closing the handle at the end of a
    // row lets the next row find the name absent again.
    ~HeldMutex()
    {
        if (m_h != NULL)
            CloseHandle(m_h);
    }
    // A copy would close the same handle a second time.
    HeldMutex(const HeldMutex&) = delete;
    HeldMutex& operator=(const HeldMutex&) = delete;

private:
    HANDLE m_h;
};

// Whether a next-log-on record names this program; its arguments go to args, and the record, its
// RunOnce value and the copy go.
bool TakeRunOnceRecord(const std::string& program, std::string& args)
{
    // The id found here ties the pieces together: it is the name of the RunOnce value and the
    // suffix of the ID_, EXE_ and ARG_ values. Without an id the function returns false and leaves
    // args as it was.
    const std::string id = testbed::FindRunOnceRecord(program);
    if (id.empty())
        return false;
    testbed::RawGetString(HKEY_LOCAL_MACHINE, RECORD_KEY, 0, "ARG_" + id, args);
    std::string command;
    const char* RUNONCE_KEY = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
    // The command is expected to begin with a quoted path. The size test keeps an empty value or a
    // bare pair of quotes from being cut up as one.
    if (testbed::RawGetString(HKEY_LOCAL_MACHINE, RUNONCE_KEY, GetSystemKeyView(), id, command) && command.size() > 2) {
        // For "C:\T\x.exe" in quotes the closing quote is at index 11, so substr(1, 10) gives
        // C:\T\x.exe.
        const std::string copy = command.substr(1, command.find('"', 1) - 1);
        DeleteFileA(copy.c_str());
        // RemoveDirectory takes an empty folder only, so the copy has to be deleted before it.
        RemoveDirectoryA(copy.substr(0, copy.rfind('\\')).c_str());
    }
    // The RunOnce value has to go even in a passing run, or Windows would carry out the test's
    // command at the next log-on.
    testbed::RawDeleteValue(HKEY_LOCAL_MACHINE, RUNONCE_KEY, GetSystemKeyView(), id);
    for (const char* pszPrefix : {"ID_", "EXE_", "ARG_"})
        testbed::RawDeleteValue(HKEY_LOCAL_MACHINE, RECORD_KEY, 0, pszPrefix + id);
    return true;
}

} // namespace

// Each row writes one application line, runs it and compares the places where an effect can land:
// the recorder's lines, the deferred-start record and the next-log-on record. All of them are
// checked in every row, so a line that is both started and deferred fails too.
TEST(AppLauncher, LineFlagsAndConditionsDecideStartDeferralOrSkip)
{
    // The rows delete and read machine-wide registry state and use global mutex names, so the
    // locks are taken first and held to the end of the test.
    testbed::SharedStateLock deferLock{"DeferStartAnApp"};
    testbed::SharedStateLock runLock{"SetupRun"};
    testbed::SharedStateLock markerLock{"QvAudioSvcMutex"};  // rows hold the marker mutex or need it absent
    testbed::AppPackage package;
    testbed::ScratchFolder scratch{"launchrec"};
    testbed::FakeClock clock;
    int nCheckPolls = 0;
    // Sleeps of exactly 500 ms are counted as polls for the CHECK_EXE process; sleeps of another
    // length are left out of the count.
    clock.onSleep = [&](int, DWORD ms) { nCheckPolls += ms == 500 ? 1 : 0; };
    testbed::RealToolhelp toolhelp;
    // The name is unique so that a process of some other program cannot be taken for the one the
    // row starts. It is written into field 6 of every row's line, but the expectations depend on
    // it only where flag 0x200000 is set.
    const std::string checkName = testbed::UniqueProgramName("CHK") + ".EXE";
    const std::string checkCopy = scratch / checkName;
    ASSERT_TRUE(testbed::CopyTestProgram("Victim.exe", checkCopy));

    // STARTED leaves one recorder line, DEFERRED an ExeArgInfo_1 value and RUN_ONCE a next-log-on
    // record. SKIPPED leaves none of the three.
    enum Outcome { STARTED, DEFERRED, RUN_ONCE, SKIPPED };
    const char* DEVICE_MUTEX = "Global\\DEVICE_INSTALL_FROM_YOR";
    const char* DQV_MUTEX = "Global\\YOR_DQVAUDIOSVC";
    struct Row {
        const char* pszRow;
        const std::string* pProgram;
        std::string flags;     // field 3
        // The rows use 0 for the first pass, 0x40 for the second and 0x80000000 for the uninstall
        // pass.
        DWORD dwPassMode;
        std::function<void(SETUP_PARMS&)> setUp;
        // 1 stands for no network, 2 for the intranet and 4 for the internet, as the rows use it.
        DWORD dwNetwork;
        const char* pszMutex;
        bool bCheckExeRuns;
        Outcome outcome;
        // It begins with a blank because it is appended to the quoted program. A DEFERRED row must
        // not leave it empty: the check takes substr(1), which throws on an empty string.
        std::string argTail;   // what follows the program: started, deferred or recorded
        // Expected value of m_bInstallAppDeferred. It is true for a line that belongs to the other
        // pass, and stays false for a DEFERRED row, whose start is recorded in the registry
        // instead.
        bool bLeftForOtherPass;
        // The record holds the flags as decimal text, hence std::to_string. The bits 0x10000000
        // and 0x40000000 are added: 0x80000 is recorded as 1342701568. The user bits 0x400 and
        // 0x20000 are dropped, so 0x20001 is recorded as 1342177281.
        std::string recordedFlags;  // FlagsInfo of a deferred start
        bool bSquatted = false;     // pszMutex made first by another account
    };
    const auto none = [](SETUP_PARMS&) {};
    // Sets everything that can add a switch, so a row shows which switches its program gets and
    // which are held back. The quotes inside the name must vanish, as they would end the quoted
    // -FNAME value early: Dev "Q" 7 becomes -FNAME="Dev Q 7".
    const auto ownSwitches = [](SETUP_PARMS& sp) {
        sp.csFriendlyName = "Dev \"Q\" 7";
        sp.dwSetupConfig |= CALLED_BY_INSTALLSHIELD;
        sp.dwMode |= NO_REBOOT;
    };
    // Two flag bits matter in two ways here. For the foreign program 0x10000000 prevents the start
    // at network 1 and 0x40000000 at network 2. For an own program at network 4 the first holds
    // back -NR and the second the generation-7 switches, so 0x50000000 leaves just the line's own
    // arguments. Keep the network value in mind when adding a row with these bits.
    const Row rows[] = {
        {"a foreign program", &package.foreign, "0", 0, ownSwitches, 4, NULL, false, STARTED, " -a", false, ""},
        {"own generation 7: name without its quotes, CBIS, NR", &package.own7, "0", 0, ownSwitches, 4, NULL, false,
         STARTED, " -a -FNAME=\"Dev Q 7\" -CBIS -NR", false, ""},
        {"own generation 6: NR only", &package.own6, "0", 0, ownSwitches, 4, NULL, false, STARTED, " -a -NR", false,
         ""},
        {"own generation 7 in update-package mode", &package.own7, "0", 0,
         [](SETUP_PARMS& sp) {
             // In this mode the setup's own command line follows the line's arguments and no
             // -FNAME appears although a friendly name is set; -NR still comes last.
             sp.dwMode |= MUP_MODE | NO_REBOOT;
             sp.csCmdLine = "-MUP -S";
             sp.csFriendlyName = "Dev";
         },
         4, NULL, false, STARTED, " -a -MUP -S -NR", false, ""},
        {"abort word 2: pre-install", &package.own6, "0", 0,
         [](SETUP_PARMS& sp) { sp.dwAppInstallState = 2; }, 4, NULL, false, STARTED, " -a -ZPREINSTALL", false, ""},
        // Marked foreign: no -NR; the generation-7 switches follow their own mark.
        {"an own program marked foreign", &package.own7, "0x10000000", 0, ownSwitches, 4, NULL, false, STARTED,
         " -a -FNAME=\"Dev Q 7\" -CBIS", false, ""},
        {"an own program marked foreign and not generation 7", &package.own7, "0x50000000", 0, ownSwitches, 4, NULL,
         false, STARTED, " -a", false, ""},
        {"a second-pass line in the first pass", &package.foreign, "0x40", 0, none, 4, NULL, false, SKIPPED, "", true,
         ""},
        {"a second-pass line in the second pass", &package.foreign, "0x40", 0x40, none, 4, NULL, false, STARTED, " -a",
         false, ""},
        {"a first-pass line in the second pass", &package.foreign, "0", 0x40, none, 4, NULL, false, SKIPPED, "", true,
         ""},
        {"no network: not started", &package.foreign, "0x10000000", 0, none, 1, NULL, false, SKIPPED, "", false, ""},
        {"intranet only: not started", &package.foreign, "0x40000000", 0, none, 2, NULL, false, SKIPPED, "", false,
         ""},
        {"internet: not started", &package.foreign, "0x80000000", 0, none, 4, NULL, false, SKIPPED, "", false, ""},
        {"internet flag on the intranet: started", &package.foreign, "0x80000000", 0, none, 2, NULL, false, STARTED,
         " -a", false, ""},
        {"co-installer run: deferred", &package.foreign, "0x80000", 0,
         [](SETUP_PARMS& sp) { sp.dwSetupConfig |= FROM_RQI; }, 4, NULL, false, DEFERRED, " -a", false,
         std::to_string(0x80000 | 0x10000000 | 0x40000000)},
        {"co-installer run, uninstall pass: started", &package.foreign, "0x80000", 0x80000000,
         [](SETUP_PARMS& sp) { sp.dwSetupConfig |= FROM_RQI; }, 4, NULL, false, STARTED, " -a", false, ""},
        {"device install runs, logged-on user: deferred without the user bits", &package.foreign, "0x400", 0, none, 4,
         DEVICE_MUTEX, false, DEFERRED, " -a", false, std::to_string(0x10000000 | 0x40000000)},
        {"device install runs, desktop user: deferred", &package.foreign, "0x20001", 0, none, 4, DEVICE_MUTEX, false,
         DEFERRED, " -a", false, std::to_string(0x1 | 0x10000000 | 0x40000000)},
        {"device install runs, plain line: started", &package.foreign, "0", 0, none, 4, DEVICE_MUTEX, false, STARTED,
         " -a", false, ""},
        {"audio service marker, own program", &package.own6, "0", 0, none, 4, DQV_MUTEX, false, STARTED,
         " -a -DQVAUDIOSVC", false, ""},
        {"audio service marker, foreign program", &package.foreign, "0", 0, none, 4, DQV_MUTEX, false, STARTED, " -a",
         false, ""},
        // Anyone may create a name first: a marker another account made marks nothing.
        {"device install mutex of another account: started", &package.foreign, "0x400", 0, none, 4, DEVICE_MUTEX,
         false, STARTED, " -a", false, "", true},
        {"audio service marker of another account: no switch", &package.own6, "0", 0, none, 4, DQV_MUTEX, false,
         STARTED, " -a", false, "", true},
        {"CHECK_EXE process runs: not started", &package.foreign, "0x200000", 0, none, 4, NULL, true, SKIPPED, "",
         false, ""},
        {"CHECK_EXE process never runs: started after the polls", &package.foreign, "0x200000", 0, none, 4, NULL,
         false, STARTED, " -a", false, ""},
        {"next log-on", &package.own6, "0x4000", 0, [](SETUP_PARMS& sp) { sp.dwMode |= NO_REBOOT; }, 4, NULL, false,
         RUN_ONCE, " -a -NR", false, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pszRow);
        // A record left by an earlier row would take number 1 or be read as this row's own.
        testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, DEFER_KEY, 0);
        testbed::FakeEnginePlatform platform(OS_WIN10_64, true, std::string(), std::string(), row.dwNetwork);
        // For a squatted row this object holds nothing, because the name must be created first by
        // the other account below.
        HeldMutex mutex(row.bSquatted ? NULL : row.pszMutex);
        std::unique_ptr<testbed::SquattedName> squatter;
        if (row.bSquatted) {
            squatter = std::make_unique<testbed::SquattedName>(row.pszMutex);
            // The squatted rows expect the same result as rows with no marker at all, so without
            // this check they would pass even if the name had never been taken.
            ASSERT_TRUE(squatter->IsHeld());
        }
        // Declared outside the if so that the process is tied to the whole row and not just to the
        // block that starts it. It is told to sleep 60 s, which has to outlast the launcher's look
        // for it.
        testbed::RunningProgram checkProcess;
        if (row.bCheckExeRuns) {
            ASSERT_TRUE(checkProcess.Start(checkCopy, "-sleep 60000"));
        }
        // The line carries the bare file name while the expectations use the full path, so the row
        // also shows that the launcher looks in the package folder.
        const std::string name = row.pProgram->substr(row.pProgram->rfind('\\') + 1);
        KINIFile engine;
        SETUP_PARMS parms;
        // The parameters have to be complete before the launch, as the launcher builds the
        // switches from them through m_pSetupParms.
        row.setUp(parms);
        engine.m_pSetupParms = &parms;
        // The index comes from the element's address, so row must stay a reference; the address of
        // a copy would lie outside the array. It gives each row its own file names.
        const size_t nRow = &row - rows;
        // With flags 0x40 the line reads name,-a,0x40,,, and then the check name: the two empty
        // fields are 4 and 5.
        ASSERT_TRUE(package.Open(engine, "row" + std::to_string(nRow) + ".ini",
                                 {{"Apps", {"InstallApp = " + name + ",-a," + row.flags + ",,," + checkName}}}));
        // The record has to exist before the launch, and a file of its own keeps another row's
        // lines out of the count.
        testbed::ToolRecord record(scratch / ("rec" + std::to_string(nRow) + ".txt"));
        nCheckPolls = 0;
        // The result is 0 for all four outcomes: skipping or deferring a line is no failure and no
        // abort request.
        EXPECT_EQ(engine.InstallDefinedApps2("Apps", "InstallApp", row.dwPassMode), 0u) << row.pszRow;

        const std::vector<std::string> lines = record.Lines();
        EXPECT_EQ(lines.size(), row.outcome == STARTED ? 1u : 0u) << row.pszRow;
        // EXPECT_EQ carries on after a failure, so the size is tested again before lines[0] is
        // used.
        if (row.outcome == STARTED && lines.size() == 1) {
            EXPECT_EQ(lines[0], testbed::Quoted(*row.pProgram) + row.argTail) << row.pszRow;
        }
        std::string deferred;
        const bool bDeferred = testbed::RawGetString(HKEY_LOCAL_MACHINE, DEFER_KEY, 0, "ExeArgInfo_1", deferred);
        EXPECT_EQ(bDeferred, row.outcome == DEFERRED) << row.pszRow;
        if (row.outcome == DEFERRED) {
            // The launcher stores program and arguments as one command line; substr(1) takes off
            // the tail's leading blank, which is written out here.
            EXPECT_EQ(deferred, testbed::Quoted(*row.pProgram) + " " + row.argTail.substr(1)) << row.pszRow;
            std::string flags;
            testbed::RawGetString(HKEY_LOCAL_MACHINE, DEFER_KEY, 0, "FlagsInfo_1", flags);
            EXPECT_EQ(flags, row.recordedFlags) << row.pszRow;
        }
        std::string recordedArgs;
        // Called in every row, because the call also removes what it finds: an unexpected record
        // fails the row and is still cleaned up.
        EXPECT_EQ(TakeRunOnceRecord(testbed::Quoted(*row.pProgram), recordedArgs), row.outcome == RUN_ONCE)
            << row.pszRow;
        if (row.outcome == RUN_ONCE) {
            EXPECT_EQ(" " + recordedArgs, row.argTail) << row.pszRow;
        }
        EXPECT_EQ(engine.m_bInstallAppDeferred != FALSE, row.bLeftForOtherPass) << row.pszRow;
        if (row.flags == "0x200000") {
            // A running process is found before the first wait, so no poll is counted. Otherwise
            // the launcher polls 30 times, 30 x 500 ms = 15 s, and then starts the program.
            EXPECT_EQ(nCheckPolls, row.bCheckExeRuns ? 0 : 30) << row.pszRow;
        }
    }
    // The last rows may have left a deferred start, which must not outlive the test.
    testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, DEFER_KEY, 0);
}

TEST(AppLauncher, SectionsAreFoundAndALineWithoutCommandEndsItsSection)
{
    testbed::AppPackage package;
    testbed::ScratchFolder scratch{"launchsec"};
    // Too long for the arguments of a line: the last row of the table expects this program to run
    // with empty arguments, and the line after it to run as usual.
    const std::string longArgs(300, 'x');
    struct Row {
        const char* pszRow;
        std::vector<testbed::IniSection> sections;
        // The InstallApp lines of this section list the sections to run. If it has none, its own
        // section named with .InstallApp is taken, then plain InstallApp; TASKS goes straight to
        // the plain one.
        const char* pszInstallSection;
        // It picks the lines inside the sections that were found. The list of sections is read
        // from InstallApp lines even when this is PreInstallApp.
        const char* pszKey;
        std::vector<std::string> runs;  // the arguments of the recorded runs, in order
    } rows[] = {
        {"listed sections in order, repeats kept",
         {{"Main", {"InstallApp = A, B", "InstallApp = C, A"}},
          {"A", {"InstallApp = Foreign.exe,a"}},
          {"B", {"InstallApp = Foreign.exe,b"}},
          {"C", {"InstallApp = Foreign.exe,c"}}},
         "Main", "InstallApp", {"a", "b", "c", "a"}},
        {"the section's own InstallApp section",
         {{"Main", {"CopyFiles = x"}},
          {"Main.InstallApp", {"InstallApp = Foreign.exe,own"}},
          {"InstallApp", {"InstallApp = Foreign.exe,plain"}}},
         "Main", "InstallApp", {"own"}},
        {"no own section: InstallApp",
         {{"Main", {"CopyFiles = x"}}, {"InstallApp", {"InstallApp = Foreign.exe,plain"}}},
         "Main", "InstallApp", {"plain"}},
        {"TASKS runs InstallApp, not TASKS.InstallApp",
         {{"TASKS.InstallApp", {"InstallApp = Foreign.exe,tasks"}},
          {"InstallApp", {"InstallApp = Foreign.exe,plain"}}},
         "TASKS", "InstallApp", {"plain"}},
        {"no section at all", {{"Main", {"CopyFiles = x"}}}, "Main", "InstallApp", {}},
        {"the pass key picks the lines, InstallApp the sections",
         {{"Main", {"InstallApp = A"}},
          {"A", {"InstallApp = Foreign.exe,install", "PreInstallApp = Foreign.exe,pre"}}},
         "Main", "PreInstallApp", {"pre"}},
        {"a line without a command ends the section",
         {{"Main", {"InstallApp = A"}},
          {"A", {"InstallApp = Foreign.exe,1", "InstallApp = ,2", "InstallApp = Foreign.exe,3"}}},
         "Main", "InstallApp", {"1"}},
        {"bad lines are skipped, the later ones run",
         {{"Main", {"InstallApp = A"}},
          {"A",
           {"InstallApp = Missing.exe,gone", "InstallApp = Foreign.exe," + longArgs,
            "InstallApp = Foreign.exe,last"}}},
         "Main", "InstallApp", {"", "last"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pszRow);
        KINIFile engine;
        const size_t nRow = &row - rows;
        ASSERT_TRUE(package.Open(engine, "sec" + std::to_string(nRow) + ".ini", row.sections));
        testbed::ToolRecord record(scratch / ("rec" + std::to_string(nRow) + ".txt"));
        testbed::ScopedRunLog log;
        // The result is 0 in every row, also when no section is found or a line is bad.
        EXPECT_EQ(engine.InstallDefinedApps(row.pszInstallSection, row.pszKey, 0), 0u) << row.pszRow;
        std::vector<std::string> runs;
        for (const std::string& line : record.Lines()) {
            // The search starts at 1 to pass the opening quote. In "C:\F.exe" a the closing quote
            // is at 9 and the arguments start at 11. Without arguments the line has 10 characters,
            // 11 is beyond its end, and an empty string is stored instead of letting substr throw.
            const size_t nEnd = line.find('"', 1);
            runs.push_back(nEnd + 2 <= line.size() ? line.substr(nEnd + 2) : std::string());
        }
        EXPECT_EQ(runs, row.runs) << row.pszRow;
        // This picks the row with the missing program by its place, so that row has to stay the
        // last one in the table.
        if (nRow + 1 == sizeof rows / sizeof rows[0]) {
            EXPECT_TRUE(log.Contains("not found, line skipped: " + (package.folder / "Missing.exe"))) << row.pszRow;
        }
    }
}

// Section A holds two lines and section B one. An abort request from the first program must leave
// one run, which shows that both the next line and the next section are stopped; without a request
// all three run.
TEST(AppLauncher, AProductProgramsAbortRequestStopsEveryLaterLineAndSection)
{
    testbed::AppPackage package;
    testbed::ScratchFolder scratch{"launchabort"};
    struct Row {
        const char* pszRow;
        const std::string* pProgram;
        // Decimal text: 32 is 0x20 and 37 is 0x25. Both hold bit 0x20 and give the result 0x20,
        // while 5 lacks the bit and stops nothing.
        const char* pszExit;
        DWORD dwResult;
        DWORD dwAbortWord;
        // The whole exit code is kept here, 0x25 and not just its abort bit. A foreign program's
        // code is not taken over, so 0 is expected.
        DWORD dwRetVal;    // m_dwInstallAppRetVal
        size_t nRuns;      // of the three lines in two sections
        // Appended behind the arguments, so it needs its own comma: with ",4" the line becomes
        // name,1,4 and field 3 is 4.
        const char* pszFlags = ""; // the lines' flag field
    } rows[] = {
        {"own program, exit 0x20", &package.own6, "32", 0x20, 1, 0x20, 1},
        {"own program, exit 0x25", &package.own7, "37", 0x20, 1, 0x25, 1},
        {"own program, exit 5", &package.own6, "5", 0, 0, 5, 3},
        {"foreign program, exit 0x20", &package.foreign, "32", 0, 0, 0, 3},
        // Not waited for: the launcher answers "still active" (259), which is no result.
        {"own program not waited for, exit 0x20", &package.own6, "32", 0, 0, 0, 3, ",4"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pszRow);
        const std::string name = row.pProgram->substr(row.pProgram->rfind('\\') + 1);
        KINIFile engine;
        SETUP_PARMS parms;
        engine.m_pSetupParms = &parms;
        // A value no row expects, so a 0 afterwards proves that the launcher reset it.
        engine.m_dwInstallAppRetVal = 77;
        const size_t nRow = &row - rows;
        ASSERT_TRUE(package.Open(engine, "abort" + std::to_string(nRow) + ".ini",
                                 {{"Main", {"InstallApp = A, B"}},
                                  {"A", {"InstallApp = " + name + ",1" + row.pszFlags,
                                         "InstallApp = " + name + ",2" + row.pszFlags}},
                                  {"B", {"InstallApp = " + name + ",3" + row.pszFlags}}}));
        testbed::ToolRecord record(scratch / ("rec" + std::to_string(nRow) + ".txt"));
        testbed::ScopedToolExit exitCode(row.pszExit);
        EXPECT_EQ(engine.InstallDefinedApps("Main", "InstallApp", 0), row.dwResult) << row.pszRow;
        EXPECT_EQ(parms.dwAppInstallState, row.dwAbortWord) << row.pszRow;
        EXPECT_EQ(engine.m_dwInstallAppRetVal, row.dwRetVal) << row.pszRow;
        // Programs not waited for may still be on their way to their record line.
        for (int nPoll = 0; row.pszFlags[0] != '\0' && record.Lines().size() < row.nRuns && nPoll < 200; ++nPoll)
            Sleep(100);
        // A row that does not wait has polled up to 200 x 100 ms = 20 s before this count; the
        // other rows are counted at once, as their programs have ended.
        EXPECT_EQ(record.Lines().size(), row.nRuns) << row.pszRow;
    }
}

TEST(AppLauncher, FileWrappersRunTheLinesOfValidFiles)
{
    testbed::AppPackage package;
    testbed::ScratchFolder scratch{"launchfiles"};
    package.folder.Add("a.ini", {{"TASKS", {"CopyFiles = x"}},
                                 {"InstallApp",
                                  {"InstallApp = Foreign.exe,install-a", "UninstallApp = Foreign.exe,un-a"}}});
    package.folder.Add("pre.ini", {{"Version", {"PRE_DEVICE_INSTALL_INI = 1"}},
                                   {"TASKS", {"CopyFiles = x"}},
                                   {"InstallApp", {"InstallApp = Foreign.exe,install-pre"}}},
                       testbed::INI_FILE_UNTYPED);
    const std::string file = package.folder / "a.ini";
    struct Row {
        const char* pszRow;
        // The two single-file entries check their result inside the lambda; for the folder entries
        // the recorded runs are the whole check.
        std::function<void(CINIFile&)> run;
        std::vector<std::string> runs;
    } rows[] = {
        {"one file, install lines", [&](CINIFile& e) { EXPECT_EQ(e.DoInstallAppSectionOnly(file.c_str(), 0), 0u); },
         {"install-a"}},
        {"one file, uninstall pass",
         [&](CINIFile& e) { EXPECT_EQ(e.DoInstallAppSectionOnly(file.c_str(), 0x80000000), 0u); }, {"un-a"}},
        {"the folder's files", [&](CINIFile& e) { e.InstallINIFilesInstallSection(package.folder.Path().c_str()); },
         {"install-a"}},
        {"the folder's pre-device-install files",
         [&](CINIFile& e) { e.DoPreDeviceInstallINIFiles("NO\\SUCH\\DEVICE", package.folder.Path().c_str()); },
         {"install-pre"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pszRow);
        CINIFile engine(CString(package.folder.Path().c_str()));
        // Needed before any entry is called; the end of this test shows what happens without it.
        engine.Initialize(NULL, "NO\\SUCH\\DEVICE", 0, NULL);
        const size_t nRow = &row - rows;
        testbed::ToolRecord record(scratch / ("rec" + std::to_string(nRow) + ".txt"));
        row.run(engine);
        std::vector<std::string> runs;
        // Cuts off the quoted program and the blank behind it. Each run here has arguments; a line
        // that ended at the program would make substr throw.
        for (const std::string& line : record.Lines())
            runs.push_back(line.substr(testbed::Quoted(package.foreign).size() + 1));
        EXPECT_EQ(runs, row.runs) << row.pszRow;
    }
    CINIFile notStarted(CString(package.folder.Path().c_str()));
    testbed::ToolRecord record(scratch / "recnone.txt");
    // Without Initialize the call answers 1 and starts nothing, although the file is the valid one
    // used above.
    EXPECT_EQ(notStarted.DoInstallAppSectionOnly(file.c_str(), 0), 1u);
    EXPECT_TRUE(record.Lines().empty());
}
