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
#include "testbed/ProgramFilesStandIn.h"
#include "testbed/TestBed.h"

#include <gtest/gtest.h>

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
