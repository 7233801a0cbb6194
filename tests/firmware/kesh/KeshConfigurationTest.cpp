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
        // The flash's size comes from its id, which nothing reads yet.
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
        // the memory read at its address.
        const std::vector<KeshCommandRecord> commands = rig.kesh->Commands();
        ASSERT_EQ(3u, commands.size()) << row.name;
        EXPECT_EQ(0x008u, commands[0].id);
        EXPECT_TRUE(commands[0].params.empty());
        EXPECT_EQ(0x00Cu, commands[1].id);
        EXPECT_TRUE(commands[1].params.empty());
        EXPECT_EQ(0x106u, commands[2].id);
        EXPECT_EQ((std::vector<DWORD>{1, 260370, 0, 0}), commands[2].params);
    }
}

TEST(KeshConfiguration, ResetCommandsAndTheFlashOperationsNotYetBuilt)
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
    // The flash operations report that they did nothing, and send nothing.
    EXPECT_EQ(QVS_INVALID_OPERATION, device->EepromRead(0, 16, buffer, 16, nullptr));
    EXPECT_EQ(QVS_INVALID_OPERATION, device->EepromWrite(0, 16, buffer, 16, nullptr));
    EXPECT_EQ(QVS_INVALID_OPERATION, device->SfsClose(0));
    EXPECT_EQ(QVS_NOT_IMPLEMENTED, device->SfsReserved1());
    EXPECT_TRUE(rig.kesh->Commands().empty());
    DWORD value = 0;
    EXPECT_EQ(QVS_INVALID_MEMORY_TYPE, device->MemoryReadDword(2, 0, &value));
    EXPECT_EQ(QVS_NULL_BUFFER, device->MemoryReadDword(1, 0, nullptr));
    EXPECT_EQ(QVS_BRIX_COMMAND_ERROR, device->MemoryReadDword(1, 0x500, &value));
}
