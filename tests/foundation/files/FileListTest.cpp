// GetFileList, GetFolderList and CFileList on real folders.
#include "foundation/files/FileList.h"

#include "testbed/FileLinks.h"
#include "testbed/TestBed.h"
#include "testbed/StringLists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

std::vector<std::string> Sorted(std::vector<std::string> items)
{
    std::sort(items.begin(), items.end());
    return items;
}

std::string Upper(std::string text)
{
    for (char& ch : text)
        ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
    return text;
}

void MakeFile(const std::string& path) { ASSERT_TRUE(testbed::WriteTextFile(path, "x")) << path; }
void MakeFolder(const std::string& path) { ASSERT_TRUE(CreateDirectoryA(path.c_str(), nullptr)) << path; }

} // namespace

TEST(GetFileList, FlatPatternListsOnlyMatchingFilesOfThatFolder)
{
    testbed::ScratchFolder dir("fl");
    MakeFile(dir / "a.inf");
    MakeFile(dir / "B.Inf");
    MakeFile(dir / "c.txt");
    MakeFolder(dir / "sub.inf");   // a folder that matches is no file
    MakeFile(dir / "sub.inf\\d.inf");

    struct Case {
        const char* name;
        BOOL bUpperCase;
        BOOL bFullPath;
        std::vector<std::string> expected;
    };
    const std::string folder = dir.Path() + "\\";
    const Case cases[] = {
        {"names as found", FALSE, FALSE, {"B.Inf", "a.inf"}},
        {"upper-cased names", TRUE, FALSE, {"A.INF", "B.INF"}},
        {"full paths", FALSE, TRUE, {folder + "B.Inf", folder + "a.inf"}},
        {"upper-cased full paths", TRUE, TRUE, {Upper(folder + "a.inf"), Upper(folder + "B.Inf")}},
    };
    for (const Case& c : cases) {
        CStringList list;
        GetFileList(list, CString((dir / "*.INF").c_str()), FALSE, c.bUpperCase, c.bFullPath);
        EXPECT_EQ(Sorted(c.expected), Sorted(testbed::ListItems(list))) << c.name;
    }
}

TEST(GetFileList, AppendsToTheListAndAddsNothingForNoMatch)
{
    testbed::ScratchFolder dir("fl");
    CStringList list;
    list.AddTail(CString("kept"));
    GetFileList(list, CString((dir / "*.*").c_str()), TRUE, TRUE, TRUE);
    GetFileList(list, CString((dir / "missing\\*.*").c_str()), TRUE, TRUE, TRUE);
    EXPECT_EQ(std::vector<std::string>({"kept"}), testbed::ListItems(list));

    MakeFile(dir / "x.dat");
    GetFileList(list, CString((dir / "*.dat").c_str()), FALSE, FALSE, FALSE);
    EXPECT_EQ(std::vector<std::string>({"kept", "x.dat"}), testbed::ListItems(list));
}

TEST(GetFileList, RecursionEntersOnlySubFoldersThatThePatternFinds)
{
    testbed::ScratchFolder dir("fl");
    MakeFile(dir / "top.exe");
    MakeFolder(dir / "tools.exe");           // its name matches *.EXE: entered
    MakeFile(dir / "tools.exe\\inner.exe");
    MakeFile(dir / "tools.exe\\inner.txt");
    MakeFolder(dir / "plain");               // does not match: never entered
    MakeFile(dir / "plain\\hidden.exe");

    CStringList list;
    GetFileList(list, CString((dir / "*.EXE").c_str()), TRUE, TRUE, TRUE);
    const std::string folder = Upper(dir.Path());
    EXPECT_EQ(Sorted({folder + "\\TOP.EXE", folder + "\\TOOLS.EXE\\INNER.EXE"}), Sorted(testbed::ListItems(list)));
}

TEST(GetFileList, SubFolderFilesStandTogetherWhereTheSubFolderWasMet)
{
    testbed::ScratchFolder dir("fl");
    MakeFile(dir / "1.txt");
    MakeFile(dir / "2.txt");
    MakeFolder(dir / "s");
    MakeFile(dir / "s\\3.txt");
    MakeFile(dir / "s\\4.txt");
    MakeFolder(dir / "s\\t");
    MakeFile(dir / "s\\t\\5.txt");

    CStringList list;
    GetFileList(list, CString((dir / "*.*").c_str()), TRUE, FALSE, FALSE);
    std::vector<std::string> items = testbed::ListItems(list);
    ASSERT_EQ(Sorted({"1.txt", "2.txt", "3.txt", "4.txt", "5.txt"}), Sorted(items));
    // The sub-tree of s (3, 4 and t's 5) forms one run of the list.
    auto first = std::find_if(items.begin(), items.end(), [](const std::string& s) { return s >= "3"; });
    ASSERT_NE(items.end(), first);
    ASSERT_LE(first + 3, items.end());
    EXPECT_EQ(Sorted({"3.txt", "4.txt", "5.txt"}), Sorted(std::vector<std::string>(first, first + 3)));
}

TEST(GetFileList, NeitherListsNorEntersALink)
{
    // What a package or a copy would take in through a planted link: another folder's files.
    testbed::ScratchFolder dir("fl");
    testbed::ScratchFolder secret("fls");
    MakeFile(secret / "secret.inf");
    MakeFolder(secret / "deep.inf");
    MakeFile(secret / "deep.inf\\deeper.inf");
    MakeFile(dir / "own.inf");
    MakeFolder(dir / "sub.inf");
    MakeFile(dir / "sub.inf\\inner.inf");
    ASSERT_TRUE(testbed::MakeLink(dir / "linked.inf", secret.Path()));
    ASSERT_TRUE(testbed::MakeLink(dir / "sub.inf\\nested.inf", secret.Path()));

    struct Row {
        const char* what;
        std::string pattern;
        BOOL bRecurse;
        std::vector<std::string> expected;
    };
    const Row rows[] = {
        {"one folder", dir / "*.inf", FALSE, {"OWN.INF"}},
        {"every folder below", dir / "*.inf", TRUE, {"INNER.INF", "OWN.INF"}},
        {"from the sub-folder down", dir / "sub.inf\\*.inf", TRUE, {"INNER.INF"}},
        {"every name", dir / "*.*", TRUE, {"INNER.INF", "OWN.INF"}},
    };
    for (const Row& row : rows) {
        CStringList list;
        GetFileList(list, CString(row.pattern.c_str()), row.bRecurse, TRUE, FALSE);
        EXPECT_EQ(Sorted(row.expected), Sorted(testbed::ListItems(list))) << row.what;
        CFileList built(row.pattern.c_str(), row.bRecurse, TRUE, FALSE);
        EXPECT_EQ(Sorted(row.expected), Sorted(testbed::ListItems(built))) << row.what << " (CFileList)";
    }
    EXPECT_TRUE(testbed::RemoveLink(dir / "sub.inf\\nested.inf"));
    EXPECT_TRUE(testbed::RemoveLink(dir / "linked.inf"));
}

TEST(GetFolderList, RecursionPutsChildrenBeforeParentsUpperCased)
{
    testbed::ScratchFolder dir("fl");
    MakeFolder(dir / "B");
    MakeFolder(dir / "B\\C");
    MakeFile(dir / "B\\file.txt");

    CStringList list;
    GetFolderList(list, CString((dir / "*.*").c_str()), FALSE, TRUE);
    const std::string folder = Upper(dir.Path());
    EXPECT_EQ(std::vector<std::string>({folder + "\\B\\C", folder + "\\B"}), testbed::ListItems(list));
}

TEST(GetFolderList, EveryFolderComesAfterAllOfItsSubFolders)
{
    testbed::ScratchFolder dir("fl");
    for (const char* name : {"a", "a\\x", "a\\x\\deep", "a\\y", "b", "b\\z"})
        MakeFolder(dir / name);

    CStringList list;
    GetFolderList(list, CString((dir / "*.*").c_str()), FALSE, TRUE);
    std::vector<std::string> items = testbed::ListItems(list);
    ASSERT_EQ(6u, items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        for (size_t j = i + 1; j < items.size(); ++j) {
            EXPECT_NE(0u, items[j].find(items[i] + "\\")) << items[j] << " is below " << items[i] << " but comes later";
        }
    }
}

TEST(GetFolderList, NamesOnlyWithoutRecursionSkipsFiles)
{
    testbed::ScratchFolder dir("fl");
    MakeFolder(dir / "Drv1");
    MakeFolder(dir / "Drv1\\inner");
    MakeFolder(dir / "other");
    MakeFile(dir / "Drv2");

    CStringList list;
    GetFolderList(list, CString((dir / "Drv*").c_str()), TRUE, FALSE);
    EXPECT_EQ(std::vector<std::string>({"DRV1"}), testbed::ListItems(list));

    // Names only with recursion: the sub-folders below are still found from the full path.
    CStringList recursive;
    GetFolderList(recursive, CString((dir / "Drv*").c_str()), TRUE, TRUE);
    EXPECT_EQ(std::vector<std::string>({Upper(dir / "Drv1\\inner"), "DRV1"}), testbed::ListItems(recursive));
}

TEST(CFileList, IsFilledByGetFileListAtConstruction)
{
    testbed::ScratchFolder dir("fl");
    MakeFile(dir / "one.ini");
    MakeFile(dir / "two.txt");
    MakeFolder(dir / "sub");
    MakeFile(dir / "sub\\three.ini");

    CFileList list((dir / "*.ini").c_str(), FALSE, TRUE, TRUE);
    EXPECT_EQ(std::vector<std::string>({Upper(dir / "one.ini")}), testbed::ListItems(list));

    CFileList all((dir / "*.*").c_str(), TRUE, FALSE, FALSE);
    EXPECT_EQ(Sorted({"one.ini", "two.txt", "three.ini"}), Sorted(testbed::ListItems(all)));
}
