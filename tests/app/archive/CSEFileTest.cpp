// An archive entry takes its name and relative folder from the path and the base folder.
#include "app/archive/CSEFile.h"

#include "testbed/TestBed.h"
#include "tests/app/archive/SfxTestPackage.h"

#include <gtest/gtest.h>

// Makes files of known sizes in a scratch folder, then has SetFile split each path into a name and
// a folder relative to the base. A file directly in the base gets "++EMPTY--" as its folder. Paths
// that are missing, empty or outside the base must be refused. The last part fills one entry and
// checks that Reset clears it.
TEST(CSEFile, SetFileTakesNameFolderAndSize)
{
    testbed::ScratchFolder scratch("sef");
    sfxtest::MakeFolders(scratch / "sub\\dir\\");
    ASSERT_TRUE(sfxtest::WriteBinaryFile(scratch / "top.ini", "12345"));
    // 70000 bytes do not fit in 16 bits; a size cut to that width would read 4464.
    ASSERT_TRUE(sfxtest::WriteBinaryFile(scratch / "sub\\dir\\a.inf", std::string(70000, 'a')));
    ASSERT_TRUE(sfxtest::WriteBinaryFile(scratch / "sub\\empty", ""));
    const std::string base = scratch.Path() + "\\";
    struct Row {
        std::string path;
        // The folder is counted from this base: the same a.inf gives "sub\dir" from the scratch
        // folder but "dir" from its "sub".
        std::string base;
        bool ok;
        const char* name;
        const char* folder;
        DWORD size;
    } rows[] = {
        {scratch / "top.ini", base, true, "top.ini", "++EMPTY--", 5},
        {scratch / "sub\\dir\\a.inf", base, true, "a.inf", "sub\\dir", 70000},
        {scratch / "sub\\empty", base, true, "empty", "sub", 0},
        // A base without its trailing backslash gives the same record.
        {scratch / "sub\\dir\\a.inf", scratch.Path(), true, "a.inf", "sub\\dir", 70000},
        {scratch / "sub\\dir\\a.inf", base + "sub\\", true, "a.inf", "dir", 70000},
        {scratch / "missing.txt", base, false, "", "", 0},
        {scratch / "top.ini", "D:\\elsewhere\\", false, "", "", 0},
        {"", base, false, "", "", 0},
    };
    for (const Row& row : rows) {
        CSEFile entry;
        EXPECT_EQ(entry.SetFile(row.path.c_str(), row.base.c_str()), row.ok ? TRUE : FALSE) << row.path;
        // For a refused row only the return value is checked; its name, folder and size are
        // fillers.
        if (!row.ok)
            continue;
        EXPECT_STREQ(entry.m_csName.GetString(), row.name) << row.path;
        EXPECT_STREQ(entry.m_csFolder.GetString(), row.folder) << row.path;
        EXPECT_STREQ(entry.m_csSourcePath.GetString(), row.path.c_str()) << row.path;
        EXPECT_EQ(entry.m_dwFileSize, row.size) << row.path;
    }

    CSEFile entry;
    ASSERT_TRUE(entry.SetFile((scratch / "top.ini").c_str(), base.c_str()));
    // Set to a non-zero value so that the zero checked below has to come from Reset.
    entry.m_dwOffset = 7;
    entry.Reset();
    EXPECT_TRUE(entry.m_csName.IsEmpty());
    EXPECT_TRUE(entry.m_csSourcePath.IsEmpty());
    EXPECT_EQ(entry.m_dwFileSize, 0u);
    EXPECT_EQ(entry.m_dwOffset, 0u);
}
