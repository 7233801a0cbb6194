// The end of a run: the helper services are removed, replaced or left by the kind of run; a run that
// closes the Add/Remove window at exit starts its copy for that from a fresh administrators-only
// folder, and the exit code stays the run's own; the progress record is ended, the root's run records
// go, and the co-installer's application runs signal their asynchronous-install record, each for the
// runs it belongs to.
#include "app/CSetupApp.h"
#include "app/restart/RestartApi.h"
#include "foundation/core/ProgramVersion.h"
#include "foundation/helpersvc/HelperServiceCodes.h"
#include "foundation/registry/RegistryView.h"
#include "foundation/registry/RegistryViews.h"
#include "foundation/setup/ProgBarData.h"
#include "foundation/setup/RetValBits.h"
#include "testbed/FakeClock.h"
#include "testbed/HelperPrograms.h"
#include "testbed/RawRegistry.h"
#include "testbed/RunLog.h"
#include "testbed/SharedStateLock.h"
#include "testbed/TestBed.h"
#include "testbed/TestPrograms.h"
#include "testbed/TestServices.h"
#include "testbed/TrackedTempSweep.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

std::vector<std::string> ArpCloseFolders()
{
    std::vector<std::string> folders;
    const std::string temp = testbed::WindowsFolder() + "\\TEMP\\";
    WIN32_FIND_DATAA data;
    HANDLE hFind = FindFirstFileA((temp + "UARCLOSE.*").c_str(), &data);
    for (BOOL bMore = hFind != INVALID_HANDLE_VALUE; bMore; bMore = FindNextFileA(hFind, &data))
        folders.push_back(temp + data.cFileName);
    if (hFind != INVALID_HANDLE_VALUE)
        FindClose(hFind);
    return folders;
}

} // namespace

TEST(ExitSteps, WindowClosingCopyStartsFromAFreshFolderAndTheRunKeepsItsExitCode)
{
    testbed::ScratchFolder folder("exit");
    testbed::ScratchRegKey parms(KEY_WOW64_64KEY);
    // The program file: a stand-in that ends at once on the copy's switch.
    const std::string program = folder / "Setup.exe";
    ASSERT_TRUE(testbed::CopyTestProgram("Victim.exe", program));
    const std::vector<std::string> before = ArpCloseFolders();

    CSetupApp app;
    app.m_csProgramPath = program.c_str();
    lstrcpynA(app.m_SetupParms.szParmsRegKey, parms.SubKey().c_str(), sizeof(app.m_SetupParms.szParmsRegKey));
    app.m_SetupParms.dwSetupConfig |= CLOSE_ARP_WINDOW_AT_EXIT;
    app.m_SetupParms.nRetVal = RETVAL_REBOOT_REQUIRED;
    GetRestartApi().pfnSetupPromptReboot = [](HWND) { return 0; };
    EXPECT_EQ(app.ExitInstance(), static_cast<int>(RETVAL_REBOOT_REQUIRED)) << "not the copy's start result";
    GetRestartApi() = GetRealRestartApi();

    std::vector<std::string> fresh;
    for (const std::string& found : ArpCloseFolders())
        if (std::find(before.begin(), before.end(), found) == before.end())
            fresh.push_back(found);
    ASSERT_EQ(fresh.size(), 1u);
    EXPECT_TRUE(testbed::FileExists(fresh[0] + "\\UARCLOSE.EXE"));
    testbed::RemoveTreeWhenFree(fresh[0]);
}

namespace {

#define TEST_APPSYNC_RECORD APPSYNC_KEY "\\1"
#define TEST_PARMS2_VALUE "ExitStepsTest"
// The count the test leaves in the progress record; a run that owns no progress bar keeps it.
constexpr DWORD kForeignCount = 7;
constexpr DWORD kGone = 0xFFFFFFFF;

std::string OwnProgramPath()
{
    char szPath[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, szPath, MAX_PATH);
    return szPath;
}

DWORD DwordOr(const std::string& key, REGSAM view, const char* pszName, DWORD dwMissing)
{
    DWORD dw = dwMissing;
    return testbed::RawGetDword(HKEY_LOCAL_MACHINE, key, view, pszName, dw) ? dw : dwMissing;
}

struct ExitRow {
    const char* name;
    bool bRootMutex;        // the run holds the root mutex
    ULONGLONG ullConfig;
    DWORD dwMode;
    DWORD dwCount;          // the progress record's count afterwards; kGone: the record is gone
    bool bParms2Gone;       // the root's hand-over key is deleted
    bool bSignaled;         // the asynchronous-install record of this program is signalled
};

} // namespace

TEST(ExitSteps, TheProgressEndsTheRootCleansUpAndApplicationRunsSignalTheirRecord)
{
    const ExitRow rows[] = {
        {"the root of a plain install", true, ROOT_INSTANCE, INSTALL_MODE, kGone, true, false},
        {"an InstallShield caller's run", true, CALLED_BY_INSTALLSHIELD, INSTALL_MODE, PROGBAR_END_CALLED_BY_IS,
         false, false},
        {"a run below the root", false, 0, INSTALL_MODE, 0, false, false},
        {"a root started by the co-installer", true, ROOT_INSTANCE | FROM_RQI, INSTALL_MODE | APP_MODE,
         kForeignCount, false, true},
        {"an application uninstall", false, 0, UNINSTALL_MODE | APP_MODE, 0, false, true},
        {"the co-installer's install handed to the 64-bit build", false, FROM_RQI,
         INSTALL_MODE | APP_MODE | INSTALL_32TO64_MODE, kForeignCount, false, false},
    };
    testbed::SharedStateLock run("SetupRun");
    testbed::SharedStateLock progBar("ProgBar");
    testbed::SharedStateLock appSync("AsyncInstallApp");
    testbed::TrackedTempSweep trackedTemp;
    const REGSAM progBarView = GetProgBarView();
    for (const ExitRow& row : rows) {
        SCOPED_TRACE(row.name);
        testbed::ScratchRegKey parms(KEY_WOW64_64KEY);
        testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, APPSYNC_KEY, GetSystemKeyView());
        ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, TEST_APPSYNC_RECORD, GetSystemKeyView(), APPSYNC_EXE_NAME,
                                         REG_SZ, OwnProgramPath()));
        ASSERT_TRUE(testbed::RawSetDword(HKEY_LOCAL_MACHINE, TEST_APPSYNC_RECORD, GetSystemKeyView(), APPSYNC_SIGNALED, 0));
        ASSERT_TRUE(testbed::RawSetDword(HKEY_LOCAL_MACHINE, RUN_PARMS2_REG_KEY, GetParmsResultView(), TEST_PARMS2_VALUE, 1));
        ASSERT_TRUE(
            testbed::RawSetDword(HKEY_LOCAL_MACHINE, PROGBAR_REG_KEY, progBarView, PROGBAR_CNT_VALUE, kForeignCount));

        CSetupApp app;
        SETUP_PARMS& sp = app.m_SetupParms;
        lstrcpynA(sp.szParmsRegKey, parms.SubKey().c_str(), sizeof(sp.szParmsRegKey));
        // ExitInstance closes it.
        sp.hRootMutex = row.bRootMutex ? CreateMutexA(nullptr, FALSE, nullptr) : NULL;
        sp.dwSetupConfig |= row.ullConfig | DISABLE_REFRESH;
        sp.dwMode = row.dwMode;
        sp.m_ProgBarData.Setup(PROGBAR_STAGE_INSTALLING, PROGBAR_MAX, 0, &sp, FALSE);
        sp.nRetVal = RETVAL_SUCCESS;

        EXPECT_EQ(app.ExitInstance(), static_cast<int>(RETVAL_SUCCESS));

        EXPECT_EQ(DwordOr(PROGBAR_REG_KEY, progBarView, PROGBAR_CNT_VALUE, kGone), row.dwCount);
        EXPECT_EQ(!testbed::RawKeyExists(HKEY_LOCAL_MACHINE, RUN_PARMS2_REG_KEY, GetParmsResultView()), row.bParms2Gone);
        EXPECT_EQ(DwordOr(TEST_APPSYNC_RECORD, GetSystemKeyView(), APPSYNC_SIGNALED, kGone), row.bSignaled ? 1u : 0u);
    }
    testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, APPSYNC_KEY, GetSystemKeyView());
    testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, RUN_PARMS2_REG_KEY, GetParmsResultView());
    testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, PROGBAR_REG_KEY, progBarView);
}

namespace {

#define TEST_RUN_AS_KEY "SOFTWARE\\Telvoric"
#define TEST_RUN_AS_VALUE "RunAsLoggedOnUser_cmd"
#define TEST_YORSERVICE2_KEY "SYSTEM\\CurrentControlSet\\Services\\YORService2"
// The older build of the update-package service that a load replaces.
#define TEST_OLDER_MP_BUILD "YORMPSrv_7_99_0_0.exe"
#define TEST_OLDER_MP_VERSION "7.99.0.0"

// Installs the helper program from the given build under its fixed name, registers it as its
// service and starts it, without the program's own service code. Started, it serves its pipe, or
// finds the name taken when the other service of that pipe serves it already.
void InstallRunningHelper(const std::string& build, const std::string& exeName, const std::string& service)
{
    const std::string installed = testbed::SystemHelperProgramPath(exeName);
    ASSERT_TRUE(CopyFileA(build.c_str(), installed.c_str(), FALSE)) << exeName;
    ASSERT_EQ(testbed::RunProgram("\"" + installed + "\" -install"), 0) << exeName;
    ASSERT_TRUE(testbed::RawStartService(service)) << service;
    ASSERT_TRUE(testbed::WaitForJournalLine(exeName, 0, "pipe: ")) << exeName;
}

// A helper service is gone when its registration and its program are; one that stays still runs
// from its program. The step has finished with both when ExitInstance returns, except the
// registration of a service whose process is on its way out.
void ExpectService(const std::string& service, const std::string& exeName, bool bGone)
{
    SCOPED_TRACE(service);
    if (bGone) {
        EXPECT_TRUE(testbed::WaitForServiceState(service, 0)) << "still registered";
        EXPECT_FALSE(testbed::FileExists(testbed::SystemHelperProgramPath(exeName)));
    } else {
        EXPECT_EQ(testbed::RawServiceState(service), static_cast<DWORD>(SERVICE_RUNNING));
        EXPECT_TRUE(testbed::FileExists(testbed::SystemHelperProgramPath(exeName)));
    }
}

struct HelperExitRow {
    const char* name;
    bool bRootMutex;        // the run holds the root mutex
    bool bNoRQIMutex;       // ... and the one of a root the co-installer did not start
    ULONGLONG ullConfig;
    DWORD dwMode;
    bool bOlderMp;          // the update-package service installed before is an older build
    bool bYorGone;          // "yorservice" and its program are removed
    bool bRunAsGone;        // the "c" request's value is removed
    bool bYor2Gone;         // "yorservice2", its program and its service key are removed
    const char* pszMpAfter; // the update-package service's version afterwards; "": removed
    bool bMpLoaded;         // the update-package service is loaded
    bool bMpUnloaded;       // ... or unloaded
};

} // namespace

TEST(ExitSteps, TheHelperServicesAreRemovedReplacedOrLeftByTheKindOfRun)
{
    const HelperExitRow rows[] = {
        {"the root of an install", true, true, 0, INSTALL_MODE, false, true, true, false, YOR_VERSION_TEXT, false,
         false},
        {"a root the co-installer started, uninstalling", true, false, 0, UNINSTALL_MODE, false, false, false, true,
         YOR_VERSION_TEXT, false, false},
        {"the root of an update package's install", true, true, 0, INSTALL_MODE | MUP_MODE, true, true, true, false,
         YOR_VERSION_TEXT, true, true},
        {"an InstallShield uninstall's root", true, false, FROM_IS_MSI_UNINSTALL, UNINSTALL_MODE, false, false, true,
         true, "", false, true},
        {"an InstallShield uninstall below the root", false, false, FROM_IS_MSI_UNINSTALL, UNINSTALL_MODE, false,
         false, false, true, YOR_VERSION_TEXT, false, false},
        {"an update package's root that only checks its command line", true, true, VERIFY_CMDLINE_ONLY,
         INSTALL_MODE | MUP_MODE, true, true, true, false, TEST_OLDER_MP_VERSION, false, false},
    };
    testbed::SharedStateLock run("SetupRun");
    // The program file is deleted even while a service process on its way out still holds it.
    testbed::RealToolhelp toolhelp;
    for (const HelperExitRow& row : rows) {
        SCOPED_TRACE(row.name);
        testbed::RemoveHelperServices();
        // The update-package service first: the pipe it shares with "yorservice" is then its own, as
        // a load needs to find it.
        InstallRunningHelper(row.bOlderMp ? testbed::HelperVersionProgramPath(TEST_OLDER_MP_BUILD)
                                          : testbed::HelperProgramPath("YORMPSrv.exe"),
                             "YORMPSrv.exe", "yormpservice");
        ASSERT_TRUE(testbed::WaitForJournalLine("YORMPSrv.exe", 0, "pipe: serving"));
        InstallRunningHelper(testbed::HelperProgramPath("YORSrv.exe"), "YORSrv.exe", "yorservice");
        InstallRunningHelper(testbed::HelperProgramPath("YORSrv2.exe"), "YORSrv2.exe", "yorservice2");
        ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, TEST_RUN_AS_KEY, GetProgramOwnView(), TEST_RUN_AS_VALUE, REG_SZ, "C:\\x.exe"));
        testbed::ScratchRegKey parms(KEY_WOW64_64KEY);
        testbed::ScopedRunLog log;

        CSetupApp app;
        SETUP_PARMS& sp = app.m_SetupParms;
        lstrcpynA(sp.szParmsRegKey, parms.SubKey().c_str(), sizeof(sp.szParmsRegKey));
        // ExitInstance closes them.
        sp.hRootMutex = row.bRootMutex ? CreateMutexA(nullptr, FALSE, nullptr) : NULL;
        sp.hRootNoRQIMutex = row.bNoRQIMutex ? CreateMutexA(nullptr, FALSE, nullptr) : NULL;
        sp.dwSetupConfig |= row.ullConfig | DISABLE_REFRESH;
        sp.dwMode = row.dwMode;
        sp.nRetVal = RETVAL_SUCCESS;
        app.ExitInstance();

        ExpectService("yorservice", "YORSrv.exe", row.bYorGone);
        std::string runAs;
        EXPECT_EQ(!testbed::RawGetString(HKEY_LOCAL_MACHINE, TEST_RUN_AS_KEY, GetProgramOwnView(), TEST_RUN_AS_VALUE, runAs), row.bRunAsGone);
        ExpectService("yorservice2", "YORSrv2.exe", row.bYor2Gone);
        EXPECT_EQ(!testbed::RawKeyExists(HKEY_LOCAL_MACHINE, TEST_YORSERVICE2_KEY, 0), row.bYor2Gone);
        const std::string mpAfter = row.pszMpAfter;
        if (mpAfter.empty()) {
            ExpectService("yormpservice", "YORMPSrv.exe", true);
        } else {
            EXPECT_TRUE(testbed::WaitForServiceState("yormpservice", SERVICE_RUNNING));
            EXPECT_EQ(testbed::FileVersionText(testbed::SystemHelperProgramPath("YORMPSrv.exe")), mpAfter);
        }

        EXPECT_EQ(log.Contains("CFileUtils::UnloadYORService : bFileExist = 1"), row.bYorGone);
        EXPECT_EQ(log.Contains("CFileUtils::UnloadYORService2 : bFileExist = 1"), row.bYor2Gone);
        EXPECT_EQ(log.Contains("CYORServiceIF::LoadYORService : dwResourceSource = 0, dwServiceType = 1"),
                  row.bMpLoaded);
        EXPECT_EQ(log.Contains("CYORServiceIF::UnloadYORService : dwServiceType = 1"), row.bMpUnloaded);
    }
    testbed::RemoveHelperServices();
}
