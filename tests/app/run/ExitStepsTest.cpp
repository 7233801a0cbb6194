// The end of a run: a run that closes the Add/Remove window at exit starts its copy for that from a
// fresh administrators-only folder, and the exit code stays the run's own; the progress record is
// ended, the root's run records go, and the co-installer's application runs signal their
// asynchronous-install record, each for the runs it belongs to.
#include "app/CSetupApp.h"
#include "app/restart/RestartApi.h"
#include "foundation/helpersvc/HelperServiceCodes.h"
#include "foundation/registry/RegistryView.h"
#include "foundation/registry/RegistryViews.h"
#include "foundation/setup/ProgBarData.h"
#include "foundation/setup/RetValBits.h"
#include "testbed/RawRegistry.h"
#include "testbed/SharedStateLock.h"
#include "testbed/TestBed.h"
#include "testbed/TestPrograms.h"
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
    const REGSAM progBarView = GetProgBarRecordView();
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
