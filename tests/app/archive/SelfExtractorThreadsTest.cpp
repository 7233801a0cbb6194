// The archive on several threads: the threaded writer's package against the ordered writer's, and
// threaded extraction with damaged entries and shared names.
#include "app/archive/SelfExtractor.h"

#include "testbed/TestBed.h"
#include "tests/app/archive/SfxTestPackage.h"
#include "tests/app/archive/SfxTestTree.h"

#include <gtest/gtest.h>

using namespace sfxtest;
using testbed::ScratchFolder;

// Without a progress callback the writer compresses on several threads (entries too large for
// memory by itself); the package must be the ordered writer's, byte for byte, and read back whole.
TEST(SelfExtractor, ThreadedWriterGivesTheOrderedWritersPackage)
{
    ScratchFolder scratch("sfx");
    std::map<std::string, std::string> tree;
    for (unsigned i = 0; i < 60; i++) {
        std::string name = "d" + std::to_string(i % 4) + "\\f" + std::to_string(i) + ".bin";
        size_t size = (i * 7919u) % 70000;
        tree[name] = i % 3 == 0 ? RandomData(size, i) : CompressibleData(size, i);
    }
    tree["d1\\empty.txt"] = "";
    tree["big\\over-the-memory-limit.cab"] = CompressibleData(9 * 1024 * 1024, 77);
    WriteTree(scratch / "src", tree);
    std::string program = scratch / "prog.exe";
    ASSERT_TRUE(WriteBinaryFile(program, MakeProgramImage()));

    ASSERT_EQ(Pack(program, scratch / "src", tree, scratch / "threaded.exe"), (DWORD)SFX_SUCCESS);
    std::vector<Event> events;
    ASSERT_EQ(Pack(program, scratch / "src", tree, scratch / "ordered.exe", RecordEvent, (DWORD_PTR)&events),
              (DWORD)SFX_SUCCESS);
    std::string threaded, ordered;
    ASSERT_TRUE(ReadBinaryFile(scratch / "threaded.exe", threaded));
    ASSERT_TRUE(ReadBinaryFile(scratch / "ordered.exe", ordered));
    EXPECT_TRUE(threaded == ordered) << threaded.size() << " bytes against " << ordered.size();
    EXPECT_TRUE(threaded == MakeRawPackage(MakeProgramImage(), RawEntries(tree)).Bytes());

    ASSERT_EQ(ExtractPackage(scratch / "threaded.exe", scratch / "out"), (DWORD)SFX_SUCCESS);
    EXPECT_TRUE(ReadTree(scratch / "out") == tree);
}

// Threaded extraction: a damaged entry fails the run and is not left behind while the others are
// whole; two entries naming one file (letter case aside) are written in order, never mixed.
TEST(SelfExtractor, ThreadedExtractionFailsDamagedEntriesAndKeepsSharedNamesWhole)
{
    std::vector<RawEntry> entries;
    for (unsigned i = 0; i < 24; i++)
        entries.push_back({"f" + std::to_string(i) + ".inf", "sub" + std::to_string(i % 3),
                           CompressibleData(4000 + 300 * i, i)});
    RawPackage damaged = MakeRawPackage(MakeProgramImage(), entries);
    const size_t k = 9;
    std::string bytes = damaged.Bytes();
    size_t at = damaged.StreamOffset(k) + damaged.streams[k].size() / 2;
    bytes[at] = (char)(bytes[at] ^ 0x5A);
    {
        ScratchFolder scratch("sfx");
        ASSERT_TRUE(WriteBinaryFile(scratch / "p.exe", bytes));
        EXPECT_EQ(ExtractPackage(scratch / "p.exe", scratch / "out"), (DWORD)SFX_OUTPUT_FILE_ERROR);
        std::map<std::string, std::string> expected;
        for (size_t i = 0; i < entries.size(); i++)
            if (i != k)
                expected[entries[i].folder + "\\" + entries[i].name] = entries[i].content;
        EXPECT_TRUE(ReadTree(scratch / "out") == expected) << "extracted" << Describe(ReadTree(scratch / "out"));
    }

    // Entry 0 is extracted last, so its content stands in the end, though the other is far larger.
    std::vector<RawEntry> shared = entries;
    shared[0] = {"Same.txt", "sub0", RandomData(1000, 1)};
    shared[5] = {"SAME.TXT", "SUB0", RandomData(3000000, 2)};
    {
        ScratchFolder scratch("sfx");
        ASSERT_TRUE(WriteBinaryFile(scratch / "p.exe", MakeRawPackage(MakeProgramImage(), shared).Bytes()));
        ASSERT_EQ(ExtractPackage(scratch / "p.exe", scratch / "out"), (DWORD)SFX_SUCCESS);
        std::string content;
        ASSERT_TRUE(ReadBinaryFile(scratch / "out\\sub0\\Same.txt", content));
        EXPECT_TRUE(content == shared[0].content) << content.size() << " bytes";
    }
}

// More held in memory than the budget allows: the threads wait for the written entries to give
// their memory back, and the package is still the ordered writer's.
TEST(SelfExtractor, ThreadedWriterOverTheMemoryBudgetGivesTheSamePackage)
{
    ScratchFolder scratch("sfx");
    std::map<std::string, std::string> tree;
    const size_t entrySize = SFX_MEMORY_ENTRY_LIMIT - 1024;
    for (unsigned i = 0; i * entrySize <= SFX_MEMORY_BUDGET + entrySize; i++)
        tree["b\\part" + std::to_string(i) + ".bin"] = CompressibleData(entrySize, 100 + i);
    tree["small.txt"] = CompressibleData(100, 1);
    WriteTree(scratch / "src", tree);
    std::string program = scratch / "prog.exe";
    ASSERT_TRUE(WriteBinaryFile(program, MakeProgramImage()));

    ASSERT_EQ(Pack(program, scratch / "src", tree, scratch / "threaded.exe"), (DWORD)SFX_SUCCESS);
    std::string threaded;
    ASSERT_TRUE(ReadBinaryFile(scratch / "threaded.exe", threaded));
    EXPECT_TRUE(threaded == MakeRawPackage(MakeProgramImage(), RawEntries(tree)).Bytes())
        << tree.size() << " entries, " << threaded.size() << " bytes";
}

namespace {

// The short name that this file system gives a long name made in the folder: the last level of
// GetShortPathName's answer, checked to open the long one.
std::string MadeShortName(const std::string& folder, const std::string& longName, bool bFolder)
{
    const std::string path = folder + "\\" + longName;
    if (bFolder ? !CreateDirectoryA(path.c_str(), nullptr) : !testbed::WriteTextFile(path, longName))
        return std::string();
    char szShort[MAX_PATH] = "";
    if (GetShortPathNameA(path.c_str(), szShort, MAX_PATH) == 0)
        return std::string();
    const std::string shortPath = szShort;
    const std::string shortName = shortPath.substr(shortPath.find_last_of('\\') + 1);
    const DWORD dwAttributes = GetFileAttributesA((folder + "\\" + shortName).c_str());
    return shortName != longName && dwAttributes != INVALID_FILE_ATTRIBUTES ? shortName : std::string();
}

} // namespace

// An entry whose path has a level shaped like a short (8.3) name may open another entry's file
// (the file system's own short names for the package's long ones, made here; the forms Windows
// makes, plain, hashed and with replaced characters; a lone such name, as the long name it opens
// may already lie there): which content would stand cannot be told, so the package is refused and
// nothing extracted. A '~' in a name too long for a short one is extracted as usual.
TEST(SelfExtractor, EntriesShapedLikeShortNamesRefuseThePackage)
{
    ScratchFolder probe("sfxshort");
    const std::string longFile = "LongFileName.txt", oddFile = "a+b c,d;e=f[g]h.txt", longFolder = "Driver Files";
    const std::string shortFile = MadeShortName(probe.Path(), longFile, false);
    const std::string shortOdd = MadeShortName(probe.Path(), oddFile, false);
    const std::string shortFolder = MadeShortName(probe.Path(), longFolder, true);
    ASSERT_FALSE(shortFile.empty() || shortOdd.empty() || shortFolder.empty()) << "this file system makes no short names";
    const struct {
        const char* what;
        RawEntry first, second;
        DWORD dwResult;
    } rows[] = {
        {"a file and its short name here", {longFile, "sub", "long"}, {shortFile, "sub", "short"}, SFX_NOTHING_TO_DO},
        {"a file with characters a short name cannot hold and its short name here", {oddFile, "sub", "long"},
         {shortOdd, "sub", "short"}, SFX_NOTHING_TO_DO},
        {"a folder and its short name here", {"a.inf", longFolder, "long"}, {"a.inf", shortFolder, "short"},
         SFX_NOTHING_TO_DO},
        {"Windows' plain form", {longFile, "sub", "long"}, {"LONGFI~1.TXT", "sub", "short"}, SFX_NOTHING_TO_DO},
        {"Windows' hashed form", {longFile, "sub", "long"}, {"LO1A2B~1.TXT", "sub", "short"}, SFX_NOTHING_TO_DO},
        {"Windows' form for replaced characters", {oddFile, "sub", "long"}, {"AB_CD_~1.TXT", "sub", "short"},
         SFX_NOTHING_TO_DO},
        {"a hashed folder level", {"a.inf", "Driver Files\\x86", "long"}, {"a.inf", "DR3C4D~1\\x86", "short"},
         SFX_NOTHING_TO_DO},
        {"a short name with another extension", {longFile, "sub", "long"}, {"LONGFI~1.INF", "sub", "short"},
         SFX_NOTHING_TO_DO},
        {"a short name alone", {"a.inf", "sub", "long"}, {"OTHERF~1.TXT", "sub", "short"}, SFX_NOTHING_TO_DO},
        {"a short name in another folder", {longFile, "one", "long"}, {"LONGFI~1.TXT", "two", "short"},
         SFX_NOTHING_TO_DO},
        {"a '~' in a long file name", {"Release~Notes.txt", "sub", "long"}, {longFile, "sub", "other"}, SFX_SUCCESS},
        {"a '~' in a long folder name", {"a.inf", "Driver~Files~x64", "long"}, {"a.inf", "sub", "other"},
         SFX_SUCCESS},
    };
    for (const auto& row : rows) {
        std::vector<RawEntry> entries = {row.first, row.second};
        for (unsigned i = 0; i < 8; i++)
            entries.push_back({"f" + std::to_string(i) + ".inf", "other", CompressibleData(4000, i)});
        ScratchFolder scratch("sfx");
        ASSERT_TRUE(WriteBinaryFile(scratch / "p.exe", MakeRawPackage(MakeProgramImage(), entries).Bytes()));
        EXPECT_EQ(ExtractPackage(scratch / "p.exe", scratch / "out"), row.dwResult) << row.what;
        std::string content;
        EXPECT_EQ(testbed::ReadTextFile(scratch / ("out\\" + row.first.folder + "\\" + row.first.name), content),
                  row.dwResult == SFX_SUCCESS)
            << row.what;
        if (row.dwResult == SFX_SUCCESS) {
            EXPECT_EQ(content, row.first.content) << row.what;
        }
    }
}
