// A run from a copy of the program's own file: the copy is made from the held file (not from its
// path), lies in a fresh folder of the Windows temporary folder named after the program's folder,
// gets the arguments, hands back its exit code, and goes with its folder once it has ended.
#include "app/run/AdminOnlyCopyRun.h"
#include "app/restart/RebootControl.h"
#include "app/run/ContinuationCopy.h"
#include "foundation/core/OwnedHandles.h"
#include "testbed/FileLinks.h"
#include "testbed/FilesBelow.h"
#include "testbed/PendingRenamesValue.h"
#include "testbed/RawRegistry.h"
#include "testbed/TestBed.h"
#include "testbed/TestPrograms.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>

namespace {

std::string CopyRunUpper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return text;
}

// The started programs note their command lines in this file while it is set.
struct CopyRunStartNote {
    CopyRunStartNote() { SetEnvironmentVariableA("TESTBED_VICTIM_STARTED", path.c_str()); }
    ~CopyRunStartNote() { SetEnvironmentVariableA("TESTBED_VICTIM_STARTED", nullptr); }
    testbed::ScratchFolder folder{"note"};
    const std::string path = folder / "started.txt";
};

} // namespace

TEST(AdminOnlyCopyRun, TheHeldFileRunsFromAFreshFolderOfTheWindowsTempFolderAndGoesAfterwards)
{
    // The path names a download folder that holds no such file: only the held file can be copied.
    const std::string folderName = testbed::UniqueName("Downloads");
    const std::string program = "C:\\" + folderName + "\\Setup.exe";
    CKernelHandle hOwn(CreateFileA(testbed::TestProgramPath("Victim.exe").c_str(), GENERIC_READ, FILE_SHARE_READ,
                                   nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(hOwn.IsValid());
    CopyRunStartNote note;
    DWORD dwExitCode = 0;
    EXPECT_TRUE(RunFromAdminOnlyCopy(hOwn.Get(), program.c_str(), "-exit 7 -sleep 1", ADMIN_ONLY_COPY_PROGRAM_ALONE,
                                     &dwExitCode));
    EXPECT_EQ(dwExitCode, 7u);

    std::string started;
    ASSERT_TRUE(testbed::ReadTextFile(note.path, started)) << "the copy did not run";
    const std::string prefix = "\"" + CopyRunUpper(testbed::WindowsFolder() + "\\Temp\\" + folderName + ".");
    EXPECT_EQ(CopyRunUpper(started).rfind(prefix, 0), 0u) << started;
    const size_t close = started.find('"', 1);
    ASSERT_NE(close, std::string::npos) << started;
    const std::string copy = started.substr(1, close - 1);
    EXPECT_EQ(CopyRunUpper(copy.substr(copy.find_last_of('\\'))), "\\SETUP.EXE") << copy;
    EXPECT_EQ(started.substr(close + 1), " -exit 7 -sleep 1\r\n");
    const std::string copyFolder = copy.substr(0, copy.find_last_of('\\'));
    EXPECT_FALSE(testbed::FolderExists(copyFolder)) << "the copy's folder stays";
    testbed::RemoveTree(copyFolder);
}

TEST(AdminOnlyCopyRun, WithoutAHeldFileNothingRuns)
{
    CopyRunStartNote note;
    DWORD dwExitCode = 5;
    EXPECT_FALSE(RunFromAdminOnlyCopy(nullptr, "C:\\Downloads\\Setup.exe", "-exit 7", ADMIN_ONLY_COPY_WITH_PACKAGE, &dwExitCode));
    EXPECT_EQ(dwExitCode, 5u);
    EXPECT_FALSE(testbed::FileExists(note.path));
}

// The path a copy stands in for comes down in the environment, which anyone who starts a program
// sets: it counts only for a program in a folder of its own directly in the Windows temporary
// folder, and it is taken away in every case.
TEST(AdminOnlyCopyRun, TheStartedAsPathCountsOnlyForAProgramWhereCopiesAreMade)
{
    const std::string temp = testbed::WindowsFolder() + "\\Temp\\";
    const struct {
        const char* pszName;
        std::string program;
        bool bCounts;
    } rows[] = {
        {"a copy's place", temp + "Downloads.1\\Setup.exe", true},
        {"the upper-case form of that place", CopyRunUpper(temp) + "DOWNLOADS.1\\SETUP.EXE", true},
        {"the temporary folder itself", temp + "Setup.exe", false},
        {"a folder below a copy's place", temp + "Downloads.1\\Sub\\Setup.exe", false},
        {"a program in the Windows folder", testbed::WindowsFolder() + "\\Setup.exe", false},
    };
    // So do the folders of ended runs' copies its launcher removed, for the copy's log.
    const std::string removed = temp + "Downloads.0123456789abcdef|" + temp + "Other.0123456789abcdef|";
    for (const auto& row : rows) {
        SetEnvironmentVariableA("YOR_STARTED_AS", "C:\\Users\\Someone\\Downloads\\Setup.exe");
        SetEnvironmentVariableA("YOR_ENDED_COPIES_REMOVED", removed.c_str());
        CString csRemoved("left over");
        const CString csOrigin = TakeAdminOnlyCopyOrigin(row.program.c_str(), &csRemoved);
        EXPECT_EQ(std::string(csOrigin.GetString()), row.bCounts ? "C:\\Users\\Someone\\Downloads\\Setup.exe" : "")
            << row.pszName;
        EXPECT_EQ(std::string(csRemoved.GetString()), row.bCounts ? removed : "") << row.pszName;
        char szLeft[8] = {};
        EXPECT_EQ(GetEnvironmentVariableA("YOR_STARTED_AS", szLeft, sizeof szLeft), 0u) << row.pszName;
        EXPECT_EQ(GetEnvironmentVariableA("YOR_ENDED_COPIES_REMOVED", szLeft, sizeof szLeft), 0u) << row.pszName;
    }
}

namespace {

// The copy's folder as the copy saw it: every file below it, relative, upper case.
struct CopyFolderLister {
    explicit CopyFolderLister(const std::string& prefix) : m_prefix(prefix) {}
    void List(const std::string& folder)
    {
        for (const std::string& file : testbed::FilesBelow(folder))
            files.insert(CopyRunUpper(file));
    }
    // The copy's folder: the one of the prefix in the Windows temporary folder.
    std::string Find() const
    {
        const std::string temp = testbed::WindowsFolder() + "\\Temp\\";
        WIN32_FIND_DATAA found = {};
        HANDLE hFind = FindFirstFileA((temp + m_prefix + ".*").c_str(), &found);
        if (hFind == INVALID_HANDLE_VALUE)
            return std::string();
        FindClose(hFind);
        return temp + found.cFileName;
    }
    std::string m_prefix;
    std::set<std::string> files;
};

} // namespace

// An unpacked package's copy carries its folder: every file and folder of it but the links (a
// folder link, a file of a second name) and the patch library, each with its content; the
// program's folder must be the one that holds the running file.
TEST(AdminOnlyCopyRun, AnUnpackedPackagesCopyCarriesItsFolderWithoutLinksOrThePatchLibrary)
{
    testbed::ScratchFolder package("Unpacked");
    testbed::ScratchFolder elsewhere("elsewhere");
    const std::string program = package / "Setup.exe";
    ASSERT_TRUE(testbed::CopyTestProgram("Victim.exe", program));
    ASSERT_TRUE(testbed::WriteTextFile(package / "setup.ini", "[Version]\r\n"));
    ASSERT_TRUE(CreateDirectoryA((package / "Win10-64").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA((package / "Win10-64\\deep").c_str(), nullptr));
    ASSERT_TRUE(testbed::WriteTextFile(package / "Win10-64\\driver.inf", "inf"));
    ASSERT_TRUE(testbed::WriteTextFile(package / "Win10-64\\deep\\driver.cat", "cat"));
    ASSERT_TRUE(testbed::WriteTextFile(package / "YORPTCH.DLL", "patch"));
    ASSERT_TRUE(testbed::WriteTextFile(elsewhere / "secret.txt", "secret"));
    ASSERT_TRUE(testbed::WriteTextFile(elsewhere / "named.txt", "named twice"));
    ASSERT_TRUE(testbed::MakeLink(package / "Linked", elsewhere.Path()));
    ASSERT_TRUE(testbed::MakeLink(package / "Win10-64\\Linked", elsewhere.Path()));
    ASSERT_TRUE(testbed::MakeHardLink(package / "second.txt", elsewhere / "named.txt"));
    CKernelHandle hOwn(CreateFileA(program.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(hOwn.IsValid());

    const std::string ready = testbed::UniqueName("copyready");
    CKernelHandle hReady(CreateEventA(nullptr, TRUE, FALSE, ready.c_str()));
    CopyFolderLister lister(CopyRunUpper(package.Path().substr(package.Path().find_last_of('\\') + 1)));
    std::string content;
    DWORD dwExitCode = 0;
    BOOL bRan = FALSE;
    std::thread run([&] {
        bRan = RunFromAdminOnlyCopy(hOwn.Get(), program.c_str(), ("-ready " + ready + " -sleep 3000 -exit 3").c_str(),
                                    ADMIN_ONLY_COPY_WITH_PACKAGE, &dwExitCode);
    });
    if (WaitForSingleObject(hReady.Get(), 60000) == WAIT_OBJECT_0) {
        const std::string copyFolder = lister.Find();
        lister.List(copyFolder);
        testbed::ReadTextFile(copyFolder + "\\Win10-64\\deep\\driver.cat", content);
    }
    run.join();
    EXPECT_TRUE(bRan);
    EXPECT_EQ(dwExitCode, 3u);
    const std::set<std::string> expected = {"SETUP.EXE", "SETUP.INI", "WIN10-64\\DRIVER.INF",
                                            "WIN10-64\\DEEP\\DRIVER.CAT"};
    EXPECT_EQ(lister.files, expected);
    EXPECT_EQ(content, "cat");
    EXPECT_TRUE(lister.Find().empty()) << "the copy's folder stays: " << lister.Find();
    EXPECT_TRUE(testbed::FileExists(elsewhere / "secret.txt"));
    EXPECT_TRUE(testbed::RemoveLink(package / "Linked"));
    EXPECT_TRUE(testbed::RemoveLink(package / "Win10-64\\Linked"));
}

// The folder the path names must hold the very file that runs: a folder reached through a link, a
// folder with another file of the program's name, or one without it gives no copy and no run.
TEST(AdminOnlyCopyRun, APackagesFolderThatDoesNotHoldTheRunningFileIsNotCopied)
{
    testbed::ScratchFolder real("realpkg");
    testbed::ScratchFolder other("otherpkg");
    testbed::ScratchFolder empty("emptypkg");
    testbed::ScratchFolder links("linkpkg");
    ASSERT_TRUE(testbed::CopyTestProgram("Victim.exe", real / "Setup.exe"));
    ASSERT_TRUE(testbed::CopyTestProgram("Victim.exe", other / "Setup.exe"));
    ASSERT_TRUE(testbed::MakeLink(links / "Package", real.Path()));
    CKernelHandle hOwn(CreateFileA((real / "Setup.exe").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                                   nullptr));
    ASSERT_TRUE(hOwn.IsValid());
    const struct {
        const char* name;
        std::string program;
    } rows[] = {
        {"the folder reached through a link", links / "Package\\Setup.exe"},
        {"another file of the program's name", other / "Setup.exe"},
        {"no file of the program's name", empty / "Setup.exe"},
    };
    for (const auto& row : rows) {
        CopyRunStartNote note;
        DWORD dwExitCode = 5;
        EXPECT_FALSE(RunFromAdminOnlyCopy(hOwn.Get(), row.program.c_str(), "-exit 7", ADMIN_ONLY_COPY_WITH_PACKAGE,
                                          &dwExitCode))
            << row.name;
        EXPECT_EQ(dwExitCode, 5u) << row.name;
        EXPECT_FALSE(testbed::FileExists(note.path)) << row.name << ": a copy ran";
    }
    EXPECT_TRUE(testbed::RemoveLink(links / "Package"));
}

namespace {

// An unpacked package in a folder a user can write: the program, a setup INI, a driver folder and
// the maker's patch library; a run of its copy with the content given, which the test watches
// while it runs (onRunning gets the copy's folder).
struct CopyRoadPackage {
    CopyRoadPackage()
    {
        bReady = testbed::CopyTestProgram("Victim.exe", program) &&
                 testbed::WriteTextFile(package / "setup.ini", "[Version]\r\n") &&
                 CreateDirectoryA((package / "Win10-64").c_str(), nullptr) &&
                 testbed::WriteTextFile(package / "Win10-64\\driver.inf", "inf") &&
                 testbed::CopyTestProgram("StandInPatch.dll", package / "YORPTCH.DLL");
    }
    template <typename F>
    BOOL Run(ADMIN_ONLY_COPY_CONTENT eContent, F onRunning, CString* pcsLeftOut = nullptr)
    {
        CKernelHandle hOwn(
            CreateFileA(program.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
        if (!hOwn.IsValid())
            return FALSE;
        const std::string ready = testbed::UniqueName("copyroad");
        CKernelHandle hReady(CreateEventA(nullptr, TRUE, FALSE, ready.c_str()));
        CopyFolderLister lister(Prefix());
        BOOL bRan = FALSE;
        std::thread run([&] {
            bRan = RunFromAdminOnlyCopy(hOwn.Get(), program.c_str(), ("-ready " + ready + " -sleep 3000 -exit 3").c_str(),
                                        eContent, &dwExitCode, pcsLeftOut);
        });
        HANDLE waits[] = {hReady.Get()};
        if (WaitForMultipleObjects(1, waits, FALSE, 60000) == WAIT_OBJECT_0)
            onRunning(lister.Find());
        else
            SetEvent(hReady.Get());
        run.join();
        return bRan;
    }
    std::string Prefix() const { return CopyRunUpper(package.Path().substr(package.Path().find_last_of('\\') + 1)); }
    testbed::ScratchFolder package{"CopyRoad"};
    const std::string program = package / "Setup.exe";
    DWORD dwExitCode = 0;
    bool bReady = false;
};

} // namespace

// A package built from the folder takes every file of it: its copy carries the patch library (as
// data), and a link, or a file of more than one name, which cannot be copied as itself, fails the
// copy and is named; the copy for any other run leaves the patch library and links out and runs.
TEST(AdminOnlyCopyRun, APackageToBuildCarriesEveryFileOrNamesWhatItCannotCarry)
{
    testbed::ScratchFolder elsewhere("elsewhere");
    ASSERT_TRUE(testbed::WriteTextFile(elsewhere / "named.txt", "named twice"));
    const struct {
        const char* name;
        ADMIN_ONLY_COPY_CONTENT eContent;
        const char* link;  // a link planted in the package, or none
        bool bRuns;
        bool bPatchCopied;
    } rows[] = {
        {"package to build", ADMIN_ONLY_COPY_PACKAGE_TO_BUILD, "", true, true},
        {"package to build with a folder link", ADMIN_ONLY_COPY_PACKAGE_TO_BUILD, "Linked", false, false},
        {"package to build with a second name", ADMIN_ONLY_COPY_PACKAGE_TO_BUILD, "second.txt", false, false},
        {"package to install", ADMIN_ONLY_COPY_WITH_PACKAGE, "", true, false},
        {"package to install with a folder link", ADMIN_ONLY_COPY_WITH_PACKAGE, "Linked", true, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        CopyRoadPackage road;
        ASSERT_TRUE(road.bReady);
        const std::string link = road.package / row.link;
        if (std::string(row.link) == "Linked")
            ASSERT_TRUE(testbed::MakeLink(link, elsewhere.Path()));
        else if (*row.link != '\0')
            ASSERT_TRUE(testbed::MakeHardLink(link, elsewhere / "named.txt"));
        std::set<std::string> files;
        std::string patch;
        CString csLeftOut;
        const BOOL bRan = road.Run(row.eContent, [&](const std::string& copyFolder) {
            CopyFolderLister lister(road.Prefix());
            lister.List(copyFolder);
            files = lister.files;
            testbed::ReadTextFile(copyFolder + "\\YORPTCH.DLL", patch);
        }, &csLeftOut);
        EXPECT_EQ(bRan != FALSE, row.bRuns);
        if (row.bRuns) {
            EXPECT_EQ(road.dwExitCode, 3u);
            std::set<std::string> expected = {"SETUP.EXE", "SETUP.INI", "WIN10-64\\DRIVER.INF"};
            if (row.bPatchCopied)
                expected.insert("YORPTCH.DLL");
            EXPECT_EQ(files, expected);
            std::string original;
            ASSERT_TRUE(testbed::ReadTextFile(road.package / "YORPTCH.DLL", original));
            if (row.bPatchCopied)
                EXPECT_TRUE(patch == original) << "the patch library is copied whole";
        }
        if (*row.link != '\0')
            EXPECT_EQ(CopyRunUpper(csLeftOut.GetString()), CopyRunUpper(link)) << "the file left out is named";
        else
            EXPECT_TRUE(csLeftOut.IsEmpty()) << csLeftOut.GetString();
        CopyFolderLister after(road.Prefix());
        EXPECT_TRUE(after.Find().empty()) << "the copy's folder stays: " << after.Find();
        if (std::string(row.link) == "Linked")
            EXPECT_TRUE(testbed::RemoveLink(link));
    }
}

namespace {

// The RunOnce key the copy road reads, a test key of its own while the object lives.
struct ContinuationKey {
    ContinuationKey() : m_csPrevious(SetContinuationRunOnceKey(key.SubKey().c_str())) {}
    ~ContinuationKey() { SetContinuationRunOnceKey(m_csPrevious); }
    testbed::ScratchRegKey key{GetRunningProgramView()};
    CString m_csPrevious;
};

} // namespace

// A continuation the copy's run leaves for after a restart starts that copy: its folder stays,
// marked, until the continuation's own run ends and removes it. A continuation that starts any
// other program, or none, keeps nothing.
TEST(AdminOnlyCopyRun, ACopyAContinuationStartsStaysUntilTheContinuationRemovesIt)
{
    ContinuationKey runOnce;
    const struct {
        const char* name;
        bool bNamesCopy;
        const char* other;  // the continuation's program when it is not the copy
    } rows[] = {
        {"continuation that starts the copy", true, ""},
        {"continuation that starts another program", false, "C:\\Other\\Setup.exe"},
        {"no continuation", false, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        testbed::RawDeleteValue(HKEY_LOCAL_MACHINE, runOnce.key.SubKey(), GetRunningProgramView(),
                                RUNONCE_CONTINUE_VALUE);
        CopyRoadPackage road;
        ASSERT_TRUE(road.bReady);
        std::string copy;
        ASSERT_TRUE(road.Run(ADMIN_ONLY_COPY_WITH_PACKAGE, [&](const std::string& copyFolder) {
            copy = copyFolder + "\\Setup.exe";
            const std::string program = row.bNamesCopy ? copy : std::string(row.other);
            if (!program.empty())
                testbed::RawSetValue(HKEY_LOCAL_MACHINE, runOnce.key.SubKey(), GetRunningProgramView(),
                                     RUNONCE_CONTINUE_VALUE, REG_SZ, "\"" + program + "\" -S");
        }));
        ASSERT_FALSE(copy.empty()) << "the copy did not run";
        const std::string copyFolder = copy.substr(0, copy.find_last_of('\\'));
        EXPECT_EQ(testbed::FolderExists(copyFolder), row.bNamesCopy);
        EXPECT_EQ(IsKeptContinuationCopy(copy.c_str()) != FALSE, row.bNamesCopy);
        if (!row.bNamesCopy)
            continue;
        EXPECT_TRUE(testbed::FileExists(copyFolder + "\\Win10-64\\driver.inf")) << "the continuation's package stays";
        // The continuation's run, which writes no further continuation, ends: the copy goes (what
        // the running program holds at the restart).
        testbed::RawDeleteValue(HKEY_LOCAL_MACHINE, runOnce.key.SubKey(), GetRunningProgramView(),
                                RUNONCE_CONTINUE_VALUE);
        RemoveKeptContinuationCopy(copy.c_str());
        EXPECT_TRUE(!testbed::FolderExists(copyFolder) || testbed::PendingRenamesName(copyFolder)) << copyFolder;
        EXPECT_FALSE(testbed::FileExists(copyFolder + "\\Win10-64\\driver.inf"));
        testbed::RemoveTree(copyFolder);
    }
}
