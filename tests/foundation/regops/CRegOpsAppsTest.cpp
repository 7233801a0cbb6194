// The program lists of a pass: copies of the victim program stopped by whole executable name
// (directly or through the system's TASKKILL), and programs started from the launch list.
#include "foundation/regops/CRegOps.h"

#include "foundation/process/ProcessControl.h"
#include "foundation/process/ToolhelpApi.h"
#include "tests/foundation/regops/RegOpsTestBed.h"
#include "testbed/FakeClock.h"
#include "testbed/RunLog.h"
#include "testbed/TestBed.h"
#include "testbed/TestPrograms.h"
#include "testbed/ToolStandIns.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using regopstest::Flags;
using regopstest::ListRoot;

namespace {

// Exercises the kill and launch lists of a pass on real processes. Each test writes entries
// through a ListRoot, calls Pass with a mode, and judges the result from outside: by exit codes, a
// process snapshot, the run log or the lines that the recorder program leaves. Victims have to run
// before the pass, since a kill entry can only match what is there. Their unique names keep an
// entry away from the programs of other tests.
const long KILLED = static_cast<long>(KILLED_PROCESS_EXIT_CODE);
const long RUNNING = -2;   // WaitForExit's answer for a program that has not ended

// The process ids of the running processes of that executable name.
std::vector<DWORD> ProcessesNamed(const std::string& exeName)
{
    std::vector<DWORD> ids;
    // The callback answers FALSE even for a match, so that the walk goes on and collects each
    // copy, not just the first.
    WalkProcessSnapshot([&](const PROCESSENTRY32& entry, const CString&) -> BOOL {
        if (lstrcmpiA(entry.szExeFile, exeName.c_str()) == 0)
            ids.push_back(entry.th32ProcessID);
        return FALSE;
    });
    return ids;
}

// Ends programs that the fixture has no object for, such as a victim's child or a program that the
// pass launched. One that has ended since the snapshot fails to open and is passed over.
void TerminateAllNamed(const std::string& exeName)
{
    for (DWORD pid : ProcessesNamed(exeName)) {
        HANDLE h = OpenProcess(PROCESS_TERMINATE, FALSE, pid);
        if (h != nullptr) {
            TerminateProcess(h, 0);
            CloseHandle(h);
        }
    }
}

class RegOpsApps : public ::testing::Test {
protected:
    // Starts a copy of the victim as scratch\<folder>\<exeName> with the arguments.
    testbed::RunningProgram& Start(const std::string& exeName, const std::string& args = std::string(),
                                   const std::string& folder = "p")
    {
        const std::string path = Copy("Victim.exe", folder + "\\" + exeName);
        // The vector holds pointers, so the reference returned here stays valid when a later Start
        // makes the vector grow.
        m_running.push_back(std::make_unique<testbed::RunningProgram>());
        EXPECT_TRUE(m_running.back()->Start(path, args)) << path;
        return *m_running.back();
    }
    // Copies a test program into the scratch folder once. A second call for the same relative path
    // returns the file already there, which may be running and could then not be overwritten.
    std::string Copy(const std::string& program, const std::string& relative)
    {
        const std::string path = m_scratch / relative;
        if (!testbed::FileExists(path)) {
            EXPECT_TRUE(testbed::CopyTestProgram(program, path)) << path;
        }
        return path;
    }

    testbed::RealToolhelp m_toolhelp;
    // Members are destroyed in reverse order: the program objects in m_running go before this
    // folder, which holds their executables. m_record builds its path from the folder, so it has
    // to come after it.
    testbed::ScratchFolder m_scratch{"regopsapps"};
    testbed::ToolRecord m_record{m_scratch / "record.txt"};
    std::vector<std::unique_ptr<testbed::RunningProgram>> m_running;
};

} // namespace

TEST_F(RegOpsApps, AnEntryStopsOnlyProgramsOfExactlyItsNameInAnyCase)
{
    const std::string name = testbed::UniqueProgramName("APP");
    testbed::RunningProgram& exact = Start(name + ".exe", "", "a");
    testbed::RunningProgram& lower = Start(name + ".EXE", "", "b");
    // For an entry APP1.exe these two would be MYAPP1.exe and APP.exe: a match on the end or on a
    // part of the name would stop one of them.
    testbed::RunningProgram& longer = Start("MY" + name + ".exe");
    testbed::RunningProgram& shorter = Start(name.substr(0, name.size() - 1) + ".exe");
    ListRoot list;
    // Without TASKKILL one entry ends one process: both copies need an entry each.
    list.Set("KillAppsList", name + ".exe", "0x2");
    // In the flags form the value's name is the program and its data the flags; in the object form
    // the data is the program.
    list.Set("Application\\Kill", "x", name + ".exe");   // object form, ignored name

    list.Pass(0x002);

    EXPECT_EQ(exact.WaitForExit(), KILLED);
    EXPECT_EQ(lower.WaitForExit(), KILLED);
    // A short wait is enough here, since both kills of the same pass have already been seen.
    EXPECT_EQ(longer.WaitForExit(300), RUNNING);
    EXPECT_EQ(shorter.WaitForExit(300), RUNNING);
}

// An entry with flags applies where the mode has its bit. The object form carries no flags and
// falls back on the list's default points: modes 0x2 and 0x4, but not 0x1 or 0x8.
TEST_F(RegOpsApps, EntriesApplyAtTheirPointsAndObjectFormsAtTheDefaultOnes)
{
    struct Row {
        const char* what;
        const char* list;
        bool objectForm;
        std::string flags;
        DWORD dwMode;
        bool stopped;
    } rows[] = {
        {"flags 0x2 in mode 0x2", "InstallControl\\KillAppsList", false, "0x2", 0x002, true},
        {"flags 0x2 in mode 0x4", "InstallControl\\KillAppsList", false, "0x2", 0x004, false},
        {"object form in mode 0x2", "KillAppsList", true, "", 0x002, true},
        {"object form in mode 0x4", "Application\\Kill", true, "", 0x004, true},
        {"object form in mode 0x1", "KillAppsList", true, "", 0x001, false},
        {"object form in mode 0x8", "Application\\Kill", true, "", 0x008, false},
    };
    for (const Row& row : rows) {
        // A new name for each row: a victim that an earlier row left running would otherwise match
        // too and could take the one kill that an entry has.
        const std::string name = testbed::UniqueProgramName("PT") + ".exe";
        testbed::RunningProgram& victim = Start(name);
        ListRoot list;
        if (row.objectForm)
            list.Set(row.list, "entry", name);
        else
            list.Set(row.list, name, row.flags);

        list.Pass(row.dwMode);

        // The long wait is only an upper limit, as it returns once the victim ends; rows that
        // expect a survivor spend just 300 ms.
        EXPECT_EQ(victim.WaitForExit(row.stopped ? 30000 : 300), row.stopped ? KILLED : RUNNING) << row.what;
    }
}

TEST_F(RegOpsApps, WithTaskkillEveryCopyIsStoppedByTheSystemToolByFullPath)
{
    const std::string name = testbed::UniqueProgramName("TK") + ".exe";
    testbed::RunningProgram& first = Start(name, "", "a");
    testbed::RunningProgram& second = Start(name, "", "b");
    ListRoot list;
    // 0x200002 is 0x200000, which hands the kill to TASKKILL, together with the point 0x2.
    list.Set("KillAppsList", name, Flags(0x200002));
    testbed::ScopedRunLog log;

    list.Pass(0x002);

    // The tool sets the exit code here, so the test asks only that the program has ended, not that
    // it ended with KILLED.
    EXPECT_NE(first.WaitForExit(), RUNNING);
    EXPECT_NE(second.WaitForExit(), RUNNING);
    const std::string tool = "\"" + testbed::NativeSystemFolder() + "\\taskkill.exe\" /F /PID ";
    for (DWORD pid : {first.Pid(), second.Pid()}) {
        EXPECT_TRUE(log.Contains("pszCmdline = " + tool + std::to_string(pid))) << "pid " << pid;
    }
}

TEST_F(RegOpsApps, WithoutTaskkillOnlyTheFirstCopyThatOpensIsStopped)
{
    const std::string name = testbed::UniqueProgramName("ONE") + ".exe";
    testbed::RunningProgram& first = Start(name, "", "a");
    testbed::RunningProgram& second = Start(name, "", "b");
    ListRoot list;
    list.Set("KillAppsList", name, "0x2");

    list.Pass(0x002);

    // Which copy the snapshot lists first is not fixed, so either may be the one that ends, but
    // exactly one must.
    long firstEnd = first.WaitForExit(2000);
    long secondEnd = second.WaitForExit(2000);
    EXPECT_EQ((firstEnd == KILLED ? 1 : 0) + (secondEnd == KILLED ? 1 : 0), 1);
    EXPECT_TRUE(firstEnd == RUNNING || secondEnd == RUNNING);
}

TEST_F(RegOpsApps, AProgramThatGrantsOnlyTerminationIsStillStopped)
{
    // The pass asks for no more than ending the process: one that refuses every other right ends.
    const std::string name = testbed::UniqueProgramName("NARROW") + ".exe";
    testbed::RunningProgram& victim = Start(name);
    // Set before the pass, so that an OpenProcess call asking for any further right would be
    // refused and the victim would stay.
    ASSERT_TRUE(testbed::RestrictProcessAccess(victim.Process(), PROCESS_TERMINATE));
    ListRoot list;
    list.Set("KillAppsList", name, "0x2");
    testbed::ScopedRunLog log;

    list.Pass(0x002);

    EXPECT_EQ(victim.WaitForExit(), KILLED) << "the pass asked for more access than ending the program needs";
    EXPECT_FALSE(log.Contains("Failed OpenProcess"));
}

TEST_F(RegOpsApps, TheParentFlagStopsTheParentOfTheMatchingProgram)
{
    const std::string parentName = testbed::UniqueProgramName("PARENT") + ".exe";
    const std::string childName = testbed::UniqueProgramName("CHILD") + ".exe";
    const std::string child = Copy("Victim.exe", "c\\" + childName);
    // The inner quotes are escaped so that the whole child command line arrives as one argument:
    // "<child path>" -sleep 60000.
    testbed::RunningProgram& parent = Start(parentName, "-child \"\\\"" + child + "\\\" -sleep 60000\"");
    // The child must already be running, or the entry would match nothing and the parent would
    // stay for the wrong reason.
    ASSERT_EQ(ProcessesNamed(childName).size(), 1u);
    ListRoot list;
    // 0x100002 is 0x100000, which turns the kill from the match to its parent, together with the
    // point 0x2.
    list.Set("KillAppsList", childName, Flags(0x100002));

    list.Pass(0x002);

    EXPECT_EQ(parent.WaitForExit(), KILLED);
    EXPECT_EQ(ProcessesNamed(childName).size(), 1u) << "the matching program itself stays";
    TerminateAllNamed(childName);
}

// The test process starts the victim and also runs the pass, so the parent flag leads back to the
// caller itself. The pass must then log the refusal, and must not stop the matching program in its
// place.
TEST_F(RegOpsApps, AProgramWhoseParentRunsThePassIsNotStoppedThroughIt)
{
    const std::string name = testbed::UniqueProgramName("MINE") + ".exe";
    testbed::RunningProgram& mine = Start(name);
    ListRoot list;
    list.Set("KillAppsList", name, Flags(0x100002));
    testbed::ScopedRunLog log;

    list.Pass(0x002);

    EXPECT_TRUE(log.Contains("Not stopping process " + std::to_string(GetCurrentProcessId())));
    EXPECT_EQ(mine.WaitForExit(300), RUNNING);
}

TEST_F(RegOpsApps, LaunchEntriesStartTheirCommandLineAtTheirPoints)
{
    const std::string recorder = Copy("ToolRecorder.exe", "tools\\Rec.exe");
    struct Row {
        const char* what;
        bool objectForm;
        std::string flags;
        DWORD dwMode;
        bool started;
    } rows[] = {
        {"object form, mode 0x2", true, "", 0x002, true},
        {"object form, mode 0x4", true, "", 0x004, true},
        {"object form, mode 0x8", true, "", 0x008, false},
        {"flags form, its point", false, Flags(0x1000010), 0x010, true},
        {"flags form, another point", false, Flags(0x1000010), 0x020, false},
    };
    int n = 0;
    for (const Row& row : rows) {
        // The rows share one record file, so each start needs a marker of its own to be told from
        // the earlier ones.
        const std::string marker = "launched-" + std::to_string(++n);
        const std::string command = "\"" + recorder + "\" " + marker;
        ListRoot list;
        if (row.objectForm)
            list.Set("Application\\Launch", "entry", command);
        else
            list.Set("Application\\Launch", command, row.flags);

        list.Pass(row.dwMode);

        // Unwaited starts record a moment later.
        bool recorded = false;
        // A row that expects a start looks up to 50 times, 100 ms apart, which gives the recorder
        // about five seconds.
        for (int i = 0; i < 50 && !recorded; ++i) {
            for (const std::string& line : m_record.Lines())
                recorded = recorded || line.find(marker) != std::string::npos;
            if (!recorded && row.started)
                Sleep(100);
            else
                break;
        }
        EXPECT_EQ(recorded, row.started) << row.what;
    }
}

TEST_F(RegOpsApps, AWaitedStartReturnsOnlyOnceTheProgramHasEnded)
{
    const std::string name = testbed::UniqueProgramName("WAIT") + ".exe";
    const std::string program = Copy("Victim.exe", "w\\" + name);
    ListRoot list;
    // 0x1000002 is 0x1000000, the waited start, together with the point 0x2. The next entry lacks
    // the wait bit and sleeps 20 seconds, long enough to be found running after its pass returns.
    list.Set("Application\\Launch", "\"" + program + "\" -sleep 1500", Flags(0x1000002));
    list.Set("Application\\Launch", "\"" + program + "\" -sleep 20000", Flags(0x4));
    testbed::ScopedRunLog log;

    list.Pass(0x002);
    EXPECT_TRUE(ProcessesNamed(name).empty());
    EXPECT_TRUE(log.Contains("Child process signalled success"));

    list.Pass(0x004);
    EXPECT_EQ(ProcessesNamed(name).size(), 1u) << "an unwaited start returns at once";
    TerminateAllNamed(name);
}

TEST_F(RegOpsApps, AnUnquotedProgramPathWithABlankStartsThatProgram)
{
    // The system tries "...\Tool.exe" first for "...\Tool Dir\Rec.exe": a decoy lies there.
    const std::string decoy = Copy("ToolRecorder.exe", "Tool.exe");
    const std::string program = Copy("ToolRecorder.exe", "Tool Dir\\Rec.exe");
    ListRoot list;
    list.Set("Application\\Launch", program + " unquoted-arg", Flags(0x1000002));
    // Quoted, so there is nothing to work out about its blanks: this entry is there for the logged
    // failure.
    list.Set("Application\\Launch", "\"" + m_scratch.Path() + "\\Missing Dir\\x.exe\" y", Flags(0x2));
    testbed::ScopedRunLog log;

    list.Pass(0x002);

    std::vector<std::string> lines = m_record.Lines();
    // A single line shows that the decoy did not run as well.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "\"" + program + "\" unquoted-arg");
    EXPECT_TRUE(log.Contains("CRegOps::StartTheApp (FAILED) : bRetVal = 0")) << "a missing program is logged";
}

// A program path with blanks that names nothing is never cut short to another program: the system
// would otherwise start "...\\Tool.exe" for "...\\Tool Dir\\Missing.exe".
TEST_F(RegOpsApps, AMissingProgramWithABlankStartsNoShorterOne)
{
    Copy("ToolRecorder.exe", "Tool.exe");
    CreateDirectoryA((m_scratch / "Tool Dir").c_str(), nullptr);
    ListRoot list;
    // The waited start makes the empty record meaningful: a decoy started by mistake would have
    // ended, and written its line, before Pass returned.
    list.Set("Application\\Launch", m_scratch / "Tool Dir\\Missing.exe decoy-arg", Flags(0x1000002));
    list.Pass(0x002);
    EXPECT_TRUE(m_record.Lines().empty());
}

// Without quotes the program ends at the first blank, whether or not such a file exists: "C:\Tool
// Dir\Missing.exe a" gives "C:\Tool". A bare name is placed in the system folder, and empty input
// stays empty.
TEST(RegOpsQuoting, TheProgramStartedIsTheQuotedPartOrTheFirstWord)
{
    // A text comparison: the bare name is put after the system folder's name.
    const std::string system = testbed::SystemFolderName();
    const struct {
        const char* in;
        std::string out;
    } rows[] = {
        {"\"C:\\Tool Dir\\Rec.exe\" a b", "C:\\Tool Dir\\Rec.exe"},
        {"C:\\Tool Dir\\Missing.exe a", "C:\\Tool"},
        {"C:\\Tools\\Rec.exe", "C:\\Tools\\Rec.exe"},
        {"notepad.exe file.txt", system + "\\notepad.exe"},
        {"", ""},
    };
    for (const auto& row : rows)
        EXPECT_STREQ(LeadingProgramOf(row.in).GetString(), row.out.c_str()) << "row " << row.in;
}

TEST(RegOpsQuoting, OnlyAnExistingProgramPathWithBlanksIsQuoted)
{
    testbed::ScratchFolder scratch("quote");
    CreateDirectoryA((scratch / "Tool Dir").c_str(), nullptr);
    // The content does not matter, as the function only needs to find a file of that name.
    ASSERT_TRUE(testbed::WriteTextFile(scratch / "Tool Dir\\Rec.exe", "x"));
    const std::string program = scratch / "Tool Dir\\Rec.exe";
    struct Row {
        std::string in;
        std::string out;
    } rows[] = {
        {program + " a b", "\"" + program + "\" a b"},
        {program, "\"" + program + "\""},
        {"\"" + program + "\" a", "\"" + program + "\" a"},
        {scratch / "Tool Dir\\Missing.exe a", scratch / "Tool Dir\\Missing.exe a"},
        {"notepad.exe file.txt", "notepad.exe file.txt"},
        {"", ""},
    };
    // Quotes go round the path alone and leave the arguments outside. Text that is already quoted,
    // a path that names no file and a bare program name come back unchanged.
    for (const Row& row : rows)
        EXPECT_STREQ(QuoteLeadingProgramPath(row.in.c_str()).GetString(), row.out.c_str()) << "row " << row.in;
}
