// The one-shot runs as RunSetupApp dispatches them, checked where their work lands: the registry,
// the files and the programs they start.
#include "app/CSetupApp.h"
#include "foundation/registry/RegistryView.h"
#include "foundation/registry/RegistryViews.h"
#include "foundation/setup/RetValBits.h"
#include "install/workarounds/MakerCertificate.h"
#include "testbed/FakeClock.h"
#include "testbed/RawRegistry.h"
#include "testbed/RunLog.h"
#include "testbed/SharedStateLock.h"
#include "testbed/TestBed.h"
#include "testbed/TestPrograms.h"
#include "testbed/TrustedPublishers.h"
#include "testbed/ToolStandIns.h"
#include "testbed/WindowShots.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

// The tests pass a registry view with each raw access, and it has to match the one a key was
// written in. This key goes with GetSystemKeyView(), while the run-once, Add/Remove and per-user
// product keys below go with 0.
const char kBypassKey[] = "Software\\RQIByPass";
const char kRunOnceKey[] = "SOFTWARE\\YORRO";
// Ends in a backslash, as kUserProducts does, so that a test can append a unique name and get a
// key of its own. This one is used under HKEY_LOCAL_MACHINE, kUserProducts under
// HKEY_CURRENT_USER.
const char kUninstallEntries[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
const char kUserProducts[] = "Software\\Microsoft\\Installer\\Products\\";
// Victim.exe ends with this code when it is given switches it does not know.
const DWORD kVictimUnknownSwitch = 87;

std::string CmdExe()
{
    return testbed::SystemFolderName() + "\\cmd.exe";
}

// A name in the form the normalised command line gives it; without dashes, which would end a
// switch's value.
std::string UpperName(const std::string& hint)
{
    std::string name;
    // The cast to unsigned char comes first because toupper is undefined for a negative char other
    // than EOF. A hint "Prod" starts the result with "PROD", and any dash in the unique name is
    // dropped.
    for (char c : testbed::UniqueName(hint))
        if (c != '-')
            name += static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return name;
}

// The install engine's record of an uninstaller (in its own registry view): a stand-in that ends at
// once, with its command line.
void RecordUninstaller(const testbed::ScratchFolder& folder, const std::string& key)
{
    const std::string uninstaller = folder / "Uninst.exe";
    // A failed ASSERT leaves only this function, not the test that called it, so callers wrap the
    // call in ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(testbed::CopyTestProgram("Victim.exe", uninstaller));
    ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, key, GetStoredUninstallerView(), "UninstallPath", REG_SZ, uninstaller));
    // The 5 differs from kVictimUnknownSwitch (87), so the run's result tells whether the program
    // met these switches first or others put before them.
    ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, key, GetStoredUninstallerView(), "UninstallCmdline", REG_SZ, "-exit 5"));
}

} // namespace

// Each case starts from a known registry state, runs one command line and then reads the value
// back. A bare switch must write 1, a number is written as given, and 0 must remove the value
// together with its key.
TEST(OneShotModes, BypassSwitchWritesOrRemovesTheCoInstallerValueAndEndsTheRun)
{
    struct Case {
        const char* line;
        bool present;
        // Compared only when present is true; the 0 in the last row merely fills the field.
        DWORD value;
    } cases[] = {
        {"-BP", true, 1}, {"-BP=12", true, 12}, {"-BP = 3", true, 3}, {"/bp", true, 1}, {"-BP=0", false, 0},
    };
    testbed::SharedStateLock lock("RQIByPass");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Without this, the value left by the case before could satisfy the check of this one.
        testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, kBypassKey, GetSystemKeyView());
        if (!c.present) {
            // The removing case needs something to remove: on an empty registry it would pass even
            // if the run did nothing. The 5 is a value that no case writes.
            ASSERT_TRUE(testbed::RawSetDword(HKEY_LOCAL_MACHINE, kBypassKey, GetSystemKeyView(), "RQIByPass", 5));
        }
        CSetupApp app;
        // Preset to failure, so that the success expected below can only come from the run itself.
        app.m_SetupParms.nRetVal = RETVAL_FAILURE;
        EXPECT_EQ(app.RunSetupApp(c.line), 0);
        EXPECT_EQ(app.m_SetupParms.nRetVal, RETVAL_SUCCESS);
        EXPECT_EQ(app.m_SetupParms.dwMode, 0u) << "no switch parsed after the bypass";
        DWORD value = 0;
        EXPECT_EQ(testbed::RawGetDword(HKEY_LOCAL_MACHINE, kBypassKey, GetSystemKeyView(), "RQIByPass", value),
                  c.present);
        if (c.present) {
            EXPECT_EQ(value, c.value);
        } else {
            // The key has to be gone as well; an empty key left behind would fail here.
            EXPECT_FALSE(testbed::RawKeyExists(HKEY_LOCAL_MACHINE, kBypassKey, GetSystemKeyView()));
        }
    }
    testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, kBypassKey, GetSystemKeyView());
}

// Of six entries only A1, D4 and E5 may start. Each start appends a line to a file, so the line
// counts show both a missing start and one too many, including a start that borrows a text from a
// neighbouring entry.
TEST(OneShotModes, RunOnceStartsEachCompleteEntryOnceAndForgetsTheRecord)
{
    testbed::SharedStateLock lock("RunOnceRecord");
    testbed::ScratchFolder folder("ro");
    const std::string first = folder / "first.txt";
    const std::string last = folder / "last.txt";
    const std::string quoted = folder / "quoted.txt";
    const std::string injected = folder / "injected.txt";
    testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, kRunOnceKey, 0);
    // Writes one entry as up to three values that share an id: ID_A1, EXE_A1 and ARG_A1. A null
    // program or args leaves that value out, which is how the incomplete entries are made.
    auto Entry = [](const std::string& id, const char* program, const std::string* args) {
        ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, kRunOnceKey, 0, "ID_" + id, REG_SZ, id));
        if (program != nullptr) {
            ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, kRunOnceKey, 0, "EXE_" + id, REG_SZ, program));
        }
        if (args != nullptr) {
            ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, kRunOnceKey, 0, "ARG_" + id, REG_SZ, *args));
        }
    };
    const std::string cmd = CmdExe();
    // The >> appends instead of overwriting, so a second run of the same command would leave two
    // lines and fail the count of 1.
    const std::string firstArgs = "/c echo run>>\"" + first + "\"";
    const std::string lastArgs = "/c echo run>>\"" + last + "\"";
    Entry("A1", cmd.c_str(), &firstArgs);
    // Without its arguments the entry is skipped: it never runs with the texts of the one before.
    Entry("B2", cmd.c_str(), nullptr);
    // Has arguments but no program. It shares lastArgs with D4, so if it ran with the program of
    // an earlier entry, last.txt would hold two lines instead of one.
    Entry("C3", nullptr, &lastArgs);
    Entry("D4", cmd.c_str(), &lastArgs);
    // The launcher records a program it found in its folder in quotes.
    const std::string quotedCmd = "\"" + cmd + "\"";
    const std::string quotedArgs = "/c echo run>>\"" + quoted + "\"";
    Entry("E5", quotedCmd.c_str(), &quotedArgs);
    // A quote inside the program would end the quotes the start puts around it: never started.
    // (Forward slashes keep the program's folder, the text before its last backslash, valid.)
    std::string injectedSlashed = injected;
    std::replace(injectedSlashed.begin(), injectedSlashed.end(), '\\', '/');
    // Put between quotes, this text becomes "...\cmd.exe" /c echo run>>.../injected.txt": the
    // inner quote closes the program name early and the rest turns into arguments. The command
    // would then create injected.txt, which is why that file's absence is checked.
    const std::string breakOut = cmd + "\" /c echo run>>" + injectedSlashed;
    // With arguments present the entry is complete, so the quote is the only reason left for not
    // starting it.
    const std::string moreArgs = "x";
    Entry("F6", breakOut.c_str(), &moreArgs);

    testbed::ScopedRunLog log;
    CSetupApp app;
    app.RunSetupApp("-DO_RUN_ONCE");

    std::string text;
    // The files are read without a wait, so the test relies on the started programs having
    // finished when RunSetupApp returns.
    ASSERT_TRUE(testbed::ReadTextFile(first, text));
    EXPECT_EQ(testbed::CountLinesContaining(text, "run"), 1) << text;
    ASSERT_TRUE(testbed::ReadTextFile(last, text));
    EXPECT_EQ(testbed::CountLinesContaining(text, "run"), 1) << text;
    ASSERT_TRUE(testbed::ReadTextFile(quoted, text)) << "the quoted program did not start";
    EXPECT_EQ(testbed::CountLinesContaining(text, "run"), 1) << text;
    EXPECT_FALSE(testbed::FileExists(injected)) << "a program text with a quote inside was started";
    EXPECT_FALSE(log.Contains("pszExeName = " + breakOut)) << "a program text with a quote inside was handed on";
    EXPECT_TRUE(log.Contains("[***FAILURE***]: F6: a double quote inside the program text, not started"));
    // The whole record goes, including the entries that were skipped, so they are not tried again
    // at the next run.
    EXPECT_FALSE(testbed::RawKeyExists(HKEY_LOCAL_MACHINE, kRunOnceKey, 0));
}

// Seeds an uninstaller record and old results under one product key, runs the uninstall, and
// checks the result code, the key the run adopted and the removal of all four values. A second run
// then has to fail, because the first used up the record.
TEST(OneShotModes, InstallShieldUninstallStartsTheRecordedUninstallerOnceUnderTheProductKey)
{
    testbed::SharedStateLock progBar("ProgBar");
    testbed::ScratchFolder folder("isu");
    const std::string code = UpperName("Prod");
    const std::string key = "SOFTWARE\\" + code;
    ASSERT_NO_FATAL_FAILURE(RecordUninstaller(folder, key));
    // The recorded uninstaller in its writer's view, the product's last results in theirs.
    const REGSAM view = GetStoredUninstallerView();
    const REGSAM results = GetSystemKeyView();
    // Results from an earlier run, seeded so that their removal can be seen; the run must not
    // leave them to be taken for its own.
    ASSERT_TRUE(testbed::RawSetDword(HKEY_LOCAL_MACHINE, key, results, "ExitCode", 3));
    ASSERT_TRUE(testbed::RawSetDword(HKEY_LOCAL_MACHINE, key, results, "Reboot", 1));

    CSetupApp app;
    app.RunSetupApp(("-FROM_IS_UNINSTALL -PRODCODE=" + code).c_str());
    const SETUP_PARMS& sp = app.m_SetupParms;
    // The uninstaller ran and was waited for: it refused the product's switches before its own.
    EXPECT_EQ(sp.nRetVal, RETVAL_SPAWNAPP_SUCCESS | kVictimUnknownSwitch);
    // The mask keeps just these two bits, so other configuration bits the run sets do not matter,
    // but both of these must be there.
    EXPECT_EQ(sp.dwSetupConfig & (CALLED_BY_INSTALLSHIELD | FROM_IS_MSI_UNINSTALL),
              CALLED_BY_INSTALLSHIELD | FROM_IS_MSI_UNINSTALL);
    EXPECT_STREQ(sp.szParmsRegKey, ("Software\\" + code).c_str());
    for (const char* name : {"UninstallPath", "UninstallCmdline", "ExitCode", "Reboot"}) {
        // The first letter picks the view: UninstallPath and UninstallCmdline start with U and are
        // read in the uninstaller's view, ExitCode and Reboot in that of the results. A value
        // looked up in the wrong view could seem removed when it is not.
        const REGSAM nameView = name[0] == 'U' ? view : results;
        DWORD type = 0;
        std::string data;
        EXPECT_FALSE(testbed::RawGetValue(HKEY_LOCAL_MACHINE, key, nameView, name, type, data)) << name;
    }

    // Consumed: a second start finds nothing to run.
    CSetupApp again;
    again.RunSetupApp(("-FROM_IS_UNINSTALL -PRODCODE=" + code).c_str());
    EXPECT_EQ(again.m_SetupParms.nRetVal, RETVAL_FAILURE);
    // The key was written through two views, which may be separate places in the registry, so it
    // is deleted through both.
    testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, key, view);
    testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, key, results);
}

// A valid record exists during all four runs, so the failures of the crafted codes cannot be put
// down to an empty registry. The lines cover no product code, a path that climbs out of its key, a
// trailing backslash and a name without a record.
TEST(OneShotModes, UninstallModesRefuseAMissingRecordOrAProductCodeThatIsNoKeyName)
{
    testbed::SharedStateLock progBar("ProgBar");
    testbed::ScratchFolder folder("isu");
    const std::string code = UpperName("Prod");
    const REGSAM view = GetStoredUninstallerView();
    // A record that a crafted code would reach: SOFTWARE\<code> seen from "SOFTWARE\X\..\<code>".
    const std::string key = "SOFTWARE\\" + code;
    ASSERT_NO_FATAL_FAILURE(RecordUninstaller(folder, key));
    const std::string lines[] = {
        "-FROM_IS_UNINSTALL",
        "-FROM_IS_UNINSTALL -PRODCODE=X\\..\\" + code,
        "-FROM_IS_UNINSTALL -PRODCODE=" + code + "\\",
        "-FROM_IS_UNINSTALL -PRODCODE=" + UpperName("Missing"),
    };
    for (const std::string& line : lines) {
        SCOPED_TRACE(line);
        CSetupApp app;
        app.RunSetupApp(line.c_str());
        EXPECT_EQ(app.m_SetupParms.nRetVal, RETVAL_FAILURE);
        std::string path;
        // A run that accepted the code would have consumed the record, as the test above shows, so
        // its survival proves that this one was left alone.
        EXPECT_TRUE(testbed::RawGetString(HKEY_LOCAL_MACHINE, key, view, "UninstallPath", path));
    }
    testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, key, view);
}

// Sets up pairs that differ in one respect each: a folder inside the temporary folder and one
// beside it, and two uninstall entries with the same display name of which only one is uninstalled
// by MSI. Only the first of each pair may be touched.
TEST(OneShotModes, MsiCleanUpRemovesOnlyItsTempFolderAndTheProductsEntries)
{
    testbed::FakeClock clock;
    const std::string name = UpperName("Product");
    const std::string display = name + " Suite";
    const std::string windowsTemp = testbed::WindowsFolder() + "\\TEMP\\";
    const std::string folderName = UpperName("MsiTmp");
    const std::string outside = UpperName("Outside");
    ASSERT_TRUE(CreateDirectoryA((windowsTemp + folderName).c_str(), nullptr));
    ASSERT_TRUE(testbed::WriteTextFile(windowsTemp + folderName + "\\a.txt", "x"));
    // Created directly in the Windows folder, so that "..\" plus its name, taken from the TEMP
    // folder, leads exactly here.
    ASSERT_TRUE(CreateDirectoryA((testbed::WindowsFolder() + "\\" + outside).c_str(), nullptr));
    const std::string msiEntry = kUninstallEntries + UpperName("msi");
    const std::string otherEntry = kUninstallEntries + UpperName("exe");
    const std::string product = kUserProducts + UpperName("p");
    ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, msiEntry, 0, "DisplayName", REG_SZ, display));
    // The leading space is part of the case: the entry must be recognised as MSI's although the
    // text does not begin with the program name.
    ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, msiEntry, 0, "UninstallString", REG_SZ,
                                     " MsiExec.exe /X{7E2D0000-0000-0000-0000-000000000001}"));
    ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, otherEntry, 0, "DisplayName", REG_SZ, display));
    ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, otherEntry, 0, "UninstallString", REG_SZ, "C:\\x\\u.exe"));
    ASSERT_TRUE(testbed::RawSetValue(HKEY_CURRENT_USER, product, 0, "ProductName", REG_SZ, display));

    // A name that leaves the temporary folder is refused; the right one is cleaned up.
    for (const std::string& folder : {"..\\" + outside, folderName}) {
        CSetupApp app;
        // The switch's value holds the folder up to the first space and the product's name after
        // it; that name contains a space itself. The refused folder still ends in RETVAL_SUCCESS,
        // so only the folder checks below show the refusal.
        app.RunSetupApp(("-FROM_SETUP_MSICLEANUP -MSI_CLEANUP=" + folder + " " + display).c_str());
        EXPECT_EQ(app.m_SetupParms.nRetVal, RETVAL_SUCCESS);
    }
    // The limit is for both runs together: 2 * 5500 = 11000 ms, counted by the fake clock.
    EXPECT_LE(clock.SleptMs(), 2u * 5500u) << "each run waits at most 5.5 s for the MSI processes";

    EXPECT_TRUE(testbed::FolderExists(testbed::WindowsFolder() + "\\" + outside));
    EXPECT_TRUE(testbed::FolderExists(windowsTemp)) << "the temporary folder itself stays";
    EXPECT_FALSE(testbed::FolderExists(windowsTemp + folderName));
    std::string text;
    // For the uninstall entry only the DisplayName value is checked, whereas the product's key
    // further down must be gone as a whole.
    EXPECT_FALSE(testbed::RawGetString(HKEY_LOCAL_MACHINE, msiEntry, 0, "DisplayName", text));
    EXPECT_TRUE(testbed::RawGetString(HKEY_LOCAL_MACHINE, otherEntry, 0, "DisplayName", text))
        << "an entry that MSI does not uninstall keeps its name";
    EXPECT_FALSE(testbed::RawKeyExists(HKEY_CURRENT_USER, product, 0));

    // RemoveDirectoryA deletes only an empty folder, which is enough because nothing was put into
    // this one.
    RemoveDirectoryA((testbed::WindowsFolder() + "\\" + outside).c_str());
    testbed::RemoveTree(windowsTemp + folderName);
    testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, msiEntry, 0);
    testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, otherEntry, 0);
    testbed::RawDeleteTree(HKEY_CURRENT_USER, product, 0);
}

// Calls the two steps directly instead of going through RunSetupApp, with the process list and the
// window list filled by hand. The exit codes then tell the two ways of ending apart.
TEST(OneShotModes, PreRunStepsStopTheListedProcessesAndCloseTheListedWindows)
{
    testbed::ScratchFolder folder("pre");
    // Processes are picked by program name, so a unique name keeps the step from ending an
    // unrelated process on the machine.
    const std::string first = testbed::UniqueProgramName("KA") + ".EXE";
    const std::string second = testbed::UniqueProgramName("KB") + ".EXE";
    const std::string title = testbed::UniqueName("Close me");
    ASSERT_TRUE(testbed::CopyTestProgram("Victim.exe", folder / first));
    ASSERT_TRUE(testbed::CopyTestProgram("Victim.exe", folder / second));
    testbed::RunningProgram a, b, window;
    ASSERT_TRUE(a.Start(folder / first));
    ASSERT_TRUE(b.Start(folder / second));
    ASSERT_TRUE(window.Start(testbed::TestProgramPath("Victim.exe"), "-window \"" + title + "\""));

    testbed::ScopedRunLog log;
    CSetupApp app;
    // The spaces at both ends and around the comma are deliberate: each name must be trimmed
    // before it is compared.
    app.m_csProcessList = CString((" " + first + " , " + second + " ").c_str());
    _CLOSE_APP_WINDOW_DATA record;
    record.csAppName = title.c_str();
    record.dwFlags = CLOSE_APP_BY_WINDOW_TITLE;
    app.m_lstCloseAppWindows.AddTail(record);
    app.StopAnyRequestedProcess();
    app.CloseAnyRequestedAppWindows();

    // Code 1 comes from being terminated; the window program below ends with 0 because it was
    // asked to close and left by itself.
    EXPECT_EQ(a.WaitForExit(5000), 1) << "terminated";
    EXPECT_EQ(b.WaitForExit(5000), 1) << "terminated";
    EXPECT_EQ(window.WaitForExit(5000), 0) << "closed by its window";
    EXPECT_TRUE(log.Contains("Killed: " + first));
    EXPECT_TRUE(log.Contains("Killed: " + second));
    EXPECT_TRUE(log.Contains("CSetupApp::CloseAnyRequestedAppWindows"));
}

namespace {

std::string s_boxText, s_boxCaption;
int s_boxes = 0;

} // namespace

// Each row gives a command line, the number of warnings expected and their text. -S alone silences
// the warning, -AWB brings it back, and -U changes the wording from install to uninstall. In every
// row the run must fail and leave the listed program running.
TEST(OneShotModes, RunWithoutAdministratorRightsSkipsTheWorkAndWarnsUnlessSilent)
{
    struct Case {
        const char* line;
        int boxes;
        const char* text;
    } cases[] = {
        {"-S", 0, ""},
        {"-S -AWB", 1, "You must have Administrative privileges to install this product."},
        {"-U -S -AWB", 1, "You must have Administrative privileges to uninstall this product."},
        {"-U", 1, "You must have Administrative privileges to uninstall this product."},
    };
    testbed::ScratchFolder folder("rights");
    const std::string listed = testbed::UniqueProgramName("KR") + ".EXE";
    ASSERT_TRUE(testbed::CopyTestProgram("Victim.exe", folder / listed));
    testbed::RunningProgram program;
    ASSERT_TRUE(program.Start(folder / listed));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        testbed::ScopedRunLog log;
        s_boxes = 0;
        // Cleared for each case because a silent run shows no box and is expected to leave the
        // text empty. The caption is not cleared, so it is compared only when a box is due.
        s_boxText.clear();
        CSetupApp app;
        app.m_SetupParms.wLangID = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
        // Makes the run see a user without rights, whatever rights the test process has.
        app.m_pfnIsProcessUserAdmin = [] { return FALSE; };
        app.m_pfnRightsMessageBox = [](LPCSTR pszText, LPCSTR pszCaption) {
            ++s_boxes;
            s_boxText = pszText;
            s_boxCaption = pszCaption;
            return IDOK;
        };
        // The run log stays the test's own; the listed program would be stopped by a run that works.
        app.RunSetupApp((std::string(c.line) + " -ZDISABLE_LOGGING=1 -K=" + listed).c_str());
        EXPECT_EQ(app.m_SetupParms.nISResultCode, IS_RESULT_NO_ADMIN_RIGHTS);
        // Masked, because the result may carry further bits besides those of the failure.
        EXPECT_EQ(app.m_SetupParms.nRetVal & RETVAL_FAILURE, RETVAL_FAILURE);
        EXPECT_EQ(s_boxes, c.boxes);
        EXPECT_EQ(s_boxText, c.text);
        if (c.boxes != 0) {
            EXPECT_EQ(s_boxCaption, "WARNING");
        }
        EXPECT_TRUE(log.Contains("Error: User not set for Admin rights"));
        EXPECT_FALSE(log.Contains("engine is registered")) << "no engine step ran";
        EXPECT_TRUE(program.IsRunning()) << "nothing stopped";
    }
}

// Each row pairs a switch with its expected result and a log line that only appears if the job was
// reached. The missing build line then shows that the normal run was not entered as well.
TEST(OneShotModes, SingleJobRunsDoTheirOneJobWithoutTheRunsBanner)
{
    struct Case {
        const char* line;
        DWORD retVal;
        const char* logged;
    } cases[] = {
        // No Add/Remove window is open: the refresh looks for it and finds none.
        {"-ARPWCLOSE2", RETVAL_SUCCESS, "ENTRY: CAddRmv::SendF5ToWindow"},
        // The certificate from the program's folder, without a catalog to match.
        {"-SCERT", RETVAL_SUCCESS, "CVistaCertWA::Run : pszInstallPath = "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The thumbprint is raw bytes, so the string is built with an explicit length; without it,
        // construction would stop at the first zero byte or read past the end.
        testbed::TrustedPublishers store(std::string(reinterpret_cast<const char*>(BUILT_IN_MAKER_CERT_THUMBPRINT),
                                                     CERT_THUMBPRINT_SIZE));
        testbed::FakeClock clock;
        testbed::ScopedRunLog log;
        CSetupApp app;
        app.RunSetupApp((std::string(c.line) + " -S -ZDISABLE_LOGGING=1").c_str());
        EXPECT_EQ(app.m_SetupParms.nRetVal, c.retVal);
        EXPECT_TRUE(log.Contains(c.logged));
        EXPECT_FALSE(log.Contains("GYOR Audio Build")) << "a single-job run writes no entry line of the normal run";
    }
}

// Records one program to start later, runs the switch and waits for the program's own record of
// its command line, which proves that it started and with which arguments.
TEST(OneShotModes, DeferredStartsSwitchStartsTheRecordedApplicationAndRemovesItsGroup)
{
    const char kDeferKey[] = "Software\\Telvoric\\DeferStartAnApp";
    testbed::SharedStateLock lock{"DeferStartAnApp"};
    testbed::ScratchFolder scratch{"defer"};
    const std::string program = scratch / "Rec.exe";
    ASSERT_TRUE(testbed::CopyTestProgram("ToolRecorder.exe", program));
    testbed::ToolRecord record(scratch / "record.txt");
    // The _1 ending ties this command line to FlagsInfo_1. The program is quoted so that a space
    // in the scratch path cannot split it from its argument.
    ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, kDeferKey, 0, "ExeArgInfo_1", REG_SZ,
                                     "\"" + program + "\" -deferred"));
    ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, kDeferKey, 0, "FlagsInfo_1", REG_SZ, "0"));

    CSetupApp app;
    app.m_SetupParms.nRetVal = RETVAL_FAILURE;
    {
        // The fake clock lives only for the run. It has to be gone before WaitUntil below, which
        // gives a real process real time to write its record.
        testbed::FakeClock clock;
        app.RunSetupApp("-DEFERRQIINIFILES");
    }
    EXPECT_EQ(app.m_SetupParms.nRetVal, RETVAL_SUCCESS);
    testbed::WaitUntil([&] { return !record.Lines().empty(); }, 10000);
    // The result of the wait is not looked at; a timeout shows up here as 0 lines and a second
    // start as 2.
    ASSERT_EQ(record.Lines().size(), 1u);
    EXPECT_NE(record.Lines()[0].find("-deferred"), std::string::npos) << record.Lines()[0];
    std::string text;
    EXPECT_FALSE(testbed::RawGetString(HKEY_LOCAL_MACHINE, kDeferKey, 0, "ExeArgInfo_1", text));
    // Only ExeArgInfo_1 is checked for removal; this value is deleted here so that the shared key
    // is left without it either way.
    testbed::RawDeleteValue(HKEY_LOCAL_MACHINE, kDeferKey, 0, "FlagsInfo_1");
}
