// The common configuration step over a table of EEPROMs, the computed text-signature entry, and
// the reset flag from HID string 50.
#include "firmware/eeprom/QvRegisterTable.h"
#include "testbed/codecsim/CodecBench.h"

#include <gtest/gtest.h>

#include <functional>

using namespace codecsim;

namespace {

// Plants EEPROM bytes and registers in a simulated codec, connects to it, and checks what the
// connection worked out from them: register table entries, sizes, the storage address and the
// reset flag. The planting has to come before Connect, since the expected values are those found
// while connecting. Where report traffic is counted, the log is cleared after Connect so that the
// configuration's own reports stay out of the count.
void Put(SimCodec& codec, DWORD address, std::initializer_list<BYTE> bytes)
{
    for (BYTE b : bytes)
        codec.eeprom[address++] = b;
}

} // namespace

TEST(AutoConfigure, TableOfEeproms)
{
    // The sizes follow 256 << code: code 7 gives 32768 and code 23 gives 2^31, which is why the
    // columns are LONGLONG; code 24 would be 2^32 and is expected as 0. Bytes 5 and 6 hold the
    // storage size, low byte first, so {0xFC, 0x01} is 508. The storage address is size - storage
    // - 4: 32768 - 256 - 4 = 32508, while 512 - 508 - 4 = 0 leaves no room and is reported as -1.
    const struct {
        const char* name;
        int type;
        std::function<void(SimCodec&)> setup;
        LONG detected, valid;
        LONGLONG size, storageSize, storageAddress;
        LONG aware;
    } rows[] = {
        {"32 KB with storage", 1, [](SimCodec& c) { c.ValidEeprom(7); Put(c, 5, {0x00, 0x01}); }, 1, 1, 32768, 256,
         32768 - 256 - 4, 1},
        {"code 23 is 2^31", 1, [](SimCodec& c) { c.ValidEeprom(23); }, 1, 1, 1LL << 31, 0, (1LL << 31) - 4, 1},
        {"code 24 is size 0", 1, [](SimCodec& c) { c.ValidEeprom(24); }, 1, 1, 0, 0, -1, 1},
        {"storage with no room", 2, [](SimCodec& c) { c.ValidEeprom(1); Put(c, 5, {0xFC, 0x01}); }, 1, 1, 512, 508,
         -1, 1},
        {"Tarn keeps no storage", 0, [](SimCodec& c) { c.ValidEeprom(1); Put(c, 5, {0x10, 0x00}); }, 1, 1, 512, 0, -1,
         1},
        {"blank but writable", 1, [](SimCodec& c) { c.BlankEeprom(512); }, 1, 0, -1, -1, -1, 0},
        {"blank read-only", 0, [](SimCodec& c) { c.BlankEeprom(512); }, 0, 0, -1, -1, -1, 1},
        {"FF 00", 1, [](SimCodec& c) { c.BlankEeprom(512); c.eeprom[1] = 0; }, 0, 0, -1, -1, -1, 1},
        {"00 00", 1, [](SimCodec& c) { c.BlankEeprom(512); c.eeprom[0] = c.eeprom[1] = 0; }, 0, 0, -1, -1, -1, 1},
        {"present, not valid", 1, [](SimCodec& c) { c.BlankEeprom(512); Put(c, 0, {0x12, 0x07}); }, 1, 0, -1, -1, -1,
         0},
        {"chip unaware of the size", 4, [](SimCodec& c) { c.ValidEeprom(7); c.registers[4739] = 3; }, 1, 1, 32768, 0,
         32768 - 4, 0},
    };
    for (const auto& row : rows) {
        // The bench starts with size code 0xFF and the row's setup then decides what the EEPROM
        // holds.
        CodecBench bench(row.type, 0xFF);
        row.setup(*bench.codec);
        // Copied after the setup and before Connect, so the last check of the loop sees any byte
        // that connecting left changed.
        std::vector<BYTE> before = bench.codec->eeprom;
        IQvAudioHidDev* device = bench.Connect();
        ASSERT_NE(nullptr, device) << row.name;
        EXPECT_EQ(row.detected, device->GetRegisterTableEntry(QV_REG_EEPROM_DETECTED)) << row.name;
        EXPECT_EQ(row.valid, device->GetRegisterTableEntry(QV_REG_EEPROM_VALID)) << row.name;
        EXPECT_EQ(row.size, device->EepromGetSize()) << row.name;
        EXPECT_EQ(row.storageSize, device->EepromGetStorageSize()) << row.name;
        EXPECT_EQ(row.storageAddress, device->EepromGetStorageAddress()) << row.name;
        EXPECT_EQ(row.aware, device->GetRegisterTableEntry(QV_REG_EEPROM_AWARE)) << row.name;
        // The write test puts back what it changed.
        EXPECT_EQ(before, bench.codec->eeprom) << row.name;
    }
}

TEST(AutoConfigure, UnawareChipMovesOneEepromBytePerReport)
{
    // Both passes read the same 8 bytes from a 32 KB EEPROM; only register 4755 differs. With 7 a
    // single output report fetches them all, with 3 each byte costs its own report, hence 8.
    for (BYTE chipCode : {7, 3}) {
        CodecBench bench(1, 7);
        bench.codec->registers[4755] = chipCode;
        IQvAudioHidDev* device = bench.Connect();
        ASSERT_NE(nullptr, device);
        bench.codec->ClearLog();
        BYTE bytes[8] = {};
        ASSERT_EQ(QVS_OK, device->EepromRead(0x100, 8, bytes, 8, nullptr));
        size_t outputs = 0;
        // Only output reports are counted, because the log also holds entries with the output flag
        // clear.
        for (const LoggedReport& report : bench.codec->Log())
            outputs += report.output;
        EXPECT_EQ(chipCode == 7 ? 1u : 8u, outputs) << "chip code " << (int)chipCode;
    }
}

TEST(AutoConfigure, PatchTextSignatureAndResetFlag)
{
    // The text is 9 characters and a terminator, so it fills 0x100 to 0x109 and the mark sits at
    // 0x10A. Entry 19 is the address just past the two mark bytes, 0x10C, and is -1 without the
    // mark or without a patch. The reset option is matched without regard to case but as a whole
    // item between semicolons: "A;reset;B" counts, "RESETX" does not. An unreadable string leaves
    // the flag FALSE.
    const struct {
        const char* name;
        BYTE patch;
        const char* mark;
        const wchar_t* options;
        bool optionsReadable;
        LONG entry19;
        BOOL reset;
    } rows[] = {
        {"marked text", 1, "QV", L"A;reset;B", true, 0x100 + 10 + 2, TRUE},
        {"no mark", 1, "XY", L"RESETX", true, -1, FALSE},
        {"no patch", 0, "QV", L"RESET", true, -1, TRUE},
        {"string 50 unreadable", 1, "QV", L"RESET", false, 0x10C, FALSE},
    };
    // A Rusk: its configuration adds no reset rule of its own to the common step's.
    for (const auto& row : rows) {
        CodecBench bench(2, 9);
        // Bytes 32 and 33 point to the text, low byte first: {0x00, 0x01} is 0x100.
        Put(*bench.codec, 32, {0x00, 0x01});
        // A nonzero byte at 34 is what makes the patch count as present; all three bytes at zero
        // mean there is none.
        Put(*bench.codec, 34, {row.patch, 0x00, 0x00});
        const char text[] = "Velm text";
        // sizeof counts the terminator, which must be written too, as the mark is expected right
        // behind it.
        for (size_t i = 0; i < sizeof(text); ++i)
            bench.codec->eeprom[0x100 + i] = (BYTE)text[i];
        Put(*bench.codec, 0x10A, {(BYTE)row.mark[0], (BYTE)row.mark[1], 0x00});
        bench.port.interfaces[0].options = row.options;
        bench.port.interfaces[0].optionsReadable = row.optionsReadable;
        IQvAudioHidDev* device = bench.Connect();
        ASSERT_NE(nullptr, device) << row.name;
        EXPECT_EQ(row.patch ? 1 : 0, device->GetRegisterTableEntry(QV_REG_PATCH_PRESENT)) << row.name;
        EXPECT_EQ(row.entry19, device->GetRegisterTableEntry(QV_REG_TEXT_SIGNATURE)) << row.name;
        EXPECT_EQ(row.reset, device->DeviceCanReset()) << row.name;
        char textOut[32] = {};
        // Without a patch the call still succeeds, but gives an empty text although the characters
        // are in the EEPROM.
        ASSERT_EQ(QVS_OK, device->DeviceGetDeviceString(textOut, sizeof(textOut))) << row.name;
        EXPECT_STREQ(row.patch ? "Velm text" : "", textOut) << row.name;
    }
}

TEST(AutoConfigure, TableEntriesByType)
{
    CodecBench bench(6);
    IQvAudioHidDev* device = bench.Connect();
    ASSERT_NE(nullptr, device);
    EXPECT_EQ(20, device->GetRegisterTableEntry(0));
    EXPECT_EQ(392, device->GetRegisterTableEntry(25));
    EXPECT_EQ(5263, device->GetRegisterTableEntry(27));
    // -1 is also what the other tests here expect of an entry that has no value.
    EXPECT_EQ(-1, device->GetRegisterTableEntry(43));
}
