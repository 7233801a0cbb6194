// The launcher of an install-app section: what the line's flags and the run's conditions make of
// it (started with which arguments, deferred, recorded for the next log-on, skipped), the abort
// request of this product's programs, and the lines that are bad or end the section. Effects are
// checked where they land: the recorders' command lines, the deferred-start record, the run log.
#include "setupfile/engine/KINIFile.h"

#include "foundation/registry/RegistryView.h"
#include "foundation/setup/SetupBits.h"
#include "foundation/system/MachineSensing.h"
#include "foundation/system/OSPlatform.h"
#include "testbed/FakeClock.h"
#include "testbed/FakeEnginePlatform.h"
#include "testbed/IniFolder.h"
#include "testbed/RawRegistry.h"
#include "testbed/RunLog.h"
#include "testbed/SharedStateLock.h"
#include "testbed/TestBed.h"
#include "testbed/TestPrograms.h"
#include "testbed/ToolStandIns.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

#define DEFER_KEY "Software\\Telvoric\\DeferStartAnApp"
#define RECORD_KEY "SOFTWARE\\YORRO"

class ScopedToolExit {
public:
    explicit ScopedToolExit(const char* pszCode) { SetEnvironmentVariableA("TESTBED_TOOL_EXIT", pszCode); }
    ~ScopedToolExit() { SetEnvironmentVariableA("TESTBED_TOOL_EXIT", NULL); }
};

// A mutex held for the length of a row.
class HeldMutex {
public:
    explicit HeldMutex(const char* pszName) : m_h(pszName != NULL ? CreateMutexA(NULL, FALSE, pszName) : NULL) {}
    ~HeldMutex()
    {
        if (m_h != NULL)
            CloseHandle(m_h);
    }
    HeldMutex(const HeldMutex&) = delete;
    HeldMutex& operator=(const HeldMutex&) = delete;

private:
    HANDLE m_h;
};

// The package folder: the recorders as a foreign program and as this product's own programs of
// generation 7 and 6.
struct Package {
    testbed::IniFolder folder{"launch"};
    std::string foreign = folder / "Foreign.exe";
    std::string own7 = folder / "Own7.exe";
    std::string own6 = folder / "Own6.exe";

    Package()
    {
        testbed::CopyTestProgram("ToolRecorder.exe", foreign);
        testbed::CopyTestProgram("OwnRecorder7.exe", own7);
        testbed::CopyTestProgram("OwnRecorder6.exe", own6);
    }
    // Writes a file with the section's lines and opens it in the engine.
    bool Open(KINIFile& engine, const std::string& name, const std::vector<testbed::IniSection>& sections)
    {
        const std::string path = folder.Add(name, sections);
        return engine.CInf::Initialize(path.c_str(), TRUE) != FALSE;
    }
};

// The identifier of the next-log-on record whose program is this one; empty when none is. The
// record, its RunOnce value and the copy go.
bool TakeRunOnceRecord(const std::string& program, std::string& args)
{
    HKEY hKey = NULL;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, RECORD_KEY, 0, KEY_READ, &hKey) != ERROR_SUCCESS)
        return false;
    std::string id;
    for (DWORD i = 0; id.empty(); ++i) {
        char szName[256];
        DWORD cchName = sizeof szName;
        char szData[1024] = "";
        DWORD cbData = sizeof szData - 1;
        if (RegEnumValueA(hKey, i, szName, &cchName, NULL, NULL, reinterpret_cast<BYTE*>(szData), &cbData) !=
            ERROR_SUCCESS)
            break;
        szData[cbData] = '\0';
        if (std::string(szName).rfind("EXE_", 0) == 0 && program == szData)
            id = std::string(szName).substr(4);
    }
    RegCloseKey(hKey);
    if (id.empty())
        return false;
    testbed::RawGetString(HKEY_LOCAL_MACHINE, RECORD_KEY, 0, "ARG_" + id, args);
    std::string command;
    const char* RUNONCE_KEY = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
    if (testbed::RawGetString(HKEY_LOCAL_MACHINE, RUNONCE_KEY, GetSystemKeyView(), id, command) && command.size() > 2) {
        const std::string copy = command.substr(1, command.find('"', 1) - 1);
        DeleteFileA(copy.c_str());
        RemoveDirectoryA(copy.substr(0, copy.rfind('\\')).c_str());
    }
    testbed::RawDeleteValue(HKEY_LOCAL_MACHINE, RUNONCE_KEY, GetSystemKeyView(), id);
    for (const char* pszPrefix : {"ID_", "EXE_", "ARG_"})
        testbed::RawDeleteValue(HKEY_LOCAL_MACHINE, RECORD_KEY, 0, pszPrefix + id);
    return true;
}

std::string Quoted(const std::string& path)
{
    return "\"" + path + "\"";
}

} // namespace

TEST(AppLauncher, LineFlagsAndConditionsDecideStartDeferralOrSkip)
{
    testbed::SharedStateLock deferLock{"DeferStartAnApp"};
    testbed::SharedStateLock runLock{"SetupRun"};
    Package package;
    testbed::ScratchFolder scratch{"launchrec"};
    testbed::FakeClock clock;
    int nCheckPolls = 0;
    clock.onSleep = [&](int, DWORD ms) { nCheckPolls += ms == 500 ? 1 : 0; };
    testbed::RealToolhelp toolhelp;
    const std::string checkName = testbed::UniqueProgramName("CHK") + ".EXE";
    const std::string checkCopy = scratch / checkName;
    ASSERT_TRUE(testbed::CopyTestProgram("Victim.exe", checkCopy));

    enum Outcome { STARTED, DEFERRED, RUN_ONCE, SKIPPED };
    const char* DEVICE_MUTEX = "Global\\DEVICE_INSTALL_FROM_YOR";
    const char* DQV_MUTEX = "Global\\YOR_DQVAUDIOSVC";
    struct Row {
        const char* pszRow;
        const std::string* pProgram;
        std::string flags;     // field 3
        DWORD dwPassMode;
        std::function<void(SETUP_PARMS&)> setUp;
        DWORD dwNetwork;
        const char* pszMutex;
        bool bCheckExeRuns;
        Outcome outcome;
        std::string argTail;   // what follows the program: started, deferred or recorded
        bool bLeftForOtherPass;
        std::string recordedFlags;  // FlagsInfo of a deferred start
    };
    const auto none = [](SETUP_PARMS&) {};
    const auto ownSwitches = [](SETUP_PARMS& sp) {
        sp.csFriendlyName = "Dev \"Q\" 7";
        sp.dwSetupConfig |= CALLED_BY_INSTALLSHIELD;
        sp.dwMode |= NO_REBOOT;
    };
    const Row rows[] = {
        {"a foreign program", &package.foreign, "0", 0, ownSwitches, 4, NULL, false, STARTED, " -a", false, ""},
        {"own generation 7: name without its quotes, CBIS, NR", &package.own7, "0", 0, ownSwitches, 4, NULL, false,
         STARTED, " -a -FNAME=\"Dev Q 7\" -CBIS -NR", false, ""},
        {"own generation 6: NR only", &package.own6, "0", 0, ownSwitches, 4, NULL, false, STARTED, " -a -NR", false,
         ""},
        {"own generation 7 in update-package mode", &package.own7, "0", 0,
         [](SETUP_PARMS& sp) {
             sp.dwMode |= MUP_MODE | NO_REBOOT;
             sp.csCmdLine = "-MUP -S";
             sp.csFriendlyName = "Dev";
         },
         4, NULL, false, STARTED, " -a -MUP -S -NR", false, ""},
        {"abort word 2: pre-install", &package.own6, "0", 0,
         [](SETUP_PARMS& sp) { sp.dwAppInstallState = 2; }, 4, NULL, false, STARTED, " -a -ZPREINSTALL", false, ""},
        // Marked foreign: no -NR; the generation-7 switches follow their own mark.
        {"an own program marked foreign", &package.own7, "0x10000000", 0, ownSwitches, 4, NULL, false, STARTED,
         " -a -FNAME=\"Dev Q 7\" -CBIS", false, ""},
        {"an own program marked foreign and not generation 7", &package.own7, "0x50000000", 0, ownSwitches, 4, NULL,
         false, STARTED, " -a", false, ""},
        {"a second-pass line in the first pass", &package.foreign, "0x40", 0, none, 4, NULL, false, SKIPPED, "", true,
         ""},
        {"a second-pass line in the second pass", &package.foreign, "0x40", 0x40, none, 4, NULL, false, STARTED, " -a",
         false, ""},
        {"a first-pass line in the second pass", &package.foreign, "0", 0x40, none, 4, NULL, false, SKIPPED, "", true,
         ""},
        {"no network: not started", &package.foreign, "0x10000000", 0, none, 1, NULL, false, SKIPPED, "", false, ""},
        {"intranet only: not started", &package.foreign, "0x40000000", 0, none, 2, NULL, false, SKIPPED, "", false,
         ""},
        {"internet: not started", &package.foreign, "0x80000000", 0, none, 4, NULL, false, SKIPPED, "", false, ""},
        {"internet flag on the intranet: started", &package.foreign, "0x80000000", 0, none, 2, NULL, false, STARTED,
         " -a", false, ""},
        {"co-installer run: deferred", &package.foreign, "0x80000", 0,
         [](SETUP_PARMS& sp) { sp.dwSetupConfig |= FROM_RQI; }, 4, NULL, false, DEFERRED, " -a", false,
         std::to_string(0x80000 | 0x10000000 | 0x40000000)},
        {"co-installer run, uninstall pass: started", &package.foreign, "0x80000", 0x80000000,
         [](SETUP_PARMS& sp) { sp.dwSetupConfig |= FROM_RQI; }, 4, NULL, false, STARTED, " -a", false, ""},
        {"device install runs, logged-on user: deferred without the user bits", &package.foreign, "0x400", 0, none, 4,
         DEVICE_MUTEX, false, DEFERRED, " -a", false, std::to_string(0x10000000 | 0x40000000)},
        {"device install runs, desktop user: deferred", &package.foreign, "0x20001", 0, none, 4, DEVICE_MUTEX, false,
         DEFERRED, " -a", false, std::to_string(0x1 | 0x10000000 | 0x40000000)},
        {"device install runs, plain line: started", &package.foreign, "0", 0, none, 4, DEVICE_MUTEX, false, STARTED,
         " -a", false, ""},
        {"audio service marker, own program", &package.own6, "0", 0, none, 4, DQV_MUTEX, false, STARTED,
         " -a -DQVAUDIOSVC", false, ""},
        {"audio service marker, foreign program", &package.foreign, "0", 0, none, 4, DQV_MUTEX, false, STARTED, " -a",
         false, ""},
        {"CHECK_EXE process runs: not started", &package.foreign, "0x200000", 0, none, 4, NULL, true, SKIPPED, "",
         false, ""},
        {"CHECK_EXE process never runs: started after the polls", &package.foreign, "0x200000", 0, none, 4, NULL,
         false, STARTED, " -a", false, ""},
        {"next log-on", &package.own6, "0x4000", 0, [](SETUP_PARMS& sp) { sp.dwMode |= NO_REBOOT; }, 4, NULL, false,
         RUN_ONCE, " -a -NR", false, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pszRow);
        testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, DEFER_KEY, 0);
        testbed::FakeEnginePlatform platform(OS_WIN10_64, true, std::string(), std::string(), row.dwNetwork);
        HeldMutex mutex(row.pszMutex);
        testbed::RunningProgram checkProcess;
        if (row.bCheckExeRuns)
            ASSERT_TRUE(checkProcess.Start(checkCopy, "-sleep 60000"));
        const std::string name = row.pProgram->substr(row.pProgram->rfind('\\') + 1);
        KINIFile engine;
        SETUP_PARMS parms;
        row.setUp(parms);
        engine.m_pSetupParms = &parms;
        const size_t nRow = &row - rows;
        ASSERT_TRUE(package.Open(engine, "row" + std::to_string(nRow) + ".ini",
                                 {{"Apps", {"InstallApp = " + name + ",-a," + row.flags + ",,," + checkName}}}));
        testbed::ToolRecord record(scratch / ("rec" + std::to_string(nRow) + ".txt"));
        nCheckPolls = 0;
        EXPECT_EQ(engine.InstallDefinedApps2("Apps", "InstallApp", row.dwPassMode), 0u) << row.pszRow;

        const std::vector<std::string> lines = record.Lines();
        EXPECT_EQ(lines.size(), row.outcome == STARTED ? 1u : 0u) << row.pszRow;
        if (row.outcome == STARTED && lines.size() == 1)
            EXPECT_EQ(lines[0], Quoted(*row.pProgram) + row.argTail) << row.pszRow;
        std::string deferred;
        const bool bDeferred = testbed::RawGetString(HKEY_LOCAL_MACHINE, DEFER_KEY, 0, "ExeArgInfo_1", deferred);
        EXPECT_EQ(bDeferred, row.outcome == DEFERRED) << row.pszRow;
        if (row.outcome == DEFERRED) {
            EXPECT_EQ(deferred, Quoted(*row.pProgram) + " " + row.argTail.substr(1)) << row.pszRow;
            std::string flags;
            testbed::RawGetString(HKEY_LOCAL_MACHINE, DEFER_KEY, 0, "FlagsInfo_1", flags);
            EXPECT_EQ(flags, row.recordedFlags) << row.pszRow;
        }
        std::string recordedArgs;
        EXPECT_EQ(TakeRunOnceRecord(Quoted(*row.pProgram), recordedArgs), row.outcome == RUN_ONCE) << row.pszRow;
        if (row.outcome == RUN_ONCE)
            EXPECT_EQ(" " + recordedArgs, row.argTail) << row.pszRow;
        EXPECT_EQ(engine.m_bInstallAppDeferred != FALSE, row.bLeftForOtherPass) << row.pszRow;
        if (row.flags == "0x200000")
            EXPECT_EQ(nCheckPolls, row.bCheckExeRuns ? 0 : 30) << row.pszRow;
    }
    testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, DEFER_KEY, 0);
}
