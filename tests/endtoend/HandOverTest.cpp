// The 32-bit road of an unpacked package on 64-bit Windows, started as a user would: the first
// program cannot install the device itself and hands it to the package's 64-bit build
// ("SETUP64.EXE", the x86_64 program), which installs it; the first program's review then sees
// the driver. The first program is the i686 build, or where only x86_64 code runs a test copy whose
// platform query says "32-bit on 64-bit".
#include "tests/endtoend/EndToEnd.h"

#include "testbed/DeviceFixture.h"
#include "testbed/RawRegistry.h"
#include "testbed/RunLog.h"
#include "testbed/TestBed.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using endtoend::HasText;
using endtoend::WinePath;

// The system's "MEDIA" setup class, the class of the package's driver.
const GUID kMediaClass = {0x4d36e96c, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};

#define HANDOVER_DEVICE_NAME "TLVR_HANDOVER_AUDIO"
#define HANDOVER_HARDWARE_ID "ROOT\\" HANDOVER_DEVICE_NAME
#define HANDOVER_DEVICE_DESC "Telvoric Hand-over Audio Device"

const char kSetupIni[] =
    "[Version]\r\nSignature=\"$Windows NT$\"\r\nDEVTYPE_YOR_INI_FILE=1\r\n\r\n"
    "[YORSetupCfg]\r\nFriendlyName=\"" HANDOVER_DEVICE_DESC "\"\r\nYORNAME=\"Telvoric Hand-over\"\r\nDisplayEULA=0\r\n\r\n"
    "[FileCfg]\r\nSetup32FileName=Setup.exe\r\nSetup64FileName=SETUP64.EXE\r\n\r\n"
    "[INSTALL_PATH]\r\nWIN10-64=Win10-64\\SETUP64.EXE\r\n";

const char kDriverInf[] =
    "[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=MEDIA\r\nClassGuid={4d36e96c-e325-11ce-bfc1-08002be10318}\r\n"
    "Provider=%Telvoric%\r\nDriverVer=03/01/2024,7.236.2.1\r\n\r\n"
    "[Manufacturer]\r\n%Telvoric%=Telvoric,NTamd64\r\n\r\n"
    "[Telvoric.NTamd64]\r\n%Desc%=HandOver_Install," HANDOVER_HARDWARE_ID "\r\n\r\n"
    "[HandOver_Install]\r\nAddReg=HandOver_AddReg\r\n\r\n"
    "[HandOver_Install.Services]\r\nAddService=,0x00000002\r\n\r\n"
    "[HandOver_AddReg]\r\nHKR,,HandOverDriverVersion,,\"7.236.2.1\"\r\n\r\n"
    "[Strings]\r\nTelvoric=\"Telvoric\"\r\nDesc=\"" HANDOVER_DEVICE_DESC "\"\r\n";

std::string Upper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return text;
}

// The first program beside the package's files, the 64-bit build as the Windows 10 folder's
// installer.
void PreparePackageFolder(const testbed::ScratchFolder& folder)
{
    const std::string sixtyFour = WinePath(SETUP64_EXE_PATH);
    ASSERT_TRUE(testbed::FileExists(sixtyFour)) << sixtyFour << ": build it with ./scripts/build.sh x86_64 program";
    ASSERT_TRUE(CopyFileA(WinePath(FIRST_SETUP_EXE_PATH).c_str(), (folder / "Setup.exe").c_str(), FALSE));
    ASSERT_TRUE(CreateDirectoryA((folder / "Win10-64").c_str(), nullptr));
    ASSERT_TRUE(CopyFileA(sixtyFour.c_str(), (folder / "Win10-64\\SETUP64.EXE").c_str(), FALSE));
    ASSERT_TRUE(testbed::WriteTextFile(folder / "setup.ini", kSetupIni));
    ASSERT_TRUE(testbed::WriteTextFile(folder / "Win10-64\\tlvrho.inf", kDriverInf));
}

// The package's driver on the device, as the 64-bit child wrote it.
void ExpectDriverInstalled(const std::string& instanceId)
{
    std::string driver;
    ASSERT_TRUE(testbed::RawGetString(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Enum\\" + instanceId,
                                      KEY_WOW64_64KEY, "Driver", driver))
        << "no driver on " << instanceId;
    std::string version;
    EXPECT_TRUE(testbed::RawGetString(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\Class\\" + driver,
                                      KEY_WOW64_64KEY, "HandOverDriverVersion", version));
    EXPECT_EQ(version, "7.236.2.1");
}

std::string ExtractionFolder()
{
    char szWindows[MAX_PATH] = {};
    GetWindowsDirectoryA(szWindows, MAX_PATH);
    return std::string(szWindows) + "\\Tlvr\\yor_self_extract_path";
}

} // namespace

TEST(HandOverEndToEnd, UnpackedPackageIsInstalledByIts64BitBuildAndTheFirstProgramSeesTheDriver)
{
    testbed::ScratchFolder folder("ho64");
    PreparePackageFolder(folder);
    if (HasFatalFailure())
        return;
    testbed::DeviceFixture devices;
    const std::string instanceId =
        devices.Add({HANDOVER_HARDWARE_ID}, {}, kMediaClass, HANDOVER_DEVICE_DESC, HANDOVER_DEVICE_NAME);
    ASSERT_FALSE(instanceId.empty());
    long rc = -1;
    std::vector<std::string> lines, childLines;
    {
        endtoend::SetupRunLocks lock;
        rc = testbed::RunProgram("\"" + (folder / "Setup.exe") + "\" -S", 280000, folder.Path());
        lines = testbed::ReadLogLines(endtoend::RunLogPath(endtoend::kInstallLogName));
        childLines = testbed::ReadLogLines(endtoend::RunLogPath("YOR_INSTALL.SETUP64EXE.LOG", folder / "Win10-64"));
    }
    EXPECT_EQ(rc, 0);
    ExpectDriverInstalled(instanceId);
    // The first program handed over once and reviewed the child's install.
    EXPECT_TRUE(HasText(lines, "EXIT:  CInstall::InstallViaOSFolderSetup : bRetVal = 1"));
    EXPECT_TRUE(HasText(lines, "EXIT:  CInstall :: ReviewInstallCompletionStatus : bRetVal = 1"));
    // The child installed in its own process: no further hand-over.
    EXPECT_FALSE(childLines.empty()) << "the 64-bit child left no log";
    EXPECT_FALSE(HasText(childLines, "CSetupApp::SpawnAnotherYOR")) << "the child handed over again";
}

TEST(HandOverEndToEnd, PackedPackageHandsItsInstallToThe64BitBuildAndRemovesTheExtraction)
{
    testbed::ScratchFolder folder("hop64");
    PreparePackageFolder(folder);
    if (HasFatalFailure())
        return;
    long rc = -1;
    {
        endtoend::SetupRunLocks lock;
        rc = testbed::RunProgram("\"" + (folder / "Setup.exe") + "\" -COMPRESS -S", 180000, folder.Path());
    }
    ASSERT_EQ(rc, 0) << "the package was not built";
    ASSERT_TRUE(testbed::FileExists(folder / "BIN\\Setup.exe"));
    testbed::DeviceFixture devices;
    const std::string instanceId =
        devices.Add({HANDOVER_HARDWARE_ID}, {}, kMediaClass, HANDOVER_DEVICE_DESC, HANDOVER_DEVICE_NAME);
    ASSERT_FALSE(instanceId.empty());
    std::vector<std::string> lines;
    {
        endtoend::SetupRunLocks lock;
        rc = testbed::RunProgram("\"" + (folder / "BIN\\Setup.exe") + "\" -S", 280000, folder / "BIN");
        lines = testbed::ReadLogLines(endtoend::RunLogPath(endtoend::kInstallLogName));
    }
    EXPECT_EQ(rc, 0);
    ExpectDriverInstalled(instanceId);
    bool bChosen = false;
    for (const std::string& line : lines)
        bChosen = bChosen || Upper(testbed::LogText(line)).find("WIN10-64\\SETUP64.EXE, BFOUNDFILE = 1") != std::string::npos;
    EXPECT_TRUE(bChosen) << "the 64-bit build was not the one chosen";
    EXPECT_TRUE(HasText(lines, "EXIT:  CInstall :: InstallExtractInstall : bRetVal = 1"));
    EXPECT_FALSE(testbed::FileExists(ExtractionFolder() + "\\setup.ini")) << "the extraction goes after the hand-over";
}
