// The Velm branch's update: the file types each family takes, write mode ended on every way out,
// the Kormat test mark, the RAM variant's limits, the old patch invalidated by a new image, the
// verify-only ranges and the Mune's relocated strings.
#include "firmware/families/QvAudioHidDevFamilies.h"
#include "tests/firmware/families/FamilyPatchFixture.h"

#include <set>
#include <tuple>

using namespace codecsim;

namespace {

// The register that switches write mode: bit 7 set turns it on, bit 7 clear turns it off.
const DWORD WRITE_MODE = 0x1000;
const LayoutFields OWN = {'S', 3, 1, OWN_VENDOR, OWN_PRODUCT};

// Builds a file without a layout or a signature block: only the text at address 2 and 64 bytes at
// DATA_AT. The tests use it wherever a Velm firmware image is wanted instead of a patch.
std::string ImageFile()
{
    std::vector<BYTE> copyright = {'(', 'C', ')', ' ', 'T', 'E', 'L', 'V', 'O', 'R', 'I', 'C', 0};
    std::vector<BYTE> data(64, 0x77);
    return S37Image({{2, copyright}, {DATA_AT, data}});
}

// Writes to the write-mode register seen in the report log: the values written, in order.
std::vector<BYTE> WriteModeWrites(const SimCodec& codec)
{
    std::vector<BYTE> values;
    for (const LoggedReport& report : codec.Log()) {
        const std::vector<BYTE>& b = report.bytes;
        // Keeps only output reports that write this one register. The address is sent high byte
        // first, so 0x1000 appears as b[3] = 0x10 and b[4] = 0x00. Bit 0x20 marks EEPROM access
        // and must be clear. The size check comes first because b[5], the value written, is read
        // below.
        if (report.output && b.size() > 5 && b[0] == 4 && (b[1] & 0x40) && !(b[1] & 0x20) &&
            ((b[3] << 8) | b[4]) == WRITE_MODE && !(b[1] & 0x10))
            values.push_back(b[5]);
    }
    return values;
}

} // namespace

TEST_F(FamilyPatchTest, EachFamilyTakesItsFileType)
{
    // The variant matters for type 1 only: variant 3 takes the signatures '2' and '4' but no
    // image, while variant 1 takes an image as well. Each other type is given its own signature
    // and at least one that belongs to another type.
    struct Row {
        int type;
        BYTE variant;
        char signature;  // 0: a Velm firmware image
        QvAudioHidDevStatus status;
    } rows[] = {
        {1, 3, '2', QVS_OK}, {1, 3, '4', QVS_OK}, {1, 3, 0, QVS_PATCH_WRONG_DEVICE},
        {1, 1, '2', QVS_OK}, {1, 1, 0, QVS_OK}, {1, 3, '3', QVS_PATCH_WRONG_DEVICE},
        {2, 0, '3', QVS_OK}, {2, 0, '2', QVS_PATCH_WRONG_DEVICE},
        {4, 0, '7', QVS_OK}, {4, 0, '9', QVS_PATCH_WRONG_DEVICE},
        {5, 0, '8', QVS_OK}, {5, 0, '7', QVS_PATCH_WRONG_DEVICE},
        {6, 0, 'A', QVS_OK}, {6, 0, '9', QVS_PATCH_WRONG_DEVICE},
        {7, 0, '9', QVS_OK}, {7, 0, 'A', QVS_PATCH_WRONG_DEVICE}, {7, 0, '5', QVS_PATCH_WRONG_DEVICE},
    };
    for (const Row& row : rows) {
        CodecBench bench(row.type);
        SimCodec& codec = *bench.codec;
        codec.registers[1208] = row.variant;
        PutLayout(codec, OWN, '1');
        // A limit of 0xFFFF holds no file back, so the status depends on the file type alone.
        // RamVariantPatchLimits covers real limits.
        codec.eeprom[15] = 0xFF;  // the RAM variant's patch limit
        codec.eeprom[16] = 0xFF;
        TempTextFile file(L"family.ptc", row.signature ? PatchFile(OWN, row.signature) : ImageFile());
        IQvAudioHidDev* device = bench.Connect();
        ASSERT_NE(nullptr, device);
        QvAudioHidDevTransferResult result = FreshTransfer();
        // A verify-only pass returns QVS_OK even where the EEPROM differs from the file, since
        // differences are counted in the result. An error here therefore means that the file
        // itself was refused.
        EXPECT_EQ(row.status, device->EepromPatch(QV_PATCH_VERIFY, file.Path(), &result))
            << row.type << " " << (int)row.variant << " " << row.signature;
    }
}

TEST_F(FamilyPatchTest, WriteModeEndsOnEveryWayOut)
{
    struct Row {
        int type;
        bool fault;
        QvAudioHidDevStatus status;
    } rows[] = {{1, false, QVS_OK}, {1, true, QVS_PATCH_VERIFY_FAILED}, {5, false, QVS_OK},
                {5, true, QVS_PATCH_VERIFY_FAILED}};
    for (const Row& row : rows) {
        CodecBench bench(row.type);
        SimCodec& codec = *bench.codec;
        PutLayout(codec, OWN, '1');
        TempTextFile file(L"mode.ptc", PatchFile(OWN, row.type == 1 ? '2' : '8'));
        IQvAudioHidDev* device = bench.Connect();
        ASSERT_NE(nullptr, device);
        // Cleared after Connect, so that WriteModeWrites sees the update's reports alone.
        codec.ClearLog();
        if (row.fault)
            codec.AddFault({FaultKind::WrongReadBack, codec.ReportsStarted() + 30, FOREVER, 0});
        QvAudioHidDevTransferResult result = FreshTransfer();
        // Option 3 writes and then verifies, unlike QV_PATCH_VERIFY, which leaves the EEPROM as it
        // is. With the fault on, read-backs stay wrong from the 30th report onwards, so the update
        // ends through its failure path.
        EXPECT_EQ(row.status, device->EepromPatch(3, file.Path(), &result)) << row.type;
        EXPECT_EQ(0, codec.registers[WRITE_MODE] & 0x80) << row.type;
        const std::vector<BYTE> writes = WriteModeWrites(codec);
        // Exactly one switch on and one switch off, in that order. Checking the register alone
        // would also pass if write mode had never been turned on.
        ASSERT_EQ(2u, writes.size()) << row.type;
        EXPECT_EQ(0x80, writes[0] & 0x80);
        EXPECT_EQ(0, writes[1] & 0x80);
    }
}

TEST_F(FamilyPatchTest, NewImageInvalidatesTheOldPatchOnlyAfterACleanPass)
{
    for (bool fault : {false, true}) {
        CodecBench bench(1);
        SimCodec& codec = *bench.codec;
        codec.registers[1208] = 1;  // the RAM variant takes images
        PutLayout(codec, OWN, '1');
        // The mark and the bytes of an older patch. They may be cleared only once the new image
        // has been verified; cleared earlier, a failed pass would leave the device with neither
        // its old patch nor a proven image.
        codec.eeprom[20] = 'P';
        codec.eeprom[21] = 0x12;
        codec.eeprom[22] = 0x34;
        TempTextFile file(L"image.ptc", ImageFile());
        IQvAudioHidDev* device = bench.Connect();
        ASSERT_NE(nullptr, device);
        if (fault)
            codec.AddFault({FaultKind::WrongReadBack, codec.ReportsStarted() + 10, FOREVER, 0});
        QvAudioHidDevTransferResult result = FreshTransfer();
        EXPECT_EQ(fault ? QVS_PATCH_VERIFY_FAILED : QVS_OK, device->EepromPatch(3, file.Path(), &result));
        EXPECT_EQ(fault ? 'P' : 0, codec.eeprom[20]) << fault;
        EXPECT_EQ(fault ? 0x12 : 0, codec.eeprom[21]) << fault;
        // The image has no layout: the header's layout signature goes before it is written.
        EXPECT_EQ(0, codec.eeprom[41]) << fault;
    }
}

TEST_F(FamilyPatchTest, RamVariantPatchLimits)
{
    // The signature, version and limit belong to the device's header, not to the file. An
    // upper-case "S" and a version of at least 2 are both needed: "s" with version 3 is refused.
    // The limit is the first address not allowed: the file's last byte is at 0x1F02, so a limit of
    // 0x1F02 refuses it and 0x1F03 lets it through.
    struct Row {
        BYTE signature;
        BYTE version;
        WORD limit;
        QvAudioHidDevStatus status;
    } rows[] = {
        {'S', 2, 0xFFFF, QVS_OK},
        {'S', 1, 0xFFFF, QVS_PATCH_WRONG_VERSION},
        {'s', 3, 0xFFFF, QVS_PATCH_WRONG_VERSION},
        {'S', 2, 0x1F02, QVS_PATCH_EEPROM_SIZE},  // the file reaches 0x1F02
        {'S', 2, 0x1F03, QVS_OK},
    };
    for (const Row& row : rows) {
        CodecBench bench(1);
        SimCodec& codec = *bench.codec;
        codec.registers[1208] = 2;
        PutLayout(codec, {row.signature, row.version, 1, OWN_VENDOR, OWN_PRODUCT}, '1');
        codec.eeprom[15] = (BYTE)row.limit;
        codec.eeprom[16] = (BYTE)(row.limit >> 8);
        TempTextFile file(L"ram.ptc", PatchFile(OWN, '2'));
        IQvAudioHidDev* device = bench.Connect();
        ASSERT_NE(nullptr, device);
        QvAudioHidDevTransferResult result = FreshTransfer();
        EXPECT_EQ(row.status, device->EepromPatch(QV_PATCH_VERIFY, file.Path(), &result))
            << row.signature << (int)row.version << " " << row.limit;
    }
}

TEST_F(FamilyPatchTest, KormatDevicesKeepTheirTestMark)
{
    // The version bytes are compared in order, the first weighing most, against 68, 136, 38. So
    // 68, 137, 0 is protected although its last byte is lower, and 67, 200, 200 is not. The last
    // row has a high version but another text, and is not protected either.
    struct Row {
        const char* text;
        BYTE version[3];
        bool protect;
    } rows[] = {
        {"Kormat unit", {68, 136, 38}, true},
        {"Kormat unit", {68, 136, 37}, false},
        {"Kormat unit", {68, 137, 0}, true},
        {"Kormat unit", {69, 0, 0}, true},
        {"Kormat unit", {67, 200, 200}, false},
        {"Other unit", {70, 0, 0}, false},
    };
    for (const Row& row : rows) {
        // The patch state is shared by the whole process, so a protectTestMark left by one row
        // would otherwise reach the next.
        QvPatchStateReset();
        CodecBench bench(4);
        SimCodec& codec = *bench.codec;
        PutLayout(codec, OWN, '1');
        codec.eeprom[32] = 0x00;  // the device text at 0x300
        codec.eeprom[33] = 0x03;
        // Runs up to and including the terminating zero, which ends the device text.
        for (size_t i = 0; i <= strlen(row.text); ++i)
            codec.eeprom[0x300 + i] = (BYTE)row.text[i];
        for (int i = 0; i < 3; ++i)
            codec.eeprom[34 + i] = row.version[i];
        codec.eeprom[188] = 'T';
        codec.eeprom[189] = 'M';
        std::vector<S37Chunk> chunks = LayoutChunks(OWN, '9');
        // Eight bytes laid across the test mark: 187 is given 4, 188 is given 5 and 189 is given
        // 6. Where the mark is protected, "T" and "M" stay at 188 and 189 instead.
        chunks.push_back({184, {1, 2, 3, 4, 5, 6, 7, 8}});
        chunks.push_back(SignatureChunk(0x1F00, '7'));
        TempTextFile file(L"kormat.ptc", S37Image(chunks));
        IQvAudioHidDev* device = bench.Connect();
        ASSERT_NE(nullptr, device);
        QvAudioHidDevTransferResult result = FreshTransfer();
        ASSERT_EQ(QVS_OK, device->EepromPatch(3, file.Path(), &result)) << row.text;
        EXPECT_EQ(row.protect ? 'T' : 5, codec.eeprom[188]) << row.text << " " << (int)row.version[2];
        EXPECT_EQ(row.protect ? 'M' : 6, codec.eeprom[189]);
        // The byte just before the mark is written in every row, so the protection does not spill
        // over to it.
        EXPECT_EQ(4, codec.eeprom[187]);
        EXPECT_EQ(row.protect, PatchState().protectTestMark != FALSE);
    }
}

TEST_F(FamilyPatchTest, VerifyOnlyRangesByOption)
{
    // Every one of the file's 102 bytes differs from the blank EEPROM; the signature at 0x1F00
    // lies outside the partition ranges.
    typedef std::set<std::tuple<DWORD, DWORD>> Spans;
    struct Row {
        DWORD options;
        Spans spans;
        DWORD failed;
    } rows[] = {
        {0, {}, 102},
        {QV_PATCH_SKIP_DEVICE_BYTES, {{20, 20}, {32, 33}, {367, 376}, {4096, 8191}}, 102},
        {QV_PATCH_SKIP_PARTITIONS, {{1, 4156}, {8192, 12287}}, 3},
        {QV_PATCH_SKIP_FIRST_PAGE, {{1, 8192}}, 0},
    };
    for (const Row& row : rows) {
        CodecBench bench(2);
        IQvAudioHidDev* device = bench.Connect();
        ASSERT_NE(nullptr, device);
        TempTextFile file(L"verify.ptc", PatchFile(OWN, '3'));
        // A family range left by an earlier update goes first.
        IgnoreRange(20, 1, QV_IGNORE_TAG_FAMILY);
        const std::vector<BYTE> before = bench.codec->eeprom;
        QvAudioHidDevTransferResult result = FreshTransfer();
        ASSERT_EQ(QVS_OK, device->EepromPatch(QV_PATCH_VERIFY | row.options, file.Path(), &result));
        // Collects the family ranges the run left in the shared patch state. The range planted at
        // 20 must be gone: the row without options expects an empty set.
        Spans family;
        for (const QvIgnoreRange& range : PatchState().ranges)
            if (range.used && range.tag == QV_IGNORE_TAG_FAMILY)
                family.insert(std::make_tuple(range.first, range.last));
        EXPECT_EQ(row.spans, family) << row.options;
        // Differing bytes are either failed or ignored, and the two add up to 102. With the
        // partitions skipped, the three signature bytes at 0x1F00 remain as failures and 99 are
        // ignored. With the first page skipped all 102 are ignored, and the verification still
        // counts as done.
        EXPECT_EQ(row.failed, result.TotalNumberOfFailedBytes) << row.options;
        EXPECT_EQ(102u - row.failed, result.ignoredBytes) << row.options;
        EXPECT_EQ(1u, result.IsVerificationDone);
        EXPECT_EQ(before, bench.codec->eeprom);
    }
}

TEST_F(FamilyPatchTest, TheVelmBranchRefusesAWrappingRecordBeforeWriting)
{
    // Each type is given a signature it accepts, so the refusal is due to the wrapping record and
    // not to a file for another device.
    ExpectWrappingFilesRefused(1, '2');
    ExpectWrappingFilesRefused(1, '2', 1);  // the RAM variant
    ExpectWrappingFilesRefused(2, '3');
}
