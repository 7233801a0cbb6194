// The self-deleting uninstaller copy as Windows runs it: a copy of Setup.exe named ZOZE.EXE that
// signals the uninstaller, waits for it to end and deletes it; and the copy an uninstall run makes,
// where it makes it and that it does not leave it behind unstarted.
#include "tests/endtoend/EndToEnd.h"
#include "testbed/SharedStateLock.h"
#include "testbed/SystemFolders.h"
#include "testbed/TestBed.h"
#include "testbed/TestPrograms.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using endtoend::BuiltSetupExe;

// A copy that does not wait for the uninstaller deletes it one wait step (a second) after its
// signal; well past that, nothing has happened.
constexpr DWORD kActBoundMs = 4000;

std::string ProgramFilesX86()
{
    char szPath[MAX_PATH] = {};
    ExpandEnvironmentStringsA("%ProgramFiles%", szPath, MAX_PATH);
    return szPath;
}

std::string Upper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return text;
}

// Where an uninstall started by a user writes its run log.
std::string UninstallLogPath()
{
    char szProgramData[MAX_PATH] = {};
    ExpandEnvironmentStringsA("%ProgramData%", szProgramData, MAX_PATH);
    return std::string(szProgramData) + "\\YOR\\UninstallerLogs\\YOR_UNINSTALL.LOG";
}

// The line that names the copy a run made, as the run's end removes it unstarted (the copy is made
// before the run's log starts).
const char kCopyRemovedLine[] = "ENTRY: CSelfDeleteCopyFile::RemoveUnstarted : ";

std::string Hex(DWORD value, const char* format)
{
    char sz[16];
    snprintf(sz, sizeof sz, format, static_cast<unsigned>(value));
    return sz;
}

} // namespace

TEST(SelfDeleteCopyRun, CopyWaitsForTheUninstallerThenDeletesItAndOnlyItsRecordedFolder)
{
    struct Case {
        const char* name;
        bool inMakersFolder;
        const char* recorded;
        bool uninstallerGone; // only from the install folder the record names
        bool folderGone;
    } cases[] = {
        {"recorded install folder in the maker's folder", true, "1", true, true},
        {"package started from a download folder", false, "1", false, false},
        {"install folder not recorded", true, "0", false, false},
    };
    // In the order every test takes them: "ISDel" first.
    testbed::SharedStateLock isdel("ISDel");
    testbed::SharedStateLock makerFolders("MUPCleanUp");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testbed::ScratchFolder scratch("zoze");
        const std::string folder = c.inMakersFolder
                                       ? ProgramFilesX86() + "\\Telvoric\\" + testbed::UniqueName("Audio")
                                       : scratch / "Downloads";
        const std::string uninstaller = folder + "\\Setup.exe";
        ASSERT_TRUE(testbed::CopyTestProgram("OwnX86Hw.exe", uninstaller));
        ASSERT_TRUE(testbed::WriteTextFile(folder + "\\Driver.inf", "x"));
        // Where the uninstall makes the copy (its folder's name marked after the last dot): a file of
        // the copy's name elsewhere is none.
        testbed::ScratchFolder copyFolder("Audio.ZOZE", testbed::WindowsTempFolder());
        const std::string copy = copyFolder / "ZOZE.EXE";
        ASSERT_TRUE(CopyFileA(BuiltSetupExe().c_str(), copy.c_str(), FALSE));

        // Stands for the uninstall run that started the copy.
        testbed::RunningProgram parent;
        ASSERT_TRUE(parent.Start(testbed::TestProgramPath("Victim.exe")));
        HANDLE hEvent = CreateEventA(nullptr, TRUE, FALSE, ("push-me" + Hex(parent.Pid(), "%x")).c_str());
        ASSERT_NE(hEvent, (HANDLE)NULL);

        std::string line = "\"" + copy + "\" " + Hex(parent.Pid(), "0x%X") + " 0 0 0 " + c.recorded + " \"ALL\" \"" +
                           uninstaller + "\"";
        STARTUPINFOA si = {};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi = {};
        // A name going from the uninstaller's folder, or the copy ending, would show that it did not
        // wait for the uninstaller.
        HANDLE hFolderChange = FindFirstChangeNotificationA(folder.c_str(), FALSE, FILE_NOTIFY_CHANGE_FILE_NAME);
        ASSERT_NE(hFolderChange, INVALID_HANDLE_VALUE);
        {
            endtoend::SetupRunLocks lock;
            ASSERT_TRUE(CreateProcessA(copy.c_str(), &line[0], nullptr, nullptr, FALSE, 0, nullptr,
                                       scratch.Path().c_str(), &si, &pi));
            EXPECT_EQ(WaitForSingleObject(hEvent, testbed::ScaledWait(30000)), WAIT_OBJECT_0) << "the copy signals that it runs";
            const HANDLE acts[] = {hFolderChange, pi.hProcess};
            EXPECT_EQ(WaitForMultipleObjects(2, acts, FALSE, testbed::ScaledWait(kActBoundMs)), WAIT_TIMEOUT)
                << "the copy acted while the uninstaller ran";
            EXPECT_TRUE(testbed::FileExists(uninstaller)) << "nothing goes while the uninstaller runs";
            parent.EndAndGetExitCode();
            EXPECT_EQ(WaitForSingleObject(pi.hProcess, testbed::ScaledWait(60000)), WAIT_OBJECT_0);
        }
        DWORD exitCode = 99;
        GetExitCodeProcess(pi.hProcess, &exitCode);
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
        CloseHandle(hEvent);
        FindCloseChangeNotification(hFolderChange);

        EXPECT_EQ(exitCode, 0u) << "nothing was left for a restart";
        EXPECT_EQ(!testbed::FileExists(uninstaller), c.uninstallerGone);
        EXPECT_EQ(!testbed::FolderExists(folder), c.folderGone);
        EXPECT_EQ(!testbed::FileExists(folder + "\\Driver.inf"), c.folderGone);
        testbed::RemoveTree(folder);
        RemoveDirectoryA((ProgramFilesX86() + "\\Telvoric").c_str());
    }
}

TEST(SelfDeleteCopyRun, UninstallRunsCopyLiesInAFreshFolderOfTheWindowsTempFolderAndGoesWhenNotStarted)
{
    testbed::ScratchFolder scratch("zoze");
    const std::string programFolder = scratch / testbed::UniqueName("Pkg");
    const std::string folderName = programFolder.substr(programFolder.find_last_of('\\') + 1);
    ASSERT_TRUE(CreateDirectoryA(programFolder.c_str(), nullptr));
    ASSERT_TRUE(CopyFileA(BuiltSetupExe().c_str(), (programFolder + "\\Setup.exe").c_str(), FALSE));
    char szWindows[MAX_PATH] = {};
    GetWindowsDirectoryA(szWindows, MAX_PATH);
    const std::string windowsTemp = Upper(std::string(szWindows) + "\\Temp\\");

    // This build's uninstall ends before the run's end would start the copy: each run makes one
    // and removes it again.
    std::vector<std::string> copies;
    for (int run = 0; run < 2; ++run) {
        endtoend::SetupRunLocks lock;
        testbed::RunProgram("\"" + programFolder + "\\Setup.exe\" -U -S", 60000, programFolder);
        for (const std::string& line : testbed::ReadLogLines(UninstallLogPath())) {
            const std::string text = testbed::LogText(line);
            const size_t at = text.find(kCopyRemovedLine);
            if (at != std::string::npos)
                copies.push_back(text.substr(at + strlen(kCopyRemovedLine)));
        }
        ASSERT_EQ(copies.size(), static_cast<size_t>(run + 1)) << "run " << run << ": no copy made and removed";
    }
    EXPECT_NE(copies[0], copies[1]) << "each run's copy has a folder of its own";
    for (const std::string& copy : copies) {
        const std::string folder = copy.substr(0, copy.find_last_of('\\'));
        EXPECT_EQ(Upper(folder).rfind(windowsTemp + Upper(folderName) + ".", 0), 0u) << copy;
        EXPECT_EQ(folder.find('\\', windowsTemp.size()), std::string::npos) << "directly in the folder: " << copy;
        EXPECT_FALSE(testbed::FileExists(copy)) << "a copy that was not started stays: " << copy;
        EXPECT_FALSE(testbed::FolderExists(folder)) << folder;
        testbed::RemoveTree(folder);
    }
    // Nothing of it in the user's temporary folder, where that user could swap it.
    char szTemp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, szTemp);
    WIN32_FIND_DATAA data;
    HANDLE hFind = FindFirstFileA((std::string(szTemp) + folderName + ".*").c_str(), &data);
    EXPECT_EQ(hFind, INVALID_HANDLE_VALUE) << szTemp << data.cFileName;
    if (hFind != INVALID_HANDLE_VALUE) {
        do {
            testbed::RemoveTree(std::string(szTemp) + data.cFileName);
        } while (FindNextFileA(hFind, &data));
        FindClose(hFind);
    }
}
