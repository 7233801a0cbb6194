// Serial numbers against their template, checked where they land in the EEPROM; the test mark.
#include "firmware/eeprom/EepromLayout.h"
#include "tests/firmware/eeprom/EepromFixture.h"

#include <gtest/gtest.h>

#include <string>

using namespace codecsim;

// Programs serial numbers into the layout that SerialBench plants and checks both the returned
// status and the bytes that end up in the EEPROM. Each test changes the layout before Connect,
// then works through the device's program and read calls. Refused input must leave the memory
// untouched, and accepted input must read back and set a status bit. The test mark, two bytes at a
// fixed place, is checked the same way.
TEST(SerialNumber, TextsAgainstTheTemplate)
{
    // A descriptor stores its length in one byte, and 2 + 2 * 127 = 256 doesn't fit. The text is
    // also longer than the template, yet the expected status is QVS_SERIAL_INVALID, so this check
    // has to come before the comparison with the template.
    const std::wstring tooLong(127, L'A');
    // The literal for the control character is split in two because the escape \x19 would
    // otherwise swallow the hex digits 234 that follow.
    const struct {
        const char* name;
        int type;
        std::wstring text;
        QvAudioHidDevStatus status;
    } rows[] = {
        {"as long as the template", 1, L"ABCD1234", QVS_OK},
        {"comma", 1, L"ABCD,234", QVS_SERIAL_INVALID},
        {"control character", 1, L"ABCD\x19" L"234", QVS_SERIAL_INVALID},
        {"empty", 1, L"", QVS_SERIAL_INVALID},
        {"127 characters", 1, tooLong, QVS_SERIAL_INVALID},
        {"longer than the template", 1, L"ABCD12345", QVS_SERIAL_TOO_LONG},
        {"shorter than the template", 1, L"ABCD123", QVS_SERIAL_TOO_SHORT},
        {"Prow takes a shorter text", 7, L"ABC", QVS_OK},
        {"Mune stops a longer text", 6, L"ABCD12345", QVS_SERIAL_TOO_LONG},
    };
    for (const auto& row : rows) {
        auto bench = SerialBench(row.type);
        // Mune keeps a second serial string; its template is as long as the first.
        PutBytes(*bench->codec, EE_MUNE_SECOND_SERIAL, {0x00, 0x01});
        // The second template stands where the pointer written just above leads: {0x00, 0x01} is
        // 0x100, low byte first.
        PutDescriptor(*bench->codec, 0x100, L"00000000");
        IQvAudioHidDev* device = bench->Connect();
        ASSERT_NE(nullptr, device) << row.name;
        std::vector<BYTE> before = bench->codec->eeprom;
        // The length is in bytes and includes the terminator: 8 characters give (8 + 1) * 2 = 18.
        EXPECT_EQ(row.status, device->SerialNumberProgram(row.text.c_str(),
                                                          (DWORD)(row.text.size() + 1) * sizeof(wchar_t), nullptr))
            << row.name;
        if (row.status != QVS_OK) {
            EXPECT_EQ(before, bench->codec->eeprom) << row.name << ": nothing may be written";
            continue;
        }
        wchar_t back[20] = {};
        ASSERT_EQ(QVS_OK, device->SerialNumberRead(back, 20)) << row.name;
        // A shorter text is filled up with zeros to the template's length: "ABC" is followed by
        // five. Refused rows have left the loop body by now, so 8 - size can't go below zero.
        std::wstring expected = row.text + std::wstring(8 - row.text.size(), L'\0');
        // Both sides are taken as exactly 8 characters, so the zeros after a short text are
        // compared as well.
        EXPECT_EQ(expected, std::wstring(back, 8)) << row.name;
        // Bit 0 of the status byte marks the serial number as programmed; other bits are ignored
        // here.
        EXPECT_EQ(1, bench->codec->eeprom[EE_APPLICATION_STATUS] & 1) << row.name;
        EXPECT_EQ(1u, device->SerialNumberIsProgrammed(back, 20)) << row.name;
    }
}

TEST(SerialNumber, LayoutChecks)
{
    // Program and read may answer the same damage differently, so each row has two statuses. In
    // the last row the pointer {0xF8, 0x01} is 0x1F8 = 504, and a descriptor of 40 bytes there
    // would end at 544, past the 512 bytes of the EEPROM.
    const struct {
        const char* name;
        void (*plant)(SimCodec&);
        QvAudioHidDevStatus program, read;
    } rows[] = {
        {"no layout signature", [](SimCodec& c) { c.eeprom[41] = 'x'; }, QVS_SERIAL_NOT_SUPPORTED,
         QVS_SERIAL_NOT_SUPPORTED},
        {"layout version 0", [](SimCodec& c) { c.eeprom[42] = 0; }, QVS_SERIAL_NOT_SUPPORTED, QVS_SERIAL_NOT_SUPPORTED},
        {"no serial address", [](SimCodec& c) { PutBytes(c, 56, {0, 0}); }, QVS_SERIAL_NO_TEMPLATE,
         QVS_SERIAL_NOT_PROGRAMMED},
        {"EEPROM not valid", [](SimCodec& c) { c.eeprom[0] = 0x12; }, QVS_EEPROM_NOT_DETECTED, QVS_SERIAL_NOT_SUPPORTED},
        {"template past the EEPROM", [](SimCodec& c) { PutBytes(c, 56, {0xF8, 0x01}); c.eeprom[0x1F8] = 40; c.eeprom[0x1F9] = 3; },
         QVS_INVALID_STRING_LENGTH, QVS_INVALID_MEMORY_ADDRESS},
    };
    for (const auto& row : rows) {
        auto bench = SerialBench(1);
        row.plant(*bench->codec);
        IQvAudioHidDev* device = bench->Connect();
        ASSERT_NE(nullptr, device) << row.name;
        EXPECT_EQ(row.program, device->SerialNumberProgram(L"ABCD1234", 18, nullptr)) << row.name;
        wchar_t back[20] = {};
        EXPECT_EQ(row.read, device->SerialNumberRead(back, 20)) << row.name;
    }
}

TEST(SerialNumber, MuneWritesItsSecondStringOrAsksForRelocation)
{
    for (BYTE second : {0x01, 0x00}) {
        // Size code 5 makes the EEPROM 8192 bytes. The relocated serial lies at 0x180 + 144 = 528,
        // which a 512-byte EEPROM couldn't hold.
        auto bench = SerialBench(6, 5);
        // With 0x01 the second pointer is 0x100 and both strings are written in place; with 0x00
        // it is null, which leads to the relocation.
        PutBytes(*bench->codec, EE_MUNE_SECOND_SERIAL, {0x00, second});
        PutDescriptor(*bench->codec, 0x100, L"00000000");
        IQvAudioHidDev* device = bench->Connect();
        ASSERT_NE(nullptr, device);
        QvAudioHidDevStatus status = device->SerialNumberProgram(L"ZX81ZX81", 18, nullptr);
        if (second) {
            EXPECT_EQ(QVS_OK, status);
            EXPECT_EQ('Z', bench->codec->eeprom[0x102]);
            // Characters take two bytes after the two-byte header, so offset 2 + 14 is the eighth
            // and last one.
            EXPECT_EQ('1', bench->codec->eeprom[0x100 + 2 + 14]);
        } else {
            // The strings are relocated: the copy's serial pointer is the serial's place + 144.
            EXPECT_EQ(QVS_OK, status);
            // The pointer has moved by the same distance as the string: 56 + 144 = 200.
            EXPECT_EQ(0x180 + 144, bench->codec->eeprom[200] | (bench->codec->eeprom[201] << 8));
        }
    }
}

TEST(SerialNumber, TestMark)
{
    auto bench = SerialBench(2);
    IQvAudioHidDev* device = bench->Connect();
    ASSERT_NE(nullptr, device);
    const BYTE mark[2] = {0x5A, 0xA5};
    ASSERT_EQ(QVS_OK, device->TestMarkWrite(mark, 2));
    EXPECT_EQ(0x5A, bench->codec->eeprom[EE_TEST_MARK]);
    EXPECT_EQ(0xA5, bench->codec->eeprom[EE_TEST_MARK + 1]);
    BYTE back[2] = {};
    ASSERT_EQ(QVS_OK, device->TestMarkRead(back, 2));
    EXPECT_EQ(0xA5, back[1]);

    // With no valid EEPROM, write and read fail with different statuses.
    CodecBench blank(2, 0xFF);
    IQvAudioHidDev* none = blank.Connect();
    ASSERT_NE(nullptr, none);
    EXPECT_EQ(QVS_EEPROM_NOT_DETECTED, none->TestMarkWrite(mark, 2));
    EXPECT_EQ(QVS_SERIAL_NOT_SUPPORTED, none->TestMarkRead(back, 2));
}
