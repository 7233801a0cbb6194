// The package road: a prepared folder packed with "-COMPRESS" into BIN\Setup.exe, and that package
// started as a user would, to extract itself or to run.
#include "tests/endtoend/EndToEnd.h"
#include "testbed/RunLog.h"
#include "testbed/TestBed.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>

namespace {

using endtoend::BuiltSetupExe;
using endtoend::HasText;

// The payload beside the program, by path below the folder.
const std::map<std::string, std::string> kPayload = {
    {"setup.ini", "[YORSetupCfg]\r\nSilent=1\r\n\r\n[INSTALL_PATH]\r\nWIN10-64=Win10-64\\Setup.exe\r\n"},
    {"Release Notes.txt", "First release.\r\n"},
    {"Win10-64\\tlvrtest.inf", "[Version]\r\nSignature=\"$Windows NT$\"\r\n"},
    {"Win10-64\\deep\\er\\blob.bin", std::string(200000, 'x') + "end"},
};

// A folder holding Setup.exe and the payload, packed with -COMPRESS; the package's path.
std::string BuildPackage(const testbed::ScratchFolder& folder, long& rc,
                         std::vector<std::string>* pBuildLog = nullptr)
{
    CopyFileA(BuiltSetupExe().c_str(), (folder / "Setup.exe").c_str(), FALSE);
    CreateDirectoryA((folder / "Win10-64").c_str(), nullptr);
    CreateDirectoryA((folder / "Win10-64\\deep").c_str(), nullptr);
    CreateDirectoryA((folder / "Win10-64\\deep\\er").c_str(), nullptr);
    for (const auto& file : kPayload)
        testbed::WriteTextFile(folder / file.first, file.second);
    endtoend::SetupRunLocks lock;
    rc = testbed::RunProgram("\"" + (folder / "Setup.exe") + "\" -COMPRESS", 120000, folder.Path());
    if (pBuildLog)
        *pBuildLog = testbed::ReadLogLines(endtoend::RunLogPath(endtoend::kInstallLogName));
    return folder / "BIN\\Setup.exe";
}

std::string ExtractionFolder()
{
    char szWindows[MAX_PATH] = {};
    GetWindowsDirectoryA(szWindows, MAX_PATH);
    return std::string(szWindows) + "\\Tlvr\\yor_self_extract_path";
}

void ExpectPayloadIn(const std::string& folder)
{
    for (const auto& file : kPayload) {
        std::string text;
        EXPECT_TRUE(testbed::ReadTextFile(folder + "\\" + file.first, text)) << file.first;
        EXPECT_EQ(text, file.second) << file.first;
    }
    EXPECT_TRUE(testbed::FileExists(folder + "\\Setup.exe"));
}

} // namespace

TEST(Package, CompressPacksTheFolderAndExtractSwitchUnpacksItWhereAsked)
{
    testbed::ScratchFolder folder("pkg");
    long rc = -1;
    std::vector<std::string> buildLog;
    std::string package = BuildPackage(folder, rc, &buildLog);
    EXPECT_EQ(rc, 0);
    ASSERT_TRUE(testbed::FileExists(package));
    EXPECT_TRUE(HasText(buildLog, "EXIT:  CSelfExtractor::Create : SUCCESS"));

    // A copy elsewhere, started the way a user would; the target has a blank in its name.
    testbed::ScratchFolder run("pkgrun");
    ASSERT_TRUE(CopyFileA(package.c_str(), (run / "Setup.exe").c_str(), FALSE));
    std::string target = run / "Out Folder";
    std::vector<std::string> lines;
    {
        endtoend::SetupRunLocks lock;
        rc = testbed::RunProgram("\"" + (run / "Setup.exe") + "\" -S -EXTRACT=\"" + target + "\"", 120000,
                                 run.Path());
        lines = testbed::ReadLogLines(endtoend::RunLogPath(endtoend::kInstallLogName));
    }
    EXPECT_EQ(rc, 0);
    ExpectPayloadIn(target);
    EXPECT_FALSE(testbed::FolderExists(target + "\\BIN")) << "the package must not carry its own output";
    EXPECT_TRUE(HasText(lines, "EXIT:  CInstall::SelfExtractExtractMode : bRetVal = 1"));
    EXPECT_FALSE(HasText(lines, "the install engine is not available")) << "extract-only installs nothing";
}

// The package names no installer for this Windows that it carries, so the configured setup name
// ("Setup.exe", the packed program itself) is the inner installer; it finds no device.
TEST(Package, SilentStartHandsOverToTheInnerInstallerAndRemovesTheExtraction)
{
    testbed::ScratchFolder folder("pkg");
    long rc = -1;
    std::string package = BuildPackage(folder, rc);
    ASSERT_TRUE(testbed::FileExists(package));
    std::vector<std::string> lines;
    std::vector<std::string> childLines;
    {
        endtoend::SetupRunLocks lock;
        rc = testbed::RunProgram("\"" + package + "\" -S", 120000, folder / "BIN");
        lines = testbed::ReadLogLines(endtoend::RunLogPath(endtoend::kInstallLogName));
        childLines = testbed::ReadLogLines(endtoend::RunLogPath(endtoend::kInstallLogName, ExtractionFolder()));
    }
    EXPECT_NE(rc, 0) << "an install that found no device must not report success";
    EXPECT_TRUE(HasText(lines, "EXIT:  CInstall::SelfExtractExtractMode : bRetVal = 1"));
    EXPECT_TRUE(HasText(lines, "yor_self_extract_path\\SETUP.EXE, bFoundFile = 1"));
    EXPECT_TRUE(HasText(lines, "EXIT:  CInstall :: InstallExtractInstall : bRetVal = 1"));
    EXPECT_TRUE(HasText(childLines, "CSetupApp::GetSetupModeInfo : csCmdLine =")) << "the inner installer ran";
    EXPECT_FALSE(testbed::FileExists(ExtractionFolder() + "\\setup.ini")) << "the extraction goes after the hand-over";
}

TEST(Package, DamagedPackageFailsAndCopiesNothing)
{
    testbed::ScratchFolder folder("pkg");
    long rc = -1;
    std::string package = BuildPackage(folder, rc);
    ASSERT_TRUE(testbed::FileExists(package));

    // Flip bytes in the compressed streams, just past the program image.
    WIN32_FILE_ATTRIBUTE_DATA program = {};
    ASSERT_TRUE(GetFileAttributesExA((folder / "Setup.exe").c_str(), GetFileExInfoStandard, &program));
    {
        std::fstream file(package, std::ios::in | std::ios::out | std::ios::binary);
        ASSERT_TRUE(file.good());
        for (std::streamoff offset : {40, 400, 4000, 40000}) {
            file.seekg(program.nFileSizeLow + offset);
            char byte = 0;
            file.read(&byte, 1);
            file.seekp(program.nFileSizeLow + offset);
            byte = static_cast<char>(byte ^ 0x5A);
            file.write(&byte, 1);
        }
    }
    std::string target = folder / "Out";
    std::vector<std::string> lines;
    {
        endtoend::SetupRunLocks lock;
        rc = testbed::RunProgram("\"" + package + "\" -S -EXTRACT=\"" + target + "\"", 120000, folder / "BIN");
        lines = testbed::ReadLogLines(endtoend::RunLogPath(endtoend::kInstallLogName));
    }
    EXPECT_EQ(rc, 1);
    EXPECT_FALSE(testbed::FolderExists(target)) << "a failed extraction copies nothing on";
    EXPECT_TRUE(HasText(lines, "EXIT:  CInstall::SelfExtractExtractMode : bRetVal = 0"));
}
