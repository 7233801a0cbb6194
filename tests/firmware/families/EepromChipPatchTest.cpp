// The Tarn and Sorb updates: which bytes the header and the file let them protect, the files they
// refuse before writing, and an EEPROM that stays invalid until a clean pass ends.
#include "firmware/patch/QvAudioHidDevPatchFileInfo.h"
#include "tests/firmware/families/FamilyPatchFixture.h"
#include "testbed/FileLinks.h"
#include "testbed/TestBed.h"

using namespace codecsim;

TEST_F(FamilyPatchTest, TarnAndSorbProtectTheSerialWhereHeaderAndFileAgree)
{
    const LayoutFields own = {'s', 2, 1, OWN_VENDOR, OWN_PRODUCT};
    // The two families differ in what keeps the serial. The Tarn wants a lower-case signature, a
    // nonzero version, the serial bit, and the vendor and product of the file. The Sorb keeps it
    // with the serial bit clear, with another product or with an upper-case header, and gives it
    // up for another vendor.
    struct Row {
        int type;
        LayoutFields header;
        LayoutFields file;
        bool kept;
    } rows[] = {
        {0, own, own, true},
        {0, {'s', 2, 0, OWN_VENDOR, OWN_PRODUCT}, own, false},     // serial bit clear
        {0, own, {'s', 2, 1, OWN_VENDOR, FOREIGN_ID}, false},      // another product
        {0, own, {'s', 2, 1, FOREIGN_ID, OWN_PRODUCT}, false},     // another vendor
        {0, {'S', 2, 1, OWN_VENDOR, OWN_PRODUCT}, own, false},     // upper-case header: no version
        {0, {'s', 0, 1, OWN_VENDOR, OWN_PRODUCT}, own, false},
        {3, {'s', 2, 0, OWN_VENDOR, OWN_PRODUCT}, own, true},
        {3, own, {'s', 2, 1, OWN_VENDOR, FOREIGN_ID}, true},
        {3, own, {'s', 2, 1, FOREIGN_ID, OWN_PRODUCT}, false},
        {3, own, {'S', 2, 1, OWN_VENDOR, OWN_PRODUCT}, true},
    };
    for (const Row& row : rows) {
        CodecBench bench(row.type, 5);
        SimCodec& codec = *bench.codec;
        // The device's serial is filled with '1' and that of the file with '9', so a single
        // character tells later whose serial is in the EEPROM.
        PutLayout(codec, row.header, '1');
        // The signature has to suit the family, '1' for the Tarn and '5' for the Sorb, or the
        // update would be refused before it came to the serial.
        TempTextFile file(L"chip.ptc", PatchFile(row.file, row.type == 0 ? '1' : '5'));
        IQvAudioHidDev* device = bench.Connect();
        ASSERT_NE(nullptr, device);
        QvAudioHidDevTransferResult result = FreshTransfer();
        ASSERT_EQ(QVS_OK, device->EepromPatch(3, file.Path(), &result)) << row.type;
        EXPECT_EQ(1u, result.IsVerificationDone);
        EXPECT_EQ(0u, result.TotalNumberOfFailedBytes);
        // The first character of the serial: the two bytes before it are the descriptor's length
        // and type, which are the same on both sides.
        EXPECT_EQ(row.kept ? '1' : '9', codec.eeprom[SERIAL_AT + 2]) << row.type << " " << row.header.signature;
        EXPECT_EQ(0xA0, codec.eeprom[DATA_AT]);
        // The block holds 0xA0 and up, so its 64th byte is 0xDF. First and last byte together show
        // that it arrived whole.
        EXPECT_EQ(0xA0 + 63, codec.eeprom[DATA_AT + 63]);
        // The mark of a finished update: 0x4C in byte 0 and the size code, here the bench's 5, in
        // byte 1. A failed pass leaves 0xFF in byte 0.
        EXPECT_EQ(0x4C, codec.eeprom[0]);
        EXPECT_EQ(5, codec.eeprom[1]);
    }
}

TEST_F(FamilyPatchTest, TarnAndSorbLayoutBytesAfterTheUpdate)
{
    // Byte 41 holds the layout signature and byte 43 the application status. In the first row the
    // result 0 is neither the device's 7 nor the file's 5. In the second the device's 7 stays
    // although the signature is cleared.
    struct Row {
        LayoutFields header;
        LayoutFields file;
        BYTE signature41;
        BYTE applicationStatus;
    } rows[] = {
        // The file brings a layout the EEPROM lacked: its application status starts at 0.
        {{'S', 2, 7, OWN_VENDOR, OWN_PRODUCT}, {'s', 2, 5, OWN_VENDOR, OWN_PRODUCT}, 's', 0},
        // A file without a layout over an EEPROM with one: the layout signature goes.
        {{'s', 2, 7, OWN_VENDOR, OWN_PRODUCT}, {0, 0, 0, 0, 0}, 0, 7},
    };
    for (const Row& row : rows) {
        CodecBench bench(3, 5);
        PutLayout(*bench.codec, row.header, '1');
        // With a signature of 0 the file gets no layout and no serial, only the data block and the
        // device signature.
        TempTextFile file(L"layout.ptc", PatchFile(row.file, '5'));
        IQvAudioHidDev* device = bench.Connect();
        ASSERT_NE(nullptr, device);
        QvAudioHidDevTransferResult result = FreshTransfer();
        ASSERT_EQ(QVS_OK, device->EepromPatch(3, file.Path(), &result));
        EXPECT_EQ(row.signature41, bench.codec->eeprom[41]);
        EXPECT_EQ(row.applicationStatus, bench.codec->eeprom[43]);
    }
}

TEST_F(FamilyPatchTest, TarnAndSorbRefuseUnsuitableFilesBeforeWriting)
{
    const LayoutFields own = {'s', 2, 1, OWN_VENDOR, OWN_PRODUCT};
    // The size limit is tried on both sides. 64 bytes from 8192 - 32 would end 32 bytes past the
    // EEPROM and are refused; from 8192 - 65 they end one byte short of its end and pass. A
    // signature of 0 means a file that names no device, which the Sorb refuses too.
    struct Row {
        int type;
        char signature;
        DWORD dataAt;
        QvAudioHidDevStatus status;
    } rows[] = {
        {0, '5', DATA_AT, QVS_PATCH_WRONG_DEVICE},
        {0, 'A', DATA_AT, QVS_PATCH_WRONG_DEVICE},
        {3, 0, DATA_AT, QVS_PATCH_WRONG_DEVICE},
        {3, '1', DATA_AT, QVS_PATCH_WRONG_DEVICE},
        {3, '5', 8192 - 32, QVS_PATCH_EEPROM_SIZE},
        {0, '1', 8192 - 65, QVS_OK},
    };
    for (const Row& row : rows) {
        CodecBench bench(row.type, 5);
        PutLayout(*bench.codec, own, '1');
        TempTextFile file(L"refused.ptc", PatchFile(own, row.signature, row.dataAt));
        IQvAudioHidDev* device = bench.Connect();
        ASSERT_NE(nullptr, device);
        // Copied after Connect, so that the comparison covers the update alone.
        const std::vector<BYTE> before = bench.codec->eeprom;
        QvAudioHidDevTransferResult result = FreshTransfer();
        EXPECT_EQ(row.status, device->EepromPatch(3, file.Path(), &result)) << row.type << " " << row.signature;
        // The accepted row is left out because its update has to change the EEPROM.
        if (row.status != QVS_OK) {
            EXPECT_EQ(before, bench.codec->eeprom) << row.type << " " << row.signature;
        }
    }
}

TEST_F(FamilyPatchTest, TarnAndSorbFailedPassLeavesTheEepromInvalid)
{
    const LayoutFields own = {'s', 2, 1, OWN_VENDOR, OWN_PRODUCT};
    for (int type : {0, 3}) {
        CodecBench bench(type, 5);
        SimCodec& codec = *bench.codec;
        PutLayout(codec, own, '1');
        TempTextFile file(L"failing.ptc", PatchFile(own, type == 0 ? '1' : '5'));
        IQvAudioHidDev* device = bench.Connect();
        ASSERT_NE(nullptr, device);
        // The Tarn goes through its prepare step first; the Sorb goes straight to the update.
        if (type == 0) {
            ASSERT_EQ(QVS_OK, device->EepromPrepareForPatch());
        }
        codec.bootSizeCode = 0x33;  // a size code written now would show
        // 0x44 is neither the bench's 5 nor the 0x33 above, so any size code written by the update
        // would replace it visibly. It is planted after the prepare step, just before the update.
        codec.eeprom[1] = 0x44;
        // The fault begins 40 reports from now, when the update is under way, and has no end, so
        // repeating a read cannot get past it.
        codec.AddFault({FaultKind::WrongReadBack, codec.ReportsStarted() + 40, FOREVER, 0});
        QvAudioHidDevTransferResult result = FreshTransfer();
        EXPECT_EQ(QVS_PATCH_VERIFY_FAILED, device->EepromPatch(3, file.Path(), &result)) << type;
        EXPECT_NE(0u, result.TotalNumberOfFailedBytes);
        // Byte 0 must not get its 0x4C back: the chip would then take a half-written EEPROM for a
        // valid one.
        EXPECT_EQ(0xFF, codec.eeprom[0]) << type;
        EXPECT_EQ(0x44, codec.eeprom[1]) << type;
    }
}

TEST_F(FamilyPatchTest, AnalysisOnlyGivesTheFileRecord)
{
    CodecBench bench(3, 5);
    IQvAudioHidDev* device = bench.Connect();
    ASSERT_NE(nullptr, device);
    TempTextFile file(L"info.ptc", PatchFile({'s', 2, 1, OWN_VENDOR, OWN_PRODUCT}, '5'));
    QvAudioHidDevPatchFileInfo info = {};
    info.recordSize = sizeof(info);
    const std::vector<BYTE> before = bench.codec->eeprom;
    // With 0 as the first argument the file is analysed and nothing is written. The last argument
    // then points to a file record instead of a transfer result, hence the cast, and its
    // recordSize is filled in beforehand.
    ASSERT_EQ(QVS_OK, device->EepromPatch(0, file.Path(), reinterpret_cast<QvAudioHidDevTransferResult*>(&info)));
    EXPECT_EQ(QV_FILE_SORB, info.fileType);
    EXPECT_EQ(3, info.targetDeviceType);
    // Taken from the file's own layout, where bytes 56 and 57 hold the address low byte first:
    // 0x80, 0x01 gives 0x180.
    EXPECT_EQ(SERIAL_AT, info.serialAddress);
    EXPECT_EQ(before, bench.codec->eeprom);
}

TEST_F(FamilyPatchTest, TarnAndSorbRefuseAWrappingRecordBeforeWriting)
{
    // The helper tries several wrapping files with a signature that suits the family, so the
    // refusal cannot come from a wrong device.
    ExpectWrappingFilesRefused(0, '1');
    ExpectWrappingFilesRefused(3, '5');
}

// Between the file's check and its write someone puts another patch at its name: through a link on
// the way that now leads elsewhere, or another file renamed over it. The write takes the patch that
// was checked.
TEST_F(FamilyPatchTest, TheRecordsWrittenAreThoseOfTheFileChecked)
{
    const LayoutFields own = {'s', 2, 1, OWN_VENDOR, OWN_PRODUCT};
    // The two patches share layout, signature and data and differ in the address of the data
    // block. Data found here would mean that the other file was written.
    const DWORD swappedAt = 0x1000;
    const struct Row {
        const char* name;
        // Puts the other patch at the path; false when the platform refused.
        bool (*swap)(const testbed::ScratchFolder& scratch, const std::string& path);
        // Redirecting the link has to succeed. Renaming over the file may be refused by the
        // platform, for instance while the file is held open; the row then still checks that the
        // right patch is written.
        bool mustSwap;
    } rows[] = {
        {"a link on the way now leads elsewhere",
         [](const testbed::ScratchFolder& scratch, const std::string&) {
             // The old link has to go first, since the new one takes the same name.
             return testbed::RemoveLink(scratch / "via") && testbed::MakeLink(scratch / "via", scratch / "swapped");
         },
         true},
        {"another file renamed over it",
         [](const testbed::ScratchFolder& scratch, const std::string& path) {
             return MoveFileExA((scratch / "swapped\\chip.ptc").c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
         },
         false},
    };
    for (const Row& row : rows) {
        testbed::ScratchFolder scratch("patch_swap");
        ASSERT_TRUE(CreateDirectoryA((scratch / "checked").c_str(), nullptr));
        ASSERT_TRUE(CreateDirectoryA((scratch / "swapped").c_str(), nullptr));
        ASSERT_TRUE(testbed::WriteTextFile(scratch / "checked\\chip.ptc", PatchFile(own, '5')));
        ASSERT_TRUE(testbed::WriteTextFile(scratch / "swapped\\chip.ptc", PatchFile(own, '5', swappedAt)));
        ASSERT_TRUE(testbed::MakeLink(scratch / "via", scratch / "checked"));
        const std::string path = scratch / "via\\chip.ptc";

        CodecBench bench(3, 5);
        SimCodec& codec = *bench.codec;
        PutLayout(codec, own, '1');
        IQvAudioHidDev* device = bench.Connect();
        ASSERT_NE(nullptr, device) << row.name;
        const BYTE untouched = codec.eeprom[swappedAt];
        // The update's first report comes after the check: the header read that precedes the write.
        bool armed = true;
        bool swappedIn = false;
        // Runs on every report, but armed lets it swap on the first one alone. A second run would
        // move a file that is already gone and overwrite swappedIn with false.
        codec.onReport = [&](DWORD) {
            if (armed)
                swappedIn = row.swap(scratch, path);
            armed = false;
        };
        QvAudioHidDevTransferResult result = FreshTransfer();
        // Widens char by char, which is right for ASCII paths only.
        const std::wstring widePath(path.begin(), path.end());
        EXPECT_EQ(QVS_OK, device->EepromPatch(3, widePath.c_str(), &result)) << row.name;
        // The hook holds references to locals that are destroyed before the bench, so it is taken
        // off before they go.
        codec.onReport = nullptr;
        // Shows that the hook ran. Without this the test could pass with no swap ever tried.
        EXPECT_FALSE(armed) << row.name;
        if (row.mustSwap) {
            EXPECT_TRUE(swappedIn) << row.name;
        }
        EXPECT_EQ(0xA0, codec.eeprom[DATA_AT]) << row.name << (swappedIn ? " (swapped)" : "");
        EXPECT_EQ(0xA0 + 63, codec.eeprom[DATA_AT + 63]) << row.name;
        // Compared with the value read before the update, so the test need not know what the
        // EEPROM holds there.
        EXPECT_EQ(untouched, codec.eeprom[swappedAt]) << row.name;
        testbed::RemoveLink(scratch / "via");
    }
}
