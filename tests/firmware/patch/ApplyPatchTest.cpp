// Programming and verifying: ignore ranges split records and keep protected bytes, verify-only
// passes count, ignore and correct, a progress stop and a device error end the pass.
#include "firmware/patch/OtpWriteCheck.h"
#include "tests/firmware/patch/PatchFixture.h"

using namespace codecsim;

namespace {

// Yields from, from + 1 and so on, one value per address, so an expected byte can be worked out
// from its offset: Counting(96, 1) holds 96 at offset 95. The cast keeps the low eight bits, so a
// run that passed 0xFF would go on from 0.
std::vector<BYTE> Counting(DWORD count, BYTE from)
{
    std::vector<BYTE> bytes(count);
    for (DWORD i = 0; i < count; ++i)
        bytes[i] = (BYTE)(from + i);
    return bytes;
}

// Counter shared with StopCallback through the userData pointer. It lives on the test's stack, so
// it has to outlast the ApplyPatch call that reports progress to it.
struct StopAfter {
    DWORD calls;
    DWORD limit;
};

// Counts its own calls and returns nonzero, the request to stop, from call number limit onwards.
// With {0, 2} the first call returns 0 and the second returns 1.
int StopCallback(ULONG_PTR userData, DWORD, const QvAudioHidDevTransferResult*)
{
    StopAfter* stop = reinterpret_cast<StopAfter*>(userData);
    return ++stop->calls >= stop->limit ? 1 : 0;
}

} // namespace

TEST_F(PatchTest, IgnoreRangesSplitRecordsAndKeepTheirBytes)
{
    CodecBench bench(1);
    IQvAudioHidDev* device = bench.Connect();
    ASSERT_NE(nullptr, device);
    SimCodec& codec = *bench.codec;
    // Differs from the 0x43 that the image carries for address 43 (0x40 + 3), so an overwritten
    // status byte would show.
    codec.eeprom[43] = 0x99;
    // Copied before any programming, since the comparison further down needs the bytes as the
    // bench delivered them.
    const BYTE boot[3] = {codec.eeprom[0], codec.eeprom[1], codec.eeprom[2]};

    TempTextFile file(L"ranges.s37", S37Image({{0, Counting(8, 0x10)}, {40, Counting(8, 0x40)}, {0x300, Counting(8, 0x70)}}));
    QvAudioHidDevPatchFileInfo info;
    // This analysis has to run before the programming pass: the ranges it leaves in the
    // library-wide patch state are what QV_PATCH_HONOUR_IGNORE consults.
    ASSERT_EQ(QVS_OK, Analyse(device, file.Path(), &info));  // leaves (43, 1) and (0, 3)

    // Drops the reports of connecting and analysing, so that the count below covers the
    // programming pass alone.
    codec.ClearLog();
    QvAudioHidDevTransferResult result = FreshResult();
    ASSERT_EQ(QVS_OK, device->ApplyPatch(0, QV_PATCH_PROGRAM | QV_PATCH_HONOUR_IGNORE, file.Path(), nullptr, 0,
                                         &result));
    // Records 0-7 and 40-47 go byte by byte, less the protected ones; 0x300 in one report.
    EXPECT_EQ(5u + 7u + 1u, EepromWriteReports(codec));
    // Addresses 0, 1, 2 and 43 are skipped. In a programming pass they are left out of bytesDone:
    // 3 * 8 = 24 bytes in the file, less 4, gives 20.
    EXPECT_EQ(4u, result.ignoredBytes);
    EXPECT_EQ(20u, result.bytesDone);
    EXPECT_EQ(0x99, codec.eeprom[43]);
    // The neighbours on both sides of 43 must still be written, which proves that the split loses
    // no more than the protected byte.
    EXPECT_EQ(0x42, codec.eeprom[42]);
    EXPECT_EQ(0x44, codec.eeprom[44]);
    EXPECT_EQ(0, memcmp(boot, codec.eeprom.data(), 3));
    EXPECT_EQ(0x13, codec.eeprom[3]);
    EXPECT_EQ(0x77, codec.eeprom[0x307]);

    // Without 0x20 the same ranges protect nothing.
    codec.ClearLog();
    result = FreshResult();
    ASSERT_EQ(QVS_OK, device->ApplyPatch(0, QV_PATCH_PROGRAM, file.Path(), nullptr, 0, &result));
    // Unsplit, the three eight-byte records take one report apiece, against 13 reports when the
    // ranges were honoured.
    EXPECT_EQ(3u, EepromWriteReports(codec));
    EXPECT_EQ(0x43, codec.eeprom[43]);
    EXPECT_EQ(0x10, codec.eeprom[0]);
}

TEST_F(PatchTest, VerifyOnlyCountsIgnoresAndCorrects)
{
    CodecBench bench(1);
    IQvAudioHidDev* device = bench.Connect();
    ASSERT_NE(nullptr, device);
    SimCodec& codec = *bench.codec;
    // Gives 0x100 to 0x10F their own offset as content, so the device holds 2 at 0x102 and 4 at
    // 0x104.
    for (DWORD i = 0; i < 16; ++i)
        codec.eeprom[0x100 + i] = (BYTE)i;
    codec.eeprom[43] = 0x55;
    // Set by hand because no analysis runs here. The arguments are address, length and tag, so
    // this covers address 43 alone.
    IgnoreRange(43, 1, 0);

    // The second and third records both name 0x104. The first of them brings 0xAA against the
    // device's 4 and counts as a failure; the next brings 4, matches, and takes that failure back.
    // The verdict on an address is therefore the one of the last record that names it.
    const std::vector<std::string> lines = {
        S37DataLine(0x100, {0, 1, 0xEE, 3}),  // 0x102 differs
        S37DataLine(0x104, {0xAA, 5}),        // 0x104 differs, corrected below
        S37DataLine(0x104, {4}),
        S37DataLine(40, {0xFF, 0xFF, 0xFF, 0x00}),  // 40-42 blank already; 43 differs, in a range
        S37End(),
    };
    // The pointers refer to the strings in lines, which must stay alive and unchanged until the
    // last ApplyPatch call.
    std::vector<const char*> pointers;
    for (const std::string& line : lines)
        pointers.push_back(line.c_str());
    // A full copy, compared at the end to prove that a pass without QV_PATCH_PROGRAM changes no
    // byte of the EEPROM.
    const auto before = codec.eeprom;

    // With the range honoured, 0x102 fails and 43 is ignored: 1 and 1. Without it, 43 (0x00 in the
    // file, 0x55 in the device) fails as well: 2 and 0.
    struct Row {
        DWORD options;
        DWORD failed;
        DWORD ignored;
    } rows[] = {{QV_PATCH_VERIFY | QV_PATCH_HONOUR_IGNORE, 1, 1}, {QV_PATCH_VERIFY, 2, 0}};
    for (const Row& row : rows) {
        QvAudioHidDevTransferResult result = FreshResult();
        ASSERT_EQ(QVS_OK, device->ApplyPatch(0, row.options, nullptr, pointers.data(), (DWORD)pointers.size(), &result));
        EXPECT_EQ(1u, result.IsVerificationDone);
        EXPECT_EQ(row.failed, result.TotalNumberOfFailedBytes) << row.options;
        EXPECT_EQ(row.ignored, result.ignoredBytes) << row.options;
        // Sum of the record lengths, 4 + 2 + 1 + 4. Unlike in a programming pass, the ignored byte
        // is included, and 0x104 counts twice because two records carry it.
        EXPECT_EQ(11u, result.bytesDone);
        EXPECT_EQ(1u, result.differences[0].differs);
        EXPECT_EQ(0x102u, result.differences[0].address);
        // "written" is the value from the file and "read" the one found in the device.
        EXPECT_EQ(0xEE, result.differences[0].written);
        EXPECT_EQ(2, result.differences[0].read);
        // The corrected byte left no entry behind.
        EXPECT_EQ(row.failed == 2 ? 43u : 0u, result.differences[1].address);
    }
    EXPECT_EQ(before, codec.eeprom);
}

TEST_F(PatchTest, VerifiedProgrammingCountsOnPastDifferences)
{
    CodecBench bench(1);
    IQvAudioHidDev* device = bench.Connect();
    ASSERT_NE(nullptr, device);
    SimCodec& codec = *bench.codec;
    TempTextFile file(L"verify.s37", S37Image({{0x400, Counting(96, 1)}}));
    const DWORD reportsBefore = codec.ReportsStarted();
    // The read-back of the first record's report comes back wrong.
    codec.AddFault({FaultKind::WrongReadBack, reportsBefore + 2, reportsBefore + 2, 0});
    QvAudioHidDevTransferResult result = FreshResult();
    // The failure is reported by the final status and does not cut the pass short: all 96 bytes
    // are done and the last one is in the EEPROM. The failed count of 32 is the one report's worth
    // of data whose read-back was wrong.
    EXPECT_EQ(QVS_PATCH_VERIFY_FAILED, device->ApplyPatch(0, QV_PATCH_PROGRAM | QV_PATCH_VERIFY, file.Path(),
                                                          nullptr, 0, &result));
    EXPECT_EQ(96u, result.bytesDone);
    EXPECT_EQ(32u, result.TotalNumberOfFailedBytes);
    EXPECT_EQ(1u, result.IsVerificationDone);
    EXPECT_EQ(96, codec.eeprom[0x400 + 95]);
}

TEST_F(PatchTest, ProgressStopAndDeviceErrorEndThePass)
{
    TempTextFile file(L"stop.s37", S37Image({{0x400, Counting(96, 1)}}));
    {
        CodecBench bench(1);
        IQvAudioHidDev* device = bench.Connect();
        ASSERT_NE(nullptr, device);
        // Asks for a stop at the second progress call. Data goes out 32 bytes at a time, so two
        // pieces, 64 bytes, are done by then. Offset 63 holds 64, and offset 64 is still blank.
        StopAfter stop = {0, 2};
        device->SetProgressCallback(StopCallback, reinterpret_cast<ULONG_PTR>(&stop));
        QvAudioHidDevTransferResult result = FreshResult();
        EXPECT_EQ(QVS_ABORTED, device->ApplyPatch(0, QV_PATCH_PROGRAM, file.Path(), nullptr, 0, &result));
        EXPECT_EQ(64u, result.bytesDone);
        EXPECT_EQ(64, bench.codec->eeprom[0x400 + 63]);
        EXPECT_EQ(0xFF, bench.codec->eeprom[0x400 + 64]);
    }
    {
        CodecBench bench(1);
        IQvAudioHidDev* device = bench.Connect();
        ASSERT_NE(nullptr, device);
        // From the second report on, the device stays gone. The first 32 bytes are through by
        // then, which is what bytesDone must say.
        bench.codec->AddFault({FaultKind::Gone, bench.codec->ReportsStarted() + 2, FOREVER, 0});
        QvAudioHidDevTransferResult result = FreshResult();
        QvAudioHidDevStatus status = device->ApplyPatch(0, QV_PATCH_PROGRAM, file.Path(), nullptr, 0, &result);
        // The exact device error is left open, but it must be told apart from both success and a
        // verification failure.
        EXPECT_NE(QVS_OK, status);
        EXPECT_NE(QVS_PATCH_VERIFY_FAILED, status);
        EXPECT_EQ(32u, result.bytesDone);
        // Looks at the third piece, not the second: the second was the one under way when the
        // device vanished, and the test makes no claim about its bytes.
        EXPECT_EQ(0xFF, bench.codec->eeprom[0x400 + 64]);
    }
}

TEST_F(PatchTest, BadCallsAndFilesAreRefused)
{
    CodecBench bench(1);
    IQvAudioHidDev* device = bench.Connect();
    ASSERT_NE(nullptr, device);
    // A lone end record with address 0: valid input that carries no data, so a call that is
    // accepted writes nothing.
    const char* lines[] = {"S70500000000FA"};
    QvAudioHidDevTransferResult result = FreshResult();
    // Without a path, pointer and count have to agree: a count without lines and lines without a
    // count are both refused, while the matching pair below succeeds.
    EXPECT_EQ(QVS_INVALID_OPERATION, device->ApplyPatch(0, QV_PATCH_PROGRAM, nullptr, nullptr, 1, &result));
    EXPECT_EQ(QVS_INVALID_OPERATION, device->ApplyPatch(0, QV_PATCH_PROGRAM, nullptr, lines, 0, &result));
    EXPECT_EQ(QVS_OK, device->ApplyPatch(0, QV_PATCH_PROGRAM, nullptr, lines, 1, &result));
    EXPECT_EQ(QVS_FILE_OPEN_ERROR,
              device->ApplyPatch(0, QV_PATCH_PROGRAM, L"C:\\no\\such\\patch.s37", nullptr, 0, &result));

    // Records before a broken line are written, nothing after it.
    TempTextFile broken(L"broken.s37", S37DataLine(0x500, {7}) + "\n" + S37DataLine(0x501, {8}) + " \n" +
                                           S37DataLine(0x502, {9}) + "\n");
    result = FreshResult();
    // The space after the second record is what breaks the file. Lines are handled as they are
    // read, so the byte at 0x500 is already in the EEPROM when the error comes, and a refused file
    // can leave a partly programmed device.
    EXPECT_EQ(QVS_INVALID_PATCH_FILE, device->ApplyPatch(0, QV_PATCH_PROGRAM, broken.Path(), nullptr, 0, &result));
    EXPECT_EQ(1u, result.bytesDone);
    EXPECT_EQ(7, bench.codec->eeprom[0x500]);
    EXPECT_EQ(0xFF, bench.codec->eeprom[0x501]);
    EXPECT_EQ(0xFF, bench.codec->eeprom[0x502]);
}

TEST_F(PatchTest, OtpBytesAreWrittenOnlyOnce)
{
    CodecBench bench(6);
    IQvAudioHidDev* device = bench.Connect();
    ASSERT_NE(nullptr, device);
    SimCodec& codec = *bench.codec;
    // Programs single OTP places, chosen at and just beyond the edges of the spans where a
    // programmed byte may still be cleared with 0xFF.
    for (DWORD at : {10u, 17u, 22u, 23u, 40u, 366u, 395u, 396u})
        codec.otp[at] = 0x5A;
    // A programmed byte is accepted just where 0xFF goes to a clearable place. So 17 takes 0xFF
    // but refuses 0x00, and 395 passes while 396 does not. One refused byte refuses the whole
    // write, as at 22 and 23.
    struct Row {
        DWORD address;
        std::vector<BYTE> data;
        QvAudioHidDevStatus status;
    } rows[] = {
        {100, {1, 2, 3, 4}, QVS_OK},           // blank
        {10, {1}, QVS_OTP_PROGRAMMED},
        {10, {0xFF}, QVS_OTP_PROGRAMMED},      // not a clearable place
        {17, {0xFF}, QVS_OK},
        {22, {0xFF, 0xFF}, QVS_OTP_PROGRAMMED},  // 23 is past the span
        {40, {0xFF}, QVS_OK},
        {366, {0xFF}, QVS_OK},
        {395, {0xFF}, QVS_OK},
        {396, {0xFF}, QVS_OTP_PROGRAMMED},
        {17, {0x00}, QVS_OTP_PROGRAMMED},
        {10, {1, 1, 1, 1, 1}, QVS_OK},         // more than four: not checked
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.status, OtpWriteCheck(device, row.address, row.data.data(), (DWORD)row.data.size()))
            << row.address;
    // An empty write passes even with a null pointer, although place 10 is programmed.
    EXPECT_EQ(QVS_OK, OtpWriteCheck(device, 10, nullptr, 0));

    // Programming the OTP of a Mune runs the check first and writes nothing refused.
    const std::string line = S37DataLine(10, {0x33});
    const char* lines[] = {line.c_str()};
    QvAudioHidDevTransferResult result = FreshResult();
    // Memory 5 is the OTP here, where the other tests pass 0 for the EEPROM.
    EXPECT_EQ(QVS_OTP_PROGRAMMED, device->ApplyPatch(5, QV_PATCH_PROGRAM, nullptr, lines, 1, &result));
    EXPECT_EQ(0x5A, codec.otp[10]);
    const std::string fresh = S37DataLine(11, {0x33});
    lines[0] = fresh.c_str();
    // Same call with the blank place 11: it goes through, so the refusal above came from the
    // content of place 10.
    EXPECT_EQ(QVS_OK, device->ApplyPatch(5, QV_PATCH_PROGRAM, nullptr, lines, 1, &result));
    EXPECT_EQ(0x33, codec.otp[11]);
}
