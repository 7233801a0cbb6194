// Bit fields of a register, read and written where they land: the codec's register space.
#include "testbed/codecsim/CodecBench.h"

#include <gtest/gtest.h>

using namespace codecsim;

TEST(RegisterBits, FieldsAndTheirChecks)
{
    // One bench serves the whole test, so the register contents carry over from the table rows to
    // the checks after them.
    CodecBench bench(1);
    IQvAudioHidDev* device = bench.Connect();
    ASSERT_NE(nullptr, device);
    bench.codec->registers[0x100] = 0xA5;
    bench.codec->registers[0x200] = 0x34;
    bench.codec->registers[0x201] = 0x12;
    // The rows run in order, and a write changes what later checks see. "Across two bytes" takes
    // 0x200 as the low byte and 0x201 as the high one, so the word is 0x1234 and its bits 4 to 11
    // are 0x23. In the last row 0x10 needs five bits, while bits 0 to 3 hold at most 0xF.
    const struct {
        const char* name;
        DWORD direction, address, width, low, high, value;
        QvAudioHidDevStatus status;
        DWORD expected;  // the value read, or the register's low 16 bits after a write
    } rows[] = {
        {"low nibble", 0, 0x100, 1, 0, 3, 0, QVS_OK, 0x5},
        {"high nibble", 0, 0x100, 1, 4, 7, 0, QVS_OK, 0xA},
        {"across two bytes", 0, 0x200, 2, 4, 11, 0, QVS_OK, 0x23},
        {"write the high byte", 1, 0x200, 2, 8, 15, 0xFF, QVS_OK, 0xFF34},
        {"width three", 0, 0x100, 3, 0, 1, 0, QVS_INVALID_BIT_FIELD, 0},
        {"bit outside the width", 0, 0x100, 1, 0, 8, 0, QVS_INVALID_BIT_FIELD, 0},
        {"highest below lowest", 0, 0x100, 1, 5, 4, 0, QVS_INVALID_BIT_FIELD, 0},
        {"value too wide", 1, 0x200, 2, 0, 3, 0x10, QVS_INVALID_BIT_FIELD_VALUE, 0},
    };
    for (const auto& row : rows) {
        // The value goes in and comes back through one pointer, so the const row is copied first.
        DWORD value = row.value;
        EXPECT_EQ(row.status, device->RegisterBitField(row.direction, row.address, row.width, row.low, row.high,
                                                       &value))
            << row.name;
        if (row.status != QVS_OK)
            continue;
        if (row.direction == 0)
            EXPECT_EQ(row.expected, value) << row.name;
        else
            EXPECT_EQ(row.expected, (DWORD)(bench.codec->registers[row.address] |
                                            (bench.codec->registers[row.address + 1] << 8)))
                << row.name;
    }
    EXPECT_EQ(QVS_NULL_BUFFER, device->RegisterBitField(0, 0x100, 1, 0, 3, nullptr));
    // "value too wide" left the register as it was.
    EXPECT_EQ(0xFF, bench.codec->registers[0x201]);

    // Register 0x300 must start at zero: bits 6 and 1 give 0x42, and clearing bit 6 leaves 0x02.
    ASSERT_EQ(QVS_OK, device->RegisterSetBit(0x300, 6));
    ASSERT_EQ(QVS_OK, device->RegisterSetBit(0x300, 1));
    ASSERT_EQ(QVS_OK, device->RegisterClearBit(0x300, 6));
    EXPECT_EQ(0x02, bench.codec->registers[0x300]);
    // 9 is no possible bit value, so a 1 afterwards shows that the call stored its result.
    BYTE bit = 9;
    ASSERT_EQ(QVS_OK, device->RegisterReadBit(0x300, 1, &bit));
    EXPECT_EQ(1, bit);
    // Only the high nibble is replaced; bit 1 survives, which gives 0x92.
    ASSERT_EQ(QVS_OK, device->RegisterWriteBits(0x300, 4, 7, 0x9));
    EXPECT_EQ(0x92, bench.codec->registers[0x300]);
    WORD word = 0;
    ASSERT_EQ(QVS_OK, device->RegisterReadWord(0x200, &word));
    EXPECT_EQ(0xFF34, word);
}
