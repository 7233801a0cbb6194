// The .NET Framework placeholders: Framework folders made under the prefix's Windows folder give
// the command afterwards; folder names weigh as versions; a found path serves its own tool only.
#include "setupfile/engine/KINIFile.h"

#include "testbed/FrameworkFolders.h"
#include "testbed/TestBed.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string Upper(std::string text)
{
    for (char& c : text)
        c = (char)toupper((unsigned char)c);
    return text;
}

std::string Resolve(KINIFile& engine, const std::string& command, DWORD dwFlags, BOOL* pbReplaced)
{
    char sz[INI_TEXT_SIZE];
    lstrcpynA(sz, command.c_str(), INI_TEXT_SIZE);
    *pbReplaced = engine.CheckIfNGENPath(sz, dwFlags);
    // The Windows folder's case is the system's: paths compare without case.
    return Upper(sz);
}

} // namespace

TEST(FrameworkPaths, FolderNamesWeighAsVersions)
{
    struct Row {
        const char* pszName;
        BOOL bWeighs;
        DWORD dwWeight;
    } rows[] = {
        {"v4.0.30319", TRUE, 400030319},
        {"v3.5", TRUE, 305000000},
        {"v2.0.50727", TRUE, 200050727},
        {"V8.01.5", TRUE, 801000005},
        {"v8.1.5", TRUE, 801000005},  // the same weight as the row before
        {"1033", FALSE, 0},
        {"vX.Y", FALSE, 0},
        {"", FALSE, 0},
    };
    for (const Row& row : rows) {
        CString csTool = "C:\\none\\NGEN.EXE";
        CString csName = row.pszName;
        DWORD dwWeight = 0;
        EXPECT_EQ(KINIFile::GetFrameworkFolderVersion(&csTool, &csName, FALSE, &dwWeight), row.bWeighs) << row.pszName;
        EXPECT_EQ(dwWeight, row.dwWeight) << row.pszName;
        // The tool that must exist does not.
        EXPECT_FALSE(KINIFile::GetFrameworkFolderVersion(&csTool, &csName, TRUE, &dwWeight)) << row.pszName;
    }
}

TEST(FrameworkPaths, FrameworkFoldersAndThePlaceholderGiveTheCommand)
{
    testbed::FrameworkFolders folders;
    // A tool name no real Framework folder holds, and versions above any real one.
    const std::string tool = Upper(testbed::UniqueName("TLVRGEN")) + ".EXE";
    const std::string older = Upper(folders.Add("Framework", "v8.0.10000", {tool}));
    const std::string newer = Upper(folders.Add("Framework", "v8.1.5", {}));
    folders.Add("Framework", "1033", {tool});
    const std::string native = Upper(folders.Add("Framework64", "v8.2.1", {tool}));
    struct Row {
        const char* pszRow;
        std::string command;
        DWORD dwFlags;
        BOOL bReplaced;
        std::string result;
    } rows[] = {
        {"the newest folder holding the tool", "+20001+\\" + tool, 0, TRUE, older + "\\" + tool},
        {"the newest folder", "+20000+\\" + tool, 0, TRUE, newer + "\\" + tool},
        {"both placeholders", "+20000+\\+20001+\\" + tool, 0, TRUE, newer + "\\" + tool},
        {"the native root", "+20001+\\" + tool, 0x400000, TRUE, native + "\\" + tool},
        {"no placeholder", "C:\\TOOLS\\" + tool, 0, FALSE, "C:\\TOOLS\\" + tool},
        {"a tool no folder holds", "+20001+\\NONE" + tool, 0, FALSE, "+20001+\\NONE" + tool},
    };
    for (const Row& row : rows) {
        KINIFile engine;
        BOOL bReplaced = FALSE;
        EXPECT_EQ(Resolve(engine, row.command, row.dwFlags, &bReplaced), row.result) << row.pszRow;
        EXPECT_EQ(bReplaced, row.bReplaced) << row.pszRow;
    }
}

TEST(FrameworkPaths, AFoundPathServesItsOwnToolOnly)
{
    testbed::FrameworkFolders folders;
    const std::string tool = Upper(testbed::UniqueName("TLVRGEN")) + ".EXE";
    const std::string other = Upper(testbed::UniqueName("TLVRASM")) + ".EXE";
    const std::string newer = Upper(folders.Add("Framework", "v8.1.5", {tool}));
    const std::string older = Upper(folders.Add("Framework", "v8.0.10000", {other}));
    KINIFile engine;
    BOOL bReplaced = FALSE;
    EXPECT_EQ(Resolve(engine, "+20001+\\" + tool, 0, &bReplaced), newer + "\\" + tool);
    // The first tool's path is reused even once the tool is gone...
    folders.RemoveTool(newer + "\\" + tool);
    EXPECT_EQ(Resolve(engine, "+20001+\\" + tool, 0, &bReplaced), newer + "\\" + tool);
    EXPECT_TRUE(bReplaced);
    // ...but another tool is searched for anew, never handed the first one.
    EXPECT_EQ(Resolve(engine, "+20001+\\" + other, 0, &bReplaced), older + "\\" + other);
    EXPECT_TRUE(bReplaced);
}
