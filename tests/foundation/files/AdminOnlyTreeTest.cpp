// The administrators-only trees, and the deletion that acts by name only inside them: a link
// anywhere below the top, a level of an untrusted owner or a data folder outside Program Files and
// Windows makes a path fall outside, and there a deletion never follows a link and never leaves
// anything for the restart.
#include "foundation/files/AdminOnlyTree.h"

#include "foundation/files/AdminOnlyFolder.h"
#include "foundation/files/FileOperationCodes.h"
#include "foundation/files/GuardedFileDeletion.h"
#include "foundation/files/HeldPath.h"
#include "testbed/FileLinks.h"
#include "testbed/PendingRenamesValue.h"
#include "testbed/PretendedAccessLists.h"
#include "testbed/ProgramFilesStandIn.h"
#include "testbed/TestBed.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

std::string g_untrustedTreeLevel;

// Every path is of a trusted owner but the one named (this platform may keep no owners).
BOOL TrustAllButTheTreeLevel(LPCSTR pszPath)
{
    return g_untrustedTreeLevel.empty() || _stricmp(pszPath, g_untrustedTreeLevel.c_str()) != 0;
}

struct PretendedTreeOwners {
    explicit PretendedTreeOwners(const std::string& untrusted) : m_pfnPrevious(SetTrustedOwnerTest(TrustAllButTheTreeLevel))
    {
        g_untrustedTreeLevel = untrusted;
    }
    ~PretendedTreeOwners()
    {
        SetTrustedOwnerTest(m_pfnPrevious);
        g_untrustedTreeLevel.clear();
    }
    TRUSTED_OWNER_TEST m_pfnPrevious;
};

} // namespace

TEST(AdminOnlyTree, OnlyPathsBelowProgramFilesOrWindowsWithTrustedOwnersAndNoLinks)
{
    testbed::ScratchFolder programFiles("pfat");
    testbed::ScratchFolder elsewhere("elsewhere");
    testbed::ScratchProgramFiles standIn(programFiles.Path());
    ASSERT_TRUE(CreateDirectoryA((programFiles / "Telvoric").c_str(), nullptr));
    ASSERT_TRUE(testbed::WriteTextFile(programFiles / "Telvoric\\a.dll", "x"));
    ASSERT_TRUE(testbed::WriteTextFile(elsewhere / "b.dll", "x"));
    ASSERT_TRUE(testbed::MakeLink(programFiles / "Link", elsewhere.Path()));
    const std::string windowsFile = testbed::WindowsFolder() + "\\" + testbed::UniqueName("aot") + ".txt";
    ASSERT_TRUE(testbed::WriteTextFile(windowsFile, "x"));

    struct Row {
        const char* what;
        std::string path;
        std::string untrusted;
        BOOL bInside;
    };
    const Row rows[] = {
        {"a file below Program Files", programFiles / "Telvoric\\a.dll", "", TRUE},
        {"a folder below Program Files", programFiles / "Telvoric", "", TRUE},
        {"a file in the Windows folder", windowsFile, "", TRUE},
        {"through a link below Program Files", programFiles / "Link\\b.dll", "", FALSE},
        {"the link itself", programFiles / "Link", "", FALSE},
        {"a level of another owner", programFiles / "Telvoric\\a.dll", programFiles / "Telvoric", FALSE},
        {"the file of another owner", programFiles / "Telvoric\\a.dll", programFiles / "Telvoric\\a.dll", FALSE},
        {"Program Files of another owner", programFiles / "Telvoric\\a.dll", programFiles.Path(), FALSE},
        {"a folder of its own", elsewhere / "b.dll", "", FALSE},
        {"Program Files itself", programFiles.Path(), "", FALSE},
        {"a path that is not there", programFiles / "Telvoric\\missing.dll", "", FALSE},
    };
    for (const Row& row : rows) {
        PretendedTreeOwners owners(row.untrusted);
        EXPECT_EQ(IsInsideAdminOnlyTree(row.path.c_str()), row.bInside) << row.what;
    }
    DeleteFileA(windowsFile.c_str());
    EXPECT_TRUE(testbed::RemoveLink(programFiles / "Link"));
}

// Windows' lists as they stand after the folders were made: an administrator's folder made in a
// folder that lets users add files and folders (as the Windows temporary folder does) inherits
// that right; a sealed folder (the administrators-only list, protected) does not.
TEST(AdminOnlyTree, NobodyButAdministratorsAndTheSystemMayWriteAnyLevel)
{
    testbed::ScratchFolder programFiles("pfacl");
    testbed::ScratchProgramFiles standIn(programFiles.Path());
    PretendedTreeOwners owners("");
    for (const char* pszFolder : {"Open", "Open\\Made", "Open\\Made\\Sealed", "Pruned", "Pruned\\Sealed", "Plain"})
        ASSERT_TRUE(CreateDirectoryA((programFiles / pszFolder).c_str(), nullptr)) << pszFolder;
    for (const char* pszFile : {"Open\\Made\\a.exe", "Open\\Made\\Sealed\\a.exe", "Pruned\\Sealed\\a.exe",
                                "Plain\\a.exe", "Plain\\b.exe", "Plain\\c.exe"})
        ASSERT_TRUE(testbed::WriteTextFile(programFiles / pszFile, "x")) << pszFile;
    // The stream of the form; this platform keeps it as a file of that name.
    const std::string stream = testbed::WindowsFolder() + "\\Temp:" + testbed::UniqueName("aos") + ".exe";
    ASSERT_TRUE(testbed::WriteTextFile(stream, "x"));

    const std::string sealed = "D:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)";
    const std::string usersAdd = "D:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;BU)(A;CI;0x100006;;;BU)";
    const std::string inheritedUsersAdd = "D:AI(A;OICIID;FA;;;BA)(A;OICIID;FA;;;SY)(A;OICIID;0x1200a9;;;BU)(A;CIID;0x100006;;;BU)";
    const std::string inheritedSealed = "D:AI(A;ID;FA;;;BA)(A;ID;FA;;;SY)";
    testbed::PretendedAccessLists lists({
        {programFiles / "Open", usersAdd},
        {programFiles / "Open\\Made", inheritedUsersAdd},
        {programFiles / "Open\\Made\\a.exe", "D:AI(A;ID;FA;;;BA)(A;ID;FA;;;SY)(A;ID;0x1200a9;;;BU)"},
        {programFiles / "Open\\Made\\Sealed", sealed},
        {programFiles / "Open\\Made\\Sealed\\a.exe", inheritedSealed},
        {programFiles / "Pruned", "D:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;BU)(A;CI;0x40;;;BU)"},
        {programFiles / "Pruned\\Sealed", sealed},
        {programFiles / "Pruned\\Sealed\\a.exe", inheritedSealed},
        {programFiles / "Plain\\a.exe", "D:(A;;FA;;;BA)(A;;FA;;;SY)(A;;0x40000;;;BU)"},
        {programFiles / "Plain\\b.exe", "D:(A;;FA;;;BA)(A;;FA;;;SY)(A;;FA;;;S-1-5-21-1-2-3-1001)"},
        {programFiles / "Plain\\c.exe", "D:(A;;FA;;;BA)(A;;FA;;;SY)(A;OICIIO;GA;;;CO)(D;;FA;;;BU)"},
    });

    struct Row {
        const char* what;
        std::string path;
        BOOL bInside;
    };
    const Row rows[] = {
        {"the folder that inherits Users' add rights", programFiles / "Open\\Made", FALSE},
        {"a program in that folder", programFiles / "Open\\Made\\a.exe", FALSE},
        {"a sealed folder below it: adding beside it changes nothing", programFiles / "Open\\Made\\Sealed\\a.exe", TRUE},
        {"Users may delete what a folder above holds", programFiles / "Pruned\\Sealed\\a.exe", FALSE},
        {"Users may change the file's list", programFiles / "Plain\\a.exe", FALSE},
        {"another account has full access", programFiles / "Plain\\b.exe", FALSE},
        {"an inherit-only entry and a denial grant nothing", programFiles / "Plain\\c.exe", TRUE},
        {"a stream beside the Windows temporary folder", stream, FALSE},
        {"the platform's own lists of the system folder", testbed::NativeSystemFolder() + "\\kernel32.dll", TRUE},
    };
    for (const Row& row : rows)
        EXPECT_EQ(IsInsideAdminOnlyTree(row.path.c_str()), row.bInside) << row.what;
    DeleteFileA(stream.c_str());
}

TEST(GuardedFileDeletion, OutsideTheTreesNoLinkIsFollowedAndNothingWaitsForTheRestart)
{
    testbed::ScratchFolder programFiles("pfgd");
    testbed::ScratchFolder data("data");
    testbed::ScratchFolder victim("victim");
    testbed::ScratchProgramFiles standIn(programFiles.Path());
    PretendedTreeOwners owners("");
    ASSERT_TRUE(CreateDirectoryA((data / "Telvoric").c_str(), nullptr));
    ASSERT_TRUE(testbed::WriteTextFile(victim / "data.sqlite", "victim"));
    ASSERT_TRUE(testbed::MakeLink(data / "Telvoric\\Eddy", victim.Path()));
    ASSERT_TRUE(testbed::WriteTextFile(data / "Telvoric\\held.dll", "held"));
    ASSERT_TRUE(testbed::WriteTextFile(data / "Telvoric\\plain.dll", "plain"));

    // Through the link: refused, the victim keeps its file.
    EXPECT_EQ(DeleteFileGuarded((data / "Telvoric\\Eddy\\data.sqlite").c_str(), 0, -1), 0u);
    EXPECT_TRUE(testbed::FileExists(victim / "data.sqlite"));
    EXPECT_FALSE(testbed::PendingRenamesName(victim / "data.sqlite"));
    EXPECT_FALSE(testbed::PendingRenamesName(data / "Telvoric\\Eddy"));
    EXPECT_TRUE(testbed::RemoveLink(data / "Telvoric\\Eddy"));

    // In use: stays, and is not put on the restart list.
    HANDLE hHeld = CreateFileA((data / "Telvoric\\held.dll").c_str(), GENERIC_READ, FILE_SHARE_READ, NULL,
                               OPEN_EXISTING, 0, NULL);
    ASSERT_NE(hHeld, INVALID_HANDLE_VALUE);
    EXPECT_EQ(DeleteFileGuarded((data / "Telvoric\\held.dll").c_str(), 0, -1), 0u);
    CloseHandle(hHeld);
    EXPECT_TRUE(testbed::FileExists(data / "Telvoric\\held.dll"));
    EXPECT_FALSE(testbed::PendingRenamesName(data / "Telvoric\\held.dll"));

    // A plain file goes, and the emptied folders up to the level kept.
    DeleteFileA((data / "Telvoric\\held.dll").c_str());
    EXPECT_EQ(DeleteFileGuarded((data / "Telvoric\\plain.dll").c_str(), 0, HeldPathDepth(data.Path().c_str())),
              DELETE_FILE_DONE);
    EXPECT_FALSE(testbed::FileExists(data / "Telvoric\\plain.dll"));
    EXPECT_FALSE(testbed::FolderExists(data / "Telvoric"));
    EXPECT_TRUE(testbed::FolderExists(data.Path()));

    // Inside Program Files the file goes by name as before.
    ASSERT_TRUE(testbed::WriteTextFile(programFiles / "a.dll", "x"));
    EXPECT_EQ(DeleteFileGuarded((programFiles / "a.dll").c_str(), DELETE_FILE_NO_REBOOT_DELETE, -1) & DELETE_FILE_DONE,
              DELETE_FILE_DONE);
    EXPECT_FALSE(testbed::FileExists(programFiles / "a.dll"));
}
