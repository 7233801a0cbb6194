// The applications' Add/Remove entries in Wine's registry (HKLM in the system's view): binding to
// the device (hidden unless asked, arguments added once, INF-run commands never bound, MSI
// product records), their size and MSI tag, the run of the bound entries' uninstallers (recorders
// with this product's version blocks and another maker's) and what goes with a done uninstall,
// and the "-RUNFROMTEMP" fix.
#include "setupfile/facade/CINIFile.h"

#include "foundation/files/CFileUtils.h"
#include "foundation/files/FileOperationCodes.h"
#include "foundation/helpersvc/AppSyncServices.h"
#include "foundation/helpersvc/HelperServiceCodes.h"
#include "foundation/log/Logger.h"
#include "foundation/registry/RegistryView.h"
#include "foundation/setup/SetupBits.h"
#include "foundation/system/SystemFolders.h"
#include "testbed/DeviceFixture.h"
#include "testbed/FakeClock.h"
#include "testbed/IniFolder.h"
#include "testbed/RawRegistry.h"
#include "testbed/RunLog.h"
#include "testbed/SharedStateLock.h"
#include "testbed/TestBed.h"
#include "testbed/TestPrograms.h"
#include "testbed/ToolStandIns.h"
#include "testbed/WindowShots.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The roots are macros and not constants so that they join with neighbouring literals at compile
// time, as in ROOT "\\".
#define ROOT APPSYNC_UNINSTALL_ROOT
#define ROOT_WOW64 APPSYNC_UNINSTALL_ROOT_WOW64
#define PRODUCTS "Installer\\Products"
#define RUNONCE "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce"

// Passed with every registry access of these tests. Without an explicit view a 32-bit process
// would be redirected to another part of HKLM than the one meant.
REGSAM View() { return GetSystemKeyView(); }

// A key of the test's own under a parent (an application's entry under an Uninstall root, a
// product record under HKCR Installer\Products), removed with its tree when the object goes.
class ScratchEntry {
public:
    // Creates the key at once under a name of its own. EXPECT is used because ASSERT returns from
    // the function, which a constructor does not allow.
    ScratchEntry(HKEY root, const std::string& parent, const std::string& hint)
        : m_root(root), m_key(parent + "\\" + testbed::UniqueName(hint))
    {
        EXPECT_TRUE(testbed::RawCreateKey(m_root, m_key, View()));
    }
    // Runs whether or not the engine has already removed the key, and also when an ASSERT ends the
    // test early.
    ~ScratchEntry() { testbed::RawDeleteTree(m_root, m_key, View()); }
    // A copy would delete the same key a second time, possibly while the original is still in use.
    ScratchEntry(const ScratchEntry&) = delete;
    ScratchEntry& operator=(const ScratchEntry&) = delete;

    const std::string& Key() const { return m_key; }
    // The last part of the path: the entry's bare key name, which the product records refer to in
    // their "Transforms" value.
    std::string Name() const { return m_key.substr(m_key.rfind('\\') + 1); }
    void Set(const std::string& name, const std::string& text)
    {
        // The terminator is added by hand because the data of a REG_SZ value includes it.
        EXPECT_TRUE(testbed::RawSetValue(m_root, m_key, View(), name, REG_SZ, text + '\0'));
    }
    // The value's text, "<none>" when it is not there.
    std::string Get(const std::string& name) const
    {
        // A missing value and an empty one stay distinguishable, so a test can check that a value
        // was removed and not just blanked.
        std::string text;
        return testbed::RawGetString(m_root, m_key, View(), name, text) ? text : "<none>";
    }
    bool Exists() const { return testbed::RawKeyExists(m_root, m_key, View()); }

private:
    HKEY m_root;
    // Path below m_root, without a leading backslash.
    std::string m_key;
};

// An application's key under one of the two Uninstall roots in HKLM; the caller picks the root.
class Entry : public ScratchEntry {
public:
    Entry(const std::string& root, const std::string& hint) : ScratchEntry(HKEY_LOCAL_MACHINE, root, hint) {}
};

class Product : public ScratchEntry {
public:
    Product() : ScratchEntry(HKEY_CLASSES_ROOT, PRODUCTS, "TLVRPROD") {}
};

// The monitor's table as it was, back when the object goes.
class SavedAppSyncTable {
public:
    // Copies the whole table, so whichever pointers a test or an engine object changes are
    // restored together.
    SavedAppSyncTable() : m_saved(GetAppSyncServices()) {}
    ~SavedAppSyncTable() { GetAppSyncServices() = m_saved; }

private:
    APPSYNC_SERVICES_TABLE m_saved;
};

// The exit code the recorders end with while the object lives.
class RecorderExitCode {
public:
    // Works through the environment, which child processes inherit when they start; the object
    // therefore has to exist before the engine starts a recorder.
    explicit RecorderExitCode(DWORD dwCode)
    {
        SetEnvironmentVariableA("TESTBED_TOOL_EXIT", std::to_string(dwCode).c_str());
    }
    // NULL removes the variable, so later recorders do not inherit the code.
    ~RecorderExitCode() { SetEnvironmentVariableA("TESTBED_TOOL_EXIT", NULL); }
};

std::string Upper(std::string text)
{
    // The cast matters: toupper is undefined for negative values, which a plain char above 127 may
    // have.
    for (char& c : text)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

TEST(AppUninstallEntries, BindingLinksTheNamedEntriesToTheDeviceOnceAndHidesThemUnlessAsked)
{
    // The Uninstall roots are shared by the whole machine, so each test of this file takes the
    // lock of this name first. Being declared first it is also released last, after the entries
    // have been removed.
    testbed::SharedStateLock lock{"AddRemoveEntries"};
    const std::string driver = "{4d36e96c-e325-11ce-bfc1-08002be10318}\\0042";
    const std::string command = "C:\\Program Files\\Tlvr\\Un.exe /u";
    const std::string infCommand = "RunDll32 setupapi.dll,InstallHinfSection Un 132 C:\\Tlvr\\App.inf";
    struct Row {
        // Each row gives the entry before the binding, the arguments of the call and the state
        // wanted afterwards. "/s" added to "Un.exe /u" gives "Un.exe /u /s"; an existing "/S"
        // already counts as "/s", and a single character such as "s" is ignored although the entry
        // is still bound.
        const char* pszRow;
        std::string uninstallString;
        bool bOtherName;     // the entry carries another display name
        const char* pszArgs;
        const char* pszProcess;
        DWORD dwFlags;
        int nCalls;
        // After the binding:
        std::string wantString;
        bool bBound;
        bool bVisible;
        std::string wantProcess;
    } rows[] = {
        {"hidden by default", command, false, "/s", "TrayApp.exe", 0, 1, command + " /s", true, false, "TrayApp.exe"},
        {"kept visible with 0x2", command, false, "/s", "", UNINSTALL_BIND_KEEP_VISIBLE, 1, command + " /s", true, true,
         "<none>"},
        {"a visible entry bound twice: arguments once", command, false, "/s", "", UNINSTALL_BIND_KEEP_VISIBLE, 2,
         command + " /s", true, true, "<none>"},
        {"arguments already there", command + " /S", false, "/s", "", 0, 1, command + " /S", true, false, "<none>"},
        {"one-character arguments and process name ignored", command, false, "s", "p", 0, 1, command, true, false,
         "<none>"},
        {"a command run by the INF installer is never bound", infCommand, false, "/s", "", 0, 1, infCommand, false, true,
         "<none>"},
        {"another display name", command, true, "/s", "", 0, 1, command, false, true, "<none>"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pszRow);
        // Binding finds entries by display name, so the name must not match an entry left by
        // something else.
        const std::string displayName = testbed::UniqueName("Tlvr Tray ");
        Entry entry(ROOT, "TlvrTray");
        entry.Set("DisplayName", row.bOtherName ? displayName + " Other" : displayName);
        entry.Set("UninstallString", row.uninstallString);
        Product product;
        // Upper case on purpose: the product record has to be found although its name differs in
        // case from the one asked for.
        product.Set("ProductName", Upper(displayName));
        KINIFile engine;

        BOOL bBound = FALSE;
        // Only the last call's result is kept. The row with two calls keeps the entry visible,
        // because a hidden entry has no "DisplayName" left for the second call to find.
        for (int n = 0; n < row.nCalls; ++n)
            bBound = engine.SetupUninstallAppWithDevice(ROOT, displayName.c_str(), row.pszArgs, row.pszProcess,
                                                        driver.c_str(), row.dwFlags);

        EXPECT_EQ(bBound != FALSE, row.bBound);
        EXPECT_EQ(entry.Get("UninstallString"), row.wantString);
        EXPECT_EQ(entry.Get("CorrespondingDevice"), row.bBound ? driver : "<none>");
        // Hiding an entry means removing its "DisplayName"; the key and its other values stay.
        EXPECT_EQ(entry.Get("DisplayName") != "<none>", row.bVisible);
        EXPECT_EQ(entry.Get("ProcessName"), row.wantProcess);
        // The MSI product record goes with a hidden entry.
        const bool bProductBound = row.bBound && !row.bVisible;
        EXPECT_EQ(product.Get("CorrespondingDevice"), bProductBound ? driver : "<none>");
        EXPECT_EQ(product.Get("ProductName") == "<none>", bProductBound);
    }
}

TEST(AppUninstallEntries, TheAsynchronousInstallMonitorBindsThroughTheEngine)
{
    testbed::SharedStateLock lock{"AddRemoveEntries"};
    SavedAppSyncTable saved;
    // Cleared first, since an engine object of an earlier test in the same process may already
    // have filled it and the check below would then prove nothing.
    GetAppSyncServices().pfnSetupUninstallAppWithDevice = NULL;
    const std::string displayName = testbed::UniqueName("Tlvr Async ");
    Entry entry(ROOT_WOW64, "TlvrAsync");
    entry.Set("DisplayName", displayName);
    entry.Set("UninstallString", "C:\\Tlvr\\Un.exe -u");
    { KINIFile engine; }
    // The engine object is gone by now, so the pointer has to be usable without it. ASSERT,
    // because the next step calls through it.
    ASSERT_NE(GetAppSyncServices().pfnSetupUninstallAppWithDevice, nullptr) << "an engine object fills the table";

    // Called the way the monitor does it, without an engine object at hand, and for the 32-bit
    // root. "-s" is appended to "Un.exe -u".
    GetAppSyncServices().pfnSetupUninstallAppWithDevice(ROOT_WOW64, displayName.c_str(), "-s", "", "MYDEFAULT", 0);

    EXPECT_EQ(entry.Get("CorrespondingDevice"), "MYDEFAULT");
    EXPECT_EQ(entry.Get("UninstallString"), "C:\\Tlvr\\Un.exe -u -s");
}

TEST(AppUninstallEntries, TheEntriesTheSectionWritesGetTheirSizeAndTheMSITag)
{
    testbed::SharedStateLock lock{"AddRemoveEntries"};
    Entry present(ROOT, "TlvrSized");
    present.Set("DisplayName", "Tlvr Sized");
    // Only the name is made here; the key itself is left out so that the test can see it is not
    // created.
    const std::string missingKey = std::string(ROOT "\\") + testbed::UniqueName("TlvrMissing");
    testbed::IniFolder folder;
    // [TASKS] leads to [App.Reg], whose lines tell the engine which entries belong to the section.
    // The registry lines are not carried out here: only the keys they name for "UninstallString"
    // matter.
    const std::string ini = folder.Add(
        "App.ini", {{"TASKS", {"AddReg = App.Reg"}},
                    {"App.Reg", {"HKLM,\"" + present.Key() + "\",UninstallString,,\"C:\\Tlvr\\Un.exe -u\"",
                                 "HKLM,\"" + missingKey + "\",UninstallString,,\"C:\\Tlvr\\Un.exe -u\"",
                                 "HKLM,\"" + present.Key() + "\",Other,,\"x\""}}});
    SETUP_PARMS parms;
    parms.csMSIAppModeTag = "TAG-7E2D";
    KINIFile engine;
    engine.Initialize(&parms, "UNINSTTEST", INI_INIT_ANY_DEVICE, NULL);
    // The qualified name picks the base class's Initialize, which takes the INI file; the call
    // before it handed over the parameters and with them the tag.
    ASSERT_TRUE(engine.CInf::Initialize(ini.c_str(), TRUE));

    engine.SetAddRemoveEntrySize("TASKS");
    engine.SetupMSIAppModeUnInstall("TASKS");

    const CString csProgram = GetModulePath();
    // The wanted size is that of the folder in GetModulePath's result, in whole KB: 5000 bytes
    // would count as 4.
    const DWORD dwWantKB =
        static_cast<DWORD>(CFileUtils().GetFolderSize(csProgram.Left(csProgram.ReverseFind('\\'))) / 1024);
    DWORD dwSize = 0;
    EXPECT_TRUE(testbed::RawGetDword(HKEY_LOCAL_MACHINE, present.Key(), View(), "EstimatedSize", dwSize));
    EXPECT_EQ(dwSize, dwWantKB);
    // Guards the comparison above, which would also hold if both sizes were 0.
    EXPECT_GT(dwSize, 0u);
    EXPECT_EQ(present.Get("MSIAppModeTagID"), "TAG-7E2D");
    // Tagging the entry hides it as well, by taking its "DisplayName" away.
    EXPECT_EQ(present.Get("DisplayName"), "<none>");
    EXPECT_FALSE(testbed::RawKeyExists(HKEY_LOCAL_MACHINE, missingKey, View())) << "a missing entry is not made";
}

TEST(AppUninstallEntries, BoundEntriesUninstallersRunAsTheirKindAsksAndOnlyADoneUninstallRemovesTheEntry)
{
    testbed::SharedStateLock lock{"AddRemoveEntries"};
    // A second lock, because the root instance also writes to the ISDel key.
    testbed::SharedStateLock isdel{"ISDel"};
    testbed::ScratchFolder scratch("apps");
    // The blank in the folder name makes the unquoted commands ambiguous, so the engine has to
    // work out where the program ends and its arguments begin.
    const std::string dir = scratch / "App Dir";
    ASSERT_TRUE(CreateDirectoryA(dir.c_str(), NULL));
    for (const char* pszName : {"RecorderOwn7.exe", "RecorderOwn6.exe", "RecorderForeign.exe"})
        ASSERT_TRUE(testbed::CopyTestProgram(pszName, dir + "\\" + pszName));
    // The batch file really exists, so its row is turned down for the kind of program and not for
    // a missing file.
    ASSERT_TRUE(testbed::WriteTextFile(dir + "\\Un.bat", "@exit 0\r\n"));
    const std::string own7 = dir + "\\RecorderOwn7.exe";
    const std::string own6 = dir + "\\RecorderOwn6.exe";
    const std::string foreign = dir + "\\RecorderForeign.exe";
    const std::string driver = "{4d36e96c-e325-11ce-bfc1-08002be10318}\\0077";

    // DONE means run and successful, with the entry removed; RUN_KEPT means run but failed, with
    // the entry kept; NOT_RUN means that no recorder was started.
    enum Outcome { DONE, RUN_KEPT, NOT_RUN };
    // The run log decides what a generation 7 program is given: nothing more without a log, "-L2"
    // with one and "-L2=detail" with a detailed one. The other kinds of program get no such
    // switch.
    enum RunLog { NO_LOG, PROGRAMDATA_LOG, PROGRAMDATA_DETAIL_LOG };
    struct Row {
        const char* pszRow;
        std::string command;    // "UninstallString"; %M stands for the row's mark
        const char* pszDevice;  // "CorrespondingDevice"
        // The codes are those of Windows Installer: 3010 is success with a restart required, 1603
        // a fatal error.
        DWORD dwExit;
        Outcome outcome;
        std::string program;    // the program as started (upper case)
        // The command itself arrives in upper case, while switches added by the engine keep their
        // case; hence "-U" beside "=detail".
        std::string tail;       // how the recorded command line ends
        // Defaults let the rows that need neither a log nor another value type leave out the last
        // two members.
        RunLog runLog = NO_LOG;
        DWORD dwCommandType = REG_SZ;
    } rows[] = {
        {"own program of generation 7, unquoted path with a blank", own7 + " -u %M", driver.c_str(), 0, DONE,
         Upper(own7), " -U %M -S"},
        {"own program of generation 7, run log under ProgramData", own7 + " -u %M", driver.c_str(), 0, DONE,
         Upper(own7), " -U %M -S -L2", PROGRAMDATA_LOG},
        {"own program of generation 7, detail run log under ProgramData", own7 + " -u %M", driver.c_str(), 0, DONE,
         Upper(own7), " -U %M -S -L2=detail", PROGRAMDATA_DETAIL_LOG},
        {"own program of generation 6", own6 + " -u %M", driver.c_str(), 0, DONE, Upper(own6), " -U %M"},
        {"another maker's program, run log under ProgramData", foreign + " /x %M", driver.c_str(), 0, DONE,
         Upper(foreign), " /X %M", PROGRAMDATA_LOG},
        {"another maker's program, quoted", "\"" + foreign + "\" /x %M", driver.c_str(), 0, DONE, Upper(foreign),
         " /X %M"},
        {"restart required counts as done", foreign + " /x %M", driver.c_str(), 3010, DONE, Upper(foreign), " /X %M"},
        {"an engine without a device", foreign + " /x %M", "MYDEFAULT", 0, DONE, Upper(foreign), " /X %M"},
        {"a failed uninstall keeps its entry", foreign + " /x %M", driver.c_str(), 1603, RUN_KEPT, Upper(foreign),
         " /X %M"},
        {"another device's entry", foreign + " /x %M", "{4d36e96c-e325-11ce-bfc1-08002be10318}\\0078", 0, NOT_RUN, "",
         ""},
        {"neither form of program", dir + "\\Un.bat /x %M", driver.c_str(), 0, NOT_RUN, "", ""},
        {"a program that is no file", dir + "\\Missing.exe /x %M", driver.c_str(), 0, NOT_RUN, "", ""},
        {"a quote inside the path", dir + "\\\"Recorder\"Foreign.exe /x %M", driver.c_str(), 0, NOT_RUN, "", ""},
        {"an uninstall command that is no text", foreign + " /x %M", driver.c_str(), 0, NOT_RUN, "", "", NO_LOG,
         REG_BINARY},
    };
    int nRow = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pszRow);
        // Gives each row its own argument, "/R1", "/R2" and so on, so a recorded command line can
        // be matched to its row. The first row's tail becomes " -U /R1 -S".
        const std::string mark = "/R" + std::to_string(++nRow);
        std::string command = row.command;
        // Every row's command has to contain "%M": without it find returns npos and replace
        // throws.
        command.replace(command.find("%M"), 2, mark);
        std::string tail = row.tail;
        if (!tail.empty())
            tail.replace(tail.find("%M"), 2, mark);
        Entry entry(ROOT, "TlvrRun");
        // Written directly and not through Set, because one row stores the command as REG_BINARY
        // to show that it is not run.
        ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, entry.Key(), View(), "UninstallString", row.dwCommandType,
                                         command + '\0'));
        entry.Set("CorrespondingDevice", row.pszDevice);
        entry.Set("DisplayName", "Tlvr Run");
        // A record file for each row, so an empty one means that this row started nothing.
        testbed::ToolRecord record(scratch / ("record" + std::to_string(nRow) + ".txt"));
        RecorderExitCode exitCode(row.dwExit);
        SETUP_PARMS parms;
        // As the root instance the engine notes finished uninstallers under the ISDel key, which
        // is checked at the end of the row.
        parms.dwSetupConfig = ROOT_INSTANCE;
        KINIFile engine;
        engine.Initialize(&parms, "UNINSTTEST", INI_INIT_ANY_DEVICE, NULL);
        DWORD dwRetFlags = 0;
        // A pointer, since only some rows have a log; it ends with the row.
        std::unique_ptr<testbed::ScopedRunLog> log;
        if (row.runLog != NO_LOG) {
            log.reset(new testbed::ScopedRunLog(row.runLog == PROGRAMDATA_DETAIL_LOG));
            GetLogger()->SetCommonAppData(TRUE);
        }

        const BOOL bRan = engine.UninstallAppsInstalledByINIFile(ROOT, driver.c_str(), &dwRetFlags);
        // Switched back before the checks, so an ASSERT that leaves the test cannot carry the
        // setting over into later tests.
        GetLogger()->SetCommonAppData(FALSE);

        // A program that ran but failed counts as FALSE, just like one that was not started.
        EXPECT_EQ(bRan != FALSE, row.outcome == DONE);
        EXPECT_EQ(entry.Exists(), row.outcome != DONE);
        const std::vector<std::string> lines = record.Lines();
        if (row.outcome == NOT_RUN) {
            // The message is evaluated only when the check fails, and then the list has a first
            // line.
            EXPECT_TRUE(lines.empty()) << lines.front();
            continue;
        }
        // ASSERT, because the checks below read lines[0].
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(Upper(lines[0]).find(row.program), std::string::npos) << lines[0];
        // An "ends with" test. The length is compared first because the unsigned subtraction would
        // wrap for a line shorter than the tail.
        EXPECT_TRUE(lines[0].size() >= tail.size() && lines[0].compare(lines[0].size() - tail.size(), tail.size(), tail) == 0)
            << lines[0];
        // Set because the entry had a "DisplayName"; it is set for a failed uninstall as well.
        EXPECT_EQ(dwRetFlags & UNINSTALL_RESULT_APP_HAD_NAME, UNINSTALL_RESULT_APP_HAD_NAME);
        // The root instance records the uninstaller for the folder clean-up, unquoted.
        std::string isdel;
        // The value's name is the program's path in upper case, and it is there only after a
        // successful uninstall.
        EXPECT_EQ(testbed::RawGetString(HKEY_LOCAL_MACHINE, ISDEL_KEY, View(), row.program, isdel), row.outcome == DONE);
        if (row.outcome == DONE) {
            EXPECT_EQ(Upper(isdel), row.program);
        }
        // Several rows share a program, so a value left behind would be found by the next one; the
        // row with exit code 1603 expects none.
        testbed::RawDeleteValue(HKEY_LOCAL_MACHINE, ISDEL_KEY, View(), row.program);
    }
    // The key is removed only if it holds neither values nor subkeys, so records of anything else
    // stay. Its contents are looked at only when the count itself succeeded.
    DWORD dwSubKeys = 1, dwValues = 1;
    if (testbed::RawCountEntries(HKEY_LOCAL_MACHINE, ISDEL_KEY, View(), dwSubKeys, dwValues) && dwSubKeys + dwValues == 0)
        testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, ISDEL_KEY, View());
}

TEST(AppUninstallEntries, ADoneUninstallEndsTheNamedProcessAndClearsItsRunOnceStartAndProductRecords)
{
    testbed::SharedStateLock lock{"AddRemoveEntries"};
    testbed::SharedStateLock isdel{"ISDel"};
    testbed::ScratchFolder scratch("apps");
    const std::string foreign = scratch / "RecorderForeign.exe";
    ASSERT_TRUE(testbed::CopyTestProgram("RecorderForeign.exe", foreign));
    const std::string processName = testbed::UniqueProgramName("TLVRTRAY") + ".exe";
    const std::string lookAlike = testbed::UniqueProgramName("TLVRTRAY") + "X.exe";
    // Both processes are copies of the same program and differ only in their names, so only the
    // name can decide which one ends.
    ASSERT_TRUE(testbed::CopyTestProgram("Victim.exe", scratch / processName));
    ASSERT_TRUE(testbed::CopyTestProgram("Victim.exe", scratch / lookAlike));
    testbed::RunningProgram tray, other;
    ASSERT_TRUE(tray.Start(scratch / processName));
    ASSERT_TRUE(other.Start(scratch / lookAlike));
    const std::string guid = "{7E2D0A02-0000-4000-8000-00000000A001}";
    const std::string runOnceMine = testbed::UniqueName("TlvrRO");
    const std::string runOnceOther = testbed::UniqueName("TlvrRO");
    // The RunOnce command is tied to the entry by the GUID in its path, which equals the entry's
    // "ProductGuid"; the second command has no such GUID and has to stay.
    ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, RUNONCE, View(), runOnceMine, REG_SZ,
                                     "\"C:\\ProgramData\\Package Cache\\" + guid + "\\setup.exe\" /cleanup" + '\0'));
    // The std::string is needed: a bare literal + '\0' would be pointer arithmetic and add no
    // terminator.
    ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, RUNONCE, View(), runOnceOther, REG_SZ,
                                     std::string("\"C:\\ProgramData\\Other\\setup.exe\" /cleanup") + '\0'));
    const std::string driver = "{4d36e96c-e325-11ce-bfc1-08002be10318}\\0079";
    Entry entry(ROOT, "TlvrProduct");
    entry.Set("UninstallString", foreign + " /x");
    entry.Set("CorrespondingDevice", driver);
    entry.Set("ProcessName", processName);
    entry.Set("ProductGuid", guid);
    Product mine, others;
    // A product record belongs to the entry when its transform file carries the entry's key name;
    // "Other.mst" does not.
    mine.Set("Transforms", "C:\\Windows\\Installer\\" + entry.Name() + ".mst");
    others.Set("Transforms", "C:\\Windows\\Installer\\Other.mst");
    testbed::ToolRecord record(scratch / "record.txt");
    KINIFile engine;
    // Without parameters the engine is not the root instance, so it must leave no record under the
    // ISDel key.
    engine.Initialize(NULL, "UNINSTTEST", INI_INIT_ANY_DEVICE, NULL);
    DWORD dwRetFlags = 0;

    EXPECT_TRUE(engine.UninstallAppsInstalledByINIFile(ROOT, driver.c_str(), &dwRetFlags));

    EXPECT_EQ(record.Lines().size(), 1u);
    EXPECT_FALSE(entry.Exists());
    // STILL_RUNNING_AT_TEARDOWN would mean that the process was alive until this call ended it;
    // another code shows that the engine ended it earlier.
    EXPECT_NE(tray.EndAndGetExitCode(), (long)testbed::RunningProgram::STILL_RUNNING_AT_TEARDOWN) << "the named process";
    EXPECT_EQ(other.EndAndGetExitCode(), (long)testbed::RunningProgram::STILL_RUNNING_AT_TEARDOWN)
        << "a process whose name only starts alike";
    std::string text;
    EXPECT_FALSE(testbed::RawGetString(HKEY_LOCAL_MACHINE, RUNONCE, View(), runOnceMine, text));
    EXPECT_TRUE(testbed::RawGetString(HKEY_LOCAL_MACHINE, RUNONCE, View(), runOnceOther, text));
    EXPECT_FALSE(mine.Exists());
    EXPECT_TRUE(others.Exists());
    EXPECT_FALSE(testbed::RawGetString(HKEY_LOCAL_MACHINE, ISDEL_KEY, View(), Upper(foreign), text))
        << "only the root instance records its uninstallers";
    // The first value should be gone already; it is deleted again in case a check above failed.
    testbed::RawDeleteValue(HKEY_LOCAL_MACHINE, RUNONCE, View(), runOnceMine);
    testbed::RawDeleteValue(HKEY_LOCAL_MACHINE, RUNONCE, View(), runOnceOther);
}

TEST(AppUninstallAsync, BothRootsAreUninstalledAndTheMonitorsWaitsPassThroughTheClock)
{
    testbed::SharedStateLock lock{"AddRemoveEntries"};
    // Stands in for the real clock, so the engine's pauses are added up in SleptMs instead of
    // holding up the test.
    testbed::FakeClock clock;
    testbed::ScratchFolder scratch("apps");
    const std::string foreign = scratch / "RecorderForeign.exe";
    ASSERT_TRUE(testbed::CopyTestProgram("RecorderForeign.exe", foreign));
    const std::string driver = "{4d36e96c-e325-11ce-bfc1-08002be10318}\\0080";
    // The same command and device under both roots; the two entries differ in nothing but where
    // they stand.
    Entry native(ROOT, "TlvrNative"), wow64(ROOT_WOW64, "TlvrWow");
    for (Entry* pEntry : {&native, &wow64}) {
        pEntry->Set("UninstallString", foreign + " /x");
        pEntry->Set("CorrespondingDevice", driver);
    }
    testbed::ToolRecord record(scratch / "record.txt");
    KINIFile engine;
    engine.Initialize(NULL, "UNINSTTEST", INI_INIT_ANY_DEVICE, NULL);
    DWORD dwRetFlags = 0;

    // This overload takes no root and covers both, unlike the one with ROOT in the tests above.
    EXPECT_TRUE(engine.UninstallAppsInstalledByINIFile(driver.c_str(), &dwRetFlags));

    EXPECT_EQ(record.Lines().size(), 2u);
    EXPECT_FALSE(native.Exists());
    EXPECT_FALSE(wow64.Exists());
    EXPECT_EQ(dwRetFlags, 0u) << "no entry had a display name";
    // A lower bound only, since further waits between the first and the last pause may add to the
    // sum.
    EXPECT_GE(clock.SleptMs(), UNINSTALL_APPS_FIRST_PAUSE_MS + UNINSTALL_APPS_LAST_PAUSE_MS);
}

TEST(AppUninstallAsync, WithNoEntryOfTheDeviceNothingRunsAndNothingIsWaitedFor)
{
    testbed::SharedStateLock lock{"AddRemoveEntries"};
    testbed::FakeClock clock;
    testbed::ScratchFolder scratch("apps");
    const std::string foreign = scratch / "RecorderForeign.exe";
    ASSERT_TRUE(testbed::CopyTestProgram("RecorderForeign.exe", foreign));
    // An entry of another device, and one of this device without an uninstall command.
    Entry other(ROOT, "TlvrOtherDevice"), bare(ROOT_WOW64, "TlvrBare");
    other.Set("UninstallString", foreign + " /x");
    other.Set("CorrespondingDevice", "{4d36e96c-e325-11ce-bfc1-08002be10318}\\0083");
    bare.Set("CorrespondingDevice", "{4d36e96c-e325-11ce-bfc1-08002be10318}\\0082");
    testbed::ToolRecord record(scratch / "record.txt");
    KINIFile engine;
    engine.Initialize(NULL, "UNINSTTEST", INI_INIT_ANY_DEVICE, NULL);
    DWORD dwRetFlags = 0;

    EXPECT_FALSE(engine.UninstallAppsInstalledByINIFile("{4d36e96c-e325-11ce-bfc1-08002be10318}\\0082", &dwRetFlags));

    EXPECT_TRUE(record.Lines().empty());
    EXPECT_TRUE(other.Exists());
    EXPECT_TRUE(bare.Exists());
    // Not even the first pause may happen, or each run for a device without applications would be
    // slowed down.
    EXPECT_EQ(clock.SleptMs(), 0u) << "no uninstaller was started, so none is waited for";
}

TEST(AppUninstallEntries, TheMSIApplicationModeUninstallsTheFirstTaggedEntryOnly)
{
    testbed::SharedStateLock lock{"AddRemoveEntries"};
    testbed::ScratchFolder scratch("apps");
    const std::string foreign = scratch / "RecorderForeign.exe";
    ASSERT_TRUE(testbed::CopyTestProgram("RecorderForeign.exe", foreign));
    const std::string tag = testbed::UniqueName("TAG");
    Entry first(ROOT, "TlvrMsiA"), second(ROOT, "TlvrMsiB"), untagged(ROOT, "TlvrMsiC");
    for (Entry* pEntry : {&first, &second, &untagged})
        pEntry->Set("UninstallString", foreign + " /x");
    // Both entries carry the tag, one of them in upper case. The test does not say which one has
    // to go, only that one does.
    first.Set("MSIAppModeTagID", Upper(tag));
    second.Set("MSIAppModeTagID", tag);
    testbed::ToolRecord record(scratch / "record.txt");
    SETUP_PARMS parms;
    parms.csMSIAppModeTag = tag.c_str();
    KINIFile engine;
    engine.Initialize(&parms, "UNINSTTEST", INI_INIT_ANY_DEVICE, NULL);

    EXPECT_TRUE(engine.UninstallMSIAppMode(ROOT));

    // One recorded run shows that the search ended after the first tagged entry, and the untagged
    // one was not started either.
    EXPECT_EQ(record.Lines().size(), 1u);
    EXPECT_NE(first.Exists(), second.Exists()) << "exactly one tagged entry goes";
    EXPECT_TRUE(untagged.Exists());
}

TEST(AppUninstallEntries, RunFromTempLeavesTheUninstallCommandsOfTheDevicesEntriesInBothRoots)
{
    testbed::SharedStateLock lock{"AddRemoveEntries"};
    testbed::ScratchFolder driverFolder;
    testbed::DeviceFixture devices;
    const std::string hardwareId = testbed::UniqueName("HDAUDIO\\FUNC_01&VEN_7E2D&DEV_0A05");
    // The order counts: the device has to exist before a driver can be installed for it, and it
    // has a driver key only after that.
    ASSERT_FALSE(devices.Add({hardwareId}).empty());
    ASSERT_TRUE(testbed::InstallDriver(hardwareId, testbed::WriteDriverInf(driverFolder / "t.inf", {hardwareId}, {})));
    CDevNode node;
    CString csDriverKey;
    // The key is read only if the node was found, as && stops at the first failure.
    ASSERT_TRUE(node.FindDevice(hardwareId.c_str(), TRUE, TRUE, NULL) && node.GetDriverKey(csDriverKey));
    const std::string driver = csDriverKey.GetString();
    // Only the switch itself is cut out, whatever its case; the blanks on both sides stay, hence
    // the two blanks before "-U". The third row's key is the device's own with a "9" added, so a
    // comparison of the beginning alone would wrongly change it.
    struct Row {
        const char* pszRow;
        const char* pszRoot;
        std::string device;
        std::string before;
        std::string after;
    } rows[] = {
        {"the native root", ROOT, driver, "C:\\X\\SETUP.EXE -RUNFROMTEMP -U", "C:\\X\\SETUP.EXE  -U"},
        {"the 32-bit root, lower case", ROOT_WOW64, driver, "C:\\X\\setup.exe -runfromtemp -u", "C:\\X\\setup.exe  -u"},
        {"another device", ROOT, driver + "9", "C:\\X\\SETUP.EXE -RUNFROMTEMP -U", "C:\\X\\SETUP.EXE -RUNFROMTEMP -U"},
    };
    // Held by pointer because entries cannot be copied, and kept in the order of the rows so that
    // one index serves both.
    std::vector<std::unique_ptr<Entry>> entries;
    for (const Row& row : rows) {
        entries.emplace_back(new Entry(row.pszRoot, "TlvrTemp"));
        entries.back()->Set("UninstallString", row.before);
        entries.back()->Set("CorrespondingDevice", row.device);
    }
    CINIFile facade;

    // Given the hardware id, not the driver key: the entries are found only if the key is looked
    // up from the device.
    EXPECT_TRUE(facade.DoUninstallStringWA(CString(hardwareId.c_str())));

    for (size_t i = 0; i < entries.size(); ++i)
        EXPECT_EQ(entries[i]->Get("UninstallString"), rows[i].after) << rows[i].pszRow;
}

TEST(AppUninstallAsync, AnUninstallerWithTheHandShakeIsNotWaitedForButLeftToTheMonitor)
{
    testbed::SharedStateLock lock{"AddRemoveEntries"};
    testbed::FakeClock clock;
    testbed::ScratchFolder scratch("apps");
    // The folder name contains a blank, and the command below quotes the path; the log check at
    // the end expects it without the quotes.
    const std::string own7 = scratch / "App Dir\\RecorderOwn7Async.exe";
    ASSERT_TRUE(testbed::CopyTestProgram("RecorderOwn7Async.exe", own7));
    const std::string driver = "{4d36e96c-e325-11ce-bfc1-08002be10318}\\0081";
    Entry entry(ROOT, "TlvrAsyncRun");
    entry.Set("UninstallString", "\"" + own7 + "\" -u");
    entry.Set("CorrespondingDevice", driver);
    testbed::ToolRecord record(scratch / "record.txt");
    // Even a failing exit code is not waited for: the monitor settles such an uninstaller.
    RecorderExitCode exitCode(1603);
    KINIFile engine;
    engine.Initialize(NULL, "UNINSTTEST", INI_INIT_ANY_DEVICE, NULL);
    testbed::ScopedRunLog log;
    DWORD dwRetFlags = 0;

    // TRUE although the child's result is not known yet; starting it is enough here.
    EXPECT_TRUE(engine.UninstallAppsInstalledByINIFile(driver.c_str(), &dwRetFlags));

    // Since the engine does not wait for the child, its record may appear only after the call has
    // returned.
    testbed::WaitUntil([&] { return !record.Lines().empty(); }, 10000);
    ASSERT_EQ(record.Lines().size(), 1u);
    // Searched for anywhere in the line and not only at its end, so more arguments may follow
    // "-S".
    EXPECT_NE(record.Lines()[0].find(" -U -S"), std::string::npos) << record.Lines()[0];
    // The entry is gone despite the exit code 1603, with which an uninstaller that is waited for
    // would keep its entry.
    EXPECT_FALSE(entry.Exists());
    // The monitor finds the child's record by its program path as the child knows it: unquoted.
    EXPECT_TRUE(log.Contains("CFileUtils::SetMonitorAppSyncInfo : csExeName = " + Upper(own7)));
    EXPECT_TRUE(log.Contains("ENTRY: CFileUtils::MonitorAppSync"));
}
