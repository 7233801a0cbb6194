// The program as a user starts it: a copy of Setup.exe in a folder of its own.
#include "testbed/RunLog.h"
#include "testbed/TestBed.h"

#include <gtest/gtest.h>

namespace {

// The build's Setup.exe as Wine sees it (the Linux file system is drive Z:).
std::string BuiltSetupExe()
{
    std::string path = "Z:" + std::string(SETUP_EXE_PATH);
    for (char& c : path)
        if (c == '/')
            c = '\\';
    return path;
}

} // namespace

TEST(ProgramStart, RunsAndLeavesItsLogBesideTheProgram)
{
    testbed::ScratchFolder folder("e2e");
    ASSERT_TRUE(CopyFileA(BuiltSetupExe().c_str(), (folder / "Setup.exe").c_str(), FALSE));

    long rc = testbed::RunProgram("\"" + (folder / "Setup.exe") + "\" -S", 60000, folder.Path());
    EXPECT_EQ(rc, 0);

    auto lines = testbed::ReadLogLines(folder / "YOR_INSTALL.Setupexe.LOG");
    ASSERT_GE(lines.size(), 2u);
    for (const auto& line : lines)
        EXPECT_TRUE(testbed::HasLogHead(line)) << line;
    EXPECT_EQ(testbed::LogText(lines.front()), "  ENTRY: SetupMain : pszCmdLine = -S");
    EXPECT_EQ(testbed::LogText(lines.back()), "  EXIT:  SetupMain : nExitCode = 0");
}
