// A run from a copy of the program's own file: the copy is made from the held file (not from its
// path), lies in a fresh folder of the Windows temporary folder named after the program's folder,
// gets the arguments, hands back its exit code, and goes with its folder once it has ended.
#include "app/run/AdminOnlyCopyRun.h"
#include "foundation/core/OwnedHandles.h"
#include "testbed/TestBed.h"
#include "testbed/TestPrograms.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string CopyRunUpper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return text;
}

// The started programs note their command lines in this file while it is set.
struct CopyRunStartNote {
    CopyRunStartNote() { SetEnvironmentVariableA("TESTBED_VICTIM_STARTED", path.c_str()); }
    ~CopyRunStartNote() { SetEnvironmentVariableA("TESTBED_VICTIM_STARTED", nullptr); }
    testbed::ScratchFolder folder{"note"};
    const std::string path = folder / "started.txt";
};

} // namespace

TEST(AdminOnlyCopyRun, TheHeldFileRunsFromAFreshFolderOfTheWindowsTempFolderAndGoesAfterwards)
{
    // The path names a download folder that holds no such file: only the held file can be copied.
    const std::string folderName = testbed::UniqueName("Downloads");
    const std::string program = "C:\\" + folderName + "\\Setup.exe";
    CKernelHandle hOwn(CreateFileA(testbed::TestProgramPath("Victim.exe").c_str(), GENERIC_READ, FILE_SHARE_READ,
                                   nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(hOwn.IsValid());
    CopyRunStartNote note;
    DWORD dwExitCode = 0;
    EXPECT_TRUE(RunFromAdminOnlyCopy(hOwn.Get(), program.c_str(), "-exit 7 -sleep 1", &dwExitCode));
    EXPECT_EQ(dwExitCode, 7u);

    std::string started;
    ASSERT_TRUE(testbed::ReadTextFile(note.path, started)) << "the copy did not run";
    const std::string prefix = "\"" + CopyRunUpper(testbed::WindowsFolder() + "\\Temp\\" + folderName + ".");
    EXPECT_EQ(CopyRunUpper(started).rfind(prefix, 0), 0u) << started;
    const size_t close = started.find('"', 1);
    ASSERT_NE(close, std::string::npos) << started;
    const std::string copy = started.substr(1, close - 1);
    EXPECT_EQ(CopyRunUpper(copy.substr(copy.find_last_of('\\'))), "\\SETUP.EXE") << copy;
    EXPECT_EQ(started.substr(close + 1), " -exit 7 -sleep 1\r\n");
    const std::string copyFolder = copy.substr(0, copy.find_last_of('\\'));
    EXPECT_FALSE(testbed::FolderExists(copyFolder)) << "the copy's folder stays";
    testbed::RemoveTree(copyFolder);
}

TEST(AdminOnlyCopyRun, WithoutAHeldFileNothingRuns)
{
    CopyRunStartNote note;
    DWORD dwExitCode = 5;
    EXPECT_FALSE(RunFromAdminOnlyCopy(nullptr, "C:\\Downloads\\Setup.exe", "-exit 7", &dwExitCode));
    EXPECT_EQ(dwExitCode, 5u);
    EXPECT_FALSE(testbed::FileExists(note.path));
}

// The path a copy stands in for comes down in the environment, which anyone who starts a program
// sets: it counts only for a program in a folder of its own directly in the Windows temporary
// folder, and it is taken away in every case.
TEST(AdminOnlyCopyRun, TheStartedAsPathCountsOnlyForAProgramWhereCopiesAreMade)
{
    const std::string temp = testbed::WindowsFolder() + "\\Temp\\";
    const struct {
        const char* pszName;
        std::string program;
        bool bCounts;
    } rows[] = {
        {"a copy's place", temp + "Downloads.1\\Setup.exe", true},
        {"the upper-case form of that place", CopyRunUpper(temp) + "DOWNLOADS.1\\SETUP.EXE", true},
        {"the temporary folder itself", temp + "Setup.exe", false},
        {"a folder below a copy's place", temp + "Downloads.1\\Sub\\Setup.exe", false},
        {"a program in the Windows folder", testbed::WindowsFolder() + "\\Setup.exe", false},
    };
    for (const auto& row : rows) {
        SetEnvironmentVariableA("YOR_STARTED_AS", "C:\\Users\\Someone\\Downloads\\Setup.exe");
        const CString csOrigin = TakeAdminOnlyCopyOrigin(row.program.c_str());
        EXPECT_EQ(std::string(csOrigin.GetString()), row.bCounts ? "C:\\Users\\Someone\\Downloads\\Setup.exe" : "")
            << row.pszName;
        char szLeft[8] = {};
        EXPECT_EQ(GetEnvironmentVariableA("YOR_STARTED_AS", szLeft, sizeof szLeft), 0u) << row.pszName;
    }
}
