// Logger::Init, BuildLogFilePath and CopyLogFile: where a run's log file goes, what the set-up
// takes from the run's settings, and the copy at the end.
#include "foundation/log/LogSetup.h"
#include "foundation/log/Logger.h"
#include "foundation/setup/SetupParms.h"

#include "foundation/files/AdminOnlyFolder.h"
#include "testbed/FileLinks.h"
#include "testbed/RunLog.h"
#include "testbed/SharedStateLock.h"
#include "testbed/TestBed.h"
#include "testbed/TestInCopy.h"

#include <gtest/gtest.h>

#include <shlobj.h>

#include <string>

namespace {

std::string ProgramData()
{
    // Starts as an empty string, so a failed call yields an empty folder name instead of random
    // bytes.
    char szFolder[MAX_PATH] = "";
    SHGetFolderPathA(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, szFolder);
    return szFolder;
}

// The log name the test hands its copy of this program (LoggerInit.NameGoesIntoTheProgramFolder...).
const char kCopyLogNameVariable[] = "TESTBED_LOGSETUP_COPY_LOG";

// Gives "b" for "C:\a\b". Without a backslash rfind gives npos, npos + 1 wraps to 0 and the whole
// text comes back; a closing backslash gives an empty name.
std::string LastName(const std::string& folder) { return folder.substr(folder.rfind('\\') + 1); }
// Gives "C:\a" for "C:\a\b", and the whole text when there is no backslash.
std::string Parent(const std::string& folder) { return folder.substr(0, folder.rfind('\\')); }

std::string Content(const std::string& path)
{
    // Whether the read worked is not passed on, so a comparison with known text is what shows that
    // the file was really there.
    std::string text;
    testbed::ReadTextFile(path, text);
    return text;
}

// Removes a log file and the folders above it up to (not including) the stop folder, as far as
// they are empty.
void RemoveLogAndEmptyFolders(const std::string& path, const std::string& stop)
{
    // DeleteFileA refuses a read-only file, and some tests make the log read-only on purpose.
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(path.c_str());
    // For C:\ProgramData\YOR\InstallerLogs\x.log with the stop folder C:\ProgramData this tries
    // InstallerLogs, then YOR, and ends because the next folder is no longer than the stop.
    // RemoveDirectoryA fails on a folder with content, so logs of others stay.
    for (std::string folder = Parent(path); folder.size() > stop.size() && folder.find(stop) == 0; folder = Parent(folder))
        RemoveDirectoryA(folder.c_str());
}

// Logging switched on for the test (the ProgramData and detail answers depend on it).
struct LoggingOn {
    LoggingOn() { EnableLogging(); }
    // Switches logging off instead of restoring what was there before, so an inner object of this
    // type would end logging for the outer one.
    ~LoggingOn() { DisableLogging(); }
};

// The six BOOLs look alike to the compiler, so a swap goes unnoticed: install, ProgramData, root,
// started by RQI, 32-to-64, detail.
LOG_INIT_PARMS Parms(BOOL bInstall, BOOL bCommonAppData, BOOL bRoot, BOOL bFromRQI, BOOL b32To64, BOOL bDetail)
{
    LOG_INIT_PARMS parms;
    parms.bInstallMode = bInstall;
    parms.bCommonAppDataLog = bCommonAppData;
    parms.bRootInstance = bRoot;
    parms.bFromRQI = bFromRQI;
    parms.b32To64Mode = b32To64;
    parms.bDetailLog = bDetail;
    return parms;
}

} // namespace

TEST(LoggerInit, TakesModeDetailAndTwoLevelFlagFromTheSettings)
{
    struct Case {
        const char* name;
        LOG_INIT_PARMS parms;
        DWORD mode;
        BOOL detail;
        BOOL twoLevel;
    };
    // The two-level flag needs both 32TO64 and FROM_RQI. Either of them by itself gives FALSE, and
    // the last row, with both, gives TRUE; mode and detail are taken over directly.
    const Case cases[] = {
        {"install, detail", Parms(TRUE, FALSE, TRUE, FALSE, FALSE, TRUE), LOG_MODE_INSTALL, TRUE, FALSE},
        {"uninstall, summary", Parms(FALSE, FALSE, FALSE, FALSE, FALSE, FALSE), LOG_MODE_UNINSTALL, FALSE, FALSE},
        {"32TO64 alone", Parms(TRUE, FALSE, FALSE, FALSE, TRUE, TRUE), LOG_MODE_INSTALL, TRUE, FALSE},
        {"FROM_RQI alone", Parms(TRUE, FALSE, FALSE, TRUE, FALSE, TRUE), LOG_MODE_INSTALL, TRUE, FALSE},
        {"32TO64 and FROM_RQI", Parms(FALSE, FALSE, FALSE, TRUE, TRUE, TRUE), LOG_MODE_UNINSTALL, TRUE, TRUE},
    };
    LoggingOn on;
    for (const Case& c : cases) {
        Logger log;
        log.Init(nullptr, c.parms);
        EXPECT_EQ(c.mode, log.GetMode()) << c.name;
        EXPECT_EQ(c.detail, log.IsDetailLogging()) << c.name;
        EXPECT_EQ(c.twoLevel, log.IsTwoLevel()) << c.name;
        // Without a name no file is set up.
        EXPECT_TRUE(log.GetLogPath().IsEmpty()) << c.name;
    }
}

// The program's folder is that of a copy of this test program in a scratch folder: the build folder
// may lie below a mount point, which Windows reports as a reparse point and the log refuses to be
// written through, while nothing such lies on the way to a scratch folder. The copy starts the log
// (LoggerInitInCopy below); this test finds what it left.
TEST(LoggerInit, NameGoesIntoTheProgramFolderAndStartsAnEmptyFile)
{
    testbed::ScratchFolder folder("logsetup");
    const std::string name = testbed::UniqueName("logsetup") + ".log";
    const std::string path = folder / name;
    // Content of an earlier run, which has to be gone afterwards.
    ASSERT_TRUE(testbed::WriteTextFile(path, "old run\r\n"));
    // A child process inherits the environment, so the copy of the program can read the name from
    // this variable.
    ASSERT_TRUE(SetEnvironmentVariableA(kCopyLogNameVariable, name.c_str()));
    std::string output;
    const bool bPassed =
        testbed::RunTestInCopy(folder.Path(), "LogSetupCopy.exe", "LoggerInitInCopy.DISABLED_StartsTheLogInItsFolder", output);
    // Cleared before the checks, so a failed assertion cannot leave the variable set for later
    // tests.
    SetEnvironmentVariableA(kCopyLogNameVariable, nullptr);
    EXPECT_TRUE(bPassed) << output;
    auto lines = testbed::ReadLogLines(path);
    // One line shows both halves: the old line was dropped and the new one reached the file. The
    // copy's output is shown if not.
    ASSERT_EQ(1u, lines.size()) << output;
    EXPECT_EQ("first line", testbed::LogText(lines[0]));
    testbed::RemoveTreeWhenFree(folder.Path());
}

// Run by the test above in its copy of this program: the log of the name it is given starts empty in
// the copy's folder and takes one line.
TEST(LoggerInitInCopy, DISABLED_StartsTheLogInItsFolder)
{
    char szName[MAX_PATH] = "";
    // Without the variable there is no log name to test with. The DISABLED_ prefix keeps this test
    // out of a normal run, where the variable is not set.
    ASSERT_NE(0u, GetEnvironmentVariableA(kCopyLogNameVariable, szName, MAX_PATH));
    char szSelf[MAX_PATH] = "";
    ASSERT_NE(0u, GetModuleFileNameA(nullptr, szSelf, MAX_PATH));
    // Worked out from where this copy of the program lies, independently of the path the Logger
    // builds.
    const std::string path = Parent(szSelf) + "\\" + szName;
    LoggingOn on;
    Logger log;
    log.Init(szName, Parms(TRUE, FALSE, TRUE, FALSE, FALSE, TRUE));
    EXPECT_STREQ(path.c_str(), log.GetLogPath().GetString());
    EXPECT_FALSE(log.IsCommonAppDataLog());
    // Checked before the first write, so it is Init that has to empty the file.
    EXPECT_EQ("", Content(path));
    log.Write("first line");
    // The test that started this process reads the file after it ends, so the line has to be on
    // disk by then.
    log.Flush(TRUE);
}

TEST(LoggerInit, NameWithAColonIsTheFullPathInBothPlacements)
{
    testbed::ScratchFolder dir("logsetup");
    LoggingOn on;
    for (BOOL bCommonAppData : {FALSE, TRUE}) {
        // A name for each pass, so the second does not meet the file that the first one used.
        const std::string path = dir / (bCommonAppData ? "pd.log" : "pf.log");
        ASSERT_TRUE(testbed::WriteTextFile(path, "old"));
        Logger log;
        log.Init(path.c_str(), Parms(FALSE, bCommonAppData, FALSE, TRUE, FALSE, TRUE));
        // The colon of the drive marks a full path, so neither the program's folder nor the
        // ProgramData folder is put in front of it, although the placement flag is still kept as
        // given.
        EXPECT_STREQ(path.c_str(), log.GetLogPath().GetString()) << bCommonAppData;
        EXPECT_EQ(bCommonAppData, log.IsCommonAppDataLog());
        EXPECT_EQ("", Content(path)) << bCommonAppData;
    }
}

TEST(LoggerInit, ProgramDataPlacementByInstanceAndStart)
{
    // These tests create, rename and delete the shared ProgramData\YOR tree, so two of them at
    // once would destroy each other's folders.
    testbed::SharedStateLock lock("ProgramDataLogs");
    const std::string programData = ProgramData();
    ASSERT_FALSE(programData.empty());
    const std::string exeFolder = testbed::ExeFolder();
    const std::string name = testbed::UniqueName("logsetup") + ".log";
    struct Case {
        const char* what;
        LOG_INIT_PARMS parms;
        std::string path;
    };
    // An install root that the co-installer did not start logs directly in InstallerLogs. The
    // other cases add the name of the program's folder, and 32TO64 together with FROM_RQI adds its
    // parent too: a program in C:\a\b then logs under "a\b". The mode picks InstallerLogs or
    // UninstallerLogs.
    const Case cases[] = {
        {"install root", Parms(TRUE, TRUE, TRUE, FALSE, FALSE, TRUE),
         programData + "\\YOR\\InstallerLogs\\" + name},
        {"uninstall child", Parms(FALSE, TRUE, FALSE, FALSE, FALSE, TRUE),
         programData + "\\YOR\\UninstallerLogs\\" + LastName(exeFolder) + "\\" + name},
        {"install root started by the co-installer", Parms(TRUE, TRUE, TRUE, TRUE, FALSE, FALSE),
         programData + "\\YOR\\InstallerLogs\\" + LastName(exeFolder) + "\\" + name},
        {"32TO64 started by the co-installer", Parms(FALSE, TRUE, FALSE, TRUE, TRUE, TRUE),
         programData + "\\YOR\\UninstallerLogs\\" + LastName(Parent(exeFolder)) + "\\" + LastName(exeFolder) + "\\" + name},
    };
    LoggingOn on;
    for (const Case& c : cases) {
        Logger log;
        log.Init(name.c_str(), c.parms);
        EXPECT_STREQ(c.path.c_str(), log.GetLogPath().GetString()) << c.what;
        EXPECT_TRUE(log.IsCommonAppDataLog()) << c.what;
        EXPECT_TRUE(testbed::FileExists(c.path)) << c.what;
        log.Write("written");
        // Pushes the line out to the file before it is read back through its own path.
        log.Flush(TRUE);
        EXPECT_EQ(1u, testbed::ReadLogLines(c.path).size()) << c.what;
        Logger again;
        // A second set-up with the same settings has to find the same file and empty it, since the
        // line written above is in it.
        again.Init(name.c_str(), c.parms);
        EXPECT_EQ("", Content(c.path)) << c.what;
        // The stop is ProgramData itself, so YOR goes too once it is empty.
        RemoveLogAndEmptyFolders(c.path, programData);
    }
}

TEST(LoggerInit, ALinkOnTheWayToTheProgramDataLogIsNeverFollowed)
{
    testbed::SharedStateLock lock("ProgramDataLogs");
    const std::string root = ProgramData() + "\\YOR";
    const std::string logs = root + "\\InstallerLogs";
    testbed::ScratchFolder elsewhere("logsetup");
    // The result is not checked, because the folder may already be there.
    CreateDirectoryA(root.c_str(), nullptr);
    // Whatever stands at this path has to go first, or the link could not be made in its place.
    testbed::RemoveTree(logs);
    ASSERT_TRUE(testbed::MakeLink(logs, elsewhere.Path()));
    const std::string name = testbed::UniqueName("logsetup") + ".log";

    LoggingOn on;
    {
        // The block ends the Logger before its file is examined and the folders are removed.
        Logger log;
        log.Init(name.c_str(), Parms(TRUE, TRUE, TRUE, FALSE, FALSE, TRUE));
        log.Write("written");
        log.Flush(TRUE);
        // The path reads the same as it would without the link; what has changed is the folder on
        // disk behind it.
        EXPECT_STREQ((logs + "\\" + name).c_str(), log.GetLogPath().GetString());
    }
    EXPECT_FALSE(testbed::FileExists(elsewhere / name)) << "the log went through the link";
    EXPECT_EQ(1u, testbed::ReadLogLines(logs + "\\" + name).size()) << "the log goes into a fresh folder";
    DWORD dwAttributes = GetFileAttributesA(logs.c_str());
    // GetFileAttributesA reports failure with all bits set, so a missing folder fails this check
    // as well as one that is still a link.
    EXPECT_EQ(0u, dwAttributes & FILE_ATTRIBUTE_REPARSE_POINT);

    // The folder that held the link was renamed away; it goes here with the link (never through it).
    WIN32_FIND_DATAA fd;
    HANDLE hFind = FindFirstFileA((root + UNTRUSTED_FOLDER_SUFFIX "*").c_str(), &fd);
    // The search is for a neighbour of YOR in ProgramData, so it was the whole YOR folder that was
    // moved aside, with the link still in it.
    ASSERT_NE(hFind, INVALID_HANDLE_VALUE);
    do
        EXPECT_TRUE(testbed::RemoveTree(ProgramData() + "\\" + fd.cFileName)) << fd.cFileName;
    while (FindNextFileA(hFind, &fd));
    FindClose(hFind);
    // The link's target has to outlive the removal of the link.
    EXPECT_TRUE(testbed::FolderExists(elsewhere.Path()));
    RemoveLogAndEmptyFolders(logs + "\\" + name, ProgramData());
}

TEST(LoggerInit, TheLogIsNeverWrittenThroughASecondNameOfAnotherFile)
{
    testbed::ScratchFolder dir("logsetup");
    const std::string precious = dir / "precious.txt";
    ASSERT_TRUE(testbed::WriteTextFile(precious, "precious"));
    const std::string path = dir / "run.log";
    // run.log and precious.txt are now two names for the same data. A hard link is no reparse
    // point, so the check for links on the way cannot reveal it.
    ASSERT_TRUE(testbed::MakeHardLink(path, precious));

    LoggingOn on;
    Logger log;
    log.Init(path.c_str(), Parms(TRUE, FALSE, TRUE, FALSE, FALSE, TRUE));
    log.Write("written");
    // Without the flush the line might still wait in memory, and the check below would pass for
    // the wrong reason.
    log.Flush(TRUE);
    EXPECT_EQ("precious", Content(precious));
}

TEST(LoggerBuildLogFilePath, SubFolderNamesWhenTheProgramFolderIsNearTheDriveRoot)
{
    testbed::SharedStateLock lock("ProgramDataLogs");
    const std::string logs = ProgramData() + "\\YOR\\InstallerLogs";
    const std::string a = testbed::UniqueName("A");
    const std::string b = testbed::UniqueName("B");
    const std::string name = testbed::UniqueName("logsetup") + ".log";
    struct Case {
        std::string programFolder;
        BOOL twoLevel;
        std::string path;
    };
    const Case cases[] = {
        {"C:\\" + a + "\\" + b + "\\", FALSE, logs + "\\" + b + "\\" + name},
        {"C:\\" + a + "\\" + b + "\\", TRUE, logs + "\\" + a + "\\" + b + "\\" + name},
        {"C:\\" + a + "\\" + b, TRUE, logs + "\\" + a + "\\" + b + "\\" + name},
        {"C:\\" + a + "\\", TRUE, logs + "\\" + a + "\\" + name},
        {"C:\\", TRUE, logs + "\\" + name},
    };
    for (const Case& c : cases) {
        Logger log;
        // Set by hand because Init is not called here; the mode selects InstallerLogs.
        log.SetMode(LOG_MODE_INSTALL);
        log.SetTwoLevel(c.twoLevel);
        // A read-only leftover at that path is deleted; the folder is created.
        CString csPath = log.BuildLogFilePath(c.programFolder.c_str(), name.c_str(), 0);
        EXPECT_STREQ(c.path.c_str(), csPath.GetString()) << c.programFolder << " two-level " << c.twoLevel;
        EXPECT_TRUE(testbed::FolderExists(Parent(c.path))) << c.path;
        ASSERT_TRUE(testbed::WriteTextFile(c.path, "leftover"));
        // A plain delete fails on a read-only file, so the second call has to clear the attribute
        // before it removes the leftover.
        SetFileAttributesA(c.path.c_str(), FILE_ATTRIBUTE_READONLY);
        log.BuildLogFilePath(c.programFolder.c_str(), name.c_str(), 0);
        EXPECT_FALSE(testbed::FileExists(c.path)) << c.path;
        // Stops at InstallerLogs, which the next case uses again.
        RemoveLogAndEmptyFolders(c.path, logs);
    }
}

// Any user may create folders under ProgramData: a link where the old log or a folder on its way
// should be leads to someone else's files, which the clearing of the old log must leave alone.
TEST(LoggerBuildLogFilePath, AnOldLogBehindALinkIsNeverDeleted)
{
    testbed::SharedStateLock lock("ProgramDataLogs");
    const std::string root = ProgramData() + "\\YOR";
    const std::string logs = root + "\\InstallerLogs";
    const std::string program = testbed::UniqueName("A");
    const std::string name = testbed::UniqueName("logsetup") + ".log";
    // In the first row the link replaces the program's own log folder, so the file lies directly
    // in the target. In the second it replaces InstallerLogs, so the program's folder has to exist
    // inside the target as well.
    const struct Row {
        const char* what;
        std::string link;      // where the link stands
        std::string inTarget;  // the file the old log's path leads to, inside the link's target
    } rows[] = {
        {"the old log's folder", logs + "\\" + program, name},
        {"a folder above it", logs, program + "\\" + name},
    };
    for (const Row& row : rows) {
        testbed::ScratchFolder elsewhere("logsetup");
        CreateDirectoryA(root.c_str(), nullptr);
        CreateDirectoryA(logs.c_str(), nullptr);
        // Clears the place where the link is to stand.
        testbed::RemoveTree(row.link);
        CreateDirectoryA((elsewhere / program).c_str(), nullptr);
        const std::string victim = elsewhere / row.inTarget;
        ASSERT_TRUE(testbed::WriteTextFile(victim, "precious")) << row.what;
        ASSERT_TRUE(testbed::MakeLink(row.link, elsewhere.Path())) << row.what;
        // Makes sure the old log's path really reaches the file through the link; otherwise the
        // file would survive whatever the code did.
        ASSERT_TRUE(testbed::FileExists(logs + "\\" + program + "\\" + name)) << row.what << ": the link leads there";

        Logger log;
        log.SetMode(LOG_MODE_INSTALL);
        const CString csPath = log.BuildLogFilePath(("C:\\" + program + "\\").c_str(), name.c_str(), 0);
        EXPECT_STREQ((logs + "\\" + program + "\\" + name).c_str(), csPath.GetString()) << row.what;
        EXPECT_EQ("precious", Content(victim)) << row.what;
        // A failed query has all bits set, so this asks for a folder that exists and is not a
        // link.
        EXPECT_EQ(0u, GetFileAttributesA((logs + "\\" + program).c_str()) & FILE_ATTRIBUTE_REPARSE_POINT) << row.what;

        // The folder that held the link went aside; it goes here with the link, never through it.
        WIN32_FIND_DATAA fd;
        HANDLE hFind = FindFirstFileA((root + UNTRUSTED_FOLDER_SUFFIX "*").c_str(), &fd);
        if (hFind != INVALID_HANDLE_VALUE) {
            do
                testbed::RemoveTree(ProgramData() + "\\" + fd.cFileName);
            while (FindNextFileA(hFind, &fd));
            FindClose(hFind);
        }
        // Asked a second time because the clean-up has just removed a tree that contained the
        // link.
        EXPECT_EQ("precious", Content(victim)) << row.what;
        // The next row sets up its own link at another place and needs a tree without traces of
        // this one.
        testbed::RemoveTree(root);
    }
}

TEST(LoggerCopyLogFile, CopiesTheLogIntoANewFolderAndIgnoresAnEmptyTarget)
{
    testbed::ScratchFolder dir("logsetup");
    const std::string logPath = dir / "run.log";
    Logger log;
    log.Init(logPath.c_str(), Parms(TRUE, FALSE, TRUE, FALSE, FALSE, TRUE));
    log.Write("one");
    log.Write("two");
    log.Flush(TRUE);

    // Neither "copies" nor "nested" exists yet, so the copy has to create more than one folder
    // level.
    const std::string target = dir / "copies\\nested\\copy.log";
    log.CopyLogFile(target.c_str());
    EXPECT_EQ(Content(logPath), Content(target));
    EXPECT_EQ(2u, testbed::ReadLogLines(target).size());

    // An older copy is replaced.
    log.Write("three");
    log.Flush(TRUE);
    log.CopyLogFile(target.c_str());
    // Appending to the two lines of the older copy would give five, so three means the file was
    // replaced.
    EXPECT_EQ(3u, testbed::ReadLogLines(target).size());

    log.CopyLogFile("");
    log.CopyLogFile(nullptr);
    // An empty or null target asks for no copy, and the existing one keeps its three lines.
    EXPECT_EQ(3u, testbed::ReadLogLines(target).size());
}

TEST(LoggerCopyLogFile, ARelativeTargetLiesInTheLogsFolderAndALinkOnTheWayIsRefused)
{
    // Three folders with separate parts: logs holds the log, started becomes the current folder,
    // and victim is where the links lead and nothing may change.
    testbed::ScratchFolder logs("logsetup");
    testbed::ScratchFolder started("logstart");
    testbed::ScratchFolder victim("logvictim");
    const std::string logPath = logs / "run.log";
    ASSERT_TRUE(CreateDirectoryA((victim / "sub").c_str(), nullptr));
    ASSERT_TRUE(testbed::WriteTextFile(victim / "copy.log", "precious"));
    ASSERT_TRUE(testbed::WriteTextFile(victim / "sub\\copy.log", "precious"));
    ASSERT_TRUE(testbed::MakeLink(logs / "linked", victim.Path()));
    ASSERT_TRUE(testbed::MakeLink(started / "linked", victim.Path()));
    char szCurrent[MAX_PATH] = "";
    // The current folder belongs to the whole process, so it is remembered here and put back at
    // the end; later tests rely on it, and Windows does not remove a folder that is still current.
    GetCurrentDirectoryA(MAX_PATH, szCurrent);
    // The folder the run was started from: a relative target must not land there.
    ASSERT_TRUE(SetCurrentDirectoryA(started.Path().c_str()));

    Logger log;
    log.Init(logPath.c_str(), Parms(TRUE, FALSE, TRUE, FALSE, FALSE, TRUE));
    log.Write("one");
    log.Flush(TRUE);
    struct Row {
        const char* what;
        std::string target;   // as the switch gives it
        std::string lands;    // where the copy is; "" where none may be
    };
    // Relative targets are joined to the log's folder, and forward slashes count as separators.
    // For the last three an empty "lands" means that no copy may appear, whether the link is the
    // last folder on the way or one above it.
    const Row rows[] = {
        {"a bare name", "copy.log", logs / "copy.log"},
        {"a relative folder", "copies\\copy.log", logs / "copies\\copy.log"},
        {"a relative name with forward slashes", "copies/again.log", logs / "copies\\again.log"},
        {"a link on the way, relative", "linked\\copy.log", ""},
        {"a link inside the link, relative", "linked\\sub\\copy.log", ""},
        {"a link on the way, a full path", started / "linked\\copy.log", ""},
    };
    for (const Row& row : rows) {
        log.CopyLogFile(row.target.c_str());
        if (!row.lands.empty()) {
            EXPECT_EQ(Content(logPath), Content(row.lands)) << row.what;
        }
        // Checked after each row, so a stray file is reported with the target that caused it.
        EXPECT_FALSE(testbed::FileExists(started / "copy.log")) << row.what << ": in the started-from folder";
        EXPECT_FALSE(testbed::FolderExists(started / "copies")) << row.what << ": in the started-from folder";
        EXPECT_EQ("precious", Content(victim / "copy.log")) << row.what << ": written through the link";
        EXPECT_EQ("precious", Content(victim / "sub\\copy.log")) << row.what << ": written through the link";
    }
    // Has to come before the scratch folder named started is destroyed at the end of the test.
    SetCurrentDirectoryA(szCurrent);
    // The links go first, so the removal of the scratch folders does not meet a way into the
    // victim's folder.
    EXPECT_TRUE(testbed::RemoveLink(logs / "linked"));
    EXPECT_TRUE(testbed::RemoveLink(started / "linked"));
}

TEST(DeleteLogFolders, RemovesTheProgramsLogTreeButNotTheMakersData)
{
    testbed::SharedStateLock lock("ProgramDataLogs");
    const std::string programData = ProgramData();
    const std::string logFolder = programData + "\\YOR\\UninstallerLogs\\" + testbed::UniqueName("p");
    const std::string maker = programData + "\\Telvoric";
    // A machine may hold real data of the maker. That the folder goes can be expected only if this
    // test created it.
    const bool makerExisted = testbed::FolderExists(maker);
    const std::string makerData = maker + "\\" + testbed::UniqueName("Eddy");
    // CreateDirectoryA makes just the last folder of a path, so each level is made in turn;
    // failure because it exists already is fine.
    CreateDirectoryA((programData + "\\YOR").c_str(), nullptr);
    CreateDirectoryA((programData + "\\YOR\\UninstallerLogs").c_str(), nullptr);
    CreateDirectoryA(logFolder.c_str(), nullptr);
    ASSERT_TRUE(testbed::WriteTextFile(logFolder + "\\run.log", "log"));
    CreateDirectoryA(maker.c_str(), nullptr);
    CreateDirectoryA(makerData.c_str(), nullptr);
    ASSERT_TRUE(testbed::WriteTextFile(makerData + "\\data.sqlite", "data"));

    // The YOR tree goes although it has content, while the maker's folder stays because the data
    // file is in it.
    DeleteLogFolders();
    EXPECT_FALSE(testbed::FolderExists(programData + "\\YOR"));
    EXPECT_TRUE(testbed::FileExists(makerData + "\\data.sqlite"));

    // Takes away just the uniquely named folder made above, not anything that was there before.
    testbed::RemoveTree(makerData);
    if (!makerExisted) {
        // Once nothing else is in it, the maker's folder goes too.
        DeleteLogFolders();
        EXPECT_FALSE(testbed::FolderExists(maker));
    }
}

// The log folders that a user could write in earlier builds may hold a link the user put there: the
// removal takes the link, never what it leads to.
TEST(DeleteLogFolders, ALinkInsideTheLogTreeIsRemovedWithoutFollowingIt)
{
    testbed::SharedStateLock lock("ProgramDataLogs");
    const std::string root = ProgramData() + "\\YOR";
    testbed::ScratchFolder elsewhere("logsetup");
    const std::string victim = elsewhere / "precious.txt";
    ASSERT_TRUE(testbed::WriteTextFile(victim, "precious"));
    CreateDirectoryA(root.c_str(), nullptr);
    CreateDirectoryA((root + "\\UninstallerLogs").c_str(), nullptr);
    const std::string link = root + "\\UninstallerLogs\\" + testbed::UniqueName("p");
    ASSERT_TRUE(testbed::MakeLink(link, elsewhere.Path()));
    // An ordinary log beside the link, so the test also shows that the removal carries on with the
    // rest of the tree.
    const std::string log = root + "\\UninstallerLogs\\" + testbed::UniqueName("q") + "\\run.log";
    CreateDirectoryA(Parent(log).c_str(), nullptr);
    ASSERT_TRUE(testbed::WriteTextFile(log, "log"));
    // Read-only, so the removal has to clear the attribute to get the file and its folder away.
    SetFileAttributesA(log.c_str(), FILE_ATTRIBUTE_READONLY);

    DeleteLogFolders();
    EXPECT_EQ("precious", Content(victim));
    EXPECT_TRUE(testbed::FolderExists(elsewhere.Path()));
    EXPECT_FALSE(testbed::FolderExists(Parent(log))) << "the logs go";
    // Where the platform cannot remove a link as itself, the link alone stays, with the folders
    // above it.
    const DWORD dwLink = GetFileAttributesA(link.c_str());
    // Passes if the tree is gone, or if the link is still there as a link. The test for
    // INVALID_FILE_ATTRIBUTES is needed because that value has the reparse bit set too, so a
    // vanished link would look like one.
    EXPECT_TRUE(!testbed::FolderExists(root) || (dwLink != INVALID_FILE_ATTRIBUTES && (dwLink & FILE_ATTRIBUTE_REPARSE_POINT)));
    // Takes away a link that may have stayed before the tree around it is removed.
    testbed::RemoveLink(link);
    testbed::RemoveTree(root);
}

TEST(GetLogInitParms, TakesEachSettingFromItsPlaceInTheSetupParameters)
{
    struct Case {
        const char* name;
        DWORD dwMode;
        ULONGLONG dwSetupConfig;
        DWORD bDetailLog;
        DWORD bCommonAppDataLog;
        bool bRoot;
        LOG_INIT_PARMS expected;
    };
    // ~FROM_RQI sets each configuration bit except the one that counts, and bFromRQI still has to
    // come out FALSE. In the third row two mode bits are combined, and both have to be recognised.
    const Case cases[] = {
        {"nothing set", 0, 0, 0, 0, false, Parms(FALSE, FALSE, FALSE, FALSE, FALSE, FALSE)},
        {"install root, detail, ProgramData", INSTALL_MODE, 0, 1, 1, true, Parms(TRUE, TRUE, TRUE, FALSE, FALSE, TRUE)},
        {"uninstall 32TO64 from the co-installer", UNINSTALL_MODE | INSTALL_32TO64_MODE, FROM_RQI, 0, 0, false,
         Parms(FALSE, FALSE, FALSE, TRUE, TRUE, FALSE)},
        {"other configuration bits only", INSTALL_MODE, ~FROM_RQI, 0, 0, false, Parms(TRUE, FALSE, FALSE, FALSE, FALSE, FALSE)},
    };
    for (const Case& c : cases) {
        SETUP_PARMS setupParms;
        setupParms.dwMode = c.dwMode;
        setupParms.dwSetupConfig = c.dwSetupConfig;
        setupParms.LogCfgParms.bDetailLog = c.bDetailLog;
        setupParms.LogCfgParms.bCommonAppDataLog = c.bCommonAppDataLog;
        // A mutex handle in the parameters marks the root instance. The mutex has no name, so it
        // cannot clash with that of a running program.
        HANDLE hMutex = c.bRoot ? CreateMutexA(nullptr, FALSE, nullptr) : NULL;
        setupParms.hRootMutex = hMutex;
        LOG_INIT_PARMS parms = GetLogInitParms(setupParms);
        // Taken out before the handle is closed, so setupParms does not keep a handle that is no
        // longer valid.
        setupParms.hRootMutex = NULL;
        if (hMutex != NULL)
            CloseHandle(hMutex);
        // The fields are compared one by one, so a failure tells which setting was taken from the
        // wrong place.
        EXPECT_EQ(c.expected.bDetailLog, parms.bDetailLog) << c.name;
        EXPECT_EQ(c.expected.bCommonAppDataLog, parms.bCommonAppDataLog) << c.name;
        EXPECT_EQ(c.expected.bInstallMode, parms.bInstallMode) << c.name;
        EXPECT_EQ(c.expected.b32To64Mode, parms.b32To64Mode) << c.name;
        EXPECT_EQ(c.expected.bFromRQI, parms.bFromRQI) << c.name;
        EXPECT_EQ(c.expected.bRootInstance, parms.bRootInstance) << c.name;
    }
}
