// Family update fixtures: a device EEPROM with a layout header and a serial descriptor, and patch
// files with a layout of their own, a device signature and a block of data.
#pragma once

#include "firmware/patch/QvPatchState.h"
#include "testbed/codecsim/CodecBench.h"
#include "testbed/codecsim/S37Fixture.h"

#include <gtest/gtest.h>

const DWORD SERIAL_AT = 0x180;
const BYTE SERIAL_BYTES = 18;
const DWORD DATA_AT = 0x400;
const WORD OWN_VENDOR = 0x7E2D;
const WORD OWN_PRODUCT = 0x0B01;
const WORD FOREIGN_ID = 0xFFFF;

struct LayoutFields {
    BYTE signature;   // 0: no layout
    BYTE version;
    BYTE applicationStatus;
    WORD vendor;
    WORD product;
};

// The layout bytes from 41 to 57 and the serial descriptor (eight characters of fill).
inline std::vector<codecsim::S37Chunk> LayoutChunks(const LayoutFields& layout, char fill)
{
    std::vector<BYTE> header(17, 0);
    header[0] = layout.signature;
    header[1] = layout.version;
    header[2] = layout.applicationStatus;
    header[3] = (BYTE)layout.vendor;
    header[4] = (BYTE)(layout.vendor >> 8);
    header[5] = (BYTE)layout.product;
    header[6] = (BYTE)(layout.product >> 8);
    header[15] = (BYTE)SERIAL_AT;
    header[16] = (BYTE)(SERIAL_AT >> 8);
    std::vector<BYTE> serial(SERIAL_BYTES, 0);
    serial[0] = SERIAL_BYTES;
    serial[1] = 3;
    for (DWORD i = 2; i < SERIAL_BYTES; i += 2)
        serial[i] = (BYTE)fill;
    return {{41, header}, {SERIAL_AT, serial}};
}

inline void PutLayout(codecsim::SimCodec& codec, const LayoutFields& layout, char fill)
{
    for (const codecsim::S37Chunk& chunk : LayoutChunks(layout, fill))
        for (size_t i = 0; i < chunk.data.size(); ++i)
            codec.eeprom[chunk.address + i] = chunk.data[i];
}

// A patch file: the layout when it has one, 64 bytes of data, the device signature when given.
inline std::string PatchFile(const LayoutFields& layout, char signature, DWORD dataAt = DATA_AT)
{
    std::vector<codecsim::S37Chunk> chunks;
    if (layout.signature)
        chunks = LayoutChunks(layout, '9');
    std::vector<BYTE> data(64);
    for (DWORD i = 0; i < data.size(); ++i)
        data[i] = (BYTE)(0xA0 + i);
    chunks.push_back({dataAt, data});
    if (signature)
        chunks.push_back(codecsim::SignatureChunk(0x1F00, signature));
    return codecsim::S37Image(chunks);
}

inline QvAudioHidDevTransferResult FreshTransfer()
{
    QvAudioHidDevTransferResult result = {};
    result.recordSize = sizeof(result);
    return result;
}

class FamilyPatchTest : public testing::Test {
protected:
    void SetUp() override { QvPatchStateReset(); }
    void TearDown() override { QvPatchStateReset(); }
};

// Files with a record that reaches the top of the 32-bit address space or past it, each with the
// family's signature (a file with a wrapping record is refused whatever it targets): the update
// refuses them all with 31 and the EEPROM keeps every byte.
inline void ExpectWrappingFilesRefused(int type, char signature, BYTE variant = 3)
{
    using namespace codecsim;
    const std::string tail = S37DataLine(0x1F00, SignatureChunk(0x1F00, signature).data) + "\n" + S37End() + "\n";
    const struct Row {
        const char* name;
        std::string text;
    } rows[] = {
        // Two bytes at the last address, then a low record: a wrapped sum made this file 0x202 high.
        {"wraps, then a low record", "S307FFFFFFFF1122C9\nS3080000020051563519\nS70500000000FA\n"},
        {"ends at the top", S37DataLine(0xFFFFFFFE, {0x11, 0x22}) + "\n" + tail},
        {"one byte past the top", S37DataLine(0xFFFFFFFE, {0x11, 0x22, 0x33}) + "\n" + tail},
    };
    for (const Row& row : rows) {
        CodecBench bench(type, 5);
        bench.codec->registers[1208] = variant;
        PutLayout(*bench.codec, {'s', 2, 1, OWN_VENDOR, OWN_PRODUCT}, '1');
        TempTextFile file(L"wrapping.s37", row.text);
        IQvAudioHidDev* device = bench.Connect();
        ASSERT_NE(nullptr, device) << type << " " << row.name;
        const std::vector<BYTE> before = bench.codec->eeprom;
        QvAudioHidDevTransferResult result = FreshTransfer();
        EXPECT_EQ(QVS_PATCH_EEPROM_SIZE, device->EepromPatch(3, file.Path(), &result)) << type << " " << row.name;
        EXPECT_TRUE(before == bench.codec->eeprom) << type << " " << row.name;
    }
}
