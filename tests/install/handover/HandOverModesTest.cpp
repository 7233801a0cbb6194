// The install handed to other installers: each device's own installer, the package's 64-bit build
// for a continued install and for an application install. The children are recording stand-ins:
// their command lines, the device lists they find saved and their exit codes show what the run
// handed over and what it kept of their results.
#include "tests/install/engine/EngineFixture.h"
#include "tests/install/engine/SwitchReaderDouble.h"

#include "foundation/setup/RetValBits.h"
#include "foundation/system/OSPlatform.h"
#include "install/engine/InstallAppServices.h"
#include "testbed/FakeClock.h"
#include "testbed/FakeProcessBitness.h"
#include "testbed/RunLog.h"
#include "testbed/SharedStateLock.h"
#include "testbed/StartedProcesses.h"
#include "testbed/TestPrograms.h"
#include "testbed/ToolStandIns.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using installtest::EngineFixture;

// Should a guard fail and this test program be started as a child, this command line makes it
// run no test and end at once; the run's result then shows the fault.
#define HARMLESS_CMD_LINE "--gtest_filter=NoSuch.Test"

// Runs three hand-over paths of the engine against copies of a recorder program that lie where the
// package's installers would be. Each test builds a package folder, sets the run's parameters and
// devices, and fixes the children's exit codes and registry results. It then calls
// InstallViaOSFolderSetup, InstallContinued32BitOn64BitMode or SpawnToYOR64IfNeeded and compares
// the record with the expected starts and the run's parameters with the expected results. The
// record and the prepared results must exist before the call, because the children use them while
// it runs.
std::string Upper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return (char)toupper(c); });
    return text;
}

std::string OwnProgram()
{
    char szModule[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, szModule, MAX_PATH);
    return szModule;
}

// The part of a recorded command line after the program's path.
std::string ArgsOf(const std::string& line)
{
    // The search runs on an upper-case copy, whose positions are those of the line itself. A
    // quoted "C:\p\Setup.exe" followed by " -S" gives " -S": the closing quote is skipped and the
    // blank kept, so expected arguments begin with a blank. Without an ".EXE" the whole line comes
    // back. The first match counts, so a folder in the path must not contain ".exe".
    const size_t exe = Upper(line).find(".EXE");
    size_t start = exe == std::string::npos ? 0 : exe + 4;
    if (start < line.size() && line[start] == '"')
        ++start;
    return line.substr(start);
}

// The recorder copied to each named place below the folder (names relative to it).
void PlaceRecorders(const testbed::ScratchFolder& folder, const std::vector<std::string>& names)
{
    for (const std::string& name : names) {
        // A name listed twice is copied once, as two devices may share one installer. The
        // assertion leaves only this helper; the calling test goes on.
        if (!testbed::FileExists(folder / name))
            ASSERT_TRUE(testbed::CopyTestProgram("ToolRecorder.exe", folder / name)) << name;
    }
}

// An OS-folder hand-over run from the package folder with this command line.
void SetUpOSFolderRun(EngineFixture& f, const testbed::ScratchFolder& package, const char* pszCmdLine)
{
    f.sp.dwMode = INSTALL_MODE | INSTALL_INSTALL_PATH_MODE;
    f.sp.csCmdLine = pszCmdLine;
    // The source folder ends in a backslash, and the children's "-PPATH" argument repeats it that
    // way.
    lstrcpynA(f.sp.szSetupSrcDir, (package.Path() + "\\").c_str(), SETUP_PARMS_PATH_SIZE);
}

// A device of the run whose location is the package's folder, installed by its "Setup.exe".
void AddDeviceOfFolder(EngineFixture& f, const testbed::ScratchFolder& package, const char* pszTag,
                       const std::string& folder)
{
    _DEVICE_DATA d = installtest::SampleDevice(pszTag);
    // The location is stored without an ending backslash, unlike the run's source folder.
    d.csInstallPath = (package / folder).c_str();
    d.csInstallPathExe = (package / (folder + "\\Setup.exe")).c_str();
    f.install.m_kDeviceDataList.AddTail(d);
}

// A device of the OS-folder rows: its tag and its installer, relative to the package, "NO-FILE"
// or "<own>" for this program's own file; "<long>" gives a record that cannot be saved.
struct OSFolderDevice {
    const char* pszTag;
    const char* pszInstaller;
};

// One run and its outcome. The first five fields set it up, the rest is what the run must have
// started and kept.
struct OSFolderRow {
    const char* pszName;
    std::vector<OSFolderDevice> devices;
    DWORD ePreInstallMode;
    const char* pszExits;       // per child, "/"-separated
    const char* pszHWRetVals;   // per child, "-": none
    std::vector<std::string> started;   // installers started, in order, relative to the package
    DWORD dwRetVal;
    DWORD dwHWRetVal;
    bool bReboot;
};

} // namespace

TEST(InstallViaOSFolderSetup, EachDeviceGoesToItsInstallerAndEveryChildsResultIsKept)
{
    // A and B share one installer and C has another, so the rows can tell one start per device
    // from one start per installer.
    const OSFolderDevice A{"A", "Win10-64\\Setup.exe"};
    const OSFolderDevice B{"B", "Win10-64\\Setup.exe"};
    const OSFolderDevice C{"C", "Win7\\Setup.exe"};
    // Exit codes are sets of bits that the run adds up. 2 and 0x4000 come back as both failures
    // together, a first child's 1 survives the second one's 0, and 0x418 leaves the result at 0
    // but sets the reboot flag. A device without a usable installer adds RETVAL_FAILURE and does
    // not stop the others; only lists that cannot be saved stop the whole run.
    const OSFolderRow rows[] = {
        {"every device, also two sharing one installer", {A, B, C}, PREINSTALL_NONE, "0", "-",
         {A.pszInstaller, B.pszInstaller, C.pszInstaller}, 0, 0, false},
        {"pre-install mode 1 starts each installer once", {A, B, C}, PREINSTALL_NORMAL, "0", "-",
         {A.pszInstaller, C.pszInstaller}, 0, 0, false},
        {"a failing first child is not hidden by a later success", {A, C}, PREINSTALL_NONE, "1/0", "1603/0",
         {A.pszInstaller, C.pszInstaller}, RETVAL_FAILURE, HW_RETVAL_ABORTED, false},
        {"a restart and a scheduled continuation are no failure", {A, C}, PREINSTALL_NONE, "0/0x418", "-",
         {A.pszInstaller, C.pszInstaller}, 0, 0, true},
        {"two children's different failures add up", {A, C}, PREINSTALL_NONE, "2/0x4000", "-",
         {A.pszInstaller, C.pszInstaller}, RETVAL_NO_DEVICE | RETVAL_DOWNGRADE_REFUSED, 0, false},
        {"no installer of its own and this program are never started", {{"N", "NO-FILE"}, {"O", "<own>"}, A},
         PREINSTALL_NONE, "0", "-", {A.pszInstaller}, RETVAL_FAILURE, 0, false},
        {"a missing installer fails, the others still run", {{"M", "Gone\\Setup.exe"}, C}, PREINSTALL_NONE, "0", "-",
         {C.pszInstaller}, RETVAL_FAILURE, 0, false},
        {"device lists that cannot be saved start nobody", {A, {"<long>", "Win7\\Setup.exe"}}, PREINSTALL_NONE, "0",
         "-", {}, RETVAL_FAILURE, 0, false},
    };
    testbed::SharedStateLock run{"SetupRun"};
    testbed::FakeClock clock;
    for (const OSFolderRow& row : rows) {
        testbed::ScratchFolder package("osf");
        // Only these two installers exist. "Gone\Setup.exe" is missing on purpose, for the row
        // that expects a failure without a start.
        PlaceRecorders(package, {A.pszInstaller, C.pszInstaller});
        EngineFixture f;
        SetUpOSFolderRun(f, package, HARMLESS_CMD_LINE);
        f.sp.ePreInstallMode = row.ePreInstallMode;
        std::string expectedIds;
        for (const OSFolderDevice& device : row.devices) {
            const std::string tag = device.pszTag;
            _DEVICE_DATA d = installtest::SampleDevice(tag == "<long>" ? "L" : tag);
            // One record that cannot be saved is enough to call off the run: device A of the same
            // row is in order and still must not be started.
            if (tag == "<long>")
                d.csDeviceDesc = std::string(600, 'D').c_str();
            const std::string installer = device.pszInstaller;
            // The texts behind these pointers are temporaries that live until the end of the
            // statement. Keeping the chosen pointer in a variable first would leave it pointing at
            // freed memory.
            d.csInstallPathExe = installer == "NO-FILE" ? "NO-FILE"
                                 : installer == "<own>" ? OwnProgram().c_str()
                                                        : (package / installer).c_str();
            // The folder is the part before the first backslash, so "Win7\Setup.exe" gives "Win7".
            // "NO-FILE" and "<own>" have none; the search then gives npos and the whole text is
            // taken.
            d.csInstallPath = (package / installer.substr(0, installer.find('\\'))).c_str();
            f.install.m_kDeviceDataList.AddTail(d);
            // Builds the list in the recorder's form, joined by ";": devices A and C give
            // "FUNC_01&VEN_7E2D&DEV_A;FUNC_01&VEN_7E2D&DEV_C".
            expectedIds += (expectedIds.empty() ? "" : ";") + std::string(d.csDeviceID.GetString());
        }
        // The second list holds a device the first one lacks, so saving one list in place of the
        // other would show.
        f.install.m_kAllPosDeviceDataList.AddTail(installtest::SampleDevice("P"));
        testbed::ToolRecord record(package / "rec.txt");
        record.RecordSavedLists(f.Key());
        testbed::ScopedToolExit exits(row.pszExits);
        testbed::ScopedToolHWRetVal hwRetVals(f.Key(), row.pszHWRetVals);

        const BOOL bResult = f.install.InstallViaOSFolderSetup(&f.sp);
        // TRUE means that at least one installer was started, not that it went well. The row with
        // the missing installer returns TRUE and carries its failure in nRetVal.
        EXPECT_EQ(bResult, row.started.empty() ? FALSE : TRUE) << row.pszName;
        const std::vector<std::string> lines = record.Lines();
        // The loop below uses one index for both lists, so their lengths must agree first.
        ASSERT_EQ(lines.size(), row.started.size()) << row.pszName;
        for (size_t i = 0; i < lines.size(); ++i) {
            EXPECT_NE(Upper(lines[i]).find(Upper(package / row.started[i])), std::string::npos)
                << row.pszName << ": run " << i << ": " << lines[i];
            EXPECT_NE(ArgsOf(lines[i]).find("-S"), std::string::npos) << row.pszName << ": " << lines[i];
            // The run's own command line comes first and the package folder follows it in quotes,
            // with its ending backslash before the closing quote.
            EXPECT_NE(ArgsOf(lines[i]).find(HARMLESS_CMD_LINE " -PPATH=\"" + package.Path() + "\\\""),
                      std::string::npos)
                << row.pszName << ": " << lines[i];
        }
        // Every child finds the run's lists as they were when the first one started.
        for (const std::string& lists : record.SavedLists())
            EXPECT_EQ(lists, "DeviceData=" + expectedIds + " AllPosDeviceData=FUNC_01&VEN_7E2D&DEV_P") << row.pszName;
        // The loop above would also pass with no saved list at all, so the count makes sure that
        // each child reported one.
        EXPECT_EQ(record.SavedLists().size(), row.started.size()) << row.pszName;
        EXPECT_EQ(f.sp.nRetVal, row.dwRetVal) << row.pszName;
        EXPECT_EQ(f.sp.dwHWRetVal, row.dwHWRetVal) << row.pszName;
        EXPECT_EQ((f.sp.dwSetupConfig & REBOOT_REQUIRED) != 0, row.bReboot) << row.pszName;
    }
}

// The children's arguments by Windows version: before Windows 10 they continue the install. Run
// in prefixes of several versions.
TEST(OSFolderHandOverOnPrefix, ChildrenContinueTheInstallBeforeWindows10)
{
    // The rows differ only in "-CNTNDINST", which stands between "-S" and the run's own "-PINI" on
    // the versions before Windows 10.
    struct Row {
        DWORD dwPlatform;
        const char* pszArgs;   // <P> stands for the package folder
    } const rows[] = {
        {OS_WIN10_64, " -S -PINI -PPATH=\"<P>\\\""},
        {OS_WIN10_32, " -S -PINI -PPATH=\"<P>\\\""},
        {OS_WIN81_64, " -S -CNTNDINST -PINI -PPATH=\"<P>\\\""},
        {OS_WIN7_64, " -S -CNTNDINST -PINI -PPATH=\"<P>\\\""},
        {OS_WIN7_32, " -S -CNTNDINST -PINI -PPATH=\"<P>\\\""},
    };
    const DWORD dwPlatform = GetOSPlatform();
    const Row* pRow = std::find_if(std::begin(rows), std::end(rows), [&](const Row& r) { return r.dwPlatform == dwPlatform; });
    // A platform without a row must fail here: the pointer past the end of the table is read
    // further down.
    ASSERT_NE(pRow, std::end(rows)) << "no row for " << GetOSPlatformName(dwPlatform);

    testbed::SharedStateLock run{"SetupRun"};
    testbed::FakeClock clock;
    testbed::ScratchFolder package("osfp");
    PlaceRecorders(package, {"Win\\Setup.exe"});
    EngineFixture f;
    SetUpOSFolderRun(f, package, "-PINI");
    AddDeviceOfFolder(f, package, "A", "Win");
    testbed::ToolRecord record(package / "rec.txt");
    ASSERT_TRUE(f.install.InstallViaOSFolderSetup(&f.sp));
    const std::vector<std::string> lines = record.Lines();
    ASSERT_EQ(lines.size(), 1u);
    std::string expected = pRow->pszArgs;
    // Replaces the three characters of the placeholder: for a package in C:\T\osfp the first row
    // becomes " -S -PINI -PPATH="C:\T\osfp\"".
    expected.replace(expected.find("<P>"), 3, package.Path());
    // Compares the whole argument text, so an extra switch or another order fails as well.
    EXPECT_EQ(ArgsOf(lines[0]), expected) << GetOSPlatformName(dwPlatform);
}

// The certificate step itself is a stand-in in this build: what is checked is that the run calls it
// once per device (its failure line counts the calls) and that its switch leaves the line.
TEST(InstallViaOSFolderSetup, TheCertificateStepIsCalledForEveryDeviceAndItsSwitchLeavesTheLine)
{
    testbed::SharedStateLock run{"SetupRun"};
    testbed::FakeClock clock;
    testbed::ScopedRunLog log;
    // The run cuts the certificate switch out of its command line through this entry of the
    // services table, so the double must be in place before the call.
    GetInstallAppServices().pfnTakeOptionalSwitch = installtest::TakeSwitchDouble;
    testbed::ScratchFolder package("osfc");
    PlaceRecorders(package, {"W1\\Setup.exe", "W2\\Setup.exe"});
    EngineFixture f;
    SetUpOSFolderRun(f, package, "-ZINSTTLVRCERT=1 -PINI");
    f.sp.dwInstallCertMode = INSTALL_CERT_ADD;
    // Two folders with an installer each, so that a step done once per run could not be taken for
    // one done once per device.
    for (const char* pszFolder : {"W1", "W2"})
        AddDeviceOfFolder(f, package, pszFolder, pszFolder);
    testbed::ToolRecord record(package / "rec.txt");
    // A check that does not end the test, so the line below takes the double out of the services
    // table even when the run fails.
    EXPECT_TRUE(f.install.InstallViaOSFolderSetup(&f.sp));
    GetInstallAppServices().pfnTakeOptionalSwitch = nullptr;

    // Each device's folder is asked; with no catalog there nothing is added.
    for (const char* pszFolder : {"W1", "W2"})
        EXPECT_EQ(log.CountContaining("CVistaCertWA::Run : pszInstallPath = " + (package / pszFolder) + "\\, bMatchCATFile = 1"), 1);
    EXPECT_EQ(log.CountContaining("No catalog of the package holds the maker's certificate"), 2);
    const std::string rest = f.sp.csCmdLine.GetString();
    EXPECT_EQ(rest.find("ZINSTTLVRCERT"), std::string::npos) << rest;
    // Only the certificate switch may go; the switch behind it must still be in the line.
    EXPECT_NE(rest.find("-PINI"), std::string::npos) << rest;
    // The arguments were made before the switch was cut: every child still gets it.
    const std::vector<std::string> lines = record.Lines();
    ASSERT_EQ(lines.size(), 2u);
    for (const std::string& line : lines)
        EXPECT_NE(line.find("-ZINSTTLVRCERT=1 -PINI"), std::string::npos) << line;
}

namespace {

// One configured installer name and where its file really lies. The two are separate so that a row
// can ask for a file in one place and have it found in another, or nowhere.
struct ContinuedRow {
    const char* pszName;
    const char* pszConfigured;   // the configured 64-bit setup name
    const char* pszPlaced;       // where the installer lies, relative to the package; nullptr: nowhere
    const char* pszExit;
    BOOL bResult;
    const char* pszStarted;      // relative to the package; nullptr: nothing started
    DWORD dwRetVal;
    bool bReboot;
};

} // namespace

TEST(InstallContinued32BitOn64BitMode, TheFound64BitInstallerContinuesWithTheRunsCommandLine)
{
    // The name is looked for in the package first and then below its "x64" folder. With a folder
    // part, as in "Win10-64\Inner64.exe", the file is started from a copy in the setup folder
    // under its plain name. In both refused rows the recorder really is there, one folder up or
    // under the name without the drive, so it is the refusal that stops the start and not a
    // missing file. 0x401 sets the failure and the reboot flag together.
    const ContinuedRow rows[] = {
        {"a plain name starts the found file", "Setup64.exe", "Setup64.exe", "0", TRUE, "Setup64.exe", 0, false},
        {"the x64 folder is looked in next", "Setup64.exe", "x64\\Setup64.exe", "0", TRUE, "x64\\Setup64.exe", 0,
         false},
        {"a folder part: copied to the setup folder under its own name", "Win10-64\\Inner64.exe",
         "Win10-64\\Inner64.exe", "0", TRUE, "Inner64.exe", 0, false},
        {"a folder part found below x64", "Bin\\Inner64.exe", "x64\\Bin\\Inner64.exe", "0", TRUE, "Inner64.exe", 0,
         false},
        {"the child's failure and restart are the run's", "Setup64.exe", "Setup64.exe", "0x401", TRUE, "Setup64.exe",
         RETVAL_FAILURE, true},
        {"nothing found", "Setup64.exe", nullptr, "0", FALSE, nullptr, RETVAL_FAILURE, false},
        {"a name leaving the package is refused", "..\\Setup64.exe", "..\\Setup64.exe", "0", FALSE, nullptr,
         RETVAL_FAILURE, false},
        {"a drive in the name is refused", "C:Setup64.exe", "Setup64.exe", "0", FALSE, nullptr, RETVAL_FAILURE, false},
    };
    for (const ContinuedRow& row : rows) {
        testbed::ScratchFolder scratch("c64");
        // The package is a subfolder, so the file for the "..\Setup64.exe" row still lands inside
        // the scratch folder.
        const std::string packageFolder = scratch / "pkg";
        ASSERT_TRUE(CreateDirectoryA(packageFolder.c_str(), nullptr));
        if (row.pszPlaced != nullptr)
            PlaceRecorders(scratch, {std::string("pkg\\") + row.pszPlaced});
        EngineFixture f;
        f.sp.dwMode = INSTALL_MODE | CONTINUED_INSTALL_MODE | INSTALL_32_ON_64_MODE;
        f.sp.csCmdLine = "-S -CNTNDINST -PINI";
        f.sp.FileCfgParms.csSetup64FileName = row.pszConfigured;
        lstrcpynA(f.sp.szSetupSrcDir, (packageFolder + "\\").c_str(), SETUP_PARMS_PATH_SIZE);
        testbed::ToolRecord record(scratch / "rec.txt");
        testbed::ScopedToolExit exitCode(row.pszExit);

        // The result tells whether an installer was started: a child ending with 0x401 still gives
        // TRUE, while a refused or missing file gives FALSE and RETVAL_FAILURE.
        EXPECT_EQ(f.install.InstallContinued32BitOn64BitMode(), row.bResult) << row.pszName;
        const std::vector<std::string> lines = record.Lines();
        if (row.pszStarted == nullptr) {
            EXPECT_TRUE(lines.empty()) << row.pszName;
        } else {
            ASSERT_EQ(lines.size(), 1u) << row.pszName;
            // The closing quote is part of the search, so the path must end there and be quoted.
            // For a copied file this also rules out a start from the folder it was found in.
            EXPECT_NE(Upper(lines[0]).find(Upper(packageFolder + "\\" + row.pszStarted + "\"")), std::string::npos)
                << row.pszName << ": " << lines[0];
            // The run's line already has its switches, so it must pass through unchanged, with
            // nothing put in front or behind.
            EXPECT_EQ(ArgsOf(lines[0]), " -S -CNTNDINST -PINI") << row.pszName;
        }
        EXPECT_EQ(f.sp.nRetVal, row.dwRetVal) << row.pszName;
        EXPECT_EQ((f.sp.dwSetupConfig & REBOOT_REQUIRED) != 0, row.bReboot) << row.pszName;
    }
}

namespace {

// One application install handed to the 64-bit build, or kept. The last five fields are the call's
// result and everything the child's end must change in the run.
struct AppHandOverRow {
    const char* pszName;
    bool b32BitOn64Bit;
    bool bInstallerThere;
    const char* pszExit;
    long lHWRetVal;   // -1: none
    BOOL bResult;
    DWORD dwStatus;
    DWORD dwAppResultCode;
    DWORD dwHWRetVal;
    bool bReboot;
};

} // namespace

TEST(SpawnToYOR64IfNeeded, TheApplicationInstallGoesToThe64BitBuildAndItsStatusComesBack)
{
    // TRUE says that the install was handed over, whatever came of it. An exit code of 0 gives
    // status 0x1, 0x400 gives 0x3 and the reboot flag, and a failure gives 0. The prerequisite
    // bits 4 and 0x200000 are passed on as the application result; with both set, 0x200004, only
    // 0x200000 is kept. FALSE comes with status 0 and no start, either because the run is 64-bit
    // itself or because there is no installer.
    const AppHandOverRow rows[] = {
        {"installed", true, true, "0", -1, TRUE, 0x1, 0, 0, false},
        {"installed, restart needed", true, true, "0x400", -1, TRUE, 0x3, 0, 0, true},
        {"failed", true, true, "1", -1, TRUE, 0, 0, 0, false},
        {".NET prerequisite failed", true, true, "4", -1, TRUE, 0, 4, 0, false},
        {"DirectX prerequisite failed", true, true, "0x200000", -1, TRUE, 0, 0x200000, 0, false},
        {"both prerequisites: the later one is kept", true, true, "0x200004", -1, TRUE, 0, 0x200000, 0, false},
        {"the child's aborted driver install", true, true, "1", 1603, TRUE, 0, 0, 1603, false},
        {"the 64-bit build installs itself", false, true, "0", -1, FALSE, 0, 0, 0, false},
        {"no 64-bit installer: no success either", true, false, "0", -1, FALSE, 0, 0, 0, false},
    };
    testbed::SharedStateLock run{"SetupRun"};
    for (const AppHandOverRow& row : rows) {
        testbed::ScratchFolder package("a64");
        if (row.bInstallerThere)
            PlaceRecorders(package, {"SETUP64.EXE"});
        // The answer to whether this is a 32-bit program on 64-bit Windows is faked, so one build
        // of the tests covers both kinds of row.
        testbed::FakeProcessBitness bitness(row.b32BitOn64Bit);
        EngineFixture f;
        f.sp.dwMode = INSTALL_MODE | APP_MODE | INSTALL_INI_FILE_MODE;
        f.sp.dwSetupConfig |= INSTALL_RUN;
        f.sp.csCmdLine = "-APP_MODE -PINI";
        f.sp.FileCfgParms.csSetup64FileName = "SETUP64.EXE";
        lstrcpynA(f.sp.szSetupSrcDir, (package.Path() + "\\").c_str(), SETUP_PARMS_PATH_SIZE);
        testbed::ToolRecord record(package / "rec.txt");
        testbed::ScopedToolExit exitCode(row.pszExit);
        // Only some rows have such a value, yet where there is one it must last until the end of
        // the row, so the object is made on demand and held here.
        std::unique_ptr<testbed::ScopedToolHWRetVal> hwRetVal;
        if (row.lHWRetVal >= 0)
            hwRetVal.reset(new testbed::ScopedToolHWRetVal(f.Key(), (unsigned long)row.lHWRetVal));

        DWORD dwStatus = 0;
        EXPECT_EQ(f.install.SpawnToYOR64IfNeeded(&dwStatus), row.bResult) << row.pszName;
        EXPECT_EQ(dwStatus, row.dwStatus) << row.pszName;
        EXPECT_EQ(f.sp.nInstallAppResultCode, row.dwAppResultCode) << row.pszName;
        EXPECT_EQ(f.sp.dwHWRetVal, row.dwHWRetVal) << row.pszName;
        EXPECT_EQ((f.sp.dwSetupConfig & REBOOT_REQUIRED) != 0, row.bReboot) << row.pszName;
        // INSTALL_RUN was set before the call. It must be cleared when the install went to the
        // child and stay set when it did not.
        EXPECT_EQ((f.sp.dwSetupConfig & INSTALL_RUN) == 0, row.bResult == TRUE) << row.pszName;
        const std::vector<std::string> lines = record.Lines();
        if (row.bResult) {
            ASSERT_EQ(lines.size(), 1u) << row.pszName;
            // The hand-over switch with the package folder and "-S" go in front of the run's own
            // line, which had no "-S" itself.
            EXPECT_EQ(ArgsOf(lines[0]), " -32TO64=\"" + package.Path() + "\\\" -S -APP_MODE -PINI") << row.pszName;
        } else {
            EXPECT_TRUE(lines.empty()) << row.pszName;
        }
    }
}

TEST(InstallViaOSFolderSetup, APreInstallLocationFromThePackagesOSDataStartsFromItsCopy)
{
    testbed::SharedStateLock run{"SetupRun"};
    testbed::FakeClock clock;
    testbed::ScratchFolder package("osft");
    PlaceRecorders(package, {"Win10-64\\Setup.exe"});
    // A second file beside the installer shows whether the whole folder is copied or just the
    // program that gets started.
    ASSERT_TRUE(testbed::WriteTextFile(package / "Win10-64\\tlvr.inf", "[Version]\r\n"));
    EngineFixture f;
    SetUpOSFolderRun(f, package, HARMLESS_CMD_LINE);
    f.sp.ePreInstallMode = PREINSTALL_NORMAL;
    // This flag and the normal pre-install mode above are set together: they make the run start
    // from a copy instead of the package.
    f.sp.dwSetupConfig |= INSTALL_PATH_FROM_OS_DATA;
    AddDeviceOfFolder(f, package, "A", "Win10-64");
    testbed::ToolRecord record(package / "rec.txt");

    EXPECT_TRUE(f.install.InstallViaOSFolderSetup(&f.sp));
    std::string copy;
    // The run records the place of its copy under the parameters key. The path ends in a
    // backslash, as file names are appended to it directly below.
    testbed::RawGetString(HKEY_LOCAL_MACHINE, f.Key(), GetParmsHandOverView(), PRE_INSTALL_PATH_VALUE, copy);
    // An empty path must stop the test: the search below would then look for "Setup.exe" alone and
    // match a start from the package too.
    ASSERT_FALSE(copy.empty()) << "no package copy was recorded";
    const std::vector<std::string> lines = record.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(Upper(lines[0]).find(Upper(copy + "Setup.exe")), std::string::npos) << lines[0];
    EXPECT_TRUE(testbed::FileExists(copy + "tlvr.inf")) << "the location's own files were not copied";
    // The copy is still there after the run, so the test removes it itself.
    testbed::RemoveTreeWhenFree(copy);
}

TEST(InstallViaOSFolderSetup, TheForcedPreInstallsFirstStageStartsEachInstallerOnceWithoutWaiting)
{
    testbed::SharedStateLock run{"SetupRun"};
    testbed::FakeClock clock;
    testbed::ScratchFolder package("osf2");
    PlaceRecorders(package, {"Win10-64\\Setup.exe", "Win7\\Setup.exe"});
    EngineFixture f;
    SetUpOSFolderRun(f, package, HARMLESS_CMD_LINE);
    f.sp.ePreInstallMode = PREINSTALL_FORCED;
    AddDeviceOfFolder(f, package, "A", "Win10-64");
    // A and B name the same installer, so a start per device would leave three lines in the record
    // and not two.
    AddDeviceOfFolder(f, package, "B", "Win10-64");
    AddDeviceOfFolder(f, package, "C", "Win7");
    testbed::ToolRecord record(package / "rec.txt");
    // Results the run cannot see: it does not wait for these children.
    testbed::ScopedToolExit exits("1");
    testbed::ScopedToolHWRetVal hwRetVal(f.Key(), 1603);
    // Made before the run, so that the children it starts can be waited for afterwards.
    testbed::StartedProcesses children;

    EXPECT_TRUE(f.install.InstallViaOSFolderSetup(&f.sp));
    // The prepared exit code 1 and the 1603 must not show up here; in a run that waits, the same
    // two results give a failure and an aborted install.
    EXPECT_EQ(f.sp.nRetVal, 0u);
    EXPECT_EQ(f.sp.dwHWRetVal, 0u);
    // Once every installer it started has ended, no further start can show up in the record.
    ASSERT_TRUE(children.WaitAllEnded()) << "a started installer still runs";
    const std::vector<std::string> lines = record.Lines();
    ASSERT_EQ(lines.size(), 2u) << "one start per installer";
    std::vector<std::string> started = {Upper(lines[0]), Upper(lines[1])};
    // The children run side by side and may write their lines in either order. Sorted, the
    // WIN10-64 line comes first, because the paths agree up to "WIN" and "1" sorts before "7".
    std::sort(started.begin(), started.end());
    EXPECT_NE(started[0].find("\\WIN10-64\\SETUP.EXE"), std::string::npos) << started[0];
    EXPECT_NE(started[1].find("\\WIN7\\SETUP.EXE"), std::string::npos) << started[1];
}

TEST(InstallViaOSFolderSetup, AChildsApplicationResultReachesTheRun)
{
    testbed::SharedStateLock run{"SetupRun"};
    testbed::FakeClock clock;
    testbed::ScratchFolder package("osfa");
    PlaceRecorders(package, {"Win10-64\\Setup.exe"});
    EngineFixture f;
    SetUpOSFolderRun(f, package, HARMLESS_CMD_LINE);
    AddDeviceOfFolder(f, package, "A", "Win10-64");
    testbed::ToolRecord record(package / "rec.txt");
    testbed::ScopedToolExit exitCode("4");
    // The exit code 4 says only that the .NET check failed. The application result and the version
    // it asked for, "3.5 SP1", reach the run by this second way, and all three must arrive.
    testbed::ScopedToolAppStatus appStatus(APP_RESULT_DOTNET_FAILED, "3.5 SP1");

    EXPECT_TRUE(f.install.InstallViaOSFolderSetup(&f.sp));
    EXPECT_EQ(record.Lines().size(), 1u);
    EXPECT_EQ(f.sp.nRetVal, RETVAL_DOTNET_CHECK_FAILED);
    EXPECT_EQ(f.sp.nInstallAppResultCode, APP_RESULT_DOTNET_FAILED);
    EXPECT_STREQ(f.sp.VerifyDotNetData.csInstallAppRequiredVerStr.GetString(), "3.5 SP1");
}

TEST(InstallViaOSFolderSetup, ACancelledRunStartsNobody)
{
    testbed::SharedStateLock run{"SetupRun"};
    testbed::ScratchFolder package("osfx");
    PlaceRecorders(package, {"Win10-64\\Setup.exe"});
    EngineFixture f;
    SetUpOSFolderRun(f, package, HARMLESS_CMD_LINE);
    AddDeviceOfFolder(f, package, "A", "Win10-64");
    // The run counts as cancelled before the call begins, so no first child may slip through.
    f.sp.dwCancelState = 1;
    testbed::ToolRecord record(package / "rec.txt");

    EXPECT_FALSE(f.install.InstallViaOSFolderSetup(&f.sp));
    EXPECT_TRUE(record.Lines().empty());
    // The cancel must be noticed before the device lists are written, as the key would otherwise
    // stay behind with nobody to read it.
    EXPECT_FALSE(testbed::RawKeyExists(HKEY_LOCAL_MACHINE, f.Key(SAVED_DEVICE_DATA_KEY), GetParmsHandOverView()))
        << "the lists were saved for a child that never comes";
}
