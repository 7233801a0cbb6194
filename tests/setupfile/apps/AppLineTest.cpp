// One application line from its fields to its follow-up: the program and arguments built for
// relative, absolute and MSI lines, a product removed first, the time-outs (and Device Guard's
// longer ones), and the follow-up (services word, pause, UWP, asynchronous-install record).
#include "setupfile/facade/CINIFile.h"

#include "foundation/helpersvc/HelperServiceCodes.h"
#include "foundation/registry/RegistryView.h"
#include "foundation/setup/SetupBits.h"
#include "foundation/system/MachineSensing.h"
#include "testbed/AppPackage.h"
#include "testbed/FakeClock.h"
#include "testbed/RawRegistry.h"
#include "testbed/RunLog.h"
#include "testbed/SharedStateLock.h"
#include "testbed/TestBed.h"
#include "testbed/TestPrograms.h"
#include "testbed/ToolStandIns.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

// The time-outs the launcher logs for four lines: none given, 30 s and 5 s given, none given, and
// one out of range.
std::vector<std::string> LoggedTimeOuts()
{
    testbed::AppPackage package;
    testbed::ScratchFolder scratch{"launchtime"};
    KINIFile engine;
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one. Fields 7 and 8 are the start time-out and the device wait in
    // seconds: 30 and 5 are logged as 30000 and 5000.
    EXPECT_TRUE(package.Open(engine, "time.ini",
                             {{"A",
                               {"InstallApp = Foreign.exe,1", "InstallApp = Foreign.exe,2,0,,,,30,5",
                                "InstallApp = Foreign.exe,3", "InstallApp = Foreign.exe,4,0,,,,4294967295"}}}));
    testbed::ToolRecord record(scratch / "rec.txt");
    // Must be in place before the launch, as the time-outs are read back from the log alone.
    testbed::ScopedRunLog log;
    engine.InstallDefinedApps2("A", "InstallApp", 0);
    // The line with the time-out out of range is started as well; just its value is refused.
    EXPECT_EQ(record.Lines().size(), 4u);
    EXPECT_TRUE(log.Contains("time-out out of range, the previous value is kept: 4294967295"));
    std::vector<std::string> got;
    for (const std::string& text : log.Texts()) {
        const size_t nAt = text.find("dwStartAppTimeOut = ");
        // Both names must occur in one text, so a message that mentions the time-out alone is not
        // collected. The text is cut at the first name and compared to its end, so a change in the
        // log's wording breaks the comparison.
        if (nAt != std::string::npos && text.find("dwDeviceWait") != std::string::npos)
            got.push_back(text.substr(nAt));
    }
    return got;
}

// The first line shows the defaults, the second its own values. The third gives none and the
// fourth a refused one, so both repeat those of the second: with 240000 and 30000 the start
// time-outs are 240000, 30000, 30000, 30000. The device wait goes from 10000 to 5000 and is the
// same with Device Guard.
std::vector<std::string> ExpectedTimeOuts(const std::string& first, const std::string& given)
{
    return {"dwStartAppTimeOut = " + first + ", dwDeviceWait = 10000",
            "dwStartAppTimeOut = " + given + ", dwDeviceWait = 5000",
            "dwStartAppTimeOut = " + given + ", dwDeviceWait = 5000",
            "dwStartAppTimeOut = " + given + ", dwDeviceWait = 5000"};
}

} // namespace

TEST(AppLauncher, CommandsAreBuiltForRelativeAbsoluteAndMsiLines)
{
    testbed::AppPackage package;
    testbed::ScratchFolder scratch{"launchcmd"};
    ASSERT_TRUE(testbed::CopyTestProgram("ToolRecorder.exe", package.folder / "Sub Dir\\Tool.exe"));
    ASSERT_TRUE(testbed::CopyTestProgram("ToolRecorder.exe", package.folder / "App.msi.exe"));
    ASSERT_TRUE(CreateDirectoryA((package.folder / "Pkg").c_str(), NULL));
    // The file has to exist, or the line would be skipped as missing. Its content is no package,
    // so nothing can be installed; the row looks at the logged msiexec arguments only.
    ASSERT_TRUE(testbed::WriteTextFile(package.folder / "Pkg\\Test.msi", "not a package"));
    // Lies outside the package folder, so it can be found only if the path is used as written.
    const std::string absolute = scratch / "Abs.exe";
    ASSERT_TRUE(testbed::CopyTestProgram("ToolRecorder.exe", absolute));
    struct Row {
        const char* pszRow;
        std::string line;
        // The recorder sees copies of itself only. The msiexec row therefore expects no recorded
        // line either, though a program is started.
        std::string recorded;   // the recorded command line; empty: nothing started here
        // In the MSI row the expected path is Pkg\Test.msi while the line says Sub
        // Dir\..\Pkg\Test.msi, so the path must be resolved before it reaches msiexec. An empty
        // text means the log is not checked.
        std::string logged;     // a log text that shows what was started
    } rows[] = {
        {"a relative command in a folder with a blank", "InstallApp = Sub Dir\\Tool.exe,-r",
         testbed::Quoted(package.folder / "Sub Dir\\Tool.exe") + " -r", ""},
        {"an absolute command", "InstallApp = " + absolute + ",-b", testbed::Quoted(absolute) + " -b",
         "szExeName = " + absolute},
        {"a program whose name holds .MSI", "InstallApp = App.msi.exe,-m",
         testbed::Quoted(package.folder / "App.msi.exe") + " -m",
         ""},
        {"an MSI package runs the system's msiexec", "InstallApp = Sub Dir\\..\\Pkg\\Test.msi,/qn", "",
         "/i \"" + (package.folder / "Pkg\\Test.msi") + "\" /qn"},
        {"a missing MSI package is skipped", "InstallApp = Pkg\\None.msi,/qn", "",
         "not found, line skipped: " + (package.folder / "Pkg\\None.msi")},
        {"a cabinet that cannot be extracted is skipped", "InstallApp = Tool.exe,-c,0,,,,,,,,Apps.cab", "",
         "was not extracted, line skipped"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pszRow);
        KINIFile engine;
        const size_t nRow = &row - rows;
        ASSERT_TRUE(package.Open(engine, "cmd" + std::to_string(nRow) + ".ini", {{"A", {row.line}}}));
        testbed::ToolRecord record(scratch / ("rec" + std::to_string(nRow) + ".txt"));
        testbed::ScopedRunLog log;
        engine.InstallDefinedApps2("A", "InstallApp", 0);
        const std::vector<std::string> lines = record.Lines();
        if (row.recorded.empty()) {
            EXPECT_TRUE(lines.empty()) << row.pszRow;
        } else {
            // Comparing the whole list also fails when the program was started twice.
            EXPECT_EQ(lines, std::vector<std::string>{row.recorded}) << row.pszRow;
        }
        if (!row.logged.empty()) {
            EXPECT_TRUE(log.Contains(row.logged)) << row.pszRow;
        }
    }
}

TEST(AppLauncher, TheFollowUpSetsTheServicesWordPausesAndCallsTheUWPFollowUp)
{
    testbed::SharedStateLock asyncLock{"AsyncInstallApp"};
    // Records are numbered from 1, and the tree is deleted before each row, so a row's record can
    // be looked up by this fixed name.
    const std::string asyncKey = std::string(APPSYNC_KEY) + "\\1";
    testbed::AppPackage package;
    testbed::ScratchFolder scratch{"launchfollow"};
    ASSERT_TRUE(testbed::CopyTestProgram("ToolRecorder.exe", package.folder / "ZuVedeVarSetup.exe"));
    testbed::FakeClock clock;
    std::vector<DWORD> sleeps;
    // Keeps each length asked for, so the pause of field 9 can be told from other waits by its odd
    // value of 1234 ms.
    clock.onSleep = [&](int, DWORD ms) { sleeps.push_back(ms); };
    struct Row {
        const char* pszRow;
        std::string line;
        DWORD dwServicesWord;
        bool bUWP;
        bool bPaused;
        bool bAsync;
    } rows[] = {
        {"the audio service's installer", "InstallApp = ZuVedeVarSetup.exe,/service", 1, false, false, false},
        {"a package install through PowerShell", "InstallApp = Foreign.exe,Add-AppxPackage x", 0, true, false, false},
        {"a pause after the start", "InstallApp = Foreign.exe,-p,0,,,,,,1234", 0, false, true, false},
        {"an asynchronous install is handed to the monitor",
         "InstallApp = Foreign.exe,-y,0x2000001,Tray App,/q,TRAY.EXE", 0, false, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pszRow);
        KINIFile engine;
        SETUP_PARMS parms;
        engine.m_pSetupParms = &parms;
        const size_t nRow = &row - rows;
        // New for each row, which makes the expected index 1: one line was run.
        PROGBAR_ICON_DATA icons;
        engine.m_pProgressIcons = &icons;
        ASSERT_TRUE(package.Open(engine, "follow" + std::to_string(nRow) + ".ini", {{"A", {row.line}}}));
        testbed::ToolRecord record(scratch / ("rec" + std::to_string(nRow) + ".txt"));
        testbed::ScopedRunLog log;
        // The list is shared by all rows; a 1234 left from the pause row would count for the next
        // one.
        sleeps.clear();
        testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, APPSYNC_KEY, KEY_WOW64_64KEY);
        engine.InstallDefinedApps2("A", "InstallApp", 0);
        EXPECT_EQ(icons.nProgBarAppIndex, 1u) << row.pszRow;
        // The asynchronous row is judged by its registry record, so its recorded starts are not
        // counted.
        if (!row.bAsync) {
            EXPECT_EQ(record.Lines().size(), 1u) << row.pszRow;
        }
        std::string exeName;
        std::string displayName;
        // The check works both ways: the value must exist in the asynchronous row and must be
        // absent in the others.
        EXPECT_EQ(testbed::RawGetString(HKEY_LOCAL_MACHINE, asyncKey, KEY_WOW64_64KEY, "csExeName", exeName),
                  row.bAsync) << row.pszRow;
        if (row.bAsync) {
            EXPECT_EQ(exeName, package.foreign) << row.pszRow;
            // The display name comes from field 4 of the line, Tray App.
            testbed::RawGetString(HKEY_LOCAL_MACHINE, asyncKey, KEY_WOW64_64KEY, "csAppUninstallDisplayName",
                                  displayName);
            EXPECT_EQ(displayName, "Tray App") << row.pszRow;
        }
        // Done before the remaining checks, and also after the last row, so that no record stays
        // on the machine.
        testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, APPSYNC_KEY, KEY_WOW64_64KEY);
        EXPECT_EQ(parms.bServiceInstallApp, row.dwServicesWord) << row.pszRow;
        EXPECT_EQ(log.Contains("Check if services are running"), row.dwServicesWord == 1) << row.pszRow;
        EXPECT_EQ(log.Contains("KINIFile::RunUWPInstallFollowUp"), row.bUWP) << row.pszRow;
        // Exactly one such sleep is wanted: none means no pause, two would mean it was taken
        // twice.
        EXPECT_EQ(std::count(sleeps.begin(), sleeps.end(), 1234u) == 1, row.bPaused) << row.pszRow;
    }
}

TEST(AppLauncher, TimeOutsComeFromTheLineAndCarryOverToLaterLines)
{
    // On such a machine the first time-out would be 900000 instead of 240000, so these figures
    // cannot hold there.
    if (IsDeviceGuardCase())
        GTEST_SKIP() << "the machine reports Device Guard";
    EXPECT_EQ(LoggedTimeOuts(), ExpectedTimeOuts("240000", "30000"));
}

// The override value is machine-wide: this runs in the private prefix only.
TEST(AppLauncherDeviceGuard, DeviceGuardLengthensTheStartTimeOuts)
{
    if (!testbed::RunsInPrefix(testbed::SOLO_PREFIX))
        GTEST_SKIP() << "runs in the private prefix " << testbed::SOLO_PREFIX;
    ASSERT_TRUE(testbed::RawCreateKey(HKEY_LOCAL_MACHINE, DEVICE_GUARD_OVERRIDE_KEY, GetSystemKeyView()));
    ASSERT_TRUE(testbed::RawSetDword(HKEY_LOCAL_MACHINE, DEVICE_GUARD_OVERRIDE_KEY, GetSystemKeyView(),
                                     DEVICE_GUARD_OVERRIDE_VALUE, 1));
    // Read while the override is set but asserted only after it is deleted: an ASSERT that failed
    // here would leave the test at once, with the machine-wide value still in place.
    const bool bDeviceGuard = IsDeviceGuardCase() != FALSE;
    const std::vector<std::string> got = LoggedTimeOuts();
    testbed::RawDeleteValue(HKEY_LOCAL_MACHINE, DEVICE_GUARD_OVERRIDE_KEY, GetSystemKeyView(),
                            DEVICE_GUARD_OVERRIDE_VALUE);
    ASSERT_TRUE(bDeviceGuard);
    // The time-out given in the line is lengthened too: 30 s becomes 120000 ms, not just the
    // default.
    EXPECT_EQ(got, ExpectedTimeOuts("900000", "120000"));
}

// Two uninstall entries share one display name and only one has an uninstall command. The expected
// key is that entry's, so the search must pass over the entry without a command.
TEST(AppLauncher, RemovingAProductFirstPutsItsKeyBeforeTheArguments)
{
    testbed::AppPackage package;
    testbed::ScratchFolder scratch{"launchremove"};
    const char* UNINSTALL = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
    // A unique name keeps the search from matching a product that is really installed.
    const std::string product = testbed::UniqueName("Tlvr Test Product");
    testbed::ScratchRegKey withoutCommand(0, HKEY_LOCAL_MACHINE, UNINSTALL);
    testbed::ScratchRegKey withCommand(0, HKEY_LOCAL_MACHINE, UNINSTALL);
    ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, withoutCommand.SubKey(), 0, "DisplayName", REG_SZ, product));
    ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, withCommand.SubKey(), 0, "DisplayName", REG_SZ, product));
    ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, withCommand.SubKey(), 0, "UninstallString", REG_SZ,
                                     "MsiExec.exe /X{0}"));
    // The last part of the path, the entry's own key name. It is what must follow /X in the
    // program's arguments, not the {0} from the uninstall command.
    const std::string keyName = withCommand.SubKey().substr(withCommand.SubKey().rfind('\\') + 1);
    struct Row {
        const char* pszRow;
        std::string displayName;
        std::string args;  // recorded after the program
    } rows[] = {
        {"the product with an uninstall command", product, "/X" + keyName + " -x"},
        {"no such product", "Tlvr No Such Product", "-x"},
    };
    for (const Row& row : rows) {
        KINIFile engine;
        const size_t nRow = &row - rows;
        // Flag 0x100000 asks for the removal and field 10 names the product.
        ASSERT_TRUE(package.Open(engine, "remove" + std::to_string(nRow) + ".ini",
                                 {{"A", {"InstallApp = Foreign.exe,-x,0x100000,,,,,,," + row.displayName}}}));
        testbed::ToolRecord record(scratch / ("rec" + std::to_string(nRow) + ".txt"));
        engine.InstallDefinedApps2("A", "InstallApp", 0);
        const std::vector<std::string> lines = record.Lines();
        // In the second row no product matches, yet the program must still start, with its
        // arguments unchanged. ASSERT also protects lines[0] below.
        ASSERT_EQ(lines.size(), 1u) << row.pszRow;
        const std::string args = lines[0].substr(testbed::Quoted(package.foreign).size() + 1);
        // Compared without regard to case, as registry key names are.
        EXPECT_EQ(_stricmp(args.c_str(), row.args.c_str()), 0) << row.pszRow << ": " << args;
    }
}
