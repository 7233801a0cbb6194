// ".xptc" partition files: which partition the markers and options choose, tags in any case and
// place, and the files refused.
#include "firmware/patch/PatchSource.h"
#include "tests/firmware/patch/PatchFixture.h"

using namespace codecsim;

namespace {

// The two records differ in address and length, so the counts and the highest address reveal which
// partition was read.
const std::string RECORD_1 = S37DataLine(0x600, {1});
const std::string RECORD_2 = S37DataLine(0x700, {2, 2});

// Mixes what the reader has to put up with: tags in odd case, indented or inside other text, both
// kinds of line ending, and noise ahead of the opening tag. The end record stands in the second
// partition alone, so the first one is extracted without any.
std::string TwoPartitions()
{
    return "header line\n"
           "  <Partition1> the first\n<PTC>\n" + RECORD_1 + "\n</PTC>\n"
           "<pArTiTiOn2>\r\nnoise before\r\n x<ptc>x \r\n" + RECORD_2 + "\r\n" + S37End() + "\r\n  </Ptc>\r\n";
}

// Takes the line endings off, so that the comparison does not depend on whether the extracted
// lines keep them.
std::vector<std::string> Bare(const std::vector<std::string>& lines)
{
    std::vector<std::string> bare;
    for (std::string line : lines) {
        // The test for empty has to come first, because back() on an empty string is undefined and
        // a line may consist of nothing but its ending.
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        bare.push_back(line);
    }
    return bare;
}

} // namespace

TEST_F(PatchTest, PartitionChosenByMarkersAndOptions)
{
    CodecBench bench(2);
    IQvAudioHidDev* device = bench.Connect();
    ASSERT_NE(nullptr, device);
    TempTextFile file(L"two.xptc", TwoPartitions());
    const std::vector<std::string> first = {RECORD_1};
    const std::vector<std::string> second = {RECORD_2, S37End()};
    const std::vector<std::string> both = {RECORD_1, RECORD_2, S37End()};
    // A 'P' at 20 alone selects the second partition, a 'P' at 369 alone the first. With both or
    // neither, both partitions are taken in file order. Leaving the markers unread, or setting any
    // of the three skip options, also gives both, whatever the device holds.
    struct Row {
        BYTE at20;
        BYTE at369;
        BOOL readMarkers;
        DWORD options;
        std::vector<std::string> lines;
    } rows[] = {
        {0xFF, 0xFF, TRUE, 0, both},
        {'P', 0xFF, TRUE, 0, second},
        {0xFF, 'P', TRUE, 0, first},
        {'P', 'P', TRUE, 0, both},
        {'P', 0xFF, FALSE, 0, both},
        {'P', 0xFF, TRUE, QV_PATCH_SKIP_DEVICE_BYTES, both},
        {0xFF, 'P', TRUE, QV_PATCH_SKIP_PARTITIONS, both},
        {'P', 0xFF, TRUE, QV_PATCH_SKIP_FIRST_PAGE, both},
    };
    for (const Row& row : rows) {
        // Both markers are set for every row, since the bench is shared and old values would carry
        // over.
        bench.codec->eeprom[20] = row.at20;
        bench.codec->eeprom[369] = row.at369;
        std::vector<std::string> lines;
        ASSERT_EQ(QVS_OK, ExtractPtcPartition(device, file.Path(), row.options, row.readMarkers, &lines));
        EXPECT_EQ(row.lines, Bare(lines)) << (int)row.at20 << " " << (int)row.at369 << " " << row.options;
    }

    // The check reads the chosen partition and names the partition file as the effective path.
    bench.codec->eeprom[20] = 'P';
    bench.codec->eeprom[369] = 0xFF;
    QvAudioHidDevPatchFileInfo info = {};
    info.recordSize = sizeof(info);
    wchar_t effective[MAX_PATH] = {};
    ASSERT_EQ(QVS_OK, device->CheckPatchFile(file.Path(), &info, 0, effective));
    EXPECT_STREQ(file.Path(), effective);
    EXPECT_EQ(1u, info.s3Records);
    // The record of the second partition starts at 0x700 and has two bytes, so it ends at 0x701.
    EXPECT_EQ(0x701u, info.highestAddress);
    // Without an output buffer the markers are not read: both partitions.
    info = QvAudioHidDevPatchFileInfo();
    info.recordSize = sizeof(info);
    // Same device bytes as before, so the missing buffer alone accounts for the second record.
    ASSERT_EQ(QVS_OK, device->CheckPatchFile(file.Path(), &info, 0, nullptr));
    EXPECT_EQ(2u, info.s3Records);
}

TEST_F(PatchTest, PartitionFilesRefused)
{
    CodecBench bench(2);
    IQvAudioHidDev* device = bench.Connect();
    ASSERT_NE(nullptr, device);
    // Makes the second partition the chosen one, so a file fails for what is wrong there even if
    // its first partition is good.
    bench.codec->eeprom[20] = 'P';
    // In turn: a chosen partition with no lines, a partition without its opening tag, an empty
    // file, and a line of 259 characters, one above the limit.
    struct Row {
        const wchar_t* name;
        std::string text;
    } rows[] = {
        {L"empty2.xptc", "<Partition1>\n<PTC>\n" + RECORD_1 + "\n</PTC>\n<Partition2>\n<PTC>\n</PTC>\n"},
        {L"no_ptc.xptc", "<Partition2>\n" + RECORD_2 + "\n"},
        {L"nothing.xptc", ""},
        {L"long.xptc", "<Partition2>\n<PTC>\n" + RECORD_2 + "\n" + std::string(259, 'x') + "\n</PTC>\n"},
    };
    for (const Row& row : rows) {
        TempTextFile file(row.name, row.text);
        std::vector<std::string> lines;
        EXPECT_EQ(QVS_INVALID_PATCH_FILE, ExtractPtcPartition(device, file.Path(), 0, TRUE, &lines)) << row.name;
        QvAudioHidDevPatchFileInfo info = {};
        info.recordSize = sizeof(info);
        wchar_t effective[MAX_PATH] = {};
        // The output buffer is passed so that the markers are read and the check meets the same
        // partition as the direct extraction.
        EXPECT_EQ(QVS_INVALID_PATCH_FILE, device->CheckPatchFile(file.Path(), &info, 0, effective)) << row.name;
    }
    std::vector<std::string> lines;
    // A missing file counts as an invalid patch file here, while ApplyPatch reports
    // QVS_FILE_OPEN_ERROR for one.
    EXPECT_EQ(QVS_INVALID_PATCH_FILE, ExtractPtcPartition(device, L"C:\\no\\such.xptc", 0, TRUE, &lines));
    // A line of exactly the limit is still read.
    TempTextFile edge(L"edge.xptc", "<Partition2>\n<PTC>\n" + RECORD_2 + "\n" + std::string(258, 'x') + "\n</PTC>\n");
    EXPECT_EQ(QVS_OK, ExtractPtcPartition(device, edge.Path(), 0, TRUE, &lines));
    // The record and the line of 258 characters both come back: extraction limits the length but
    // does not ask whether a line is a valid record.
    EXPECT_EQ(2u, lines.size());
}
