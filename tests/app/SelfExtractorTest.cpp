// The self-extracting archive on real files: writer and reader round trip, the format byte for
// byte, every result code, hostile directories and entry texts, damaged streams, and a bounded
// mutation run over a small real package.
#include "app/SelfExtractor.h"

#include "testbed/RunLog.h"
#include "testbed/TestBed.h"
#include "tests/app/SfxTestPackage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <set>

using namespace sfxtest;
using testbed::ScratchFolder;

namespace {

// The payload of most tests: files in the base folder, in sub-folders, an empty one and a binary.
std::map<std::string, std::string> SmallTree()
{
    // The map sorts by path, and the tests count on that order: empty.txt is entry 0, setup.ini 1,
    // sub\dir\driver.inf 2 and sub\tool.bin 3. The contents must be the same on each call, since
    // tests build the tree again to compare with it.
    return {
        {"setup.ini", CompressibleData(3000, 1)},
        {"empty.txt", ""},
        {"sub\\tool.bin", RandomData(2048, 2)},
        {"sub\\dir\\driver.inf", CompressibleData(5000, 3)},
    };
}

// A failed ASSERT leaves only this function; the failure is recorded, but the calling test goes
// on.
void WriteTree(const std::string& root, const std::map<std::string, std::string>& tree)
{
    for (const auto& file : tree) {
        MakeFolders(root + "\\" + file.first);
        ASSERT_TRUE(WriteBinaryFile(root + "\\" + file.first, file.second)) << file.first;
    }
}

// Packs every file of the tree (in the map's order) with the product's writer.
DWORD Pack(const std::string& program, const std::string& source,
           const std::map<std::string, std::string>& tree, const std::string& output,
           PFN_SFX_PROGRESS pfnProgress = nullptr, DWORD_PTR dwUser = 0)
{
    auto writer = std::make_unique<CSelfExtractor>(program.c_str());
    // The base is passed with its trailing backslash, so what remains of the path is the relative
    // folder and name. EXPECT is used because ASSERT cannot leave a function that returns a value.
    for (const auto& file : tree)
        EXPECT_TRUE(writer->AddFile((source + "\\" + file.first).c_str(), (source + "\\").c_str()))
            << file.first;
    // Whether a callback is passed matters beyond the events: without one the writer works on
    // several threads, with one it goes through the entries in table order.
    return writer->Create(program.c_str(), output.c_str(), pfnProgress, dwUser);
}

// The same entries as the tree, for the independent builder.
std::vector<RawEntry> RawEntries(const std::map<std::string, std::string>& tree)
{
    std::vector<RawEntry> entries;
    for (const auto& file : tree) {
        // Splits at the last backslash: "sub\dir\driver.inf" has it at index 7 and gives folder
        // "sub\dir" and name "driver.inf". "setup.ini" has none, so its folder becomes the marker
        // "++EMPTY--".
        size_t slash = file.first.rfind('\\');
        RawEntry entry;
        entry.name = slash == std::string::npos ? file.first : file.first.substr(slash + 1);
        entry.folder = slash == std::string::npos ? "++EMPTY--" : file.first.substr(0, slash);
        entry.content = file.second;
        entries.push_back(entry);
    }
    return entries;
}

// dwDistance is the number of bytes that follow the trailer in the file. It is 0 for a package
// that ends with its magic, and otherwise what GetTrailerDistance reports after HasArchive.
DWORD ExtractPackage(const std::string& package, const std::string& target, DWORD dwDistance = 0,
                     PFN_SFX_PROGRESS pfnProgress = nullptr, DWORD_PTR dwUser = 0)
{
    auto reader = std::make_unique<CSelfExtractor>(package.c_str());
    return reader->Extract(target.c_str(), dwDistance, pfnProgress, dwUser);
}

// A jail folder with the target two levels down, so that an escape by ".." lands in the jail.
struct Jail {
    ScratchFolder scratch{"sfx"};
    // root and target are built from the members above them, so the order of declaration has to
    // stay.
    std::string root = scratch / "jail";
    std::string target = root + "\\out\\target";
    Jail() { MakeFolders(target + "\\"); }
    // Empties the jail again for the next run.
    void Clear()
    {
        // Only the jail is removed. A package stored beside it in the scratch folder survives, and
        // it never appears in the listings of the jail either.
        testbed::RemoveTree(root);
        MakeFolders(target + "\\");
    }
    // Everything in the jail that is not the target or inside it.
    std::vector<std::string> Outside() const
    {
        std::vector<std::string> outside;
        for (const std::string& path : ListTree(root)) {
            // The two folders made by the constructor are expected, with the trailing backslash
            // that marks folders in the listing. rfind with position 0 matches only at the start,
            // so it tests for a prefix.
            if (path != "out\\" && path != "out\\target\\" && path.rfind("out\\target\\", 0) != 0)
                outside.push_back(path);
        }
        return outside;
    }
};

// A copy of one callback call. The texts are copied out of the entry so that they can be read
// after the extractor is gone; dwPercent has a meaning only for SFX_EVENT_PERCENT, the texts only
// for the other events.
struct Event {
    DWORD dwEvent;
    std::string name;
    std::string folder;
    DWORD dwPercent;
};

void RecordEvent(DWORD dwEvent, void* pData, DWORD_PTR dwUser)
{
    // dwUser carries the address of the caller's vector, which must outlive the run. There is no
    // lock, so the events have to arrive one at a time.
    auto* events = reinterpret_cast<std::vector<Event>*>(dwUser);
    Event event{dwEvent, "", "", 0};
    // The event decides what pData points to: a DWORD for a percentage, the entry itself for start
    // and done.
    if (dwEvent == SFX_EVENT_PERCENT) {
        event.dwPercent = *static_cast<DWORD*>(pData);
    } else {
        const CSEFile* entry = static_cast<const CSEFile*>(pData);
        event.name = entry->m_csName.GetString();
        event.folder = entry->m_csFolder.GetString();
    }
    events->push_back(event);
}

// The files of a tree by name and size, for failure messages.
std::string Describe(const std::map<std::string, std::string>& tree)
{
    std::string text;
    for (const auto& file : tree)
        text += " " + file.first + " (" + std::to_string(file.second.size()) + ")";
    return text.empty() ? " nothing" : text;
}

// Where an entry lands under the target.
std::string RelativePath(const std::string& folder, const std::string& name)
{
    // The reverse of the split in RawEntries, so the result can be looked up among the paths that
    // ReadTree returns.
    return folder == "++EMPTY--" ? name : folder + "\\" + name;
}

std::string Mutated(std::string bytes, size_t at, char value)
{
    // bytes is taken by value, so the caller's package stays intact for the next row; at must lie
    // inside it.
    bytes[at] = value;
    return bytes;
}

std::string WithDword(std::string bytes, size_t at, DWORD value)
{
    // Writes the low byte first, as the format stores its numbers: 2001 is 0x7D1 and becomes D1 07
    // 00 00. Four bytes must be there from at onwards.
    for (int i = 0; i < 4; i++)
        bytes[at + i] = (char)(value >> (8 * i));
    return bytes;
}

} // namespace

TEST(SelfExtractor, RoundTripOfAFolderTreeRestoresEveryFileByteForByte)
{
    ScratchFolder scratch("sfx");
    std::map<std::string, std::string> tree = SmallTree();
    // 3 MB that compress well followed by 512 KB that hardly do, so one stream goes through both
    // kinds of data and is far larger than a small buffer.
    tree["sub\\big.dat"] = CompressibleData(3 * 1024 * 1024, 4) + RandomData(512 * 1024, 5);
    tree["sub\\dir\\more\\deepest.txt"] = "x";
    WriteTree(scratch / "src", tree);
    std::string program = scratch / "prog.exe";
    ASSERT_TRUE(WriteBinaryFile(program, MakeProgramImage()));

    ASSERT_EQ(Pack(program, scratch / "src", tree, scratch / "pkg.exe"), (DWORD)SFX_SUCCESS);
    // An older, longer file at an entry's place is replaced, not merged.
    MakeFolders(scratch / "target\\sub\\");
    ASSERT_TRUE(WriteBinaryFile(scratch / "target\\sub\\tool.bin", std::string(10000, 'z')));

    ASSERT_EQ(ExtractPackage(scratch / "pkg.exe", scratch / "target"), (DWORD)SFX_SUCCESS);
    std::map<std::string, std::string> extracted = ReadTree(scratch / "target");
    // Equal sizes together with a hit for each original path mean that no extra file was written;
    // going file by file names the one that is missing or differs.
    EXPECT_EQ(extracted.size(), tree.size());
    for (const auto& file : tree) {
        auto it = extracted.find(file.first);
        ASSERT_NE(it, extracted.end()) << file.first << " missing";
        // EXPECT_TRUE on the comparison keeps a failure short, where EXPECT_EQ would print
        // megabytes of content.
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
    // The expected bytes come from the test's own builder and not from the product, so an error
    // shared by the product's writer and reader still shows.
    RawPackage expected = MakeRawPackage(MakeProgramImage(), RawEntries(tree));
    EXPECT_TRUE(written == expected.Bytes()) << "package of " << written.size()
                                             << " bytes, format gives " << expected.Bytes().size();
    // The trailer as the outside world sees it.
    ASSERT_GT(written.size(), 18u);
    EXPECT_EQ(written.substr(written.size() - 14), "1.10!TLVR_SFX!");
    // The trailer is 18 bytes: a four-byte count, the version "1.10" and the ten-character magic.
    // Only the low byte of the count is compared, which is enough for four entries.
    EXPECT_EQ((BYTE)written[written.size() - 18], tree.size());
    // The reader finds the same entries, the base folder's files under "++EMPTY--".
    auto reader = std::make_unique<CSelfExtractor>((scratch / "pkg.exe").c_str());
    ASSERT_EQ(reader->ReadArchiveDirectory((scratch / "pkg.exe").c_str()), (DWORD)SFX_SUCCESS);
    ASSERT_EQ(reader->GetCount(), tree.size());
    // Entry i of the reader matches raw[i] because Pack adds the files in the map's order and
    // RawEntries walks the same map.
    std::vector<RawEntry> raw = RawEntries(tree);
    for (DWORD i = 0; i < reader->GetCount(); i++) {
        const CSEFile& entry = reader->GetEntry(i);
        EXPECT_EQ(std::string(entry.m_csName.GetString()), raw[i].name) << i;
        EXPECT_EQ(std::string(entry.m_csFolder.GetString()), raw[i].folder) << i;
        EXPECT_EQ(entry.m_dwFileSize, raw[i].content.size()) << i;
        EXPECT_EQ(entry.m_dwOffset, expected.StreamOffset(i)) << i;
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

    std::vector<Event> written, extracted;
    ASSERT_EQ(Pack(program, scratch / "src", tree, scratch / "pkg.exe", RecordEvent,
                   (DWORD_PTR)&written), (DWORD)SFX_SUCCESS);
    ASSERT_EQ(ExtractPackage(scratch / "pkg.exe", scratch / "target", 0, RecordEvent,
                             (DWORD_PTR)&extracted), (DWORD)SFX_SUCCESS);

    // Writing goes in table order, extracting from the last entry to the first.
    std::vector<RawEntry> raw = RawEntries(tree);
    // Pass 0 checks the writer's events and pass 1 the extractor's; the rules are the same, only
    // the expected order of the entries differs.
    for (int pass = 0; pass < 2; pass++) {
        const std::vector<Event>& events = pass == 0 ? written : extracted;
        std::vector<std::string> starts;
        size_t percents = 0;
        // Name of the entry in progress, empty between entries. A start needs it empty, a done
        // event must carry the same name, and a percentage needs it set.
        std::string open;
        DWORD last = 0;
        for (const Event& event : events) {
            if (event.dwEvent == SFX_EVENT_ENTRY_START) {
                EXPECT_TRUE(open.empty()) << "pass " << pass << ": entry not closed: " << open;
                open = event.name;
                starts.push_back(event.name);
                // Each entry counts from 0 again, so the check that percentages never fall must
                // restart as well.
                last = 0;
            } else if (event.dwEvent == SFX_EVENT_ENTRY_DONE) {
                EXPECT_EQ(event.name, open) << "pass " << pass;
                open.clear();
            } else {
                ASSERT_EQ(event.dwEvent, (DWORD)SFX_EVENT_PERCENT);
                EXPECT_FALSE(open.empty()) << "pass " << pass << ": percentage outside an entry";
                EXPECT_LE(event.dwPercent, 100u);
                EXPECT_GE(event.dwPercent, last) << "pass " << pass;
                last = event.dwPercent;
                percents++;
            }
        }
        ASSERT_EQ(starts.size(), raw.size()) << "pass " << pass;
        // In pass 1 the index is mirrored: with five entries the first start must be raw[4], the
        // last one raw[0].
        for (size_t i = 0; i < raw.size(); i++)
            EXPECT_EQ(starts[i], raw[pass == 0 ? i : raw.size() - 1 - i].name) << "pass " << pass;
        // The big entry alone takes many 4096-byte steps.
        EXPECT_GT(percents, 10u) << "pass " << pass;
    }
}

TEST(SelfExtractor, PercentFollowsTheEntryTotal)
{
    // A total of 0 counts as finished, which also avoids a division by zero. Results are rounded
    // down, so 19999999 of 20000000 is 99 and 100 appears only at the end. In the last row
    // 4000000000 times 100 no longer fits into 32 bits, so a plain DWORD product would give a
    // wrong result.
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
    // No file of this name is needed, since only the entry table is used here and Create is never
    // called.
    auto writer = std::make_unique<CSelfExtractor>("unused.exe");
    std::string base = scratch.Path() + "\\";
    EXPECT_FALSE(writer->AddFile((scratch / "missing.txt").c_str(), base.c_str()));
    EXPECT_FALSE(writer->AddFile("C:\\windows\\win.ini", base.c_str())) << "outside the base";
    // A refused file must leave no half-filled entry behind.
    EXPECT_EQ(writer->GetCount(), 0u);
    // The same file is added again and again: duplicates are accepted, and the limit counts
    // entries, not different files.
    for (int i = 0; i < 2000; i++)
        ASSERT_TRUE(writer->AddFile((scratch / "a.txt").c_str(), base.c_str())) << i;
    EXPECT_FALSE(writer->AddFile((scratch / "a.txt").c_str(), base.c_str()));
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
    EXPECT_EQ(empty->Create(program.c_str(), (scratch / "none.exe").c_str(), nullptr, 0),
              (DWORD)SFX_NOTHING_TO_DO);
    EXPECT_FALSE(testbed::FileExists(scratch / "none.exe"));

    // One writer goes through all the calls below. Its table must survive each failed Create, as
    // the last call succeeds with the same two entries.
    auto writer = std::make_unique<CSelfExtractor>(program.c_str());
    ASSERT_TRUE(writer->AddFile((scratch / "a.txt").c_str(), base.c_str()));
    ASSERT_TRUE(writer->AddFile((scratch / "b.txt").c_str(), base.c_str()));
    EXPECT_EQ(writer->Create((scratch / "no-such-program.exe").c_str(), (scratch / "c.exe").c_str(),
                             nullptr, 0),
              (DWORD)SFX_COPY_FAILED);

    // A file that went away after it was added: the output holds no directory.
    ASSERT_TRUE(DeleteFileA((scratch / "b.txt").c_str()));
    EXPECT_EQ(writer->Create(program.c_str(), (scratch / "d.exe").c_str(), nullptr, 0),
              (DWORD)SFX_INPUT_FILE_ERROR);
    // The copied program is there without a usable trailer, so a failed run cannot be taken for a
    // package.
    auto reader = std::make_unique<CSelfExtractor>((scratch / "d.exe").c_str());
    EXPECT_FALSE(reader->HasArchive());

    // The output names a folder: the shell copies the program into it, and there is no output
    // file to append the archive to.
    ASSERT_TRUE(WriteBinaryFile(scratch / "b.txt", "beta"));
    ASSERT_TRUE(CreateDirectoryA((scratch / "folder.exe").c_str(), nullptr));
    EXPECT_EQ(writer->Create(program.c_str(), (scratch / "folder.exe").c_str(), nullptr, 0),
              (DWORD)SFX_OUTPUT_FILE_ERROR);

    EXPECT_EQ(writer->Create(program.c_str(), (scratch / "f.exe").c_str(), nullptr, 0),
              (DWORD)SFX_SUCCESS);
}

TEST(SelfExtractor, WriterLogsItsOutcomeAndTheReaderStaysQuiet)
{
    ScratchFolder scratch("sfx");
    std::string program = scratch / "prog.exe";
    ASSERT_TRUE(WriteBinaryFile(program, MakeProgramImage()));
    ASSERT_TRUE(WriteBinaryFile(scratch / "a.txt", "alpha"));
    std::string base = scratch.Path() + "\\";
    std::string output = scratch / "pkg.exe";

    testbed::ScopedRunLog runLog;
    auto empty = std::make_unique<CSelfExtractor>(program.c_str());
    // The results of the failing calls are not checked here, because WriterResultCodes does that;
    // here only the log lines they leave count.
    empty->Create(program.c_str(), output.c_str(), nullptr, 0);
    auto writer = std::make_unique<CSelfExtractor>(program.c_str());
    ASSERT_TRUE(writer->AddFile((scratch / "a.txt").c_str(), base.c_str()));
    writer->Create((scratch / "missing.exe").c_str(), output.c_str(), nullptr, 0);
    ASSERT_TRUE(CreateDirectoryA((scratch / "folder.exe").c_str(), nullptr));
    writer->Create(program.c_str(), (scratch / "folder.exe").c_str(), nullptr, 0);
    ASSERT_EQ(writer->Create(program.c_str(), output.c_str(), nullptr, 0), (DWORD)SFX_SUCCESS);
    // Four Create calls in order, each with an entry and an exit line. The nested CreateArchive
    // pair appears only in the last one, since the three failures end before the archive is begun.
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
    // Compared with the same list again: HasArchive and Extract must not have added a line.
    EXPECT_EQ(runLog.Texts(), expected);
}

TEST(SelfExtractor, HasArchiveAnswersOnlyForATrailerNearTheEnd)
{
    ScratchFolder scratch("sfx");
    RawPackage package = MakeRawPackage(MakeProgramImage(), RawEntries(SmallTree()));
    RawPackage signedPackage = package;
    signedPackage.appended = RandomData(5000, 7);
    RawPackage newerVersion = package;
    newerVersion.version = "1.11";
    RawPackage farTail = package;
    // The zeros alone are 100 bytes longer than the scanned tail, so the whole trailer lies
    // outside it although the package in front is intact.
    farTail.appended = std::string(SFX_TAIL_SCAN_LIMIT + 100, '\0');
    struct Row {
        const char* what;
        std::string bytes;
        bool expected;
        // Bytes between the end of the magic and the end of the file, as GetTrailerDistance counts
        // them. For the plain program that is the file size less the position of the magic and its
        // ten characters.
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
        // The plain program is checked too, though it holds no archive: the magic in its data is
        // found and its distance kept, and only then is it refused as a trailer. Refused rows with
        // distance 0 promise nothing about the distance.
        if (row.expected || row.distance) {
            EXPECT_EQ(reader->GetTrailerDistance(), row.distance) << row.what;
        }
    }
    auto missing = std::make_unique<CSelfExtractor>((scratch / "missing.exe").c_str());
    EXPECT_FALSE(missing->HasArchive());

    // The distance found is the one extraction needs.
    ASSERT_TRUE(WriteBinaryFile(scratch / "s.exe", signedPackage.Bytes()));
    // HasArchive has to run before GetTrailerDistance is read, because it is the call that looks
    // for the trailer. The 5000 appended bytes are then skipped by Extract.
    auto reader = std::make_unique<CSelfExtractor>((scratch / "s.exe").c_str());
    ASSERT_TRUE(reader->HasArchive());
    EXPECT_EQ(reader->Extract((scratch / "t").c_str(), reader->GetTrailerDistance(), nullptr, 0),
              (DWORD)SFX_SUCCESS);
    EXPECT_EQ(ReadTree(scratch / "t").size(), SmallTree().size());
}

TEST(SelfExtractor, BoundToTheRunningProgramWhichHoldsNoArchive)
{
    // Without a path the extractor takes the running program, here the test program itself, which
    // has no trailer at its end.
    auto self = std::make_unique<CSelfExtractor>();
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    EXPECT_EQ(std::string(self->GetProgramPath().GetString()), path);
    EXPECT_FALSE(self->HasArchive());
    EXPECT_EQ(self->ReadArchiveDirectory(path), (DWORD)SFX_BAD_VERSION);
}

// Hostile or broken directories: refused as a whole before anything is written.
TEST(SelfExtractor, HostileDirectoriesAreRefusedBeforeAnythingIsWritten)
{
    const RawPackage base = MakeRawPackage(MakeProgramImage(), RawEntries(SmallTree()));
    const std::string good = base.Bytes();
    // Position of the count, the first field of the 18-byte trailer; the count rows below
    // overwrite the four bytes there.
    const size_t trailer = good.size() - 18;
    const size_t directory = base.DirectoryStart();
    // Copies the intact package, lets the row change one thing and builds the bytes again, so
    // whatever the row does not override stays consistent.
    auto with = [&](auto change) {
        RawPackage package = base;
        change(package);
        return package.Bytes();
    };
    // Damage to the trailer gives SFX_BAD_VERSION, damage to the directory SFX_NOTHING_TO_DO. The
    // counts test different rules: 2001 is just over the limit of 2000, while 1999 is allowed by
    // it and must fail because the file holds no such number of records.
    struct Row {
        const char* what;
        std::string bytes;
        DWORD expected;
    } rows[] = {
        {"truncated trailer", good.substr(0, good.size() - 5), SFX_BAD_VERSION},
        {"truncated to the magic", good.substr(good.size() - 10), SFX_BAD_VERSION},
        {"version 1.11", with([](RawPackage& p) { p.version = "1.11"; }), SFX_BAD_VERSION},
        {"directory cut out", good.substr(0, directory) + good.substr(trailer), SFX_NOTHING_TO_DO},
        {"count 0", WithDword(good, trailer, 0), SFX_NOTHING_TO_DO},
        {"count 2001", WithDword(good, trailer, 2001), SFX_NOTHING_TO_DO},
        {"count more than the file holds", WithDword(good, trailer, 1999), SFX_NOTHING_TO_DO},
        {"count one more", WithDword(good, trailer, (DWORD)base.entries.size() + 1), SFX_NOTHING_TO_DO},
        {"count 0xFFFFFFFF", WithDword(good, trailer, 0xFFFFFFFF), SFX_NOTHING_TO_DO},
        {"huge folder length", with([](RawPackage& p) { p.folderLengthOverride[3] = 0xFFFFFFF0; }),
         SFX_NOTHING_TO_DO},
        {"huge name length", with([](RawPackage& p) { p.nameLengthOverride[3] = 0x7FFFFFFF; }),
         SFX_NOTHING_TO_DO},
        {"name length over the buffer", with([](RawPackage& p) {
             // The name really is 1001 characters long, so length field and data agree, and only a
             // limit on the length itself can refuse it.
             p.entries[0].name = std::string(1001, 'n');
         }), SFX_NOTHING_TO_DO},
        {"folder length 0", with([](RawPackage& p) { p.entries[2].folder.clear(); }),
         SFX_NOTHING_TO_DO},
        {"name length 0", with([](RawPackage& p) { p.entries[1].name.clear(); }), SFX_NOTHING_TO_DO},
        {"offset inside the program image", with([](RawPackage& p) { p.offsetOverride[0] = 0x100; }),
         SFX_NOTHING_TO_DO},
        {"offset 0", with([](RawPackage& p) { p.offsetOverride[0] = 0; }), SFX_NOTHING_TO_DO},
        {"offset in the directory", with([&](RawPackage& p) {
             // Four bytes into the directory: inside the file and behind the program image, so a
             // check against the file's size alone would let it pass.
             p.offsetOverride[1] = (DWORD)directory + 4;
         }), SFX_NOTHING_TO_DO},
        {"offset beyond the file", with([](RawPackage& p) { p.offsetOverride[3] = 0xFFFFFF00; }),
         SFX_NOTHING_TO_DO},
        {"stored size into the directory", with([](RawPackage& p) {
             // Entry 3 is the last one, so its stream ends where the directory begins and eight
             // more bytes reach into it.
             p.storedSizeOverride[3] = (DWORD)p.streams[3].size() + 8;
         }),
         SFX_NOTHING_TO_DO},
        {"stored size huge", with([](RawPackage& p) { p.storedSizeOverride[1] = 0xFFFFFFFF; }),
         SFX_NOTHING_TO_DO},
        {"overlapping streams", with([](RawPackage& p) {
             // Two bytes earlier, stream 2 begins inside the end of stream 1, although each range
             // taken alone lies within the stream area.
             p.offsetOverride[2] = (DWORD)p.StreamOffset(2) - 2;
         }), SFX_NOTHING_TO_DO},
        {"no program image before the streams",
         with([](RawPackage& p) { p.program = std::string(1024, 'x'); }),
         SFX_NOTHING_TO_DO},
    };
    for (const Row& row : rows) {
        // A fresh jail for each row, so a file left by one row cannot be blamed on the next. The
        // package lies beside the jail and not in it.
        Jail jail;
        std::string path = jail.scratch / "p.exe";
        ASSERT_TRUE(WriteBinaryFile(path, row.bytes)) << row.what;
        auto reader = std::make_unique<CSelfExtractor>(path.c_str());
        EXPECT_EQ(reader->ReadArchiveDirectory(path.c_str()), row.expected) << row.what;
        // After a refusal no entry may remain, not even those read before the bad record; a caller
        // that loops over GetCount then does nothing.
        EXPECT_EQ(reader->GetCount(), 0u) << row.what;
        // Extract has to reach the same verdict by itself, whether or not the directory was read
        // before.
        EXPECT_EQ(reader->Extract(jail.target.c_str(), 0, nullptr, 0), row.expected) << row.what;
        EXPECT_TRUE(ListTree(jail.target).empty()) << row.what << ": something was extracted";
        // front() is evaluated only if the check fails, and then the list has at least one
        // element.
        EXPECT_TRUE(jail.Outside().empty()) << row.what << ": " << jail.Outside().front();
    }
    Jail jail;
    auto missing = std::make_unique<CSelfExtractor>((jail.scratch / "missing.exe").c_str());
    EXPECT_EQ(missing->Extract(jail.target.c_str(), 0, nullptr, 0), (DWORD)SFX_PROGRAM_OPEN_FAILED);
}

// Hostile entry texts: that entry fails, the others are extracted, nothing lands outside.
TEST(SelfExtractor, HostileEntryTextsFailTheirEntryAndWriteNothingOutsideTheTarget)
{
    const std::string escape = testbed::UniqueName("sfx-escape");
    // Folder comes first here and name second. The last row passes a length to std::string because
    // the text holds a zero byte, at which the plain constructor would stop and lose the part
    // behind it.
    struct Row {
        const char* what;
        std::string folder;
        std::string name;
    } rows[] = {
        {"parent folder", "..", "x.txt"},
        {"parent folder then a name", "..\\" + escape, "x.txt"},
        {"parent further up", "sub\\..\\..\\..", escape + ".txt"},
        {"parent as the name", "sub", ".."},
        {"parent hidden by blanks", "sub\\.. ", "x.txt"},
        {"drive letter", "C:\\" + escape, "x.txt"},
        {"drive-relative", "C:" + escape, "x.txt"},
        {"colon in the name (a stream)", "sub", "a:b"},
        {"leading backslash", "\\" + escape, "x.txt"},
        {"UNC form", "\\\\?\\C:\\" + escape, "x.txt"},
        {"forward slashes", "../" + escape, "x.txt"},
        {"separator in the name", "++EMPTY--", "..\\" + escape + ".txt"},
        {"device name", "sub", "NUL"},
        {"device name with an extension", "sub", "con.txt"},
        {"trailing backslash", "sub\\", "x.txt"},
        {"doubled backslash", "sub\\\\dir", "x.txt"},
        {"control character", "sub", std::string("x\x01.txt")},
        {"zero byte", "sub", std::string("x\0..\\y", 7)},
    };
    std::vector<RawEntry> entries = RawEntries(SmallTree());
    for (const Row& row : rows) {
        Jail jail;
        std::vector<RawEntry> hostile = entries;
        // RawEntry takes the name first and the folder second, the other way round from Row. The
        // entry goes in at index 1, so good entries lie on both sides of it and have to be
        // extracted whichever way the table is walked.
        hostile.insert(hostile.begin() + 1, RawEntry{row.name, row.folder, "hostile content"});
        std::string path = jail.scratch / "p.exe";
        ASSERT_TRUE(WriteBinaryFile(path, MakeRawPackage(MakeProgramImage(), hostile).Bytes()));

        std::vector<Event> events;
        EXPECT_EQ(ExtractPackage(path, jail.target, 0, RecordEvent, (DWORD_PTR)&events),
                  (DWORD)SFX_OUTPUT_FILE_ERROR) << row.what;
        // Only the four good entries may report done; the fifth must fail without such an event.
        size_t done = std::count_if(events.begin(), events.end(),
                                    [](const Event& e) { return e.dwEvent == SFX_EVENT_ENTRY_DONE; });
        EXPECT_EQ(done, entries.size()) << row.what;
        std::map<std::string, std::string> extracted = ReadTree(jail.target);
        // Comparing the whole tree also catches a bad entry that was written inside the target
        // under a changed name.
        EXPECT_TRUE(extracted == SmallTree()) << row.what << ": extracted" << Describe(extracted);
        EXPECT_TRUE(jail.Outside().empty()) << row.what << ": " << jail.Outside().front();
        // Absolute and drive-relative forms would not land in the jail, so the root of the drive
        // is looked at separately.
        EXPECT_FALSE(testbed::FolderExists("C:\\" + escape)) << row.what;
        EXPECT_FALSE(testbed::FileExists("C:\\" + escape + ".txt")) << row.what;
    }
}

TEST(SelfExtractor, DamagedStreamsFailTheirEntryWith1005)
{
    const RawPackage base = MakeRawPackage(MakeProgramImage(), RawEntries(SmallTree()));
    const std::string good = base.Bytes();
    // The damaged entry: "sub\dir\driver.inf", a compressible file.
    const size_t k = 2;
    // Guards the fixed index: if SmallTree gets other files, this fails at once instead of
    // damaging a different entry.
    ASSERT_EQ(base.entries[k].name, "driver.inf");
    const size_t stream = base.StreamOffset(k);
    const size_t length = base.streams[k].size();
    auto with = [&](auto change) {
        RawPackage package = base;
        change(package);
        return package.Bytes();
    };
    // Each row breaks another check. The last byte belongs to the checksum, so there the data
    // itself still inflates fully; the changed second byte makes the stream's header invalid.
    // Where the recorded size is one off, the stream is intact and only a comparison with the
    // inflated length can tell.
    struct Row {
        const char* what;
        std::string bytes;
    } rows[] = {
        {"flipped byte in the middle",
         Mutated(good, stream + length / 2, good[stream + length / 2] ^ 0x5A)},
        {"flipped check sum", Mutated(good, stream + length - 1, good[stream + length - 1] ^ 0x01)},
        {"flipped header", Mutated(good, stream + 1, good[stream + 1] ^ 0x20)},
        {"recorded size one more", with([&](RawPackage& p) {
             p.fileSizeOverride[k] = (DWORD)p.entries[k].content.size() + 1;
         })},
        {"recorded size one less", with([&](RawPackage& p) {
             p.fileSizeOverride[k] = (DWORD)p.entries[k].content.size() - 1;
         })},
        {"stream ends before its stored size", with([&](RawPackage& p) { p.streams[k] += "tail"; })},
        {"stream cut short", with([&](RawPackage& p) { p.streams[k].resize(p.streams[k].size() - 6); })},
        {"stream of other data",
         with([&](RawPackage& p) { p.streams[k] = RandomData(p.streams[k].size(), 9); })},
        {"stream with a preset dictionary", with([&](RawPackage& p) {
             // The zeroed structure leaves the allocation pointers null, which makes zlib use its
             // own functions.
             z_stream z = {};
             deflateInit(&z, 6);
             // The dictionary has to be set after deflateInit and before the first deflate. The
             // stream then asks for it on reading, and the reader has none to give.
             deflateSetDictionary(&z, (const Bytef*)"dict", 4);
             // The old stream's length plus 64 bytes leaves room to finish the new stream in a
             // single deflate call.
             std::string out(p.streams[k].size() + 64, '\0');
             z.next_in = (Bytef*)&p.entries[k].content[0];
             z.avail_in = (uInt)p.entries[k].content.size();
             z.next_out = (Bytef*)&out[0];
             z.avail_out = (uInt)out.size();
             deflate(&z, Z_FINISH);
             // Trimmed to what was written, since the unused rest of the buffer would otherwise
             // become part of the stream.
             out.resize(z.total_out);
             deflateEnd(&z);
             p.streams[k] = out;
         })},
    };
    // What must remain after each row: the small tree without the one damaged file.
    std::map<std::string, std::string> others = SmallTree();
    others.erase("sub\\dir\\driver.inf");
    for (const Row& row : rows) {
        Jail jail;
        std::string path = jail.scratch / "p.exe";
        ASSERT_TRUE(WriteBinaryFile(path, row.bytes)) << row.what;
        std::vector<Event> events;
        EXPECT_EQ(ExtractPackage(path, jail.target, 0, RecordEvent, (DWORD_PTR)&events),
                  (DWORD)SFX_OUTPUT_FILE_ERROR) << row.what;
        for (const Event& event : events)
            EXPECT_FALSE(event.dwEvent == SFX_EVENT_ENTRY_DONE && event.name == "driver.inf")
                << row.what << ": damaged entry reported as extracted";
        // The damaged file is not left behind; the others are whole.
        std::map<std::string, std::string> extracted = ReadTree(jail.target);
        EXPECT_TRUE(extracted == others) << row.what << ": extracted" << Describe(extracted);
    }
}

// A bounded mutation run over a small real package: whatever the damage, nothing crashes, nothing
// is written outside the target, a damaged entry is never reported as extracted, and every file
// that is reported is exactly the original.
TEST(SelfExtractor, MutatedPackagesNeverEscapeAndNeverPassDamage)
{
    ScratchFolder work("sfx");
    const std::map<std::string, std::string> tree = SmallTree();
    WriteTree(work / "src", tree);
    std::string program = work / "prog.exe";
    ASSERT_TRUE(WriteBinaryFile(program, MakeProgramImage()));
    ASSERT_EQ(Pack(program, work / "src", tree, work / "pkg.exe"), (DWORD)SFX_SUCCESS);
    std::string original;
    ASSERT_TRUE(ReadBinaryFile(work / "pkg.exe", original));

    const RawPackage raw = MakeRawPackage(MakeProgramImage(), RawEntries(tree));
    // The rest of the test depends on this: because both packages are equal, the offsets known to
    // raw also hold for the bytes of original that are changed below.
    ASSERT_TRUE(raw.Bytes() == original);
    const size_t streamsStart = raw.StreamOffset(0);
    const size_t directory = raw.DirectoryStart();
    std::map<DWORD, std::string> contentAt;  // stream offset -> original content
    for (size_t i = 0; i < raw.entries.size(); i++)
        contentAt[(DWORD)raw.StreamOffset(i)] = raw.entries[i].content;
    const char* hostileNames[] = {"..", "..\\..\\x", "C:\\x", "a:b", "\\x", "NUL", "x/../../y", "sub\\.."};

    // The seed is fixed, the generator's sequence is set by the standard, and the numbers are cut
    // with % instead of a library distribution. Each run therefore makes the same 300 mutations,
    // and the number in a failure message leads back to its case.
    std::mt19937 random(20241214);
    const int kMutations = 300;
    Jail jail;
    // Set when the last round wrote something; only then is the jail emptied, which spares the
    // rounds that were refused.
    bool dirty = false;
    const std::string path = work / "p.exe";
    int refused = 0, partial = 0, whole = 0;
    for (int n = 0; n < kMutations; n++) {
        std::string bytes = original;
        int kind = (int)(random() % 8);
        // Stays -1 where the outcome cannot be told in advance; such a round is checked only by
        // the general rules at the end of the loop.
        long damagedStream = -1;   // entry whose stream, recorded size or name was changed
        bool harmless = false;     // the package must still extract whole
        DWORD distance = 0;
        switch (kind) {
        case 0: // truncation anywhere
            // The new size is between 0 and one less than the old one, so at least one byte is
            // always lost.
            bytes.resize(random() % bytes.size());
            break;
        case 1: { // flipped bytes in the directory or trailer
            int flips = 1 + (int)(random() % 3);
            for (int f = 0; f < flips; f++) {
                size_t at = directory + random() % (bytes.size() - directory);
                // The value is 1 to 255 and never 0, so the flip always changes the byte. Two
                // flips can still meet at one place and cancel out, which is why this kind expects
                // no particular result.
                bytes[at] ^= (char)(1 + random() % 255);
            }
            break;
        }
        case 2: { // a flipped byte in one stream
            size_t at = streamsStart + random() % (directory - streamsStart);
            bytes[at] ^= (char)(1 + random() % 255);
            // Finds the entry whose stream contains the changed byte, so that exactly this entry
            // can be required to fail.
            for (size_t i = 0; i < raw.entries.size(); i++)
                if (at >= raw.StreamOffset(i) && at < raw.StreamOffset(i) + raw.streams[i].size())
                    damagedStream = (long)i;
            break;
        }
        case 3: { // huge or wrong counts
            // 3 and 5 are one off the true count of 4, while 2000 and 2001 lie on both sides of
            // the entry limit.
            DWORD values[] = {0, 1, 3, 5, 2000, 2001, 65536, 0x7FFFFFFF, 0xFFFFFFFF, (DWORD)random()};
            bytes = WithDword(bytes, bytes.size() - 18, values[random() % 10]);
            break;
        }
        case 4: { // huge or wrong numbers in one record
            RawPackage package = raw;
            size_t i = random() % package.entries.size();
            DWORD values[] = {0, 1, 999, 1000, 1001, 0x7FFFFFFF, 0xFFFFFFFF, (DWORD)random()};
            DWORD value = values[random() % 8];
            switch (random() % 5) {
            case 0: package.nameLengthOverride[i] = value; break;
            case 1: package.folderLengthOverride[i] = value; break;
            case 2: package.offsetOverride[i] = value; break;
            case 3: package.storedSizeOverride[i] = value; break;
            default:
                package.fileSizeOverride[i] = value;
                // The drawn value can be the true one: 0 for empty.txt changes nothing, and the
                // package must then not be expected to fail.
                if (value != package.entries[i].content.size())
                    damagedStream = (long)i;
                break;
            }
            bytes = package.Bytes();
            break;
        }
        case 5: { // a hostile name or folder
            RawPackage package = raw;
            size_t i = random() % package.entries.size();
            const char* text = hostileNames[random() % 8];
            if (random() % 2)
                package.entries[i].name = text;
            else
                package.entries[i].folder = text;
            bytes = package.Bytes();
            // Any of these texts must fail its entry, whether it stands as the name or as the
            // folder.
            damagedStream = (long)i;
            break;
        }
        case 6: // bytes appended after the trailer: tolerated
            // Between 1 and 3000 bytes; HasArchive must report exactly this number, and Extract
            // needs it to find the trailer.
            distance = 1 + random() % 3000;
            bytes += RandomData(distance, (unsigned)random());
            harmless = true;
            break;
        default: // flipped bytes anywhere after the program image
            // The four flips can hit streams, directory or trailer, so no single entry can be
            // named as the damaged one.
            for (int f = 0; f < 4; f++) {
                size_t at = streamsStart + random() % (bytes.size() - streamsStart);
                bytes[at] ^= (char)(1 + random() % 255);
            }
            break;
        }

        if (dirty)
            jail.Clear();
        ASSERT_TRUE(WriteBinaryFile(path, bytes));
        auto reader = std::make_unique<CSelfExtractor>(path.c_str());
        BOOL bHas = reader->HasArchive();
        if (harmless) {
            EXPECT_TRUE(bHas) << "mutation " << n;
            EXPECT_EQ(reader->GetTrailerDistance(), distance) << "mutation " << n;
        }
        std::vector<Event> events;
        // If no trailer was found, the distance means nothing and 0 is passed; Extract must then
        // refuse the file by itself.
        DWORD result = reader->Extract(jail.target.c_str(), bHas ? reader->GetTrailerDistance() : 0,
                                       RecordEvent, (DWORD_PTR)&events);

        std::string where = "mutation " + std::to_string(n) + " (kind " + std::to_string(kind) + ")";
        // One listing of the jail tells what was written, and where.
        const std::string targetPrefix = "out\\target\\";
        std::map<std::string, std::string> extracted;
        std::vector<std::string> written = ListTree(jail.root);
        for (const std::string& item : written) {
            // The target folder itself passes as well, since its entry equals the prefix.
            ASSERT_TRUE(item == "out\\" || item.rfind(targetPrefix, 0) == 0)
                << where << ": wrote " << item;
            // Folders and the target itself are skipped. operator[] creates the element before the
            // read, so a file that cannot be read still counts as written and is then compared as
            // empty.
            if (item.size() > targetPrefix.size() && item.back() != '\\')
                ReadBinaryFile(jail.root + "\\" + item, extracted[item.substr(targetPrefix.size())]);
        }
        dirty = written.size() > 2;
        if (harmless) {
            EXPECT_EQ(result, (DWORD)SFX_SUCCESS) << where;
        }
        // A changed stream, recorded size or name fails its entry, so the run cannot succeed.
        if (damagedStream >= 0) {
            EXPECT_NE(result, (DWORD)SFX_SUCCESS) << where << ": entry " << damagedStream << " passed";
        }

        // Every entry reported as extracted is exactly an original file, and is all there is.
        std::set<std::string> reported;
        for (const Event& event : events) {
            if (event.dwEvent == SFX_EVENT_ENTRY_DONE)
                reported.insert(RelativePath(event.folder, event.name));
        }
        for (DWORD i = 0; i < reader->GetCount(); i++) {
            const CSEFile& entry = reader->GetEntry(i);
            std::string relative = RelativePath(entry.m_csFolder.GetString(), entry.m_csName.GetString());
            if (!reported.count(relative))
                continue;
            EXPECT_NE((long)i, damagedStream) << where << ": damaged entry reported as extracted";
            // Looked up by offset and not by name: a flip in the directory can turn a name into
            // another valid one. The file then has a different path, but its content must still be
            // that of the stream it was read from.
            auto source = contentAt.find(entry.m_dwOffset);
            ASSERT_NE(source, contentAt.end()) << where << ": " << relative << " from an unknown offset";
            auto file = extracted.find(relative);
            ASSERT_NE(file, extracted.end()) << where << ": reported " << relative << " is missing";
            EXPECT_TRUE(file->second == source->second) << where << ": " << relative << " differs";
        }
        // The other direction: a file on disk without a done event would be the rest of a failed
        // entry.
        for (const auto& file : extracted)
            EXPECT_TRUE(reported.count(file.first)) << where << ": unreported file " << file.first;
        // A run without success counts as refused if no entry was reported done, and as partial if
        // at least one was.
        if (result == SFX_SUCCESS)
            whole++;
        else if (reported.empty())
            refused++;
        else
            partial++;
    }
    // The run covers all three outcomes, or the mutations are not doing their job.
    EXPECT_GT(refused, 0);
    EXPECT_GT(partial, 0);
    EXPECT_GT(whole, 0);
}

// Without a progress callback the writer compresses on several threads (entries too large for
// memory by itself); the package must be the ordered writer's, byte for byte, and read back whole.
TEST(SelfExtractor, ThreadedWriterGivesTheOrderedWritersPackage)
{
    ScratchFolder scratch("sfx");
    std::map<std::string, std::string> tree;
    for (unsigned i = 0; i < 60; i++) {
        std::string name = "d" + std::to_string(i % 4) + "\\f" + std::to_string(i) + ".bin";
        // Spreads the sizes between 0 and 69999 without a random source: i = 0 gives 0, i = 1
        // gives 7919, and i = 9 gives 71271 - 70000 = 1271. Tasks of such different length tend to
        // finish out of order, which the writer must not let show.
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
    // The callback is passed only to get the ordered writer; the recorded events are not looked
    // at.
    ASSERT_EQ(Pack(program, scratch / "src", tree, scratch / "ordered.exe", RecordEvent, (DWORD_PTR)&events),
              (DWORD)SFX_SUCCESS);
    std::string threaded, ordered;
    ASSERT_TRUE(ReadBinaryFile(scratch / "threaded.exe", threaded));
    ASSERT_TRUE(ReadBinaryFile(scratch / "ordered.exe", ordered));
    EXPECT_TRUE(threaded == ordered) << threaded.size() << " bytes against " << ordered.size();
    // Also compared with the independent builder, because the two writers could agree on the same
    // wrong bytes.
    EXPECT_TRUE(threaded == MakeRawPackage(MakeProgramImage(), RawEntries(tree)).Bytes());

    ASSERT_EQ(ExtractPackage(scratch / "threaded.exe", scratch / "out"), (DWORD)SFX_SUCCESS);
    EXPECT_TRUE(ReadTree(scratch / "out") == tree);
}

// Threaded extraction: a damaged entry fails the run and is not left behind while the others are
// whole; two entries naming one file (letter case aside) are written in order, never mixed.
TEST(SelfExtractor, ThreadedExtractionFailsDamagedEntriesAndKeepsSharedNamesWhole)
{
    // 24 entries in three folders, growing from 4000 to 10900 bytes, so several threads have work
    // at the same time and in the same folders.
    std::vector<RawEntry> entries;
    for (unsigned i = 0; i < 24; i++)
        entries.push_back({"f" + std::to_string(i) + ".inf", "sub" + std::to_string(i % 3),
                           CompressibleData(4000 + 300 * i, i)});
    RawPackage damaged = MakeRawPackage(MakeProgramImage(), entries);
    const size_t k = 9;
    std::string bytes = damaged.Bytes();
    size_t at = damaged.StreamOffset(k) + damaged.streams[k].size() / 2;
    // The flip lies in the middle of the stream of f9.inf, so part of the file may already be
    // inflated when the damage is noticed.
    bytes[at] = (char)(bytes[at] ^ 0x5A);
    {
        ScratchFolder scratch("sfx");
        ASSERT_TRUE(WriteBinaryFile(scratch / "p.exe", bytes));
        EXPECT_EQ(ExtractPackage(scratch / "p.exe", scratch / "out"), (DWORD)SFX_OUTPUT_FILE_ERROR);
        std::map<std::string, std::string> expected;
        // Everything except entry 9 must be there and complete; the comparison also fails if a
        // piece of the damaged file is left.
        for (size_t i = 0; i < entries.size(); i++)
            if (i != k)
                expected[entries[i].folder + "\\" + entries[i].name] = entries[i].content;
        EXPECT_TRUE(ReadTree(scratch / "out") == expected) << "extracted" << Describe(ReadTree(scratch / "out"));
    }

    // Entry 0 is extracted last, so its content stands in the end, though the other is far larger.
    std::vector<RawEntry> shared = entries;
    // Windows ignores case in file names, so sub0\Same.txt and SUB0\SAME.TXT are one file. Entry 5
    // has 3000000 bytes against the 1000 of entry 0: if both were written at once or in the wrong
    // order, or the longer file were not cut off, the content would differ.
    shared[0] = {"Same.txt", "sub0", RandomData(1000, 1)};
    shared[5] = {"SAME.TXT", "SUB0", RandomData(3000000, 2)};
    {
        ScratchFolder scratch("sfx");
        ASSERT_TRUE(WriteBinaryFile(scratch / "p.exe", MakeRawPackage(MakeProgramImage(), shared).Bytes()));
        // Two entries with one path are no error; both are extracted and the run succeeds.
        ASSERT_EQ(ExtractPackage(scratch / "p.exe", scratch / "out"), (DWORD)SFX_SUCCESS);
        std::string content;
        ASSERT_TRUE(ReadBinaryFile(scratch / "out\\sub0\\Same.txt", content));
        EXPECT_TRUE(content == shared[0].content) << content.size() << " bytes";
    }
}
