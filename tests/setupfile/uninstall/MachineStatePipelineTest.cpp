// The promise of the uninstall records kept by the program's own calls: the install engine's
// install of a package folder's setup INI files for a device (application lines with their
// Add/Remove entry, product record and RunOnce start, DLL registration, cabinets, custom lines), the
// flags operations around it, and the uninstall engine's replay leave the machine as it was, but
// for the lines kept on uninstall. Machine-wide: these tests run in the solo prefix only.
//
// Outside this promise, as the design has it: the INF directives (the uninstall engine's), the
// endpoint settings and firmware (they belong to the device), the one-way steps of the wildcard and
// all-users files, and bit-field edits of values that existed before.
#include "setupfile/facade/CINIFile.h"
#include "setupfile/facade/INIFileFlagOps.h"

#include "foundation/helpersvc/HelperServiceCodes.h"
#include "foundation/registry/RegistryViews.h"
#include "foundation/setup/DeviceRecords.h"
#include "foundation/setup/SetupBits.h"
#include "foundation/setup/SetupParms.h"
#include "testbed/Cabinets.h"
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
#include "testbed/TrackedTempSweep.h"

#include "tests/setupfile/uninstall/MachineStateParts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr char kProgramFiles[] = "C:\\Program Files (x86)\\TlvrPipeFixture";
constexpr char kAppEntry[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\TlvrPipeFixtureApp";
constexpr char kAppName[] = "Telvoric Pipe Fixture App";
constexpr char kAppGuid[] = "{7E2D0A08-0000-4000-8000-00000000A008}";
constexpr char kRunOnceKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
constexpr char kRunOnceName[] = "TlvrPipeFixtureSetup";
constexpr char kProductRecord[] = "Installer\\Products\\TLVRPIPEPROD";
// A key that is there before the install, with sub-keys the custom lines expand over.
constexpr char kBaseKey[] = "SOFTWARE\\TlvrPipeBase";

// The flags operations as the engines start them for the co-installer's device, before or after
// its work, at the device's status.
void RunFlagsOperations(const std::string& package, const std::string& hardwareId, DWORD dwSetupStatus, BOOL bPostCase)
{
    SETUP_PARMS parms;
    ApplySetupParmsDefaults(&parms, "C:\\windows", (package + "\\").c_str(), TRUE);
    parms.dwMode = APP_MODE;
    parms.csPNPIDFromRQI = hardwareId.c_str();
    CList<_DEVICE_DATA> devices;
    _DEVICE_DATA device;
    device.SetupStatus = dwSetupStatus;
    device.csBusTypeAndDeviceID = hardwareId.c_str();
    devices.AddTail(device);
    CINIFileFlagOps::ProcessFlagsOpsINIFile(&parms, &devices, bPostCase);
}

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Custom lines of each kind that an uninstall takes back: expanded over sub-keys, added when
// missing (missing, and there: left as it was), continued over lines.
const std::vector<std::string> kCustomLines = {
    "HKLM,\"SOFTWARE\\TlvrPipeBase\\Sub\",Each,0x20000000,\"each\"",
    "HKLM,\"SOFTWARE\\TlvrPipeBase\",Missing,0x80010001,5",
    "HKLM,\"SOFTWARE\\TlvrPipeBase\",There,0x80010001,5",
    "HKLM,\"SOFTWARE\\TlvrPipeFixture\\Joined\",Cont,\\",
    "   0x10001,\\",
    "2",
};

// Installs the fixture package (with the custom lines and the extra registry lines) for a fresh
// device through the install engine's call, with the flags operations before and after, and
// uninstalls it likewise through the uninstall engine's; the differences between the machine
// before and after.
void InstallAndUninstall(const std::vector<std::string>& extraRegLines, std::vector<std::string>* pDifferences)
{
    // Lock order of the test bed: the devices, then the tracked temporary records.
    machine_state::PromiseDevice device("HDAUDIO\\FUNC_01&VEN_7E2D&DEV_0A08");
    testbed::TrackedTempSweep sweep;  // the custom step's work folders
    testbed::FakeClock clock;
    ASSERT_TRUE(device.ok);
    const std::string& hardwareId = device.hardwareId;

    // The package: the application's installer (a product recorder of generation 7), a cabinet
    // and the files the setup INI files copy. The application's uninstaller, the registration DLL
    // and the records of their runs lie in scratch folders of their own.
    testbed::ScratchFolder package("pipepkg");
    testbed::ScratchFolder scratch("pipeapps");
    const std::string installer = package / "TlvrAppSetup.exe";
    const std::string uninstaller = scratch / "TlvrAppRemove.exe";
    ASSERT_TRUE(testbed::CopyTestProgram("OwnRecorder7.exe", installer));
    ASSERT_TRUE(testbed::CopyTestProgram("OwnRecorder7.exe", uninstaller));
    ASSERT_TRUE(testbed::WriteTextFile(package / "TlvrAudio.dll", "the audio library"));
    ASSERT_TRUE(testbed::WriteTextFile(package / "TlvrTray.exe", "the tray program"));
    ASSERT_TRUE(testbed::WriteTextFile(package / "TlvrTray.hlp", "the tray help"));
    ASSERT_TRUE(testbed::WriteTextFile(package / "TlvrPanel.hlp", "the panel help"));
    ASSERT_TRUE(testbed::MakeCabinet(package / "TLVRDATA.CAB", package / "cabsrc",
                                     {{"voices.dat", "voices"}, {"sub\\tones.dat", "tones"}}));
    const std::string dllName = testbed::UniqueName("TlvrReg") + ".dll";
    ASSERT_TRUE(testbed::CopyTestProgram("StandInRegDll.dll", scratch / dllName));
    const std::string dllTrace = std::string("SOFTWARE\\Classes\\AppID\\") + dllName;
    SetEnvironmentVariableA("TESTBED_REGDLL_JOURNAL", (scratch / "regdll.txt").c_str());
    SetEnvironmentVariableA("TESTBED_REGDLL_APPID", "write");
    const std::string service = testbed::UniqueName("TlvrPipeSvc");
    const std::string programFiles = kProgramFiles;
    char szProgramData[MAX_PATH] = {};
    GetEnvironmentVariableA("ProgramData", szProgramData, MAX_PATH);
    const std::string links = std::string(szProgramData) + "\\Telvoric Pipe Fixture";

    std::vector<std::string> audioLines = {"HKLM,\"SOFTWARE\\TlvrPipeFixture\\Audio\",Version,,\"7.1\"",
                                           "HKCR,\"TlvrPipeFixture.Profile\",,,\"Telvoric profile\"",
                                           "HKR,,TlvrPipeFixtureValue,,\"from the setup file\""};
    audioLines.insert(audioLines.end(), kCustomLines.begin(), kCustomLines.end());
    audioLines.insert(audioLines.end(), extraRegLines.begin(), extraRegLines.end());

    // Two setup INI files, written in another order than they install.
    const std::vector<std::pair<std::string, std::vector<testbed::IniSection>>> files = {
        {"Zeta.ini",
         {{"Version", {"INI_ORDER = 1"}},
          {"SourceDisksNames", {"1 = \"Disk\",,,"}},
          {"SourceDisksFiles", {"TlvrAudio.dll = 1"}},
          {"DestinationDirs", {"DefaultDestDir = -1," + programFiles}},
          {"TASKS", {"AddReg = Audio.Reg", "CopyFiles = Audio.Files", "CABFILE = Audio.Cab",
                     "RegisterDlls = Audio.Dlls"}},
          {"Audio.Reg", audioLines},
          {"Audio.Files", {"TlvrAudio.dll"}},
          {"Audio.Cab", {"CABFILE = TLVRDATA.CAB, " + programFiles + "\\Data"}},
          {"Audio.Dlls", {"10, \"..\\" + scratch.Path().substr(3) + "\", " + dllName + ", 1"}}}},
        {"Alpha.ini",
         {{"Version", {"INI_ORDER = 2"}},
          {"SourceDisksNames", {"1 = \"Disk\",,,"}},
          {"SourceDisksFiles", {"TlvrTray.exe = 1"}},
          {"DestinationDirs", {"DefaultDestDir = -1," + programFiles}},
          {"TASKS", {"AddReg = Tray.Reg", "CopyFiles = Tray.Files", "InstallApp = Tray.Apps",
                     "CopyWildFiles = Help.Copy", "DelWildFiles = Help.Del", "PreCopyFiles = Tray.Pre"}},
          {"Tray.Pre", {package / "TlvrTray.exe" + ", " + programFiles + "\\TlvrTrayPre.exe"}},
          {"CreateShortCut", {"CreateShortCut = Tlvr Tray, \"" + links + "\", , \"" + programFiles + "\\TlvrTray.exe\""}},
          // The help files are copied after the device's install and deleted before its uninstall.
          {"Help.Copy", {"*.hlp, " + programFiles + "\\Help\\*.hlp, 0x2"}},
          {"Help.Del", {"*.hlp, " + programFiles + "\\Help\\*.hlp, 0x4"}},
          {"Tray.Reg", {"HKLM,\"SOFTWARE\\TlvrPipeFixture\\Tray\",Path,,\"" + programFiles + "\\TlvrTray.exe\""}},
          {"Tray.Files", {"TlvrTray.exe"}},
          {"Tray.Apps", {"InstallApp = " + installer + ", /install, 0x1, " + kAppName + ", /quiet",
                         "UninstallApp = " + installer + ", /cleanup"}},
          {"Service", {"Service = " + service + ", \"Telvoric pipe fixture service\", \"" +
                       testbed::TestServiceProgram() + "\", , 3"}}}},
    };
    for (const auto& file : files)
        ASSERT_TRUE(testbed::WriteTextFile(package / file.first, testbed::IniFolder::Text(file.second, true)));

    // A known start: nothing of the fixture package is on the machine.
    for (REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) {
        testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, "SOFTWARE\\TlvrPipeFixture", view);
        testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, kAppEntry, view);
        testbed::RawDeleteValue(HKEY_LOCAL_MACHINE, kRunOnceKey, view, kRunOnceName);
        testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, dllTrace, view);
    }
    testbed::RawDeleteTree(HKEY_CLASSES_ROOT, "TlvrPipeFixture.Profile", 0);
    testbed::RawDeleteTree(HKEY_CLASSES_ROOT, kProductRecord, KEY_WOW64_64KEY);
    // Windows Installer's products key is there on every machine, but not yet in a fresh prefix.
    ASSERT_TRUE(testbed::RawCreateKey(HKEY_CLASSES_ROOT, "Installer\\Products", KEY_WOW64_64KEY));
    // The key the custom lines work on, in the view the setup files' lines land in.
    const REGSAM linesView = GetSetupFileLinesView();
    testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, kBaseKey, linesView);
    const std::string base = kBaseKey;
    for (const std::string& sub : {base + "\\Sub\\A", base + "\\Sub\\B"})
        ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, sub, linesView, "Before", REG_SZ, std::string("b") + '\0'));
    ASSERT_TRUE(
        testbed::RawSetValue(HKEY_LOCAL_MACHINE, base, linesView, "There", REG_DWORD, std::string("\7\0\0\0", 4)));
    testbed::RemoveTree(programFiles);
    testbed::RemoveTree(links);
    // The records lie in the maker's folder where the program keeps its own copy.
    const testbed::OwnViewProgramFiles ownProgramFiles;
    const std::string recordsFolder = machine_state::RecordsFolderOf(hardwareId, package / "Zeta.ini");
    ASSERT_FALSE(recordsFolder.empty());
    const std::vector<std::string> exclusions = machine_state::RecordsExclusions(recordsFolder);
    const testbed::MachineSnapshot before = testbed::MachineSnapshot::Take(exclusions);

    testbed::ToolRecord record(scratch / "record.txt");
    SETUP_PARMS parms;
    ApplySetupParmsDefaults(&parms, "C:\\windows", (package.Path() + "\\").c_str(), TRUE);
    parms.dwMode = INSTALL_MODE;
    {
        // The application's installer writes its entry, naming its uninstaller and its product, the
        // product's record and a clean-up start at the next log-on; the launcher binds the entry.
        ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, kAppEntry, KEY_WOW64_64KEY, "ProductGuid", REG_SZ,
                                         std::string(kAppGuid) + '\0'));
        ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, kRunOnceKey, KEY_WOW64_64KEY, kRunOnceName, REG_SZ,
                                         std::string("\"C:\\ProgramData\\Package Cache\\") + kAppGuid +
                                             "\\setup.exe\" /cleanup" + '\0'));
        ASSERT_TRUE(testbed::RawSetValue(HKEY_CLASSES_ROOT, kProductRecord, KEY_WOW64_64KEY, "Transforms", REG_SZ,
                                         "C:\\Windows\\Installer\\TlvrPipeFixtureApp.mst" + std::string(1, '\0')));
        ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, kAppEntry, KEY_WOW64_64KEY, "DisplayName", REG_SZ,
                                         std::string(kAppName) + '\0'));
        ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, kAppEntry, KEY_WOW64_64KEY, "UninstallString", REG_SZ,
                                         "\"" + uninstaller + "\" /uninstall" + '\0'));
        RunFlagsOperations(package.Path(), hardwareId, SETUP_STATUS_INSTALL_PENDING, FALSE);
        CINIFile engine(&parms);
        const DWORD dwResult = engine.InstallINIFiles(hardwareId.c_str(), package.Path().c_str(), NULL, NULL, 0);
        ASSERT_EQ(dwResult & INI_FILES_INSTALLED, INI_FILES_INSTALLED);
        RunFlagsOperations(package.Path(), hardwareId, SETUP_STATUS_INSTALL_PENDING, TRUE);
        ASSERT_TRUE(testbed::FileExists(programFiles + "\\Help\\TlvrPanel.hlp"));
        ASSERT_TRUE(testbed::RawServiceExists(service));
        ASSERT_TRUE(testbed::FileExists(programFiles + "\\TlvrTray.exe"));
        ASSERT_TRUE(testbed::FileExists(programFiles + "\\TlvrTrayPre.exe"));
        ASSERT_TRUE(testbed::FileExists(links + "\\Tlvr Tray.lnk"));
        ASSERT_TRUE(testbed::FileExists(programFiles + "\\Data\\sub\\tones.dat"));
        std::string text;
        EXPECT_TRUE(testbed::RawGetString(HKEY_LOCAL_MACHINE, dllTrace, 0, "AppID", text)) << "the DLL registered";
        // The custom lines: expanded over the sub-keys, added where missing, a value there kept.
        EXPECT_TRUE(testbed::RawGetString(HKEY_LOCAL_MACHINE, base + "\\Sub\\B", linesView, "Each", text));
        DWORD dwType = 0;
        EXPECT_TRUE(testbed::RawGetValue(HKEY_LOCAL_MACHINE, base, linesView, "Missing", dwType, text));
        EXPECT_TRUE(testbed::RawGetValue(HKEY_LOCAL_MACHINE, base, linesView, "There", dwType, text));
        EXPECT_EQ(text, std::string("\7\0\0\0", 4));
        EXPECT_TRUE(testbed::RawGetString(HKEY_LOCAL_MACHINE, kAppEntry, KEY_WOW64_64KEY, "CorrespondingDevice", text))
            << "the application's entry is bound to the device";
        const std::vector<std::string> lines = record.Lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_TRUE(Contains(lines[0], "/install")) << lines[0];
        EXPECT_FALSE(testbed::MachineSnapshot::Take(exclusions).DifferencesFrom(before).empty())
            << "the install changed the machine";
    }
    parms.dwMode = UNINSTALL_MODE;
    {
        CINIFile engine(&parms);
        UNINSTALL_INI_DATA data = {};
        lstrcpynA(data.szSectionTag, "TASKS", sizeof data.szSectionTag);
        lstrcpynA(data.szUninstallINIFolder, recordsFolder.c_str(), sizeof data.szUninstallINIFolder);
        RunFlagsOperations(package.Path(), hardwareId, UNINSTALL_STATUS_INSTALLED, FALSE);
        engine.UninstallINIFiles(hardwareId.c_str(), UNINSTALL_REPLAY_MAIN, &data);
        RunFlagsOperations(package.Path(), hardwareId, UNINSTALL_STATUS_INSTALLED, TRUE);
    }
    // The application's uninstaller and its removal line ran; the uninstaller, a product program
    // able to uninstall asynchronously, is not waited for by the replay.
    std::vector<std::string> lines = record.Lines();
    for (int nWait = 0; nWait < 600 && lines.size() < 3; ++nWait) {
        Sleep(100);
        lines = record.Lines();
    }
    std::string ran;
    for (const std::string& line : lines)
        ran += line + "\n";
    EXPECT_EQ(lines.size(), 3u) << ran;
    EXPECT_TRUE(Contains(ran, "/UNINSTALL /QUIET")) << ran;
    EXPECT_TRUE(Contains(ran, "/cleanup")) << ran;

    *pDifferences = testbed::MachineSnapshot::Take(exclusions).DifferencesFrom(before);
    SetEnvironmentVariableA("TESTBED_REGDLL_JOURNAL", NULL);
    SetEnvironmentVariableA("TESTBED_REGDLL_APPID", NULL);
    testbed::RawRemoveService(service);
    testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, kBaseKey, GetSetupFileLinesView());
}

} // namespace

TEST(MachineState, TheEnginesInstallOfAPackageFolderAndItsUninstallReplayPutTheMachineBack)
{
    SKIP_OUTSIDE_SOLO_PREFIX();
    std::vector<std::string> differences;
    InstallAndUninstall({}, &differences);
    EXPECT_TRUE(differences.empty()) << testbed::DescribeDifferences(differences);
}

TEST(MachineState, TheLinesKeptOnUninstallAreTheOnlyDifferenceLeft)
{
    SKIP_OUTSIDE_SOLO_PREFIX();
    std::vector<std::string> differences;
    InstallAndUninstall({"HKLM,\"SOFTWARE\\TlvrPipeBase\",Kept,0x10000000,\"stays\"",
                         "HKLM,\"SOFTWARE\\TlvrPipeBase\\Sub\",KeptEach,0x30000000,\"stays\""},
                        &differences);
    // The kept value, and the kept value in each sub-key it was expanded over, where the setup files'
    // lines land: the x86_64 build's in the 64-bit view; the 32-bit program's in the 32-bit view,
    // which the snapshot reads in both views.
    const std::vector<const char*> keptIn = GetSetupFileLinesView() == KEY_WOW64_64KEY
                                                ? std::vector<const char*>{"HKLM64\\SOFTWARE"}
                                                : std::vector<const char*>{"HKLM32\\SOFTWARE",
                                                                           "HKLM64\\SOFTWARE\\WOW6432NODE"};
    std::vector<std::string> expected;
    for (const char* pszView : keptIn) {
        const std::string base = std::string("+ REG ") + pszView + "\\TLVRPIPEBASE";
        for (const char* pszItem : {" : KEPT", "\\SUB\\A : KEPTEACH", "\\SUB\\B : KEPTEACH"})
            expected.push_back(base + pszItem + " = type 1, 737461797300");
    }
    std::sort(expected.begin(), expected.end());
    std::sort(differences.begin(), differences.end());
    EXPECT_EQ(differences, expected) << testbed::DescribeDifferences(differences);
}
