/*
 * Drives CFileUtils::SpawnApp with real child processes and checks its DWORD result, the run log
 * and what the children leave behind. A result is SPAWNAPP_STARTED or'ed with the child's exit
 * code, or 0 when nothing was started. The fixture's recorder stands where a start split at the
 * path's blank would go, so its record tells which command line really ran. Starts handed to the
 * logged-on user go through a replaceable services table, where a fake counts the calls. RunOnce
 * values, folder copies and sleeping children outlive a call, so the tests find them and clear
 * them away.
 */
#include "foundation/files/CFileUtils.h"

#include "foundation/launch/LaunchServices.h"
#include "foundation/launch/SpawnAppCodes.h"
#include "foundation/system/SystemTools.h"
#include "testbed/FakeClock.h"
#include "testbed/RawRegistry.h"
#include "testbed/RunLog.h"
#include "testbed/TestBed.h"
#include "testbed/TestPrograms.h"
#include "testbed/ToolStandIns.h"

#include <gtest/gtest.h>

#include <tlhelp32.h>

#include <string>

namespace {

// STILL_ACTIVE is 259, the exit code Windows reports for a process that has not ended; or'ed with
// the started bit it marks a child that still runs.
const DWORD STILL_RUNNING = STILL_ACTIVE;
#define RUNONCE_KEY "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce"

class SpawnAppTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A folder with a blank, and a program named like its first word next to it: an unquoted
        // start would run "<scratch>\IS.exe".
        m_folder = m_scratch / "IS Src";
        m_victim = m_folder + "\\Victim.exe";
        ASSERT_TRUE(testbed::CopyTestProgram("Victim.exe", m_victim));
        ASSERT_TRUE(testbed::CopyTestProgram("ToolRecorder.exe", m_scratch / "IS.exe"));
    }

    // Some tests leave Victim.exe asleep for up to 30 seconds. This body runs before the members
    // are destroyed, so the program is ended before the scratch folder that holds its file goes.
    void TearDown() override { m_fileUtils.TerminateApp(m_victim.c_str()); }

    bool VictimRuns() { return m_fileUtils.IsProcessRunning(m_victim.c_str()) != FALSE; }

    testbed::RealToolhelp m_toolhelp;
    testbed::ScratchFolder m_scratch{"spawn"};
    // Must stay below m_scratch: members are initialised in the order of declaration, and this
    // path is built from that folder.
    testbed::ToolRecord m_record{m_scratch / "record.txt"};
    std::string m_folder;
    std::string m_victim;
    CFileUtils m_fileUtils;
};

// Saves the launcher's services table and puts it back.
class ScopedLaunchServices {
public:
    // Takes a copy of the table by value, so a test may change single entries through
    // GetLaunchServices() and the destructor writes the old ones back even after a failed
    // assertion.
    ScopedLaunchServices() : m_saved(GetLaunchServices()) {}
    ~ScopedLaunchServices() { GetLaunchServices() = m_saved; }

private:
    LAUNCH_SERVICES_TABLE m_saved;
};

struct LoggedOnUserCall {
    int nCalls = 0;
    std::string exe;
    std::string args;
};
// A global, because the services table calls a plain function that has no object to keep its
// record in. The count carries over between tests unless it is reset first.
LoggedOnUserCall g_loggedOnUser;

// Reports success without starting anything, so no exit code can come back and a start through it
// gives SPAWNAPP_STARTED alone.
BOOL FakeRunAsLoggedOnUser(LPCSTR pszExeName, LPCSTR pszCmdArg, DWORD)
{
    ++g_loggedOnUser.nCalls;
    g_loggedOnUser.exe = pszExeName;
    // A std::string must not be built from NULL, so missing arguments are recorded as an empty
    // string.
    g_loggedOnUser.args = pszCmdArg != NULL ? pszCmdArg : "";
    return TRUE;
}

// The "YOR_IROR_" RunOnce value (64-bit view) whose command mentions the text.
bool FindRunOnceCommand(const std::string& text, std::string& name, std::string& command)
{
    HKEY hKey = NULL;
    // HKEY_LOCAL_MACHINE\SOFTWARE is redirected for a 32-bit process; the flag makes both builds
    // read the same 64-bit key.
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, RUNONCE_KEY, 0, KEY_READ | KEY_WOW64_64KEY, &hKey) != ERROR_SUCCESS)
        return false;
    bool found = false;
    for (DWORD i = 0; !found; ++i) {
        char szName[256];
        // The call overwrites both sizes with the lengths it found, so they are set afresh on each
        // pass; otherwise a short value would shrink the buffer for the next one.
        DWORD cchName = sizeof szName;
        char szData[2048] = "";
        // One byte is held back for the terminator written after the call, because registry text
        // may be stored without one.
        DWORD cbData = sizeof szData - 1;
        DWORD dwType = 0;
        if (RegEnumValueA(hKey, i, szName, &cchName, NULL, &dwType, reinterpret_cast<BYTE*>(szData), &cbData) !=
            ERROR_SUCCESS)
            break;
        szData[cbData] = '\0';
        // rfind with position 0 tests for the prefix at the start of the name. The search text
        // then separates the caller's own value from others that share the prefix.
        if (std::string(szName).rfind("YOR_IROR_", 0) == 0 && std::string(szData).find(text) != std::string::npos) {
            name = szName;
            command = szData;
            found = true;
        }
    }
    RegCloseKey(hKey);
    return found;
}

// Waits, however long it takes, until no process of the executable name runs.
void WaitForProcessesNamed(const std::string& exeName)
{
    // The snapshot is a fixed list: a process started after this point is not waited for, so the
    // launcher has to have returned before this is called.
    HANDLE hSnapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    // A failed assertion here leaves this helper, not the test that called it.
    ASSERT_NE(hSnapshot, INVALID_HANDLE_VALUE);
    PROCESSENTRY32 entry = {};
    // Process32First fails unless the structure's size is filled in beforehand.
    entry.dwSize = sizeof entry;
    for (BOOL bMore = Process32First(hSnapshot, &entry); bMore; bMore = Process32Next(hSnapshot, &entry)) {
        // szExeFile holds the file name without its folder, so the name has to be unique or the
        // endless wait could hang on an unrelated process.
        if (_stricmp(entry.szExeFile, exeName.c_str()) != 0)
            continue;
        // SYNCHRONIZE is the right a wait needs. A process that ended since the snapshot may no
        // longer open, and then there is nothing to wait for.
        HANDLE hProcess = OpenProcess(SYNCHRONIZE, FALSE, entry.th32ProcessID);
        if (hProcess != NULL) {
            WaitForSingleObject(hProcess, INFINITE);
            CloseHandle(hProcess);
        }
    }
    CloseHandle(hSnapshot);
}

void DeleteRunOnceValue(const std::string& name)
{
    testbed::RawDeleteValue(HKEY_LOCAL_MACHINE, RUNONCE_KEY, KEY_WOW64_64KEY, name);
}

} // namespace

TEST_F(SpawnAppTest, AWaitedStartCarriesTheExitCodeAndQuotesThePath)
{
    testbed::ScopedRunLog log;
    // The exit code 7 can be known only if the launcher waited for the child, well inside the
    // 60000 ms it is given.
    DWORD dwResult = m_fileUtils.SpawnApp(m_victim.c_str(), "-exit 7 -sleep 50", TRUE, FALSE, 60000,
                                          SPAWNAPP_SHOW_HIDDEN, 0);
    EXPECT_EQ(dwResult, SPAWNAPP_STARTED | 7);
    EXPECT_TRUE(m_record.Lines().empty()) << "the path was split at its blank";
    EXPECT_TRUE(log.Contains("Child process signalled success"));
    // The working folder is the program's own folder with its closing backslash, not the folder
    // the test runs in.
    EXPECT_TRUE(log.Contains("csWorkingDir = " + m_folder + "\\"));
}

// A native tool, named as the program names it (through "Sysnative" under WOW64), starts in the
// system folder under the name the tool itself knows: the alias does not exist for a 64-bit child,
// which Wine then starts in the Windows folder instead. Needs no test program: the WOW64 lane runs it.
TEST(SpawnApp, ANativeToolStartsInTheSystemFolder)
{
    CString csTool;
    ASSERT_TRUE(GetSystemToolPath("cmd.exe", csTool));
    testbed::ScratchFolder scratch{"spawncwd"};
    const std::string out = scratch / "cwd.txt";
    CFileUtils files;
    // The command "cd" without an argument prints the current folder, and the redirection puts it
    // in a file. The file's path is quoted in case the scratch folder has a blank.
    const DWORD dwResult = files.SpawnApp(csTool, ("/c cd > \"" + out + "\"").c_str(), TRUE, FALSE, 60000,
                                          SPAWNAPP_SHOW_HIDDEN, 0);
    ASSERT_EQ(dwResult, SPAWNAPP_STARTED);
    std::string cwd;
    ASSERT_TRUE(testbed::ReadTextFile(out, cwd));
    // The output ends with a line break, which would spoil the comparison; the name is cut at the
    // first CR or LF.
    cwd = cwd.substr(0, cwd.find_first_of("\r\n"));
    EXPECT_EQ(_stricmp(cwd.c_str(), testbed::SystemFolderName().c_str()), 0) << cwd;
}

TEST_F(SpawnAppTest, AStartThatIsNotWaitedForReportsTheChildStillActive)
{
    // The sleep of 20 seconds has to outlast the checks below, or the child could end and give its
    // real exit code.
    DWORD dwResult = m_fileUtils.SpawnApp(m_victim.c_str(), "-sleep 20000", FALSE, FALSE, 0,
                                          SPAWNAPP_SHOW_HIDDEN, 0);
    EXPECT_EQ(dwResult, SPAWNAPP_STARTED | STILL_RUNNING);
    EXPECT_TRUE(VictimRuns());
}

TEST_F(SpawnAppTest, TheWaitEndsAfterTwiceTheTimeOutAndLeavesTheChildRunning)
{
    testbed::ScopedRunLog log;
    // A time-out of 1000 ms leads to a wait of 2000 ms, as the log line shows. The child sleeps
    // 30000 ms, so it is still running when the wait gives up.
    DWORD dwResult = m_fileUtils.SpawnApp(m_victim.c_str(), "-sleep 30000", TRUE, FALSE, 1000,
                                          SPAWNAPP_SHOW_HIDDEN, 0);
    EXPECT_EQ(dwResult, SPAWNAPP_STARTED | STILL_RUNNING);
    EXPECT_TRUE(log.Contains("Time Out - 2000"));
    EXPECT_TRUE(VictimRuns());
}

TEST_F(SpawnAppTest, NothingIsStartedForAMissingOrOverlongProgram)
{
    struct Row { const char* name; std::string program; };
    // The overlong name has SPAWNAPP_MAX_PROGRAM letters before the folder and extension are
    // added, so the path passes the limit however short the scratch folder is.
    const Row rows[] = {
        {"missing program", m_scratch / "NoSuchProgram.exe"},
        {"longer than the program limit", m_scratch / (std::string(SPAWNAPP_MAX_PROGRAM, 'x') + ".exe")},
        {"empty program", ""},
    };
    // A result of 0 lacks the started bit, which sets it apart from a program that ran and exited
    // with 0.
    for (const Row& row : rows)
        EXPECT_EQ(m_fileUtils.SpawnApp(row.program.c_str(), NULL, TRUE, FALSE, 1000, SPAWNAPP_SHOW_HIDDEN, 0), 0u)
            << row.name;
}

TEST_F(SpawnAppTest, TheHelperServiceStartsTheProgramAsTheLoggedOnUserUnlessSuppressed)
{
    ScopedLaunchServices saved;
    GetLaunchServices().pfnRunAsLoggedOnUser = FakeRunAsLoggedOnUser;
    // Clears what an earlier test may have recorded; the counts below are totals from here on.
    g_loggedOnUser = LoggedOnUserCall();

    // Either flag by itself must send the start to the helper, so the two passes leave a count of
    // 2.
    for (DWORD dwFlag : {0x400ul, 0x2000ul}) {
        DWORD dwResult = m_fileUtils.SpawnApp(m_victim.c_str(), "-sleep 10", TRUE, FALSE, 60000,
                                              SPAWNAPP_SHOW_HIDDEN, dwFlag);
        EXPECT_EQ(dwResult, SPAWNAPP_STARTED) << dwFlag;
    }
    EXPECT_EQ(g_loggedOnUser.nCalls, 2);
    // The helper gets the program already quoted and the arguments apart from it, so it can join
    // them without splitting the path at its blank.
    EXPECT_EQ(g_loggedOnUser.exe, "\"" + m_victim + "\"");
    EXPECT_EQ(g_loggedOnUser.args, "-sleep 10");

    // The suppressing flag wins over 0x400. The exit code 3 shows a real child, and the count
    // staying at 2 shows the helper was passed over.
    DWORD dwResult = m_fileUtils.SpawnApp(m_victim.c_str(), "-exit 3 -sleep 10", TRUE, FALSE, 60000,
                                          SPAWNAPP_SHOW_HIDDEN, 0x400 | SPAWNAPP_FLAG_NOT_AS_LOGGED_ON_USER);
    EXPECT_EQ(dwResult, SPAWNAPP_STARTED | 3) << "started here, not by the helper service";
    EXPECT_EQ(g_loggedOnUser.nCalls, 2);
}

TEST_F(SpawnAppTest, WithoutTheHelperServiceTheProgramIsStartedHere)
{
    ScopedLaunchServices saved;
    // With no function in the table the flag 0x2000 cannot be honoured. The exit code 4 proves the
    // fallback was a real, awaited start, since the fake would give none.
    GetLaunchServices().pfnRunAsLoggedOnUser = NULL;
    DWORD dwResult = m_fileUtils.SpawnApp(m_victim.c_str(), "-exit 4 -sleep 10", TRUE, FALSE, 60000,
                                          SPAWNAPP_SHOW_HIDDEN, 0x2000);
    EXPECT_EQ(dwResult, SPAWNAPP_STARTED | 4);
}

TEST_F(SpawnAppTest, AStartAsTheDesktopUserStartsTheProgramOnce)
{
    // The name is made unique because the wait below goes by name alone.
    const std::string exeName = testbed::UniqueProgramName("DESKTOP") + ".exe";
    std::string recorder = m_folder + "\\" + exeName;
    ASSERT_TRUE(testbed::CopyTestProgram("ToolRecorder.exe", recorder));
    DWORD dwResult = m_fileUtils.SpawnApp(recorder.c_str(), "desktop", TRUE, FALSE, 60000,
                                          SPAWNAPP_SHOW_HIDDEN, SPAWNAPP_FLAG_AS_DESKTOP_USER);
    // Tests the started bit alone: the child is not waited for, so the rest of the result is not
    // settled.
    EXPECT_TRUE(dwResult & SPAWNAPP_STARTED);
    // A start with the shell's token is not waited for, but the process exists once the launcher
    // returns: waiting for every process of this unique name to end leaves the record complete.
    WaitForProcessesNamed(exeName);
    ASSERT_EQ(m_record.Lines().size(), 1u);
    // One line means one start, and its text is the full command line: the quoted path, a blank
    // and the argument.
    EXPECT_EQ(m_record.Lines()[0], "\"" + recorder + "\" desktop");
}

TEST_F(SpawnAppTest, AWaitedStartAlsoWaitsForTheSelfDeletingCopyToEnd)
{
    testbed::ScratchFolder zozeFolder("zoze");
    std::string zoze = zozeFolder / "ZOZE.EXE";
    ASSERT_TRUE(testbed::CopyTestProgram("Victim.exe", zoze));
    testbed::RunningProgram running;
    // ZOZE.EXE sleeps 2000 ms and the victim 10 ms, so a launcher that waited for the victim alone
    // would return while ZOZE.EXE still ran.
    ASSERT_TRUE(running.Start(zoze, "-sleep 2000"));

    DWORD dwResult = m_fileUtils.SpawnApp(m_victim.c_str(), "-sleep 10", TRUE, FALSE, 60000,
                                          SPAWNAPP_SHOW_HIDDEN, SPAWNAPP_FLAG_WAIT_FOR_ZOZE);
    EXPECT_EQ(dwResult, SPAWNAPP_STARTED);
    EXPECT_FALSE(running.IsRunning()) << "the launcher returned while ZOZE.EXE still ran";
}

TEST_F(SpawnAppTest, TheWaitForTheSelfDeletingCopyHasAnEnd)
{
    testbed::ScratchFolder zozeFolder("zoze");
    std::string zoze = zozeFolder / "ZOZE.EXE";
    ASSERT_TRUE(testbed::CopyTestProgram("Victim.exe", zoze));
    testbed::RunningProgram running;
    // A sleep of 60 seconds keeps ZOZE.EXE alive past the launcher's last poll, so the wait has to
    // end by its own limit.
    ASSERT_TRUE(running.Start(zoze, "-sleep 60000"));

    testbed::ScopedRunLog log;
    // Stands in for the launcher's sleeps and counts them, so the limit is reached without the
    // real delay.
    testbed::FakeClock clock;
    DWORD dwResult = m_fileUtils.SpawnApp(m_victim.c_str(), "-sleep 10", TRUE, FALSE, 60000,
                                          SPAWNAPP_SHOW_HIDDEN, SPAWNAPP_FLAG_WAIT_FOR_ZOZE);
    EXPECT_EQ(dwResult, SPAWNAPP_STARTED);
    EXPECT_TRUE(log.Contains("Waiting: IsProcessRunning(ZOZE.EXE) - 6000"));
    EXPECT_TRUE(log.Contains("Timeout: IsProcessRunning(ZOZE.EXE)"));
    // One sleep comes on top of one for each poll, so a change in the number of rounds shows up
    // here.
    EXPECT_EQ(clock.Sleeps(), 1 + SPAWNAPP_ZOZE_POLL_COUNT);
    EXPECT_TRUE(running.IsRunning());
}

TEST_F(SpawnAppTest, AStartAtTheNextLogonCopiesTheProgramAndWritesAQuotedRunOnceCommand)
{
    std::string recorder = m_folder + "\\Recorder.exe";
    ASSERT_TRUE(testbed::CopyTestProgram("ToolRecorder.exe", recorder));
    // A wait is asked for, yet nothing runs now. The result is the started bit with no exit code,
    // meaning that the start has been arranged.
    DWORD dwResult = m_fileUtils.SpawnApp(recorder.c_str(), "-later", TRUE, FALSE, 60000,
                                          SPAWNAPP_SHOW_HIDDEN, SPAWNAPP_FLAG_RUN_ON_REBOOT, "app.ini");
    EXPECT_EQ(dwResult, SPAWNAPP_STARTED);
    EXPECT_TRUE(m_record.Lines().empty()) << "the program ran at once";

    // The RunOnce value that names a copy of this very program.
    std::string name;
    std::string command;
    ASSERT_TRUE(FindRunOnceCommand("Recorder.exe", name, command));
    ASSERT_FALSE(name.empty());
    // The RunOnce value's name is also the name of the copy's folder under the Windows Temp
    // folder, which lets one be found from the other.
    std::string copyFolder = testbed::WindowsFolder() + "\\Temp\\" + name;
    EXPECT_EQ(command, "\"" + copyFolder + "\\Recorder.exe\" -later -3INSTAPPFN=\"app.ini\"");
    // SetUp put Victim.exe beside the recorder; the command does not name it, so it can be there
    // only if the folder was copied.
    EXPECT_TRUE(testbed::FileExists(copyFolder + "\\Victim.exe")) << "the whole folder is copied";

    // Left in place, the value would run the copy at the next logon of the test machine.
    DeleteRunOnceValue(name);
    testbed::RemoveTree(copyFolder);
}

TEST_F(SpawnAppTest, AFailedStartAtTheNextLogonStartsNothingAndLeavesNoCopyOrRunOnceValue)
{
    testbed::ScratchFolder folder("reboot");
    // A file only this test's program folder holds: a copy of the folder would carry it.
    const std::string marker = testbed::UniqueName("marker") + ".txt";
    ASSERT_TRUE(testbed::WriteTextFile(folder / marker, "m"));
    const std::string recorderName = testbed::UniqueProgramName("LATER") + ".exe";
    ASSERT_TRUE(testbed::CopyTestProgram("ToolRecorder.exe", folder / recorderName));
    const std::string missingName = testbed::UniqueProgramName("GONE") + ".exe";
    // The first row has no file to start. In the second, the quote inside the name would end the
    // quoted -3INSTAPPFN value of the RunOnce command too early.
    struct Row {
        const char* name;
        std::string programName;
        const char* instAppFN;
    } rows[] = {
        {"the program is missing from its folder", missingName, "app.ini"},
        {"an install-application name with a double quote", recorderName, "app\".ini"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string program = folder / row.programName;
        // RunOnReboot is called directly first, then through SpawnApp, so its failure is checked
        // both as FALSE and as a launcher result of 0.
        EXPECT_FALSE(m_fileUtils.RunOnReboot(program.c_str(), "-later", row.instAppFN));

        // Opened after the direct call, so the message looked for below comes from SpawnApp.
        testbed::ScopedRunLog log;
        EXPECT_EQ(m_fileUtils.SpawnApp(program.c_str(), "-later", TRUE, FALSE, 60000, SPAWNAPP_SHOW_HIDDEN,
                                       SPAWNAPP_FLAG_RUN_ON_REBOOT, row.instAppFN),
                  0u);
        EXPECT_TRUE(log.Contains("RunOnReboot failed: the program is not started"));
        EXPECT_TRUE(m_record.Lines().empty()) << "the program ran at once";

        std::string name;
        std::string command;
        EXPECT_FALSE(FindRunOnceCommand(row.programName, name, command)) << command;
        WIN32_FIND_DATAA found;
        // A failed call gives no folder name, so the copies of any run are listed and the marker
        // file picks out one made here.
        HANDLE hFind = FindFirstFileA((testbed::WindowsFolder() + "\\Temp\\YOR_IROR_*").c_str(), &found);
        // With no match the handle is invalid, the loop is skipped and the unfilled found
        // structure is not read.
        for (BOOL bMore = hFind != INVALID_HANDLE_VALUE; bMore; bMore = FindNextFileA(hFind, &found)) {
            const std::string copy = testbed::WindowsFolder() + "\\Temp\\" + found.cFileName;
            EXPECT_FALSE(testbed::FileExists(copy + "\\" + marker)) << "a copy is left in " << copy;
        }
        if (hFind != INVALID_HANDLE_VALUE)
            FindClose(hFind);
    }
}
