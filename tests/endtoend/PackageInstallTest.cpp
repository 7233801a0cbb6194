// Whole install runs as a user starts them: a package folder (setup INI, the Windows 10 folder's
// driver INF with one small file to copy, the package's two programs as that folder's installers)
// packed with "-COMPRESS" and started silently on devices the test plugs in. Each run is judged
// where its work lands: the devices' driver keys, the copied file, the machine's values and the
// exit code. On 64-bit Windows the first program hands the install over to the 64-bit build, on
// 32-bit Windows the folder's Setup.exe installs.
#include "tests/endtoend/EndToEnd.h"
#include "tests/endtoend/RealPackage.h"
#include "testbed/DeviceFixture.h"
#include "testbed/IniFolder.h"
#include "testbed/RawRegistry.h"
#include "testbed/RunLog.h"
#include "testbed/SharedStateLock.h"
#include "testbed/TestBed.h"
#include "testbed/TestPrograms.h"
#include "testbed/ToolStandIns.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <string>
#include <vector>

namespace {

using endtoend::HasText;

const GUID kMediaClass = {0x4d36e96c, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};
const char kDeviceDesc[] = "Telvoric Fixture Audio Device";
const char kPackageVersion[] = "7.240.3.12";
const char kInfSection[] = "TlvrFix_Install";
const char kParmsKey[] = "Software\\Tlvr_Yor_Parms";
const char kRQIFlagsKey[] = "Software\\YORRQIFlags";
const DWORD kFinishInstallFlag = 0x20000;

const char kOSFolder[] = "Win10";

// A tag for names no other test of the run uses: letters and digits only, as in hardware IDs.
std::string Tag()
{
    static std::atomic<unsigned> counter{0};
    char sz[32];
    wsprintfA(sz, "%lX%02X", GetCurrentProcessId() & 0xFFFF, counter.fetch_add(1) & 0xFF);
    return sz;
}

// The package: its folder, its driver for one hardware ID per hint given (made unique by the
// package's tag), the file that driver copies.
struct FixturePackage {
    explicit FixturePackage(const std::vector<std::string>& idHints)
    {
        for (const std::string& hint : idHints)
            ids.push_back("TLVRBUS\\VEN_7E2D&DEV_" + hint + tag);
        const std::string osFolder = folder / kOSFolder;
        bReady = endtoend::PlaceSetupPrograms(folder.Path(), kOSFolder);
        infName = "tlvrfix" + tag + ".inf";
        fileName = "tlvrfix" + tag + ".txt";
        fileText = "Telvoric fixture driver file " + tag + "\r\n";
        std::string models;
        for (const std::string& id : ids)
            models += "%TlvrFix.DeviceDesc%=TlvrFix_Install," + id + "\r\n";
        infText = std::string("[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=MEDIA\r\n"
                              "ClassGuid={4d36e96c-e325-11ce-bfc1-08002be10318}\r\nProvider=%Telvoric%\r\n"
                              "DriverVer=05/01/2026,") +
                  kPackageVersion +
                  "\r\n\r\n[Manufacturer]\r\n%Telvoric%=Telvoric,NTx86,NTamd64\r\n\r\n"
                  "[Telvoric.NTx86]\r\n" + models + "\r\n[Telvoric.NTamd64]\r\n" + models +
                  "\r\n[TlvrFix_Install]\r\nAddReg=TlvrFix_AddReg\r\nCopyFiles=TlvrFix_CopyFiles\r\n\r\n"
                  "[TlvrFix_Install.Services]\r\nAddService=,0x00000002\r\n\r\n"
                  "[DestinationDirs]\r\nTlvrFix_CopyFiles=11\r\n\r\n[TlvrFix_CopyFiles]\r\n" + fileName +
                  "\r\n\r\n[SourceDisksNames]\r\n1=%TlvrFix.Disk%\r\n\r\n[SourceDisksFiles]\r\n" + fileName +
                  "=1\r\n\r\n[TlvrFix_AddReg]\r\nHKR,,FixtureBuild,,\"" + tag +
                  "\"\r\n\r\n[Strings]\r\nTelvoric=\"Telvoric\"\r\nTlvrFix.DeviceDesc=\"" + kDeviceDesc +
                  "\"\r\nTlvrFix.Disk=\"Telvoric Fixture Disk\"\r\n";
        const std::string setupIni =
            "[Version]\r\nSignature=\"$Windows NT$\"\r\nDEVTYPE_YOR_INI_FILE=1\r\n\r\n"
            "[YORSetupCfg]\r\nFriendlyName=\"" + std::string(kDeviceDesc) +
            "\"\r\nYORNAME=\"Telvoric Fixture Audio\"\r\nDisplayEULA=0\r\n\r\n" +
            endtoend::OSFolderInstallPaths(kOSFolder);
        bReady = bReady && testbed::WriteTextFile(osFolder + "\\" + infName, infText) &&
                 testbed::WriteTextFile(osFolder + "\\" + fileName, fileText) &&
                 testbed::WriteTextFile(folder / "setup.ini", setupIni);
    }
    ~FixturePackage()
    {
        DeleteFileA((testbed::NativeSystemFolder() + "\\" + fileName).c_str());
        const std::string inf = testbed::WindowsFolder() + "\\inf\\" + infName;
        DeleteFileA(inf.c_str());
        DeleteFileA((inf.substr(0, inf.size() - 4) + ".pnf").c_str());
    }
    // Packs the folder into BIN\Setup.exe; true when the package is there.
    bool Pack()
    {
        endtoend::SetupRunLocks lock;
        const long rc = testbed::RunProgram("\"" + (folder / "Setup.exe") + "\" -COMPRESS -S", 180000, folder.Path());
        return rc == 0 && testbed::FileExists(folder / "BIN\\Setup.exe");
    }
    const std::string tag = Tag();
    std::vector<std::string> ids;
    testbed::ScratchFolder folder{"e2einstall"};
    std::string infName;
    std::string infText;
    std::string fileName;
    std::string fileText;
    bool bReady = false;
};

// One start of the package and what it left in the run logs.
struct PackageRun {
    long rc = -1;
    std::vector<std::string> rootLog;
    std::vector<std::string> childLog;
};

std::string ExtractedOSFolder()
{
    return testbed::WindowsFolder() + "\\Tlvr\\yor_self_extract_path\\" + kOSFolder;
}

PackageRun RunPackage(const FixturePackage& package, const std::string& switches)
{
    PackageRun run;
    endtoend::SetupRunLocks lock;
    const std::string rootLog = endtoend::RunLogPath(endtoend::kInstallLogName);
    const std::string childLog = endtoend::ProgramRunLogPath(endtoend::InstallingProgramName(), ExtractedOSFolder());
    DeleteFileA(rootLog.c_str());
    DeleteFileA(childLog.c_str());
    run.rc = testbed::RunProgram("\"" + (package.folder / "BIN\\Setup.exe") + "\" " + switches, 240000,
                                 package.folder / "BIN");
    run.rootLog = testbed::ReadLogLines(rootLog);
    run.childLog = testbed::ReadLogLines(childLog);
    return run;
}

// Both programs' failure lines, for the message of an unexpected exit code.
std::string RunFailures(const PackageRun& run)
{
    std::string text = "\nfirst program:" + endtoend::FailureLines(run.rootLog) + "\ninstaller:" +
                       endtoend::FailureLines(run.childLog) + "\nthe first program's last lines:";
    for (size_t i = run.rootLog.size() > 12 ? run.rootLog.size() - 12 : 0; i < run.rootLog.size(); ++i)
        text += "\n  " + testbed::LogText(run.rootLog[i]);
    return text;
}

// The command line the OS folder's installer read, as its log shows it.
std::string ChildCommandLine(const PackageRun& run)
{
    const std::string head = "CSetupApp::GetSetupModeInfo : csCmdLine = ";
    for (const std::string& line : run.childLog) {
        const std::string text = testbed::LogText(line);
        const size_t pos = text.find(head);
        if (pos != std::string::npos)
            return text.substr(pos + head.size());
    }
    return std::string();
}

std::string EnumKey(const std::string& instanceId)
{
    return "System\\CurrentControlSet\\Enum\\" + instanceId;
}

// The device carries the package's driver: the INF that "InfPath" names in the INF folder is the
// package's, its install section ran and wrote the HKR value.
void ExpectPackageDriver(const FixturePackage& package, const std::string& instanceId, const std::string& context)
{
    SCOPED_TRACE(context + ", device " + instanceId);
    const std::string infPath = endtoend::DeviceDriverValue(instanceId, "InfPath");
    ASSERT_FALSE(infPath.empty()) << "the driver key names no INF";
    std::string installed;
    EXPECT_TRUE(testbed::ReadTextFile(testbed::WindowsFolder() + "\\inf\\" + infPath, installed)) << infPath;
    EXPECT_EQ(installed, package.infText);
    EXPECT_EQ(endtoend::DeviceDriverValue(instanceId, "InfSection"), kInfSection);
    EXPECT_EQ(endtoend::DeviceDriverValue(instanceId, "FixtureBuild"), package.tag);
}

void ExpectNoDriver(const std::string& instanceId, const std::string& context)
{
    EXPECT_EQ(endtoend::DeviceDriverValue(instanceId, "InfPath"), "") << context << ", device " << instanceId;
    EXPECT_EQ(endtoend::DeviceDriverValue(instanceId, "FixtureBuild"), "") << context << ", device " << instanceId;
}

bool CmdLineLeft()
{
    std::string text;
    return testbed::RawGetString(HKEY_LOCAL_MACHINE, kParmsKey, KEY_WOW64_32KEY, "CmdLine", text);
}

// The co-installer's flag value as the run leaves it; put back as it was when the object goes.
struct RQIFlagsValue {
    RQIFlagsValue()
    {
        bHad = testbed::RawGetDword(HKEY_LOCAL_MACHINE, kRQIFlagsKey, KEY_WOW64_32KEY, "YORRQIFlags", dwHad);
        testbed::RawSetDword(HKEY_LOCAL_MACHINE, kRQIFlagsKey, KEY_WOW64_32KEY, "YORRQIFlags", 0);
    }
    ~RQIFlagsValue()
    {
        if (bHad)
            testbed::RawSetDword(HKEY_LOCAL_MACHINE, kRQIFlagsKey, KEY_WOW64_32KEY, "YORRQIFlags", dwHad);
        else
            testbed::RawDeleteValue(HKEY_LOCAL_MACHINE, kRQIFlagsKey, KEY_WOW64_32KEY, "YORRQIFlags");
    }
    DWORD Now() const
    {
        DWORD dw = 0;
        testbed::RawGetDword(HKEY_LOCAL_MACHINE, kRQIFlagsKey, KEY_WOW64_32KEY, "YORRQIFlags", dw);
        return dw;
    }
    bool bHad = false;
    DWORD dwHad = 0;
};

} // namespace

struct OneDeviceRow {
    const char* pszName;
    const char* pszSwitches;
    const char* pszChildSwitch; // a switch the OS folder's installer must have been given
};

// One plugged-in device, started as a user would: silently, with no restart, with a setup INI
// of the command line's own for the co-installer.
TEST(PackageInstall, OneDeviceGetsThePackageDriverAndTheRunSucceeds)
{
    const OneDeviceRow rows[] = {
        {"silent", "-S", "-NR"},
        {"silent, no restart", "-S -NR", "-NR"},
        {"silent, with a setup INI of the command line", "-S -PINI=tlvrfixextra.ini", "-PINI=TLVRFIXEXTRA.INI"},
    };
    for (const OneDeviceRow& row : rows) {
        testbed::SharedStateLock infFolder("InfFolder");
        testbed::DeviceFixture devices;
        FixturePackage package({"ONE"});
        const std::string& id = package.ids[0];
        ASSERT_TRUE(package.bReady) << row.pszName;
        // The OS folder's installer looks for it in its own folder.
        testbed::WriteTextFile(package.folder / (std::string(kOSFolder) + "\\tlvrfixextra.ini"),
                               "[Version]\r\nSignature=\"$Windows NT$\"\r\nDEVTYPE_YOR_INI_FILE=1\r\n");
        ASSERT_TRUE(package.Pack()) << row.pszName;
        const std::string instance = devices.Add({id}, {}, kMediaClass, kDeviceDesc);
        ASSERT_FALSE(instance.empty()) << row.pszName;
        // Windows marks a device whose install is to be finished; the run leaves it cleared (Wine's
        // driver install clears it too: the install tests show the program's own clearing).
        ASSERT_TRUE(testbed::RawSetDword(HKEY_LOCAL_MACHINE, EnumKey(instance), KEY_WOW64_64KEY, "ConfigFlags",
                                         kFinishInstallFlag))
            << row.pszName;
        RQIFlagsValue rqiFlags;

        const PackageRun run = RunPackage(package, row.pszSwitches);

        EXPECT_EQ(run.rc, 0) << row.pszName << RunFailures(run);
        ExpectPackageDriver(package, instance, row.pszName);
        std::string copied;
        // The installing program has the bitness of Windows: its system folder is the native one.
        EXPECT_TRUE(testbed::ReadTextFile(testbed::NativeSystemFolder() + "\\" + package.fileName, copied)) << row.pszName;
        EXPECT_EQ(copied, package.fileText) << row.pszName;
        DWORD dwConfigFlags = kFinishInstallFlag;
        EXPECT_TRUE(testbed::RawGetDword(HKEY_LOCAL_MACHINE, EnumKey(instance), KEY_WOW64_64KEY, "ConfigFlags",
                                         dwConfigFlags))
            << row.pszName;
        EXPECT_EQ(dwConfigFlags & kFinishInstallFlag, 0u) << row.pszName;
        EXPECT_FALSE(CmdLineLeft()) << row.pszName << ": \"CmdLine\" lives only while a device installs";
        // A silent run never lets the co-installer ask for a restart.
        EXPECT_EQ(rqiFlags.Now() & 0x1, 1u) << row.pszName;
        const std::string childCmdLine = ChildCommandLine(run);
        EXPECT_NE(childCmdLine.find(row.pszChildSwitch), std::string::npos)
            << row.pszName << ": the OS folder's installer ran with \"" << childCmdLine << "\"";
        EXPECT_TRUE(HasText(run.childLog, "SUCCESS : KUpdateDriverForPlugAndPlayDevices")) << row.pszName;
        EXPECT_FALSE(testbed::FolderExists(ExtractedOSFolder())) << row.pszName << ": the extraction goes";
    }
}

// The package's device is not plugged in: the run fails and installs nothing.
TEST(PackageInstall, WithoutTheDeviceNothingIsInstalled)
{
    testbed::SharedStateLock infFolder("InfFolder");
    testbed::DeviceFixture devices;
    FixturePackage package({"ABSENT"});
    ASSERT_TRUE(package.bReady);
    ASSERT_TRUE(package.Pack());
    // Another device of the maker is there, with no line in the package.
    const std::string other = devices.Add({"TLVRBUS\\VEN_7E2D&DEV_OTHER" + package.tag}, {}, kMediaClass, kDeviceDesc);
    ASSERT_FALSE(other.empty());

    const PackageRun run = RunPackage(package, "-S");

    // The OS folder's installer reports the no-device bit to the root, which tells its own caller
    // only success or failure.
    EXPECT_EQ(run.rc, 1);
    EXPECT_TRUE(HasText(run.rootLog, "dwRetVal & ~RETVAL_SPAWNAPP_SUCCESS = 2"));
    ExpectNoDriver(other, "no device");
    EXPECT_FALSE(testbed::FileExists(testbed::NativeSystemFolder() + "\\" + package.fileName));
    EXPECT_FALSE(testbed::FileExists(testbed::WindowsFolder() + "\\inf\\" + package.infName));
    EXPECT_FALSE(HasText(run.childLog, "KUpdateDriverForPlugAndPlayDevices"));
}

// Two plugged-in devices of the package: each ends with the package's driver.
TEST(PackageInstall, TwoDevicesBothGetThePackageDriver)
{
    testbed::SharedStateLock infFolder("InfFolder");
    testbed::DeviceFixture devices;
    FixturePackage package({"TWIN"});
    const std::string& id = package.ids[0];
    ASSERT_TRUE(package.bReady);
    ASSERT_TRUE(package.Pack());
    const std::string first = devices.Add({id}, {}, kMediaClass, kDeviceDesc);
    const std::string second = devices.Add({id}, {}, kMediaClass, kDeviceDesc);
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());

    const PackageRun run = RunPackage(package, "-S");

    EXPECT_EQ(run.rc, 0) << RunFailures(run);
    ExpectPackageDriver(package, first, "first of two");
    ExpectPackageDriver(package, second, "second of two");
    EXPECT_FALSE(CmdLineLeft());
}

// Two different models of the package plugged in: the run's update call installs the first
// model's driver and ends the calls, which leaves the second model without one. A plugged-in
// device of the package left without its driver fails the run.
TEST(PackageInstall, TwoModelsWhereOneIsLeftWithoutTheDriverFailTheRun)
{
    testbed::SharedStateLock infFolder("InfFolder");
    testbed::DeviceFixture devices;
    FixturePackage package({"MODA", "MODB"});
    ASSERT_TRUE(package.bReady);
    ASSERT_TRUE(package.Pack());
    const std::string first = devices.Add({package.ids[0]}, {}, kMediaClass, kDeviceDesc);
    const std::string second = devices.Add({package.ids[1]}, {}, kMediaClass, kDeviceDesc);
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());

    const PackageRun run = RunPackage(package, "-S");

    const bool bFirst = endtoend::DeviceDriverValue(first, "FixtureBuild") == package.tag;
    const bool bSecond = endtoend::DeviceDriverValue(second, "FixtureBuild") == package.tag;
    ASSERT_TRUE(bFirst || bSecond) << "no model got the package's driver";
    if (bFirst && bSecond) {
        EXPECT_EQ(run.rc, 0) << "both models carry the driver" << RunFailures(run);
        return;
    }
    ExpectPackageDriver(package, bFirst ? first : second, "the model that was updated");
    ExpectNoDriver(bFirst ? second : first, "the model left out");
    EXPECT_EQ(run.rc, 1) << "a device of the package was left without its driver";
    EXPECT_TRUE(HasText(run.childLog, "is plugged in without the package's driver: the run fails"));
}

// The progress icons ("-PBI") of the setup INI files' application lines: the program's own icon,
// then one per icon file named (a name repeated in another case counts once) and one for each
// line without an icon. Without the switch nothing is counted.
TEST(PackageInstall, TheProgressIconSwitchCountsTheApplicationLinesIcons)
{
    const struct {
        const char* pszSwitches;
        const char* pszCountLine; // nullptr: the icons are not set up
    } rows[] = {
        {"-S", nullptr},
        {"-S -PBI", "CInstall::SetupProgBarIcons : nIconFileCnt = 3"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.pszSwitches);
        testbed::SharedStateLock infFolder("InfFolder");
        testbed::DeviceFixture devices;
        FixturePackage package({"ICON"});
        ASSERT_TRUE(package.bReady);
        const std::string osFolder = package.folder / kOSFolder;
        ASSERT_TRUE(testbed::CopyTestProgram("ToolRecorder.exe", osFolder + "\\tvapp.exe"));
        testbed::ToolRecord record(package.folder / "apps.txt");
        ASSERT_TRUE(testbed::WriteTextFile(
            osFolder + "\\tlvrfixapps.ini",
            testbed::IniFolder::Text({{"TASKS", {"CopyFiles = None"}},
                                      {"InstallApp",
                                       {"InstallApp = tvapp.exe,-a,,,,,,tvapp.ico",
                                        "InstallApp = tvapp.exe,-b,,,,,,TVAPP.ICO", "InstallApp = tvapp.exe,-c"}}},
                                     true)));
        ASSERT_TRUE(package.Pack());
        const std::string instance = devices.Add({package.ids[0]}, {}, kMediaClass, kDeviceDesc);
        ASSERT_FALSE(instance.empty());

        const PackageRun run = RunPackage(package, row.pszSwitches);

        EXPECT_EQ(run.rc, 0) << RunFailures(run);
        ExpectPackageDriver(package, instance, row.pszSwitches);
        if (row.pszCountLine != nullptr) {
            EXPECT_TRUE(HasText(run.childLog, row.pszCountLine));
            EXPECT_FALSE(HasText(run.childLog, "SetupProgBarIcons is not in this build"));
        } else {
            EXPECT_FALSE(HasText(run.childLog, "CInstall::SetupProgBarIcons"));
        }
    }
}
