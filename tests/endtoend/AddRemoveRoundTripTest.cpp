// The Add/Remove round trip as a user makes it: a package (a driver for one device, a device
// cabinet of the setup INI file) installed silently with "-EREINSTALLUI" leaves the program's own
// Add/Remove entry, the program copy it runs, the stored uninstall command, the saved setup-folder
// copy and the cabinet's record; the entry's own command, started as Add/Remove starts it and its
// pages answered as a user answers them, takes all of it back: once the self-deleting copy has
// ended, the machine is as it was before the install. Machine-wide: it runs in the solo prefix,
// with the stand-in device-install library that removes the device.
#include "foundation/registry/RegistryView.h"
#include "foundation/registry/RegistryViews.h"
#include "foundation/services/ExtensionService.h"
#include "foundation/setup/UninstallerRecords.h"
#include "testbed/Cabinets.h"
#include "testbed/DeviceFixture.h"
#include "testbed/MachineSnapshot.h"
#include "testbed/NewDevStandIn.h"
#include "testbed/OwnViewProgramFiles.h"
#include "testbed/RawRegistry.h"
#include "testbed/RunLog.h"
#include "testbed/SharedStateLock.h"
#include "testbed/TestBed.h"
#include "testbed/TestPrograms.h"
#include "testbed/TestServices.h"
#include "testbed/ToolStandIns.h"
#include "testbed/WindowShots.h"
#include "tests/endtoend/EndToEnd.h"
#include "tests/endtoend/RealPackage.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <tlhelp32.h>

#include <atomic>
#include <string>
#include <vector>

namespace {


const GUID kMediaClass = {0x4d36e96c, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};
const char kDeviceDesc[] = "Telvoric Round Trip Audio Device";
const char kParmsKey[] = "Software\\Tlvr_Yor_Parms";

const char kOSFolder[] = "Win10";

// A tag for names no other test of the run uses: letters and digits only, as in hardware IDs.
std::string Tag()
{
    static std::atomic<unsigned> counter{0};
    char sz[32];
    wsprintfA(sz, "%lX%02X", GetCurrentProcessId() & 0xFFFF, counter.fetch_add(1) & 0xFF);
    return sz;
}

std::string Upper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return text;
}

// The package folder: the setup INI, the OS folder with the program as its installer, a driver
// INF for the device that copies one file, and a setup INI file whose [DEVICE0] section names a
// device cabinet for a folder below Program Files.
struct RoundTripPackage {
    // dwExtSvc: the extension service's configuration word the OS folder's setup INI file gives (the
    // installing program reads its own folder's files); 0 for none.
    explicit RoundTripPackage(DWORD dwExtSvc = 0)
    {
        id = "TLVRBUS\\VEN_7E2D&DEV_RT" + tag;
        deviceId = id.substr(id.find('\\') + 1);
        const std::string osFolder = folder / kOSFolder;
        infName = "tlvrrt" + tag + ".inf";
        fileName = "tlvrrt" + tag + ".txt";
        cabFolder = "TlvrRoundTrip" + tag;
        const std::string inf = endtoend::OneFileDriverInf(id, "7.240.3.12", fileName, kDeviceDesc);
        const std::string setupIni = endtoend::OSFolderSetupIni(kDeviceDesc, kOSFolder);
        const std::string cabIni = "[Version]\r\nSignature=\"$Windows NT$\"\r\nDEVTYPE_YOR_INI_FILE=1\r\n\r\n"
                                   "[DEVICE0]\r\nDEVICEID=" + deviceId + "\r\nCABFILE=tlvrrt.cab, Telvoric\\" +
                                   cabFolder + "\\Data\r\n" +
                                   (dwExtSvc != 0 ? "\r\n[YORSetupCfg]\r\nZbYORExtSvc=" + std::to_string(dwExtSvc) + "\r\n"
                                                  : std::string());
        bReady = endtoend::PlaceSetupPrograms(folder.Path(), kOSFolder) &&
                 testbed::WriteTextFile(osFolder + "\\" + infName, inf) &&
                 testbed::WriteTextFile(osFolder + "\\" + fileName, "Telvoric round trip file\r\n") &&
                 testbed::WriteTextFile(osFolder + "\\tlvrrtdev.ini", cabIni) &&
                 testbed::MakeCabinet(osFolder + "\\tlvrrt.cab", folder / "cabsrc", {{"tlvrrt.dat", "data " + tag}}) &&
                 testbed::WriteTextFile(folder / "setup.ini", setupIni);
    }
    const std::string tag = Tag();
    testbed::ScratchFolder folder{"e2eroundtrip"};
    std::string id;        // the hardware ID, bus and all
    std::string deviceId;  // without the bus
    std::string infName;
    std::string fileName;
    std::string cabFolder;
    bool bReady = false;
};

// The entry's "UninstallString" split as the system splits a command line: the quoted program and
// the rest. Empty program when it is not quoted.
void SplitCommand(const std::string& command, std::string& program, std::string& switches)
{
    program.clear();
    switches.clear();
    if (command.size() < 2 || command[0] != '"')
        return;
    const size_t close = command.find('"', 1);
    if (close == std::string::npos)
        return;
    program = command.substr(1, close - 1);
    switches = command.substr(close + 1);
}

std::string ReadString(const std::string& key, REGSAM view, const std::string& name)
{
    std::string text;
    testbed::RawGetString(HKEY_LOCAL_MACHINE, key, view, name, text);
    return text;
}

bool HasValue(const std::string& key, REGSAM view, const std::string& name)
{
    DWORD dwType = 0;
    std::string data;
    return testbed::RawGetValue(HKEY_LOCAL_MACHINE, key, view, name, dwType, data);
}

} // namespace

namespace {

// The extension service's program where the service manager starts it.
std::string ExtServiceFile()
{
    return testbed::NativeSystemFolder() + "\\" EXT_SERVICE_FILE;
}

// The round trip of a package whose setup INI gives the extension service this configuration word
// (0: none).
void InstallAndUninstallThroughTheEntry(DWORD dwExtSvc)
{
    ASSERT_TRUE(testbed::NewDevStandIn::Available()) << "the run that removes the device needs \"newdev=n\"";
    const endtoend::RoundTripMachine machine;
    RoundTripPackage package(dwExtSvc);
    ASSERT_TRUE(package.bReady);
    ASSERT_EQ(testbed::RunProgram("\"" + (package.folder / "Setup.exe") + "\" -COMPRESS -S", 180000,
                                  package.folder.Path()),
              0);
    ASSERT_TRUE(testbed::FileExists(package.folder / "BIN\\Setup.exe"));
    const REGSAM entriesView = GetAddRemoveEntriesView();
    const REGSAM recordView = GetSavedInstallRecordView();
    const std::string entryKey = std::string(UNINSTALL_ENTRIES_ROOT "\\") + package.deviceId;
    const std::string makerFolder = machine.programFilesDir.Path() + "\\Telvoric";
    const std::string copyFolder = makerFolder + "\\" + package.deviceId;
    const std::string cabFolder = makerFolder + "\\" + package.cabFolder;
    const std::vector<std::string> notCompared = endtoend::RoundTripNotCompared();
    endtoend::ForgetProductKeys();
    const testbed::MachineSnapshot before = testbed::MachineSnapshot::Take(notCompared);
    testbed::DeviceFixture devices;
    const std::string instance = devices.Add({package.id}, {}, kMediaClass, kDeviceDesc);
    ASSERT_FALSE(instance.empty());

    // ---- The silent install, asked to keep its setup folder for a reinstall ----
    const long rcInstall = testbed::RunProgram("\"" + (package.folder / "BIN\\Setup.exe") + "\" -S -EREINSTALLUI",
                                               240000, package.folder / "BIN");
    EXPECT_EQ(rcInstall, 0);
    // The own entry, with the devices it installed, and the program copy it runs.
    const std::string command = ReadString(entryKey, entriesView, ENTRY_UNINSTALL_STRING);
    ASSERT_FALSE(command.empty()) << "no own Add/Remove entry " << entryKey;
    EXPECT_EQ(ReadString(entryKey, entriesView, ENTRY_INSTALL_DEVICE_ID), Upper(package.id) + ",");
    EXPECT_EQ(ReadString(entryKey, entriesView, ENTRY_DISPLAY_NAME), kDeviceDesc);
    EXPECT_EQ(ReadString(entryKey, entriesView, ENTRY_PUBLISHER), ENTRY_PUBLISHER_NAME);
    std::string program;
    std::string switches;
    SplitCommand(command, program, switches);
    ASSERT_FALSE(program.empty()) << "the program path is quoted: " << command;
    EXPECT_EQ(Upper(program.substr(0, program.find_last_of('\\'))), Upper(copyFolder)) << command;
    EXPECT_TRUE(testbed::FileExists(program)) << program;
    EXPECT_EQ(ReadString(entryKey, entriesView, ENTRY_DISPLAY_ICON), program);
    // The stored uninstall command, the saved setup folder and the cabinet's record.
    EXPECT_EQ(ReadString(kParmsKey, recordView, SAVED_UNINSTALL_PATH_VALUE), program);
    EXPECT_EQ(ReadString(kParmsKey, recordView, SAVED_UNINSTALL_CMDLINE_VALUE),
              "-U -G -1 -I" + Upper(package.deviceId));
    const std::string saved = ReadString(kParmsKey, recordView, SAVED_INSTALL_PATH_VALUE);
    EXPECT_EQ(Upper(saved.substr(0, copyFolder.size() + 11)), Upper(copyFolder + "\\REINSTALL\\")) << saved;
    EXPECT_TRUE(testbed::FileExists(saved + "\\Setup.exe")) << saved;
    EXPECT_TRUE(testbed::FileExists(saved + "\\" + package.infName)) << saved;
    EXPECT_EQ(Upper(ReadString(DEVICE_CAB_INFO_KEY, GetSystemKeyView(), DEVICE_CAB_FILE_PATH_VALUE)),
              Upper(cabFolder + "\\Data"));
    EXPECT_TRUE(testbed::FileExists(cabFolder + "\\Data\\tlvrrt.dat"));
    // The extension service, when the package asks for it: running from its program in the native
    // system folder, its keys, and its configuration word in the entry.
    if (dwExtSvc != 0) {
        EXPECT_EQ(testbed::RawServiceState(EXT_SERVICE_NAME), static_cast<DWORD>(SERVICE_RUNNING));
        EXPECT_TRUE(testbed::FileExists(ExtServiceFile()));
        DWORD dwConfig = 0;
        EXPECT_TRUE(testbed::RawGetDword(HKEY_LOCAL_MACHINE, EXT_SERVICE_KEY, GetProgramOwnView(),
                                         EXT_SERVICE_CONFIG_VALUE, dwConfig));
        EXPECT_EQ(dwConfig, dwExtSvc);
        DWORD dwEntryConfig = 0;
        EXPECT_TRUE(testbed::RawGetDword(HKEY_LOCAL_MACHINE, entryKey, entriesView, ENTRY_EXT_SVC_CONFIG, dwEntryConfig));
        EXPECT_EQ(dwEntryConfig, dwExtSvc);
    }

    // ---- The entry's own command, as Add/Remove starts it (no switch added), from the system
    // folder, its pages answered as a user answers them ----
    std::vector<std::string> seen;
    {
        endtoend::StartedProgram uninstall;
        ASSERT_TRUE(uninstall.Start(command, testbed::SystemFolderName())) << command;
        seen = endtoend::AnswerAsAUser(uninstall, 240000, "roundtrip-uninstall");
        EXPECT_TRUE(uninstall.Ended(1000)) << "the uninstall has not ended";
        DWORD dwExit = 99;
        GetExitCodeProcess(uninstall.pi.hProcess, &dwExit);
        EXPECT_EQ(dwExit, 0u);
        // The installed copy goes through the self-deleting copy the run starts at its end.
        EXPECT_TRUE(endtoend::NoSelfDeletingCopyRunsWithin(120000)) << "the self-deleting copy has not ended";
    }
    const std::vector<std::string> expectedPages = {
        "page: Welcome to the device driver uninstallation wizard.",
        "page: Device driver uninstallation complete.",
    };
    EXPECT_EQ(seen, expectedPages);

    // ---- Everything the install left is gone ----
    EXPECT_FALSE(testbed::RawKeyExists(HKEY_LOCAL_MACHINE, entryKey, KEY_WOW64_32KEY));
    EXPECT_FALSE(testbed::RawKeyExists(HKEY_LOCAL_MACHINE, entryKey, KEY_WOW64_64KEY));
    EXPECT_FALSE(testbed::FileExists(program));
    EXPECT_FALSE(testbed::FolderExists(copyFolder));
    EXPECT_FALSE(testbed::FolderExists(saved));
    EXPECT_FALSE(testbed::FolderExists(cabFolder));
    // The parameter key is the run's bookkeeping, which the snapshot leaves out: its values are
    // looked at here.
    for (const char* pszValue : {SAVED_UNINSTALL_PATH_VALUE, SAVED_UNINSTALL_CMDLINE_VALUE, SAVED_INSTALL_PATH_VALUE})
        EXPECT_FALSE(HasValue(kParmsKey, recordView, pszValue)) << pszValue;
    EXPECT_FALSE(HasValue(DEVICE_CAB_INFO_KEY, GetSystemKeyView(), DEVICE_CAB_FILE_PATH_VALUE));
    EXPECT_FALSE(testbed::RawServiceExists(EXT_SERVICE_NAME));
    EXPECT_FALSE(testbed::FileExists(ExtServiceFile()));
    EXPECT_FALSE(testbed::RawKeyExists(HKEY_LOCAL_MACHINE, EXT_SERVICE_KEY, GetProgramOwnView()));
    const std::vector<std::string> differences = testbed::MachineSnapshot::Take(notCompared).DifferencesFrom(before);
    EXPECT_TRUE(differences.empty()) << testbed::DescribeDifferences(differences);
}

} // namespace

TEST(AddRemoveRoundTrip, TheEntrysOwnCommandTakesBackWhatTheSilentInstallLeft)
{
    const std::string whyNot = endtoend::WhyNoRoundTripHere();
    if (!whyNot.empty())
        GTEST_SKIP() << whyNot;
    InstallAndUninstallThroughTheEntry(0);
}

// A package that asks for the extension service: the uninstall takes the service, its program, its
// keys and the entry with its configuration value back as well.
TEST(AddRemoveRoundTrip, TheExtensionServiceGoesWithTheEntrysOwnCommand)
{
    const std::string whyNot = endtoend::WhyNoRoundTripHere();
    if (!whyNot.empty())
        GTEST_SKIP() << whyNot;
    // Whatever an earlier test left of the service goes first: the snapshot is taken without it.
    testbed::RawRemoveService(EXT_SERVICE_NAME);
    DeleteFileA(ExtServiceFile().c_str());
    testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, EXT_SERVICE_KEY, GetProgramOwnView());
    InstallAndUninstallThroughTheEntry(5);
}

namespace {

// What lies planted beside the program in the download folder: a program carrying this program's
// description, an INF naming the installed device whose files lie in a folder of their own, a setup
// INI file whose uninstall stop list names a running program, and a patch library.
struct PlantedFiles {
    PlantedFiles(const std::string& download, const std::string& hardwareId)
    {
        const std::string targets = victims.Path().substr(3); // below the drive's root (DIRID 24)
        const std::string model = "%Plant.DeviceDesc%=Plant_Install," + hardwareId + "\r\n";
        const std::string inf =
            "[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=MEDIA\r\n"
            "ClassGuid={4d36e96c-e325-11ce-bfc1-08002be10318}\r\nProvider=%Telvoric%\r\n"
            "DriverVer=05/01/2026,7.240.3.12\r\n\r\n[Manufacturer]\r\n%Telvoric%=Telvoric,NTx86,NTamd64\r\n\r\n"
            "[Telvoric.NTx86]\r\n" + model + "\r\n[Telvoric.NTamd64]\r\n" + model +
            "\r\n[Plant_Install]\r\nCopyFiles=Plant_CopyFiles\r\n\r\n"
            "[DestinationDirs]\r\nPlant_CopyFiles=24,\"" + targets + "\"\r\n\r\n[Plant_CopyFiles]\r\nplanted.dat\r\n\r\n"
            "[SourceDisksNames]\r\n1=%Plant.Disk%\r\n\r\n[SourceDisksFiles]\r\nplanted.dat=1\r\n\r\n"
            "[Strings]\r\nTelvoric=\"Telvoric\"\r\nPlant.DeviceDesc=\"" + std::string(kDeviceDesc) +
            "\"\r\nPlant.Disk=\"Planted Disk\"\r\n";
        const std::string stopList = "[Version]\r\nSignature=\"$Windows NT$\"\r\nDEVTYPE_YOR_INI_FILE=1\r\n\r\n"
                                     "[STOPAPP.UNINSTALL]\r\nSTOPAPP=" + runningName + ".EXE\r\n";
        bReady = testbed::CopyTestProgram("OwnX86Hw.exe", download + "\\helper.exe") &&
                 testbed::WriteTextFile(download + "\\planted.inf", inf) &&
                 testbed::WriteTextFile(download + "\\planted.dat", "planted\r\n") &&
                 testbed::WriteTextFile(target, "a file the uninstall has no business with\r\n") &&
                 testbed::WriteTextFile(download + "\\plant.ini", stopList) &&
                 testbed::CopyTestProgram("StandInPatch.dll", download + "\\YORPTCH.DLL") &&
                 testbed::CopyTestProgram("Victim.exe", victims / (runningName + ".exe")) &&
                 running.Start(victims / (runningName + ".exe"));
    }
    testbed::ScratchFolder victims{"victims"};
    const std::string target = victims / "planted.dat";
    const std::string runningName = testbed::UniqueProgramName("STOPME");
    testbed::RunningProgram running;
    bool bReady = false;
};

} // namespace

// An uninstall started as a user starts a downloaded package ("-S -U -I<device>" from the download
// folder, anyone's to write to), with files planted beside it: none of them acts - the program of
// this program's description is never started, the planted INF's targets stay, the program its stop
// list names keeps running, the patch library is never loaded - and the machine's install is taken
// back as its records say. The package as downloaded and the program alone.
TEST(AddRemoveRoundTrip, AnUninstallFromADownloadFolderTakesNothingFromIt)
{
    const std::string whyNot = endtoend::WhyNoRoundTripHere();
    if (!whyNot.empty())
        GTEST_SKIP() << whyNot;
    ASSERT_TRUE(testbed::NewDevStandIn::Available()) << "the run that removes the device needs \"newdev=n\"";
    const endtoend::RoundTripMachine machine;
    RoundTripPackage package;
    ASSERT_TRUE(package.bReady);
    ASSERT_EQ(testbed::RunProgram("\"" + (package.folder / "Setup.exe") + "\" -COMPRESS -S", 180000,
                                  package.folder.Path()),
              0);
    const std::string packed = package.folder / "BIN\\Setup.exe";
    ASSERT_TRUE(testbed::FileExists(packed));
    const std::string entryKey = std::string(UNINSTALL_ENTRIES_ROOT "\\") + package.deviceId;
    const std::string installedFile = testbed::NativeSystemFolder() + "\\" + package.fileName;
    for (const bool bPacked : {true, false}) {
        SCOPED_TRACE(bPacked ? "the package as downloaded" : "the program alone");
        endtoend::ForgetProductKeys();
        testbed::DeviceFixture devices;
        ASSERT_FALSE(devices.Add({package.id}, {}, kMediaClass, kDeviceDesc).empty());
        ASSERT_EQ(testbed::RunProgram("\"" + packed + "\" -S", 240000, package.folder / "BIN"), 0);
        ASSERT_TRUE(testbed::RawKeyExists(HKEY_LOCAL_MACHINE, entryKey, GetAddRemoveEntriesView())) << "not installed";
        ASSERT_TRUE(testbed::FileExists(installedFile)) << installedFile;

        testbed::ScratchFolder download("download");
        const std::string program = download / "Setup.exe";
        ASSERT_TRUE(CopyFileA((bPacked ? packed : package.folder / "Setup.exe").c_str(), program.c_str(), FALSE));
        PlantedFiles planted(download.Path(), package.id);
        ASSERT_TRUE(planted.bReady);
        endtoend::StartNotes notes;
        const long rc = testbed::RunProgram("\"" + program + "\" -S -U -I" + package.deviceId, 240000, download.Path());
        EXPECT_TRUE(endtoend::NoSelfDeletingCopyRunsWithin(120000)) << "the self-deleting copy has not ended";

        EXPECT_EQ(rc, 0);
        std::string started;
        EXPECT_FALSE(testbed::ReadTextFile(notes.programs, started)) << "a planted program was started: " << started;
        EXPECT_FALSE(testbed::FileExists(notes.library)) << "the planted patch library was loaded";
        EXPECT_TRUE(testbed::FileExists(planted.target)) << "the planted INF's target went";
        EXPECT_TRUE(planted.running.IsRunning()) << "the program the planted stop list names was ended";
        EXPECT_FALSE(testbed::RawKeyExists(HKEY_LOCAL_MACHINE, entryKey, KEY_WOW64_32KEY));
        EXPECT_FALSE(testbed::RawKeyExists(HKEY_LOCAL_MACHINE, entryKey, KEY_WOW64_64KEY));
        EXPECT_FALSE(testbed::FileExists(installedFile)) << "the installed driver's file stays";
        // What the install left below Program Files for its uninstaller stays for the next round.
        testbed::RemoveTree(machine.programFilesDir.Path() + "\\Telvoric");
    }
}
