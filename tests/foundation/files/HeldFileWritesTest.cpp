// The file primitive: every operation, with a link planted at each level of the path it works on
// (a folder on the way, the folder itself, the file or folder it names), is refused and leaves
// what the link leads to as it was; without a link each does its work. A file of two names is
// refused too, and a tree copy leaves a link in its source out.
#include "foundation/files/HeldFileWrites.h"

#include "foundation/files/LinkChecks.h"
#include "testbed/FileLinks.h"
#include "testbed/SystemFolders.h"
#include "testbed/TestBed.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

namespace {

// Every file below a folder (its path below the folder, then its text) and every folder ("<dir>").
void Snapshot(const std::string& folder, const std::string& below, std::map<std::string, std::string>& items)
{
    WIN32_FIND_DATAA findData;
    HANDLE hFind = FindFirstFileA((folder + "\\*").c_str(), &findData);
    if (hFind == INVALID_HANDLE_VALUE)
        return;
    do {
        const std::string name = findData.cFileName;
        if (name == "." || name == "..")
            continue;
        const std::string path = folder + "\\" + name;
        if (findData.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            items[below + name] = "<dir>";
            Snapshot(path, below + name + "\\", items);
        } else {
            std::string text;
            testbed::ReadTextFile(path, text);
            items[below + name] = text + (findData.dwFileAttributes & FILE_ATTRIBUTE_READONLY ? " <ro>" : "");
        }
    } while (FindNextFileA(hFind, &findData));
    FindClose(hFind);
}

std::map<std::string, std::string> Snapshot(const std::string& folder)
{
    std::map<std::string, std::string> items;
    Snapshot(folder, "", items);
    return items;
}

// What an operation works on, below "<scratch>\a\b": "leaf", a file ("leaf" a folder for the
// folder operations), and "empty", an empty folder, and the source files outside that walk.
struct Place {
    std::string folder;   // "<scratch>\a\b"
    std::string leaf;     // "<scratch>\a\b\leaf"
    std::string source;   // a file outside the walk
    std::string tree;     // a folder tree outside the walk
};

// The places below the scratch folder, with the source file and the scratch's "a" made; the tree
// and "a\b" are left to the test.
bool MakePlace(const testbed::ScratchFolder& scratch, Place& place)
{
    place.folder = scratch / "a\\b";
    place.leaf = place.folder + "\\leaf";
    place.source = scratch / "source.txt";
    place.tree = scratch / "tree";
    return testbed::WriteTextFile(place.source, "from the package") &&
           CreateDirectoryA((scratch / "a").c_str(), nullptr);
}

struct Operation {
    const char* what;
    bool leafIsFolder;   // the operation works on a folder named "leaf"
    std::function<BOOL(const Place&)> run;
    // What a successful run left where it worked ("" when only the return counts).
    std::function<bool(const Place&)> done;
};

// The victims' layout mirrors the walk: whatever a link leads to holds what the operation would
// change there.
void FillLeafFolder(const std::string& folder, bool leafIsFolder)
{
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr) || testbed::FolderExists(folder)) << folder;
    if (leafIsFolder) {
        ASSERT_TRUE(CreateDirectoryA((folder + "\\leaf").c_str(), nullptr)) << folder;
    } else {
        ASSERT_TRUE(testbed::WriteTextFile(folder + "\\leaf", "[old]\r\nkey=leaf's own\r\n")) << folder;
    }
}

std::vector<Operation> Operations()
{
    auto textIs = [](const std::string& path, const std::string& expected) {
        std::string text;
        return testbed::ReadTextFile(path, text) && text == expected;
    };
    return {
        {"create a folder", true,
         [](const Place& p) { return HeldCreateFolder((p.leaf + "\\new").c_str()); },
         [](const Place& p) { return testbed::FolderExists(p.leaf + "\\new"); }},
        {"create a file for writing", false,
         [](const Place& p) {
             HANDLE hFile = HeldCreateFile(p.leaf.c_str(), GENERIC_WRITE, 0, CREATE_ALWAYS);
             if (hFile == INVALID_HANDLE_VALUE)
                 return FALSE;
             DWORD cb = 0;
             WriteFile(hFile, "new", 3, &cb, nullptr);
             CloseHandle(hFile);
             return TRUE;
         },
         [textIs](const Place& p) { return textIs(p.leaf, "new"); }},
        {"write a whole file", false,
         [](const Place& p) { return HeldWriteFile(p.leaf.c_str(), "whole", 5); },
         [textIs](const Place& p) { return textIs(p.leaf, "whole"); }},
        {"copy a file over", false,
         [](const Place& p) { return HeldCopyFile(p.source.c_str(), p.leaf.c_str(), FALSE); },
         [textIs](const Place& p) { return textIs(p.leaf, "from the package"); }},
        {"rename a file", false,
         [](const Place& p) { return HeldMoveFile(p.leaf.c_str(), (p.folder + "\\moved").c_str(), FALSE); },
         [](const Place& p) { return testbed::FileExists(p.folder + "\\moved") && !testbed::FileExists(p.leaf); }},
        {"replace a file", false,
         [](const Place& p) {
             const std::string fresh = p.source.substr(0, p.source.rfind('\\')) + "\\fresh";
             return testbed::WriteTextFile(fresh, "fresh") && HeldMoveFile(fresh.c_str(), p.leaf.c_str(), TRUE);
         },
         [textIs](const Place& p) { return textIs(p.leaf, "fresh"); }},
        {"remove an empty folder", true,
         [](const Place& p) { return HeldRemoveFolder(p.leaf.c_str()); },
         [](const Place& p) { return !testbed::FolderExists(p.leaf); }},
        {"delete a file", false,
         [](const Place& p) { return HeldDeleteFile(p.leaf.c_str()); },
         [](const Place& p) { return !testbed::FileExists(p.leaf); }},
        {"set a file's attributes", false,
         [](const Place& p) { return HeldSetFileAttributes(p.leaf.c_str(), FILE_ATTRIBUTE_READONLY); },
         [](const Place& p) {
             DWORD attributes = GetFileAttributesA(p.leaf.c_str());
             SetFileAttributesA(p.leaf.c_str(), FILE_ATTRIBUTE_NORMAL);
             return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
         }},
        {"copy a tree", true,
         [](const Place& p) { return HeldCopyTree(p.tree.c_str(), p.leaf.c_str()); },
         [textIs](const Place& p) { return textIs(p.leaf + "\\inner\\deep.txt", "deep"); }},
    };
}

} // namespace

TEST(HeldFileWrites, EveryOperationRefusesALinkAtEveryLevelAndLeavesItsTargetAlone)
{
    // Where the link stands: nowhere (the operation must work), a folder on the way, the folder
    // the operation works in, and the file or folder it names.
    enum LinkAt { NO_LINK, LINK_ON_THE_WAY, LINK_AS_THE_FOLDER, LINK_AT_THE_NAME };
    const std::pair<LinkAt, const char*> levels[] = {
        {NO_LINK, "no link"},
        {LINK_ON_THE_WAY, "a link at a folder on the way"},
        {LINK_AS_THE_FOLDER, "a link as the folder worked in"},
        {LINK_AT_THE_NAME, "a link at the name worked on"},
    };
    for (const Operation& op : Operations()) {
        for (const auto& level : levels) {
            const std::string row = std::string(op.what) + ", " + level.second;
            testbed::ScratchFolder scratch("heldw");
            testbed::ScratchFolder victim("heldv");
            Place place;
            ASSERT_TRUE(MakePlace(scratch, place)) << row;
            ASSERT_TRUE(CreateDirectoryA(place.tree.c_str(), nullptr)) << row;
            ASSERT_TRUE(CreateDirectoryA((place.tree + "\\inner").c_str(), nullptr)) << row;
            ASSERT_TRUE(testbed::WriteTextFile(place.tree + "\\inner\\deep.txt", "deep")) << row;

            // The victim holds what the operation would change, below where the link leads.
            std::string link;
            std::string target;
            switch (level.first) {
            case NO_LINK:
                FillLeafFolder(place.folder, op.leafIsFolder);
                break;
            case LINK_ON_THE_WAY:
                ASSERT_TRUE(RemoveDirectoryA((scratch / "a").c_str())) << row;
                FillLeafFolder(victim / "b", op.leafIsFolder);
                link = scratch / "a";
                target = victim.Path();
                break;
            case LINK_AS_THE_FOLDER:
                FillLeafFolder(victim / "b", op.leafIsFolder);
                link = place.folder;
                target = victim / "b";
                break;
            case LINK_AT_THE_NAME:
                // A folder is what a link shows as a link here; a file's operation refuses it all
                // the same, and must not reach into it.
                ASSERT_TRUE(CreateDirectoryA(place.folder.c_str(), nullptr)) << row;
                ASSERT_TRUE(CreateDirectoryA((victim / "b").c_str(), nullptr)) << row;
                if (!op.leafIsFolder) {
                    ASSERT_TRUE(testbed::WriteTextFile(victim / "b\\inside.txt", "the victim's")) << row;
                }
                link = place.leaf;
                target = victim / "b";
                break;
            }
            if (!link.empty()) {
                ASSERT_TRUE(testbed::MakeLink(link, target)) << row;
            }
            const std::map<std::string, std::string> before = Snapshot(victim.Path());

            const BOOL bDone = op.run(place);
            const DWORD dwError = GetLastError();
            if (level.first == NO_LINK) {
                EXPECT_TRUE(bDone) << row << ": error " << dwError;
                EXPECT_TRUE(op.done(place)) << row << ": the work is not there";
            } else {
                EXPECT_FALSE(bDone) << row << ": done through the link";
                EXPECT_EQ(dwError, LINK_REFUSED_REPARSE_POINT) << row;
                EXPECT_EQ(Snapshot(victim.Path()), before) << row << ": the link's target changed";
                EXPECT_TRUE(testbed::FolderExists(target)) << row << ": the link's target went";
                EXPECT_TRUE(IsReparsePointPath(link.c_str())) << row << ": the link itself went";
                EXPECT_TRUE(testbed::RemoveLink(link)) << row;
            }
        }
    }
}

TEST(HeldFileWrites, AFileOfTwoNamesIsRefusedByEveryFileOperation)
{
    const std::string victimText = "[old]\r\nkey=the victim's\r\n";
    for (const Operation& op : Operations()) {
        if (op.leafIsFolder)
            continue;
        testbed::ScratchFolder scratch("heldw");
        testbed::ScratchFolder victim("heldv");
        Place place;
        ASSERT_TRUE(MakePlace(scratch, place)) << op.what;
        ASSERT_TRUE(CreateDirectoryA(place.folder.c_str(), nullptr)) << op.what;
        ASSERT_TRUE(testbed::WriteTextFile(victim / "victim.ini", victimText)) << op.what;
        ASSERT_TRUE(testbed::MakeHardLink(place.leaf, victim / "victim.ini")) << op.what;

        const BOOL bDone = op.run(place);
        const DWORD dwError = GetLastError();
        EXPECT_FALSE(bDone) << op.what << ": done to a file of two names";
        EXPECT_EQ(dwError, LINK_REFUSED_MORE_THAN_ONE_NAME) << op.what;
        std::string text;
        EXPECT_TRUE(testbed::ReadTextFile(victim / "victim.ini", text)) << op.what;
        EXPECT_EQ(text, victimText) << op.what;
        EXPECT_FALSE(GetFileAttributesA((victim / "victim.ini").c_str()) & FILE_ATTRIBUTE_READONLY) << op.what;
        EXPECT_TRUE(testbed::FileExists(place.leaf)) << op.what << ": the second name went";
    }
}

TEST(HeldFileWrites, ATreeCopyLeavesALinkInItsSourceOut)
{
    testbed::ScratchFolder scratch("heldw");
    testbed::ScratchFolder secret("heldv");
    ASSERT_TRUE(testbed::WriteTextFile(secret / "secret.txt", "administrators' own"));
    const std::string source = scratch / "source";
    ASSERT_TRUE(CreateDirectoryA(source.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA((source + "\\sub").c_str(), nullptr));
    ASSERT_TRUE(testbed::WriteTextFile(source + "\\top.txt", "top"));
    ASSERT_TRUE(testbed::WriteTextFile(source + "\\sub\\inner.txt", "inner"));
    ASSERT_TRUE(testbed::MakeLink(source + "\\sub\\linked", secret.Path()));

    const std::string destination = scratch / "destination";
    EXPECT_TRUE(HeldCopyTree(source.c_str(), destination.c_str())) << GetLastError();
    const std::map<std::string, std::string> expected = {
        {"sub", "<dir>"}, {"sub\\inner.txt", "inner"}, {"top.txt", "top"}};
    EXPECT_EQ(Snapshot(destination), expected);
    EXPECT_TRUE(testbed::RemoveLink(source + "\\sub\\linked"));
}

// A 32-bit program on 64-bit Windows names the native system folder through its alias
// ("<Windows>\Sysnative") and its own through the system folder's name, which Windows redirects to
// SysWOW64. Every operation lands where its path names, as the path-based calls do: through the
// alias in the native folder and nothing in SysWOW64, through the plain name in SysWOW64 and
// nothing in the native folder. Elsewhere there is no alias and the test skips itself.
TEST(HeldFileWrites, UnderWow64EveryOperationLandsInTheSystemFolderItsPathNames)
{
    BOOL bWow64 = FALSE;
    const std::string alias = testbed::NativeSystemFolder();
    if (!IsWow64Process(GetCurrentProcess(), &bWow64) || !bWow64 || !testbed::FolderExists(alias))
        GTEST_SKIP() << "only a 32-bit program on 64-bit Windows has the native system folder's alias";
    const std::string wow64 = testbed::OwnBitnessSystemFolder();
    const struct {
        const char* how;
        std::string named;     // the folder the operation is given
        std::string elsewhere; // the other system folder, where nothing may appear
    } places[] = {
        {"through the alias", alias, wow64},
        {"through the system folder's name", testbed::SystemFolderName(), alias},
    };
    for (const auto& where : places) {
        for (const Operation& op : Operations()) {
            const std::string row = std::string(op.what) + ", " + where.how;
            testbed::ScratchFolder scratch("heldn");
            const std::string name = testbed::UniqueName("heldnative");
            const std::string base = where.named + "\\" + name;
            Place place;
            place.folder = base + "\\b";
            place.leaf = place.folder + "\\leaf";
            place.source = scratch / "source.txt";
            place.tree = scratch / "tree";
            ASSERT_TRUE(testbed::WriteTextFile(place.source, "from the package")) << row;
            ASSERT_TRUE(CreateDirectoryA(place.tree.c_str(), nullptr)) << row;
            ASSERT_TRUE(CreateDirectoryA((place.tree + "\\inner").c_str(), nullptr)) << row;
            ASSERT_TRUE(testbed::WriteTextFile(place.tree + "\\inner\\deep.txt", "deep")) << row;
            ASSERT_TRUE(CreateDirectoryA(base.c_str(), nullptr)) << row;
            FillLeafFolder(place.folder, op.leafIsFolder);

            EXPECT_TRUE(op.run(place)) << row << ": error " << GetLastError();
            EXPECT_TRUE(op.done(place)) << row << ": the work is not where the path names";
            EXPECT_FALSE(testbed::FolderExists(where.elsewhere + "\\" + name)) << row << ": it landed in the other one";
            testbed::RemoveTree(base);
            testbed::RemoveTree(where.elsewhere + "\\" + name);
        }
    }
}
