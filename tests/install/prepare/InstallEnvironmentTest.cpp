// The environment set-up before an install and its helpers: Windows Update's driver search, the
// re-enumeration wait, the wait for installs Windows started, the installation sources this
// program added, the application pseudo device and the crash clean-up entry.
#include "tests/install/engine/EngineFixture.h"

#include "foundation/registry/RegistryView.h"
#include "testbed/FakeClock.h"
#include "testbed/FakeDeviceApi.h"
#include "testbed/RawRegistry.h"
#include "testbed/RunLog.h"
#include "testbed/SharedStateLock.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <vector>

namespace {

using installtest::EngineFixture;
using installtest::InstallationSourcesState;
using installtest::MultiSz;

// Stands for "no value" in the rows, in Set and in Get. A stored value of 0xFFFFFFFF could not be
// told apart from a missing one; the rows use 0, 1 and 2 beside it.
const DWORD kAbsent = 0xFFFFFFFF;

// "SearchOrderConfig" as it was before the test, put back afterwards; the lock keeps other tests
// of the value away meanwhile.
class SearchOrderConfigState {
public:
    // Members are set up before the body runs, so m_lock is already held when the value is read.
    // m_dwHad counts only if m_bHad came back true.
    SearchOrderConfigState() { m_bHad = testbed::RawGetDword(HKEY_LOCAL_MACHINE, DRIVER_SEARCHING_KEY, View(), SEARCH_ORDER_CONFIG_VALUE, m_dwHad); }
    // The body runs before the members are destroyed, so the value is put back while the lock is
    // still held. A value that was missing is deleted again and not written as 0.
    ~SearchOrderConfigState() { Set(m_bHad ? m_dwHad : kAbsent); }
    static REGSAM View() { return GetSystemSettingsView(); }
    static void Set(DWORD dwValue)
    {
        if (dwValue == kAbsent)
            testbed::RawDeleteValue(HKEY_LOCAL_MACHINE, DRIVER_SEARCHING_KEY, View(), SEARCH_ORDER_CONFIG_VALUE);
        else
            testbed::RawSetDword(HKEY_LOCAL_MACHINE, DRIVER_SEARCHING_KEY, View(), SEARCH_ORDER_CONFIG_VALUE, dwValue);
    }
    // The reverse of Set: a failed read comes back as kAbsent, so one comparison covers both a
    // wrong value and a missing one.
    static DWORD Get()
    {
        DWORD dwValue = 0;
        return testbed::RawGetDword(HKEY_LOCAL_MACHINE, DRIVER_SEARCHING_KEY, View(), SEARCH_ORDER_CONFIG_VALUE, dwValue)
                   ? dwValue
                   : kAbsent;
    }

private:
    // Must stay a member of this class, next to the saved value: its life encloses the read in the
    // constructor and the write in the destructor.
    testbed::SharedStateLock m_lock{"SearchOrderConfig"};
    bool m_bHad = false;
    DWORD m_dwHad = 0;
};

struct SearchOrderRow {
    const char* pszName;
    DWORD dwBefore;
    // What m_bWindowsUpdateWASet must say after the switch-off, and the bStatus expected in the
    // log line. It is false where the value was 0 already and there was nothing to change.
    bool bWritten;
    DWORD dwAfterEnd; // after the engine is gone
};

// Follows the value through a whole engine life. For the row that starts at 2 it goes 2, then 0
// after WindowsUpdateWA(FALSE), then 2 once the engine is destroyed. A missing value ends as 1 and
// is not deleted again.
TEST(WindowsUpdateWA, TheEnginePutsBackWhatItFound)
{
    const SearchOrderRow rows[] = {
        {"absent becomes Windows' default", kAbsent, true, 1},
        {"0 is left alone", 0, false, 0},
        {"1 comes back", 1, true, 1},
        {"2 comes back as 2", 2, true, 2},
    };
    // Stands outside the loop, so one lock and one saved value cover the whole table, and what the
    // last row leaves is replaced at the end.
    SearchOrderConfigState state;
    for (const SearchOrderRow& row : rows) {
        SearchOrderConfigState::Set(row.dwBefore);
        {
            // The inner block ends the engine before the last check of the row. The log is
            // declared before the engine and so outlives it.
            testbed::ScopedRunLog log;
            EngineFixture f;
            f.install.WindowsUpdateWA(FALSE);
            EXPECT_EQ(SearchOrderConfigState::Get(), 0u) << row.pszName;
            EXPECT_EQ(f.install.m_bWindowsUpdateWASet ? true : false, row.bWritten) << row.pszName;
            EXPECT_TRUE(log.Contains(row.bWritten ? "WindowsUpdateWA : bStatus = 1" : "WindowsUpdateWA : bStatus = 0"))
                << row.pszName;
            // A second switch-off keeps what the first one found.
            f.install.WindowsUpdateWA(FALSE);
        }
        // The destroyed engine has put its value back by now. Had the second switch-off recorded
        // the 0 it met, the rows starting at 1 and 2 would end at 0 here.
        EXPECT_EQ(SearchOrderConfigState::Get(), row.dwAfterEnd) << row.pszName;
    }
}

struct ReenumerateRow {
    const char* pszName;
    BOOL bWait;
    // The results the faked wait gives in turn. Once they are used up the wait counts as quiet,
    // which is why an empty list stands for a system that is idle at once.
    std::deque<DWORD> answers;
    CONFIGRET crLocate;
    CONFIGRET crReenumerate;
    BOOL bExpected;
    int nSleeps;
    // nullptr means that the log is not looked at for this row.
    const char* pszLogged;
};

// A step costs one sleep, and four quiet steps in a row end the wait. Two busy steps then give 2 +
// 4 = 6 sleeps. Two quiet steps followed by a busy one start the count again: 2 + 1 + 4 = 7. The
// row that is never idle gets 100 busy answers, more than its 60 steps use, so the quiet default
// cannot end it early.
TEST(ReenumerateSystem, WaitsForFourQuietStepsAtMostAMinute)
{
    const ReenumerateRow rows[] = {
        {"no wait", FALSE, {}, CR_SUCCESS, CR_SUCCESS, TRUE, 0, nullptr},
        {"idle at once", TRUE, {}, CR_SUCCESS, CR_SUCCESS, TRUE, 4, nullptr},
        {"busy then idle", TRUE, {WAIT_TIMEOUT, WAIT_TIMEOUT}, CR_SUCCESS, CR_SUCCESS, TRUE, 6, nullptr},
        {"busy again after two quiet steps", TRUE, {WAIT_OBJECT_0, WAIT_OBJECT_0, WAIT_TIMEOUT}, CR_SUCCESS, CR_SUCCESS,
         TRUE, 7, nullptr},
        {"never idle", TRUE, std::deque<DWORD>(100, WAIT_TIMEOUT), CR_SUCCESS, CR_SUCCESS, FALSE, 60,
         "did not go quiet within 60000 ms"},
        {"root not found", TRUE, {}, CR_NO_SUCH_DEVNODE, CR_SUCCESS, FALSE, 0, "FAILED KCM_Locate_DevInst"},
        {"re-enumeration refused", TRUE, {}, CR_SUCCESS, CR_FAILURE, FALSE, 0, "FAILED KCM_Reenumerate_DevInst"},
    };
    for (const ReenumerateRow& row : rows) {
        testbed::ScopedRunLog log;
        // The engine is handed neither the fake device functions nor the fake clock; both are in
        // place before it is built and before the call. Without them the test would re-enumerate
        // the real device tree and wait up to a minute.
        testbed::FakeDeviceApi api;
        testbed::FakeClock clock;
        api.waitAnswers = row.answers;
        api.crLocate = row.crLocate;
        api.crReenumerate = row.crReenumerate;
        EngineFixture f;
        EXPECT_EQ(f.install.ReenumerateSystem(row.bWait), row.bExpected) << row.pszName;
        EXPECT_EQ(clock.Sleeps(), row.nSleeps) << row.pszName;
        // Where the root cannot be located there is no device to re-enumerate, so the recorded
        // calls are looked at in the other rows.
        if (row.crLocate == CR_SUCCESS) {
            // ASSERT and not EXPECT: with an empty list the index 0 below would read past its end.
            ASSERT_EQ(api.reenumerateCalls.size(), 1u) << row.pszName;
            // EXPECT_EQ takes its arguments by reference. The local copy means that no separate
            // definition of the class constant is needed.
            const DEVINST dnRoot = testbed::FakeDeviceApi::ROOT_DEVINST;
            EXPECT_EQ(api.reenumerateCalls[0], dnRoot) << row.pszName;
        }
        if (row.pszLogged != nullptr) {
            EXPECT_TRUE(log.Contains(row.pszLogged)) << row.pszName;
        }
    }
}

struct WindowsUpdateWaitRow {
    const char* pszName;
    BOOL bWaitForApp;
    std::deque<DWORD> answers;
    // Sleeps fall between the answers. Two busy and five idle answers make seven, and the last one
    // ends the wait without a sleep, which leaves six.
    int nSleeps;
    const char* pszFinished; // nullptr: returned at once
};

// Five idle answers in a row are needed. In the broken run a busy answer, four idle ones and
// another busy one are followed by five idle ones from the default: 11 answers, 10 sleeps. Had the
// count not started again, the wait would have ended sooner. The last row's 700 busy answers
// outnumber its 601 sleeps, so that it can end by time alone.
TEST(WaitForWindowsUpdate, EndsOnFiveIdleAnswersOrAfterFiveMinutes)
{
    const WindowsUpdateWaitRow rows[] = {
        {"nothing pending", FALSE, {}, 0, nullptr},
        {"busy then idle", FALSE, {WAIT_TIMEOUT, WAIT_TIMEOUT, 0, 0, 0, 0, 0}, 6, "Completed : Normal (NonEvent)"},
        {"an idle run broken by a busy answer", FALSE, {WAIT_TIMEOUT, 0, 0, 0, 0, WAIT_TIMEOUT}, 10,
         "Completed : Normal (NonEvent)"},
        {"waiting for the companions, none installed", TRUE, {WAIT_TIMEOUT}, 6, "Completed : Normal (Event)"},
        {"never idle", FALSE, std::deque<DWORD>(700, WAIT_TIMEOUT), 601, "Completed : Time out"},
    };
    for (const WindowsUpdateWaitRow& row : rows) {
        testbed::ScopedRunLog log;
        testbed::FakeDeviceApi api;
        testbed::FakeClock clock;
        // Set before the call, since the first answer already decides whether there is anything to
        // wait for: the row without answers returns with no sleep at all.
        api.waitAnswers = row.answers;
        EngineFixture f;
        f.install.WaitForPossibleWindowsUpdateInstallToComplete(row.bWaitForApp);
        EXPECT_EQ(clock.Sleeps(), row.nSleeps) << row.pszName;
        // Both sides are bools, so this checks two things at once: the line appears when there was
        // a wait, and is missing when the function returned at once. The progress bar line below
        // is tested the same way.
        EXPECT_EQ(log.Contains("WU Running..."), row.pszFinished != nullptr) << row.pszName;
        EXPECT_EQ(log.Contains("SetProgBarState2 : dwState2 = 4"), row.pszFinished != nullptr) << row.pszName;
        if (row.pszFinished != nullptr) {
            EXPECT_TRUE(log.Contains(row.pszFinished)) << row.pszName;
        }
    }
}

// "Installation Sources" as it was, put back afterwards.
struct SourcesRow {
    const char* pszName;
    // The three strings hold the raw bytes of a REG_MULTI_SZ, zeros between the entries included.
    // std::string compares by length, so those zeros take part in the comparison.
    std::string before;      // empty: no value
    std::string record;      // empty: nothing recorded
    std::string after;       // empty: no value
};

// Entries are matched without regard to case: "c:\pkg\b" goes although the record says "C:\PKG\B",
// while "D:\OTHER" stays. When no entry is left the value itself is deleted and not kept as an
// empty list.
TEST(InstallationSources, OnlyTheFoldersThisProgramAddedGo)
{
    const SourcesRow rows[] = {
        {"ours among others", MultiSz({"C:\\PKG\\A", "D:\\OTHER", "c:\\pkg\\b"}), MultiSz({"C:\\PKG\\A", "C:\\PKG\\B"}),
         MultiSz({"D:\\OTHER"})},
        {"only ours: the value goes", MultiSz({"C:\\PKG\\A"}), MultiSz({"C:\\PKG\\A"}), ""},
        {"nothing recorded: nothing changes", MultiSz({"C:\\PKG\\A", "D:\\OTHER"}), "",
         MultiSz({"C:\\PKG\\A", "D:\\OTHER"})},
        {"value without its closing zeros", MultiSz({"D:\\OTHER", "C:\\PKG\\A"}, false), MultiSz({"C:\\PKG\\A"}),
         MultiSz({"D:\\OTHER"})},
    };
    // Holds the machine's own list for the whole table; the rows overwrite or delete the value
    // freely.
    InstallationSourcesState state;
    for (const SourcesRow& row : rows) {
        EngineFixture f;
        const REGSAM view = InstallationSourcesState::View();
        if (row.before.empty())
            testbed::RawDeleteValue(HKEY_LOCAL_MACHINE, WINDOWS_SETUP_KEY, view, INSTALLATION_SOURCES_VALUE);
        else
            ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, WINDOWS_SETUP_KEY, view, INSTALLATION_SOURCES_VALUE,
                                             REG_MULTI_SZ, row.before));
        if (!row.record.empty()) {
            // The record lies under the engine's own key, f.Key(), so the fixture has to exist
            // before it can be written.
            ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, f.Key(), GetParmsHandOverView(), REG_INSTALL_SOURCES_VALUE,
                                             REG_MULTI_SZ, row.record));
        }
        f.install.RemoveRecordedInstallSources();
        DWORD dwType = 0;
        std::string data;
        const bool bPresent =
            testbed::RawGetValue(HKEY_LOCAL_MACHINE, WINDOWS_SETUP_KEY, view, INSTALLATION_SOURCES_VALUE, dwType, data);
        // An empty "after" expects the value to be gone, so a list that is present but empty would
        // fail the row.
        EXPECT_EQ(bPresent, !row.after.empty()) << row.pszName;
        if (bPresent) {
            EXPECT_EQ(data, row.after) << row.pszName;
        }
        // Holds for the row without a record too. Where there was one it must be used up, or a
        // later run would take out folders it had not added.
        EXPECT_FALSE(testbed::RawGetValue(HKEY_LOCAL_MACHINE, f.Key(), GetParmsHandOverView(), REG_INSTALL_SOURCES_VALUE,
                                          dwType, data))
            << row.pszName;
        // Removing the last entry deletes a value, not the key, which Windows uses for other
        // set-up values as well.
        EXPECT_TRUE(testbed::RawKeyExists(HKEY_LOCAL_MACHINE, WINDOWS_SETUP_KEY, view)) << row.pszName;
    }
}

TEST(InstallEngineEnd, TheCrashCleanUpEntryGoes)
{
    testbed::SharedStateLock lock("RunYORCU2");
    // The first pass plants an entry and the second runs without one, because the first engine has
    // already deleted it.
    for (bool bPresent : {true, false}) {
        if (bPresent) {
            // The length 31 is 30 characters of text and the closing zero. Without it std::string
            // would stop at the zero, and the REG_SZ would be stored unterminated.
            ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, RUN_KEY, GetCrashCleanUpRunView(), CRASH_CLEAN_UP_RUN_VALUE,
                                             REG_SZ, std::string("C:\\x.exe -CLEAN_UP_AFTER_CRASH\0", 31)));
        }
        // Opened before the engine, which is built and destroyed in a single statement: the
        // clean-up under test happens at its end, so the log has to be listening by then.
        testbed::ScopedRunLog log;
        { EngineFixture f; }
        DWORD dwType = 0;
        std::string data;
        EXPECT_FALSE(testbed::RawGetValue(HKEY_LOCAL_MACHINE, RUN_KEY, GetCrashCleanUpRunView(), CRASH_CLEAN_UP_RUN_VALUE,
                                          dwType, data))
            << bPresent;
        // Every engine that ends deletes the entry, so only the missing case is sure of its line.
        if (!bPresent) {
            EXPECT_TRUE(log.Contains("FAILED DeleteValue: ValueName = YORCU2"));
        }
        // The Run key belongs to Windows and may hold entries of other programs; just the one
        // value may go.
        EXPECT_TRUE(testbed::RawKeyExists(HKEY_LOCAL_MACHINE, RUN_KEY, GetCrashCleanUpRunView())) << bPresent;
    }
}

// The set-up's steps, in the order the run log shows them.
std::vector<std::string> StepsLogged(testbed::ScopedRunLog& log)
{
    // The order of this table does not matter, as the result follows the log. SetUserInfoReg and
    // AreInstallCriteriaMet are in no expected list below, so a set-up that reached either of them
    // would fail its row.
    const char* const steps[] = {
        "ENTRY: CFileUtils::UnloadYORService", "ENTRY: CInstallWA2 :: StartClosePNPWindowThread",
        "ENTRY: CInstall :: WindowsUpdateWA", "ENTRY: CInstall :: ReenumerateSystem",
        "ENTRY: CInstall :: DeleteRegInstallSource", "ENTRY: CInstallPath::GetInstallPaths",
        "ENTRY: CInstall::IsExistOSFolderPreInstallINI", "ENTRY: CPrepareInstall::GetDeviceINIBasedInstallParms",
        "ENTRY: CPrepareInstall::CollectInstallDeviceInfo", "ENTRY: CInstall::SetUserInfoReg",
        "ENTRY: CPrepareInstall::AreInstallCriteriaMet", "ENTRY: CInstallWA2 :: EndClosePNPWindowThread",
    };
    std::vector<std::string> seen;
    // The log is the outer loop, which keeps the steps in the order they ran and lists a step
    // twice if it ran twice. The seven characters cut off are "ENTRY: ".
    for (const std::string& text : log.Texts())
        for (const char* pszStep : steps)
            // The step itself, not a helper whose name lengthens it ("...Parms1").
            if (text.find(pszStep) != std::string::npos && text.find(std::string(pszStep) + "1") == std::string::npos)
                seen.push_back(std::string(pszStep).substr(7));
    return seen;
}

struct SetupRow {
    const char* pszName;
    // Makes both root mutex handles non-null, which is what marks the run as the root instance.
    bool bRoot;
    DWORD ePreInstallMode;
    DWORD dwCancel;
    std::vector<std::string> steps;
};

TEST(SetupInstallEnviroment, StepsInOrderWithTheRootsPreparationAndTheCancelGate)
{
    const std::vector<std::string> deviceSteps = {
        "CInstall :: DeleteRegInstallSource", "CInstallPath::GetInstallPaths", "CInstall::IsExistOSFolderPreInstallINI",
        "CPrepareInstall::GetDeviceINIBasedInstallParms", "CPrepareInstall::CollectInstallDeviceInfo"};
    // The root instance wraps the device steps: four steps of preparation come first, and the end
    // of the window-closing thread comes last.
    std::vector<std::string> rootSteps = {"CFileUtils::UnloadYORService", "CInstallWA2 :: StartClosePNPWindowThread",
                                          "CInstall :: WindowsUpdateWA", "CInstall :: ReenumerateSystem"};
    rootSteps.insert(rootSteps.end(), deviceSteps.begin(), deviceSteps.end());
    rootSteps.push_back("CInstallWA2 :: EndClosePNPWindowThread");
    std::vector<std::string> preInstallSteps = deviceSteps;
    // Index 2 is CInstall::IsExistOSFolderPreInstallINI, the third device step. If deviceSteps is
    // reordered or extended at the front, this index has to move with it.
    preInstallSteps.erase(preInstallSteps.begin() + 2);
    const SetupRow rows[] = {
        {"child instance", false, PREINSTALL_NONE, 0, deviceSteps},
        {"root instance", true, PREINSTALL_NONE, 0, rootSteps},
        {"pre-install mode skips the OS-folder test", false, PREINSTALL_NORMAL, 0, preInstallSteps},
        {"cancelled", false, PREINSTALL_NONE, 1, {"CInstall :: DeleteRegInstallSource"}},
        {"cancelled root still ends the thread", true, PREINSTALL_NONE, 1,
         {"CFileUtils::UnloadYORService", "CInstallWA2 :: StartClosePNPWindowThread", "CInstall :: WindowsUpdateWA",
          "CInstall :: ReenumerateSystem", "CInstall :: DeleteRegInstallSource",
          "CInstallWA2 :: EndClosePNPWindowThread"}},
    };
    // The root rows run WindowsUpdateWA against the real machine value, so it has to be locked and
    // saved here as well.
    SearchOrderConfigState searchOrder;
    for (const SetupRow& row : rows) {
        // Needed for the root rows, which would otherwise re-enumerate the machine's real devices.
        testbed::FakeDeviceApi api;
        testbed::ScopedRunLog log;
        EngineFixture f;
        f.sp.ePreInstallMode = row.ePreInstallMode;
        f.sp.dwCancelState = row.dwCancel;
        // A marker: the collection has to overwrite it, so the empty text expected later cannot
        // pass merely because the field started out empty.
        f.sp.csMissingDeviceName = "before";
        if (row.bRoot) {
            // Any non-null value will do; 1 is not a handle anyone opened.
            f.sp.hRootMutex = reinterpret_cast<HANDLE>(1);
            f.sp.hRootNoRQIMutex = reinterpret_cast<HANDLE>(1);
        }
        // FALSE in every row, since none of them yields a device. The rows are told apart by the
        // steps they logged and not by this result.
        EXPECT_FALSE(f.install.SetupInstallEnviroment(&f.sp)) << row.pszName;
        EXPECT_EQ(StepsLogged(log), row.steps) << row.pszName;
        EXPECT_EQ(api.reenumerateCalls.size(), row.bRoot ? 1u : 0u) << row.pszName;
        if (row.dwCancel == 0) {
            // No device: the device class the collection kept (none) goes to the parameters.
            EXPECT_EQ(std::string(f.sp.csMissingDeviceName.GetString()), "") << row.pszName;
        }
        // Cleared before the fixture ends, so that nothing which runs then can take the value 1
        // for a real handle.
        f.sp.hRootMutex = NULL;
        f.sp.hRootNoRQIMutex = NULL;
    }
}

TEST(SetupInstallEnviroment, ASecondCallKeepsTheFirstList)
{
    testbed::ScopedRunLog log;
    EngineFixture f;
    EXPECT_FALSE(f.install.SetupInstallEnviroment(&f.sp));
    // Put into the list by hand. The second call then returns TRUE because of this entry, and a
    // second collection would show up as a changed count or a second log line.
    f.install.m_kDeviceDataList.AddTail(installtest::SampleDevice("A"));
    EXPECT_TRUE(f.install.SetupInstallEnviroment(&f.sp));
    EXPECT_EQ(f.install.m_kDeviceDataList.GetCount(), 1);
    // Still one after two calls: neither the paths nor the devices were collected again.
    EXPECT_EQ(log.CountContaining("ENTRY: CInstallPath::GetInstallPaths"), 1);
    EXPECT_EQ(log.CountContaining("ENTRY: CPrepareInstall::CollectInstallDeviceInfo"), 1);
    // Initialize starts the object over.
    f.install.Initialize(&f.sp);
    f.install.SetupInstallEnviroment(&f.sp);
    // Two in all: the first call and the one after Initialize. The call in between added none.
    EXPECT_EQ(log.CountContaining("ENTRY: CInstallPath::GetInstallPaths"), 2);
}

struct AppModeRow {
    const char* pszName;
    const char* pszUninstallString; // nullptr: no entry
    DWORD dwExpectedStatus;
};

// An entry counts when its command line has the uninstall switch and the exact name after -I, in
// any case. The name may end at the end of the text, a comma or a space. "-IAPPQ7E2D10" begins
// with the same letters but goes on with a digit, so it is another application and the device
// stays a new install.
TEST(SetupInstallEnviroment, TheApplicationPseudoDeviceAgainstTheUninstallEntries)
{
    // The rows spell this name out in their command lines, so a change here has to be made there
    // too.
    const std::string app = "APPQ7E2D1";
    const AppModeRow rows[] = {
        {"no entry", nullptr, DEVICE_NEW_INSTALL},
        {"entry of APP10 only", "C:\\SETUP.EXE -U -IAPPQ7E2D10", DEVICE_NEW_INSTALL},
        {"entry of the application", "C:\\SETUP.EXE -U -IAPPQ7E2D1", DEVICE_INSTALLED_UPGRADE},
        {"followed by a comma", "C:\\SETUP.EXE -U -IAPPQ7E2D1,APPQ7E2D2", DEVICE_INSTALLED_UPGRADE},
        {"followed by a switch, lower case", "c:\\setup.exe -u -iappq7e2d1 -s", DEVICE_INSTALLED_UPGRADE},
        {"no uninstall switch", "C:\\SETUP.EXE -IAPPQ7E2D1", DEVICE_NEW_INSTALL},
    };
    const REGSAM view = GetSystemSettingsView();
    for (const AppModeRow& row : rows) {
        // A fresh key name for each row keeps the test clear of real uninstall entries and of a
        // second run on the same machine.
        const std::string entry = std::string(UNINSTALL_ENTRIES_KEY) + "\\" + testbed::UniqueName("TlvrAppTest");
        if (row.pszUninstallString != nullptr) {
            ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, entry, view, "UninstallString", REG_SZ,
                                             std::string(row.pszUninstallString) + '\0'));
        }
        EngineFixture f;
        // APP_MODE asks for the pseudo device, which stands for an application and not for
        // hardware; its description comes from csFriendlyName.
        f.sp.dwMode = INSTALL_MODE | INSTALL_INI_FILE_MODE | APP_MODE;
        f.sp.csFriendlyName = "TELVORIC SUITE";
        f.sp.sINIFileParms.csAltUninstallerCmdLine = app.c_str();
        EXPECT_TRUE(f.install.SetupInstallEnviroment(&f.sp)) << row.pszName;
        ASSERT_EQ(f.install.m_kDeviceDataList.GetCount(), 1) << row.pszName;
        // A reference into the list, used up before the second SetupInstallEnviroment call below
        // can change that list.
        const _DEVICE_DATA& d = f.install.m_kDeviceDataList.GetHead();
        EXPECT_EQ(d.SetupStatus, row.dwExpectedStatus) << row.pszName;
        EXPECT_EQ(std::string(d.csDeviceDesc.GetString()), "TELVORIC SUITE") << row.pszName;
        EXPECT_EQ(d.dwDeviceSetupMode, DEVICE_SETUP_MODE_NOT_FROM_ENUM_INF) << row.pszName;
        DEVICE_INSTALL_INFO info;
        // The same status has to reach callers through GetInstallInfo: an installed application is
        // reported as an upgrade and the others as new installs.
        f.install.GetInstallInfo(DEVICE_INFO_BEFORE_INSTALL, &info);
        ASSERT_EQ(info.dwCnt, 1u) << row.pszName;
        EXPECT_EQ(info.Entries[0].eDeviceStatus,
                  row.dwExpectedStatus == DEVICE_INSTALLED_UPGRADE ? DEVICE_STATUS_UPGRADE : DEVICE_STATUS_NEW_INSTALL)
            << row.pszName;
        // Done before the next row: an entry left behind would still name the application, and the
        // last row would then find an upgrade where it expects a new install.
        testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, entry, view);
        // The cancel word ends even this mode with failure.
        f.sp.dwCancelState = 1;
        EXPECT_FALSE(f.install.SetupInstallEnviroment(&f.sp)) << row.pszName;
    }
}

} // namespace
