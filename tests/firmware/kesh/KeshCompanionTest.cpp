// The Kesh's companion chip: the probe over both addresses and the identity registers, the I2C
// tunnel's register words, register I/O with its callback, versions and texts with and without a
// companion, and the companion's RAM patch.
#include "tests/firmware/kesh/KeshFixture.h"

#include "testbed/codecsim/S37Fixture.h"

#include <string.h>

using namespace codecsim;

namespace {

// Simulated I2C chips are put behind a simulated Kesh, and the tests check which commands the
// device sends through the tunnel and what it makes of the chips' registers and memory. The probe
// runs during Connect, so chips, register values and texts must be in place before it.
// CountRegisters and the static variables here work together for the register I/O test: the test
// sets the counter and the stopping point, and the callback counts, keeps the last result and
// decides when to stop.
int s_registerCalls = 0;
// The number of the call at which the callback asks for a stop. It has to be set before a
// transfer, since at 0 the very first call would stop it.
int s_stopAt = 0;
// A copy of the last result, so its fields can be checked once the transfer has returned.
QvAudioHidDevTransferResult s_lastRegister = {};

// Returns nonzero to end the transfer: with s_stopAt at 3 it answers 0, 0, 1. A call without a
// result is counted too but leaves the saved copy alone.
int CountRegisters(ULONG_PTR, DWORD, const QvAudioHidDevTransferResult* result)
{
    ++s_registerCalls;
    if (result)
        s_lastRegister = *result;
    return s_registerCalls >= s_stopAt ? 1 : 0;
}

// Copies the text with its closing zero, so "KESHCOMP" takes 9 bytes. The memory is not enlarged,
// so the caller must pass an offset with enough room after it.
void PutText(std::vector<BYTE>& memory, DWORD at, const char* text)
{
    memcpy(&memory[at], text, strlen(text) + 1);
}

} // namespace

TEST(KeshCompanion, TheProbeTakesTheFirstAddressWhoseIdentityMatches)
{
    // Each bad value is tried on one register while the others keep the chip's defaults, so every
    // register is shown to matter by itself. 0x1000 is tested on both sides of its range, with 0
    // and 6. The last row shows that a wrong chip at 0x14 doesn't end the probe: it goes on to
    // 0x54.
    struct Row {
        const char* name;
        std::vector<BYTE> chips;
        DWORD badRegister;  // a register of the chip at 0x14 that answers out of range (0: none)
        BYTE badValue;
        BYTE found;         // 0: no companion
    } rows[] = {
        {"nobody", {}, 0, 0, 0},
        {"at 0x14", {0x14}, 0, 0, 0x14},
        {"at 0x54", {0x54}, 0, 0, 0x54},
        {"at both", {0x14, 0x54}, 0, 0, 0x14},
        {"0x1000 = 6", {0x14}, 0x1000, 6, 0},
        {"0x1000 = 0", {0x14}, 0x1000, 0, 0},
        {"0x1001 = 3", {0x14}, 0x1001, 3, 0},
        {"0x1002 = 4", {0x14}, 0x1002, 4, 0},
        {"0x1005 = 10", {0x14}, 0x1005, 10, 0},
        {"0x14 wrong, 0x54 right", {0x14, 0x54}, 0x1005, 0, 0x54},
    };
    for (const Row& row : rows) {
        KeshRig rig;
        for (BYTE address : row.chips)
            rig.AddCompanion(address);
        // Needs the chip at 0x14 to exist, so every row with a bad register lists that address,
        // and must come before Connect, which runs the probe.
        if (row.badRegister)
            rig.kesh->i2cBus[0x14]->registers[row.badRegister] = row.badValue;
        QvAudioHidDevKesh* device = rig.Connect();
        ASSERT_NE(nullptr, device) << row.name;
        EXPECT_EQ(row.found != 0, device->HasCompanion() != FALSE) << row.name;
        EXPECT_EQ(row.found, device->CompanionAddress()) << row.name;
        if (row.found)
            continue;
        EXPECT_EQ(QVS_DEVICE_NOT_FOUND, device->CompanionPatch(3, L"x.ptc", nullptr)) << row.name;
        // The patch is refused before 0x001, the streamer reset that opens a patch, so the device
        // is left undisturbed.
        EXPECT_TRUE(rig.Of(0x001).empty()) << row.name;
    }

    // The channels as the probe sets them up for the last address it tried.
    KeshRig rig;
    rig.AddCompanion(0x54);
    QvAudioHidDevKesh* device = rig.Connect();
    ASSERT_NE(nullptr, device);
    ASSERT_TRUE(device->HasCompanion());
    const std::vector<KeshCommandRecord> setups = rig.Of(0x008);
    // One setup for the configuration and 2 x 2 for the addresses, 0x14 before 0x54; the last two,
    // at index 3 and 4, therefore belong to 0x54.
    ASSERT_EQ(5u, setups.size());  // the configuration's probe, two channels for each address
    EXPECT_EQ((std::vector<DWORD>{0, 0, 2, 1, 0x54, 0, 2, 400000}), setups[3].params);
    EXPECT_EQ((std::vector<DWORD>{1, 0, 3, 0, 0x54, 0, 2, 400000}), setups[4].params);
}

TEST(KeshCompanion, TheRegisterWordFollowsTheChannelsWidth)
{
    // The same register and value are packed differently for each width. Width 1 puts the value
    // right after the register byte; width 2 sends the register's high byte first, so 0x1234
    // becomes 0x3412 in the word and the value follows in the third byte; width 3 keeps the
    // register as it is in the lower three bytes, with the value on top.
    struct Row {
        DWORD width;
        WORD reg;
        DWORD writeWord;
        DWORD readWord;
    } rows[] = {
        {1, 0x34, 0x0000AB34, 0x34},
        {2, 0x1234, 0x00AB3412, 0x3412},
        {3, 0x1234, 0xAB001234, 0x1234},
    };
    for (const Row& row : rows) {
        KeshRig rig;
        // 0x30 is neither of the two probed addresses, so the probe finds no companion and the
        // test sets up the channels itself.
        auto chip = rig.AddCompanion(0x30);
        QvAudioHidDevKesh* device = rig.Connect();
        ASSERT_NE(nullptr, device);
        for (DWORD channel = 0; channel < 2; ++channel) {
            // The two setups differ in the channel number and in the fourth word, which is 1 for
            // channel 0 and 0 for channel 1.
            const DWORD words[8] = {channel, 0, 2, channel == 0, 0x30, 0, row.width, 100000};
            EXPECT_EQ(QVS_OK, device->I2CChannelSetup(words));
        }
        rig.kesh->ClearCommands();
        ASSERT_EQ(QVS_OK, device->I2CWriteByte(0, row.reg, 0xAB)) << row.width;
        BYTE value = 0;
        ASSERT_EQ(QVS_OK, device->I2CReadByte(0, row.reg, &value)) << row.width;
        const std::vector<KeshCommandRecord> transfers = rig.Of(0x009);
        ASSERT_EQ(2u, transfers.size());
        // The first word tells the write, 1, from the read, 0.
        EXPECT_EQ((std::vector<DWORD>{1, 0, 1, row.writeWord}), transfers[0].params) << row.width;
        EXPECT_EQ((std::vector<DWORD>{0, 0, 1, row.readWord}), transfers[1].params) << row.width;
        // A write is 0x009 then 0x00A; a read sends the same pair and then 0x109 to fetch the
        // byte.
        EXPECT_EQ((std::vector<DWORD>{0x009, 0x00A, 0x009, 0x00A, 0x109}), rig.Ids()) << row.width;
        // The device found the same register both ways.
        ASSERT_EQ(2u, rig.kesh->I2CLog().size());
        EXPECT_EQ(rig.kesh->I2CLog()[0].reg, rig.kesh->I2CLog()[1].reg) << row.width;
        EXPECT_EQ(0xAB, value) << row.width;
    }
}

TEST(KeshCompanion, ChannelSettingsThatMakeNoSenseAreNotSent)
{
    // Each row spoils one word of an otherwise good setting. The setup still returns QVS_OK, so a
    // caller can't learn from the status that nothing was sent.
    const DWORD refused[][8] = {
        {2, 0, 2, 1, 0x30, 0, 2, 400000},  // channel
        {0, 0, 2, 1, 0x30, 2, 2, 400000},  // sixth word
        {0, 0, 2, 1, 0, 0, 2, 400000},     // address
        {0, 0, 2, 1, 0x30, 0, 0, 400000},  // width
        {0, 0, 2, 1, 0x30, 0, 4, 400000},
        {0, 0, 2, 1, 0x30, 0, 2, 0},       // speed
    };
    KeshRig rig;
    rig.AddCompanion(0x30);
    QvAudioHidDevKesh* device = rig.Connect();
    ASSERT_NE(nullptr, device);
    rig.kesh->ClearCommands();
    for (const auto& words : refused)
        EXPECT_EQ(QVS_OK, device->I2CChannelSetup(words));
    EXPECT_TRUE(rig.kesh->Commands().empty());
    BYTE value = 0;
    // With the settings above dropped and no companion found, the channel has no usable
    // configuration and the read is refused.
    EXPECT_EQ(QVS_INVALID_CONFIGURATION, device->I2CReadByte(0, 1, &value));
    // Values at the edge of what is accepted: sixth word 1, width 3 and speed 1, where 2, 4 and 0
    // were turned away.
    const DWORD good[8] = {0, 0, 2, 1, 0x30, 1, 3, 1};
    EXPECT_EQ(QVS_OK, device->I2CChannelSetup(good));
    EXPECT_EQ(1u, rig.Of(0x008).size());
    EXPECT_EQ(QVS_NULL_BUFFER, device->I2CRead(0, 1, nullptr, 1));
    EXPECT_EQ(QVS_ZERO_BUFFER_SIZE, device->I2CRead(0, 1, &value, 0));
    EXPECT_EQ(QVS_OK, device->I2CReadByte(0, 1, &value));

    // Without the tunnel nothing at all.
    KeshRig bare;
    // Has to be switched off before Connect; the device then offers no I2C interface at all.
    bare.kesh->i2cTunnel = false;
    QvAudioHidDevKesh* plain = bare.Connect();
    ASSERT_NE(nullptr, plain);
    EXPECT_EQ(nullptr, plain->QueryInterface(QV_IID_I2C));
    EXPECT_EQ(QVS_NOT_IMPLEMENTED, plain->I2CReadByte(0, 1, &value));
    EXPECT_FALSE(plain->HasCompanion());
}

TEST(KeshCompanion, RegisterIoReportsEachByteAndTheCallbackStopsIt)
{
    KeshRig rig;
    auto chip = rig.AddCompanion(0x14);
    QvAudioHidDevKesh* device = rig.Connect();
    ASSERT_NE(nullptr, device);
    ASSERT_TRUE(device->HasCompanion());
    s_registerCalls = 0;
    // Set before the callback is installed, as it reads this on its first call.
    s_stopAt = 3;
    device->SetTransferCallback(CountRegisters, 0);
    const BYTE bytes[5] = {1, 2, 3, 4, 5};
    // The callback runs after each byte is written, so the stop at the third call leaves 1, 2, 3
    // in 0x2000 to 0x2002 and nothing beyond.
    EXPECT_EQ(QVS_ABORTED, device->RegWriteBlock(0x2000, 5, bytes));
    EXPECT_EQ(3, s_registerCalls);
    EXPECT_EQ(3, chip->registers[0x2002]);
    // Asks with count because indexing the map would create the very entry that must be absent.
    EXPECT_EQ(0u, chip->registers.count(0x2003));
    EXPECT_EQ(1u, s_lastRegister.direction);
    EXPECT_EQ(1u, s_lastRegister.memoryType);
    // Each register is reported on its own: bytesDone is 1 at the third byte too, not a running
    // total.
    EXPECT_EQ(1u, s_lastRegister.bytesDone);
    EXPECT_EQ(0x2002u, s_lastRegister.lastFirstAddress);
    EXPECT_EQ(3, s_lastRegister.lastData[0]);

    s_registerCalls = 0;
    s_stopAt = 100;
    BYTE back[2] = {};
    // Reads back two of the bytes that the stopped write left behind, 2 and 3. Two calls stay far
    // below the stopping point of 100.
    EXPECT_EQ(QVS_OK, device->RegReadBlock(0x2001, 2, back));
    EXPECT_EQ(2, back[0]);
    EXPECT_EQ(3, back[1]);
    EXPECT_EQ(0u, s_lastRegister.direction);
    device->SetTransferCallback(nullptr, 0);
}

TEST(KeshCompanion, VersionsAndTextsComeFromTheCompanionWhenThereIsOne)
{
    KeshRig plainRig;
    plainRig.bench.port.interfaces[0].product = L"Sim Kesh Product";
    QvAudioHidDevKesh* plain = plainRig.Connect();
    ASSERT_NE(nullptr, plain);
    char text[64] = {};
    wchar_t wide[64] = {};
    EXPECT_EQ(QVS_OK, plain->DeviceGetFirmwareVersionString(text, sizeof(text)));
    EXPECT_STREQ("2.1.7.3", text);
    EXPECT_EQ(QVS_OK, plain->DeviceGetPatchVersionString(text, sizeof(text)));
    EXPECT_STREQ("00-00-00", text);
    EXPECT_EQ(QVS_OK, plain->DeviceGetDeviceString(text, sizeof(text)));
    EXPECT_STREQ("", text);
    EXPECT_EQ(QVS_OK, plain->DeviceGetProductString(wide, 64));
    EXPECT_STREQ(L"Sim Kesh Product", wide);
    EXPECT_EQ(QVS_OK, plain->DeviceGetChipCodeString(text, 13));
    EXPECT_STREQ("QVKesx", text);
    // The chip code asks for a buffer of at least 13 characters, although the text here needs only
    // 7 with its zero.
    EXPECT_EQ(QVS_BUFFER_TOO_SMALL, plain->DeviceGetChipCodeString(text, 12));
    DWORD number = 0;
    EXPECT_EQ(QVS_OK, plain->DeviceGetChipNumber(&number));
    EXPECT_EQ(QV_KESH_MODEL_NUMBER, number);

    KeshRig rig;
    auto chip = rig.AddCompanion(0x14);
    // The version text takes its first number from 0x1002 and its second from 0x1001, giving 5.2.
    // Both values must also pass the probe, or the companion would not be found.
    chip->registers[0x1002] = 5;
    chip->registers[0x1001] = 2;
    // The patch version is made of these three registers, each shown as two hex digits: 12-34-AB.
    chip->registers[5508] = 0x12;
    chip->registers[5509] = 0x34;
    chip->registers[5510] = 0xAB;
    // Bytes 32 and 33 hold the text's offset, low byte first: 0x00 and 0x02 make 0x0200, where the
    // name is placed below. The device string is that name with ".ptc" added.
    chip->Eeprom()[32] = 0x00;
    chip->Eeprom()[33] = 0x02;
    PutText(chip->Eeprom(), 0x200, "KESHCOMP");
    // The product string comes back without the trailing " 0123".
    PutText(chip->Eeprom(), 0x14 + 46, "Sim Audio Device 0123");
    QvAudioHidDevKesh* device = rig.Connect();
    ASSERT_NE(nullptr, device);
    EXPECT_EQ(QVS_OK, device->DeviceGetFirmwareVersionString(text, sizeof(text)));
    EXPECT_STREQ("5.2.0.0", text);
    EXPECT_EQ(QVS_OK, device->DeviceGetPatchVersionString(text, sizeof(text)));
    EXPECT_STREQ("12-34-AB", text);
    EXPECT_EQ(QVS_OK, device->DeviceGetDeviceString(text, sizeof(text)));
    EXPECT_STREQ("KESHCOMP.ptc", text);
    EXPECT_EQ(QVS_OK, device->DeviceGetProductString(wide, 64));
    EXPECT_STREQ(L"Sim Audio Device", wide);
}

TEST(KeshCompanion, ChipVersionAndVersionTextFollowTheFirmwaresFirstNumber)
{
    struct Row {
        DWORD first;
        DWORD chipVersion;
        const char* text;
    } rows[] = {{1, 0xA0, "1.0.0.0"}, {2, 0xB0, "2.0.0.0"}, {3, 0xA0, "2.0.0.0"}, {4, 0, "2.0.0.0"}};
    for (const Row& row : rows) {
        KeshRig rig;
        rig.kesh->firmwareVersion[0] = row.first;
        QvAudioHidDevKesh* device = rig.Connect();
        ASSERT_NE(nullptr, device);
        DWORD version = 99;
        EXPECT_EQ(QVS_OK, device->DeviceGetChipVersion(&version));
        EXPECT_EQ(row.chipVersion, version) << row.first;
        char text[32] = {};
        EXPECT_EQ(QVS_OK, device->DeviceGetFirmwareVersionText(text, sizeof(text)));
        EXPECT_STREQ(row.text, text) << row.first;
    }
}

TEST(KeshCompanion, ThePatchFillsTheCompanionsMemory)
{
    KeshRig rig;
    auto chip = rig.AddCompanion(0x54);
    QvAudioHidDevKesh* device = rig.Connect();
    ASSERT_NE(nullptr, device);
    // Neither length is a round number, and the gap between the two blocks shows that each goes to
    // its own address.
    std::vector<BYTE> first(40), second(300);
    for (size_t i = 0; i < first.size(); ++i)
        first[i] = (BYTE)(0x40 + i);
    // The pattern repeats only after 256 bytes, so a piece written to a wrong place shows up in
    // the comparison.
    for (size_t i = 0; i < second.size(); ++i)
        second[i] = (BYTE)(i * 3 + 1);
    TempTextFile file(L"kesh_companion.ptc", S37Image({{0x100, first}, {0x300, second}}));

    // The file is good, so the refusal is for the first argument alone; 3 is the value accepted
    // below.
    EXPECT_EQ(QVS_INVALID_OPERATION, device->CompanionPatch(0, file.Path(), nullptr));
    EXPECT_EQ(QVS_INVALID_PATCH_FILE, device->CompanionPatch(3, nullptr, nullptr));
    rig.kesh->ClearCommands();
    QvAudioHidDevTransferResult result = {};
    result.recordSize = sizeof(result);
    ASSERT_EQ(QVS_OK, device->CompanionPatch(3, file.Path(), &result));
    // Guards the index below, which would be out of bounds if no command had been sent.
    ASSERT_FALSE(rig.Ids().empty());
    EXPECT_EQ(0x001u, rig.Ids()[0]);  // the streamer is reset first
    const std::vector<BYTE>& memory = chip->Eeprom();
    // 40 bytes from 0x100 end before 0x128, and 300 from 0x300 end before 0x42C.
    EXPECT_EQ(first, std::vector<BYTE>(memory.begin() + 0x100, memory.begin() + 0x128));
    EXPECT_EQ(second, std::vector<BYTE>(memory.begin() + 0x300, memory.begin() + 0x42C));
    // The byte just after each block still holds 0xFF, so nothing was written past the end.
    EXPECT_EQ(0xFF, memory[0x128]);
    EXPECT_EQ(0xFF, memory[0x42C]);
    // 40 + 300 bytes: the count runs over both blocks.
    EXPECT_EQ(340u, result.bytesDone);
}
