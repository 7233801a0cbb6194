// The end of a run: a run that closes the Add/Remove window at exit starts its copy for that from a
// fresh administrators-only folder, and the exit code stays the run's own.
#include "app/CSetupApp.h"
#include "app/restart/RestartApi.h"
#include "foundation/setup/RetValBits.h"
#include "testbed/TestBed.h"
#include "testbed/TestPrograms.h"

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
