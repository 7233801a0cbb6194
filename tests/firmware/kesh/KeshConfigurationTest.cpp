// The Kesh's configuration: which probes answered decides the interfaces it offers, whether it
// can read memory and reset, and what it says of its flash.
#include "tests/firmware/kesh/KeshFixture.h"

using namespace codecsim;

TEST(KeshConfiguration, TheProbesDecideTheInterfacesAndAbilities)
{
    struct Row {
        const char* name;
        bool i2c;
        bool spi;
        bool memory;
    } rows[] = {
        {"nothing answers", false, false, false},
        {"I2C only", true, false, false},
        {"flash only", false, true, false},
        {"all", true, true, true},
        {"memory read only", false, false, true},
    };
    for (const Row& row : rows) {
        KeshRig rig;
        rig.kesh->i2cTunnel = row.i2c;
        rig.kesh->spiFlash = row.spi;
        if (row.memory)
            rig.kesh->memoryDwords[260370] = 0x1234;
        QvAudioHidDevKesh* device = rig.Connect();
        ASSERT_NE(nullptr, device) << row.name;
        EXPECT_EQ(row.i2c, device->I2CPresent() != FALSE) << row.name;
        EXPECT_EQ(row.spi, device->SpiPresent() != FALSE) << row.name;
        EXPECT_EQ(row.memory, device->MemoryReadCapable() != FALSE) << row.name;
        EXPECT_EQ(row.memory, device->QvAudioHidDevice::DeviceCanReset() != FALSE) << row.name;
        EXPECT_EQ(row.spi, device->IsMemoryWritable(0) != FALSE) << row.name;
        EXPECT_FALSE(device->IsMemoryWritable(1)) << row.name;
        EXPECT_EQ(1, device->GetRegisterTableEntry(39)) << row.name;
        // No flash answers behind the probe: its size stays unknown.
        EXPECT_EQ(-1, device->EepromGetSize()) << row.name;

        struct Interface {
            const char* name;
            bool offered;
        } interfaces[] = {
            {"IQvAudioHidDev", true}, {"IQvAudioHidDevIO", true}, {"iqvaudiohiddevsendcmd", true},
            {"IQvAudioHidDevI2C", row.i2c}, {"IQvAudioHidDevSpimem", row.spi}, {"IQvAudioHidDevSfs", row.spi},
            {"IQvDevRegIO", false}, {"IQvAudioHidDevNone", false},
        };
        for (const Interface& item : interfaces) {
            IQvAudioBase* found = static_cast<IQvAudioBase*>(device->QueryInterface(item.name));
            EXPECT_EQ(item.offered, found != nullptr) << row.name << " " << item.name;
            if (found)
                found->Release();
        }
        // The probes as the device read them: the I2C and the flash probe without parameters, then
        // the memory read at its address. Between them a flash that answered its probe is asked
        // for its size (this device has no flash behind the probe: the tunnel never opens).
        const std::vector<KeshCommandRecord> commands = rig.kesh->Commands();
        ASSERT_GE(commands.size(), 3u) << row.name;
        EXPECT_EQ(0x008u, commands[0].id);
        EXPECT_TRUE(commands[0].params.empty());
        EXPECT_EQ(0x00Cu, commands[1].id);
        EXPECT_TRUE(commands[1].params.empty());
        EXPECT_EQ(0x106u, commands.back().id);
        EXPECT_EQ((std::vector<DWORD>{1, 260370, 0, 0}), commands.back().params);
        for (size_t i = 2; i + 1 < commands.size(); ++i) {
            EXPECT_TRUE(row.spi) << row.name;
            EXPECT_EQ(0x00Cu, commands[i].id) << row.name;
            EXPECT_EQ(5u, commands[i].params.size()) << row.name;
        }
    }
}

TEST(KeshConfiguration, ResetCommandsAndAFlashThatNeverOpens)
{
    KeshRig rig;
    rig.kesh->spiFlash = true;
    QvAudioHidDevKesh* device = rig.Connect();
    ASSERT_NE(nullptr, device);
    EXPECT_TRUE(device->DeviceCanReset());
    rig.kesh->canReset = false;
    EXPECT_FALSE(device->DeviceCanReset());
    rig.kesh->ClearCommands();
    BYTE buffer[16] = {};
    // The probe answered but no tunnel opens: the flash operations fail after the open alone.
    EXPECT_EQ(QVS_BRIX_COMMAND_ERROR, device->EepromRead(0, 16, buffer, 16, nullptr));
    EXPECT_EQ(QVS_BRIX_COMMAND_ERROR, device->EepromWrite(0, 16, buffer, 16, nullptr));
    EXPECT_EQ(QVS_BRIX_INVALID_FILE_INDEX, device->SfsClose(0));
    EXPECT_EQ(QVS_NOT_IMPLEMENTED, device->SfsReserved1());
    for (const KeshCommandRecord& command : rig.kesh->Commands())
        EXPECT_EQ(0x00Cu, command.id);
    DWORD value = 0;
    EXPECT_EQ(QVS_INVALID_MEMORY_TYPE, device->MemoryReadDword(2, 0, &value));
    EXPECT_EQ(QVS_NULL_BUFFER, device->MemoryReadDword(1, 0, nullptr));
    EXPECT_EQ(QVS_BRIX_COMMAND_ERROR, device->MemoryReadDword(1, 0x500, &value));
}
