// The per-INI file steps, checked on the files they leave: pre-copied files and their removal,
// the microphone tray program put into the native system folder and its task started, and the
// maker's folder under the public documents removed.
#include "setupfile/engine/KINIFile.h"

#include "foundation/launch/SpawnAppCodes.h"
#include "testbed/FakeClock.h"
#include "testbed/IniFolder.h"
#include "testbed/RawRegistry.h"
#include "testbed/RunLog.h"
#include "testbed/SharedStateLock.h"
#include "testbed/TestBed.h"

#include <shlobj.h>

#include <gtest/gtest.h>

#include <string>

namespace {

void MakeFile(const std::string& path, const std::string& text = "x")
{
    // Makes the missing parent folders in one call. An error is passed over here, because an
    // existing folder gives one too.
    SHCreateDirectoryExA(nullptr, path.substr(0, path.rfind('\\')).c_str(), nullptr);
    ASSERT_TRUE(testbed::WriteTextFile(path, text)) << path;
}

// Removes the folder and then its parents up to (not including) the top while they are empty.
void RemoveUpTo(const std::string& top, std::string folder)
{
    // The lowest folder goes with its contents, its parents just when empty. With top C:\P and
    // folder C:\P\A\B, the tree B is removed, then C:\P\A by RemoveDirectoryA, and at C:\P the
    // length test ends the loop.
    testbed::RemoveTree(folder);
    while (folder.size() > top.size() && folder.compare(0, top.size(), top) == 0) {
        folder = folder.substr(0, folder.rfind('\\'));
        // RemoveDirectoryA fails on a folder that still holds something, which ends the climb and
        // leaves folders that others use in place.
        if (folder.size() <= top.size() || !RemoveDirectoryA(folder.c_str())) {
            break;
        }
    }
}

// TRUE when the launcher's exit line reports a started program.
bool LauncherStarted(testbed::ScopedRunLog& log)
{
    const std::string exitText = "CFileUtils::SpawnApp : dwRetVal = ";
    for (const std::string& text : log.Texts()) {
        size_t at = text.find(exitText);
        // stoul reads the decimal number right after the text and throws if there is none. The
        // value is a set of bits, so the started bit is tested alone, and one matching line is
        // enough.
        if (at != std::string::npos && (std::stoul(text.substr(at + exitText.size())) & SPAWNAPP_STARTED) != 0) {
            return true;
        }
    }
    return false;
}

} // namespace

// Copy and removal walk the same lines but treat one without a destination differently, so
// after.txt, which comes behind it, is copied and then left in place.
TEST(PerINIFileSteps, PreCopiedFilesAreCopiedAndRemovedAgain)
{
    testbed::ScratchFolder source("src");
    testbed::ScratchFolder target("dst");
    MakeFile(target / "keep.txt");
    for (const char* name : {"one.cfg", "two.cfg", "plain.txt", "after.txt"}) {
        MakeFile(source / name, name);
    }
    testbed::IniFolder folder;
    const std::string ini = folder.Add(
        "setup.ini", {{"TASKS", {"PreCopyFiles = Pre"}},
                      {"Pre", {source / "plain.txt, " + target / "pre\\plain.txt",
                               source / "*.cfg, " + target / "pre\\cfg\\*.cfg",
                               // No destination: the copy skips the line, the removal ends its scan here.
                               source / "plain.txt",
                               source / "after.txt, " + target / "pre\\after.txt"}}});
    KINIFile engine;
    // No parameters are passed, so there is no package folder here; the lines give their sources
    // with full paths.
    engine.Initialize(NULL, "PCI\\VEN_7E2D&DEV_NONE", 0, NULL);
    ASSERT_TRUE(engine.CInf::Initialize(ini.c_str(), TRUE));

    engine.InstallPreCopyFiles("TASKS");

    std::string text;
    EXPECT_TRUE(testbed::ReadTextFile(target / "pre\\plain.txt", text) && text == "plain.txt");
    EXPECT_TRUE(testbed::FileExists(target / "pre\\cfg\\one.cfg"));
    EXPECT_TRUE(testbed::FileExists(target / "pre\\cfg\\two.cfg"));
    EXPECT_TRUE(testbed::FileExists(target / "pre\\after.txt"));

    engine.UninstallPreCopyFiles("TASKS");

    EXPECT_FALSE(testbed::FileExists(target / "pre\\plain.txt"));
    // The wildcard's folder goes once it is empty, while its parent "pre" still holds after.txt.
    EXPECT_FALSE(testbed::FolderExists(target / "pre\\cfg"));
    EXPECT_TRUE(testbed::FileExists(target / "pre\\after.txt"));
    // The removal works on the destinations, so the sources remain.
    EXPECT_TRUE(testbed::FileExists(source / "one.cfg"));
    EXPECT_TRUE(testbed::FileExists(target / "keep.txt"));
}

// A row runs when the last part of the INI path is MicPerch.ini, whatever the folder and letter
// case. Perch.ini shares just the ending and does nothing. The INI files themselves are not
// created, as the path alone is passed.
TEST(PerINIFileSteps, MicrophoneTrayProgramGoesIntoTheNativeSystemFolder)
{
    BOOL bWow64 = FALSE;
    // The answer is TRUE for a 32-bit program on 64-bit Windows. Only there do the native and the
    // redirected system folder differ, so in other cases there is nothing to tell apart.
    if (!IsWow64Process(GetCurrentProcess(), &bWow64) || !bWow64) {
        GTEST_SKIP() << "needs 64-bit Windows";
    }
    // The maker's folder in Program Files is shared with the uninstaller and update clean-ups.
    testbed::SharedStateLock isDelLock("ISDel");
    testbed::SharedStateLock mupLock("MUPCleanUp");
    std::string programFiles;
    // Read without a view flag, so a 32-bit program gets the Program Files folder of its own
    // registry view.
    ASSERT_TRUE(testbed::RawGetString(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion", 0,
                                      "ProgramFilesDir", programFiles));
    const std::string sourceFolder = programFiles + "\\TELVORIC\\Install\\Audio\\MicPerch\\MicPerch";
    const std::string nativeCopy = testbed::NativeSystemFolder() + "\\MicPerch64.exe";
    // Where the copy would land if the file system redirection stayed on during the copying; the
    // test expects nothing there.
    const std::string redirectedCopy = testbed::ProgramSystemFolder() + "\\MicPerch64.exe";
    const std::string micPerchLog = "C:\\Users\\Public\\MicPerch.log";
    MakeFile(sourceFolder + "\\MicPerch64.exe", "the tray program");
    struct Row {
        const char* pszINIFile;
        bool bRuns;
    } rows[] = {
        {"C:\\Pkg\\Audio\\MicPerch.ini", true},
        {"D:\\elsewhere\\MICPERCH.INI", true},
        {"C:\\Pkg\\Audio\\Perch.ini", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pszINIFile);
        // Written anew for each row, because a row that runs deletes it.
        MakeFile(micPerchLog, "old log");
        testbed::FakeClock clock;
        testbed::ScopedRunLog log;
        KINIFile engine;

        engine.DoMicPerchVerification(row.pszINIFile);

        std::string text;
        EXPECT_EQ(testbed::ReadTextFile(nativeCopy, text) && text == "the tray program", row.bRuns);
        EXPECT_FALSE(testbed::FileExists(redirectedCopy));
        EXPECT_EQ(testbed::FileExists(micPerchLog), !row.bRuns);
        // A row that runs sleeps at least 5000 ms in total, counted by the clock above.
        EXPECT_EQ(clock.SleptMs() >= 5000, row.bRuns);
        // Wine's task tool does nothing on "/Run": its start is seen in the launcher's lines.
        EXPECT_EQ(log.Contains("pszCmdArg = /Run /TN \\Microsoft\\Windows\\Telvoric\\MicPerch"), row.bRuns);
        EXPECT_EQ(LauncherStarted(log), row.bRuns);
        // Without this the last row would find the copy of the row before and seem to have run.
        DeleteFileA(nativeCopy.c_str());
    }
    // The last row does not run and so leaves its log behind.
    DeleteFileA(micPerchLog.c_str());
    // Stops below Program Files, and earlier if a parent folder holds something else.
    RemoveUpTo(programFiles, sourceFolder);
}

TEST(PerINIFileSteps, TheMakersPublicDocumentsFolderIsRemoved)
{
    char szDocuments[MAX_PATH] = {};
    ASSERT_TRUE(SUCCEEDED(SHGetFolderPathA(nullptr, CSIDL_COMMON_DOCUMENTS, nullptr, SHGFP_TYPE_CURRENT, szDocuments)));
    const std::string documents(szDocuments);
    // A file two levels down makes the removal take a whole tree and not just an empty folder.
    MakeFile(documents + "\\Telvoric\\Index\\search.dat");
    // A neighbour whose name begins with the same letters, to show that the folder is matched by
    // its full name.
    MakeFile(documents + "\\TelvoricOther\\keep.dat");
    // The engine is used without Initialize: this step needs neither parameters nor an open INI
    // file.
    KINIFile engine;

    engine.UninstallSetSearchIndex();

    EXPECT_FALSE(testbed::FolderExists(documents + "\\Telvoric"));
    EXPECT_TRUE(testbed::FileExists(documents + "\\TelvoricOther\\keep.dat"));
    EXPECT_TRUE(testbed::FolderExists(documents));
    // The step leaves the neighbour in place, so the test clears it from the real public documents
    // itself.
    testbed::RemoveTree(documents + "\\TelvoricOther");
}
