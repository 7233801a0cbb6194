// The application object's start-up helpers: the patch library taken only from the unpacked
// program's own folder where that lies in an administrators-only tree, the compatibility mark, and
// the download marks of the unpacked package's executables.
#include "app/CSetupApp.h"
#include "foundation/registry/RegistryView.h"
#include "testbed/AdminOnlyStandIn.h"
#include "testbed/FileLinks.h"
#include "testbed/RawRegistry.h"
#include "testbed/TestBed.h"
#include "testbed/TestPrograms.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// The stand-in patch library's answer: this base plus the length of its command line.
const DWORD kPatchResultBase = 7000;

void SetProgramFolder(CSetupApp& app, const std::string& folder)
{
    lstrcpynA(app.m_SetupParms.szSetupSrcDir, (folder + "\\").c_str(), sizeof(app.m_SetupParms.szSetupSrcDir));
}

bool HasZoneMark(const std::string& path)
{
    return GetFileAttributesA((path + ":Zone.Identifier").c_str()) != INVALID_FILE_ATTRIBUTES;
}

} // namespace

TEST(StartupHelpers, PatchLibraryTakesTheRunOnlyFromTheProgramsFolderAndWithItsExport)
{
    struct Case {
        const char* name;
        const char* library;     // copied as YORPTCH.DLL, or nullptr
        bool inProgramFolder;    // else into the current folder only
        BOOL packed;             // the program carries its package: its folder is a download folder
        bool adminOnly;          // the program's folder lies in an administrators-only tree
        BOOL tookOver;
    } cases[] = {
        {"the patch in the program's folder", "StandInPatch.dll", true, FALSE, true, TRUE},
        {"a library without the export", "StandInYORDLLNoExport.dll", true, FALSE, true, FALSE},
        {"a patch in the current folder only", "StandInPatch.dll", false, FALSE, true, FALSE},
        {"no patch", nullptr, true, FALSE, true, FALSE},
        {"a patch beside a packed program", "StandInPatch.dll", true, TRUE, true, FALSE},
        {"a patch in an unpacked program's folder that a user can write to", "StandInPatch.dll", true, FALSE, false,
         FALSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testbed::ScratchFolder program("prog");
        testbed::ScratchFolder current("cur");
        if (c.library != nullptr) {
            ASSERT_TRUE(testbed::CopyTestProgram(c.library, (c.inProgramFolder ? program : current) / "YORPTCH.DLL"));
        }
        char szPrevious[MAX_PATH] = {};
        GetCurrentDirectoryA(MAX_PATH, szPrevious);
        SetCurrentDirectoryA(current.Path().c_str());
        std::unique_ptr<testbed::AdminOnlyStandIn> adminOnly(c.adminOnly ? new testbed::AdminOnlyStandIn(program.Path())
                                                                         : nullptr);
        CSetupApp app;
        SetProgramFolder(app, program.Path());
        app.m_bPackedProgram = c.packed;
        app.m_SetupParms.nRetVal = 1;
        const BOOL bTookOver = app.RunPatchCode("-S -X");
        SetCurrentDirectoryA(szPrevious);
        EXPECT_EQ(bTookOver, c.tookOver);
        EXPECT_EQ(app.m_SetupParms.nRetVal, c.tookOver ? kPatchResultBase + 5 : 1u);
        // The program keeps the library loaded; the test lets it go so that its folder can.
        if (c.tookOver) {
            FreeLibrary(GetModuleHandleA((program / "YORPTCH.DLL").c_str()));
        }
    }
}

// The mark names the program the user started: the program itself in a run in place, the program
// a copy stands in for in a run from the administrators-only copy, never the copy, whose folder
// goes with the run.
TEST(StartupHelpers, CompatibilityMarkNamesTheProgramFile)
{
    const char kPersisted[] =
        "Software\\Microsoft\\Windows NT\\CurrentVersion\\AppCompatFlags\\Compatibility Assistant\\Persisted";
    const std::string started = "C:\\" + testbed::UniqueName("Pkg") + "\\Setup.exe";
    const std::string copy = "C:\\Windows\\Temp\\" + testbed::UniqueName("Pkg") + ".1a2b\\Setup.exe";
    const struct {
        const char* name;
        std::string program;
        std::string startedAs;
    } rows[] = {
        {"a run in place", started, ""},
        {"a run from the copy", copy, started},
    };
    for (const auto& row : rows) {
        CSetupApp app;
        app.m_csProgramPath = row.program.c_str();
        app.m_csStartedAs = row.startedAs.c_str();
        app.SetPersistedAppCompatFlag();
        DWORD value = 0;
        EXPECT_TRUE(testbed::RawGetDword(HKEY_CURRENT_USER, kPersisted, GetSystemKeyView(), started, value))
            << row.name;
        EXPECT_EQ(value, 1u) << row.name;
        EXPECT_FALSE(testbed::RawGetDword(HKEY_CURRENT_USER, kPersisted, GetSystemKeyView(), copy, value))
            << row.name << ": the copy is marked";
        testbed::RawDeleteValue(HKEY_CURRENT_USER, kPersisted, GetSystemKeyView(), started);
        testbed::RawDeleteValue(HKEY_CURRENT_USER, kPersisted, GetSystemKeyView(), copy);
    }
}

TEST(StartupHelpers, DownloadMarksGoOnlyFromTheProgramFoldersExecutables)
{
    struct Row {
        const char* file;
        bool markStays;
    } rows[] = {
        {"Setup.exe", false}, {"Sub\\Deeper\\Tool.EXE", false}, {"Readme.exe.txt", true},
        {"Twice.exe.exe", true}, {"Driver.inf", true},
    };
    testbed::ScratchFolder folder("zone");
    ASSERT_TRUE(CreateDirectoryA((folder / "Sub").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA((folder / "Sub\\Deeper").c_str(), nullptr));
    for (const Row& r : rows) {
        const std::string path = folder / r.file;
        ASSERT_TRUE(testbed::WriteTextFile(path, "x")) << r.file;
        ASSERT_TRUE(testbed::WriteTextFile(path + ":Zone.Identifier", "[ZoneTransfer]\r\nZoneId=3\r\n")) << r.file;
    }
    CSetupApp app;
    SetProgramFolder(app, folder.Path());
    app.DoBlockedFilesWorkAround();
    for (const Row& r : rows) {
        EXPECT_EQ(HasZoneMark(folder / r.file), r.markStays) << r.file;
        EXPECT_TRUE(testbed::FileExists(folder / r.file)) << r.file;
    }
}

// Only the package's own files lose their marks: nothing behind a link in its folder, and nothing
// in the folder a packed program was started from.
TEST(StartupHelpers, DownloadMarksStayOnFilesThatAreNotThePackages)
{
    const std::string kZone = "[ZoneTransfer]\r\nZoneId=3\r\n";
    for (const BOOL packed : {FALSE, TRUE}) {
        SCOPED_TRACE(packed ? "packed program" : "unpacked package");
        testbed::ScratchFolder folder("zone");
        testbed::ScratchFolder outside("outside");
        const std::string own = folder / "Setup.exe";
        const std::string linked = outside / "Foreign.exe";
        for (const std::string& path : {own, linked}) {
            ASSERT_TRUE(testbed::WriteTextFile(path, "x")) << path;
            ASSERT_TRUE(testbed::WriteTextFile(path + ":Zone.Identifier", kZone)) << path;
        }
        ASSERT_TRUE(testbed::MakeLink(folder / "Linked", outside.Path()));
        CSetupApp app;
        SetProgramFolder(app, folder.Path());
        app.m_bPackedProgram = packed;
        app.DoBlockedFilesWorkAround();
        testbed::RemoveLink(folder / "Linked");
        EXPECT_EQ(HasZoneMark(own), packed != FALSE) << "the package's own program";
        EXPECT_TRUE(HasZoneMark(linked)) << "a program behind a link in the package's folder";
    }
}

// A program outside an administrators-only tree goes on in its own process only where its run reads
// nothing of that folder but its archive (a packed program extracting its package); every other
// run, each of an unpacked package and a package built from the folder among them, goes to the
// copy in a fresh administrators-only folder.
TEST(StartupHelpers, OnlyTheExtractionOfAPackageGoesOnInPlaceFromAnOpenFolder)
{
    const DWORD kExtract = INSTALL_SELF_EXTRACT_MODE;
    const struct {
        const char* name;
        DWORD dwMode;
        BOOL bPacked;
        BOOL bInPlace;
    } rows[] = {
        {"packed install", INSTALL_MODE | kExtract, TRUE, TRUE},
        {"packed save", INSTALL_MODE | SAVE_MODE | kExtract, TRUE, TRUE},
        {"packed driver pre-install", INSTALL_MODE | PREINSTALL_MODE | kExtract, TRUE, TRUE},
        {"packed restore", INSTALL_MODE | RESTORE_MODE, TRUE, FALSE},
        {"packed uninstall", UNINSTALL_MODE, TRUE, FALSE},
        {"packed clean-up", CLEAN_UP_AFTER_CRASH_MODE, TRUE, FALSE},
        {"packed certificate", INSTALL_CERT_MODE, TRUE, FALSE},
        {"packed version check", INSTALL_MODE | kExtract | CHECK_VERSION_MODE, TRUE, FALSE},
        {"packed device check", INSTALL_MODE | kExtract | VERIFY_HW_PLUGGEDIN_MODE, TRUE, FALSE},
        {"packed, named as the self-deleting copy", SELF_DELETE_COPY_MODE, TRUE, FALSE},
        {"packed, a package built", INSTALL_MODE | COMPRESS_MODE, TRUE, FALSE},
        {"packed, a package built with the extract bit", INSTALL_MODE | kExtract | COMPRESS_MODE, TRUE, FALSE},
        {"unpacked install", INSTALL_MODE, FALSE, FALSE},
        {"unpacked save", INSTALL_MODE | SAVE_MODE, FALSE, FALSE},
        {"unpacked driver pre-install", INSTALL_MODE | PREINSTALL_MODE, FALSE, FALSE},
        {"unpacked restore", INSTALL_MODE | RESTORE_MODE, FALSE, FALSE},
        {"unpacked clean-up", CLEAN_UP_AFTER_CRASH_MODE, FALSE, FALSE},
        {"unpacked certificate", INSTALL_CERT_MODE, FALSE, FALSE},
        {"unpacked version check", INSTALL_MODE | CHECK_VERSION_MODE, FALSE, FALSE},
        {"unpacked device check", INSTALL_MODE | VERIFY_HW_PLUGGEDIN_MODE, FALSE, FALSE},
        {"unpacked, a package built", INSTALL_MODE | COMPRESS_MODE, FALSE, FALSE},
        {"unpacked uninstall", UNINSTALL_MODE, FALSE, FALSE},
        {"unpacked application uninstall", UNINSTALL_MODE | UNINSTALL_APP_MODE, FALSE, FALSE},
    };
    for (const auto& row : rows) {
        CSetupApp app;
        app.m_bPackedProgram = row.bPacked;
        EXPECT_EQ(app.RunsInPlaceFromOpenFolder(row.dwMode), row.bInPlace) << row.name;
    }
}
