// An install from an unpacked package in a folder a user can write that must go on after a restart
// (the HD Audio bus hotfix of Windows XP 64-bit): the run from the administrators-only copy leaves
// the continuation to that copy, which stays for it, and the continuation's own run removes it.
// It restarts its prefix, so it runs in a private Windows XP 64-bit prefix (tests/endtoend) and
// skips itself elsewhere.
#include "app/restart/RebootControl.h"
#include "foundation/registry/CRegistryKey.h"
#include "foundation/registry/RegistryViews.h"
#include "testbed/DeviceFixture.h"
#include "testbed/FilesBelow.h"
#include "testbed/PendingRenamesValue.h"
#include "testbed/PrerequisiteRecord.h"
#include "testbed/RawRegistry.h"
#include "testbed/RestartPrefix.h"
#include "testbed/RunLog.h"
#include "testbed/SystemFolders.h"
#include "testbed/TestBed.h"
#include "testbed/TestPrograms.h"
#include "tests/endtoend/EndToEnd.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <setupapi.h>

namespace {

using endtoend::HasText;

// The prefix of its own: the bus hotfix runs on Windows XP 64-bit only, and the test restarts it.
const char kContinuationPrefix[] = "win64-winxp64.continue";
// The hotfix as a package carries it (the default pattern "K*.EXE" of the setup folder).
const char kBusHotfix[] = "KB888111.EXE";
const char kServicesKey[] = "SYSTEM\\CurrentControlSet\\Services\\";

// Every file below the folder with its content.
std::map<std::string, std::string> FolderContent(const std::string& folder)
{
    std::map<std::string, std::string> content;
    for (const std::string& name : testbed::FilesBelow(folder))
        testbed::ReadTextFile(folder + "\\" + name, content[name]);
    return content;
}

// The program a RunOnce command starts, as Windows reads it: the quoted first word, else the first word.
std::string ProgramOfCommand(const std::string& command)
{
    if (!command.empty() && command[0] == '"') {
        const size_t end = command.find('"', 1);
        return end == std::string::npos ? std::string() : command.substr(1, end - 1);
    }
    return command.substr(0, command.find(' '));
}

std::string FolderOfPath(const std::string& path)
{
    const size_t slash = path.find_last_of('\\');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// The exit code the run's log gives for its run: the last "SetupRetVal" line's number (in
// hexadecimal); -1 without one.
long LoggedExitCode(const std::vector<std::string>& lines)
{
    const std::string mark = "CSetupApp::SetupRetVal : m_SetupParms.nRetVal = ";
    long code = -1;
    for (const std::string& line : lines) {
        const std::string text = testbed::LogText(line);
        const size_t at = text.find(mark);
        if (at != std::string::npos)
            code = std::strtol(text.c_str() + at + mark.size(), nullptr, 16);
    }
    return code;
}

bool ContinuationValue(std::string& command)
{
    return testbed::RawGetString(HKEY_LOCAL_MACHINE, REGKEY_RUNONCE_KEY, GetRunningProgramView(),
                                 RUNONCE_CONTINUE_VALUE, command);
}

// The bus driver's service the hotfix installs: named for this test, gone afterwards.
struct BusService {
    const std::string name = testbed::UniqueName("TlvHdaBus");
    ~BusService() { testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, kServicesKey + name, 0); }
};

} // namespace

// The silent install from the user's folder runs the hotfix in the copy and asks for the restart:
// the continuation names the copy, which stays; the launcher hands on the copy's exit code and the
// user's folder is as it was. At the restart the continuation runs from the copy as the root. When
// it finds the bus working it writes no further continuation and removes the copy: its other files
// at once, its own file and folder at the restart after. When the bus is still missing it runs the
// hotfix again and leaves the next continuation to the same copy, which then stays whole.
TEST(CopyRunContinuation, ARestartContinuesFromTheKeptCopyWhichGoesAfterTheLastContinuation)
{
    if (!testbed::RunsInPrefix(kContinuationPrefix))
        GTEST_SKIP() << "restarts its prefix: runs in " << kContinuationPrefix << " only";
    const struct {
        const char* what;
        bool bBusComesUp;
    } rows[] = {
        {"the hotfix's bus comes up at the restart", true},
        {"the bus is still missing after the restart", false},
    };
    const std::string log = endtoend::RunLogPath(endtoend::kInstallLogName);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        testbed::ScratchFolder folder{"contrun"};
        const std::string program = folder / "Setup.exe";
        ASSERT_TRUE(CopyFileA(endtoend::BuiltSetupExe().c_str(), program.c_str(), FALSE));
        ASSERT_TRUE(testbed::CopyTestProgram(testbed::PREREQUISITE_STAND_IN, folder / kBusHotfix));
        BusService busService;
        // The hotfix installs the bus driver's service; its device comes up at the restart.
        testbed::PrerequisiteRecord hotfixRuns(std::string(kBusHotfix) + "|" + kServicesKey + busService.name +
                                               "|ImagePath|SZ:system32\\drivers\\HDAUDBUS.SYS");  // text, no folder
        testbed::RawDeleteValue(HKEY_LOCAL_MACHINE, REGKEY_RUNONCE_KEY, GetRunningProgramView(),
                                RUNONCE_CONTINUE_VALUE);
        const std::map<std::string, std::string> startedFromBefore = FolderContent(folder.Path());
        endtoend::SetupRunLocks lock;

        DeleteFileA(log.c_str());
        const long rc = testbed::RunProgram("\"" + program + "\" -S", 240000, folder.Path());
        const std::vector<std::string> lines = testbed::ReadLogLines(log);
        ASSERT_EQ(hotfixRuns.Lines().size(), 1u) << "the hotfix did not run" << endtoend::FailureLines(lines);
        EXPECT_TRUE(HasText(lines, "this run is the program's copy in an administrators-only folder"));
        EXPECT_EQ(rc, LoggedExitCode(lines)) << "the caller does not get the copy's exit code";
        std::string command;
        ASSERT_TRUE(ContinuationValue(command)) << "no continuation" << endtoend::FailureLines(lines);
        const std::string copy = ProgramOfCommand(command);
        const std::string copyFolder = FolderOfPath(copy);
        EXPECT_EQ(_stricmp(FolderOfPath(copyFolder).c_str(), testbed::WindowsTempFolder().c_str()), 0)
            << command << ": not a folder of its own in the Windows temporary folder";
        EXPECT_EQ(_stricmp(copy.substr(copyFolder.size()).c_str(), "\\Setup.exe"), 0) << command;
        ASSERT_TRUE(testbed::FileExists(copy)) << command << ": the continuation starts a missing program";
        EXPECT_TRUE(testbed::FileExists(copyFolder + "\\" + kBusHotfix)) << "the continuation's package is gone";
        EXPECT_EQ(FolderContent(folder.Path()), startedFromBefore) << "the user's folder changed";

        // What the hotfix brings at the restart: the bus device, served by its driver.
        testbed::DeviceFixture devices;
        if (row.bBusComesUp) {
            const std::string bus = devices.Add({"PCI\\VEN_7E2D&DEV_5117&CC_0403"}, {}, testbed::SYSTEM_DEVICE_CLASS,
                                                "Telvoric test HD Audio bus");
            ASSERT_FALSE(bus.empty());
            ASSERT_TRUE(testbed::DeviceFixture::SetTextProperty(bus, SPDRP_SERVICE, busService.name));
        }

        DeleteFileA(log.c_str());
        ASSERT_TRUE(testbed::RestartPrefix());
        const std::vector<std::string> continued = testbed::ReadLogLines(log);
        ASSERT_FALSE(continued.empty()) << "the continuation did not run";
        EXPECT_TRUE(HasText(continued, copy)) << "the continuation is not the copy's run";
        EXPECT_TRUE(HasText(continued, "CreateMutex - I_AM_THE_ROOT_YOR")) << "the continuation is not the root";
        if (!row.bBusComesUp) {
            EXPECT_EQ(hotfixRuns.Lines().size(), 2u) << "the continuation did not run the hotfix again";
            ASSERT_TRUE(ContinuationValue(command)) << "no further continuation";
            EXPECT_EQ(ProgramOfCommand(command), copy) << command;
            EXPECT_TRUE(testbed::FileExists(copy)) << "the next continuation starts a missing program";
            EXPECT_TRUE(testbed::FileExists(copyFolder + "\\" + kBusHotfix))
                << "the next continuation's package is gone";
            EXPECT_FALSE(testbed::PendingRenamesName(copyFolder)) << "the copy is left to go at the next restart";
            testbed::RawDeleteValue(HKEY_LOCAL_MACHINE, REGKEY_RUNONCE_KEY, GetRunningProgramView(),
                                    RUNONCE_CONTINUE_VALUE);
            testbed::RemoveTreeWhenFree(copyFolder);
            continue;
        }
        EXPECT_EQ(hotfixRuns.Lines().size(), 1u) << "the continuation ran the hotfix again";
        EXPECT_FALSE(ContinuationValue(command)) << "a continuation is left: " << command;
        EXPECT_FALSE(testbed::FileExists(copyFolder + "\\" + kBusHotfix)) << "the copy's package stays";
        EXPECT_TRUE(!testbed::FileExists(copy) || testbed::PendingRenamesName(copy))
            << copy << " stays and is not left for the restart";
        EXPECT_TRUE(!testbed::FolderExists(copyFolder) || testbed::PendingRenamesName(copyFolder))
            << copyFolder << " stays and is not left for the restart";

        ASSERT_TRUE(testbed::RestartPrefix());
        EXPECT_FALSE(testbed::FileExists(copy)) << "the copy's program stays after the next restart";
        // Wine keeps a file's named stream (the copy's mark) as a file of its own beside it, which
        // outlives the file's deletion and so keeps the folder; on Windows the stream goes with its file.
        const std::vector<std::string> left = testbed::FilesBelow(copyFolder);
        EXPECT_TRUE(!testbed::FolderExists(copyFolder) ||
                    (left.size() == 1 && left[0].rfind("Setup.exe:", 0) == 0))
            << "the copy's folder stays after the next restart, holding: " << endtoend::Lines(left);
        testbed::RemoveTree(copyFolder);
    }
}
