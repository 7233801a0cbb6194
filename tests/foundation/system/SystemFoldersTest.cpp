/*
 * Checks the functions that tell where the program and the Windows folders lie. The answers about
 * the program depend on where its file is, so the test copies its own executable into chosen
 * folders and starts it there. SystemFoldersInCopy does the checking inside the copy; it learns
 * its folder and the expected answer from two environment variables, and the starting test judges
 * it by exit code and output. The remaining tests call the functions directly with paths or
 * buffers.
 */
#include "foundation/system/SystemFolders.h"

#include "testbed/TestBed.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <string>

namespace {

// The blank in the name makes the copy startable only through a quoted path.
const char kCopyName[] = "Setup Copy.exe";
const char kEnvFolder[] = "TESTBED_COPY_FOLDER";
const char kEnvInstalled[] = "TESTBED_COPY_INSTALLED";

std::string ThisProgram()
{
    char szPath[MAX_PATH];
    DWORD cch = GetModuleFileNameA(NULL, szPath, MAX_PATH);
    // The returned length does not count the terminating zero, so it is the length of the string.
    return std::string(szPath, cch);
}

// Sets an environment variable for the programs this test starts, and removes it again.
class ScopedEnv {
public:
    ScopedEnv(const char* pszName, const std::string& value) : m_name(pszName)
    {
        // A child process gets its environment when it is created, so the object has to exist
        // before the copy is started.
        SetEnvironmentVariableA(pszName, value.c_str());
    }
    // A NULL value deletes the variable; a value it had before is not put back.
    ~ScopedEnv() { SetEnvironmentVariableA(m_name.c_str(), NULL); }

private:
    std::string m_name;
};

} // namespace

// Runs only inside a copy of this program that the test below starts in a chosen folder.
TEST(SystemFoldersInCopy, ReportsWhereItRuns)
{
    const char* pszFolder = getenv(kEnvFolder);
    const char* pszInstalled = getenv(kEnvInstalled);
    // In an ordinary run of the whole program the variables are missing, and the test is skipped
    // instead of failing.
    if (pszFolder == NULL || pszInstalled == NULL) {
        GTEST_SKIP() << "runs only in a copy started by SystemFolders.CopiesReportTheirOwnLocation";
    }
    std::string folder(pszFolder);

    char szPath[MAX_PATH];
    // With FALSE the folder ends in a backslash, with TRUE it does not.
    ASSERT_TRUE(GetModuleFolder(szPath, FALSE));
    EXPECT_EQ(std::string(szPath), folder + "\\");
    ASSERT_TRUE(GetModuleFolder(szPath, TRUE));
    EXPECT_EQ(std::string(szPath), folder);
    ASSERT_TRUE(GetModuleFileNameOnly(szPath));
    EXPECT_STREQ(szPath, kCopyName);
    EXPECT_EQ(IsRunFromInstalledFolder(), atoi(pszInstalled) != 0);
}

TEST(SystemFolders, CopiesReportTheirOwnLocation)
{
    // The 64-bit view's Program Files folder is also the start of the 32-bit one's path, so both
    // install locations count; the maker's name alone, outside Program Files, does not.
    testbed::ScratchFolder scratch("copies");
    struct Row { std::string folderStart; BOOL installed; };
    // Each start is completed by a unique name, for example "C:\\Program Files\\Telvoric " plus
    // that name, so the maker only has to begin the folder name, in any letter case.
    const Row rows[] = {
        {"C:\\Program Files\\Telvoric ", TRUE},
        {"C:\\Program Files (x86)\\haldimere-", TRUE},
        {"C:\\Program Files\\Acme ", FALSE},
        {scratch / "Telvoric ", FALSE},
    };
    for (const Row& row : rows) {
        std::string folder = row.folderStart + testbed::UniqueName("c");
        ASSERT_TRUE(CreateDirectoryA(folder.c_str(), NULL)) << folder;
        std::string copy = folder + "\\" + kCopyName;
        // The last argument makes the copy fail if the file exists, so an old copy is not run by
        // mistake.
        ASSERT_TRUE(CopyFileA(ThisProgram().c_str(), copy.c_str(), TRUE)) << copy;

        std::string output;
        long exitCode;
        {
            // The block ends right after the run, so the variables are gone before the next row
            // sets its own.
            ScopedEnv envFolder(kEnvFolder, folder);
            ScopedEnv envInstalled(kEnvInstalled, row.installed ? "1" : "0");
            // The filter is essential: without it the copy would also run the test below and start
            // further copies of itself.
            exitCode = testbed::RunCapture("\"" + copy + "\" --gtest_filter=SystemFoldersInCopy.*", output);
        }
        // Most of the folders lie outside the scratch folder, so they have to be removed here.
        testbed::RemoveTreeWhenFree(folder);
        EXPECT_EQ(exitCode, 0) << folder << "\n" << output;
        // A skipped test also ends with exit code 0; only the OK line proves that the checks ran
        // in the copy.
        EXPECT_NE(output.find("[       OK ] SystemFoldersInCopy.ReportsWhereItRuns"), std::string::npos)
            << folder << "\n" << output;
        EXPECT_FALSE(testbed::FolderExists(folder)) << folder;
    }
}

TEST(SystemFolders, InstalledFolderPathNeedsProgramFilesAndTheMaker)
{
    struct Row { const char* modulePath; const char* programFiles; BOOL installed; };
    // The Program Files text is matched as the start of the path without regard to case, which is
    // how the "(x86)" folder passes. Another drive fails even with the right folder names, and an
    // empty Program Files path matches nothing, although it is formally the start of every path.
    const Row rows[] = {
        {"C:\\Program Files\\Telvoric\\Audio\\Setup.exe", "C:\\Program Files", TRUE},
        {"c:\\program files (x86)\\TELVORIC\\Setup.exe", "C:\\Program Files", TRUE},
        {"C:\\Program Files\\Haldimere Audio\\Setup.exe", "C:\\Program Files", TRUE},
        {"C:\\Program Files\\Acme\\Setup.exe", "C:\\Program Files", FALSE},
        {"C:\\Temp\\Telvoric\\Setup.exe", "C:\\Program Files", FALSE},
        {"D:\\Program Files\\Telvoric\\Setup.exe", "C:\\Program Files", FALSE},
        {"C:\\Telvoric\\Setup.exe", "", FALSE},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(IsInstalledFolderPath(row.modulePath, row.programFiles), row.installed)
            << row.modulePath << " under \"" << row.programFiles << "\"";
    }
}

TEST(SystemFolders, WindowsTempFolderEndsInBackslashAndExists)
{
    std::string expected = testbed::WindowsFolder() + "\\TEMP\\";
    char szPath[MAX_PATH];
    ASSERT_TRUE(GetWindowsTempFolder(szPath, MAX_PATH, TRUE));
    EXPECT_EQ(std::string(szPath), expected);
    EXPECT_TRUE(testbed::FolderExists(szPath));

    // One character short: nothing is written.
    char szSmall[MAX_PATH];
    // The size passed below leaves out the terminating zero: "C:\\windows\\TEMP\\" has 16
    // characters and needs 17, but 16 are offered.
    strcpy(szSmall, "unchanged");
    EXPECT_FALSE(GetWindowsTempFolder(szSmall, static_cast<DWORD>(expected.size()), FALSE));
    EXPECT_STREQ(szSmall, "unchanged");
}

TEST(SystemFolders, WindowsDriveIsTheWindowsFolderRoot)
{
    std::string windows = testbed::WindowsFolder();
    // Takes everything up to and including the first backslash, so "C:\\windows" gives "C:\\". The
    // length check stops the test if the Windows folder does not begin with a drive letter.
    std::string expected = windows.substr(0, windows.find('\\') + 1);
    ASSERT_EQ(expected.size(), 3u) << windows;

    char szDrive[MAX_PATH];
    // Four is the smallest size that works: three characters and the terminating zero. With three
    // the call fails and leaves the buffer alone.
    ASSERT_TRUE(GetWindowsDrive(szDrive, 4));
    EXPECT_EQ(std::string(szDrive), expected);

    strcpy(szDrive, "unchanged");
    EXPECT_FALSE(GetWindowsDrive(szDrive, 3));
    EXPECT_STREQ(szDrive, "unchanged");
}
