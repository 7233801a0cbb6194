// Versions and their texts (with small buffers), the active patch partition, the form factor of
// the codec's render endpoint.
#include "tests/firmware/eeprom/EepromFixture.h"

#include <gtest/gtest.h>

using namespace codecsim;

// Checks how version numbers are gathered from registers and EEPROM bytes and turned into text,
// including the smallest buffers accepted. For the type with three patch partitions it also checks
// which partition counts as active. The last test matches the codec against a simulated list of
// audio endpoints to find its form factor. Registers and memory are planted before Connect in all
// of these tests.
TEST(Versions, FirmwarePatchAndChip)
{
    auto bench = SerialBench(1);
    PutBytes(*bench->codec, 34, {0x0A, 0x0B, 0x0C});
    // The registers hold each pair of bytes swapped: 02 01 04 03 is expected as 01.02.03.04.
    const BYTE firmware[4] = {0x02, 0x01, 0x04, 0x03};
    for (int i = 0; i < 4; ++i)
        bench->codec->registers[4097 + i] = firmware[i];
    bench->codec->registers[76] = 0x2B;
    IQvAudioHidDev* device = bench->Connect();
    ASSERT_NE(nullptr, device);
    char text[32];
    // This call insists on 28 bytes, although the text with its terminator takes only 12; 27 is
    // refused.
    ASSERT_EQ(QVS_OK, device->DeviceGetFirmwareVersionString(text, 28));
    EXPECT_STREQ("01.02.03.04", text);
    EXPECT_EQ(QVS_BUFFER_TOO_SMALL, device->DeviceGetFirmwareVersionString(text, 27));
    ASSERT_EQ(QVS_OK, device->DeviceGetFirmwareVersionText(text, 32));
    EXPECT_STREQ("01.02.03.04", text);
    // Three bytes as two hex digits each, two dashes and a terminator make 9, so here the limit is
    // the text's real size.
    ASSERT_EQ(QVS_OK, device->DeviceGetPatchVersionString(text, 9));
    EXPECT_STREQ("0A-0B-0C", text);
    EXPECT_EQ(QVS_BUFFER_TOO_SMALL, device->DeviceGetPatchVersionString(text, 8));
    EXPECT_EQ(QVS_NULL_BUFFER, device->DeviceGetPatchVersionString(nullptr, 9));
    EXPECT_EQ(QVS_ZERO_BUFFER_SIZE, device->DeviceGetPatchVersionString(text, 0));
    DWORD revision = 0;
    ASSERT_EQ(QVS_OK, device->DeviceGetChipRevision(&revision));
    EXPECT_EQ(0x2Bu, revision);
    // Revision 0x2B is past the Velm's numbered ones; its chip variant register says B0.
    ASSERT_EQ(QVS_OK, device->DeviceGetChipCodeString(text, 12));
    EXPECT_STREQ("QV73200-21Z", text);
    ASSERT_EQ(QVS_OK, device->DeviceGetChipVersionString(text, 3));
    EXPECT_STREQ("B0", text);
    EXPECT_EQ(1, device->GetRegisterTableEntry(42));
}

TEST(Versions, TarnHasNoFirmwareRegisterButAFixedVersion)
{
    CodecBench bench(0, 1);
    IQvAudioHidDev* device = bench.Connect();
    ASSERT_NE(nullptr, device);
    // Cleared after Connect, so the empty log at the end proves that the version is answered
    // without any report to the codec.
    bench.codec->ClearLog();
    // The nines show that all four bytes are written, the zeros included.
    BYTE version[4] = {9, 9, 9, 9};
    ASSERT_EQ(QVS_OK, device->DeviceGetFirmwareVersion(version));
    EXPECT_EQ(0, version[0]);
    EXPECT_EQ(51, version[1]);
    EXPECT_EQ(0, version[2] | version[3]);
    EXPECT_TRUE(bench.codec->Log().empty());
}

TEST(Versions, ActivePartitionOfMune)
{
    // A 'P' at 20, 369 or 384 marks partition 1, 2 or 3, and the first marked one supplies the
    // version. With no mark the version still comes from partition 1, while the count is 0.
    const struct {
        const char* name;
        BYTE first, second, third;
        const char* version;
        DWORD count;
    } rows[] = {
        {"partition 1", 'P', 'P', 'P', "01-01-01", 3},
        {"partition 2", 'x', 'P', 'P', "02-02-02", 2},
        {"partition 3", 'x', 'x', 'P', "03-03-03", 1},
        {"none marked", 'x', 'x', 'x', "01-01-01", 0},
    };
    for (const auto& row : rows) {
        auto bench = SerialBench(6);
        SimCodec& codec = *bench->codec;
        codec.eeprom[20] = row.first;
        codec.eeprom[369] = row.second;
        codec.eeprom[384] = row.third;
        PutBytes(codec, 34, {1, 1, 1});
        PutBytes(codec, 374, {2, 2, 2});
        PutBytes(codec, 392, {3, 3, 3});
        IQvAudioHidDev* device = bench->Connect();
        ASSERT_NE(nullptr, device) << row.name;
        char text[16];
        ASSERT_EQ(QVS_OK, device->DeviceGetPatchVersionString(text, sizeof(text))) << row.name;
        EXPECT_STREQ(row.version, text) << row.name;
        // Starts at 9 so that an expected 0 must have been stored by the call.
        DWORD count = 9;
        ASSERT_EQ(QVS_OK, device->DeviceGetPatchCount(&count)) << row.name;
        EXPECT_EQ(row.count, count) << row.name;
        // Partition 3 is asked for by number, whichever is active; if it isn't marked, the answer
        // is partition 1's version.
        ASSERT_EQ(QVS_OK, device->DeviceGetPartitionPatchVersionString(3, text, sizeof(text))) << row.name;
        EXPECT_STREQ(row.third == 'P' ? "03-03-03" : "01-01-01", text) << row.name;
    }
}

TEST(Versions, FormFactorThroughTheEndpointTable)
{
    // "Headphones" needs 11 bytes with its terminator, so a size of 10 is too small. The first
    // row's instance shows that the device's identifiers may stand in the middle of a longer
    // string.
    const struct {
        const char* name;
        HRESULT result;
        const wchar_t* instance;
        DWORD formFactor;
        DWORD size;
        QvAudioHidDevStatus status;
        const char* text;
    } rows[] = {
        {"headphones", S_OK, L"{0.0.0.00000000}.{1}\\USB\\VID_7E2D&PID_0B01&MI_00\\7", 3, 16, QVS_OK, "Headphones"},
        {"unknown value", S_OK, L"USB\\VID_7E2D&PID_0B01", 9, 16, QVS_OK, "Unknown"},
        {"buffer too small", S_OK, L"USB\\VID_7E2D&PID_0B01", 3, 10, QVS_BUFFER_TOO_SMALL, ""},
        {"another device", S_OK, L"USB\\VID_7E2D&PID_0B02", 3, 16, QVS_DEVICE_NOT_FOUND, ""},
        {"no endpoint list", E_FAIL, L"", 0, 16, QVS_INVALID_HANDLE, ""},
    };
    for (const auto& row : rows) {
        CodecBench bench(1);
        bench.system.endpointsResult = row.result;
        // A foreign endpoint comes first, so the search has to go past it; its form factor of 1
        // must not be reported.
        bench.system.endpoints = {{L"USB\\VID_FFFF&PID_2222", 1}, {row.instance, row.formFactor}};
        IQvAudioHidDev* device = bench.Connect();
        ASSERT_NE(nullptr, device) << row.name;
        // The failing rows expect an empty text, so the call must clear the buffer even when it
        // returns an error.
        char text[16] = "?";
        EXPECT_EQ(row.status, device->AudioEndpointFormFactor(text, row.size)) << row.name;
        EXPECT_STREQ(row.text, text) << row.name;
    }
}
