// A package that describes registry-held operation lists (a setup INI file naming a list root in
// "REG_OPS_PATH") as a user meets it: installed silently on a plugged-in device, then installed
// again with a newer driver and with an older one, then taken away by its Add/Remove entry's own
// command made silent. Each run is judged where the lists land: the program the start list names
// records which pass started it (in order), the value-deletion list takes the marker of each pass
// that ran, the stop list ends a running program before each run's work, and the record the
// uninstall reads names the root. After the uninstall the lists' root and the record are gone and
// the machine is as it was before the first install. Machine-wide: it runs in the solo prefix,
// with the stand-in device-install library that removes the device.
#include "tests/endtoend/EndToEnd.h"
#include "tests/endtoend/RealPackage.h"

#include "foundation/process/ProcessControl.h"
#include "foundation/regops/RegOpsCodes.h"
#include "foundation/regops/RegOpsPathsRecord.h"
#include "foundation/registry/RegistryViews.h"
#include "foundation/setup/UninstallerRecords.h"
#include "testbed/DeviceFixture.h"
#include "testbed/IniFolder.h"
#include "testbed/MachineSnapshot.h"
#include "testbed/NewDevStandIn.h"
#include "testbed/OwnViewProgramFiles.h"
#include "testbed/RawRegistry.h"
#include "testbed/SharedStateLock.h"
#include "testbed/TestBed.h"
#include "testbed/TestPrograms.h"
#include "testbed/ToolStandIns.h"
#include "testbed/WindowShots.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

namespace {


const GUID kOpsMediaClass = {0x4d36e96c, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};
const char kOpsDeviceDesc[] = "Telvoric Operation Lists Device";

// The passes of a round trip, in the order a run makes them, as their mode words in hexadecimal.
const char* const kOpsPasses[] = {"1", "2", "10", "20", "100", "200", "4", "8"};

std::string OpsUpper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return text;
}

// What every run of the round trip shares: the device's hardware ID, the list root the package
// names, the program the start list runs (the recorder, which notes its command line), the program
// the stop list ends, and the key whose "P<pass>" values the deletion list takes.
struct OpsRoundTrip {
    OpsRoundTrip()
    {
        tag = testbed::UniqueName("ROT").substr(0, 12);
        id = "TLVRBUS\\VEN_7E2D&DEV_" + tag;
        deviceId = id.substr(id.find('\\') + 1);
        rootValue = "Telvoric\\RegOpsRT" + tag;
        rootPath = "Software\\" + OpsUpper(rootValue);
        launcher = scratch / "tvopsrec.exe";
        stopName = testbed::UniqueProgramName("TVSTOP") + ".exe";
        stopPath = scratch / stopName;
        bReady = testbed::CopyTestProgram("ToolRecorder.exe", launcher) &&
                 testbed::CopyTestProgram("Victim.exe", stopPath);
    }
    // The package's list file: its TASKS section writes, below the root, a start entry and a
    // marker deletion for every pass, and a stop entry for the passes before the work.
    std::string ListFile() const
    {
        const std::string root = "HKLM, \"SOFTWARE\\" + rootValue;
        std::vector<std::string> lines;
        for (const char* pass : kOpsPasses) {
            const DWORD dwPass = strtoul(pass, nullptr, 16);
            char szFlags[16];
            wsprintfA(szFlags, "0x%lX", static_cast<unsigned long>(dwPass | REGOPS_FLAG_WAIT));
            lines.push_back(root + "\\" REGOPS_KEY_LAUNCH_APPS "\", \"" + launcher + " P" + pass + "\",, \"" + szFlags +
                            "\"");
            lines.push_back(root + "\\" REGOPS_KEY_IDELETE_REG_VALUES "\", \"HKLM\\" + markers.SubKey() + "\\P" + pass +
                            "\",, \"0x" + pass + "\"");
        }
        char szStop[16];
        wsprintfA(szStop, "0x%lX",
                  static_cast<unsigned long>(REGOPS_MODE_INSTALL_BEFORE_NEW | REGOPS_MODE_INSTALL_BEFORE_UPDATE |
                                             REGOPS_MODE_INSTALL_BEFORE_NEWER | REGOPS_MODE_UNINSTALL_BEFORE));
        lines.push_back(root + "\\" REGOPS_KEY_KILL_APPS_2 "\", \"" + stopName + "\",, \"" + szStop + "\"");
        return testbed::IniFolder::Text(
            {{"Version", {"REG_OPS_PATH = " + rootValue}}, {"TASKS", {"AddReg = Ops.Reg"}}, {"Ops.Reg", lines}}, true);
    }
    // Every pass's marker, put (back) in place before a run.
    void PlantMarkers() const
    {
        for (const char* pass : kOpsPasses)
            testbed::RawSetValue(HKEY_LOCAL_MACHINE, markers.SubKey(), markers.View(), std::string("P") + pass, REG_SZ,
                                 "x");
    }
    // The passes whose marker is gone, "1 2 ...", in kOpsPasses' order.
    std::string MarkersTaken() const
    {
        std::string text, value;
        for (const char* pass : kOpsPasses)
            if (!testbed::RawGetString(HKEY_LOCAL_MACHINE, markers.SubKey(), markers.View(), std::string("P") + pass,
                                       value))
                text += (text.empty() ? "" : " ") + std::string(pass);
        return text;
    }
    // The passes the start list started since the last call, "1 2 ...", in the order they started.
    std::string PassesStarted()
    {
        const std::vector<std::string> lines = record.Lines();
        std::string text;
        for (size_t i = linesSeen; i < lines.size(); ++i) {
            const size_t pos = lines[i].rfind(" P");
            text += (text.empty() ? "" : " ") + (pos == std::string::npos ? lines[i] : lines[i].substr(pos + 2));
        }
        linesSeen = lines.size();
        return text;
    }
    // The INF folder's copy of the package INF that Wine names after it ("tlvrrot<tag>").
    std::string WineNamedInfCopy() const { return testbed::WindowsFolder() + "\\INF\\tlvrrot" + tag + "."; }
    std::string RecordKey() const { return std::string(REGOPS_RECORD_ROOT) + deviceId + REGOPS_RECORD_KEY; }

    std::string tag;
    std::string id;
    std::string deviceId;
    std::string rootValue;  // as the package names it
    std::string rootPath;   // as the install runs and records it
    testbed::ScratchFolder scratch{"e2eregops"};
    std::string launcher;
    std::string stopName;
    std::string stopPath;
    // The markers lie where the passes' deletions reach: in the installing program's view.
    testbed::ScratchRegKey markers{endtoend::InstallingProgramView()};
    testbed::ToolRecord record{scratch / "started.txt"};
    size_t linesSeen = 0;
    bool bReady = false;
};

// One package of the round trip in a folder of its own: the program, the driver at a version of
// its own for the device (its install writes that version into the driver key), the setup INI, the
// list file.
struct OpsPackage {
    OpsPackage(const OpsRoundTrip& trip, const std::string& driverVersion)
    {
        infName = "tlvrrot" + trip.tag + ".inf";
        const std::string models = "%Desc%=Rot_Install," + trip.id + "\r\n";
        const std::string inf =
            "[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=MEDIA\r\n"
            "ClassGuid={4d36e96c-e325-11ce-bfc1-08002be10318}\r\nProvider=%Telvoric%\r\n"
            "DriverVer=05/01/2026," + driverVersion +
            "\r\n\r\n[Manufacturer]\r\n%Telvoric%=Telvoric,NTx86,NTamd64\r\n\r\n[Telvoric.NTx86]\r\n" + models +
            "\r\n[Telvoric.NTamd64]\r\n" + models +
            "\r\n[Rot_Install]\r\nAddReg=Rot_AddReg\r\n\r\n[Rot_Install.Services]\r\nAddService=,0x00000002\r\n\r\n"
            "[Rot_AddReg]\r\nHKR,,FixtureBuild,,\"" + driverVersion + "\"\r\nHKR,,DriverVersion,,\"" + driverVersion +
            "\"\r\n\r\n[Strings]\r\nTelvoric=\"Telvoric\"\r\nDesc=\"" + kOpsDeviceDesc + "\"\r\n";
        const std::string setupIni = std::string("[Version]\r\nSignature=\"$Windows NT$\"\r\nDEVTYPE_YOR_INI_FILE=1\r\n\r\n"
                                                 "[YORSetupCfg]\r\nFriendlyName=\"") +
                                     kOpsDeviceDesc + "\"\r\nYORNAME=\"Telvoric Operation Lists\"\r\nDisplayEULA=0\r\n";
        bReady = endtoend::PlaceSetupPrograms(folder.Path()) &&
                 testbed::WriteTextFile(folder / infName, inf) && testbed::WriteTextFile(folder / "setup.ini", setupIni) &&
                 testbed::WriteTextFile(folder / "tlvrops.ini", trip.ListFile());
    }
    testbed::ScratchFolder folder{"e2eregopspkg"};
    std::string infName;
    bool bReady = false;
};

std::string OpsLogTail(const std::string& path)
{
    std::string log;
    testbed::ReadTextFile(path, log);
    return log.substr(log.size() > 20000 ? log.size() - 20000 : 0);
}

} // namespace

TEST(RegOpsRoundTrip, EachRunMakesItsPassesAndTheUninstallTakesListsAndRecordAway)
{
    const std::string whyNot = endtoend::WhyNoRoundTripHere();
    if (!whyNot.empty())
        GTEST_SKIP() << whyNot;
    ASSERT_TRUE(testbed::NewDevStandIn::Available()) << "the run that removes the device needs \"newdev=n\"";
    const endtoend::RoundTripMachine machine;
    OpsRoundTrip trip;
    ASSERT_TRUE(trip.bReady);
    std::vector<std::string> notCompared = endtoend::RoundTripNotCompared();
    // Wine's driver install puts the first install's INF into the INF folder under the package INF's
    // own name, where Windows names its copy oemNN.inf; a later install over it gets an oemNN.inf.
    // The uninstall looks through the OEM INFs, as on Windows, and so never meets that first copy.
    notCompared.push_back("FILE " + trip.WineNamedInfCopy());
    endtoend::ForgetProductKeys();
    const testbed::MachineSnapshot before = testbed::MachineSnapshot::Take(notCompared);
    testbed::DeviceFixture devices;
    const std::string instance = devices.Add({trip.id}, {}, kOpsMediaClass, kOpsDeviceDesc);
    ASSERT_FALSE(instance.empty());
    const std::string installLog = endtoend::RunLogPath(endtoend::kInstallLogName);

    // ---- Installed, then a newer driver over it, then an older one: each run makes the passes of
    // its case, before and after the driver install ----
    const struct {
        const char* what;
        const char* driverVersion;
        const char* passes;
    } runs[] = {
        {"first install", "7.240.3.12", "1 2"},
        {"upgrade", "7.240.3.1200", "10 20"},
        {"downgrade", "7.240.3.15", "100 200"},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.what);
        OpsPackage package(trip, run.driverVersion);
        ASSERT_TRUE(package.bReady) << package.folder.Path();
        trip.PlantMarkers();
        testbed::RunningProgram toStop;
        ASSERT_TRUE(toStop.Start(trip.stopPath));
        DeleteFileA(installLog.c_str());

        const long rc =
            testbed::RunProgram("\"" + (package.folder / "Setup.exe") + "\" -S", 240000, package.folder.Path());

        EXPECT_EQ(rc, 0) << OpsLogTail(installLog);
        EXPECT_EQ(endtoend::DeviceDriverValue(instance, "FixtureBuild"), run.driverVersion);
        EXPECT_EQ(trip.PassesStarted(), run.passes);
        EXPECT_EQ(trip.MarkersTaken(), run.passes);
        EXPECT_EQ(toStop.WaitForExit(30000), static_cast<long>(KILLED_PROCESS_EXIT_CODE))
            << "the stop list ends the program before the install";
        // The record the uninstall reads: the device's, naming the root.
        std::string recorded;
        EXPECT_TRUE(testbed::RawGetString(HKEY_LOCAL_MACHINE, trip.RecordKey(), GetRegOpsPathsRecordView(),
                                          trip.rootPath, recorded))
            << trip.RecordKey();
        EXPECT_EQ(recorded, trip.rootPath);
        EXPECT_TRUE(testbed::RawKeyExists(HKEY_LOCAL_MACHINE, trip.rootPath + "\\" REGOPS_KEY_LAUNCH_APPS,
                                             endtoend::InstallingProgramView()));
    }

    // ---- The entry's own command, made silent ----
    const std::string entryKey = std::string(UNINSTALL_ENTRIES_ROOT "\\") + trip.deviceId;
    std::string command;
    ASSERT_TRUE(testbed::RawGetString(HKEY_LOCAL_MACHINE, entryKey, GetAddRemoveEntriesView(), ENTRY_UNINSTALL_STRING,
                                      command))
        << "no own Add/Remove entry " << entryKey;
    ASSERT_EQ(command.compare(0, 1, "\""), 0) << command;
    const std::string uninstaller = command.substr(1, command.find('"', 1) - 1);
    trip.PlantMarkers();
    {
        testbed::RunningProgram toStop;
        ASSERT_TRUE(toStop.Start(trip.stopPath));
        const long rc = testbed::RunProgram(command + " -S", 240000, testbed::SystemFolderName());
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(toStop.WaitForExit(30000), static_cast<long>(KILLED_PROCESS_EXIT_CODE))
            << "the stop list ends the program before the uninstall";
    }
    // The installed copy goes through the copy of it that waits for the uninstall to end.
    EXPECT_TRUE(testbed::WaitUntil([&] { return !testbed::FileExists(uninstaller); }, 120000)) << uninstaller;
    EXPECT_TRUE(endtoend::NoSelfDeletingCopyRunsWithin(120000)) << "the self-deleting copy has not ended";
    EXPECT_EQ(trip.PassesStarted(), "4 8");
    EXPECT_EQ(trip.MarkersTaken(), "4 8");
    EXPECT_FALSE(testbed::RawKeyExists(HKEY_LOCAL_MACHINE, trip.rootPath, endtoend::InstallingProgramView()))
        << "the described lists stay";
    EXPECT_FALSE(testbed::RawKeyExists(HKEY_LOCAL_MACHINE, trip.RecordKey(), GetRegOpsPathsRecordView()))
        << "the record stays";
    const std::vector<std::string> differences = testbed::MachineSnapshot::Take(notCompared).DifferencesFrom(before);
    EXPECT_TRUE(differences.empty()) << testbed::DescribeDifferences(differences);
    for (const char* pszExtension : {"inf", "pnf"})
        DeleteFileA((trip.WineNamedInfCopy() + pszExtension).c_str());
}
