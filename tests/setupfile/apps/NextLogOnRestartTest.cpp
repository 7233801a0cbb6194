// The next-log-on start's whole road: the engine copies the product program and records the start,
// the restart's RunOnce command starts the copy with "-DO_RUN_ONCE", and the copy starts the
// recorded program and removes the record. Runs in the restart prefix only (tests/CMakeLists.txt).
#include "setupfile/engine/KINIFile.h"

#include "foundation/registry/RegistryView.h"
#include "foundation/system/SystemFolders.h"
#include "tests/endtoend/EndToEnd.h"
#include "testbed/RawRegistry.h"
#include "testbed/RestartPrefix.h"
#include "testbed/RunOnceRecords.h"
#include "testbed/SharedStateLock.h"
#include "testbed/TestBed.h"
#include "testbed/ToolStandIns.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

#define RECORD_KEY "SOFTWARE\\YORRO"
#define RUNONCE_KEY "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce"
#define RUN_ONCE_COMMAND_TAIL "\" -DO_RUN_ONCE"

} // namespace

TEST(NextLogOnRestart, TheRestartStartsTheCopyWhichStartsTheRecordedProgramOnce)
{
    if (!testbed::RunsInPrefix(testbed::RESTART_PREFIX))
        GTEST_SKIP() << "runs only in the prefix " << testbed::RESTART_PREFIX;
    struct RoadCase {
        const char* pszRow;
        const char* pszArgs;
        const char* pszStarted;  // the recorded program's command line after the program
    } cases[] = {
        {"quoted arguments", "-x \"a b\"", " -x \"a b\""},
        {"no arguments", "", ""},
    };
    testbed::SharedStateLock lock("RunOnceRecord");
    for (const RoadCase& c : cases) {
        SCOPED_TRACE(c.pszRow);
        testbed::ScratchFolder package("nextlogon");
        // The engine copies the program it runs in: here this test program's name holds the product.
        char szOwnName[MAX_PATH] = "";
        ASSERT_TRUE(GetModuleFileNameOnly(szOwnName));
        ASSERT_TRUE(CopyFileA(endtoend::BuiltSetupExe().c_str(), (package / szOwnName).c_str(), FALSE));
        // A blank in the recorded program's path, quoted as the launcher records a program it found.
        const std::string recorder = package / "Started App.exe";
        ASSERT_TRUE(testbed::CopyTestProgram("ToolRecorder.exe", recorder));
        const std::string program = "\"" + recorder + "\"";
        testbed::ToolRecord record(package / "record.txt");

        KINIFile engine;
        lstrcpynA(engine.m_szLocalPath, (package / "").c_str(), INI_TEXT_SIZE);
        engine.SetupRunOnceApp(program.c_str(), c.pszArgs);
        const std::string id = testbed::FindRunOnceRecord(program);
        ASSERT_FALSE(id.empty());
        std::string command;
        ASSERT_TRUE(testbed::RawGetString(HKEY_LOCAL_MACHINE, RUNONCE_KEY, GetSystemKeyView(), id, command));
        ASSERT_GT(command.size(), sizeof(RUN_ONCE_COMMAND_TAIL));
        const std::string copy = command.substr(1, command.size() - sizeof(RUN_ONCE_COMMAND_TAIL));
        const std::string copyFolder = copy.substr(0, copy.rfind('\\'));
        ASSERT_TRUE(testbed::FileExists(copy)) << copy;
        EXPECT_TRUE(record.Lines().empty()) << "nothing starts before the restart";

        ASSERT_TRUE(testbed::RestartPrefix());
        EXPECT_EQ(record.Lines(), std::vector<std::string>{program + c.pszStarted});
        std::string text;
        EXPECT_FALSE(testbed::RawGetString(HKEY_LOCAL_MACHINE, RECORD_KEY, 0, "EXE_" + id, text))
            << "the record outlived its replay: " << text;
        EXPECT_FALSE(testbed::RawKeyExists(HKEY_LOCAL_MACHINE, RECORD_KEY, 0));
        EXPECT_FALSE(testbed::RawGetString(HKEY_LOCAL_MACHINE, RUNONCE_KEY, GetSystemKeyView(), id, text)) << text;
        // The copy cannot remove itself while it runs: its folder keeps it and no other file.
        EXPECT_EQ(testbed::FilesIn(copyFolder), std::set<std::string>{"YOR.EXE"});

        // A second restart starts nothing again.
        ASSERT_TRUE(testbed::RestartPrefix());
        EXPECT_EQ(record.Lines().size(), 1u);
        DeleteFileA(copy.c_str());
        RemoveDirectoryA(copyFolder.c_str());
    }
}
