// The DCH uninstall as a user starts it: the program with "-S -UDCH" on a machine where a DCH
// driver package left the maker's HD Audio device with its driver, the control application it
// declares the device in, and an extension package installed on its own (its OEM INF in the
// Windows INF folder, its copy in the driver store, the OEM INF's record value). pnputil's answer
// is taken only with the machine: a package that stays keeps its OEM INF and its record for a
// later attempt and the run says it failed; one that went takes its record along and the run
// succeeds. pnputil is the recorder (Wine has none), so the test runs in the tools prefix, with
// the stand-in device-install library that removes the device and the stand-in driver-install
// library, which keeps the package.
#include "foundation/registry/RegistryViews.h"
#include "foundation/setup/RetValBits.h"
#include "setupfile/directives/DirectiveCodes.h"
#include "testbed/DchPackage.h"
#include "testbed/DeviceFixture.h"
#include "testbed/DifxStandIn.h"
#include "testbed/NewDevStandIn.h"
#include "testbed/OemInfRecords.h"
#include "testbed/RawRegistry.h"
#include "testbed/ReplacedTools.h"
#include "testbed/RunLog.h"
#include "testbed/SharedStateLock.h"
#include "testbed/TestBed.h"
#include "testbed/TestPrograms.h"
#include "testbed/ToolStandIns.h"
#include "tests/endtoend/EndToEnd.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cctype>
#include <memory>
#include <utility>
#include <string>
#include <vector>

namespace {

const char kAppKey[] = "SOFTWARE\\QvYORSvc";

// Letters and digits only, as in hardware IDs.
std::string Tag()
{
    std::string tag;
    for (char ch : testbed::UniqueName("D"))
        if (isalnum(static_cast<unsigned char>(ch)))
            tag += static_cast<char>(toupper(static_cast<unsigned char>(ch)));
    return tag.substr(tag.size() > 8 ? tag.size() - 8 : 0);
}

std::string PnfOf(const std::string& inf)
{
    return inf.substr(0, inf.size() - 4) + ".pnf";
}

// What the DCH package left: the maker's present HD Audio device with its driver and the OEM INF
// that lists it, the control application that declares the device (with its record), and the
// extension package: OEM INF, store copy and the record value that names the OEM INF.
struct DchMachine {
    DchMachine()
        : hardwareId("HDAUDIO\\FUNC_01&VEN_7E2D&DEV_" + tag + "&SUBSYS_7E2D0001"),
          deviceInf(testbed::WindowsFolder() + "\\INF\\oem9400.inf"),
          extInf(testbed::WindowsFolder() + "\\INF\\oem9401.inf")
    {
        instance = devices.Add({hardwareId});
        const std::string driver = testbed::WriteDriverInf(scratch / "tlvrdch.inf", {hardwareId},
                                                           {{"DriverVersion", "10.0.1.7"}}, "Telvoric DCH Audio");
        const std::string deviceText = "[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=TelvoricTest\r\n"
                                       "Provider=Telvoric\r\nDriverVer=05/01/2026,10.0.1.7\r\n\r\n[Manufacturer]\r\n"
                                       "Telvoric=Models\r\n\r\n[Models]\r\n\"Telvoric DCH Audio\"=Inst," + hardwareId +
                                       "\r\n\r\n[Inst]\r\n";
        const std::string extText = "[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=Extension\r\n"
                                    "Provider=Telvoric\r\nDriverVer=05/01/2026,10.0.1.7\r\n\r\n"
                                    "[SourceDisksNames]\r\n1=disk\r\n\r\n[SourceDisksFiles]\r\nTlvrExt" + tag +
                                    ".sys=1\r\n";
        const std::string store = testbed::DriverStoreFolder() + "\\FileRepository";
        storeFolder = store + "\\tlvrdchext" + tag + ".inf_amd64_" + tag;
        storeInf = storeFolder + "\\tlvrdchext" + tag + ".inf";
        CreateDirectoryA(testbed::DriverStoreFolder().c_str(), nullptr);
        CreateDirectoryA(store.c_str(), nullptr);
        CreateDirectoryA(storeFolder.c_str(), nullptr);
        const std::pair<const char*, bool> steps[] = {
            {"the device", !instance.empty()},
            {"its driver", !driver.empty() && testbed::InstallDriver(hardwareId, driver) &&
                               testbed::DeviceFixture::SetTextProperty(instance, SPDRP_MFG, "Telvoric")},
            {"the device's OEM INF", testbed::WriteTextFile(deviceInf, deviceText)},
            {"the extension's OEM INF", testbed::WriteTextFile(extInf, extText) &&
                                            testbed::WriteTextFile(PnfOf(extInf), "PNF")},
            {"the store copy", testbed::WriteTextFile(storeInf, extText)},
            {"the application's record", testbed::RawSetValue(HKEY_LOCAL_MACHINE, kAppKey, GetProgramOwnView(), "AL3",
                                                              REG_SZ, package.Folder() + "\\QvYORExe.exe")},
            {"the OEM INF's record", testbed::RecordOemInfWithIdentity(extInf, "")},
        };
        for (const auto& step : steps)
            if (!step.second && missing.empty())
                missing = step.first;
    }
    ~DchMachine()
    {
        testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, kAppKey, GetProgramOwnView());
        testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, INSTALL_INF_OEM_PARENT_KEY, GetInstallInfRecordView());
        for (const std::string& inf : {deviceInf, extInf}) {
            DeleteFileA(inf.c_str());
            DeleteFileA(PnfOf(inf).c_str());
        }
        testbed::RemoveTree(storeFolder);
    }
    bool RecordHoldsExtInf() const
    {
        return testbed::OemInfRecorded(extInf);
    }

    testbed::SharedStateLock makerDevices{"TlvrHDAudioDevices"};
    const std::string tag = Tag();
    const std::string hardwareId;
    const std::string deviceInf;
    const std::string extInf;
    testbed::ScratchFolder scratch{"e2edch"};
    testbed::DeviceFixture devices;
    testbed::DchPackage package{true, true, {hardwareId}};
    std::string instance;
    std::string storeFolder;
    std::string storeInf;
    std::string missing; // the first part of the machine state that could not be made

};

struct Row {
    const char* pszName;
    const char* pszPnpUtilExit;
    bool bPnpUtilDeletes;
    bool bPackageGoes;
    long lExit;
};

// What a run needs around it: the program's locks, the stand-in device-install library that
// removes the device, the stand-in driver-install library that keeps the package (Wine's answers
// success doing nothing: what pnputil does decides), and the recorder in the tools' places.
struct DchRunBed {
    DchRunBed() { difx.SetStatus(ERROR_ACCESS_DENIED); }
    endtoend::SetupRunLocks runLocks;
    testbed::NewDevStandIn newDev;
    testbed::DifxStandIn difx;
    testbed::ScopedToolReplacement tools{
        {"schtasks.exe", "dism.exe", "pnputil.exe", "WindowsPowerShell\\v1.0\\powershell.exe"}};
    testbed::ScratchFolder recordFolder{"e2edchrec"};
    testbed::ToolRecord record{recordFolder / "tools.txt"};
};

// "-S -UDCH" as a user types it, with the program alone in a folder of its own; waits for the
// self-deleting copy too.
long RunDchUninstall()
{
    testbed::ScratchFolder programFolder("e2edchprog");
    if (!CopyFileA(endtoend::BuiltSetupExe().c_str(), (programFolder / "Setup.exe").c_str(), FALSE))
        return -1;
    const long rc = testbed::RunProgram("\"" + (programFolder / "Setup.exe") + "\" -S -UDCH", 240000,
                                        programFolder.Path());
    EXPECT_TRUE(endtoend::NoSelfDeletingCopyRunsWithin(120000)) << "the self-deleting copy has not ended";
    return rc;
}

bool PnpUtilAskedToDelete(const std::vector<std::string>& lines, size_t nFrom, const std::string& inf)
{
    const std::string name = inf.substr(inf.rfind('\\') + 1);
    for (size_t i = nFrom; i < lines.size(); ++i)
        if (lines[i].find("pnputil.exe\" /f /d " + name) != std::string::npos)
            return true;
    return false;
}

} // namespace

TEST(DchUninstallRun, TheExtensionPackagesRecordGoesOnlyWithThePackageAndAStayingPackageFailsTheRun)
{
    if (!testbed::RunsInPrefix(testbed::TOOLS_PREFIX))
        GTEST_SKIP() << "replaces system tools: runs in " << testbed::TOOLS_PREFIX << " only";
    ASSERT_TRUE(testbed::NewDevStandIn::Available()) << "the run removes the device: \"newdev=n\"";
    ASSERT_TRUE(testbed::DifxStandIn::Available()) << "the driver-install library must keep the package: \"difxapi=n\"";
    const Row rows[] = {
        {"pnputil fails and the package stays", "5", false, false, static_cast<long>(RETVAL_FAILURE)},
        {"pnputil deletes the package", "0", true, true, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pszName);
        DchRunBed bed;
        ASSERT_TRUE(bed.tools.Ready());
        DchMachine machine;
        ASSERT_EQ(machine.missing, "");
        ASSERT_EQ(testbed::StoreCopiesOf(machine.extInf), 1);
        testbed::ScopedToolExit pnputilExit(row.pszPnpUtilExit);
        std::unique_ptr<testbed::ScopedToolNoEffect> noEffect(row.bPnpUtilDeletes ? nullptr
                                                                                  : new testbed::ScopedToolNoEffect);
        const long rc = RunDchUninstall();

        // The run reached the extension package through the device the application declares.
        EXPECT_FALSE(testbed::IsDevicePresent(machine.instance)) << machine.instance;
        EXPECT_TRUE(PnpUtilAskedToDelete(bed.record.Lines(), 0, machine.extInf))
            << "pnputil was not asked to delete " << machine.extInf;
        // The package and its record, where they land.
        EXPECT_EQ(testbed::FileExists(machine.extInf), !row.bPackageGoes);
        EXPECT_EQ(testbed::FileExists(PnfOf(machine.extInf)), !row.bPackageGoes);
        EXPECT_EQ(testbed::FileExists(machine.storeInf), !row.bPackageGoes);
        EXPECT_EQ(machine.RecordHoldsExtInf(), !row.bPackageGoes);
        EXPECT_EQ(rc, row.lExit);
    }
}

// The first run removed the device and the application and kept the package pnputil could not
// delete: the next "-S -UDCH" finds no device, yet asks pnputil again, and only when the package
// went does the record go and the run succeed.
TEST(DchUninstallRun, AKeptPackageIsTriedAgainByTheNextRunWithoutTheDevice)
{
    if (!testbed::RunsInPrefix(testbed::TOOLS_PREFIX))
        GTEST_SKIP() << "replaces system tools: runs in " << testbed::TOOLS_PREFIX << " only";
    ASSERT_TRUE(testbed::NewDevStandIn::Available()) << "the run removes the device: \"newdev=n\"";
    ASSERT_TRUE(testbed::DifxStandIn::Available()) << "the driver-install library must keep the package: \"difxapi=n\"";
    DchRunBed bed;
    ASSERT_TRUE(bed.tools.Ready());
    DchMachine machine;
    ASSERT_EQ(machine.missing, "");
    {
        testbed::ScopedToolExit failing("5");
        testbed::ScopedToolNoEffect noEffect;
        ASSERT_EQ(RunDchUninstall(), static_cast<long>(RETVAL_FAILURE));
    }
    ASSERT_FALSE(testbed::IsDevicePresent(machine.instance));
    ASSERT_TRUE(machine.RecordHoldsExtInf());
    ASSERT_TRUE(testbed::FileExists(machine.extInf));

    const size_t nFirstRun = bed.record.Lines().size();
    testbed::ScopedToolExit deleting("0");
    const long rc = RunDchUninstall();
    EXPECT_TRUE(PnpUtilAskedToDelete(bed.record.Lines(), nFirstRun, machine.extInf)) << "not tried again";
    EXPECT_FALSE(testbed::FileExists(machine.extInf));
    EXPECT_FALSE(testbed::FileExists(machine.storeInf));
    EXPECT_FALSE(machine.RecordHoldsExtInf());
    EXPECT_EQ(rc, 0);
}
