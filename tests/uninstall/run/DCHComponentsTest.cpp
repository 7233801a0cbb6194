// The DCH uninstall's companion removal, checked where its effects land: services through the
// system's real service manager, processes, files, the "VRDQ" and application records, and the
// tools' command lines (the recorder stands in for schtasks, PowerShell, dism and pnputil, and as
// pnputil carries out the package deletion). The tools are replaced, so these tests run in a
// private prefix only.
#include "foundation/registry/RegistryViews.h"
#include "foundation/setup/RetValBits.h"
#include "foundation/setup/SetupBits.h"
#include "foundation/setup/SetupParms.h"
#include "setupfile/directives/DirectiveCodes.h"
#include "testbed/DifxStandIn.h"
#include "testbed/FakeClock.h"
#include "testbed/FileLinks.h"
#include "testbed/OemInfRecords.h"
#include "testbed/PendingRenamesValue.h"
#include "testbed/RawRegistry.h"
#include "testbed/ReplacedTools.h"
#include "testbed/RunLog.h"
#include "testbed/SharedStateLock.h"
#include "testbed/TestBed.h"
#include "testbed/TestPrograms.h"
#include "testbed/TestServices.h"
#include "testbed/ToolStandIns.h"
#include "uninstall/run/CUninstall.h"
#include "uninstall/run/PnPUtilRemoval.h"

#include <gtest/gtest.h>
#include <shlobj.h>

#include <memory>
#include <string>

namespace {

#define SKIP_OUTSIDE_TOOLS_PREFIX()                                                                \
    if (!testbed::RunsInPrefix(testbed::TOOLS_PREFIX))                                             \
    GTEST_SKIP() << "replaces system tools: runs in " << testbed::TOOLS_PREFIX << " only"

const char* const kPackage = "TlvrAudioControl_1.2.3.0_x64__m4x8r2kw7tnpd";
const char* const kAppKey = "SOFTWARE\\QvYORSvc";
const std::vector<std::string> kServices = {"RuDazOvu", "QvAudioSvc", "ZuVedeVar", "alservice", "QvYORSvc"};

std::string ProgramFiles()
{
    std::string text;
    testbed::RawGetString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion", KEY_WOW64_64KEY,
                          "ProgramFilesDir", text);
    return text;
}

std::string CommonAppData()
{
    char sz[MAX_PATH] = {};
    SHGetFolderPathA(NULL, CSIDL_COMMON_APPDATA, NULL, SHGFP_TYPE_CURRENT, sz);
    return sz;
}

std::string InfFolder()
{
    return testbed::WindowsFolder() + "\\INF";
}

// An INF whose [SourceDisksFiles] lists the file given.
std::string InfListing(const std::string& file)
{
    return "[Version]\r\nSignature=\"$WINDOWS NT$\"\r\nClass=MEDIA\r\n\r\n[SourceDisksNames]\r\n1=disk\r\n\r\n"
           "[SourceDisksFiles]\r\n" + file + "=1\r\n";
}

// What the DCH package left: the services running, the application's record, the system-folder
// files, the separately installed packages with their record and the companion's data file.
struct DchMachine {
    DchMachine()
    {
        for (const std::string& service : kServices) {
            testbed::RawRemoveService(service);
            testbed::RawCreateService(service, "\"" + testbed::TestServiceProgram() + "\" normal");
            testbed::RawStartService(service);
        }
        testbed::RawSetValue(HKEY_LOCAL_MACHINE, kAppKey, GetProgramOwnView(), "AL3", REG_SZ,
                             ProgramFiles() + "\\WindowsApps\\" + kPackage + "\\QvYORExe.exe");
        testbed::RawSetValue(HKEY_LOCAL_MACHINE, kAppKey, GetProgramOwnView(), "ALII", REG_SZ,
                             ProgramFiles() + "\\WindowsApps\\Other_1.0_x64__abc\\QvYORExe.exe");
        for (const char* pszFile : {"MicPerch.xml", "MicPerch64.exe", "ALSrv.exe", "QvYORSvc64.exe"})
            testbed::WriteTextFile(testbed::NativeSystemFolder() + "\\" + pszFile, "companion");
        const char* apszListed[] = {"IntcAudioBus.sys", "IntcOED.sys", "TlvrExt.sys"};
        for (int i = 0; i < 3; ++i) {
            oemInfs.push_back(InfFolder() + "\\oem" + std::to_string(9301 + i) + ".inf");
            testbed::WriteTextFile(oemInfs.back(), InfListing(apszListed[i]));
            testbed::WriteTextFile(oemInfs.back().substr(0, oemInfs.back().size() - 4) + ".PNF", "PNF");
            testbed::RecordOemInfWithIdentity(oemInfs.back(), "");
        }
        // A record of a file outside the INF folder is nobody's package: it is left alone.
        foreign = scratch / "oem9399.inf";
        testbed::WriteTextFile(foreign, InfListing("IntcOED.sys"));
        testbed::RawSetValue(HKEY_LOCAL_MACHINE, INSTALL_INF_OEM_RECORD_KEY, GetInstallInfRecordView(), foreign, REG_SZ,
                             foreign);
        dataFile = CommonAppData() + "\\Telvoric\\Eddy\\data.sqlite";
        CreateDirectoryA((CommonAppData() + "\\Telvoric").c_str(), NULL);
        CreateDirectoryA((CommonAppData() + "\\Telvoric\\Eddy").c_str(), NULL);
        testbed::WriteTextFile(dataFile, "data");
    }
    ~DchMachine()
    {
        for (const std::string& service : kServices)
            testbed::RawRemoveService(service);
        testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, kAppKey, GetProgramOwnView());
        testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, INSTALL_INF_OEM_PARENT_KEY, GetInstallInfRecordView());
        for (const std::string& inf : oemInfs) {
            DeleteFileA(inf.c_str());
            DeleteFileA((inf.substr(0, inf.size() - 4) + ".PNF").c_str());
        }
        testbed::RemoveTree(CommonAppData() + "\\Telvoric");
        for (const char* pszFile : {"MicPerch.xml", "MicPerch64.exe", "ALSrv.exe", "QvYORSvc64.exe"})
            DeleteFileA((testbed::NativeSystemFolder() + "\\" + pszFile).c_str());
    }
    bool RecordHolds(const std::string& name) const
    {
        return testbed::OemInfRecorded(name);
    }

    testbed::SharedStateLock infLock{"InfFolder"};
    testbed::ScratchFolder scratch{"dch"};
    std::vector<std::string> oemInfs;
    std::string foreign;
    std::string dataFile;
};

struct ToolBed {
    testbed::ScopedToolReplacement tools{
        {"schtasks.exe", "dism.exe", "pnputil.exe", "WindowsPowerShell\\v1.0\\powershell.exe"}};
    testbed::ScratchFolder recordFolder{"dchrec"};
    testbed::ToolRecord record{recordFolder / "tools.txt"};
};

void RunDchRemoval(DWORD dwMode = UNINSTALL_MODE | UNINSTALL_DCH_MODE)
{
    testbed::FakeClock clock;
    SETUP_PARMS sp;
    sp.dwMode = dwMode;
    CUninstall uninstall(&sp);
    uninstall.UninstallDCHUComponents();
}

bool HasWord(const std::string& line, const std::string& word)
{
    std::string upper = line;
    for (char& c : upper)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return upper.find(word) != std::string::npos;
}

TEST(DCHComponents, EverythingGoesInItsOrderAndTheToolsGetOneLiteralPackageName)
{
    SKIP_OUTSIDE_TOOLS_PREFIX();
    ToolBed bed;
    ASSERT_TRUE(bed.tools.Ready());
    DchMachine machine;
    testbed::ScopedRunLog log;
    RunDchRemoval();

    for (const std::string& service : kServices)
        EXPECT_FALSE(testbed::RawServiceExists(service)) << service;
    for (const char* pszFile : {"MicPerch.xml", "MicPerch64.exe", "ALSrv.exe", "QvYORSvc64.exe"})
        EXPECT_FALSE(testbed::FileExists(testbed::NativeSystemFolder() + "\\" + pszFile)) << pszFile;
    EXPECT_FALSE(testbed::RawKeyExists(HKEY_LOCAL_MACHINE, kAppKey, GetProgramOwnView()));
    for (const std::string& inf : machine.oemInfs) {
        EXPECT_FALSE(testbed::FileExists(inf)) << inf;
        EXPECT_FALSE(testbed::FileExists(inf.substr(0, inf.size() - 4) + ".PNF")) << inf;
        EXPECT_FALSE(machine.RecordHolds(inf)) << inf;
    }
    EXPECT_TRUE(testbed::FileExists(machine.foreign));
    EXPECT_TRUE(machine.RecordHolds(machine.foreign));
    EXPECT_TRUE(log.Contains("not an OEM INF of the INF folder, left alone"));
    EXPECT_FALSE(testbed::FileExists(machine.dataFile));
    EXPECT_FALSE(testbed::FolderExists(CommonAppData() + "\\Telvoric\\Eddy"));

    // The tools by full path, in order; the packages by kind: neither bus file, OED, bus.
    const std::vector<std::string> lines = bed.record.Lines();
    ASSERT_EQ(lines.size(), 9u);
    const std::string system = testbed::NativeSystemFolder();
    EXPECT_TRUE(HasWord(lines[0], "SCHTASKS.EXE\" /DELETE /TN \\MICROSOFT\\WINDOWS\\TELVORIC\\MICPERCH /F")) << lines[0];
    EXPECT_TRUE(HasWord(lines[3], "/DELETE /TN \\MICROSOFT\\WINDOWS\\TELVORIC /F")) << lines[3];
    EXPECT_EQ(lines[4], "\"" + system + "\\WindowsPowerShell\\v1.0\\powershell.exe\" -NoProfile -NonInteractive -Command \"Remove-AppxPackage -Package '" +
                            kPackage + "'\"");
    EXPECT_EQ(lines[5], "\"" + system + "\\dism.exe\" /online /remove-provisionedappxpackage /packagename:" + kPackage);
    EXPECT_EQ(lines[6], "\"" + system + "\\pnputil.exe\" /f /d oem9303.inf");
    EXPECT_EQ(lines[7], "\"" + system + "\\pnputil.exe\" /f /d oem9302.inf");
    EXPECT_EQ(lines[8], "\"" + system + "\\pnputil.exe\" /f /d oem9301.inf");
}

TEST(DCHComponents, APowerShellThatDoesNotStartLeavesThePackagesButNotTheDataFiles)
{
    SKIP_OUTSIDE_TOOLS_PREFIX();
    ToolBed bed;
    DchMachine machine;
    // No program where PowerShell should be: its start fails.
    DeleteFileA((testbed::NativeSystemFolder() + "\\WindowsPowerShell\\v1.0\\powershell.exe").c_str());
    RunDchRemoval();

    EXPECT_FALSE(testbed::RawServiceExists("RuDazOvu"));
    EXPECT_TRUE(testbed::RawServiceExists("QvYORSvc"));
    EXPECT_TRUE(testbed::RawKeyExists(HKEY_LOCAL_MACHINE, kAppKey, GetProgramOwnView()));
    for (const std::string& inf : machine.oemInfs) {
        EXPECT_TRUE(testbed::FileExists(inf)) << inf;
        EXPECT_TRUE(machine.RecordHolds(inf)) << inf;
    }
    EXPECT_FALSE(testbed::FileExists(machine.dataFile));
    for (const std::string& line : bed.record.Lines())
        EXPECT_FALSE(HasWord(line, "DISM.EXE") || HasWord(line, "PNPUTIL.EXE")) << line;
}

// pnputil's answer is taken only with the machine: a package whose OEM INF is still there after
// pnputil keeps its OEM INF and its record for a later attempt, whatever pnputil said; one that
// went loses both, and a restart pnputil asks for is the run's; a package that stays fails the run.
TEST(DCHComponents, ARecordGoesOnlyWithItsPackage)
{
    SKIP_OUTSIDE_TOOLS_PREFIX();
    struct Row {
        const char* pszName;
        const char* pszExit;    // pnputil's exit code
        bool bEffect;           // pnputil deletes the package
        bool bGone;
        bool bReboot;
    };
    const Row rows[] = {
        {"pnputil fails and deletes nothing", "5", false, false, false},
        {"pnputil answers success but deletes nothing", "0", false, false, false},
        {"pnputil deletes the packages", "0", true, true, false},
        {"pnputil deletes the packages, a restart to come", "3010", true, true, true},
    };
    for (const Row& row : rows) {
        ToolBed bed;
        ASSERT_TRUE(bed.tools.Ready());
        DchMachine machine;
        testbed::ScopedToolExit exitCode(row.pszExit);
        std::unique_ptr<testbed::ScopedToolNoEffect> noEffect(row.bEffect ? nullptr : new testbed::ScopedToolNoEffect);
        testbed::FakeClock clock;
        SETUP_PARMS sp;
        sp.dwMode = UNINSTALL_MODE | UNINSTALL_DCH_MODE;
        CUninstall uninstall(&sp);
        uninstall.UninstallDCHUComponents();
        for (const std::string& inf : machine.oemInfs) {
            EXPECT_EQ(testbed::FileExists(inf), !row.bGone) << row.pszName << ": " << inf;
            EXPECT_EQ(testbed::FileExists(inf.substr(0, inf.size() - 4) + ".PNF"), !row.bGone) << row.pszName << ": " << inf;
            EXPECT_EQ(machine.RecordHolds(inf), !row.bGone) << row.pszName << ": " << inf;
        }
        EXPECT_EQ((sp.dwSetupConfig & REBOOT_REQUIRED) != 0, row.bReboot) << row.pszName;
        EXPECT_EQ((sp.nRetVal & RETVAL_FAILURE) != 0, !row.bGone) << row.pszName;
    }
}

// A record kept because its packages stayed is tried again by the next DCH uninstall, though the
// first run took the UWP application and its record away; a record no run kept is left to the
// application's removal, as before.
TEST(DCHComponents, AKeptRecordIsTriedAgainWithoutTheApplication)
{
    SKIP_OUTSIDE_TOOLS_PREFIX();
    for (const bool bKeptBefore : {true, false}) {
        const char* pszCase = bKeptBefore ? "kept by a run where pnputil failed" : "never kept";
        const auto Marked = [] {
            DWORD dwKept = 0;
            return testbed::RawGetDword(HKEY_LOCAL_MACHINE, INSTALL_INF_OEM_PARENT_KEY, GetInstallInfRecordView(),
                                        "KeptForRetry", dwKept);
        };
        ToolBed bed;
        ASSERT_TRUE(bed.tools.Ready());
        DchMachine machine;
        if (bKeptBefore) {
            testbed::ScopedToolExit failing("5");
            testbed::ScopedToolNoEffect noEffect;
            RunDchRemoval();
            ASSERT_TRUE(machine.RecordHolds(machine.oemInfs[0])) << pszCase;
            ASSERT_TRUE(Marked()) << pszCase;
        } else {
            testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, kAppKey, GetProgramOwnView());
        }
        ASSERT_FALSE(testbed::RawKeyExists(HKEY_LOCAL_MACHINE, kAppKey, GetProgramOwnView())) << pszCase;
        const size_t nBefore = bed.record.Lines().size();
        testbed::ScopedRunLog log;
        RunDchRemoval();

        size_t nPnpUtil = 0;
        const std::vector<std::string> lines = bed.record.Lines();
        for (size_t i = nBefore; i < lines.size(); ++i)
            nPnpUtil += HasWord(lines[i], "PNPUTIL.EXE\" /F /D OEM93") ? 1 : 0;
        EXPECT_EQ(nPnpUtil, bKeptBefore ? 3u : 0u) << pszCase;
        for (const std::string& inf : machine.oemInfs) {
            EXPECT_EQ(testbed::FileExists(inf), !bKeptBefore) << pszCase << ": " << inf;
            EXPECT_EQ(machine.RecordHolds(inf), !bKeptBefore) << pszCase << ": " << inf;
        }
        EXPECT_FALSE(Marked()) << pszCase;
    }
}

// Two packages of the store hold the extension INF's text: the one the store's own record names
// for the OEM INF's published name is its package, on both roads out of the store. The
// driver-install library is given that one when it removes packages; when it keeps them, pnputil
// takes it (and the record). The other stays either way: the package went, and its record value goes.
TEST(DCHComponents, TheStorePackageIsTheOneThePublishedNameHasNotOneOfTheSameText)
{
    SKIP_OUTSIDE_TOOLS_PREFIX();
    ASSERT_TRUE(testbed::DifxStandIn::Available()) << "the driver-install library's answer is the test's: \"difxapi=n\"";
    for (const bool bLibraryRemoves : {true, false}) {
        const char* pszCase = bLibraryRemoves ? "the driver-install library removes it" : "pnputil removes it";
        ToolBed bed;
        ASSERT_TRUE(bed.tools.Ready());
        testbed::DifxStandIn difx;
        difx.SetStatus(bLibraryRemoves ? ERROR_SUCCESS : ERROR_ACCESS_DENIED);
        DchMachine machine;
        const std::string& oemInf = machine.oemInfs[2];
        const std::string published = oemInf.substr(oemInf.rfind('\\') + 1);
        const std::string tag = std::to_string(GetCurrentProcessId());
        const std::string store = testbed::DriverStoreFolder() + "\\FileRepository";
        const std::string other = store + "\\tlvrext.inf_amd64_a" + tag;
        const std::string own = store + "\\tlvrext.inf_amd64_b" + tag;
        CreateDirectoryA(testbed::DriverStoreFolder().c_str(), NULL);
        CreateDirectoryA(store.c_str(), NULL);
        for (const std::string& folder : {other, own}) {
            CreateDirectoryA(folder.c_str(), NULL);
            ASSERT_TRUE(testbed::WriteTextFile(folder + "\\tlvrext.inf", InfListing("TlvrExt.sys"))) << pszCase;
        }
        const std::string databaseKey = "SYSTEM\\DriverDatabase\\DriverInfFiles\\" + published;
        ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, databaseKey, GetSystemKeyView(), "Active", REG_SZ,
                                         own.substr(own.rfind('\\') + 1)))
            << pszCase;
        // The install recorded the package the database named.
        ASSERT_TRUE(testbed::RecordOemInfWithIdentity(oemInf, own.substr(own.rfind('\\') + 1))) << pszCase;
        testbed::ScopedToolExit deleting("0");
        testbed::FakeClock clock;
        SETUP_PARMS sp;
        sp.dwMode = UNINSTALL_MODE | UNINSTALL_DCH_MODE;
        CUninstall uninstall(&sp);
        uninstall.UninstallDCHUComponents();
        const bool bOtherStays = testbed::FolderExists(other);
        const bool bOwnGone = !testbed::FolderExists(own);
        testbed::RemoveTree(other);
        testbed::RemoveTree(own);
        testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, databaseKey, GetSystemKeyView());

        EXPECT_TRUE(bOtherStays) << pszCase;
        EXPECT_TRUE(bOwnGone) << pszCase;
        EXPECT_FALSE(testbed::FileExists(oemInf)) << pszCase;
        EXPECT_FALSE(machine.RecordHolds(oemInf)) << pszCase;
        EXPECT_EQ(sp.nRetVal & RETVAL_FAILURE, 0) << pszCase;
    }
}

// Without the store's record, every store INF of the same text may be the package's: the package
// went when its OEM INF went and one of them did.
TEST(DCHComponents, WithoutTheStoresRecordOneOfTheSameTextGoneIsThePackageGone)
{
    SKIP_OUTSIDE_TOOLS_PREFIX();
    ToolBed bed;
    ASSERT_TRUE(bed.tools.Ready());
    testbed::ScratchFolder store("dchstore");
    CStringList copies;
    for (const char* pszFolder : {"a", "b"}) {
        CreateDirectoryA((store / pszFolder).c_str(), NULL);
        ASSERT_TRUE(testbed::WriteTextFile(store / (std::string(pszFolder) + "\\tlvrext.inf"), "[Version]\r\n"));
        copies.AddTail((store / (std::string(pszFolder) + "\\tlvrext.inf")).c_str());
    }
    // The OEM INF and the second copy went before pnputil ran (the driver-install library took them).
    DeleteFileA((store / "b\\tlvrext.inf").c_str());
    testbed::ScopedToolExit answer("5");
    BOOL bReboot = FALSE;
    EXPECT_TRUE(RemovePackageByPnPUtil((store / "oem9398.inf").c_str(), copies, "/f /d ", &bReboot));
    // Neither of them gone: the package stayed.
    testbed::WriteTextFile(store / "b\\tlvrext.inf", "[Version]\r\n");
    EXPECT_FALSE(RemovePackageByPnPUtil((store / "oem9398.inf").c_str(), copies, "/f /d ", &bReboot));
}

struct UntouchedRow {
    const char* pszCase;
    DWORD dwMode;
    const char* pszAL3;   // below the Program Files folder; NULL: a path of its own
    const char* pszPath;
};

TEST(DCHComponents, NothingIsStoppedOrRemovedWithoutDchModeOrAPackageFullName)
{
    SKIP_OUTSIDE_TOOLS_PREFIX();
    const DWORD dwDch = UNINSTALL_MODE | UNINSTALL_DCH_MODE;
    const UntouchedRow rows[] = {
        {"not the DCH mode", UNINSTALL_MODE, "\\WindowsApps\\Pkg_1.0_x64__abc\\QvYORExe.exe", NULL},
        {"a quote in the name", dwDch, "\\WindowsApps\\Pkg';Remove-Item C:;'\\QvYORExe.exe", NULL},
        {"a blank in the name", dwDch, "\\WindowsApps\\Pkg 1.0\\QvYORExe.exe", NULL},
        {"no package folder", dwDch, NULL, "QvYORExe.exe"},
    };
    for (const UntouchedRow& row : rows) {
        ToolBed bed;
        DchMachine machine;
        const std::string al3 = row.pszAL3 != NULL ? ProgramFiles() + row.pszAL3 : row.pszPath;
        testbed::RawSetValue(HKEY_LOCAL_MACHINE, kAppKey, GetProgramOwnView(), "AL3", REG_SZ, al3);
        RunDchRemoval(row.dwMode);

        for (const std::string& service : kServices)
            EXPECT_EQ(testbed::RawServiceState(service), static_cast<DWORD>(SERVICE_RUNNING)) << row.pszCase << service;
        EXPECT_TRUE(bed.record.Lines().empty()) << row.pszCase;
        EXPECT_TRUE(testbed::FileExists(machine.dataFile)) << row.pszCase;
        EXPECT_TRUE(testbed::FileExists(machine.oemInfs[0])) << row.pszCase;
    }
}

TEST(DCHComponents, WithoutARecordThePackageFolderThatHoldsTheProgramNamesThePackage)
{
    SKIP_OUTSIDE_TOOLS_PREFIX();
    ToolBed bed;
    DchMachine machine;
    testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, kAppKey, GetProgramOwnView());
    const std::string apps = ProgramFiles() + "\\WindowsApps";
    const std::string folder = apps + "\\TlvrFound_2.0.0.0_x64__w9c3h6vbq5zte";
    CreateDirectoryA(apps.c_str(), NULL);
    CreateDirectoryA((apps + "\\Aaa_Empty_1.0_x64__abc").c_str(), NULL);
    CreateDirectoryA(folder.c_str(), NULL);
    testbed::WriteTextFile(folder + "\\QvYORExe.exe", "program");
    RunDchRemoval();
    testbed::RemoveTree(folder);
    RemoveDirectoryA((apps + "\\Aaa_Empty_1.0_x64__abc").c_str());

    bool bPowerShell = false;
    for (const std::string& line : bed.record.Lines())
        bPowerShell = bPowerShell || line.find("-Package 'TlvrFound_2.0.0.0_x64__w9c3h6vbq5zte'") != std::string::npos;
    EXPECT_TRUE(bPowerShell);
}

// Users may create folders in the common data folder: a link at the companion's data folder leads
// the removal nowhere, and a data file in use there stays without going on the restart list.
TEST(DCHComponents, TheDataFilesAreNeverReachedThroughALinkNorLeftForTheRestartInTheDataFolder)
{
    SKIP_OUTSIDE_TOOLS_PREFIX();
    const std::string eddy = CommonAppData() + "\\Telvoric\\Eddy";
    for (const bool bLink : {true, false}) {
        const char* pszCase = bLink ? "a link at the data folder" : "a data file in use";
        ToolBed bed;
        DchMachine machine;
        testbed::ScratchFolder victim("dchvictim");
        ASSERT_TRUE(testbed::WriteTextFile(victim / "data.sqlite", "victim"));
        ASSERT_TRUE(testbed::WriteTextFile(victim / "MgmtSettings", "victim"));
        HANDLE hHeld = INVALID_HANDLE_VALUE;
        if (bLink) {
            testbed::RemoveTree(eddy);
            ASSERT_TRUE(testbed::MakeLink(eddy, victim.Path())) << pszCase;
        } else {
            hHeld = CreateFileA(machine.dataFile.c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
            ASSERT_NE(hHeld, INVALID_HANDLE_VALUE);
        }
        testbed::ScopedRunLog log;
        RunDchRemoval();
        if (hHeld != INVALID_HANDLE_VALUE)
            CloseHandle(hHeld);

        EXPECT_TRUE(testbed::FileExists(victim / "data.sqlite")) << pszCase;
        EXPECT_TRUE(testbed::FileExists(victim / "MgmtSettings")) << pszCase;
        EXPECT_FALSE(testbed::PendingRenamesName(eddy)) << pszCase;
        EXPECT_FALSE(testbed::PendingRenamesName(victim.Path())) << pszCase;
        if (bLink) {
            EXPECT_TRUE(log.Contains("a link at")) << pszCase;
            EXPECT_TRUE(testbed::RemoveLink(eddy));
        } else {
            EXPECT_TRUE(testbed::FileExists(machine.dataFile)) << pszCase;
            EXPECT_TRUE(log.Contains("never left for the restart")) << pszCase;
        }
    }
}

} // namespace
