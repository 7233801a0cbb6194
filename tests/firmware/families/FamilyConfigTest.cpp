// What each family makes of its chip when built: payload, delays, RAM variant, EEPROM size; what
// it reports as chip number, code and version; how it resets.
#include "firmware/eeprom/QvRegisterTable.h"
#include "firmware/families/QvAudioHidDevFamilies.h"
#include "testbed/codecsim/CodecBench.h"

#include <gtest/gtest.h>

using namespace codecsim;

namespace {

// Its value, together with the family, decides the chip number in ChipNumbersAndCodes.
const DWORD REVISION_REGISTER = 0x1005;

// Output reports an EEPROM read of 64 bytes at 0x100 takes.
size_t ReportsForRead(CodecBench& bench, IQvAudioHidDev* device)
{
    // Drops the reports of connecting, so that the count belongs to this read.
    bench.codec->ClearLog();
    BYTE buffer[64];
    EXPECT_EQ(QVS_OK, device->EepromRead(0x100, sizeof(buffer), buffer, sizeof(buffer), nullptr));
    size_t reports = 0;
    // Input reports are the answers and are left out. 64 output reports for 64 bytes mean one byte
    // per request; 2 mean 32 bytes per request.
    for (const LoggedReport& report : bench.codec->Log())
        reports += report.output ? 1 : 0;
    return reports;
}

// Puts the version where the family's register table expects it. Call it before Connect, because
// the device settles its payload when it is built.
void FirmwareVersion(SimCodec& codec, int type, BYTE minor)
{
    const LONG at = QV_REGISTER_TABLE[type][QV_REG_FIRMWARE_VERSION];
    codec.registers[at] = minor;  // "00.<minor>.00.00"
    codec.registers[at + 1] = 0;
}

} // namespace

TEST(FamilyConfig, PayloadAndFirmwareGenerations)
{
    // Type 2 is the one whose payload changes with its firmware here: minor 0x00 and 0x07 read
    // byte by byte, 0x15 and 0x16 in large pieces. The other types use large pieces even at minor
    // 0.
    struct Row {
        int type;
        BYTE firmwareMinor;
        size_t reports;      // for 64 EEPROM bytes
        DWORD chipVersion;
    } rows[] = {
        {2, 0x00, 64, 0}, {2, 0x15, 2, 0xB0}, {2, 0x16, 2, 0xB0}, {2, 0x07, 64, 0xA1},
        {4, 0x00, 2, 0}, {5, 0x00, 2, 0}, {6, 0x00, 2, 0}, {7, 0x00, 2, 0}, {1, 0x00, 2, 0},
    };
    for (const Row& row : rows) {
        CodecBench bench(row.type);
        FirmwareVersion(*bench.codec, row.type, row.firmwareMinor);
        IQvAudioHidDev* device = bench.Connect();
        ASSERT_NE(nullptr, device) << row.type;
        EXPECT_EQ(row.reports, ReportsForRead(bench, device)) << row.type << " " << (int)row.firmwareMinor;
        // Type 1 takes its chip version from register 1208, which ChipVersions tests.
        if (row.type == 1)
            continue;
        // Starts at a value no row expects, so an expected 0 proves that the call wrote it.
        DWORD version = 99;
        EXPECT_EQ(QVS_OK, device->DeviceGetChipVersion(&version));
        EXPECT_EQ(row.chipVersion, version) << row.type << " " << (int)row.firmwareMinor;
        if (row.type == 2 && row.firmwareMinor == 0x07) {
            EXPECT_EQ(5434, device->GetRegisterTableEntry(QV_REG_PATCH_STATE));
        }
    }
}

TEST(FamilyConfig, VelmVariantsAndEepromSize)
{
    // Size code 8 stands for 128 KB, but variant 3 counts the upper half only when it holds data
    // of its own: a blank half or a mirror gives 64 KB. Variants 1 and 2 are RAM variants, report
    // the full size whatever the upper half holds, and have a code without the suffix.
    struct Row {
        BYTE variant;
        BYTE sizeCode;
        int upperHalf;  // 0 blank, 1 a mirror of the lower half, 2 data of its own
        LONGLONG size;
        LONG ramVariant;
        const char* code;
    } rows[] = {
        {3, 8, 1, 0x10000, 0, "QV73200-21Z"},
        {3, 8, 0, 0x10000, 0, "QV73200-21Z"},
        {3, 8, 2, 0x20000, 0, "QV73200-21Z"},
        {9, 7, 2, 0x8000, 0, "QV73200-21Z"},
        {1, 8, 1, 0x20000, 1, "QV73200"},
        {2, 8, 0, 0x20000, 1, "QV73200"},
    };
    for (const Row& row : rows) {
        CodecBench bench(1, row.sizeCode);
        SimCodec& codec = *bench.codec;
        codec.registers[1208] = row.variant;
        if (row.sizeCode == 8) {
            // Enlarged before the loop, which writes up to 0x1FFFF. The mirror is copied from the
            // lower half as the bench left it, so later changes to that half would break the
            // likeness.
            codec.eeprom.resize(0x20000, 0xFF);
            for (DWORD i = 0; i < 0x10000; ++i)
                codec.eeprom[0x10000 + i] = row.upperHalf == 1 ? codec.eeprom[i] : row.upperHalf == 2 ? 0x5A : 0xFF;
        }
        IQvAudioHidDev* device = bench.Connect();
        ASSERT_NE(nullptr, device);
        EXPECT_EQ(row.size, device->EepromGetSize()) << (int)row.variant << " " << row.upperHalf;
        // Only an entry of exactly 1 marks a RAM variant; any other value is counted as 0.
        EXPECT_EQ(row.ramVariant, device->GetRegisterTableEntry(QV_REG_RAM_VARIANT) == 1 ? 1 : 0);
        char code[32] = {};
        ASSERT_EQ(QVS_OK, device->DeviceGetChipCodeString(code, sizeof(code)));
        EXPECT_STREQ(row.code, code);
    }
}

TEST(FamilyConfig, SlowEepromDelays)
{
    // Without a fast layout (signature "S", version 3) the Velm waits 20 ms after each EEPROM
    // write; with one, the patch version decides (9: 14 ms).
    struct Row {
        BYTE signature;
        BYTE version;
        BYTE patchMajor;
        // Signature and version must both fit for the fast layout: 'S' with version 2 and 's' with
        // version 3 each fall back to 20 ms. The patch version, byte 34, makes the difference
        // between the first row and the last.
        LONGLONG sleptPerWrite;
    } rows[] = {{'S', 3, 1, 0}, {'S', 2, 1, 20}, {'s', 3, 1, 20}, {'S', 3, 9, 14}};
    for (const Row& row : rows) {
        CodecBench bench(1);
        SimCodec& codec = *bench.codec;
        codec.eeprom[41] = row.signature;
        codec.eeprom[42] = row.version;
        codec.eeprom[34] = row.patchMajor;
        IQvAudioHidDev* device = bench.Connect();
        ASSERT_NE(nullptr, device);
        // Read after Connect, so that sleeps while connecting are left out.
        const LONGLONG before = bench.system.SleptMs();
        const BYTE value = 1;
        // One byte makes one write, so the difference is a single delay.
        ASSERT_EQ(QVS_OK, device->EepromWrite(0x200, 1, &value, 1, nullptr));
        EXPECT_EQ(row.sleptPerWrite, bench.system.SleptMs() - before) << row.signature << (int)row.version;
    }
}

TEST(FamilyConfig, ChipNumbersAndCodes)
{
    // In many rows the number is a base plus the revision: for type 5, 76610 + 18 = 76628 and
    // 76820 + 146 = 76966. Revisions outside the known ones get a fixed number instead, such as
    // 25, which gives 76625 and not 76635, or 10 on type 1, which gives 73200. Type 3 is also
    // tried with register 7 set.
    struct Row {
        int type;
        BYTE revision;
        BYTE register7;
        DWORD number;
        const char* code;
    } rows[] = {
        {0, 5, 0, 73100, "QVTarn"},
        {1, 0, 0, 73200, "QV73200-21Z"}, {1, 4, 0, 73204, "QV73204-21Z"}, {1, 10, 0, 73200, "QV73200-21Z"},
        {2, 0, 0, 74121, "QV74121"}, {2, 7, 0, 74122, "QV74122"}, {2, 3, 0, 73403, "QV73403"},
        {2, 8, 0, 73408, "QV73408"}, {2, 9, 0, 73400, "QV73400"},
        {3, 0, 0, 97185, "QV97185"}, {3, 2, 0, 97182, "QV97182"}, {3, 4, 1, 97183, "QV97183"},
        {3, 5, 1, 97180, "QV97180"},
        {4, 3, 0, 73503, "QV73503"},
        {5, 18, 0, 76628, "QV76628"}, {5, 24, 0, 76634, "QV76634"}, {5, 146, 0, 76966, "QV76966"},
        {5, 153, 0, 76973, "QV76973"}, {5, 25, 0, 76625, "QV76625"},
        {6, 2, 0, 93698, "QV93698"}, {7, 2, 0, 73602, "QV73602"},
    };
    for (const Row& row : rows) {
        CodecBench bench(row.type);
        bench.codec->registers[REVISION_REGISTER] = row.revision;
        bench.codec->registers[7] = row.register7;
        IQvAudioHidDev* device = bench.Connect();
        ASSERT_NE(nullptr, device) << row.type;
        DWORD number = 0;
        EXPECT_EQ(QVS_OK, device->DeviceGetChipNumber(&number));
        EXPECT_EQ(row.number, number) << row.type << " rev " << (int)row.revision;
        char code[32] = {};
        EXPECT_EQ(QVS_OK, device->DeviceGetChipCodeString(code, sizeof(code)));
        EXPECT_STREQ(row.code, code) << row.type << " rev " << (int)row.revision;
    }
}

TEST(FamilyConfig, ChipVersions)
{
    // For type 1, register 1208 is translated: 3 gives 0xB0 and 9 gives 0xB0 + 6 = 0xB6, while 12
    // is passed through as it is. Type 3 answers 0xFF for a value it does not know. Type 0 gives
    // 0xB0 even with 7 in the register.
    struct Row {
        int type;
        DWORD reg;
        BYTE value;
        DWORD version;
    } rows[] = {
        {1, 1208, 1, 0xA0}, {1, 1208, 2, 0xA1}, {1, 1208, 3, 0xB0}, {1, 1208, 9, 0xB6}, {1, 1208, 12, 12},
        {3, 0x1002, 0, 0xA0}, {3, 0x1002, 1, 0xB1}, {3, 0x1002, 2, 0xB2}, {3, 0x1002, 3, 0xFF},
        {0, 0x1002, 7, 0xB0},
    };
    for (const Row& row : rows) {
        CodecBench bench(row.type);
        bench.codec->registers[row.reg] = row.value;
        IQvAudioHidDev* device = bench.Connect();
        ASSERT_NE(nullptr, device);
        DWORD version = 0;
        EXPECT_EQ(QVS_OK, device->DeviceGetChipVersion(&version));
        EXPECT_EQ(row.version, version) << row.type << " " << (int)row.value;
    }
    CodecBench tarn(0);
    IQvAudioHidDev* device = tarn.Connect();
    ASSERT_NE(nullptr, device);
    char text[32] = {};
    EXPECT_EQ(QVS_OK, device->DeviceGetFirmwareVersionString(text, sizeof(text)));
    EXPECT_STREQ("00.33.00.00", text);
    BYTE version[4] = {};
    EXPECT_EQ(QVS_OK, device->DeviceGetFirmwareVersion(version));
    // The string shows the bytes in hexadecimal: 51 is 0x33, the "33" above.
    EXPECT_EQ(51, version[1]);
    EXPECT_EQ(QVS_OK, device->DeviceGetChipVersionString(text, sizeof(text)));
    EXPECT_STREQ("B0", text);
}

TEST(FamilyConfig, Reset)
{
    // Type 1 needs a layout version of at least 2, as the row with version 1 shows, and its
    // command depends on the variant. Types 5, 6 and 7 reset even with layout version 0. Types 0,
    // 2 and 3 have no reset at all, although their layout would do.
    struct Row {
        int type;
        BYTE variant;
        BYTE layoutVersion;
        QvAudioHidDevStatus status;
        BYTE command;
    } rows[] = {
        {1, 3, 2, QVS_OK, 0x40}, {1, 1, 2, QVS_OK, 0x42}, {1, 3, 1, QVS_NOT_IMPLEMENTED, 0},
        {2, 3, 2, QVS_NOT_IMPLEMENTED, 0}, {5, 0, 0, QVS_OK, 0x40}, {6, 0, 0, QVS_OK, 0x40},
        {7, 0, 0, QVS_OK, 0x40}, {3, 0, 2, QVS_NOT_IMPLEMENTED, 0}, {0, 0, 2, QVS_NOT_IMPLEMENTED, 0},
    };
    for (const Row& row : rows) {
        CodecBench bench(row.type);
        bench.codec->registers[1208] = row.variant;
        bench.codec->eeprom[41] = 'S';
        bench.codec->eeprom[42] = row.layoutVersion;
        IQvAudioHidDev* device = bench.Connect();
        ASSERT_NE(nullptr, device);
        EXPECT_EQ(row.status, device->DeviceReset()) << row.type << " " << (int)row.variant;
        // A refused reset must leave the command register at 0, so the status alone is not enough.
        EXPECT_EQ(row.command, bench.codec->registers[0x400]) << row.type << " " << (int)row.variant;
    }
}

// A Velm that discovery forces (it shows the Tarn's identity) sends reports of the Tarn's size
// and layout, one data byte after an address header, but with its own report id and command bits;
// its EEPROM row ends where the Tarn's does and it has no OTP row.
TEST(FamilyConfig, AForcedVelmSendsTheTarnsShortReportsWithItsOwnIdsAndBits)
{
    FakeHidSystem system;
    SimHidPort port;
    // The chip behind the port is a real Velm, while the interface below carries the Tarn's
    // signature. The vendor and product ids are what make discovery choose the Velm all the same.
    auto codec = std::make_shared<SimCodec>(1);
    codec->ValidEeprom(9);
    SimInterface& item = port.AddCodecInterface(codec, SignatureOf(0));
    item.vendorId = QV_USB_VENDOR_ID;
    item.productId = QV_FORCED_VELM_PRODUCT_ID;
    item.caps.inputLength = 3;
    // Matches the six bytes of each expected report: id, two address bytes, an unused byte, data
    // and checksum.
    item.caps.outputLength = 6;
    QvAudioHidDevConnector connector;
    QvAudioHidDevStatus status = 99;
    IQvAudioHidDev* device = connector.Connect(QV_TYPE_ANY, 0, 0, &status);
    ASSERT_NE(nullptr, device);
    QvAudioHidDevInfo info = {};
    ASSERT_EQ(QVS_OK, device->DeviceGetInfo(&info));
    ASSERT_EQ(QV_TYPE_VELM, info.deviceType);
    ASSERT_EQ(QV_CHANNEL_FLAG_FORCED_TYPE, info.channelFlags);

    const BYTE data = 0x5A;
    BYTE read = 0;
    // Address 0x123 splits into 1 for the upper bits and 0x23 for the lower. The command byte is
    // 0x20 + 1 = 0x21 for a read, and 0x61 with the write bit. The checksum brings the sum of the
    // report to 0 modulo 256: 0x04 + 0x61 + 0x23 + 0x5A = 0xE2, and 0x1E completes 0x100.
    const struct Row {
        const char* name;
        bool write;
        std::vector<BYTE> report;
    } rows[] = {
        // id 4; address bits 8-12, the Velm's EEPROM bit 0x20 (and write bit 0x40); bits 0-7; the
        // data byte at 4; the checksum.
        {"write", true, {0x04, 0x61, 0x23, 0x00, 0x5A, 0x1E}},
        {"read", false, {0x04, 0x21, 0x23, 0x00, 0x00, 0xB8}},
    };
    for (const Row& row : rows) {
        // Cleared for each row, so that the first report found belongs to this call.
        codec->ClearLog();
        if (row.write)
            device->EepromWrite(0x123, 1, &data, 1, nullptr);
        else
            device->EepromRead(0x123, 1, &read, 1, nullptr);
        std::vector<std::vector<BYTE>> sent;
        for (const LoggedReport& report : codec->Log())
            if (report.output)
                sent.push_back(report.bytes);
        ASSERT_FALSE(sent.empty()) << row.name;
        // Only the first report is compared; whatever the call sends after it is not part of this
        // test.
        EXPECT_EQ(row.report, sent.front()) << row.name;
    }
    // The Tarn's end limit on the Velm's EEPROM range; no OTP.
    EXPECT_EQ(QVS_INVALID_MEMORY_ADDRESS, device->EepromRead(0x1FFF, 2, &read, 2, nullptr));
    EXPECT_EQ(QVS_INVALID_MEMORY_ACCESS, device->MemoryRead(QV_MEMORY_OTP, 0, 0, 1, &read, 1, nullptr));
    device->Release();
    // The last reference: a count other than 0 would mean that a reference was left behind.
    EXPECT_EQ(0, device->Release());
}
