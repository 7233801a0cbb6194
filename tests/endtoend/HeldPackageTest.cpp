// A package whose file another program holds open with delete access cannot hold its own file: it
// still knows from the file it runs from that it is a package, takes nothing from the folder it was
// started from (a library or setup INI planted there), and fails the run with a line that says why.
#include "testbed/RunLog.h"
#include "testbed/TestBed.h"
#include "testbed/TestPrograms.h"
#include "tests/endtoend/EndToEnd.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using endtoend::BuiltSetupExe;
using endtoend::HasText;

// The stand-in patch library writes its own path into the file this names while it is set.
struct PatchMarker {
    PatchMarker() { SetEnvironmentVariableA("STAND_IN_PATCH_MARKER", path.c_str()); }
    ~PatchMarker() { SetEnvironmentVariableA("STAND_IN_PATCH_MARKER", nullptr); }
    testbed::ScratchFolder folder{"marker"};
    const std::string path = folder / "patch.ran";
};

} // namespace

TEST(HeldPackage, APackageThatCannotHoldItsFileFailsAndTakesNothingFromItsFolder)
{
    testbed::ScratchFolder folder("heldpkg");
    CopyFileA(BuiltSetupExe().c_str(), (folder / "Setup.exe").c_str(), FALSE);
    ASSERT_TRUE(testbed::WriteTextFile(folder / "setup.ini",
                                       "[YORSetupCfg]\r\nSilent=1\r\n\r\n[INSTALL_PATH]\r\nWIN10-64=Win10-64\\Setup.exe\r\n"));
    CreateDirectoryA((folder / "Win10-64").c_str(), nullptr);
    ASSERT_TRUE(testbed::WriteTextFile(folder / "Win10-64\\tlvrtest.inf", "[Version]\r\nSignature=\"$Windows NT$\"\r\n"));
    long rc = -1;
    {
        endtoend::SetupRunLocks lock;
        rc = testbed::RunProgram("\"" + (folder / "Setup.exe") + "\" -COMPRESS -S", 120000, folder.Path());
    }
    const std::string bin = folder / "BIN";
    const std::string package = bin + "\\Setup.exe";
    ASSERT_TRUE(testbed::FileExists(package)) << rc;

    testbed::ScratchFolder elsewhere("victim");
    const std::string victim = elsewhere / "victim.txt";
    const std::string kVictimText = "a file the run has no business with\r\n";
    ASSERT_TRUE(testbed::WriteTextFile(victim, kVictimText));
    ASSERT_TRUE(testbed::CopyTestProgram("StandInPatch.dll", bin + "\\YORPTCH.DLL"));
    ASSERT_TRUE(testbed::WriteTextFile(bin + "\\setup.ini", "[Version]\r\nSignature = \"$CHICAGO$\"\r\n\r\n[YORSetupCfg]\r\n"
                                                            "COMMAND_LINE = -L=" + victim + "\r\n"));
    PatchMarker marker;

    // This test's process is the other program: it keeps the package open with delete access.
    HANDLE hHolder = CreateFileA(package.c_str(), GENERIC_READ | DELETE, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    ASSERT_NE(hHolder, INVALID_HANDLE_VALUE);
    std::vector<std::string> lines;
    {
        endtoend::SetupRunLocks lock;
        const std::string rootLog = endtoend::RunLogPath(endtoend::kInstallLogName);
        DeleteFileA(rootLog.c_str());
        rc = testbed::RunProgram("\"" + package + "\" -S", 120000, bin);
        lines = testbed::ReadLogLines(rootLog);
    }
    CloseHandle(hHolder);

    EXPECT_NE(rc & 1, 0) << rc;
    EXPECT_LT(rc, 7000) << "the library beside the package took the run over";
    EXPECT_FALSE(testbed::FileExists(marker.path)) << "the library beside the package was loaded";
    std::string text;
    EXPECT_TRUE(testbed::ReadTextFile(victim, text));
    EXPECT_EQ(text, kVictimText) << "the planted INI's log copy reached the file";
    EXPECT_TRUE(HasText(lines, "own file cannot be held")) << endtoend::Lines(lines);
    EXPECT_FALSE(HasText(lines, "CInstall::SelfExtractExtractMode")) << "the package was extracted by name";
}
