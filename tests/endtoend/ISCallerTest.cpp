// The program as an InstallShield-based caller meets it: the stand-in caller, a setup program named
// SETUP.EXE with an InstallShield version block, starts the built program with its switches and
// reads back the exit code, the "CmdResult" answer and the result file.
#include "tests/endtoend/EndToEnd.h"
#include "testbed/DeviceFixture.h"
#include "testbed/RawRegistry.h"
#include "testbed/TestBed.h"
#include "testbed/TestPrograms.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace {

using endtoend::BuiltSetupExe;
using endtoend::HasText;

// The caller in a folder of its own, the program in another.
struct CallerAndProgram {
    CallerAndProgram()
    {
        bReady = testbed::CopyTestProgram("ISCaller.exe", caller / "SETUP.EXE") &&
                 CopyFileA(BuiltSetupExe().c_str(), (program / "Setup.exe").c_str(), FALSE);
    }
    // Runs the caller; the report it wrote.
    std::string Run(const std::string& switches, const std::string& productKey, const std::string& resultFile)
    {
        std::string commandLine = "\"" + (caller / "SETUP.EXE") + "\" -run \"" + (program / "Setup.exe") +
                                  "\" -args \"" + switches + "\" -report \"" + (caller / "report.txt") + "\"";
        if (!productKey.empty())
            commandLine += " -cmdresult " + productKey;
        if (!resultFile.empty())
            commandLine += " -resultfile \"" + resultFile + "\"";
        testbed::RunProgram(commandLine, 120000, caller.Path());
        std::string report;
        testbed::ReadTextFile(caller / "report.txt", report);
        return report;
    }
    testbed::ScratchFolder caller {"iscaller"};
    testbed::ScratchFolder program {"isprog"};
    bool bReady = false;
};

} // namespace

TEST(ISCaller, TheDeviceCheckAnswersTheCallerInCmdResultAndEndsWithZero)
{
    testbed::DeviceFixture devices;
    std::string present = testbed::UniqueName("HDAUDIO\\FUNC_01&VEN_XXXX&DEV_1E01");
    for (char& ch : present)
        ch = ch == '-' ? '_' : ch;
    ASSERT_FALSE(devices.Add({present}).empty());
    struct Case {
        const char* name;
        std::string id;
        const char* answer;
    };
    const Case cases[] = {
        {"present", present, "1"},
        {"not present", "HDAUDIO\\FUNC_01&VEN_XXXX&DEV_FFFA&SUBSYS_NOTHERE", "0"},
    };
    for (const Case& c : cases) {
        CallerAndProgram run;
        ASSERT_TRUE(run.bReady) << c.name;
        std::string product = testbed::UniqueName("TELVORICE2E");
        // A switch's value runs up to the next "-".
        for (char& ch : product)
            ch = ch == '-' ? '_' : ch;
        std::string report;
        {
            endtoend::SetupRunLocks lock;
            report = run.Run("-VERIFY_HW_PLUGGEDIN_ONLY -VHW_PNPID=" + c.id + " -VHW_PRODCODE=" + product, product, "");
        }
        EXPECT_EQ(report, std::string("exit=0\ncmdresult=") + c.answer + "\n") << c.name;
        testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, "Software\\" + product, KEY_WOW64_64KEY);
    }
}

TEST(ISCaller, ASilentInstallLeavesTheResultFileTheCallerReads)
{
    CallerAndProgram run;
    ASSERT_TRUE(run.bReady);
    std::string report;
    std::vector<std::string> lines;
    {
        endtoend::SetupRunLocks lock;
        const std::string log = endtoend::RunLogPath(endtoend::kInstallLogName);
        DeleteFileA(log.c_str());
        // The caller's command line carries the switches in quotes of their own (\" inside them).
        report = run.Run("-S -L1 -CBIS -PRODCODE=\\\"{7E2D0031-0000-4000-8000-000000000031}\\\"", "",
                         run.program / "setup.log");
        lines = testbed::ReadLogLines(log);
    }
    // The install has nothing to install here: the caller must read a failure, never success.
    const size_t nExitEnd = report.find('\n');
    ASSERT_NE(nExitEnd, std::string::npos) << report;
    const std::string exitCode = report.substr(5, nExitEnd - 5);
    EXPECT_NE(exitCode, "0") << report;
    EXPECT_EQ(report.substr(nExitEnd + 1), "cmdresult=(none)\n[ResponseResult]\r\nResultCode=" + exitCode + "\r\n");
    // The setup program that started the run is the InstallShield caller whose folder counts.
    EXPECT_TRUE(HasText(lines, "ENTRY: CSetupISS::ReadSetupISS")) << "an install run reads the response files";
}
