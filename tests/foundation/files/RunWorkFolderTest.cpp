// The run's own work folder: a fresh folder of a random name in the Windows temporary folder, open
// to administrators only, whose files are written and read back by name, and which goes with them.
#include "foundation/files/RunWorkFolder.h"

#include "testbed/FileSecurity.h"
#include "testbed/PlantedName.h"
#include "testbed/TestBed.h"

#include <gtest/gtest.h>

#include <string>

TEST(RunWorkFolder, AFreshFolderOfARandomNameThatGoesWithItsFiles)
{
    std::string first, second;
    {
        CRunWorkFolder work("Wk");
        CRunWorkFolder other("Wk");
        ASSERT_TRUE(work.IsReady() && other.IsReady());
        first = work.GetFolder().GetString();
        second = other.GetFolder().GetString();
        EXPECT_NE(first, second);
        EXPECT_TRUE(testbed::IsRandomWorkFolder(first, "Wk")) << first;
        EXPECT_TRUE(testbed::FolderExists(first));
        EXPECT_EQ(std::string(work.PathOf("a.ini").GetString()), first + "\\a.ini");

        // Written, replaced by the run's own next text, and read back by name.
        std::string text;
        EXPECT_TRUE(work.WriteFile("a.ini", "[Version]\r\n"));
        EXPECT_TRUE(work.WriteFile("a.ini", "[TASKS]\r\n"));
        EXPECT_TRUE(testbed::ReadTextFile(first + "\\a.ini", text));
        EXPECT_EQ(text, "[TASKS]\r\n");
        // A new file is new: a name that is there is never opened instead.
        HANDLE hNew = work.CreateNewFile("b.xml");
        ASSERT_NE(hNew, INVALID_HANDLE_VALUE);
        CloseHandle(hNew);
        EXPECT_EQ(work.CreateNewFile("b.xml"), INVALID_HANDLE_VALUE);

        if (testbed::PlatformKeepsFileAccessLists()) {
            std::vector<std::pair<std::string, DWORD>> entries;
            bool bProtected = false;
            ASSERT_TRUE(testbed::GetFileDacl(first, entries, bProtected));
            EXPECT_TRUE(bProtected);
            EXPECT_EQ(entries.size(), 2u);
            EXPECT_NE(testbed::AllowedMask(entries, "S-1-5-32-544"), 0u);
            EXPECT_NE(testbed::AllowedMask(entries, "S-1-5-18"), 0u);
        }
    }
    EXPECT_FALSE(testbed::FolderExists(first));
    EXPECT_FALSE(testbed::FolderExists(second));
}

TEST(RunWorkFolder, WithoutAFolderNothingIsWritten)
{
    // A prefix that makes no folder name: the folder is not made, and no file is written anywhere.
    CRunWorkFolder work("bad\\name\\");
    EXPECT_FALSE(work.IsReady());
    EXPECT_FALSE(work.WriteFile("a.ini", "x"));
    EXPECT_EQ(work.CreateNewFile("a.ini"), INVALID_HANDLE_VALUE);
}
