// The InstallInf round trip as a user makes it: a package installed silently in application mode
// whose setup INI file installs, through its InstallInf directive, a Media INF (through the
// driver-install library) and an Extension INF (through pnputil), copies the program below Program
// Files and writes the "IINF" Add/Remove entry; then that entry's own command ("-UA -I IINF") made
// silent. The install leaves each package in the driver store with its OEM INF and PNF, the
// directive's record and the record of the OEM INFs it made; the uninstall takes all of it back,
// and once the self-deleting copy has ended the machine is as it was before the install. The same
// holds after an upgrade over an earlier version's records.
// Machine-wide: it runs in the solo prefix, with the stand-in driver-install library and the
// pnputil stand-in, which carries out both the addition and the deletion of a package.
#include "tests/endtoend/EndToEnd.h"
#include "tests/endtoend/RealPackage.h"

#include "foundation/registry/RegistryViews.h"
#include "foundation/services/ExtensionService.h"
#include "foundation/setup/UninstallerRecords.h"
#include "foundation/task/YORTaskCodes.h"
#include "setupfile/directives/DirectiveCodes.h"
#include "testbed/DeviceFixture.h"
#include "testbed/DifxStandIn.h"
#include "testbed/IniFolder.h"
#include "testbed/MachineSnapshot.h"
#include "testbed/OwnViewProgramFiles.h"
#include "testbed/RawRegistry.h"
#include "testbed/SharedStateLock.h"
#include "testbed/TestBed.h"
#include "testbed/TestPrograms.h"
#include "testbed/ToolStandIns.h"
#include "uninstall/run/InstallInfEntries.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {


const char kIinfAddRemoveRoot[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
const char kIinfMakerDevice[] = "HDAUDIO\\FUNC_01&VEN_7E2D&DEV_0B55&SUBSYS_7E2D00C1";

std::string IinfTail(const std::string& text)
{
    return text.substr(text.size() > 20000 ? text.size() - 20000 : 0);
}

std::string IinfLogTail(const std::string& path)
{
    std::string log;
    testbed::ReadTextFile(path, log);
    return IinfTail(log);
}

// A driver INF of one class for one hardware ID, with nothing to copy or write.
std::string DirectiveInf(const std::string& classLine, const std::string& hardwareId, const std::string& desc)
{
    const std::string model = "%Desc%=Iinf_Install," + hardwareId + "\r\n";
    return "[Version]\r\nSignature=\"$Windows NT$\"\r\n" + classLine +
           "Provider=%Telvoric%\r\nDriverVer=05/01/2026,7.240.3.12\r\n\r\n"
           "[Manufacturer]\r\n%Telvoric%=Telvoric,NTx86,NTamd64\r\n\r\n[Telvoric.NTx86]\r\n" + model +
           "\r\n[Telvoric.NTamd64]\r\n" + model +
           "\r\n[Iinf_Install]\r\n\r\n[Iinf_Install.Services]\r\nAddService=,0x00000002\r\n\r\n"
           "[Strings]\r\nTelvoric=\"Telvoric\"\r\nDesc=\"" + desc + "\"\r\n";
}

// The package: the program and its setup INI file, whose install section copies the program into
// the folder below Program Files, writes the "IINF" entry with that copy's "-UA -I IINF", and names
// the two INFs (each in a folder of its own, as the driver store takes an INF's whole folder).
struct IinfPackage {
    explicit IinfPackage(const std::string& programFiles)
    {
        char szTag[16];
        wsprintfA(szTag, "%lX", GetCurrentProcessId() & 0xFFFFF);
        tag = szTag;
        appFolder = programFiles + "\\Telvoric\\TlvrIinfRT" + tag;
        mediaInf = "tlvrimed" + tag + ".inf";
        extInf = "tlvriext" + tag + ".inf";
        extEntry = "HDAUDIO," + extInf;
        const std::string command = "\"\"\"" + appFolder + "\\Setup.exe\"\" -UA -I " INSTALL_INF_APP_ID "\"";
        const std::string entry = std::string(kIinfAddRemoveRoot) + "\\" INSTALL_INF_APP_ID;
        ini.Add("setup.ini", {{"YORSetupCfg", {"FriendlyName = \"Telvoric INF Packages\"", "DisplayEULA = 0"}}});
        ini.Add("iinf.ini", {{"Version", {"INI_ORDER = 1"}},
                             {"SourceDisksNames", {"1 = \"Disk\",,,"}},
                             {"SourceDisksFiles", {"Setup.exe = 1"}},
                             {"DestinationDirs", {"DefaultDestDir = -1," + appFolder}},
                             {"TLVIINF.MAIN", {"CopyFiles = Iinf.Files", "AddReg = Iinf.Reg", "InstallInf = Iinf.Infs"}},
                             {"Iinf.Files", {"Setup.exe"}},
                             {"Iinf.Reg",
                              {"HKLM,\"" + entry + "\",DisplayName,,\"Telvoric INF Packages\"",
                               "HKLM,\"" + entry + "\",UninstallString,," + command}},
                             {"Iinf.Infs",
                              {"InstallInf = Media\\" + mediaInf + ", 0", "InstallInf = Ext\\" + extInf + ", 0, HDAUDIO"}}});
        bReady = endtoend::PlaceSetupPrograms(ini.Path()) &&
                 CreateDirectoryA((ini / "Media").c_str(), nullptr) &&
                 testbed::WriteTextFile(ini / ("Media\\" + mediaInf),
                                        DirectiveInf("Class=MEDIA\r\nClassGuid={4d36e96c-e325-11ce-bfc1-08002be10318}\r\n",
                                                     "TLVRBUS\\VEN_7E2D&DEV_IM" + tag, "Telvoric InstallInf Media")) &&
                 CreateDirectoryA((ini / "Ext").c_str(), nullptr) &&
                 testbed::WriteTextFile(ini / ("Ext\\" + extInf),
                                        DirectiveInf("Class=Extension\r\nClassGuid={e2f84ce7-8efa-411c-aa69-97454ca4cb57}\r\n"
                                                     "ExtensionId={5a1e7e2d-0b55-4c1a-9e2d-7e2d0b55c1a0}\r\n",
                                                     kIinfMakerDevice, "Telvoric InstallInf Extension " + tag));
    }
    // What a run that failed half-way leaves, so that the next one starts from the same machine.
    ~IinfPackage()
    {
        for (const REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
            testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, std::string(kIinfAddRemoveRoot) + "\\" INSTALL_INF_APP_ID, view);
            testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, INSTALL_INF_RECORD_KEY, view);
            testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, INSTALL_INF_OEM_PARENT_KEY, view);
        }
        testbed::RemoveTreeWhenFree(appFolder);
        RemoveDirectoryA(appFolder.substr(0, appFolder.rfind('\\')).c_str());
    }
    std::string tag;
    std::string appFolder;
    std::string mediaInf;
    std::string extInf;
    std::string extEntry;  // the Extension INF's record name: its third field, a comma and the file
    testbed::IniFolder ini{"e2eiinf"};
    bool bReady = false;
};

// The values of an HKLM key in the directive records' view: name to data.
std::map<std::string, std::string> RecordValues(const std::string& key)
{
    std::map<std::string, std::string> values;
    HKEY hKey = NULL;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ | GetInstallInfRecordView(), &hKey) != ERROR_SUCCESS)
        return values;
    for (DWORD i = 0;; ++i) {
        char szName[512];
        BYTE data[1024];
        DWORD cchName = sizeof szName;
        DWORD cbData = sizeof data - 1;
        DWORD dwType = 0;
        if (RegEnumValueA(hKey, i, szName, &cchName, NULL, &dwType, data, &cbData) != ERROR_SUCCESS)
            break;
        data[cbData] = 0;
        values[szName] = reinterpret_cast<const char*>(data);
    }
    RegCloseKey(hKey);
    return values;
}

bool EntryExists()
{
    for (const REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY})
        if (testbed::RawKeyExists(HKEY_LOCAL_MACHINE, std::string(kIinfAddRemoveRoot) + "\\" INSTALL_INF_APP_ID, view))
            return true;
    return false;
}

std::string EntryCommand()
{
    std::string command;
    // The package's lines write the entry: on 64-bit Windows the 64-bit installer the install is
    // handed over to writes them; elsewhere the program's own lines or records.
    for (const REGSAM view : {GetHandOverLinesView(), GetSetupFileLinesView(), GetAddRemoveEntriesView()})
        if (testbed::RawGetString(HKEY_LOCAL_MACHINE, std::string(kIinfAddRemoveRoot) + "\\" INSTALL_INF_APP_ID, view,
                                  "UninstallString", command))
            break;
    return command;
}

// What every 64-bit Windows has and a new prefix may lack, given before the first snapshot and left
// there: besides the keys every round trip gives, the driver store's folder.
void GiveThePrefixWhatWindowsHasForIinf()
{
    endtoend::GiveThePrefixWhatWindowsHas();
    CreateDirectoryA(testbed::DriverStoreFolder().c_str(), nullptr);
    CreateDirectoryA((testbed::DriverStoreFolder() + "\\FileRepository").c_str(), nullptr);
}

std::string PnfOf(const std::string& oemInf)
{
    return oemInf.substr(0, oemInf.size() - 4) + ".PNF";
}

} // namespace

namespace {

// A main package of the product installed beside the directive's: its Add/Remove entry naming its
// program copy, the saved install record with its reinstall copy, the extension service's program
// and key, and the scheduled task's program and key. Removed again with the object.
struct MainPackage {
    explicit MainPackage(const std::string& programFiles)
    {
        char szTag[16];
        wsprintfA(szTag, "%lX", GetCurrentProcessId() & 0xFFFFF);
        id = std::string("TLVRMAIN") + szTag;
        folder = programFiles + "\\Telvoric\\" + id;
        CreateDirectoryA((programFiles + "\\Telvoric").c_str(), nullptr);
        CreateDirectoryA(folder.c_str(), nullptr);
        CreateDirectoryA((folder + "\\REINSTALL").c_str(), nullptr);
        char szWindows[MAX_PATH] = {};
        GetWindowsDirectoryA(szWindows, MAX_PATH);
        taskFolder = std::string(szWindows) + YORTASK_FOLDER;
        CreateDirectoryA(taskFolder.c_str(), nullptr);
        bReady = CopyFileA(endtoend::BuiltSetupExe().c_str(), (folder + "\\Setup.exe").c_str(), FALSE) &&
                 testbed::WriteTextFile(folder + "\\REINSTALL\\setup.ini", "[Version]\r\n") &&
                 testbed::WriteTextFile(ExtServiceFile(), "service") &&
                 testbed::WriteTextFile(taskFolder + "\\" YORTASK_PROGRAM_FILE, "task");
        const std::string entry = std::string(kIinfAddRemoveRoot) + "\\" + id;
        testbed::RawSetValue(HKEY_LOCAL_MACHINE, entry, GetAddRemoveEntriesView(), "UninstallString", REG_SZ,
                             "\"" + folder + "\\Setup.exe\" -U -G -1 -I" + id);
        testbed::RawSetValue(HKEY_LOCAL_MACHINE, DEFAULT_PARMS_REG_KEY, GetSavedInstallRecordView(),
                             SAVED_UNINSTALL_PATH_VALUE, REG_SZ, folder + "\\Setup.exe");
        testbed::RawSetValue(HKEY_LOCAL_MACHINE, DEFAULT_PARMS_REG_KEY, GetSavedInstallRecordView(),
                             SAVED_UNINSTALL_CMDLINE_VALUE, REG_SZ, "-U -G -1 -I" + id);
        testbed::RawSetValue(HKEY_LOCAL_MACHINE, DEFAULT_PARMS_REG_KEY, GetSavedInstallRecordView(),
                             SAVED_INSTALL_PATH_VALUE, REG_SZ, folder + "\\REINSTALL");
        testbed::RawSetDword(HKEY_LOCAL_MACHINE, EXT_SERVICE_KEY, GetProgramOwnView(), "Config", 1);
        testbed::RawSetValue(HKEY_LOCAL_MACHINE, YORTASK_KEY, GetProgramOwnView(), YORTASK_STATUS_VALUE, REG_SZ, "1");
    }
    ~MainPackage()
    {
        testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, std::string(kIinfAddRemoveRoot) + "\\" + id, GetAddRemoveEntriesView());
        for (const REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY})
            testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, DEFAULT_PARMS_REG_KEY, view);
        testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, EXT_SERVICE_KEY, GetProgramOwnView());
        testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, YORTASK_KEY, GetProgramOwnView());
        DeleteFileA(ExtServiceFile().c_str());
        testbed::RemoveTreeWhenFree(taskFolder);
        testbed::RemoveTreeWhenFree(folder);
        RemoveDirectoryA(folder.substr(0, folder.rfind('\\')).c_str());
    }
    static std::string ExtServiceFile() { return testbed::NativeSystemFolder() + "\\" EXT_SERVICE_FILE; }
    std::string Saved(const char* pszValue) const
    {
        std::string text;
        testbed::RawGetString(HKEY_LOCAL_MACHINE, DEFAULT_PARMS_REG_KEY, GetSavedInstallRecordView(), pszValue, text);
        return text;
    }
    // What the uninstall of the directive's packages must leave of it.
    void ExpectWhole() const
    {
        EXPECT_TRUE(testbed::RawKeyExists(HKEY_LOCAL_MACHINE, std::string(kIinfAddRemoveRoot) + "\\" + id,
                                          GetAddRemoveEntriesView()));
        EXPECT_TRUE(testbed::FileExists(folder + "\\Setup.exe"));
        EXPECT_EQ(Saved(SAVED_UNINSTALL_PATH_VALUE), folder + "\\Setup.exe");
        EXPECT_EQ(Saved(SAVED_UNINSTALL_CMDLINE_VALUE), "-U -G -1 -I" + id);
        EXPECT_EQ(Saved(SAVED_INSTALL_PATH_VALUE), folder + "\\REINSTALL");
        EXPECT_TRUE(testbed::FileExists(folder + "\\REINSTALL\\setup.ini"));
        EXPECT_TRUE(testbed::FileExists(ExtServiceFile()));
        EXPECT_TRUE(testbed::RawKeyExists(HKEY_LOCAL_MACHINE, EXT_SERVICE_KEY, GetProgramOwnView()));
        EXPECT_TRUE(testbed::FileExists(taskFolder + "\\" YORTASK_PROGRAM_FILE));
        EXPECT_TRUE(testbed::RawKeyExists(HKEY_LOCAL_MACHINE, YORTASK_KEY, GetProgramOwnView()));
    }
    std::string id;
    std::string folder;
    std::string taskFolder;
    bool bReady = false;
};

enum class IinfBeside {
    NOTHING,
    EARLIER_VERSION,         // the install's records put in the form an earlier version wrote, then an upgrade
    MAIN_PACKAGE,            // a main package of the product, installed before the uninstall
    MAIN_PACKAGE_RUNS_IT,    // the same, and the "IINF" command names the main package's copy
};

// What an earlier version left is what this install left with its records of the OEM INFs in the
// earlier form (a plain string, the path, no identity). The upgrade installs the same Media INF,
// whose copy Windows gives back (its value then takes the identity), and a newer Extension INF,
// which gets a copy of its own beside the earlier one (whose plain value stays).
void UpgradeOverEarlierRecords(IinfPackage& package, const std::map<std::string, std::string>& oemRecord)
{
    for (const auto& value : oemRecord)
        ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, INSTALL_INF_OEM_RECORD_KEY, GetInstallInfRecordView(),
                                         value.first, REG_SZ, value.first));
    const std::string extInf = package.ini / ("Ext\\" + package.extInf);
    std::string text;
    ASSERT_TRUE(testbed::ReadTextFile(extInf, text));
    const size_t nVersion = text.find("7.240.3.12");
    ASSERT_NE(nVersion, std::string::npos);
    ASSERT_TRUE(testbed::WriteTextFile(extInf, text.replace(nVersion, 10, "7.240.4.20")));
    const std::string installLog = endtoend::RunLogPath(endtoend::kInstallLogName);
    const long rcUpgrade = testbed::RunProgram("\"" + (package.ini / "Setup.exe") +
                                                   "\" -APP_MODE -S -INI=iinf.ini," INSTALL_INF_APP_ID " -IT=TLVIINF.MAIN",
                                               240000, package.ini.Path());
    EXPECT_EQ(rcUpgrade, 0) << IinfLogTail(installLog);
    EXPECT_EQ(testbed::StoreCopiesOf(package.ini / ("Media\\" + package.mediaInf)), 1);
    EXPECT_EQ(testbed::StoreCopiesOf(extInf), 1);
    const std::map<std::string, std::string> upgraded = RecordValues(INSTALL_INF_OEM_RECORD_KEY);
    EXPECT_EQ(upgraded.size(), oemRecord.size() + 1) << "the newer Extension INF's copy, besides the earlier ones\n"
                                                     << IinfLogTail(installLog);
    int nEarlierForm = 0;
    for (const auto& value : upgraded) {
        DWORD dwType = REG_NONE;
        std::string data;
        ASSERT_TRUE(testbed::RawGetValue(HKEY_LOCAL_MACHINE, INSTALL_INF_OEM_RECORD_KEY, GetInstallInfRecordView(),
                                         value.first, dwType, data));
        EXPECT_TRUE(dwType == REG_SZ || data.find("SHA256=") != std::string::npos) << value.first;
        nEarlierForm += dwType == REG_SZ ? 1 : 0;
    }
    EXPECT_EQ(nEarlierForm, 1) << "only the earlier Extension INF's copy keeps its plain value\n" << IinfLogTail(installLog);
}

// The round trip; beside a main package of the product installed from before the uninstall on,
// the uninstall must leave that package whole, the folder of its program copy included when the
// "IINF" command runs that copy.
void IinfRoundTrip(IinfBeside beside)
{
    const bool bBesideMainPackage = beside == IinfBeside::MAIN_PACKAGE || beside == IinfBeside::MAIN_PACKAGE_RUNS_IT;
    const bool bMainCopyRuns = beside == IinfBeside::MAIN_PACKAGE_RUNS_IT;
    ASSERT_TRUE(testbed::DifxStandIn::Available()) << "the Media INF's install needs \"difxapi=n\"";
    endtoend::SetupRunLocks runLocks;
    testbed::SharedStateLock records("InstallInfRecords");
    testbed::SharedStateLock makerDevices("TlvrHDAudioDevices");
    testbed::DifxStandIn difx;
    ASSERT_TRUE(testbed::InstallToolStandIn("pnputil.exe"));
    testbed::ScopedPnpUtilAdditions pnputilAdds;
    testbed::OwnViewProgramFiles programFilesDir;
    // The maker's HD Audio device, which the uninstall of the record needs present.
    testbed::DeviceFixture devices;
    ASSERT_FALSE(devices.Add({std::string(kIinfMakerDevice) + "&REV_1001", kIinfMakerDevice}).empty());
    GiveThePrefixWhatWindowsHasForIinf();
    IinfPackage package(programFilesDir.Path());
    ASSERT_TRUE(package.bReady);
    const std::vector<std::string> notCompared = endtoend::RoundTripNotCompared();
    endtoend::ForgetProductKeys();
    const testbed::MachineSnapshot before = testbed::MachineSnapshot::Take(notCompared);
    const std::string installLog = endtoend::RunLogPath(endtoend::kInstallLogName);

    // ---- The silent application install of the directive's section ----
    const long rcInstall = testbed::RunProgram("\"" + (package.ini / "Setup.exe") +
                                                   "\" -APP_MODE -S -INI=iinf.ini," INSTALL_INF_APP_ID " -IT=TLVIINF.MAIN",
                                               240000, package.ini.Path());
    EXPECT_EQ(rcInstall, 0) << IinfLogTail(installLog);
    const std::string installed = package.appFolder + "\\Setup.exe";
    ASSERT_TRUE(testbed::FileExists(installed)) << IinfLogTail(installLog);
    // The directive's record: the Media INF numbered below 100, the Extension INF 100 on from the
    // count of the file's INFs.
    const std::map<std::string, std::string> expectedRecord = {{package.mediaInf, "1"}, {package.extEntry, "102"}};
    EXPECT_EQ(RecordValues(INSTALL_INF_RECORD_KEY), expectedRecord) << IinfLogTail(installLog);
    // Each INF is in the store once, with an OEM INF of its own that the record of OEM INFs names.
    EXPECT_EQ(testbed::StoreCopiesOf(package.ini / ("Media\\" + package.mediaInf)), 1);
    EXPECT_EQ(testbed::StoreCopiesOf(package.ini / ("Ext\\" + package.extInf)), 1);
    const std::map<std::string, std::string> oemRecord = RecordValues(INSTALL_INF_OEM_RECORD_KEY);
    EXPECT_EQ(oemRecord.size(), 2u) << IinfLogTail(installLog);
    for (const auto& value : oemRecord) {
        EXPECT_EQ(value.first, value.second);
        EXPECT_TRUE(testbed::FileExists(value.first)) << value.first;
    }
    std::string command = EntryCommand();
    ASSERT_FALSE(command.empty()) << "no \"IINF\" entry";
    if (beside == IinfBeside::EARLIER_VERSION)
        UpgradeOverEarlierRecords(package, oemRecord);

    std::unique_ptr<MainPackage> pMain;
    if (bBesideMainPackage) {
        pMain.reset(new MainPackage(programFilesDir.Path()));
        ASSERT_TRUE(pMain->bReady);
    }
    if (bMainCopyRuns) {
        const size_t nAfterProgram = command.find("Setup.exe\"");
        ASSERT_NE(nAfterProgram, std::string::npos) << command;
        command = "\"" + pMain->folder + "\\" + command.substr(nAfterProgram);
    }

    // ---- The entry's own command, made silent, from the system folder ----
    const long rcUninstall = testbed::RunProgram(command + " -S", 240000, testbed::SystemFolderName());
    EXPECT_TRUE(endtoend::NoSelfDeletingCopyRunsWithin(120000)) << "the self-deleting copy has not ended";
    const std::string uninstallLog = IinfLogTail(endtoend::RunLogPath("YOR_UNINSTALL.LOG"));
    EXPECT_EQ(rcUninstall, 0) << uninstallLog;

    // ---- The packages and their records are gone ----
    for (const auto& value : oemRecord) {
        EXPECT_FALSE(testbed::FileExists(value.first)) << value.first;
        EXPECT_FALSE(testbed::FileExists(PnfOf(value.first))) << PnfOf(value.first);
    }
    EXPECT_EQ(testbed::StoreCopiesOf(package.ini / ("Media\\" + package.mediaInf)), 0);
    EXPECT_EQ(testbed::StoreCopiesOf(package.ini / ("Ext\\" + package.extInf)), 0);
    EXPECT_FALSE(testbed::RawKeyExists(HKEY_LOCAL_MACHINE, INSTALL_INF_RECORD_KEY, GetInstallInfRecordView()));
    EXPECT_FALSE(testbed::RawKeyExists(HKEY_LOCAL_MACHINE, INSTALL_INF_OEM_PARENT_KEY, GetInstallInfRecordView()))
        << "the record of the OEM INFs stays";
    EXPECT_FALSE(EntryExists()) << "the \"IINF\" entry stays";
    if (pMain) {
        pMain->ExpectWhole();
        pMain.reset();
    }
    // The run from the main package's copy leaves that folder, and the directive's own copy is no
    // program that ran: both stay, which the machine's comparison would name.
    if (bMainCopyRuns)
        return;
    EXPECT_FALSE(testbed::FileExists(installed));
    EXPECT_FALSE(testbed::FolderExists(package.appFolder));
    const std::vector<std::string> differences = testbed::MachineSnapshot::Take(notCompared).DifferencesFrom(before);
    EXPECT_TRUE(differences.empty()) << testbed::DescribeDifferences(differences) << "\n" << uninstallLog;
}

} // namespace

TEST(InstallInfRoundTrip, TheIINFEntrysCommandTakesBackTheMediaAndExtensionPackages)
{
    const std::string whyNot = endtoend::WhyNoRoundTripHere();
    if (!whyNot.empty())
        GTEST_SKIP() << whyNot;
    IinfRoundTrip(IinfBeside::NOTHING);
}

// A user who upgrades over an earlier version, whose records of the OEM INFs hold their paths
// alone, then takes the packages back through the "IINF" entry: the machine is as it was before
// the earlier version's install, every OEM INF and store package of either version gone.
TEST(InstallInfRoundTrip, AnUpgradeOverAnEarlierVersionsRecordsThenTheIINFCommandPutsTheMachineBack)
{
    const std::string whyNot = endtoend::WhyNoRoundTripHere();
    if (!whyNot.empty())
        GTEST_SKIP() << whyNot;
    IinfRoundTrip(IinfBeside::EARLIER_VERSION);
}

// Beside an installed main package of the product, the "IINF" command takes the directive's
// packages and records only: the main package's task, extension service, saved record and
// reinstall copy stay.
TEST(InstallInfRoundTrip, AMainPackageBesideItStaysWhole)
{
    const std::string whyNot = endtoend::WhyNoRoundTripHere();
    if (!whyNot.empty())
        GTEST_SKIP() << whyNot;
    IinfRoundTrip(IinfBeside::MAIN_PACKAGE);
}

// The "IINF" command that names the main package's installed copy runs from the main package's
// folder: the run takes the directive's packages and leaves that folder, with the copy the main
// package's entry and saved record name and its reinstall copy, in place.
TEST(InstallInfRoundTrip, TheMainPackagesCopyRunningTheIINFCommandStays)
{
    const std::string whyNot = endtoend::WhyNoRoundTripHere();
    if (!whyNot.empty())
        GTEST_SKIP() << whyNot;
    IinfRoundTrip(IinfBeside::MAIN_PACKAGE_RUNS_IT);
}
