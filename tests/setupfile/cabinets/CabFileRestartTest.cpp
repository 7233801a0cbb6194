// The cabinet record and the restart: a pending deletion left by an earlier removal of a file in
// use would take the newly extracted file at the restart; recording the extraction cancels it. The
// replay of the record then needs the restart for a file in use, and the restart removes it. Runs
// in the restart prefix only (tests/CMakeLists.txt).
#include "setupfile/cabinets/CCabFile.h"

#include "foundation/files/CFileUtils.h"
#include "foundation/files/FileOperationCodes.h"
#include "foundation/files/PendingFileRenames.h"
#include "testbed/AdminOnlyStandIn.h"
#include "testbed/Cabinets.h"
#include "testbed/FakeClock.h"
#include "testbed/IniFolder.h"
#include "testbed/RawRegistry.h"
#include "testbed/RestartPrefix.h"
#include "testbed/TestBed.h"
#include "testbed/ToolStandIns.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// TRUE when the restart-time list deletes the path.
bool IsPendingDeletion(const std::string& path)
{
    std::vector<PENDING_FILE_RENAME> pairs;
    ReadPendingFileRenames(pairs);
    for (const PENDING_FILE_RENAME& pair : pairs) {
        if (pair.wsDestination.empty() && IsPendingSourceFor(pair.wsSource, path.c_str()))
            return true;
    }
    return false;
}

TEST(CabFileRestart, TheRecordCancelsAnEarlierPendingDeletionAndItsReplayWaitsForTheRestart)
{
    if (!testbed::RunsInPrefix(testbed::RESTART_PREFIX))
        GTEST_SKIP() << "runs only in the prefix " << testbed::RESTART_PREFIX;
    ASSERT_TRUE(testbed::InstallToolStandIn("takeown.exe"));
    testbed::RawDeleteValue(HKEY_LOCAL_MACHINE, PENDING_RENAMES_KEY, 0, PENDING_RENAMES_VALUE);
    testbed::RealToolhelp toolhelp;
    testbed::IniFolder package("cabrestart");
    // The target stands for a product folder below Program Files.
    testbed::AdminOnlyStandIn adminOnly(package.Path());
    ASSERT_TRUE(testbed::MakeCabinet(package / "A.CAB", package / "src", {{"held.dll", "extracted"}}));
    std::string undo = package.Add("undo.ini", {{"TASKS", {"AddReg = X"}}}, testbed::INI_FILE_UTF16);
    std::string ini = package.Add("setup.ini", {{"CABFILE", {"CABFILE = A.CAB, Target"}}});
    const std::string file = package / "Target\\held.dll";
    ASSERT_TRUE(CreateDirectoryA((package / "Target").c_str(), NULL));
    ASSERT_TRUE(testbed::WriteTextFile(file, "earlier"));

    // An earlier removal of the file while it was in use left a deletion for the restart.
    CFileUtils fileUtils;
    {
        testbed::RunningProgram holder;
        ASSERT_TRUE(testbed::HoldFileOpen(holder, package.Path(), file));
        EXPECT_EQ(fileUtils.DeleteAFile(file.c_str(), 0) & DELETE_FILE_REBOOT_REQUIRED, DELETE_FILE_REBOOT_REQUIRED);
        testbed::ReleaseHeldFile(holder);
    }
    ASSERT_TRUE(IsPendingDeletion(file));

    CCabFile cab;
    ASSERT_TRUE(cab.InstallIniDefinedCabs(ini.c_str(), "TASKS", package.Path().c_str(), 0));
    cab.SetupUninstallIniDefinedCabs(undo.c_str());
    ASSERT_TRUE(testbed::RestartPrefix());
    std::string text;
    EXPECT_TRUE(testbed::ReadTextFile(file, text) && text == "extracted") << "the restart kept this install's file";

    // The replay while the file is in use: the deletion waits for the restart.
    {
        testbed::RunningProgram holder;
        ASSERT_TRUE(testbed::HoldFileOpen(holder, package.Path(), file));
        CCabFile replay;
        EXPECT_TRUE(replay.UninstallIniDefinedCabs(undo.c_str()));
        testbed::ReleaseHeldFile(holder);
    }
    EXPECT_TRUE(testbed::FileExists(file));
    ASSERT_TRUE(testbed::RestartPrefix());
    EXPECT_FALSE(testbed::FileExists(file));
    testbed::RawDeleteValue(HKEY_LOCAL_MACHINE, PENDING_RENAMES_KEY, 0, PENDING_RENAMES_VALUE);
}

} // namespace
