// The analysis pass: what a file is, what it targets, the layout fields it carries, and the
// ignore ranges it leaves in force for the programming pass.
#include "firmware/patch/PatchSource.h"
#include "tests/firmware/patch/PatchFixture.h"

using namespace codecsim;

namespace {

std::vector<BYTE> Text(const char* text, bool withZero)
{
    std::vector<BYTE> bytes(text, text + strlen(text));
    if (withZero)
        bytes.push_back(0);
    return bytes;
}

// A layout header at 41: signature, version, application status, vendor, product, revision,
// and at 56 the serial descriptor's address.
S37Chunk Layout(char signature, BYTE version, WORD serialAddress)
{
    // The 17 bytes cover addresses 41 to 57. Index 2, the application status at 43, stays zero.
    std::vector<BYTE> bytes(17, 0);
    bytes[0] = (BYTE)signature;
    bytes[1] = version;
    bytes[3] = 0x2D; bytes[4] = 0x7E;      // vendor 0x7E2D
    bytes[5] = 0x01; bytes[6] = 0x0B;      // product 0x0B01
    bytes[7] = 0x02; bytes[8] = 0x00;      // revision 2
    // Low byte first, like the other words of the header: 0x180 puts 0x80 at address 56 and 0x01
    // at 57.
    bytes[15] = (BYTE)serialAddress;
    bytes[16] = (BYTE)(serialAddress >> 8);
    return {41, bytes};
}

// Starts like a USB string descriptor: its own length in bytes, then type 3. The length must be at
// least 2, since both leading bytes are stored without a check. The analysis reports the first
// byte as serialLength.
S37Chunk Descriptor(DWORD address, BYTE length)
{
    std::vector<BYTE> bytes(length, 0x30);
    bytes[0] = length;
    bytes[1] = 3;
    return {address, bytes};
}

} // namespace

TEST_F(PatchTest, AnalysisTellsFileTypeTargetAndLayout)
{
    CodecBench bench(1);
    IQvAudioHidDev* device = bench.Connect();
    ASSERT_NE(nullptr, device);

    // A known signature character outranks the 'P' at address 20: with '1' the file becomes the
    // default type with target 0. Where the character is 0xFF or the unknown 'Z', the 'P' decides
    // again and the file is a Velm patch. Layout version 2 is accepted with a small 's' and not
    // with a capital one, while the capital goes with versions 1, 3 and 4.
    struct Row {
        const wchar_t* name;
        std::vector<S37Chunk> chunks;
        DWORD fileType;
        LONG target;
        // Zero means that no layout header was recognised. The vendor, product and revision are
        // then not compared.
        BYTE layoutVersion;
        WORD serialAddress;
        BYTE serialLength;
        // Equals the number of chunks in each row, as these chunks are short enough to fit one S3
        // record apiece.
        DWORD s3;
    } rows[] = {
        {L"only_end.s37", {}, QV_FILE_DEFAULT, 0, 0, 0, 0, 0},
        {L"image.s37", {{2, Text("(C) TELVORIC", true)}, Layout('S', 3, 0x180), Descriptor(0x180, 18)},
         QV_FILE_VELM_IMAGE, 1, 3, 0x180, 18, 3},
        {L"no_zero.s37", {{2, Text("(C) TELVORICX", false)}}, QV_FILE_DEFAULT, 0, 0, 0, 0, 1},
        {L"velm_patch.s37", {{20, {'P', 1, 0}}}, QV_FILE_VELM_PATCH, 1, 0, 0, 0, 1},
        {L"tarn_layout.s37", {Layout('s', 2, 0x100), Descriptor(0x100, 10)}, QV_FILE_DEFAULT, 0, 2, 0x100, 10, 2},
        {L"upper_s_only.s37", {Layout('S', 2, 0x100)}, QV_FILE_DEFAULT, 0, 0, 0, 0, 1},
        {L"sorb.s37", {Layout('S', 4, 0), SignatureChunk(0x1F00, '5')}, QV_FILE_SORB, 3, 4, 0, 0, 2},
        {L"gilt_before.s37", {SignatureChunk(0x1F00, '8'), {0x1F10, {1, 2, 3}}}, QV_FILE_GILT, 5, 0, 0, 0, 2},
        {L"tarn_sig.s37", {{20, {'P'}}, SignatureChunk(0x1F00, '1')}, QV_FILE_DEFAULT, 0, 0, 0, 0, 2},
        {L"mune.s37", {Layout('S', 1, 0x200), Descriptor(0x200, 6), SignatureChunk(0x1F00, 'A')}, QV_FILE_MUNE, 6,
         1, 0x200, 6, 3},
        {L"prow.s37", {SignatureChunk(0x1F00, '9')}, QV_FILE_PROW, 7, 0, 0, 0, 1},
        {L"no_char.s37", {{20, {'P'}}, {0x1F00, {'Q', 'V', 0xFF}}}, QV_FILE_VELM_PATCH, 1, 0, 0, 0, 2},
        {L"foreign_char.s37", {{20, {'P'}}, SignatureChunk(0x1F00, 'Z')}, QV_FILE_VELM_PATCH, 1, 0, 0, 0, 2},
    };
    for (const Row& row : rows) {
        TempTextFile file(row.name, S37Image(row.chunks));
        QvAudioHidDevPatchFileInfo info;
        ASSERT_EQ(QVS_OK, Analyse(device, file.Path(), &info)) << row.name;
        EXPECT_EQ(row.fileType, info.fileType) << row.name;
        EXPECT_EQ(row.target, info.targetDeviceType) << row.name;
        EXPECT_EQ(row.layoutVersion, info.layoutVersion) << row.name;
        EXPECT_EQ(row.serialAddress, info.serialAddress) << row.name;
        EXPECT_EQ(row.serialLength, info.serialLength) << row.name;
        EXPECT_EQ(row.s3, info.s3Records) << row.name;
        // Holds for the row without chunks too, because the image builder closes the file with an
        // end record.
        EXPECT_EQ(1u, info.s7Records) << row.name;
        if (row.layoutVersion) {
            // The bytes 0x2D, 0x7E must come out as 0x7E2D, which fails if the word is read high
            // byte first.
            EXPECT_EQ(0x7E2D, info.vendorId) << row.name;
            EXPECT_EQ(0x0B01, info.productId) << row.name;
            EXPECT_EQ(2, info.revisionId) << row.name;
        }
    }
}

TEST_F(PatchTest, AnalysisLeavesTheDeviceBytesProtected)
{
    CodecBench bench(1);
    IQvAudioHidDev* device = bench.Connect();
    ASSERT_NE(nullptr, device);
    // The tag expected on the ranges that the analysis sets itself, unlike the 7 of the range
    // planted in the loop.
    const DWORD none = 0;
    // Address 43 and addresses 0 to 2 are protected in all the rows. A serial descriptor adds its
    // pointer at 56 and 57 and its own span: 18 bytes at 0x180 end at 0x180 + 17. The test mark
    // adds 188 and 189, and a Mune file adds 200 to 201 and 210 to 215.
    struct Row {
        const wchar_t* name;
        std::vector<S37Chunk> chunks;
        bool kormat;
        RangeSet ranges;
    } rows[] = {
        {L"plain.s37", {{0x100, {1, 2}}}, false, {{43, 43, none}, {0, 2, none}}},
        {L"serial.s37", {Layout('s', 2, 0x180), Descriptor(0x180, 18)}, false,
         {{43, 43, none}, {56, 57, none}, {0x180, 0x180 + 17, none}, {0, 2, none}}},
        {L"serial_kormat.s37", {Layout('s', 2, 0x180), Descriptor(0x180, 18)}, true,
         {{43, 43, none}, {56, 57, none}, {0x180, 0x180 + 17, none}, {0, 2, none}, {188, 189, none}}},
        {L"mune.s37", {Layout('S', 1, 0x200), Descriptor(0x200, 6), SignatureChunk(0x1F00, 'A')}, false,
         {{43, 43, none}, {56, 57, none}, {0x200, 0x205, none}, {200, 201, none}, {210, 215, none}, {0, 2, none}}},
    };
    for (const Row& row : rows) {
        // Assigned in each round, true or false, because the state is library-wide and the value
        // of the row before would otherwise still apply.
        PatchState().protectTestMark = row.kormat;
        IgnoreRange(5000, 4, 7);  // the analysis starts from an empty list
        TempTextFile file(row.name, S37Image(row.chunks));
        QvAudioHidDevPatchFileInfo info;
        ASSERT_EQ(QVS_OK, Analyse(device, file.Path(), &info)) << row.name;
        // Compared as sets, so the order in which the analysis fills its slots does not matter.
        // For the same reason, a range entered twice would go unnoticed here.
        EXPECT_EQ(row.ranges, RangesInForce()) << row.name;
    }

    // A file the analysis refuses leaves no range behind.
    TempTextFile broken(L"broken.s37", S37DataLine(0x100, {1}) + "\nS3 nonsense\n");
    QvAudioHidDevPatchFileInfo info;
    // The first record is good and the second line is not, so the analysis fails halfway. The
    // ranges must be gone, but the count of records read so far is still handed back.
    EXPECT_EQ(QVS_INVALID_PATCH_FILE, Analyse(device, broken.Path(), &info));
    EXPECT_TRUE(RangesInForce().empty());
    EXPECT_EQ(1u, info.s3Records);
}

TEST_F(PatchTest, MagicBytesAreCountedAtTheMarkedPlaces)
{
    CodecBench bench(1);
    IQvAudioHidDev* device = bench.Connect();
    ASSERT_NE(nullptr, device);
    // 0x4C at 0, 1, 2, 32, 33, 65 and 96: counted at 1, 32, 33 and 65.
    std::vector<BYTE> bytes(100, 0);
    // The data starts at address 0, so an index into the vector is also the address. Seven places
    // hold the value and four count, which shows that the value alone is not enough.
    for (DWORD at : {0u, 1u, 2u, 32u, 33u, 65u, 96u})
        bytes[at] = 0x4C;
    TempTextFile file(L"magic.s37", S37Image({{0, bytes}}));
    QvAudioHidDevPatchFileInfo info;
    ASSERT_EQ(QVS_OK, Analyse(device, file.Path(), &info));
    EXPECT_EQ(4u, info.magicCount);
    // Last address, not size: 0 + 100 - 1.
    EXPECT_EQ(99u, info.highestAddress);
    EXPECT_EQ(100u, info.dataBytes);

    // The file check takes one off.
    QvAudioHidDevPatchFileInfo checked = {};
    // The record size has to be filled in before the call, as it tells the callee how much it may
    // write back.
    checked.recordSize = sizeof(checked);
    ASSERT_EQ(QVS_OK, QvAudioHidDevCheckPatchFile(file.Path(), &checked));
    EXPECT_EQ(3u, checked.magicCount);
}

TEST_F(PatchTest, ResultRecordIsCutToTheCallersSize)
{
    CodecBench bench(1);
    IQvAudioHidDev* device = bench.Connect();
    ASSERT_NE(nullptr, device);
    TempTextFile file(L"small.s37", S37Image({{2, Text("(C) TELVORIC", true)}}));
    QvAudioHidDevPatchFileInfo info;
    // The pattern marks bytes nobody wrote. Analyse() cannot be used in this test, since it clears
    // the record and sets the full size.
    memset(&info, 0xAB, sizeof(info));
    // Room for recordSize and the two record counts. The fields behind them, dataBytes and
    // fileType, must keep the pattern.
    info.recordSize = 12;
    ASSERT_EQ(QVS_OK, device->ApplyPatch(0, 0, file.Path(), nullptr, 0,
                                         reinterpret_cast<QvAudioHidDevTransferResult*>(&info)));
    EXPECT_EQ(1u, info.s3Records);
    EXPECT_EQ(1u, info.s7Records);
    EXPECT_EQ(0xABABABABu, info.dataBytes);
    EXPECT_EQ(0xABABABABu, info.fileType);
}

// A record's last address is counted without wrapping: one that ends at the top of the address
// space is a record like any other, one that reaches past it refuses the file (31) before any of its
// bytes reaches the mirror.
TEST_F(PatchTest, ARecordPastTheAddressSpaceRefusesTheFile)
{
    CodecBench bench(1);
    IQvAudioHidDev* device = bench.Connect();
    ASSERT_NE(nullptr, device);
    // Two bytes at 0xFFFFFFFE end at 0xFFFFFFFF and still fit. A third would land on 0x100000000,
    // which 32 bits turn into 0. Refused files report a highest address of 0.
    const struct Row {
        const char* name;
        std::string text;
        QvAudioHidDevStatus status;
        DWORD highest;
    } rows[] = {
        {"ends at the top", S37DataLine(0xFFFFFFFE, {0x11, 0x22}) + "\n" + S37End() + "\n", QVS_OK, 0xFFFFFFFF},
        {"one byte past the top", S37DataLine(0xFFFFFFFE, {0x11, 0x22, 0x33}) + "\n" + S37End() + "\n",
         QVS_PATCH_EEPROM_SIZE, 0},
        // Two bytes at the last address, then a low record: the wrapped sum called this file 0x202 high.
        {"wraps, then a low record", "S307FFFFFFFF1122C9\nS3080000020051563519\nS70500000000FA\n",
         QVS_PATCH_EEPROM_SIZE, 0},
    };
    // What an analysis leaves at address 0 when no record names it.
    QvAudioHidDevPatchFileInfo info;
    TempTextFile empty(L"wrap_empty.s37", S37End() + "\n");
    ASSERT_EQ(QVS_OK, Analyse(device, empty.Path(), &info));
    // Taken from a real analysis of a file without data, so the test need not assume what the
    // mirror is filled with.
    const BYTE untouched = PatchState().mirror[0];
    for (const Row& row : rows) {
        TempTextFile file(L"wrap.s37", row.text);
        EXPECT_EQ(row.status, Analyse(device, file.Path(), &info)) << row.name;
        EXPECT_EQ(row.highest, info.highestAddress) << row.name;
        // Catches an address that wraps: the second row would put its 0x33 at address 0, the third
        // its 0x22.
        EXPECT_EQ(untouched, PatchState().mirror[0]) << row.name;
    }
}
