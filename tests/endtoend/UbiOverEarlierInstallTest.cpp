// "UBI" over an earlier install of the product, as a user makes it: a package installed silently
// with "-EREINSTALLUI" leaves its Add/Remove entry (its program copy's "-U -G -1 -I<id>"), its saved
// record and its reinstall copy; a newer package of the same device installed with "-UBI" first
// uninstalls the installed driver through a nested uninstall, which serves the install and hands
// nothing to the earlier install's program copy: the old driver goes, and the saved record and
// reinstall copy the new run wrote stay. Machine-wide: it runs in a solo prefix, with
// the stand-in device-install library that removes the device.
#include "foundation/registry/RegistryViews.h"
#include "foundation/setup/UninstallerRecords.h"
#include "testbed/DeviceFixture.h"
#include "testbed/NewDevStandIn.h"
#include "testbed/OwnViewProgramFiles.h"
#include "testbed/RawRegistry.h"
#include "testbed/RunLog.h"
#include "testbed/TestBed.h"
#include "testbed/ToolStandIns.h"
#include "tests/endtoend/EndToEnd.h"
#include "tests/endtoend/RealPackage.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

namespace {

const GUID kMediaClass = {0x4d36e96c, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};
const char kDeviceDesc[] = "Telvoric UBI Audio Device";
const char kParmsKey[] = "Software\\Tlvr_Yor_Parms";

const char kOSFolder[] = "Win10";

std::string Upper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return text;
}

// One version of the device's package, packed: the setup INI naming the OS folder's programs, a
// real package's two programs, and a driver INF of that version for the device that copies one
// file of its own into the system folder.
struct UbiPackage {
    UbiPackage(const std::string& hardwareId, const std::string& version, const std::string& file)
        : infName("tlvrubi" + file + ".inf"), fileName(file + ".txt")
    {
        const std::string osFolder = folder / kOSFolder;
        bReady = endtoend::PlaceSetupPrograms(folder.Path(), kOSFolder) &&
                 testbed::WriteTextFile(osFolder + "\\" + infName,
                                        endtoend::OneFileDriverInf(hardwareId, version, fileName, kDeviceDesc)) &&
                 testbed::WriteTextFile(osFolder + "\\" + fileName, "Telvoric UBI file " + version + "\r\n") &&
                 testbed::WriteTextFile(folder / "setup.ini", endtoend::OSFolderSetupIni(kDeviceDesc, kOSFolder)) &&
                 testbed::RunProgram("\"" + (folder / "Setup.exe") + "\" -COMPRESS -S", 180000, folder.Path()) == 0 &&
                 testbed::FileExists(folder / "BIN\\Setup.exe");
    }
    long Install(const std::string& switches) const
    {
        return testbed::RunProgram("\"" + (folder / "BIN\\Setup.exe") + "\" -S " + switches, 240000, folder / "BIN");
    }
    testbed::ScratchFolder folder{"e2eubi"};
    std::string infName;
    std::string fileName;
    bool bReady = false;
};

std::string ReadString(const std::string& key, REGSAM view, const std::string& name)
{
    std::string text;
    testbed::RawGetString(HKEY_LOCAL_MACHINE, key, view, name, text);
    return text;
}

} // namespace

TEST(UbiOverEarlierInstall, TheOldDriverGoesAndTheNewRecordStays)
{
    const std::string whyNot = endtoend::WhyNoRoundTripHere();
    if (!whyNot.empty())
        GTEST_SKIP() << whyNot;
    ASSERT_TRUE(testbed::NewDevStandIn::Available()) << "the nested uninstall removes the device: \"newdev=n\"";
    const endtoend::RoundTripMachine machine;
    endtoend::ForgetProductKeys();
    const std::string tag = testbed::UniqueName("U");
    const std::string hardwareId = "TLVRBUS\\VEN_7E2D&DEV_UB" + Upper(tag);
    const std::string deviceId = hardwareId.substr(hardwareId.find('\\') + 1);
    UbiPackage oldPackage(hardwareId, "7.240.3.12", "ubiold" + tag);
    UbiPackage newPackage(hardwareId, "7.240.3.13", "ubinew" + tag);
    ASSERT_TRUE(oldPackage.bReady);
    ASSERT_TRUE(newPackage.bReady);
    testbed::DeviceFixture devices;
    const std::string instance = devices.Add({hardwareId}, {}, kMediaClass, kDeviceDesc);
    ASSERT_FALSE(instance.empty());
    const REGSAM entriesView = GetAddRemoveEntriesView();
    const REGSAM recordView = GetSavedInstallRecordView();
    const std::string entryKey = std::string(UNINSTALL_ENTRIES_ROOT "\\") + deviceId;
    const std::string copyFolder = machine.programFilesDir.Path() + "\\Telvoric\\" + deviceId;
    const std::string system = testbed::NativeSystemFolder();

    // ---- The earlier install, with its entry, record and reinstall copy ----
    EXPECT_EQ(oldPackage.Install("-EREINSTALLUI"), 0);
    ASSERT_FALSE(ReadString(entryKey, entriesView, ENTRY_UNINSTALL_STRING).empty()) << "no entry " << entryKey;
    ASSERT_TRUE(testbed::FileExists(system + "\\" + oldPackage.fileName));

    // ---- The newer package over it, "UBI" ----
    // The run hands its install over to the OS folder's installing program, whose log lies in a
    // sub-folder. Wine never enumerates a removed device again, so the new driver finds no device
    // and the run ends failed: what shows is the nested uninstall and the records the new run left.
    newPackage.Install("-UBI -EREINSTALLUI");
    const std::vector<std::string> log = testbed::ReadLogLines(
        endtoend::ProgramRunLogPath(endtoend::InstallingProgramName(), newPackage.folder / ("BIN\\" + std::string(kOSFolder))));
    // The nested uninstall worked on the device itself, and nothing stood in for it.
    EXPECT_TRUE(endtoend::HasText(log, "ENTRY: CUninstall :: UninstallDevice")) << "no nested uninstall of the device";
    EXPECT_FALSE(endtoend::HasText(log, "SetupUninstallEnviroment : alternate uninstaller, bRetVal = 1"));
    // The old driver is gone with its device node.
    EXPECT_FALSE(testbed::IsDevicePresent(instance)) << instance;
    // The new run's saved record stays: the outer run's parameters were not turned into an
    // alternate uninstall, whose end would take it.
    // The program copy keeps the name of the program that installed.
    EXPECT_EQ(Upper(ReadString(kParmsKey, recordView, SAVED_UNINSTALL_PATH_VALUE)),
              Upper(copyFolder + "\\" + endtoend::InstallingProgramName()));
    EXPECT_EQ(ReadString(kParmsKey, recordView, SAVED_UNINSTALL_CMDLINE_VALUE), "-U -G -1 -I" + Upper(deviceId));
    const std::string saved = ReadString(kParmsKey, recordView, SAVED_INSTALL_PATH_VALUE);
    EXPECT_EQ(Upper(saved.substr(0, copyFolder.size() + 11)), Upper(copyFolder + "\\REINSTALL\\")) << saved;

    // ---- Clean-up: the entry's own command takes the new install back ----
    const std::string command = ReadString(entryKey, entriesView, ENTRY_UNINSTALL_STRING);
    if (!command.empty())
        testbed::RunProgram(command + " -S", 240000, testbed::NativeSystemFolder());
    endtoend::NoSelfDeletingCopyRunsWithin(120000);
    for (const std::string& file : {oldPackage.fileName, newPackage.fileName})
        DeleteFileA((system + "\\" + file).c_str());
    for (const REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY})
        testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, entryKey, view);
    testbed::RemoveTreeWhenFree(copyFolder);
    endtoend::ForgetProductKeys();
}
