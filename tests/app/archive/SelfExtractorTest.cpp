// The self-extracting archive on real files: writer and reader round trip, the format byte for
// byte, progress, every result code of the writer, the log, and recognition of a package.
#include "app/archive/SelfExtractor.h"

#include "testbed/FileLinks.h"
#include "testbed/RunLog.h"
#include "testbed/TestBed.h"
#include "tests/app/archive/SfxTestPackage.h"
#include "tests/app/archive/SfxTestTree.h"

#include <gtest/gtest.h>

#include <memory>

using namespace sfxtest;
using testbed::ScratchFolder;

TEST(SelfExtractor, RoundTripOfAFolderTreeRestoresEveryFileByteForByte)
{
    ScratchFolder scratch("sfx");
    std::map<std::string, std::string> tree = SmallTree();
    // 3 MiB that compress well are followed by 512 KiB that hardly do, 3670016 bytes in one entry.
    // The stream thus passes through many buffers and changes its rate of compression on the way.
    tree["sub\\big.dat"] = CompressibleData(3 * 1024 * 1024, 4) + RandomData(512 * 1024, 5);
    tree["sub\\dir\\more\\deepest.txt"] = "x";
    WriteTree(scratch / "src", tree);
    std::string program = scratch / "prog.exe";
    ASSERT_TRUE(WriteBinaryFile(program, MakeProgramImage()));

    ASSERT_EQ(Pack(program, scratch / "src", tree, scratch / "pkg.exe"), (DWORD)SFX_SUCCESS);
    // An older, longer file at an entry's place is replaced, not merged.
    MakeFolders(scratch / "target\\sub\\");
    // If the old file were opened without being cut to length, its "z" bytes would remain behind
    // the new content, and the comparison below would fail.
    ASSERT_TRUE(WriteBinaryFile(scratch / "target\\sub\\tool.bin", std::string(10000, 'z')));

    ASSERT_EQ(ExtractPackage(scratch / "pkg.exe", scratch / "target"), (DWORD)SFX_SUCCESS);
    std::map<std::string, std::string> extracted = ReadTree(scratch / "target");
    // The equal number of files rules out extra ones; the loop then finds each original by its
    // path, so together they prove that both trees are the same.
    EXPECT_EQ(extracted.size(), tree.size());
    for (const auto& file : tree) {
        auto it = extracted.find(file.first);
        ASSERT_NE(it, extracted.end()) << file.first << " missing";
        EXPECT_TRUE(it->second == file.second) << file.first << " differs";
    }
}

TEST(SelfExtractor, WriterOutputIsTheFormatByteForByte)
{
    ScratchFolder scratch("sfx");
    std::map<std::string, std::string> tree = SmallTree();
    WriteTree(scratch / "src", tree);
    std::string program = scratch / "prog.exe";
    ASSERT_TRUE(WriteBinaryFile(program, MakeProgramImage()));
    ASSERT_EQ(Pack(program, scratch / "src", tree, scratch / "pkg.exe"), (DWORD)SFX_SUCCESS);

    std::string written;
    ASSERT_TRUE(ReadBinaryFile(scratch / "pkg.exe", written));
    // The expected bytes come from the test's own description of the format, not from the reader.
    // A mistake that writer and reader share would survive a round trip but not this comparison.
    RawPackage expected = MakeRawPackage(MakeProgramImage(), RawEntries(tree));
    EXPECT_TRUE(written == expected.Bytes()) << "package of " << written.size()
                                             << " bytes, format gives " << expected.Bytes().size();
    // The trailer as the outside world sees it.
    ASSERT_GT(written.size(), 18u);
    // The last 14 bytes are the 4 characters of the version followed by the 10 of the magic.
    EXPECT_EQ(written.substr(written.size() - 14), "1.10!TLVR_SFX!");
    // The count is a little-endian DWORD, 18 bytes before the end, so its first byte holds the
    // whole value as long as the tree has fewer than 256 files.
    EXPECT_EQ((BYTE)written[written.size() - 18], tree.size());
    // The reader finds the same entries, the base folder's files under "++EMPTY--".
    auto reader = std::make_unique<CSelfExtractor>((scratch / "pkg.exe").c_str());
    ASSERT_EQ(reader->ReadArchiveDirectory(), (DWORD)SFX_SUCCESS);
    ASSERT_EQ(reader->GetCount(), tree.size());
    std::vector<RawEntry> raw = RawEntries(tree);
    for (DWORD i = 0; i < reader->GetCount(); i++) {
        const CSEFile& entry = reader->GetEntry(i);
        EXPECT_EQ(std::string(entry.m_csName.GetString()), raw[i].name) << i;
        EXPECT_EQ(std::string(entry.m_csFolder.GetString()), raw[i].folder) << i;
        EXPECT_EQ(entry.m_dwFileSize, raw[i].content.size()) << i;
        // Offsets count from the start of the package and so include the program image in front of
        // the streams.
        EXPECT_EQ(entry.m_dwOffset, expected.StreamOffset(i)) << i;
        // Two sizes are kept for each entry: m_dwFileSize is the length of the original content,
        // m_dwStoredSize that of its compressed stream.
        EXPECT_EQ(entry.m_dwStoredSize, expected.streams[i].size()) << i;
    }
}

TEST(SelfExtractor, ProgressCallbackFramesEveryEntryWithPercentages)
{
    ScratchFolder scratch("sfx");
    std::map<std::string, std::string> tree = SmallTree();
    tree["sub\\big.dat"] = CompressibleData(200000, 6);
    WriteTree(scratch / "src", tree);
    std::string program = scratch / "prog.exe";
    ASSERT_TRUE(WriteBinaryFile(program, MakeProgramImage()));

    // The address of each vector travels through the callback's user value, and RecordEvent
    // appends to it, so both must live until the calls have returned.
    std::vector<Event> written, extracted;
    ASSERT_EQ(Pack(program, scratch / "src", tree, scratch / "pkg.exe", RecordEvent,
                   (DWORD_PTR)&written), (DWORD)SFX_SUCCESS);
    ASSERT_EQ(ExtractPackage(scratch / "pkg.exe", scratch / "target", 0, RecordEvent,
                             (DWORD_PTR)&extracted), (DWORD)SFX_SUCCESS);

    // Writing goes in table order, extracting from the last entry to the first.
    std::vector<RawEntry> raw = RawEntries(tree);
    // Both directions send the same kinds of events and pass through the same checks; just the
    // order of the entries differs.
    for (int pass = 0; pass < 2; pass++) {
        const std::vector<Event>& events = pass == 0 ? written : extracted;
        std::vector<std::string> starts;
        size_t percents = 0;
        // Holds the name of the entry that has started and not yet finished, and is empty between
        // entries. A start while it is set, or a percentage while it is empty, breaks the framing.
        std::string open;
        DWORD last = 0;
        for (const Event& event : events) {
            if (event.dwEvent == SFX_EVENT_ENTRY_START) {
                EXPECT_TRUE(open.empty()) << "pass " << pass << ": entry not closed: " << open;
                open = event.name;
                starts.push_back(event.name);
                // Percentages belong to a single entry and begin again with the next one, so the
                // lower bound is reset here.
                last = 0;
            } else if (event.dwEvent == SFX_EVENT_ENTRY_DONE) {
                EXPECT_EQ(event.name, open) << "pass " << pass;
                open.clear();
            } else {
                // Start, done and percent are the three kinds accepted; the assertion stops at any
                // other before its percentage is read.
                ASSERT_EQ(event.dwEvent, (DWORD)SFX_EVENT_PERCENT);
                EXPECT_FALSE(open.empty()) << "pass " << pass << ": percentage outside an entry";
                EXPECT_LE(event.dwPercent, 100u);
                // Equal values in a row are fine, because in a large entry one step can be less
                // than one percent. Going back is not.
                EXPECT_GE(event.dwPercent, last) << "pass " << pass;
                last = event.dwPercent;
                percents++;
            }
        }
        ASSERT_EQ(starts.size(), raw.size()) << "pass " << pass;
        // In the second pass the index is mirrored: with 4 entries, start 0 is compared with entry
        // 3 and start 3 with entry 0.
        for (size_t i = 0; i < raw.size(); i++)
            EXPECT_EQ(starts[i], raw[pass == 0 ? i : raw.size() - 1 - i].name) << "pass " << pass;
        // The big entry alone takes many 4096-byte steps.
        EXPECT_GT(percents, 10u) << "pass " << pass;
    }
}

TEST(SelfExtractor, PercentFollowsTheEntryTotal)
{
    // An empty entry counts as complete, which also avoids a division by zero. Fractions are
    // dropped: 19999999 of 20000000 is 99, so 100 is kept for the end. The last row needs more
    // than 32 bits on the way, since 4000000000 times 100 is 400000000000.
    struct Row {
        DWORD consumed, total, percent;
    } rows[] = {
        {0, 0, 100},     {0, 1000, 0},          {500, 1000, 50},        {1000, 1000, 100},
        {4096, 10000000, 0}, {10000000, 10000000, 100}, {10000000, 20000000, 50},
        {19999999, 20000000, 99}, {4000000000u, 4000000000u, 100},
    };
    for (const Row& row : rows)
        EXPECT_EQ(CSelfExtractor::Percent(row.consumed, row.total), row.percent)
            << row.consumed << " of " << row.total;
}

TEST(SelfExtractor, AddFileRefusesWhatCannotBeRecordedAndStopsAt2000)
{
    ScratchFolder scratch("sfx");
    ASSERT_TRUE(WriteBinaryFile(scratch / "a.txt", "a"));
    // The named file does not exist, and adding files works all the same: the constructor and
    // AddFile do not need it.
    auto writer = std::make_unique<CSelfExtractor>("unused.exe");
    // The base is passed with its closing backslash; what follows it in a file's path becomes the
    // folder and name of the entry.
    std::string base = scratch.Path() + "\\";
    EXPECT_FALSE(writer->AddFile((scratch / "missing.txt").c_str(), base.c_str()));
    EXPECT_FALSE(writer->AddFile("C:\\windows\\win.ini", base.c_str())) << "outside the base";
    EXPECT_EQ(writer->GetCount(), 0u);
    // The same file is added each time, so duplicates are accepted and one small file is enough to
    // fill the table.
    for (int i = 0; i < 2000; i++)
        ASSERT_TRUE(writer->AddFile((scratch / "a.txt").c_str(), base.c_str())) << i;
    EXPECT_FALSE(writer->AddFile((scratch / "a.txt").c_str(), base.c_str()));
    // The refused call must leave the table as it was. The limit matches the reader, which refuses
    // a count of 2001.
    EXPECT_EQ(writer->GetCount(), 2000u);
}

TEST(SelfExtractor, WriterResultCodes)
{
    ScratchFolder scratch("sfx");
    std::string program = scratch / "prog.exe";
    ASSERT_TRUE(WriteBinaryFile(program, MakeProgramImage()));
    ASSERT_TRUE(WriteBinaryFile(scratch / "a.txt", "alpha"));
    ASSERT_TRUE(WriteBinaryFile(scratch / "b.txt", "beta"));
    std::string base = scratch.Path() + "\\";

    // Nothing added: nothing is written either.
    auto empty = std::make_unique<CSelfExtractor>(program.c_str());
    // The check for an empty table comes before the program is copied, which is why no output file
    // may exist afterwards.
    EXPECT_EQ(empty->Create(program.c_str(), (scratch / "none.exe").c_str(), nullptr, 0),
              (DWORD)SFX_NOTHING_TO_DO);
    EXPECT_FALSE(testbed::FileExists(scratch / "none.exe"));

    // One writer serves all the remaining calls. Its table has to survive each failed Create
    // unchanged, or the last call could not succeed.
    auto writer = std::make_unique<CSelfExtractor>(program.c_str());
    ASSERT_TRUE(writer->AddFile((scratch / "a.txt").c_str(), base.c_str()));
    ASSERT_TRUE(writer->AddFile((scratch / "b.txt").c_str(), base.c_str()));
    EXPECT_EQ(writer->Create((scratch / "no-such-program.exe").c_str(), (scratch / "c.exe").c_str(),
                             nullptr, 0),
              (DWORD)SFX_COPY_FAILED);

    // A file that went away after it was added: the output holds no directory.
    ASSERT_TRUE(DeleteFileA((scratch / "b.txt").c_str()));
    // Create opens the files again, so having passed AddFile does not protect a file that is
    // deleted in between.
    EXPECT_EQ(writer->Create(program.c_str(), (scratch / "d.exe").c_str(), nullptr, 0),
              (DWORD)SFX_INPUT_FILE_ERROR);
    auto reader = std::make_unique<CSelfExtractor>((scratch / "d.exe").c_str());
    // The trailer is what makes a program a package. After the failure the output must not carry
    // one, so that an incomplete package is not taken for a usable one.
    EXPECT_FALSE(reader->HasArchive());

    // The output names a folder: the shell copies the program into it, and there is no output
    // file to append the archive to.
    ASSERT_TRUE(WriteBinaryFile(scratch / "b.txt", "beta"));
    ASSERT_TRUE(CreateDirectoryA((scratch / "folder.exe").c_str(), nullptr));
    EXPECT_EQ(writer->Create(program.c_str(), (scratch / "folder.exe").c_str(), nullptr, 0),
              (DWORD)SFX_OUTPUT_FILE_ERROR);

    // With both inputs back in place and an ordinary output name, the same writer succeeds after
    // three different failures.
    EXPECT_EQ(writer->Create(program.c_str(), (scratch / "f.exe").c_str(), nullptr, 0),
              (DWORD)SFX_SUCCESS);
}

TEST(SelfExtractor, APackageIsNeverWrittenThroughALinkOrOverAFileOfTwoNames)
{
    // The package goes to BIN beside a folder others may write to: a link planted at BIN, or a
    // second name of another file at the package's name, must leave that other file as it was.
    ScratchFolder scratch("sfx");
    ScratchFolder victim("sfxv");
    std::string program = scratch / "prog.exe";
    ASSERT_TRUE(WriteBinaryFile(program, MakeProgramImage()));
    ASSERT_TRUE(WriteBinaryFile(scratch / "a.txt", "alpha"));
    ASSERT_TRUE(WriteBinaryFile(victim / "Setup.exe", "the victim's"));
    std::string base = scratch.Path() + "\\";
    // For the first two rows the output leads to the same file by different routes: "BIN" links
    // straight to the victim's BIN, while "out" links to the victim's folder, where BIN is then an
    // ordinary folder.
    struct Row {
        const char* what;
        std::string output;
        std::string link;        // a folder link to the victim, made first
        std::string secondName;  // a second name of the victim's file, made first
    };
    const Row rows[] = {
        {"a link as the output's folder", scratch / "BIN\\Setup.exe", scratch / "BIN", ""},
        {"a link on the way", scratch / "out\\BIN\\Setup.exe", scratch / "out", ""},
        {"a second name at the output", scratch / "two\\Setup.exe", "", scratch / "two\\Setup.exe"},
    };
    for (const Row& row : rows) {
        if (!row.link.empty()) {
            // The second link row finds the folder already made by the first, so a failed creation
            // is accepted when the folder is there.
            ASSERT_TRUE(CreateDirectoryA((victim / "BIN").c_str(), nullptr) || testbed::FolderExists(victim / "BIN"));
            ASSERT_TRUE(WriteBinaryFile(victim / "BIN\\Setup.exe", "the victim's"));
            ASSERT_TRUE(testbed::MakeLink(row.link, row.link == scratch / "BIN" ? victim / "BIN" : victim.Path())) << row.what;
        }
        if (!row.secondName.empty()) {
            ASSERT_TRUE(CreateDirectoryA((scratch / "two").c_str(), nullptr));
            // A hard link gives one file two names. Writing in place through the name in "two"
            // would change the victim's file, although no link shows in the path.
            ASSERT_TRUE(testbed::MakeHardLink(row.secondName, victim / "Setup.exe")) << row.what;
        }
        auto writer = std::make_unique<CSelfExtractor>(program.c_str());
        ASSERT_TRUE(writer->AddFile((scratch / "a.txt").c_str(), base.c_str()));
        // The refusal comes as a failed copy, that is, before any archive data is appended to the
        // output.
        EXPECT_EQ(writer->Create(program.c_str(), row.output.c_str(), nullptr, 0), (DWORD)SFX_COPY_FAILED) << row.what;
        std::string text;
        EXPECT_TRUE(testbed::ReadTextFile(victim / "Setup.exe", text));
        // Checked for each row, whichever way was used. The link rows also check the copy in the
        // victim's BIN, the file their output path really leads to.
        EXPECT_EQ(text, "the victim's") << row.what;
        if (!row.link.empty()) {
            EXPECT_TRUE(testbed::ReadTextFile(victim / "BIN\\Setup.exe", text));
            EXPECT_EQ(text, "the victim's") << row.what;
            EXPECT_TRUE(testbed::RemoveLink(row.link)) << row.what;
        }
    }
}

TEST(SelfExtractor, WriterLogsItsOutcomeAndTheReaderStaysQuiet)
{
    ScratchFolder scratch("sfx");
    std::string program = scratch / "prog.exe";
    ASSERT_TRUE(WriteBinaryFile(program, MakeProgramImage()));
    ASSERT_TRUE(WriteBinaryFile(scratch / "a.txt", "alpha"));
    std::string base = scratch.Path() + "\\";
    std::string output = scratch / "pkg.exe";

    // Opened after the input files are in place; from here on the log lines are gathered for the
    // comparisons below.
    testbed::ScopedRunLog runLog;
    auto empty = std::make_unique<CSelfExtractor>(program.c_str());
    empty->Create(program.c_str(), output.c_str(), nullptr, 0);
    auto writer = std::make_unique<CSelfExtractor>(program.c_str());
    ASSERT_TRUE(writer->AddFile((scratch / "a.txt").c_str(), base.c_str()));
    writer->Create((scratch / "missing.exe").c_str(), output.c_str(), nullptr, 0);
    ASSERT_TRUE(CreateDirectoryA((scratch / "folder.exe").c_str(), nullptr));
    writer->Create(program.c_str(), (scratch / "folder.exe").c_str(), nullptr, 0);
    ASSERT_EQ(writer->Create(program.c_str(), output.c_str(), nullptr, 0), (DWORD)SFX_SUCCESS);
    // The four calls to Create each give a pair of lines, in call order. CreateArchive appears
    // inside the last pair alone, because the others fail earlier: nothing to do, no program to
    // copy, no output file to open.
    const std::vector<std::string> expected = {
        "  ENTRY: CSelfExtractor::Create",
        "  EXIT:  CSelfExtractor::Create : NOTHING_TO_DO",
        "  ENTRY: CSelfExtractor::Create",
        "  EXIT:  CSelfExtractor::Create : COPY_FAILED",
        "  ENTRY: CSelfExtractor::Create",
        "  EXIT:  CSelfExtractor::Create : OUTPUT_FILE_ERROR",
        "  ENTRY: CSelfExtractor::Create",
        "    ENTRY: CSelfExtractor::CreateArchive : File = " + output,
        "    EXIT:  CSelfExtractor::CreateArchive",
        "  EXIT:  CSelfExtractor::Create : SUCCESS",
    };
    EXPECT_EQ(runLog.Texts(), expected);

    auto reader = std::make_unique<CSelfExtractor>(output.c_str());
    ASSERT_TRUE(reader->HasArchive());
    ASSERT_EQ(reader->Extract((scratch / "t").c_str(), 0, nullptr, 0), (DWORD)SFX_SUCCESS);
    // The log is compared with the same list again. HasArchive and Extract ran in between, so a
    // single line from either would make it longer and fail the test.
    EXPECT_EQ(runLog.Texts(), expected);
}

TEST(SelfExtractor, HasArchiveAnswersOnlyForATrailerNearTheEnd)
{
    ScratchFolder scratch("sfx");
    RawPackage package = MakeRawPackage(MakeProgramImage(), RawEntries(SmallTree()));
    RawPackage signedPackage = package;
    // Bytes behind the trailer, as a signature added to a finished program would leave them. The
    // archive must still be found, 5000 bytes before the end.
    signedPackage.appended = RandomData(5000, 7);
    RawPackage newerVersion = package;
    newerVersion.version = "1.11";
    RawPackage farTail = package;
    // The tail is 100 bytes longer than the range that is searched, so the trailer is intact but
    // must not be found.
    farTail.appended = std::string(SFX_TAIL_SCAN_LIMIT + 100, '\0');
    // The distance is the number of bytes behind the magic. In the plain program it is the size
    // less the position of the magic and its 10 characters. The magic is found there, so the
    // distance is set, but no valid version stands before it and the answer stays FALSE.
    struct Row {
        const char* what;
        std::string bytes;
        bool expected;
        DWORD distance;
    } rows[] = {
        {"package", package.Bytes(), true, 0},
        {"bytes appended after the magic", signedPackage.Bytes(), true, 5000},
        {"version 1.11", newerVersion.Bytes(), false, 0},
        {"plain program with the magic in its data", MakeProgramImage(), false,
         (DWORD)(MakeProgramImage().size() - MakeProgramImage().find("!TLVR_SFX!") - 10)},
        {"empty file", "", false, 0},
        {"magic alone", "!TLVR_SFX!", false, 0},
        {"trailer beyond the scanned tail", farTail.Bytes(), false, 0},
    };
    for (const Row& row : rows) {
        std::string path = scratch / "p.exe";
        ASSERT_TRUE(WriteBinaryFile(path, row.bytes)) << row.what;
        auto reader = std::make_unique<CSelfExtractor>(path.c_str());
        EXPECT_EQ(reader->HasArchive(), row.expected ? TRUE : FALSE) << row.what;
        // The distance is compared for packages and for rows that give one. For the rest it is 0
        // in the table merely as a filler, and nothing is demanded of it.
        if (row.expected || row.distance) {
            EXPECT_EQ(reader->GetTrailerDistance(), row.distance) << row.what;
        }
    }
    auto missing = std::make_unique<CSelfExtractor>((scratch / "missing.exe").c_str());
    EXPECT_FALSE(missing->HasArchive());

    // The distance found is the one extraction needs.
    ASSERT_TRUE(WriteBinaryFile(scratch / "s.exe", signedPackage.Bytes()));
    auto reader = std::make_unique<CSelfExtractor>((scratch / "s.exe").c_str());
    ASSERT_TRUE(reader->HasArchive());
    // Extract does not search for the trailer itself here; it is told the 5000 bytes that
    // HasArchive found. Calling HasArchive first is therefore part of reading a package with
    // appended bytes.
    EXPECT_EQ(reader->Extract((scratch / "t").c_str(), reader->GetTrailerDistance(), nullptr, 0),
              (DWORD)SFX_SUCCESS);
    EXPECT_EQ(ReadTree(scratch / "t").size(), SmallTree().size());
}

TEST(SelfExtractor, BoundToTheRunningProgramWhichHoldsNoArchive)
{
    // Without a path the object binds to the program that is running, here the test program, as
    // the comparison with GetModuleFileNameA shows.
    auto self = std::make_unique<CSelfExtractor>();
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    EXPECT_EQ(std::string(self->GetProgramPath().GetString()), path);
    // The test program contains the magic as text, since these tests spell it out as a literal.
    // That must not be enough to pass for a package.
    EXPECT_FALSE(self->HasArchive());
    EXPECT_EQ(self->ReadArchiveDirectory(), (DWORD)SFX_BAD_VERSION);
}
