// The program's side of the helper services against the real helper programs, installed from this
// test program's own resources into the system folder under their fixed names.
#include "foundation/files/CFileUtils.h"
#include "foundation/helpersvc/CYORServiceIF.h"
#include "foundation/helpersvc/HelperServiceClient.h"
#include "foundation/helpersvc/HelperServiceCodes.h"
#include "foundation/helpersvc/HelperServiceProtocol.h"
#include "foundation/registry/RegistryViews.h"
#include "foundation/core/ProgramVersion.h"

#include "testbed/HelperPrograms.h"
#include "testbed/FakeClock.h"
#include "testbed/RawRegistry.h"
#include "testbed/RunLog.h"
#include "testbed/TestBed.h"
#include "testbed/TestPrograms.h"
#include "testbed/TestServices.h"
#include "testbed/WaitScale.h"

#include <shlobj.h>

#include <cstdlib>

#include <gtest/gtest.h>

namespace {

const char kRunAsKey[] = "SOFTWARE\\Telvoric";

std::string RunAsValue(const char* name)
{
    std::string text;
    // A marker text tells a missing value from an empty one, so tests can check that nothing was
    // registered.
    if (!testbed::RawGetString(HKEY_LOCAL_MACHINE, kRunAsKey, GetProgramOwnView(), name, text))
        return "<missing>";
    return text;
}

// The tests share the real system folder, service names and registry values, so the services are
// removed on both sides of each test.
class HelperServices : public testing::Test {
protected:
    void SetUp() override { testbed::RemoveHelperServices(); }
    void TearDown() override { testbed::RemoveHelperServices(); }

    // Installs a build of the second-generation service with its version block and starts it.
    void InstallMpVersion(const std::string& build)
    {
        // The build name selects the version, but the copy always gets the name YORMPSrv.exe,
        // because the program side looks for that file in the system folder.
        ASSERT_TRUE(CopyFileA(testbed::HelperVersionProgramPath(build).c_str(), testbed::SystemHelperProgramPath("YORMPSrv.exe").c_str(), FALSE));
        ASSERT_EQ(testbed::RunProgram("\"" + testbed::SystemHelperProgramPath("YORMPSrv.exe") + "\" -install"), 0);
        ASSERT_TRUE(testbed::RawStartService("yormpservice"));
        // Tests count journal lines or call the load right after this, so the start must be
        // complete first.
        ASSERT_TRUE(testbed::WaitForJournalLine("YORMPSrv.exe", 0, "pipe: serving"));
    }
};

} // namespace

TEST(HelperServiceVersions, VersionTextsCompareAsFourNumbers)
{
    // The rows cover what a text comparison gets wrong (9 before 10, 236 after 99), missing parts
    // counted as zero, commas with blanks as separators, and an empty text that is older than
    // 0.0.0.1.
    struct Row {
        const char* first;
        const char* second;
        int sign;
    } rows[] = {
        {"7.9.0.0", "7.10.0.0", -1},
        {"7.236.1.1", "7.99.0.0", 1},
        {"7.236.1.1", "7.236.1.1", 0},
        {"7.236", "7.236.0.0", 0},
        {"7, 236, 1, 2", "7.236.1.1", 1},
        {"", "0.0.0.1", -1},
    };
    for (const Row& row : rows) {
        int result = CompareVersionTexts(row.first, row.second);
        // Only the sign is part of the contract. The expression turns a result such as 5 into 1 -
        // 0 = 1 and one such as -5 into 0 - 1 = -1.
        EXPECT_EQ((result > 0) - (result < 0), row.sign) << row.first << " vs " << row.second;
    }
}

TEST_F(HelperServices, RunAsLoggedOnUserInstallsTheServiceWhenMissingAndItStartsTheProgram)
{
    testbed::ScratchFolder folder("runas");
    const std::string prompt = folder / "RebootPrompt.exe";
    ASSERT_TRUE(CopyFileA(testbed::HelperProgramPath("RebootPrompt.exe").c_str(), prompt.c_str(), FALSE));

    // The fixture has removed the services, so this one call has to install the service, register
    // the command and send the request.
    EXPECT_TRUE(CFileUtils().RunAsLoggedOnUser(prompt.c_str(), "closeal3", 0));

    EXPECT_TRUE(testbed::RawServiceExists("yorservice"));
    std::string imagePath, displayName;
    ASSERT_TRUE(testbed::RawServiceConfig("yorservice", imagePath, displayName));
    // The program comes from the resources and lands in the system folder; its registered path is
    // quoted.
    EXPECT_EQ(imagePath, "\"" + testbed::SystemHelperProgramPath("YORSrv.exe") + "\"");
    EXPECT_EQ(RunAsValue("RunAsLoggedOnUser_cmd"), prompt);
    EXPECT_EQ(RunAsValue("RunAsLoggedOnUser_arg"), "  closeal3");
    // The working folder is not a parameter; it is taken from the program's path.
    EXPECT_EQ(RunAsValue("RunAsLoggedOnUser_dir"), folder.Path());
    EXPECT_TRUE(testbed::WaitForJournalLine("YORSrv.exe", 0, "request c from"));
    // The prompt's own journal shows that the registered program really ran, not just that the
    // request arrived.
    EXPECT_TRUE(testbed::WaitForJournalLine("RebootPrompt.exe", 0, "closeal3: asked"));
}

TEST_F(HelperServices, RunAsLoggedOnUserValuesOfAProgramWithoutFolder)
{
    // The clock records the pauses instead of spending them, which lets the total be compared
    // below.
    testbed::FakeClock clock;
    ASSERT_TRUE(CFileUtils().RunAsLoggedOnUser("x.exe", "-a", 0));
    EXPECT_EQ(RunAsValue("RunAsLoggedOnUser_cmd"), "x.exe");
    EXPECT_EQ(RunAsValue("RunAsLoggedOnUser_arg"), "  -a");
    EXPECT_EQ(RunAsValue("RunAsLoggedOnUser_dir"), "x.exe");
    // The total must match exactly, so any further wait made on this clock would fail the test.
    EXPECT_EQ(clock.SleptMs(), HELPER_REQUEST_PAUSE_MS);
}

// The service quotes the path itself: a double quote inside would turn one program path into a
// command line of the caller's making. Such a text is refused before the service is even looked for.
TEST_F(HelperServices, RunAsLoggedOnUserRefusesAProgramTextWithInnerQuotesOrNoPath)
{
    // Quotes are refused in the middle, at the end of a path and before its last part. A text with
    // nothing between its quotes counts as no path, just like an empty or null one.
    struct Row {
        const char* name;
        const char* exe;
    } rows[] = {
        {"quote inside a quoted path", "\"C:\\a\" \"C:\\b.exe\""},
        {"quote closing a path early", "C:\\x.exe\" -evil"},
        {"quote opening a path late", "C:\\x \"y.exe"},
        {"only quotes", "\"\""},
        {"empty", ""},
        {"no text", nullptr},
    };
    for (const Row& row : rows) {
        // A new log for each row, so that a message from an earlier row cannot satisfy the check.
        testbed::ScopedRunLog log;
        EXPECT_FALSE(CFileUtils().RunAsLoggedOnUser(row.exe, "-a", 0)) << row.name;
        EXPECT_TRUE(log.Contains("[***FAILURE***]: Invalid pszExeName")) << row.name;
        // The return value alone is not enough: a refused text must leave no command in the
        // registry for a later request to start, and no service installed.
        EXPECT_EQ(RunAsValue("RunAsLoggedOnUser_cmd"), "<missing>") << row.name;
        EXPECT_FALSE(testbed::RawServiceExists("yorservice")) << row.name;
    }
}

TEST_F(HelperServices, APipeServedByAnotherProcessGetsNoRequest)
{
    // A process that took the pipe name before the service: the program must not take it for
    // the service, however long it waits.
    HANDLE squatter = CreateNamedPipeA(HELPER_PIPE_YORCHANNEL, PIPE_ACCESS_DUPLEX | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                       PIPE_TYPE_MESSAGE, 1, 0, 1024, 0, nullptr);
    // With the first-instance flag, success also proves that no service from an earlier test still
    // holds the name.
    ASSERT_NE(squatter, INVALID_HANDLE_VALUE);
    testbed::ScopedRunLog log;

    EXPECT_FALSE(CFileUtils().RunAsLoggedOnUser("C:\\x.exe", "", 0));

    // The name is released before the checks, so the pipe is gone whatever they find.
    CloseHandle(squatter);
    // The client looks at who serves the pipe before it sends anything. A foreign server is logged
    // and then ends in the same failure as a pipe that could not be opened.
    EXPECT_TRUE(log.Contains("is no helper service"));
    EXPECT_TRUE(log.Contains("[***FAILURE***]: Failed CreateFile"));
    // No command may stay registered after a request that was never delivered.
    EXPECT_EQ(RunAsValue("RunAsLoggedOnUser_cmd"), "<missing>");
}

TEST_F(HelperServices, AServiceThatFindsItsPipeNameTakenServesNothing)
{
    // A process that took the pipe name before the service started, open to further instances:
    // the service must not add an instance of its own behind it.
    HANDLE squatter = CreateNamedPipeA(HELPER_PIPE_YORCHANNEL, PIPE_ACCESS_DUPLEX, PIPE_TYPE_MESSAGE,
                                       PIPE_UNLIMITED_INSTANCES, 0, 1024, 0, nullptr);
    // This pipe allows unlimited instances, so its limit would not stop the service from adding
    // one. The service itself has to insist on being first.
    ASSERT_NE(squatter, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(CopyFileA(testbed::HelperProgramPath("YORSrv.exe").c_str(), testbed::SystemHelperProgramPath("YORSrv.exe").c_str(), FALSE));
    ASSERT_EQ(testbed::RunProgram("\"" + testbed::SystemHelperProgramPath("YORSrv.exe") + "\" -install"), 0);
    ASSERT_TRUE(testbed::RawStartService("yorservice"));

    // The line marks the end of the service's attempt; counting instances before it could be too
    // early.
    EXPECT_TRUE(testbed::WaitForJournalLine("YORSrv.exe", 0, "not created"));
    DWORD instances = 0;
    // The count covers all instances under the name, and the test's own is one of them, so exactly
    // 1 means that the service added none.
    ASSERT_TRUE(GetNamedPipeHandleStateA(squatter, nullptr, &instances, nullptr, nullptr, nullptr, 0));
    EXPECT_EQ(instances, 1u) << "the service created an instance of a pipe it does not own";
    // The whole journal is searched, since the service must not have reported serving at any
    // point.
    for (const std::string& line : testbed::HelperJournal("YORSrv.exe"))
        EXPECT_EQ(line.find("pipe: serving"), std::string::npos) << line;
    CloseHandle(squatter);
}

TEST_F(HelperServices, RunAsLoggedOnUserStartsTheProgramWithTheUsersEnvironment)
{
    // A variable of the user's that the service's own environment (made when it started) lacks.
    const std::string variable = testbed::UniqueName("TLVRUSERENV");
    // Variables under this key go into environments built for the user later; processes that are
    // already running keep the one they have. So the name can only reach the program through a
    // newly made user environment.
    ASSERT_TRUE(testbed::RawSetValue(HKEY_CURRENT_USER, "Environment", 0, variable, REG_SZ, "user"));
    testbed::ScratchFolder folder("userenv");
    const std::string output = folder / "env.txt";
    testbed::FakeClock clock;

    // cmd.exe writes the environment it was given to the file, which makes it readable for the
    // test.
    EXPECT_TRUE(CFileUtils().RunAsLoggedOnUser((testbed::SystemFolderName() + "\\cmd.exe").c_str(),
                                               ("/c set > " + output).c_str(), 0));

    ASSERT_TRUE(testbed::WaitForJournalLine("YORSrv.exe", 0, "c: started"));
    // The output is complete once the started program has ended ("c: started <pid>: ...").
    DWORD pid = 0;
    // The number starts 11 characters after the match, the length of "c: started ", and strtoul
    // stops at the colon behind it. With several such lines the last one counts.
    for (const std::string& line : testbed::HelperJournal("YORSrv.exe"))
        if (line.find("c: started ") != std::string::npos)
            pid = strtoul(line.c_str() + line.find("c: started ") + 11, nullptr, 10);
    HANDLE hStarted = OpenProcess(SYNCHRONIZE, FALSE, pid);
    // No handle usually means that the program has already ended, so there is nothing to wait for
    // and the file can be read at once.
    if (hStarted != NULL) {
        // This waits in real time with a scaled limit, because the started program does not run on
        // the fake clock.
        EXPECT_EQ(WaitForSingleObject(hStarted, testbed::ScaledWait(30000)), WAIT_OBJECT_0) << "the started program did not end";
        CloseHandle(hStarted);
    }
    std::string text;
    EXPECT_TRUE(testbed::ReadTextFile(output, text));
    EXPECT_NE(text.find(variable + "=user"), std::string::npos) << "what the program saw: " << text;
    // The variable is in the real user's settings, so it has to be taken out again.
    testbed::RawDeleteValue(HKEY_CURRENT_USER, "Environment", 0, variable);
}

TEST_F(HelperServices, EndpointRequestRemovesOnlyTheEndpointsOfTheWholeDeviceId)
{
    const std::string device = "FUNC_01&VEN_7E2D&DEV_" + testbed::UniqueProgramName("D");
    const std::string root = std::string(MMDEVICES_AUDIO_KEY);
    // All three paths contain the device id as a piece of text. Only the first has it as a whole
    // part between backslashes; the second continues with "0" and the third begins with "X", so a
    // plain substring search would remove too much.
    struct Row {
        const char* name;
        std::string key;
        const char* endpoint;
        std::string path;
        bool removed;
    } rows[] = {
        {"the device", root + "Render\\{" + testbed::UniqueName("ep") + "}", "Speakers",
         "{1}.HDAUDIO\\" + device + "\\4&1", true},
        {"a longer id", root + "Render\\{" + testbed::UniqueName("ep") + "}", "Speakers",
         "{1}.HDAUDIO\\" + device + "0\\4&1", false},
        {"an id ending in it", root + "Capture\\{" + testbed::UniqueName("ep") + "}", "Microphone",
         "{1}.HDAUDIO\\X" + device + "\\4&1", false},
    };
    for (const Row& row : rows) {
        ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, row.key + "\\Properties", KEY_WOW64_64KEY,
                                         MMDEVICE_NAME_PROPERTY, REG_SZ, row.endpoint));
        ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, row.key + "\\Properties", KEY_WOW64_64KEY,
                                         MMDEVICE_PATH_PROPERTY, REG_SZ, row.path));
    }
    // The service is running before the clock stands still: the start's own waits run on the clock.
    CYORServiceIF().LoadYORService(0, YOR_SERVICE_TYPE_YOR);
    // The pipe has to be served before the clock is replaced, so that the request below finds a
    // service that is ready.
    ASSERT_TRUE(testbed::WaitForJournalLine("YORSrv.exe", 0, "pipe: serving"));
    testbed::FakeClock clock;

    EXPECT_TRUE(CYORServiceIF().DeleteMMDeviceSpkrMic(device.c_str()));

    // The line comes after the removal, so the registry is checked in its final state.
    EXPECT_TRUE(testbed::WaitForJournalLine("YORSrv.exe", 0, "endpoints removed"));
    for (const Row& row : rows) {
        EXPECT_EQ(testbed::RawKeyExists(HKEY_LOCAL_MACHINE, row.key, KEY_WOW64_64KEY), !row.removed) << row.name;
        // Rows that rightly survived are deleted here too, so no made-up endpoints stay in the
        // registry.
        testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, row.key, KEY_WOW64_64KEY);
    }
}

TEST_F(HelperServices, RollbackCleanUpRunsOnAFreshServiceEveryTime)
{
    const std::string folder = testbed::WindowsFolder() + "\\" + HELPER_ROLLBACK_FOLDER;
    SHCreateDirectoryExA(nullptr, folder.c_str(), nullptr);
    ASSERT_TRUE(testbed::WriteTextFile(folder + "\\old.inf", "x"));
    CFileUtils utils;

    EXPECT_TRUE(utils.DeleteRollbackFilesUsingYORSrv2());
    EXPECT_TRUE(testbed::WaitForJournalLine("YORSrv2.exe", 0, "d: deleted 1 files"));
    EXPECT_FALSE(testbed::FileExists(folder + "\\old.inf"));
    // The process id is kept to tell the second run's process from this one.
    DWORD firstPid = testbed::RawServicePid("yorservice2");

    // Both runs write to the same journal; only lines after this position belong to the second
    // call.
    size_t before = testbed::HelperJournal("YORSrv2.exe").size();
    EXPECT_TRUE(utils.DeleteRollbackFilesUsingYORSrv2());
    // The second call removes the installed service before it sends its request, rather than
    // reusing the running one.
    EXPECT_TRUE(testbed::WaitForJournalLine("YORSrv2.exe", before, "remove: yorservice2 removed"));
    // The folder is already empty, which is no failure: the request runs and reports 0 files.
    EXPECT_TRUE(testbed::WaitForJournalLine("YORSrv2.exe", before, "d: deleted 0 files"));
    // A different process id shows that the second request was served by a new process.
    EXPECT_NE(testbed::RawServicePid("yorservice2"), firstPid);
    testbed::RemoveTree(folder);
}

TEST_F(HelperServices, UnloadsRemoveServiceProgramAndValues)
{
    // As in the program, the deletion can end a service process that is still on its way out.
    testbed::RealToolhelp toolhelp;
    CFileUtils utils;
    // These two calls bring both services, their program files and the registry values into being,
    // so the unloads have something to remove.
    ASSERT_TRUE(utils.RunAsLoggedOnUser("C:\\x.exe", "", 0));
    ASSERT_TRUE(utils.DeleteRollbackFilesUsingYORSrv2());
    // Installing and reaching the services waits in real time (a loaded machine needs it); only
    // the unloads' pauses are skipped.
    testbed::FakeClock clock;

    utils.UnloadYORService();
    utils.UnloadYORService2();

    // State 0 stands for a service that is no longer registered. Windows drops a deleted service
    // only once its last handle is closed, so the test waits instead of looking once.
    EXPECT_TRUE(testbed::WaitForServiceState("yorservice", 0)) << "yorservice still registered";
    EXPECT_TRUE(testbed::WaitForServiceState("yorservice2", 0)) << "yorservice2 still registered";
    // A program file can be deleted only after its process has ended, so this also shows that the
    // service process is gone.
    EXPECT_FALSE(testbed::FileExists(testbed::SystemHelperProgramPath("YORSrv.exe")));
    EXPECT_FALSE(testbed::FileExists(testbed::SystemHelperProgramPath("YORSrv2.exe")));
    EXPECT_EQ(RunAsValue("RunAsLoggedOnUser_cmd"), "<missing>");
    EXPECT_EQ(RunAsValue("RunAsLoggedOnUser_dir"), "<missing>");
    // Registry key names ignore case, so this is the key of "yorservice2".
    EXPECT_FALSE(testbed::RawKeyExists(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\YORService2", 0));
}

TEST_F(HelperServices, LoadReplacesOnlyAnOlderInstalledServiceComparingFourNumbers)
{
    struct Row {
        const char* build;
        const char* versionAfter;
    } rows[] = {
        // "7.99" sorts after "7.236" as text, but is the older version.
        {"YORMPSrv_7_99_0_0.exe", YOR_VERSION_TEXT},
        // "7.1000" sorts before "7.236" as text, but is the newer one: it stays.
        {"YORMPSrv_7_1000_0_0.exe", "7.1000.0.0"},
        {"YORMPSrv.exe", YOR_VERSION_TEXT},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.build);
        // The fixture cleans up once per test, not per row; without this call a row would start
        // with the service of the row before.
        testbed::RemoveHelperServices();
        // The build without a version in its name comes from the ordinary helper programs and has
        // the program's own version. It is the case of equal versions, where nothing should be
        // replaced.
        if (std::string(row.build) == "YORMPSrv.exe") {
            ASSERT_TRUE(CopyFileA(testbed::HelperProgramPath(row.build).c_str(), testbed::SystemHelperProgramPath("YORMPSrv.exe").c_str(), FALSE));
            ASSERT_EQ(testbed::RunProgram("\"" + testbed::SystemHelperProgramPath("YORMPSrv.exe") + "\" -install"), 0);
            ASSERT_TRUE(testbed::RawStartService("yormpservice"));
            ASSERT_TRUE(testbed::WaitForJournalLine("YORMPSrv.exe", 0, "pipe: serving"));
        } else {
            InstallMpVersion(row.build);
        }
        // The preparation above has already written an "install:" line. Counting from here leaves
        // only what the load itself does.
        size_t before = testbed::HelperJournal("YORMPSrv.exe").size();

        CYORServiceIF().LoadYORService(0, YOR_SERVICE_TYPE_MP);

        EXPECT_EQ(testbed::FileVersionText(testbed::SystemHelperProgramPath("YORMPSrv.exe")), row.versionAfter);
        EXPECT_TRUE(testbed::WaitForServiceState("yormpservice", SERVICE_RUNNING));
        // A wait of 0 looks just once. The load has returned and the service is running, so an
        // install line would already be there, and the rows that expect none cost no time.
        bool reinstalled = testbed::WaitForJournalLine("YORMPSrv.exe", before, "install:", 0);
        // The file version cannot show a needless reinstall of an equal version, but the journal
        // can.
        EXPECT_EQ(reinstalled, std::string(row.build) == "YORMPSrv_7_99_0_0.exe");
    }
}

TEST_F(HelperServices, LoadComparesVersionsWithoutTheCarriedProgramsNameInTheSharedTemporaryFolder)
{
    // Someone took the carried program's name in the temporary folder first (as a folder, so that
    // nothing can be written there): the comparison must not depend on that name.
    char szTemp[MAX_PATH];
    ASSERT_GT(GetTempPathA(MAX_PATH, szTemp), 0u);
    // GetTempPath returns a path that ends with a backslash, so none is added.
    const std::string planted = std::string(szTemp) + "YORMPSrv.exe";
    // A folder left by an earlier run serves just as well, so "already exists" is accepted.
    ASSERT_TRUE(CreateDirectoryA(planted.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
    // A file inside keeps the folder from being removed as an empty one, and shows afterwards
    // whether it was touched.
    ASSERT_TRUE(testbed::WriteTextFile(planted + "\\planted.txt", "planted"));
    // An older version is installed so that the load has to compare and then replace; with an
    // equal one a failed comparison might go unnoticed.
    InstallMpVersion("YORMPSrv_7_99_0_0.exe");

    testbed::ScopedRunLog log;
    CYORServiceIF().LoadYORService(0, YOR_SERVICE_TYPE_MP);

    EXPECT_EQ(testbed::FileVersionText(testbed::SystemHelperProgramPath("YORMPSrv.exe")), YOR_VERSION_TEXT) << "the older service was replaced";
    EXPECT_FALSE(log.Contains("Failed ExtractFromRCFile"));
    // The load must also leave alone what it finds under that name.
    EXPECT_TRUE(testbed::FileExists(planted + "\\planted.txt"));
    testbed::RemoveTree(planted);
}

TEST_F(HelperServices, LoadInstallsNothingWhenTheInstalledVersionCannotBeRead)
{
    ASSERT_TRUE(CFileUtils().RunAsLoggedOnUser("C:\\x.exe", "", 0));  // "yorservice" now serves the pipe

    CYORServiceIF().LoadYORService(0, YOR_SERVICE_TYPE_MP);

    // The fixture removed yormpservice and its program, so there is no version to compare with
    // although a service answers. The load must then leave both service and file absent instead of
    // installing over something unknown.
    EXPECT_FALSE(testbed::RawServiceExists("yormpservice"));
    EXPECT_FALSE(testbed::FileExists(testbed::SystemHelperProgramPath("YORMPSrv.exe")));
}

TEST_F(HelperServices, LoadInstallsAMissingServiceAndUnloadRemovesIt)
{
    CYORServiceIF service;
    service.LoadYORService(0, YOR_SERVICE_TYPE_MP);
    EXPECT_TRUE(testbed::WaitForServiceState("yormpservice", SERVICE_RUNNING));
    EXPECT_EQ(testbed::FileVersionText(testbed::SystemHelperProgramPath("YORMPSrv.exe")), YOR_VERSION_TEXT);

    service.UnloadYORService(YOR_SERVICE_TYPE_MP);
    // Unlike the test of both unloads, this one does not wait: the service has to be gone by the
    // time the call returns.
    EXPECT_FALSE(testbed::RawServiceExists("yormpservice"));
    EXPECT_FALSE(testbed::FileExists(testbed::SystemHelperProgramPath("YORMPSrv.exe")));
}

TEST_F(HelperServices, SpeakerAndMicrophoneRequestLoadsTheServiceOnceAndLogsTheEndpoints)
{
    const std::string device = "FUNC_01&VEN_7E2D&DEV_" + testbed::UniqueProgramName("D");
    const std::string render = std::string(MMDEVICES_AUDIO_KEY) + "Render\\{" + testbed::UniqueName("ep") + "}";
    const std::string capture = std::string(MMDEVICES_AUDIO_KEY) + "Capture\\{" + testbed::UniqueName("ep") + "}";
    const std::pair<std::string, const char*> endpoints[] = {{render, "Speakers"}, {capture, "Microphone"}};
    for (const auto& endpoint : endpoints) {
        ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, endpoint.first + "\\Properties", KEY_WOW64_64KEY,
                                         MMDEVICE_NAME_PROPERTY, REG_SZ, endpoint.second));
        ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, endpoint.first + "\\Properties", KEY_WOW64_64KEY,
                                         MMDEVICE_PATH_PROPERTY, REG_SZ, "{1}.HDAUDIO\\" + device + "\\4&1"));
    }
    testbed::ScopedRunLog log;
    CYORServiceIF service;

    // No service is installed yet, so this first call also has to load it, in real time.
    EXPECT_TRUE(service.DeleteMMDeviceSpkrMic(device.c_str()));

    std::vector<std::string> texts = log.Texts();
    // Gives the position of the first log line that contains the text, or -1 if there is none.
    // Positions are compared below to check the order of the messages.
    auto at = [&](const std::string& needle) {
        for (size_t i = 0; i < texts.size(); ++i)
            if (texts[i].find(needle) != std::string::npos)
                return static_cast<int>(i);
        return -1;
    };
    int before = at("Before");
    int after = at("After");
    int found = at("CYORServiceIF::FindMMDevicesRegKey: Speakers = ");
    // A missing "Before" gives -1, which would make the comparisons below meaningless, so the test
    // stops here.
    ASSERT_GE(before, 0);
    ASSERT_GT(after, before);
    // The first Speakers line has to fall between the two marks, in the listing made ahead of the
    // request.
    EXPECT_GT(found, before);
    EXPECT_LT(found, after) << "the endpoint is still there after the request";
    EXPECT_FALSE(testbed::RawKeyExists(HKEY_LOCAL_MACHINE, render, KEY_WOW64_64KEY));
    EXPECT_FALSE(testbed::RawKeyExists(HKEY_LOCAL_MACHINE, capture, KEY_WOW64_64KEY));

    // The clock is replaced only now, so the total below holds the second call's pauses and none
    // of the installation's.
    testbed::FakeClock clock;
    // The endpoints are already gone, yet the call succeeds: finding nothing to remove is no
    // failure.
    EXPECT_TRUE(service.DeleteMMDeviceSpkrMic(device.c_str()));
    std::vector<std::string> journal = testbed::HelperJournal("YORSrv.exe");
    int installs = 0;
    for (const std::string& line : journal)
        installs += line.find("install: yorservice") != std::string::npos;
    // One install line over both calls means that the second used the service already loaded.
    EXPECT_EQ(installs, 1);
    EXPECT_EQ(clock.SleptMs(), HELPER_ENDPOINT_REQUEST_PAUSE_MS);
    // Blanks are not allowed in a device id, so this text is refused.
    EXPECT_FALSE(service.DeleteMMDeviceSpkrMic("HDAUDIO\\X & del"));
}

TEST_F(HelperServices, CompanionApplicationsAreFoundUnderProgramFiles)
{
    DWORD type = 0;
    std::string programFiles;
    // The 64-bit view gives the native Program Files folder; a 32-bit program would otherwise read
    // the path of the x86 one.
    ASSERT_TRUE(testbed::RawGetValue(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion", KEY_WOW64_64KEY,
                                     "ProgramFilesDir", type, programFiles));
    // The value is read as raw data that can include its terminating zero, which would end up in
    // the middle of the paths built below. Without a zero, substr keeps the whole text.
    programFiles = programFiles.substr(0, programFiles.find('\0'));
    const std::string eddyFolder = programFiles + "\\TELVORIC\\Eddy";
    // Only a newly created folder is accepted. If one is already there the test stops, so the
    // clean-up below never deletes an existing installation.
    ASSERT_EQ(SHCreateDirectoryExA(nullptr, eddyFolder.c_str(), nullptr), ERROR_SUCCESS);
    // A file of one letter is enough, because the check asks whether the program is there and does
    // not run it.
    ASSERT_TRUE(testbed::WriteTextFile(eddyFolder + "\\Eddy.exe", "x"));
    CFileUtils utils;

    EXPECT_TRUE(utils.IsTLVRAddOnAppInstalled(TLVR_ADDON_EDDY));
    EXPECT_FALSE(utils.IsTLVRAddOnAppInstalled(TLVR_ADDON_AL3));
    EXPECT_FALSE(utils.IsTLVRAddOnAppInstalled(2));
    testbed::RemoveTree(eddyFolder);
    // RemoveDirectory deletes only an empty folder, so the parent stays if it holds anything else.
    RemoveDirectoryA((programFiles + "\\TELVORIC").c_str());
}

TEST_F(HelperServices, CloseAl3RunsTheRestartPromptFromTheProgramsResources)
{
    // The test does not copy the prompt anywhere itself; the call has to put it into the system
    // folder before it registers and requests it.
    EXPECT_TRUE(CFileUtils().CloseAL3FromYORSrv());

    // The version shows that the file is the one carried by this program, not some other file
    // under the same name.
    EXPECT_EQ(testbed::FileVersionText(testbed::SystemHelperProgramPath("RebootPrompt.exe")), YOR_VERSION_TEXT);
    EXPECT_EQ(RunAsValue("RunAsLoggedOnUser_cmd"), testbed::SystemHelperProgramPath("RebootPrompt.exe"));
    EXPECT_EQ(RunAsValue("RunAsLoggedOnUser_arg"), "  closeal3");
    EXPECT_TRUE(testbed::WaitForJournalLine("RebootPrompt.exe", 0, "closeal3: asked"));
}
