// Stop lists carried out against real processes (copies of the victim program under chosen
// names): a listed name ends exactly the processes of that name, the others keep running, and
// neither the stopping process nor the one it runs under is ever ended.
#include "setupfile/facade/CINIFile.h"

#include "foundation/process/ProcessControl.h"
#include "testbed/FakeClock.h"
#include "testbed/IniFolder.h"
#include "testbed/RunLog.h"
#include "testbed/TestBed.h"
#include "testbed/TestPrograms.h"
#include "testbed/WindowShots.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

#define STOP_SECTION "STOPAPP.INSTALL"
// The descendant run of the lineage test: the INI folder to stop from and the file it writes when done.
#define DESCENDANT_FOLDER_VARIABLE "TESTBED_STOPAPP_FOLDER"
#define DESCENDANT_DONE_VARIABLE "TESTBED_STOPAPP_DONE"

std::string OwnProgramPath()
{
    char szPath[MAX_PATH] = "";
    GetModuleFileNameA(NULL, szPath, MAX_PATH);
    return szPath;
}

class ScopedVariable {
public:
    ScopedVariable(const char* pszName, const std::string& value) : m_pszName(pszName)
    {
        SetEnvironmentVariableA(pszName, value.c_str());
    }
    ~ScopedVariable() { SetEnvironmentVariableA(m_pszName, NULL); }

private:
    const char* m_pszName;
};

} // namespace

TEST(StopAppsDefinedInINI, ListedNamesEndExactlyAndTheOthersKeepRunning)
{
    testbed::RealToolhelp toolhelp;
    testbed::ScratchFolder scratch{"stopapps"};
    const std::string base = testbed::UniqueProgramName("STOP");
    struct Row {
        const char* pszRow;
        std::string program;   // the running copy's file name
        bool bEnds;
    } rows[] = {
        {"listed in lower case", base + "A.EXE", true},
        {"listed without extension", base + "B.EXE", true},
        {"listed with a folder", base + "E.EXE", true},
        {"listed in two files", base + "F.EXE", true},
        {"a longer name that contains a listed one", "X" + base + "A.EXE", false},
        {"a name that a listed one contains", base + "C.EXE", false},
        {"listed only in a file without the type key", base + "D.EXE", false},
    };
    testbed::IniFolder folder;
    std::string lower = base + "a.exe";
    for (char& c : lower)
        c = (char)tolower((unsigned char)c);
    folder.Add("A.INI", {{STOP_SECTION,
                          {"STOPAPP = " + lower, "STOPAPP = " + base + "B", "STOPAPP = C:\\Apps\\" + base + "E.EXE",
                           "STOPAPP = " + base + "F.EXE", "STOPAPP = X" + base + "C.EXE"}}});
    folder.Add("B.INI", {{STOP_SECTION, {"STOPAPP = " + base + "F.EXE"}}});
    folder.Add("C.INI", {{STOP_SECTION, {"STOPAPP = " + base + "D.EXE"}}}, testbed::INI_FILE_UNTYPED);
    std::vector<std::unique_ptr<testbed::RunningProgram>> programs;
    for (const Row& row : rows) {
        const std::string path = scratch / row.program;
        ASSERT_TRUE(testbed::CopyTestProgram("Victim.exe", path)) << row.pszRow;
        programs.emplace_back(new testbed::RunningProgram);
        ASSERT_TRUE(programs.back()->Start(path)) << row.pszRow;
    }

    testbed::ScopedRunLog log;
    CINIFile ini(folder.Path().c_str());
    ini.StopAppsDefinedInINI(STOP_SECTION);

    for (size_t i = 0; i < programs.size(); ++i) {
        const Row& row = rows[i];
        if (row.bEnds) {
            // Ended before the call returned: no wait is needed here.
            EXPECT_FALSE(programs[i]->IsRunning()) << row.pszRow;
            EXPECT_EQ(programs[i]->WaitForExit(0), (long)KILLED_PROCESS_EXIT_CODE) << row.pszRow;
            EXPECT_EQ(log.CountContaining("Stopped " + row.program), 1) << row.pszRow;
        } else {
            EXPECT_TRUE(programs[i]->IsRunning()) << row.pszRow;
        }
    }
}

TEST(StopAppsDefinedInINI, NeitherTheStoppingProcessNorTheOneItRunsUnderEnds)
{
    testbed::ScratchFolder scratch{"stopself"};
    const std::string ancestor = testbed::UniqueProgramName("ANC") + ".EXE";
    const std::string self = testbed::UniqueProgramName("SELF") + ".EXE";
    const std::string sibling = testbed::UniqueProgramName("SIB") + ".EXE";
    testbed::IniFolder folder;
    folder.Add("A.INI", {{STOP_SECTION, {"STOPAPP = " + ancestor, "STOPAPP = " + self, "STOPAPP = " + sibling}}});
    ASSERT_TRUE(testbed::CopyTestProgram("Victim.exe", scratch / ancestor));
    ASSERT_TRUE(testbed::CopyTestProgram("Victim.exe", scratch / sibling));
    ASSERT_TRUE(CopyFileA(OwnProgramPath().c_str(), (scratch / self).c_str(), FALSE));
    testbed::RunningProgram siblingRun;
    ASSERT_TRUE(siblingRun.Start(scratch / sibling));

    // The ancestor starts a copy of this test program, which carries the stop list out.
    const std::string done = scratch / "done.txt";
    ScopedVariable folderVariable(DESCENDANT_FOLDER_VARIABLE, folder.Path());
    ScopedVariable doneVariable(DESCENDANT_DONE_VARIABLE, done);
    testbed::RunningProgram ancestorRun;
    ASSERT_TRUE(ancestorRun.Start(scratch / ancestor, "-child \"\\\"" + scratch / self +
                                                          "\\\" --gtest_filter=StopAppsDefinedInINI.DescendantRun\""));
    std::string text;
    testbed::WaitUntil([&] { return testbed::ReadTextFile(done, text); }, 60000);
    EXPECT_EQ(text, "stopped");
    EXPECT_TRUE(ancestorRun.IsRunning());
    EXPECT_EQ(siblingRun.WaitForExit(0), (long)KILLED_PROCESS_EXIT_CODE);
}

// The descendant run of the test above; started any other way it has nothing to do.
TEST(StopAppsDefinedInINI, DescendantRun)
{
    char szFolder[MAX_PATH] = "";
    char szDone[MAX_PATH] = "";
    if (GetEnvironmentVariableA(DESCENDANT_FOLDER_VARIABLE, szFolder, MAX_PATH) == 0 ||
        GetEnvironmentVariableA(DESCENDANT_DONE_VARIABLE, szDone, MAX_PATH) == 0)
        GTEST_SKIP() << "runs only when started by NeitherTheStoppingProcessNorTheOneItRunsUnderEnds";
    testbed::RealToolhelp toolhelp;
    CINIFile ini(szFolder);
    ini.StopAppsDefinedInINI(STOP_SECTION);
    // Still here: this process was not ended.
    testbed::WriteTextFile(szDone, "stopped");
}
