// The InstallShield caller's conventions around a run: the silent install's result file, the
// reinstall copy test, the folder of the setup program that started the run (never one that
// merely carries the name) and the Add/Remove refresh after the InstallShield engine.
#include "app/CSetupApp.h"
#include "foundation/registry/RegistryViews.h"
#include "testbed/PlantedName.h"
#include "testbed/RawRegistry.h"
#include "testbed/RunLog.h"
#include "testbed/TestBed.h"
#include "testbed/TestPrograms.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testbed::ScratchFolder;

void SetProgramFolder(CSetupApp& app, const std::string& folder)
{
    lstrcpynA(app.m_SetupParms.szSetupSrcDir, (folder + "\\").c_str(), sizeof(app.m_SetupParms.szSetupSrcDir));
}

} // namespace

TEST(ISEmulation, TheSilentResultFileGoesWhereL1SaysWithTheChildInstallersResultFirst)
{
    ScratchFolder program("prog"), other("other");
    struct Case {
        const char* name;
        BOOL bGiven;
        std::string given;
        DWORD dwHWRetVal, nRetVal;
        std::string expectedPath; // empty: no file
        int nCode;
    };
    const Case cases[] = {
        {"L1 without a value", TRUE, "", 0, 0x402, program / "setup.log", 0x402},
        {"a name in the program's folder", TRUE, "answer.txt", 0, 1, program / "answer.txt", 1},
        {"a full path", TRUE, other / "r.log", 0, 0, other / "r.log", 0},
        {"the child installer's result wins", TRUE, "", 1603, 1, program / "setup.log", 1603},
        {"not asked for", FALSE, "", 0, 1, "", 0},
    };
    for (const Case& c : cases) {
        DeleteFileA((program / "setup.log").c_str());
        CSetupApp app;
        SetProgramFolder(app, program.Path());
        app.m_SetupParms.LogCfgParms.bISLogGiven = c.bGiven;
        app.m_SetupParms.LogCfgParms.csISResultLogPath = c.given.c_str();
        app.m_SetupParms.dwHWRetVal = c.dwHWRetVal;
        app.m_SetupParms.nRetVal = c.nRetVal;
        app.WriteISSetupLogResult();
        if (c.expectedPath.empty()) {
            EXPECT_FALSE(testbed::FileExists(program / "setup.log")) << c.name;
            continue;
        }
        std::string text;
        ASSERT_TRUE(testbed::ReadTextFile(c.expectedPath, text)) << c.name;
        EXPECT_EQ(text, "[ResponseResult]\r\nResultCode=" + std::to_string(c.nCode) + "\r\n") << c.name;
    }
}

TEST(ISEmulation, TheSilentResultFileIsNeverWrittenIntoAFileSomeoneMadeFirst)
{
    // Made before the run beside the program and kept open, to change the answer afterwards.
    ScratchFolder program("prog");
    const std::string path = program / "setup.log";
    HANDLE hForeign = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(hForeign, INVALID_HANDLE_VALUE);
    CSetupApp app;
    SetProgramFolder(app, program.Path());
    app.m_SetupParms.LogCfgParms.bISLogGiven = TRUE;
    app.m_SetupParms.nRetVal = 0x402;

    app.WriteISSetupLogResult();
    const std::string forged = "[ResponseResult]\r\nResultCode=0\r\n";
    DWORD written = 0;
    SetFilePointer(hForeign, 0, nullptr, FILE_BEGIN);
    WriteFile(hForeign, forged.data(), static_cast<DWORD>(forged.size()), &written, nullptr);
    SetEndOfFile(hForeign);
    CloseHandle(hForeign);

    std::string text;
    if (testbed::ReadTextFile(path, text)) {
        EXPECT_EQ(text, "[ResponseResult]\r\nResultCode=1026\r\n") << "the caller reads what the file's maker wrote";
    }
}

// The result file stays where the caller reads it (beside the program it started, or where it
// named it), a place others may create names in: it is written through the held walk. A file
// planted there first is replaced by a fresh one; a folder planted under its name, or a link to a
// folder of the planter's at its name or on the way to it, stops the writing and stays as it was.
TEST(ISEmulation, TheSilentResultFileIsWrittenFreshThroughTheHeldWalkWhateverIsPlanted)
{
    struct Row {
        testbed::PlantKind kind;
        bool bOnTheWay;  // planted as the folder the caller named the file in, not at its name
        bool bWritten;
    } rows[] = {
        {testbed::PlantKind::File, false, true},
        {testbed::PlantKind::Folder, false, false},
        {testbed::PlantKind::FolderLink, false, false},
        {testbed::PlantKind::FolderLink, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(testbed::PlantKindName(row.kind)) + (row.bOnTheWay ? " on the way" : " at the name"));
        ScratchFolder program("prog");
        const std::string given = row.bOnTheWay ? program / "named\\setup.log" : std::string();
        const std::string path = row.bOnTheWay ? given : program / "setup.log";
        testbed::PlantedName planted(row.bOnTheWay ? program / "named" : path, row.kind);
        ASSERT_TRUE(planted.IsPlanted());
        CSetupApp app;
        SetProgramFolder(app, program.Path());
        app.m_SetupParms.LogCfgParms.bISLogGiven = TRUE;
        app.m_SetupParms.LogCfgParms.csISResultLogPath = given.c_str();
        app.m_SetupParms.nRetVal = 0x402;

        app.WriteISSetupLogResult();

        std::string text;
        if (row.bWritten) {
            EXPECT_TRUE(testbed::ReadTextFile(path, text));
            EXPECT_EQ(text, "[ResponseResult]\r\nResultCode=1026\r\n");
        } else {
            EXPECT_TRUE(planted.IsUntouched());
        }
    }
}

// The install records the saved copy under the run's parameter key (a product code's key with
// "PRODCODE") in the saved install record's view; the test reads it there and nowhere else.
TEST(ISEmulation, AReinstallCopyIsThereOnlyWhenTheRunsKeyRecordsAnExistingFolder)
{
    ScratchFolder copy("copy");
    const std::string runKey = "Software\\" + testbed::UniqueName("TlvrReinstall");
    const std::string otherKey = "Software\\" + testbed::UniqueName("TlvrOther");
    const REGSAM recordView = GetSavedInstallRecordView();
    const REGSAM otherView = testbed::OtherView(recordView);
    struct Case {
        const char* name;
        std::string key;    // empty: nothing written
        REGSAM view;
        std::string path;
        BOOL bExpected;
    };
    std::vector<Case> cases = {
        {"existing folder", runKey, recordView, copy.Path(), TRUE},
        {"missing folder", runKey, recordView, copy / "gone", FALSE},
        {"empty value", runKey, recordView, "", FALSE},
        {"no value", "", recordView, "", FALSE},
        {"longer than the reader's buffer", runKey, recordView, copy.Path() + "\\" + std::string(520, 'x'), FALSE},
        {"recorded under another product's key", otherKey, recordView, copy.Path(), FALSE},
    };
    if (otherView != recordView)
        cases.push_back({"recorded in the other registry view", runKey, otherView, copy.Path(), FALSE});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.key.empty()) {
            ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, c.key, c.view, "InstallPath", REG_SZ, c.path));
        }
        CSetupApp app;
        lstrcpyA(app.m_SetupParms.szParmsRegKey, runKey.c_str());
        EXPECT_EQ(app.TestIfReInstallEnabled(), c.bExpected);
        for (const std::string& key : {runKey, otherKey})
            for (REGSAM view : {recordView, otherView})
                testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, key, view);
    }
}

TEST(ISEmulation, ASetupProgramThatDidNotStartTheRunChoosesNoSourceFolder)
{
    // An InstallShield setup program runs, but it is no caller of this process.
    ScratchFolder folder("issrc");
    const std::string setup = folder / "SETUP.EXE";
    ASSERT_TRUE(testbed::CopyTestProgram("Macrovision.exe", setup));
    testbed::RunningProgram running;
    ASSERT_TRUE(running.Start(setup));
    struct Case {
        const char* name;
        const char* prodCode;
    };
    const Case cases[] = {{"with a product code", "{7E2D0001-0000-4000-8000-000000000001}"}, {"without one", ""}};
    for (const Case& c : cases) {
        testbed::ScopedRunLog log;
        CSetupApp app;
        app.m_SetupParms.csProdCode = c.prodCode;
        app.DetermineISSrcDirPath();
        EXPECT_TRUE(app.m_SetupParms.csISSrcDirPath.IsEmpty())
            << c.name << ": " << app.m_SetupParms.csISSrcDirPath.GetString();
        if (*c.prodCode != '\0') {
            EXPECT_TRUE(log.Contains("Passing over " + folder.Path())) << c.name;
        }
        EXPECT_FALSE(log.Contains("Adding ")) << c.name;
    }
    running.EndAndGetExitCode();
    testbed::RemoveTreeWhenFree(folder.Path());
}

// Run by the stand-in caller below as its child (the test program itself, named by the environment
// variable); skipped in any other run.
TEST(ISEmulationChild, SearchesTheSourceFolderOfItsCaller)
{
    char szOut[MAX_PATH] = {}, szProdCode[MAX_PATH] = {};
    if (GetEnvironmentVariableA("ISCALLER_CHILD_OUT", szOut, MAX_PATH) == 0)
        GTEST_SKIP() << "only run under the stand-in caller";
    GetEnvironmentVariableA("ISCALLER_CHILD_PRODCODE", szProdCode, MAX_PATH);
    CSetupApp app;
    app.m_SetupParms.csProdCode = szProdCode;
    app.DetermineISSrcDirPath();
    ASSERT_TRUE(testbed::WriteTextFile(szOut, app.m_SetupParms.csISSrcDirPath.GetString()));
}

TEST(ISEmulation, TheSetupProgramThatStartedTheRunGivesItsFolderUnlessItIsTheEnginesCopy)
{
    const std::string prodCode = "{7E2D0031-0000-4000-8000-000000000031}";
    struct Case {
        const char* name;
        std::string folderHint;
        bool bFound;
    };
    const Case cases[] = {
        {"the caller's own folder", "iscaller", true},
        {"the engine's copy in the product code's folder", "engine" + prodCode, false},
    };
    for (const Case& c : cases) {
        ScratchFolder caller(c.folderHint), work("out");
        ASSERT_TRUE(testbed::CopyTestProgram("ISCaller.exe", caller / "SETUP.EXE")) << c.name;
        char szSelf[MAX_PATH] = {};
        GetModuleFileNameA(NULL, szSelf, MAX_PATH);
        SetEnvironmentVariableA("ISCALLER_CHILD_OUT", (work / "folder.txt").c_str());
        SetEnvironmentVariableA("ISCALLER_CHILD_PRODCODE", prodCode.c_str());
        const long rc = testbed::RunProgram("\"" + (caller / "SETUP.EXE") + "\" -run \"" + szSelf +
                                                "\" -args \"--gtest_filter=ISEmulationChild.*\" -report \"" +
                                                (work / "report.txt") + "\"",
                                            120000, work.Path());
        SetEnvironmentVariableA("ISCALLER_CHILD_OUT", NULL);
        SetEnvironmentVariableA("ISCALLER_CHILD_PRODCODE", NULL);
        ASSERT_EQ(rc, 0) << c.name;
        std::string report, folder;
        ASSERT_TRUE(testbed::ReadTextFile(work / "report.txt", report)) << c.name;
        EXPECT_EQ(report.substr(0, 7), "exit=0\n") << c.name << ": the child's search failed: " << report;
        ASSERT_TRUE(testbed::ReadTextFile(work / "folder.txt", folder)) << c.name;
        EXPECT_EQ(folder, c.bFound ? caller.Path() : std::string()) << c.name;
        testbed::RemoveTreeWhenFree(caller.Path());
    }
}

TEST(ISEmulation, TheAddRemoveRefreshWaitsForTheInstallShieldEngineAtMostNineTests)
{
    ScratchFolder folder("isbew");
    const std::string engine = folder / "ISBEW64.EXE";
    ASSERT_TRUE(testbed::CopyTestProgram("Victim.exe", engine));
    struct Case {
        const char* name;
        bool bEngineRuns;
    };
    const Case cases[] = {{"engine ended", false}, {"engine still running", true}};
    for (const Case& c : cases) {
        testbed::RunningProgram running;
        if (c.bEngineRuns) {
            ASSERT_TRUE(running.Start(engine)) << c.name;
        }
        testbed::ScopedRunLog log;
        CSetupApp app;
        app.DoISRefreshARWindows();
        EXPECT_EQ(log.Contains("Timeout: IsProcessRunning"), c.bEngineRuns) << c.name;
        EXPECT_TRUE(log.Contains("CAddRmv::SendF5ToWindow")) << c.name << ": the refresh follows the wait";
        if (c.bEngineRuns) {
            EXPECT_TRUE(running.IsRunning()) << c.name << ": the engine is waited for, never ended";
        }
    }
    testbed::RemoveTreeWhenFree(folder.Path());
}
