// The promise of the uninstall records: installing a package's setup INI files for a device and
// uninstalling them again leaves the machine as it was (registry areas and file trees of the
// snapshot, testbed/MachineSnapshot.h). Machine-wide: these tests run in the solo prefix only.
//
// Outside this promise, as the design has it: the INF directives (the uninstall engine's), the
// endpoint settings and firmware (they belong to the device), the one-way steps of the wildcard and
// all-users files, and bit-field edits of values that existed before. The engines' own calls, with
// application lines, DLL registration, cabinets and the lines kept on uninstall:
// MachineStatePipelineTest.cpp.
#include "setupfile/facade/CINIFile.h"

#include "device/inf/InfInstallCodes.h"
#include "foundation/helpersvc/HelperServiceCodes.h"
#include "foundation/setup/SetupBits.h"
#include "testbed/DeviceFixture.h"
#include "testbed/FakeClock.h"
#include "testbed/IniFolder.h"
#include "testbed/MachineSnapshot.h"
#include "testbed/OwnViewProgramFiles.h"
#include "testbed/RawRegistry.h"
#include "testbed/TestBed.h"
#include "testbed/TestPrograms.h"
#include "testbed/TestServices.h"
#include "testbed/ToolStandIns.h"

#include "tests/setupfile/uninstall/MachineStateParts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The install pipeline's steps for one setup INI file that this promise covers, in its order.
void InstallFile(CINIFile& engine, const std::string& ini)
{
    char szSection[INI_TEXT_SIZE] = {};
    DWORD dwFlags = 0;
    ASSERT_TRUE(engine.CInf::Initialize(ini.c_str(), TRUE)) << ini;
    ASSERT_TRUE(engine.GetINIInfo("TASKS", szSection, &dwFlags, 0)) << ini;
    engine.ProcessServicesPreInstall(ini.c_str(), szSection);
    engine.InstallPreCopyFiles(szSection);
    // The pipeline's section processing: the program copies the files, the system's INF installer
    // writes the registry lines.
    ASSERT_EQ(engine.ProcessINIFile(szSection, 0x100) & INI_PROCESS_DONE, INI_PROCESS_DONE);
    engine.ProcessServicesInstall(ini.c_str(), szSection);
    engine.CreateShortcut(ini.c_str(), szSection);
    engine.SetupForUninstall(ini.c_str(), szSection);
}

} // namespace

TEST(MachineState, TwoSnapshotsAroundNothingAreEqual)
{
    SKIP_OUTSIDE_SOLO_PREFIX();
    const testbed::MachineSnapshot before = testbed::MachineSnapshot::Take();
    Sleep(2000);
    const testbed::MachineSnapshot after = testbed::MachineSnapshot::Take();

    EXPECT_GT(before.Size(), 1000u) << "the snapshot reads the machine";
    const std::vector<std::string> differences = after.DifferencesFrom(before);
    EXPECT_TRUE(differences.empty()) << testbed::DescribeDifferences(differences);
}

TEST(MachineState, InstallingAPackageForADeviceAndUninstallingItPutsTheMachineBack)
{
    SKIP_OUTSIDE_SOLO_PREFIX();
    testbed::FakeClock clock;
    machine_state::PromiseDevice device("HDAUDIO\\FUNC_01&VEN_7E2D&DEV_0A07");
    ASSERT_TRUE(device.ok);
    const std::string& hardwareId = device.hardwareId;
    testbed::ScratchFolder package("pkg");
    testbed::ScratchFolder scratch("apps");
    const std::string uninstaller = scratch / "RecorderForeign.exe";
    ASSERT_TRUE(testbed::CopyTestProgram("RecorderForeign.exe", uninstaller));
    ASSERT_TRUE(testbed::WriteTextFile(package / "TlvrAudio.dll", "the audio library"));
    ASSERT_TRUE(testbed::WriteTextFile(package / "TlvrTray.exe", "the tray program"));
    ASSERT_TRUE(testbed::WriteTextFile(package / "TlvrPanel.cpl", "the panel"));
    const std::string service = testbed::UniqueName("TlvrFixtureSvc");
    char szProgramData[MAX_PATH] = {};
    GetEnvironmentVariableA("ProgramData", szProgramData, MAX_PATH);
    const std::string programFiles = "C:\\Program Files (x86)\\TlvrFixture";
    const std::string links = std::string(szProgramData) + "\\Telvoric Fixture";
    const std::string appEntry = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\TlvrFixtureApp";

    // Three setup INI files, written in another order than they install.
    const std::vector<std::pair<std::string, std::vector<testbed::IniSection>>> files = {
        {"Zeta.ini",
         {{"Version", {"INI_ORDER = 1"}},
          {"SourceDisksNames", {"1 = \"Disk\",,,"}},
          {"SourceDisksFiles", {"TlvrAudio.dll = 1"}},
          {"DestinationDirs", {"DefaultDestDir = -1," + programFiles}},
          {"TASKS", {"AddReg = Audio.Reg", "CopyFiles = Audio.Files"}},
          {"Audio.Reg", {"HKLM,\"SOFTWARE\\TlvrFixture\\Audio\",Version,,\"7.1\"",
                         "HKLM,\"SOFTWARE\\TlvrFixture\\Audio\\Eq\",Preset,0x10001,3",
                         "HKCR,\"TlvrFixture.Profile\",,,\"Telvoric profile\"",
                         "HKCR,\"TlvrFixture.Profile\\Shell\",,,\"open\"",
                         "HKR,,TlvrFixtureValue,,\"from the setup file\""}},
          {"Audio.Files", {"TlvrAudio.dll"}}}},
        {"Alpha.ini",
         {{"Version", {"INI_ORDER = 3"}},
          {"SourceDisksNames", {"1 = \"Disk\",,,"}},
          {"SourceDisksFiles", {"TlvrTray.exe = 1"}},
          {"DestinationDirs", {"DefaultDestDir = -1," + programFiles}},
          {"TASKS", {"AddReg = Tray.Reg", "CopyFiles = Tray.Files"}},
          {"Tray.Reg", {"HKLM,\"SOFTWARE\\TlvrFixture\\Tray\",Path,,\"" + programFiles + "\\TlvrTray.exe\""}},
          {"Tray.Files", {"TlvrTray.exe"}},
          {"CreateShortCut", {"CreateShortCut = Tlvr Tray, \"" + links + "\", , \"" + programFiles + "\\TlvrTray.exe\""}},
          {"Service", {"Service = " + service + ", \"Telvoric fixture service\", \"" + testbed::TestServiceProgram() +
                       "\", , 3"}}}},
        {"Mid.ini",
         {{"Version", {"INI_ORDER = 2"}},
          {"SourceDisksNames", {"1 = \"Disk\",,,"}},
          {"SourceDisksFiles", {"TlvrPanel.cpl = 1"}},
          {"DestinationDirs", {"DefaultDestDir = -1," + programFiles + "\\Panel"}},
          {"TASKS", {"CopyFiles = Panel.Files", "AddReg = Panel.Reg", "PreCopyFiles = Panel.Pre"}},
          {"Panel.Files", {"TlvrPanel.cpl"}},
          {"Panel.Pre", {package / "TlvrPanel.cpl" + ", " + programFiles + "\\TlvrPanelPre.cpl"}},
          {"Panel.Reg", {"HKLM,\"SOFTWARE\\TlvrFixture\\Panel\",Enabled,0x10001,1"}}}},
    };
    std::vector<std::string> inis;
    for (const auto& file : files) {
        inis.push_back(package / file.first);
        ASSERT_TRUE(testbed::WriteTextFile(inis.back(), testbed::IniFolder::Text(file.second, true)));
    }
    const std::vector<std::string> installOrder = {inis[0], inis[2], inis[1]};
    // A known start: nothing of the fixture package is on the machine.
    for (REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY})
        testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, "SOFTWARE\\TlvrFixture", view);
    testbed::RawDeleteTree(HKEY_CLASSES_ROOT, "TlvrFixture.Profile", 0);
    testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, appEntry, KEY_WOW64_64KEY);
    testbed::RemoveTree(programFiles);
    testbed::RemoveTree(links);
    // The records lie in the maker's folder where the program keeps its own copy.
    const testbed::OwnViewProgramFiles ownProgramFiles;
    const std::string recordsFolder = machine_state::RecordsFolderOf(hardwareId, inis[0]);
    const std::vector<std::string> exclusions = machine_state::RecordsExclusions(recordsFolder);
    const testbed::MachineSnapshot before = testbed::MachineSnapshot::Take(exclusions);

    SETUP_PARMS parms;
    parms.dwMode = INSTALL_MODE;
    {
        CINIFile engine(&parms);
        engine.Initialize(&parms, hardwareId.c_str(), 0, NULL);
        for (const std::string& ini : installOrder)
            InstallFile(engine, ini);
        // The application's own installer writes its entry, which the launcher then binds.
        ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, appEntry, KEY_WOW64_64KEY, "DisplayName", REG_SZ,
                                         std::string("Telvoric Fixture App") + '\0'));
        ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, appEntry, KEY_WOW64_64KEY, "UninstallString", REG_SZ,
                                         "\"" + uninstaller + "\" /uninstall" + '\0'));
        ASSERT_TRUE(engine.SetupUninstallAppWithDevice(APPSYNC_UNINSTALL_ROOT, "Telvoric Fixture App", "/quiet", "",
                                                       engine.m_szDriverPath, 0));
        ASSERT_TRUE(testbed::RawServiceExists(service));
        ASSERT_TRUE(testbed::FileExists(programFiles + "\\TlvrTray.exe"));
        ASSERT_TRUE(testbed::FileExists(programFiles + "\\TlvrPanelPre.cpl"));
        EXPECT_FALSE(testbed::MachineSnapshot::Take(exclusions).DifferencesFrom(before).empty())
            << "the install changed the machine";
    }
    parms.dwMode = UNINSTALL_MODE;
    {
        CINIFile engine(&parms);
        engine.Initialize(&parms, hardwareId.c_str(), INI_INIT_ANY_DEVICE, NULL);
        UNINSTALL_INI_DATA data = {};
        lstrcpynA(data.szSectionTag, "TASKS", sizeof data.szSectionTag);
        lstrcpynA(data.szUninstallINIFolder, recordsFolder.c_str(), sizeof data.szUninstallINIFolder);
        testbed::ToolRecord record(scratch / "record.txt");
        engine.UninstallINIFiles(UNINSTALL_REPLAY_MAIN, &data);
        EXPECT_EQ(record.Lines().size(), 1u) << "the application's uninstaller ran";
    }

    const testbed::MachineSnapshot after = testbed::MachineSnapshot::Take(exclusions);
    const std::vector<std::string> differences = after.DifferencesFrom(before);
    EXPECT_TRUE(differences.empty()) << testbed::DescribeDifferences(differences);
    testbed::RawRemoveService(service);
}
