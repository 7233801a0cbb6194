// The Mune's own strings: the second serial string, the customer report of Kormat devices, and
// the USB strings copied to 192 with their pointers put in place.
#include "firmware/families/QvAudioHidDevFamilies.h"
#include "tests/firmware/eeprom/EepromFixture.h"

#include <gtest/gtest.h>

using namespace codecsim;

namespace {

// Stores the low byte first: PutWord(codec, 200, 0x300) leaves 0x00 at 200 and 0x03 at 201. Word
// below reads the same order back.
void PutWord(SimCodec& codec, DWORD at, WORD value)
{
    codec.eeprom[at] = (BYTE)value;
    codec.eeprom[at + 1] = (BYTE)(value >> 8);
}

WORD Word(const SimCodec& codec, DWORD at)
{
    return (WORD)(codec.eeprom[at] | (codec.eeprom[at + 1] << 8));
}

} // namespace

TEST(Mune, UsbStringsRelocate)
{
    struct Row {
        const char* what;
        // The pointers are the words at 52, 54 and 56, the copies those at 196, 198 and 200, and
        // the places are where the strings must end up. In the second row 0xFFFF, 0 and 0xFF all
        // count as unset, so each place comes from the copy less 144: 254 - 144 = 110. With both
        // sets unset the places fall back to 100, 122 and 66.
        WORD pointers[3];
        WORD copies[3];
        WORD places[3];
    } rows[] = {
        {"pointers set", {100, 122, 66}, {0xFFFF, 0xFFFF, 0xFFFF}, {100, 122, 66}},
        {"from the copy", {0xFFFF, 0, 0xFF}, {254, 276, 220}, {110, 132, 76}},
        {"defaults", {0, 0xFFFF, 0}, {0xFFFF, 0, 0xFFFF}, {100, 122, 66}},
    };
    for (const Row& row : rows) {
        CodecBench bench(6, 5);
        SimCodec& codec = *bench.codec;
        for (int i = 0; i < 3; ++i) {
            PutWord(codec, 52 + 2 * i, row.pointers[i]);
            PutWord(codec, 196 + 2 * i, row.copies[i]);
        }
        PutDescriptor(codec, row.places[1], L"Product");  // 16 bytes
        IQvAudioHidDev* device = bench.Connect();
        ASSERT_NE(nullptr, device);
        ASSERT_EQ(QVS_OK, device->UsbStringsRelocate(L"SN42", 4)) << row.what;
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(row.places[i], Word(codec, 52 + 2 * i)) << row.what << " " << i;
            // The block moves from 48 to 192, so a copied pointer is the original plus 192 - 48 =
            // 144: a string at 100 is found again at 244.
            EXPECT_EQ(row.places[i] + 144, Word(codec, 196 + 2 * i)) << row.what << " " << i;
        }
        // The third place holds the serial string. Its text starts after the two-byte descriptor
        // header, so the "S" of "SN42" sits at place + 2.
        EXPECT_EQ('S', codec.eeprom[row.places[2] + 2]) << row.what;
        // The block from 48 to the end of the product string, copied to 192.
        const DWORD length = row.places[1] + 16 - 48;
        // The pointer words at 196 to 201 are left out of the comparison because they are raised
        // by 144 and so differ from their source on purpose. With the product at 122 the block is
        // 122 + 16 - 48 = 90 bytes long.
        for (DWORD i = 0; i < length; ++i)
            if (192 + i < 196 || 192 + i > 201) {
                ASSERT_EQ(codec.eeprom[48 + i], codec.eeprom[192 + i]) << row.what << " " << i;
            }
        EXPECT_EQ('P', codec.eeprom[192 + row.places[1] - 48 + 2]);
    }
}

TEST(Mune, UsbStringsRelocateRefusesABadLength)
{
    // The first row has a block of 122 + 20 - 48 = 94 bytes but size code 0. In the other two the
    // product string ends exactly at 48 (32 + 16 and 40 + 8), which leaves a block of length 0.
    struct Row {
        BYTE sizeCode;
        WORD product;
        BYTE productLength;
    } rows[] = {{0, 122, 20}, {5, 32, 16}, {5, 40, 8}};
    for (const Row& row : rows) {
        CodecBench bench(6, row.sizeCode);
        SimCodec& codec = *bench.codec;
        PutWord(codec, 54, row.product);
        codec.eeprom[row.product] = row.productLength;
        IQvAudioHidDev* device = bench.Connect();
        ASSERT_NE(nullptr, device);
        // Taken after Connect, so that the comparison covers the refused call alone: it must not
        // change a single byte.
        const std::vector<BYTE> before = codec.eeprom;
        EXPECT_EQ(QVS_INVALID_MEMORY_ADDRESS, device->UsbStringsRelocate(nullptr, 0)) << (int)row.sizeCode;
        EXPECT_EQ(before, codec.eeprom);
    }
}

TEST(Mune, SecondSerialStringAndCustomerReport)
{
    CodecBench bench(6, 5);
    SimCodec& codec = *bench.codec;
    // The word at 200 points to the second serial string. Both the template and the serial number
    // are read from there.
    PutWord(codec, 200, 0x300);
    PutDescriptor(codec, 0x300, L"MUNE0001");
    IQvAudioHidDev* device = bench.Connect();
    ASSERT_NE(nullptr, device);
    wchar_t text[40] = {};
    EXPECT_EQ(QVS_OK, device->SerialNumberGetTemplate(text, 40));
    EXPECT_STREQ(L"MUNE0001", text);
    EXPECT_EQ(QVS_OK, device->SerialNumberRead(text, 40));
    EXPECT_STREQ(L"MUNE0001", text);
    // No Kormat text has been put into this EEPROM, so the customer report is refused. The Kormat
    // device further down accepts it.
    EXPECT_EQ(QVS_INVALID_OPERATION, device->SendCustomerReport(0));

    for (WORD unset : {0, 0xFFFF}) {
        CodecBench none(6, 5);
        PutWord(*none.codec, 200, unset);
        IQvAudioHidDev* other = none.Connect();
        ASSERT_NE(nullptr, other);
        EXPECT_EQ(QVS_SERIAL_NO_TEMPLATE, other->SerialNumberGetTemplate(text, 40)) << unset;
    }

    // A Kormat device's customer report: 1 unless the flag is 1.
    CodecBench kormat(6, 5);
    SimCodec& k = *kormat.codec;
    // The word at 32 points to the device text, whose leading "Kormat" is what sets this device
    // apart from the one above. sizeof copies the closing zero as well.
    PutWord(k, 32, 0x300);
    const char name[] = "Kormat mune";
    memcpy(&k.eeprom[0x300], name, sizeof(name));
    k.eeprom[34] = 1;  // a patch is present
    IQvAudioHidDev* kdevice = kormat.Connect();
    ASSERT_NE(nullptr, kdevice);
    struct Row {
        DWORD flag;
        BYTE sent;
    } rows[] = {{0, 1}, {1, 0}, {2, 1}};
    for (const Row& row : rows) {
        // Cleared for each row, so that the log holds the one report sent by the call under test.
        k.ClearLog();
        EXPECT_EQ(QVS_OK, kdevice->SendCustomerReport(row.flag));
        const std::vector<LoggedReport> log = k.Log();
        ASSERT_EQ(1u, log.size());
        EXPECT_EQ(16, log[0].bytes[0]);
        EXPECT_EQ(row.sent, log[0].bytes[1]) << row.flag;
    }
}

TEST(Mune, RelocatedStringsAndVersion)
{
    // The words at 196, 198 and 192 give the manufacturer pointer, the product pointer and the
    // version. A version of 0xFFFF counts as unset and leaves 0x0100. In the last row both
    // pointers are unset, so the HID strings are used and the version word 0x0207 is passed over
    // too.
    struct Row {
        WORD manufacturer;
        WORD product;
        WORD version;
        const wchar_t* manufacturerText;
        USHORT versionNumber;
    } rows[] = {
        {0x300, 0x320, 0x0207, L"Relocated maker", 0x0207},
        {0x300, 0x320, 0xFFFF, L"Relocated maker", 0x0100},
        {0xFFFF, 0, 0x0207, L"HID maker", 0x0100},
    };
    for (const Row& row : rows) {
        CodecBench bench(6, 5);
        SimCodec& codec = *bench.codec;
        // The HID strings differ from the ones in the EEPROM, so the text returned shows which
        // source was used.
        bench.port.interfaces[0].manufacturer = L"HID maker";
        bench.port.interfaces[0].product = L"HID product";
        PutWord(codec, 196, row.manufacturer);
        PutWord(codec, 198, row.product);
        PutWord(codec, 192, row.version);
        PutDescriptor(codec, 0x300, L"Relocated maker");
        PutDescriptor(codec, 0x320, L"Relocated product");
        IQvAudioHidDev* device = bench.Connect();
        ASSERT_NE(nullptr, device);
        wchar_t text[64] = {};
        EXPECT_EQ(QVS_OK, device->DeviceGetManufacturerString(text, 64));
        EXPECT_STREQ(row.manufacturerText, text);
        EXPECT_EQ(QVS_OK, device->DeviceGetProductString(text, 64));
        EXPECT_STREQ(row.product ? L"Relocated product" : L"HID product", text);
        QvAudioHidDevInfo info = {};
        EXPECT_EQ(QVS_OK, device->DeviceGetInfo(&info));
        EXPECT_EQ(row.versionNumber, info.versionNumber);
    }
}
