// The program as a user starts it: a copy of Setup.exe in a folder of its own, run silently.
#include "tests/endtoend/EndToEnd.h"
#include "testbed/RawRegistry.h"
#include "testbed/RunLog.h"
#include "testbed/TestBed.h"

#include <sddl.h>

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>

namespace {

using endtoend::BuiltSetupExe;
using endtoend::HasText;

// A product code of its own for each test; without dashes, which would end the switch's value.
std::string ProductCode()
{
    std::string code = testbed::UniqueName("TelvoricE2E");
    // std::remove only shifts the kept characters forward and returns the new end; erase then cuts
    // off the leftover tail, so "a-b-c" becomes "abc".
    code.erase(std::remove(code.begin(), code.end(), '-'), code.end());
    return code;
}

// Drops leading spaces only. Text that is empty or all spaces gives an empty string, because
// substr with npos as its start would throw.
std::string Trimmed(const std::string& text)
{
    size_t start = text.find_first_not_of(' ');
    return start == std::string::npos ? std::string() : text.substr(start);
}

} // namespace

TEST(ProgramStart, SilentRootRunLogsItsStartAndFailsWithoutADevice)
{
    testbed::ScratchFolder folder("e2e");
    ASSERT_TRUE(CopyFileA(BuiltSetupExe().c_str(), (folder / "Setup.exe").c_str(), FALSE));

    long rc;
    std::vector<std::string> lines;
    {
        // The lock's scope takes in both the run and the reading of its log; the checks after it
        // work on the copied lines.
        endtoend::SetupRunLocks lock;
        // The quotes keep the program path one argument even when the scratch folder's path holds
        // spaces.
        rc = testbed::RunProgram("\"" + (folder / "Setup.exe") + "\" -S", 60000, folder.Path());
        lines = testbed::ReadLogLines(endtoend::RunLogPath(endtoend::kInstallLogName));
    }
    EXPECT_EQ(rc, 1) << "an install that cannot run must not report success";

    // Fatal, because lines.back() below is undefined on an empty log.
    ASSERT_GE(lines.size(), 4u);
    for (const auto& line : lines)
        EXPECT_TRUE(testbed::HasLogHead(line)) << line;
    EXPECT_TRUE(HasText(lines, "ENTRY: CSetupApp::RunSetupApp : GYOR Audio Build v7.236.1.1"));
    EXPECT_TRUE(HasText(lines, "Version = V7.236.1.1"));
    EXPECT_TRUE(HasText(lines, "OS Platform = OS_WIN10-"));
    EXPECT_TRUE(HasText(lines, "CreateMutex - I_AM_THE_ROOT_YOR"));
    EXPECT_TRUE(HasText(lines, "CreateMutex - I_AM_THE_ROOT_YOR_WITH_NO_RQI_RUNNING"));
    EXPECT_TRUE(HasText(lines, "CSetupApp::GetSetupModeInfo : csCmdLine = -S"));
    EXPECT_TRUE(HasText(lines, "CInstall :: SetupInstallEnviroment : m_kDeviceDataList.GetCount() = 0"));
    EXPECT_TRUE(HasText(lines, "CSetupApp::SetupRetVal : m_SetupParms.nRetVal = 1"));
    // Only the indentation in front is cut, so the two spaces after "EXIT:" still have to match.
    EXPECT_EQ(Trimmed(testbed::LogText(lines.back())), "EXIT:  CSetupApp::ExitInstance()");
}

TEST(ProgramStart, InstanceStartedWhileARootRunsIsAChild)
{
    testbed::ScratchFolder folder("e2e");
    ASSERT_TRUE(CopyFileA(BuiltSetupExe().c_str(), (folder / "Setup.exe").c_str(), FALSE));
    long rc;
    std::vector<std::string> lines;
    {
        endtoend::SetupRunLocks lock;
        // Stands for the root of the same setup, with the access list the program gives it.
        PSECURITY_DESCRIPTOR pSD = nullptr;
        // Grants full mutex access (0x001F0001) to SYSTEM and the administrators, and to everyone
        // only READ_CONTROL with SYNCHRONIZE (0x00020000 + 0x00100000 = 0x00120000).
        ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA(
            "D:(A;;0x001F0001;;;SY)(A;;0x001F0001;;;BA)(A;;0x00120000;;;WD)", SDDL_REVISION_1, &pSD, nullptr));
        SECURITY_ATTRIBUTES sa = {sizeof(sa), pSD, FALSE};
        // Created unowned: the test holds just a handle, which keeps the name in existence. The
        // Global prefix makes the name visible from every session.
        HANDLE hRoot = CreateMutexA(&sa, FALSE, "Global\\I_AM_THE_ROOT_YOR");
        // The conversion call allocated the descriptor, so LocalFree has to release it; the mutex
        // no longer needs it once created.
        LocalFree(pSD);
        ASSERT_NE(hRoot, (HANDLE)NULL);
        rc = testbed::RunProgram("\"" + (folder / "Setup.exe") + "\" -S", 60000, folder.Path());
        // Closed only after the run has ended: when the last handle goes the name goes too, and a
        // program started then would find no root.
        CloseHandle(hRoot);
        // A child logs in a sub-folder of its own.
        lines = testbed::ReadLogLines(endtoend::RunLogPath(endtoend::kInstallLogName, folder.Path()));
    }
    // An empty log would let the absence checks below pass without proving anything.
    ASSERT_FALSE(lines.empty());
    EXPECT_FALSE(HasText(lines, "CreateMutex - I_AM_THE_ROOT_YOR"));
    for (const auto& line : lines)
        EXPECT_EQ(line.find("Untrusted Mutex"), std::string::npos) << line;
    // A child reports its raw bits to the parent: here the no-device bit.
    EXPECT_EQ(rc, 2);
    EXPECT_FALSE(HasText(lines, "m_SetupParms.nRetVal = CSetupMUP"));
}

TEST(ProgramStart, InstallShieldCallerFindsTheExitCodeUnderTheParameterKey)
{
    testbed::ScratchFolder folder("e2e");
    ASSERT_TRUE(CopyFileA(BuiltSetupExe().c_str(), (folder / "Setup.exe").c_str(), FALSE));
    std::string code = ProductCode();
    std::string key = "Software\\" + code;
    long rc;
    std::vector<std::string> lines;
    {
        endtoend::SetupRunLocks lock;
        rc = testbed::RunProgram("\"" + (folder / "Setup.exe") + "\" -S -CBIS -PRODCODE=" + code, 60000,
                                 folder.Path());
        lines = testbed::ReadLogLines(endtoend::RunLogPath(endtoend::kInstallLogName));
    }
    EXPECT_EQ(rc, 1);
    DWORD type = 0;
    std::string data;
    // The outcome is kept in found, type and data so that the key can be deleted before the first
    // fatal check; a failing ASSERT would otherwise leave it in the registry.
    bool found = testbed::RawGetValue(HKEY_LOCAL_MACHINE, key, KEY_WOW64_64KEY, "ExitCode", type, data);
    testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, key, KEY_WOW64_64KEY);
    ASSERT_TRUE(found) << "ExitCode under HKLM\\" << key;
    ASSERT_EQ(type, (DWORD)REG_DWORD);
    // Fatal, because the next line reads four bytes through a DWORD pointer.
    ASSERT_EQ(data.size(), 4u);
    EXPECT_EQ(*reinterpret_cast<const DWORD*>(data.data()), 1u);

    EXPECT_TRUE(HasText(lines, "CALLED_BY_INSTALLSHIELD"));
    EXPECT_TRUE(HasText(lines, "Write to registy ExitCode = 1"));
}

TEST(ProgramStart, PlainRunLeavesNoExitCodeValue)
{
    testbed::ScratchFolder folder("e2e");
    ASSERT_TRUE(CopyFileA(BuiltSetupExe().c_str(), (folder / "Setup.exe").c_str(), FALSE));
    std::string code = ProductCode();
    std::string key = "Software\\" + code;
    // An earlier InstallShield run's value: a run for anyone else removes it with its key.
    ASSERT_TRUE(testbed::RawSetDword(HKEY_LOCAL_MACHINE, key, KEY_WOW64_64KEY, "ExitCode", 0));
    {
        endtoend::SetupRunLocks lock;
        // The InstallShield test's command line without -CBIS. The exit code is ignored, since
        // only the fate of the key matters here.
        testbed::RunProgram("\"" + (folder / "Setup.exe") + "\" -S -PRODCODE=" + code, 60000, folder.Path());
    }
    // Asked before the deletion below, which would otherwise make the check pass whatever the
    // program did.
    bool exists = testbed::RawKeyExists(HKEY_LOCAL_MACHINE, key, KEY_WOW64_64KEY);
    testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, key, KEY_WOW64_64KEY);
    EXPECT_FALSE(exists);
}

TEST(ProgramStart, CleanUpRunReachesTheInstallEngine)
{
    testbed::ScratchFolder folder("e2e");
    ASSERT_TRUE(CopyFileA(BuiltSetupExe().c_str(), (folder / "Setup.exe").c_str(), FALSE));
    long rc;
    std::vector<std::string> lines;
    {
        endtoend::SetupRunLocks lock;
        // A run that does not install logs beside the uninstall logs.
        std::string path = endtoend::RunLogPath("YOR_CLEAN_UP.LOG");
        // The 15 characters replaced are the folder name with both its backslashes. If the path
        // lacked that folder, find would give npos and replace would throw instead of letting
        // another log be read.
        path.replace(path.find("\\InstallerLogs\\"), 15, "\\UninstallerLogs\\");
        // Removes an earlier run's log so that the lines read belong to this run; the result is
        // ignored because there may be none.
        DeleteFileA(path.c_str());
        rc = testbed::RunProgram("\"" + (folder / "Setup.exe") + "\" -CLEAN_UP_AFTER_CRASH -L2", 60000, folder.Path());
        lines = testbed::ReadLogLines(path);
    }
    EXPECT_EQ(rc, 0);
    // These two lines also show that the log was really read, which the absence checks below rely
    // on.
    EXPECT_TRUE(HasText(lines, "ENTRY: CInstall::CleanUpAfterCrash"));
    EXPECT_TRUE(HasText(lines, "EXIT:  CInstall::CleanUpAfterCrash"));
    // The special run does its one job: no normal run, no install step.
    EXPECT_FALSE(HasText(lines, "ENTRY: CSetupApp::RunSetupApp : GYOR Audio Build"));
    EXPECT_FALSE(HasText(lines, "no install engine is registered"));
}
