// The archive reader against hostile input: hostile directories and entry texts, damaged streams,
// and a bounded mutation run over a small real package.
#include "app/archive/SelfExtractor.h"

#include "testbed/TestBed.h"
#include "tests/app/archive/SfxTestPackage.h"
#include "tests/app/archive/SfxTestTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <set>

using namespace sfxtest;
using testbed::ScratchFolder;

// Hostile or broken directories: refused as a whole before anything is written.
TEST(SelfExtractor, HostileDirectoriesAreRefusedBeforeAnythingIsWritten)
{
    const RawPackage base = MakeRawPackage(MakeProgramImage(), RawEntries(SmallTree()));
    const std::string good = base.Bytes();
    // The trailer is the last 18 bytes: a 4-byte count, the 4 characters of the version and the 10
    // of the magic. The count comes first, so the WithDword rows that write at this position
    // replace the number of entries and leave the rest intact.
    const size_t trailer = good.size() - 18;
    const size_t directory = base.DirectoryStart();
    // Each change is made to a copy of base, so no row sees the damage of another. Bytes() then
    // lays the package out again, whereas the rows built from good cut or patch finished bytes.
    auto with = [&](auto change) {
        RawPackage package = base;
        change(package);
        return package.Bytes();
    };
    // Two refusals are told apart. SFX_BAD_VERSION stands for a trailer that is not recognised:
    // losing 5 bytes breaks the magic, and keeping just the last 10 leaves no version and no
    // count. SFX_NOTHING_TO_DO stands for a good trailer whose count or records cannot be used.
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
             // The name really has 1001 characters, unlike the override rows, where the length
             // contradicts the text that is there. This record agrees with itself, so it takes a
             // limit on the length to refuse it.
             p.entries[0].name = std::string(1001, 'n');
         }), SFX_NOTHING_TO_DO},
        {"folder length 0", with([](RawPackage& p) { p.entries[2].folder.clear(); }),
         SFX_NOTHING_TO_DO},
        {"name length 0", with([](RawPackage& p) { p.entries[1].name.clear(); }), SFX_NOTHING_TO_DO},
        {"offset inside the program image", with([](RawPackage& p) { p.offsetOverride[0] = 0x100; }),
         SFX_NOTHING_TO_DO},
        {"offset 0", with([](RawPackage& p) { p.offsetOverride[0] = 0; }), SFX_NOTHING_TO_DO},
        {"offset in the directory", with([&](RawPackage& p) {
             // The position lies in the file and behind the program image, so a plain range check
             // against the file size would let it through. It has to be compared with the start of
             // the directory.
             p.offsetOverride[1] = (DWORD)directory + 4;
         }), SFX_NOTHING_TO_DO},
        {"offset beyond the file", with([](RawPackage& p) { p.offsetOverride[3] = 0xFFFFFF00; }),
         SFX_NOTHING_TO_DO},
        {"stored size into the directory", with([](RawPackage& p) {
             // The stream keeps its bytes while its record claims 8 more, so the start is valid
             // and it is the sum of offset and size that goes wrong.
             p.storedSizeOverride[3] = (DWORD)p.streams[3].size() + 8;
         }),
         SFX_NOTHING_TO_DO},
        {"stored size huge", with([](RawPackage& p) { p.storedSizeOverride[1] = 0xFFFFFFFF; }),
         SFX_NOTHING_TO_DO},
        {"overlapping streams", with([](RawPackage& p) {
             // The record starts 2 bytes early, inside the bytes that come before stream 2. Offset
             // and size are each plausible alone; the fault shows when the record is compared with
             // its neighbour.
             p.offsetOverride[2] = (DWORD)p.StreamOffset(2) - 2;
         }), SFX_NOTHING_TO_DO},
        {"no program image before the streams",
         with([](RawPackage& p) { p.program = std::string(1024, 'x'); }),
         SFX_NOTHING_TO_DO},
    };
    for (const Row& row : rows) {
        // A new jail for each row, so that whatever is found in or around the target comes from
        // this row's package.
        Jail jail;
        std::string path = jail.scratch / "p.exe";
        ASSERT_TRUE(WriteBinaryFile(path, row.bytes)) << row.what;
        auto reader = std::make_unique<CSelfExtractor>(path.c_str());
        // The three calls share one reader on purpose: a refused directory must leave no entries
        // behind, and the later Extract must give the same refusal instead of working on a table
        // that was read halfway.
        EXPECT_EQ(reader->ReadArchiveDirectory(), row.expected) << row.what;
        EXPECT_EQ(reader->GetCount(), 0u) << row.what;
        EXPECT_EQ(reader->Extract(jail.target.c_str(), 0, nullptr, 0), row.expected) << row.what;
        EXPECT_TRUE(ListTree(jail.target).empty()) << row.what << ": something was extracted";
        // front() is safe to name here although the list is normally empty: gtest evaluates the
        // streamed message after a failed check, and then there is at least one item.
        EXPECT_TRUE(jail.Outside().empty()) << row.what << ": " << jail.Outside().front();
    }
    Jail jail;
    // A file that cannot be opened has a result of its own, so a caller can tell it from a file
    // that opens but is no package.
    auto missing = std::make_unique<CSelfExtractor>((jail.scratch / "missing.exe").c_str());
    EXPECT_EQ(missing->Extract(jail.target.c_str(), 0, nullptr, 0), (DWORD)SFX_PROGRAM_OPEN_FAILED);
}

// Hostile entry texts: that entry fails, the others are extracted, nothing lands outside.
TEST(SelfExtractor, HostileEntryTextsFailTheirEntryAndWriteNothingOutsideTheTarget)
{
    // The name is made unique because some rows aim at the root of drive C. A fixed name could
    // already exist there and fail the checks at the end of the loop.
    const std::string escape = testbed::UniqueName("sfx-escape");
    // The texts are std::string because one of them holds a zero byte: its length is given as 7,
    // since a plain literal would end after the "x". The folder "++EMPTY--" marks a file of the
    // base folder, so in that row the name alone is at fault.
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
        // The bad entry becomes the second one, with good entries on both sides. Whichever
        // direction the reader takes, it has to go on past the failure to restore them all.
        // RawEntry takes the name before the folder, the reverse of Row.
        hostile.insert(hostile.begin() + 1, RawEntry{row.name, row.folder, "hostile content"});
        std::string path = jail.scratch / "p.exe";
        ASSERT_TRUE(WriteBinaryFile(path, MakeRawPackage(MakeProgramImage(), hostile).Bytes()));

        std::vector<Event> events;
        // One failed entry makes the result of the whole call an error, even though the remaining
        // entries are written. The events show how far the call really got.
        EXPECT_EQ(ExtractPackage(path, jail.target, 0, RecordEvent, (DWORD_PTR)&events),
                  (DWORD)SFX_OUTPUT_FILE_ERROR) << row.what;
        // entries is the list without the inserted one, so the number of finished entries must be
        // exactly one less than the package holds.
        size_t done = std::count_if(events.begin(), events.end(),
                                    [](const Event& e) { return e.dwEvent == SFX_EVENT_ENTRY_DONE; });
        EXPECT_EQ(done, entries.size()) << row.what;
        std::map<std::string, std::string> extracted = ReadTree(jail.target);
        // Comparing whole trees catches both a good file that is missing and a file the bad entry
        // managed to leave inside the target.
        EXPECT_TRUE(extracted == SmallTree()) << row.what << ": extracted" << Describe(extracted);
        EXPECT_TRUE(jail.Outside().empty()) << row.what << ": " << jail.Outside().front();
        // A text that starts with a drive letter or a backslash would lead to the root of a drive
        // and not to the jail's surroundings, so drive C is looked at directly, for a folder and
        // for a file of that name.
        EXPECT_FALSE(testbed::FolderExists("C:\\" + escape)) << row.what;
        EXPECT_FALSE(testbed::FileExists("C:\\" + escape + ".txt")) << row.what;
    }
}

TEST(SelfExtractor, DamagedStreamsFailTheirEntryWith1005)
{
    // Here the directory stays readable and the damage is in one stream or its recorded size. The
    // package is accepted, unlike one with a bad directory, and the failure has to come from
    // unpacking that entry.
    const RawPackage base = MakeRawPackage(MakeProgramImage(), RawEntries(SmallTree()));
    const std::string good = base.Bytes();
    // The damaged entry: "sub\dir\driver.inf", a compressible file.
    const size_t k = 2;
    // The rows and the expected tree both depend on k being this file. If SmallTree() gains or
    // loses an entry, the test stops here instead of damaging one file and looking for another.
    ASSERT_EQ(base.entries[k].name, "driver.inf");
    const size_t stream = base.StreamOffset(k);
    const size_t length = base.streams[k].size();
    auto with = [&](auto change) {
        RawPackage package = base;
        change(package);
        return package.Bytes();
    };
    // The first three rows hit different parts of a zlib stream. The middle is compressed data.
    // The last byte belongs to the check sum, so everything unpacks before the mismatch shows.
    // Flipping 0x20 in the second byte moves the 16-bit header value by 32, and it is then no
    // longer a multiple of 31 as zlib demands.
    struct Row {
        const char* what;
        std::string bytes;
    } rows[] = {
        {"flipped byte in the middle",
         Mutated(good, stream + length / 2, good[stream + length / 2] ^ 0x5A)},
        {"flipped check sum", Mutated(good, stream + length - 1, good[stream + length - 1] ^ 0x01)},
        {"flipped header", Mutated(good, stream + 1, good[stream + 1] ^ 0x20)},
        {"recorded size one more", with([&](RawPackage& p) {
             // The stream itself is intact and passes its own check sum. Only the comparison of
             // the unpacked length with the recorded one can notice a difference of one byte, here
             // and in the next row.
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
             // This builds a well-formed zlib stream that inflate cannot finish unaided: it stops
             // and asks for the dictionary, which the package does not carry. The reader must take
             // that answer as a failure.
             z_stream z = {};
             deflateInit(&z, 6);
             // zlib accepts a dictionary after deflateInit and before the first deflate; from then
             // on its identifier is part of the stream header.
             deflateSetDictionary(&z, (const Bytef*)"dict", 4);
             // The 64 spare bytes make room for the dictionary identifier and for slightly
             // different compression, so that one deflate call with Z_FINISH can complete the
             // stream. The surplus is cut off by total_out below.
             std::string out(p.streams[k].size() + 64, '\0');
             z.next_in = (Bytef*)&p.entries[k].content[0];
             z.avail_in = (uInt)p.entries[k].content.size();
             z.next_out = (Bytef*)&out[0];
             z.avail_out = (uInt)out.size();
             deflate(&z, Z_FINISH);
             out.resize(z.total_out);
             deflateEnd(&z);
             p.streams[k] = out;
         })},
    };
    std::map<std::string, std::string> others = SmallTree();
    others.erase("sub\\dir\\driver.inf");
    for (const Row& row : rows) {
        Jail jail;
        std::string path = jail.scratch / "p.exe";
        ASSERT_TRUE(WriteBinaryFile(path, row.bytes)) << row.what;
        std::vector<Event> events;
        EXPECT_EQ(ExtractPackage(path, jail.target, 0, RecordEvent, (DWORD_PTR)&events),
                  (DWORD)SFX_OUTPUT_FILE_ERROR) << row.what;
        // A start event or percentages for the damaged entry are allowed, because the damage may
        // show late. What must not come is the event that calls it finished.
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

    // The same package built by the test's own description of the format. Once both are equal byte
    // for byte, the offsets of raw can be used to aim at places in original.
    const RawPackage raw = MakeRawPackage(MakeProgramImage(), RawEntries(tree));
    ASSERT_TRUE(raw.Bytes() == original);
    const size_t streamsStart = raw.StreamOffset(0);
    const size_t directory = raw.DirectoryStart();
    // Keyed by offset and not by name, because a flipped byte in the directory may rename an entry
    // while its record still points at the right stream.
    std::map<DWORD, std::string> contentAt;  // stream offset -> original content
    for (size_t i = 0; i < raw.entries.size(); i++)
        contentAt[(DWORD)raw.StreamOffset(i)] = raw.entries[i].content;
    const char* hostileNames[] = {"..", "..\\..\\x", "C:\\x", "a:b", "\\x", "NUL", "x/../../y", "sub\\.."};

    // The fixed seed makes mt19937 give the same sequence on each run, so the mutation number in a
    // failure message is enough to repeat the case.
    std::mt19937 random(20241214);
    const int kMutations = 300;
    Jail jail;
    bool dirty = false;
    const std::string path = work / "p.exe";
    int refused = 0, partial = 0, whole = 0;
    for (int n = 0; n < kMutations; n++) {
        std::string bytes = original;
        int kind = (int)(random() % 8);
        long damagedStream = -1;   // entry whose stream, recorded size or name was changed
        bool harmless = false;     // the package must still extract whole
        DWORD distance = 0;
        switch (kind) {
        case 0: // truncation anywhere
            // The new length is between 0 and one less than the old one, so at least one byte is
            // lost.
            bytes.resize(random() % bytes.size());
            break;
        case 1: { // flipped bytes in the directory or trailer
            int flips = 1 + (int)(random() % 3);
            for (int f = 0; f < flips; f++) {
                size_t at = directory + random() % (bytes.size() - directory);
                // The mask is between 1 and 255 and never 0, so a single flip really changes the
                // byte. Two flips on the same byte can still cancel out, which is why this kind
                // promises nothing about the result.
                bytes[at] ^= (char)(1 + random() % 255);
            }
            break;
        }
        case 2: { // a flipped byte in one stream
            size_t at = streamsStart + random() % (directory - streamsStart);
            bytes[at] ^= (char)(1 + random() % 255);
            // Finds the entry that owns the flipped byte. A position in none of the streams leaves
            // damagedStream at -1, and then no failure is demanded.
            for (size_t i = 0; i < raw.entries.size(); i++)
                if (at >= raw.StreamOffset(i) && at < raw.StreamOffset(i) + raw.streams[i].size())
                    damagedStream = (long)i;
            break;
        }
        case 3: { // huge or wrong counts
            // 2000 is the largest count allowed and 2001 the first one refused; the others are
            // small, huge or random. The count belongs to no single entry, so damagedStream stays
            // at -1.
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
                // The value may happen to be the true size, for instance 1 for a file of one byte.
                // The package is then undamaged, and demanding a failure would be wrong.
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
            // The stream of this entry is whole, yet it counts as damaged because its text must
            // keep it from being extracted.
            damagedStream = (long)i;
            break;
        }
        case 6: // bytes appended after the trailer: tolerated
            distance = 1 + random() % 3000;
            bytes += RandomData(distance, (unsigned)random());
            harmless = true;
            break;
        default: // flipped bytes anywhere after the program image
            for (int f = 0; f < 4; f++) {
                size_t at = streamsStart + random() % (bytes.size() - streamsStart);
                bytes[at] ^= (char)(1 + random() % 255);
            }
            break;
        }

        // The jail is shared by all mutations and cleared when the previous one left files.
        // Leftovers would be taken below for unreported output of this mutation.
        if (dirty)
            jail.Clear();
        ASSERT_TRUE(WriteBinaryFile(path, bytes));
        auto reader = std::make_unique<CSelfExtractor>(path.c_str());
        // Extract is called even when no archive is recognised, with distance 0, so the refusal
        // inside Extract is exercised as well.
        BOOL bHas = reader->HasArchive();
        if (harmless) {
            EXPECT_TRUE(bHas) << "mutation " << n;
            EXPECT_EQ(reader->GetTrailerDistance(), distance) << "mutation " << n;
        }
        std::vector<Event> events;
        DWORD result = reader->Extract(jail.target.c_str(), bHas ? reader->GetTrailerDistance() : 0,
                                       RecordEvent, (DWORD_PTR)&events);

        std::string where = "mutation " + std::to_string(n) + " (kind " + std::to_string(kind) + ")";
        // One listing of the jail tells what was written, and where.
        const std::string targetPrefix = "out\\target\\";
        std::map<std::string, std::string> extracted;
        std::vector<std::string> written = ListTree(jail.root);
        for (const std::string& item : written) {
            // rfind with position 0 compares at the start alone, which makes it a test for the
            // prefix. Besides the target and its contents, the one item allowed is its parent
            // "out\".
            ASSERT_TRUE(item == "out\\" || item.rfind(targetPrefix, 0) == 0)
                << where << ": wrote " << item;
            if (item.size() > targetPrefix.size() && item.back() != '\\')
                ReadBinaryFile(jail.root + "\\" + item, extracted[item.substr(targetPrefix.size())]);
        }
        // An untouched jail lists two items, "out\" and "out\target\". Anything more was written
        // by this mutation.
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
            // The record's offset leads to the content that belongs there, whatever name the entry
            // now has. An offset that is not the start of an original stream must never have been
            // reported as extracted.
            auto source = contentAt.find(entry.m_dwOffset);
            ASSERT_NE(source, contentAt.end()) << where << ": " << relative << " from an unknown offset";
            auto file = extracted.find(relative);
            ASSERT_NE(file, extracted.end()) << where << ": reported " << relative << " is missing";
            EXPECT_TRUE(file->second == source->second) << where << ": " << relative << " differs";
        }
        // The loop above goes from events to files; this one goes back from files to events, so a
        // partial file left by a failed entry is found too.
        for (const auto& file : extracted)
            EXPECT_TRUE(reported.count(file.first)) << where << ": unreported file " << file.first;
        if (result == SFX_SUCCESS)
            whole++;
        else if (reported.empty())
            refused++;
        else
            partial++;
    }
    // The run covers all three outcomes, or the mutations are not doing their job.
    EXPECT_GT(refused, 0);
    // Partial means an error result with at least one entry finished. Without such cases the run
    // would not show that the reader goes on after a failed entry.
    EXPECT_GT(partial, 0);
    EXPECT_GT(whole, 0);
}

