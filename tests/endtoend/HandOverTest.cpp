// The 32-bit road of an unpacked package on 64-bit Windows, started as a user would: the first
// program cannot install the device itself and hands it to the package's 64-bit build
// ("SETUP64.EXE", the x86_64 program), which installs it; the first program's review then sees
// the driver. The first program is the i686 build, or where only x86_64 code runs a test copy whose
// platform query says "32-bit on 64-bit". A package whose "SETUP64.EXE" is a 32-bit program is
// refused before anything is started.
#include "tests/endtoend/EndToEnd.h"

#include "foundation/setup/RetValBits.h"
#include "testbed/DeviceFixture.h"
#include "testbed/HelperPrograms.h"
#include "testbed/PackageCopies.h"
#include "testbed/RawRegistry.h"
#include "testbed/RunLog.h"
#include "testbed/TestBed.h"
#include "testbed/TestPrograms.h"

#include <gtest/gtest.h>

#include <set>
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

// The package's setup INI without an OS folder: the location comes from the command line or the
// package folder.
const char kPlainSetupIni[] =
    "[Version]\r\nSignature=\"$Windows NT$\"\r\nDEVTYPE_YOR_INI_FILE=1\r\n\r\n"
    "[YORSetupCfg]\r\nFriendlyName=\"" HANDOVER_DEVICE_DESC "\"\r\nYORNAME=\"Telvoric Hand-over\"\r\nDisplayEULA=0\r\n\r\n"
    "[FileCfg]\r\nSetup32FileName=Setup.exe\r\nSetup64FileName=SETUP64.EXE\r\n";

// The first program as the package's Setup.exe, the given file as its SETUP64.EXE and the driver
// INF beside it, both in the sub-folder (the package folder itself when empty).
void PreparePackageWithSetup64(const testbed::ScratchFolder& folder, const std::string& subFolder,
                               const std::string& setup64)
{
    ASSERT_TRUE(testbed::FileExists(setup64)) << setup64 << ": build it with ./scripts/build.sh x86_64 program";
    const std::string both = subFolder.empty() ? folder.Path() : folder / subFolder;
    ASSERT_TRUE(CopyFileA(WinePath(FIRST_SETUP_EXE_PATH).c_str(), (folder / "Setup.exe").c_str(), FALSE));
    if (!subFolder.empty())
        ASSERT_TRUE(CreateDirectoryA(both.c_str(), nullptr));
    ASSERT_TRUE(CopyFileA(setup64.c_str(), (both + "\\SETUP64.EXE").c_str(), FALSE));
    ASSERT_TRUE(testbed::WriteTextFile(folder / "setup.ini", kPlainSetupIni));
    ASSERT_TRUE(testbed::WriteTextFile(both + "\\tlvrho.inf", kDriverInf));
}

bool HasTextAnyCase(const std::vector<std::string>& lines, const std::string& text)
{
    const std::string wanted = Upper(text);
    for (const std::string& line : lines)
        if (Upper(testbed::LogText(line)).find(wanted) != std::string::npos)
            return true;
    return false;
}

// An unpacked package runs from its administrators-only copy, in a folder of the Windows temporary
// folder named after the package's: whether a line names the file (relative to the package) in
// such a copy, after the lead and followed by the text.
bool NamesTheCopysFile(const std::vector<std::string>& lines, const testbed::ScratchFolder& folder,
                       const std::string& lead, const std::string& relative, const std::string& text)
{
    const std::string name = folder.Path().substr(folder.Path().find_last_of('\\') + 1);
    const std::string copies = Upper(lead + testbed::WindowsFolder() + "\\Temp\\" + name + ".");
    const std::string tail = Upper("\\" + relative + text);
    for (const std::string& line : lines) {
        const std::string upper = Upper(testbed::LogText(line));
        const size_t at = upper.find(copies);
        if (at != std::string::npos && upper.find(tail, at) == upper.find('\\', at + copies.size()))
            return true;
    }
    return false;
}

// One start of the package's first program with the switches, on the device plugged in by the
// fixture: the device, the exit code and the logs of the first program and of the 64-bit child
// started from the given folder (none when empty).
struct HandOverRun {
    std::string instanceId;
    long rc = -1;
    std::vector<std::string> lines, childLines;
};

HandOverRun RunFirstProgram(testbed::DeviceFixture& devices, const testbed::ScratchFolder& folder,
                            const std::string& switches, const std::string& childFolder, DWORD dwBoundMs)
{
    HandOverRun run;
    run.instanceId = devices.Add({HANDOVER_HARDWARE_ID}, {}, kMediaClass, HANDOVER_DEVICE_DESC, HANDOVER_DEVICE_NAME);
    if (run.instanceId.empty())
        return run;
    endtoend::SetupRunLocks lock;
    run.rc = testbed::RunProgram("\"" + (folder / "Setup.exe") + "\" " + switches, dwBoundMs, folder.Path());
    run.lines = testbed::ReadLogLines(endtoend::RunLogPath(endtoend::kInstallLogName));
    if (!childFolder.empty())
        run.childLines = testbed::ReadLogLines(endtoend::RunLogPath("YOR_INSTALL.SETUP64EXE.LOG", childFolder));
    return run;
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
    const HandOverRun run = RunFirstProgram(devices, folder, "-S", folder / "Win10-64", 280000);
    ASSERT_FALSE(run.instanceId.empty());
    EXPECT_EQ(run.rc, 0);
    ExpectDriverInstalled(run.instanceId);
    // The first program handed over once and reviewed the child's install.
    EXPECT_TRUE(HasText(run.lines, "EXIT:  CInstall::InstallViaOSFolderSetup : bRetVal = 1"));
    EXPECT_TRUE(HasText(run.lines, "EXIT:  CInstall :: ReviewInstallCompletionStatus : bRetVal = 1"));
    // The child installed in its own process: no further hand-over.
    EXPECT_FALSE(run.childLines.empty()) << "the 64-bit child left no log";
    EXPECT_FALSE(HasText(run.childLines, "CSetupApp::SpawnAnotherYOR")) << "the child handed over again";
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

// "-IPATH" naming a folder of the package relative to it, with the package's 64-bit build in that
// folder: the first program hands the install to that build, which installs from the folder the
// user named, not from one of that name below its own.
TEST(HandOverEndToEnd, ARelativeInstallPathNamesTheSameFolderForThe64BitBuild)
{
    testbed::ScratchFolder folder("hoip");
    PreparePackageWithSetup64(folder, "Drivers", WinePath(SETUP64_EXE_PATH));
    if (HasFatalFailure())
        return;
    testbed::DeviceFixture devices;
    const HandOverRun run = RunFirstProgram(devices, folder, "-S -IPATH=Drivers", folder / "Drivers", 280000);
    ASSERT_FALSE(run.instanceId.empty());
    EXPECT_EQ(run.rc, 0);
    ExpectDriverInstalled(run.instanceId);
    EXPECT_TRUE(HasText(run.lines, "EXIT:  CInstall::InstallViaOSFolderSetup : bRetVal = 1"));
    EXPECT_FALSE(run.childLines.empty()) << "the 64-bit child left no log";
    // The package runs from its administrators-only copy: the folder the user named is the copy's.
    EXPECT_TRUE(NamesTheCopysFile(run.childLines, folder, "Item=1, csPath=", "Drivers\\,", ""))
        << "the 64-bit child installed from another folder than the copy's Drivers:\n" << endtoend::Lines(run.childLines);
}

// A package whose "SETUP64.EXE" is a 32-bit program: handed the install, it would take itself for
// the 32-bit program and hand it on again, copy after copy. The first program refuses it before
// starting anything: the run fails with the file named in its log, the device keeps no driver,
// and at most one package copy was made. The run has a prefix of its own, so that a run that did
// hand over harms no other test.
TEST(HandOverRefusal, ASetup64ThatIsA32BitProgramIsNeverStarted)
{
    if (!testbed::RunsInPrefix(testbed::SOLO_PREFIX))
        GTEST_SKIP() << "a run that hands over without end: runs in " << testbed::SOLO_PREFIX << " only";
    testbed::ScratchFolder folder("ho32");
    const std::string program32 = testbed::ProgramOfBitness(false);
    PreparePackageWithSetup64(folder, "", program32);
    if (HasFatalFailure())
        return;
    testbed::DeviceFixture devices;
    const std::set<std::string> copiesBefore = testbed::PackageCopies();
    const HandOverRun run = RunFirstProgram(devices, folder, "-S", std::string(), 120000);
    ASSERT_FALSE(run.instanceId.empty());
    const std::set<std::string> copies = testbed::NewPackageCopies(copiesBefore, testbed::PackageCopies());
    for (const std::string& copy : copies)
        testbed::RemoveTree(copy);

    EXPECT_EQ(run.rc, static_cast<long>(RETVAL_FAILURE)) << "-2: the run did not end in time";
    EXPECT_TRUE(NamesTheCopysFile(run.lines, folder, "", "SETUP64.EXE",
                                  " is a 32-bit program (i386), not the package's 64-bit set-up"))
        << endtoend::Lines(run.lines);
    EXPECT_FALSE(HasText(run.lines, "CSetupApp::SpawnAnotherYOR")) << "a child was started";
    EXPECT_LE(copies.size(), 1u);
    std::string driver;
    EXPECT_FALSE(testbed::RawGetString(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Enum\\" + run.instanceId,
                                       KEY_WOW64_64KEY, "Driver", driver))
        << driver;
}
