/*
 * Checks the logger by what it leaves on disk: a test writes lines, flushes them and reads the
 * file back, comparing the text that follows each line's head. The flush matters, because lines
 * wait in memory until 25 have gathered, so a read before that would find nothing. Most of the
 * tests use a logger and scratch folder of their own, while the switches and the list display are
 * tested on shared logging state. Two tests put a link in the path and check that the file behind
 * it stays as it was.
 */
#include "foundation/log/Logger.h"

#include "foundation/files/LinkChecks.h"
#include "testbed/FileLinks.h"
#include "testbed/RunLog.h"
#include "testbed/TestBed.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using testbed::LogText;
using testbed::ReadLogLines;

namespace {

// A logger of its own writing to a scratch file, so tests never share the process-wide one.
struct LogFixture : ::testing::Test {
    // The order of these members matters: the path is built from the folder, and since members are
    // destroyed in reverse, the logger writes out its remaining lines while the folder still
    // exists.
    testbed::ScratchFolder folder{"logger"};
    std::string path = folder / "test.log";
    Logger log;

    void SetUp() override
    {
        log.SetLogPath(path.c_str());
        log.CreateLogFile();
    }
    std::vector<std::string> Lines() { return ReadLogLines(path); }
};

} // namespace

TEST_F(LogFixture, LineCarriesVersionTimeIndentationAndTextEndedByCrLf)
{
    log.IncIndent();
    log.IncIndent();
    log.Write("ENTRY: CFoo::Bar : x = 1");
    log.Flush(TRUE);

    // The ending is checked on the raw bytes, since the lines compared below come without it.
    std::string raw;
    ASSERT_TRUE(testbed::ReadTextFile(path, raw));
    ASSERT_GE(raw.size(), 2u);
    EXPECT_EQ(raw.substr(raw.size() - 2), "\r\n");
    auto lines = Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(testbed::HasLogHead(lines[0])) << lines[0];
    EXPECT_EQ(LogText(lines[0]), "    ENTRY: CFoo::Bar : x = 1");
}

TEST_F(LogFixture, LineFeedsAreRemovedButCarriageReturnsStay)
{
    log.Write("first\nsecond\n");
    log.Write("keep\rthis");
    log.Flush(TRUE);
    auto lines = Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(LogText(lines[0]), "firstsecond");
    EXPECT_EQ(LogText(lines[1]), "keep\rthis");
}

TEST_F(LogFixture, TwentyFourLinesWaitInMemoryAndTheTwentyFifthWritesAll)
{
    for (int i = 1; i <= 24; ++i)
        log.Write(("line " + std::to_string(i)).c_str());
    // Reading without a flush shows what is on disk at this moment: nothing after 24 lines, all 25
    // once the next Write fills the batch.
    EXPECT_EQ(Lines().size(), 0u) << "24 lines must still be buffered";
    log.Write("line 25");
    auto lines = Lines();
    ASSERT_EQ(lines.size(), 25u);
    EXPECT_EQ(LogText(lines[24]), "line 25");
}

TEST_F(LogFixture, FinalFlushWritesAPartialBatch)
{
    for (int i = 0; i < 24; ++i)
        log.Write("x");
    log.Flush(TRUE);
    EXPECT_EQ(Lines().size(), 24u);
}

TEST(Logger, DestructorWritesWhatIsStillBuffered)
{
    testbed::ScratchFolder folder("logger");
    std::string path = folder / "dtor.log";
    {
        // The inner scope ends the logger before the file is read; no Flush is called, which
        // leaves the writing to the destructor.
        Logger log;
        log.SetLogPath(path.c_str());
        log.CreateLogFile();
        log.Write("only line");
    }
    auto lines = ReadLogLines(path);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(LogText(lines[0]), "only line");
}

TEST_F(LogFixture, CreateLogFileReplacesAnOldLog)
{
    log.Write("old run");
    // Flushed so that the old line is really in the file and CreateLogFile has something to
    // replace, not just a buffer to drop.
    log.Flush(TRUE);
    log.CreateLogFile();
    log.Write("new run");
    log.Flush(TRUE);
    auto lines = Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(LogText(lines[0]), "new run");
}

TEST_F(LogFixture, TextsLongerThan767CharactersAreWrittenWhole)
{
    std::string longText(5000, 'a');
    longText += "END";
    log.Write(longText.c_str());
    log.Flush(TRUE);
    auto lines = Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(LogText(lines[0]), longText);
}

TEST_F(LogFixture, DecIndentStopsAtZero)
{
    // The depth is already zero here, so the line below must carry no spaces.
    log.DecIndent();
    log.DecIndent();
    EXPECT_EQ(log.GetDepth(), 0u);
    log.Write("flat");
    log.Flush(TRUE);
    EXPECT_EQ(LogText(Lines().at(0)), "flat");
}

TEST_F(LogFixture, LinesOfTwoThreadsAreAllKept)
{
    // 800 lines make 32 batches of 25, so batches fill up many times over the run. The order
    // between the threads is left open; only the counts per tag are compared.
    const int perThread = 400;
    auto writer = [&](const char* tag) {
        for (int i = 0; i < perThread; ++i)
            log.Write((std::string(tag) + std::to_string(i)).c_str());
    };
    std::thread a(writer, "A");
    std::thread b(writer, "B");
    a.join();
    b.join();
    log.Flush(TRUE);
    auto lines = Lines();
    ASSERT_EQ(lines.size(), 2u * perThread);
    int countA = 0, countB = 0;
    for (const auto& l : lines) {
        ASSERT_TRUE(testbed::HasLogHead(l)) << l;
        std::string t = LogText(l);
        countA += t[0] == 'A';
        countB += t[0] == 'B';
    }
    EXPECT_EQ(countA, perThread);
    EXPECT_EQ(countB, perThread);
}

TEST(Logger, UnwritableLogPathLosesLinesQuietly)
{
    testbed::ScratchFolder folder("logger");
    Logger log;
    // Neither parent folder exists and SetMakeFolders is not called, so the file can't be created;
    // Write and Flush must still return normally.
    std::string path = folder / "missing\\sub\\x.log";
    log.SetLogPath(path.c_str());
    log.CreateLogFile();
    log.Write("goes nowhere");
    log.Flush(TRUE);
    EXPECT_FALSE(testbed::FileExists(path));
}

TEST(Logger, ALinkOnTheWayRefusesTheLogFileAndSaysWhere)
{
    testbed::ScratchFolder folder("logger");
    testbed::ScratchFolder victim("victim");
    ASSERT_TRUE(CreateDirectoryA((victim / "sub").c_str(), nullptr));
    ASSERT_TRUE(testbed::WriteTextFile(victim / "sub\\x.log", "the victim's"));
    ASSERT_TRUE(testbed::MakeLink(folder / "link", victim.Path()));
    struct Row {
        const char* what;
        std::string path;
        BOOL bMakeFolders;
        DWORD dwRefusal;
        std::string where;
    };
    // The last column is the folder at which the way to the file stopped, not the file itself; it
    // is empty when the file was made. Behind the link, sub already exists, so the first row is
    // refused for the link alone and not for a missing folder.
    const Row rows[] = {
        {"a link among the folders", folder / "link\\sub\\x.log", TRUE, LINK_REFUSED_REPARSE_POINT, folder / "link"},
        {"missing folders, not to be made", folder / "new\\x.log", FALSE, ERROR_PATH_NOT_FOUND, folder / "new"},
        {"missing folders, to be made", folder / "made\\deeper\\x.log", TRUE, ERROR_SUCCESS, ""},
    };
    for (const Row& row : rows) {
        Logger log;
        log.SetMakeFolders(row.bMakeFolders);
        log.SetLogPath(row.path.c_str());
        log.CreateLogFile();
        log.Write("a line");
        log.Flush(TRUE);
        CString csWhere;
        EXPECT_EQ(log.GetRefusal(csWhere), row.dwRefusal) << row.what;
        EXPECT_STRCASEEQ(csWhere.GetString(), row.where.c_str()) << row.what;
        // Read through the link, the path names the victim's file: that one is checked below.
        if (row.dwRefusal != LINK_REFUSED_REPARSE_POINT) {
            EXPECT_EQ(ReadLogLines(row.path).size(), row.dwRefusal == ERROR_SUCCESS ? 1u : 0u) << row.what;
        }
    }
    std::string text;
    EXPECT_TRUE(testbed::ReadTextFile(victim / "sub\\x.log", text));
    EXPECT_EQ(text, "the victim's");
    EXPECT_TRUE(testbed::RemoveLink(folder / "link"));
}

// The file is opened anew by its path for each line: a folder on the way swapped for a link since
// the start must not lead the lines into another file.
TEST(Logger, AFolderSwappedForALinkAfterTheStartLeadsNoLineElsewhere)
{
    testbed::ScratchFolder folder("logger");
    testbed::ScratchFolder victim("victim");
    ASSERT_TRUE(CreateDirectoryA((folder / "logs").c_str(), nullptr));
    ASSERT_TRUE(testbed::WriteTextFile(victim / "run.log", "the victim's"));
    Logger log;
    log.SetLogPath((folder / "logs\\run.log").c_str());
    log.CreateLogFile();
    log.Write("first");
    log.Flush(TRUE);
    // The rename takes the first line along to moved, and the link then makes the unchanged log
    // path name the victim's run.log.
    ASSERT_TRUE(MoveFileA((folder / "logs").c_str(), (folder / "moved").c_str()));
    ASSERT_TRUE(testbed::MakeLink(folder / "logs", victim.Path()));

    log.Write("second");
    log.Flush(TRUE);

    std::string text;
    EXPECT_TRUE(testbed::ReadTextFile(victim / "run.log", text));
    EXPECT_EQ(text, "the victim's");
    // The second line is in neither file: it is dropped, not written where the folder went.
    auto lines = ReadLogLines(folder / "moved\\run.log");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(LogText(lines[0]), "first");
    EXPECT_TRUE(testbed::RemoveLink(folder / "logs"));
}

TEST(Logger, SourceFileLoggingFollowsTheDenyList)
{
    struct Row { const char* module; BOOL expected; };
    // Only the part after the last backslash is compared, and as a whole: x\y\SoftwareDevice is
    // refused, while SoftwareDevice2 and INIService\Other pass. An empty name passes too.
    const Row rows[] = {
        {"C:\\src\\INISERVICE", FALSE}, {"Logger", TRUE},          {"AzWkDevIntf", FALSE},
        {"installnet3", FALSE},         {"InstallDirectX", FALSE}, {"InstallHDAudioBus", FALSE},
        {"INIFileFlagOps", FALSE},      {"InstallRegOps", FALSE},  {"KINIModem", FALSE},
        {"SetupZPM", FALSE},            {"x\\y\\SoftwareDevice", FALSE},
        {"SoftwareDevice2", TRUE},      {"INIService\\Other", TRUE}, {"", TRUE},
    };
    for (const Row& row : rows)
        EXPECT_EQ(IsSourceFileLoggingEnabled(row.module), row.expected) << row.module;
}

TEST(Logger, SwitchesGateTheRunLogFlags)
{
    Logger* log = GetLogger();
    // The flag is set before logging is switched off: it then reads FALSE but is kept, and shows
    // again after EnableLogging without being set anew.
    log->SetCommonAppData(TRUE);
    DisableLogging();
    EXPECT_FALSE(log->IsCommonAppDataLog());
    EXPECT_FALSE(log->IsDetailLogging());
    EnableLogging();
    EXPECT_TRUE(log->IsCommonAppDataLog());
    EXPECT_TRUE(log->IsDetailLogging());
    // The logger outlives this test, so both settings are put back to off for the tests that
    // follow.
    DisableLogging();
    log->SetCommonAppData(FALSE);
}

TEST(Logger, DisplayCStringListNumbersItemsFromOne)
{
    testbed::ScopedRunLog runLog;
    CStringList list;
    list.AddTail("alpha");
    list.AddTail("beta");
    DisplayCStringList("Services", list);
    auto texts = runLog.Texts();
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[0], "  ENTRY: DisplayCStringList : Services");
    EXPECT_EQ(texts[1], "  Item=1, Data=alpha");
    EXPECT_EQ(texts[2], "  Item=2, Data=beta");
    EXPECT_EQ(texts[3], "  EXIT:  DisplayCStringList");
}

TEST(Logger, DisplayCStringListLeavesItemsOutWithoutDetail)
{
    // False leaves detail logging off, which drops the item lines but keeps ENTRY and EXIT.
    testbed::ScopedRunLog runLog(false);
    CStringList list;
    list.AddTail("alpha");
    DisplayCStringList("Services", list);
    auto texts = runLog.Texts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[1], "  EXIT:  DisplayCStringList");
}
