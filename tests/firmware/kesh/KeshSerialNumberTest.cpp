// The Kesh's serial number: the descriptor written in pieces between begin and end, read back in
// pieces, never past the caller's buffer whatever the device claims.
#include "tests/firmware/kesh/KeshFixture.h"

#include <string.h>

using namespace codecsim;

TEST(KeshSerialNumber, ProgramWritesTheDescriptorInPiecesAndReadBackGivesTheText)
{
    struct Row {
        DWORD chars;
        std::vector<DWORD> offsets;  // word offsets of the 0x03A pieces
        std::vector<size_t> counts;  // their parameter words
    } rows[] = {
        {1, {0}, {3}},
        {21, {0}, {13}},
        {22, {0, 11}, {13, 3}},
        {63, {0, 11, 22}, {13, 13, 12}},
    };
    for (const Row& row : rows) {
        KeshRig rig;
        QvAudioHidDevKesh* device = rig.Connect();
        ASSERT_NE(nullptr, device);
        std::wstring text;
        for (DWORD i = 0; i < row.chars; ++i)
            text += (wchar_t)(L'A' + i % 26);
        rig.kesh->ClearCommands();
        ASSERT_EQ(QVS_OK, device->SerialNumberProgram(text.c_str(), row.chars * 2, nullptr)) << row.chars;
        EXPECT_EQ((std::vector<DWORD>{1, 2}), rig.kesh->serialPhases) << row.chars;
        const std::vector<KeshCommandRecord> pieces = rig.Of(0x03A);
        ASSERT_EQ(row.offsets.size(), pieces.size()) << row.chars;
        for (size_t i = 0; i < pieces.size(); ++i) {
            EXPECT_EQ(3u, pieces[i].params[0]);
            EXPECT_EQ(row.offsets[i], pieces[i].params[1]) << row.chars;
            EXPECT_EQ(row.counts[i], pieces[i].params.size()) << row.chars;
        }
        const std::vector<BYTE>& descriptor = rig.kesh->serialDescriptor;
        EXPECT_EQ(row.chars * 2 + 2, descriptor[0]);
        EXPECT_EQ(3, descriptor[1]);
        EXPECT_EQ(0, memcmp(&descriptor[2], text.c_str(), row.chars * 2)) << row.chars;

        wchar_t back[80] = {};
        ASSERT_EQ(QVS_OK, device->SerialNumberRead(back, 80)) << row.chars;
        EXPECT_EQ(text, std::wstring(back)) << row.chars;
    }

    KeshRig rig;
    QvAudioHidDevKesh* device = rig.Connect();
    ASSERT_NE(nullptr, device);
    rig.kesh->ClearCommands();
    const std::wstring long64(64, L'X');
    EXPECT_EQ(QVS_SERIAL_TOO_SHORT, device->SerialNumberProgram(L"", 0, nullptr));
    EXPECT_EQ(QVS_SERIAL_TOO_LONG, device->SerialNumberProgram(long64.c_str(), 127, nullptr));
    EXPECT_TRUE(rig.kesh->Commands().empty());
}

TEST(KeshSerialNumber, ReadTakesNoMoreThanTheBufferAndRefusesShortPieces)
{
    KeshRig rig;
    QvAudioHidDevKesh* device = rig.Connect();
    ASSERT_NE(nullptr, device);
    // The device claims a descriptor of 200 bytes.
    std::vector<BYTE>& descriptor = rig.kesh->serialDescriptor;
    descriptor[0] = 200;
    descriptor[1] = 3;
    for (DWORD i = 2; i < 200; i += 2)
        descriptor[i] = (BYTE)('a' + (i / 2) % 26);

    wchar_t small[6];
    wmemset(small, L'#', 6);
    ASSERT_EQ(QVS_OK, device->SerialNumberRead(small, 5));
    EXPECT_STREQ(L"bcde", small);
    EXPECT_EQ(L'#', small[5]);

    wchar_t whole[128] = {};
    ASSERT_EQ(QVS_OK, device->SerialNumberRead(whole, 128));
    EXPECT_EQ(99u, wcslen(whole));

    // A reply claiming far more words than a report holds is cut to what the piece needs.
    rig.kesh->AddKeshFault({KeshFaultKind::LongClaim, 0x13A, 1, FOREVER, 0x7FFF});
    wmemset(small, L'#', 6);
    ASSERT_EQ(QVS_OK, device->SerialNumberRead(small, 5));
    EXPECT_STREQ(L"bcde", small);

    // A piece whose reply carries fewer words than asked for ends the read.
    KeshRig shortRig;
    QvAudioHidDevKesh* other = shortRig.Connect();
    ASSERT_NE(nullptr, other);
    shortRig.kesh->serialDescriptor = descriptor;
    shortRig.kesh->AddKeshFault({KeshFaultKind::LongClaim, 0x13A, 3, FOREVER, 2});
    EXPECT_EQ(QVS_READ_ERROR, other->SerialNumberRead(whole, 128));

    // A length below the descriptor's own two bytes is no descriptor.
    shortRig.kesh->serialDescriptor[0] = 1;
    EXPECT_EQ(QVS_INVALID_STRING_DESCRIPTOR, other->SerialNumberRead(whole, 128));
}
