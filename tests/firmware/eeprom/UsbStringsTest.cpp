// USB string descriptors and texts in the EEPROM, bounded by the caller's buffer and the EEPROM;
// the HID strings of the device.
#include "tests/firmware/eeprom/EepromFixture.h"

#include <gtest/gtest.h>

using namespace codecsim;

// Reads and writes string descriptors and plain texts in a 512-byte EEPROM, and reads the strings
// that the device reports over HID. A descriptor here is a length byte that counts its own
// two-byte header, the type 3, and two bytes per character. The tests plant bytes, connect, and
// compare status and buffer together, since some failures still leave something in the buffer.
// Output buffers are prefilled where an overrun or a missing terminator has to show.
TEST(UsbStrings, DescriptorReads)
{
    auto bench = SerialBench(1);
    SimCodec& codec = *bench->codec;
    PutDescriptor(codec, 0x100, L"AB");
    PutBytes(codec, 0x110, {6, 2, 'A', 0, 'B', 0});
    PutBytes(codec, 0x120, {5, 3, 'A', 0, 'B'});
    PutBytes(codec, 0x130, {1, 3});
    PutBytes(codec, 0x1FE, {200, 3});
    IQvAudioHidDev* device = bench->Connect();
    ASSERT_NE(nullptr, device);
    // "AB" is a 6-byte descriptor, or three wide characters, and a count of 4 is the least that is
    // accepted. With 3 the read fails and the buffer begins with the raw header: bytes 6 and 3
    // read as the single character 0x0306. A descriptor of 200 bytes at 0x1FE would run past
    // address 0x200.
    const struct {
        const char* name;
        DWORD address;
        bool buffer;
        DWORD count;
        QvAudioHidDevStatus status;
        const wchar_t* text;
    } rows[] = {
        {"two characters", 0x100, true, 4, QVS_OK, L"AB"},
        {"not a string descriptor", 0x110, true, 8, QVS_INVALID_STRING_DESCRIPTOR, nullptr},
        {"odd length", 0x120, true, 8, QVS_INVALID_STRING_LENGTH, nullptr},
        {"length below the header", 0x130, true, 8, QVS_INVALID_STRING_LENGTH, nullptr},
        {"runs past the EEPROM", 0x1FE, true, 200, QVS_INVALID_MEMORY_ADDRESS, nullptr},
        {"buffer one short", 0x100, true, 3, QVS_BUFFER_TOO_SMALL, L"\x0306"},
        {"address 0", 0, true, 8, QVS_INVALID_MEMORY_ADDRESS, nullptr},
        {"null buffer", 0x100, false, 8, QVS_NULL_BUFFER, nullptr},
        {"count 1", 0x100, true, 1, QVS_ZERO_BUFFER_SIZE, nullptr},
    };
    for (const auto& row : rows) {
        wchar_t buffer[300];
        // The question marks let the last check of the loop notice a write at or beyond the
        // caller's count.
        wmemset(buffer, L'?', 300);
        EXPECT_EQ(row.status, device->UsbStringRead(row.address, row.buffer ? buffer : nullptr, row.count))
            << row.name;
        if (row.text) {
            // On success the comparison takes in one more character, the terminator; after a
            // failure only the characters of the row's text count.
            EXPECT_EQ(0, wcsncmp(row.text, buffer, wcslen(row.text) + (row.status == QVS_OK))) << row.name;
        }
        // Never past the caller's count.
        EXPECT_EQ(L'?', buffer[row.count < 300 ? row.count : 299]) << row.name;
    }
}

TEST(UsbStrings, WriteThenReadByPointer)
{
    auto bench = SerialBench(1);
    IQvAudioHidDev* device = bench->Connect();
    ASSERT_NE(nullptr, device);
    ASSERT_EQ(QVS_OK, device->UsbStringWrite(0x60, 0x140, L"XYZ"));
    // The length byte is 2 + 2 * 3 = 8, and no terminator is stored.
    const std::vector<BYTE> expected = {8, 3, 'X', 0, 'Y', 0, 'Z', 0};
    EXPECT_EQ(expected, std::vector<BYTE>(bench->codec->eeprom.begin() + 0x140, bench->codec->eeprom.begin() + 0x148));
    // The first argument is the place of the pointer: 0x140 lands there low byte first, and
    // UsbStringReadByIndex follows it back to the string.
    EXPECT_EQ(0x40, bench->codec->eeprom[0x60]);
    EXPECT_EQ(0x01, bench->codec->eeprom[0x61]);
    wchar_t back[8] = {};
    ASSERT_EQ(QVS_OK, device->UsbStringReadByIndex(0x60, back, 8));
    EXPECT_STREQ(L"XYZ", back);
    EXPECT_EQ(QVS_INVALID_MEMORY_ADDRESS, device->UsbStringWrite(0, 0x140, L"XYZ"));
    EXPECT_EQ(QVS_NULL_BUFFER, device->UsbStringWrite(0x60, 0x140, nullptr));
    // 127 characters would need a length of 256, more than the length byte can hold.
    EXPECT_EQ(QVS_INVALID_STRING_LENGTH, device->UsbStringWrite(0x60, 0x140, std::wstring(127, L'x').c_str()));
    // The 8 bytes would end at 0x1FC + 8 = 0x204, beyond the 512 bytes.
    EXPECT_EQ(QVS_INVALID_MEMORY_ADDRESS, device->UsbStringWrite(0x60, 0x1FC, L"XYZ"));
}

TEST(UsbStrings, PlainTexts)
{
    auto bench = SerialBench(1);
    const char hello[] = "hello";
    for (size_t i = 0; i < sizeof(hello); ++i)
        bench->codec->eeprom[0x150 + i] = (BYTE)hello[i];
    // The last 16 bytes hold no terminator, so a text read from 0x1F0 meets the end of the EEPROM.
    for (DWORD i = 0x1F0; i < 0x200; ++i)
        bench->codec->eeprom[i] = 'x';
    IQvAudioHidDev* device = bench->Connect();
    ASSERT_NE(nullptr, device);
    // A small buffer is no error here: size 3 gives "he" and the terminator. Addresses 0, 0xFF and
    // 0xFFFF yield an empty text with success, though 0xFF lies inside the EEPROM. The read that
    // hits the end fails, but still delivers its 16 characters with a terminator.
    const struct {
        DWORD address, size;
        QvAudioHidDevStatus status;
        const char* text;
    } rows[] = {
        {0x150, 32, QVS_OK, "hello"}, {0x150, 3, QVS_OK, "he"}, {0xFF, 32, QVS_OK, ""},
        {0xFFFF, 32, QVS_OK, ""},     {0, 32, QVS_OK, ""},      {0x1F0, 64, QVS_INVALID_MEMORY_ADDRESS, "xxxxxxxxxxxxxxxx"},
    };
    for (const auto& row : rows) {
        char buffer[64];
        memset(buffer, '?', sizeof(buffer));
        EXPECT_EQ(row.status, device->EepromReadText(row.address, buffer, row.size)) << row.address;
        EXPECT_STREQ(row.text, buffer) << row.address;
    }
    char one[1];
    EXPECT_EQ(QVS_ZERO_BUFFER_SIZE, device->EepromReadText(0x150, one, 0));
}

TEST(UsbStrings, HidStringsOfTheDevice)
{
    CodecBench bench(1);
    bench.port.interfaces[0].manufacturer = L"Telvoric sim";
    // These two characters are USB language identifiers, as found in string descriptor 0, and not
    // a serial number. The call is expected to succeed with an empty text.
    bench.port.interfaces[0].serial = std::wstring(1, (wchar_t)0x0409) + L"\x0407";
    IQvAudioHidDev* device = bench.Connect();
    ASSERT_NE(nullptr, device);
    wchar_t text[32] = {};
    ASSERT_EQ(QVS_OK, device->DeviceGetManufacturerString(text, 32));
    EXPECT_STREQ(L"Telvoric sim", text);
    // A count of 4 leaves room for three characters and the terminator; the cut text still counts
    // as success, unlike in the descriptor reads.
    ASSERT_EQ(QVS_OK, device->DeviceGetManufacturerString(text, 4));
    EXPECT_STREQ(L"Tel", text);
    ASSERT_EQ(QVS_OK, device->DeviceGetSerialNumberString(text, 32));
    EXPECT_STREQ(L"", text);
    EXPECT_EQ(QVS_SYSTEM_ERROR, device->DeviceGetIndexedString(77, text, 32));
}
