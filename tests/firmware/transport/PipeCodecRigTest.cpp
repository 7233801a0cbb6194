// The main report rows again through the Win32 port's real overlapped I/O, on named pipes served
// by a simulated codec: answered reads and writes, a verified write, a reply that never comes
// (time-out and cancel), other reports before the reply.
#include "firmware/families/QvAudioHidDevFamilies.h"
#include "testbed/codecsim/PipeCodecRig.h"

#include <gtest/gtest.h>

using namespace codecsim;

TEST(PipeCodecRig, MainRowsThroughOverlappedPipes)
{
    const struct {
        const char* name;
        FaultKind kind;
        DWORD param;
        bool faulted;
        QvAudioHidDevStatus status;
    } rows[] = {
        {"answered", FaultKind::NoReply, 0, false, QVS_OK},
        {"no reply", FaultKind::NoReply, 0, true, QVS_READ_ERROR},
        {"other reports first", FaultKind::ForeignIds, 3, true, QVS_OK},
        {"reply without its data", FaultKind::ShortReply, 1, true, QVS_READ_ERROR},
    };
    for (const auto& row : rows) {
        auto codec = std::make_shared<SimCodec>(1);
        codec->ValidEeprom(1);
        codec->registers[0x40] = 0x6D;
        PipeCodecRig rig(codec);
        QvAudioHidDevInfo channel = rig.Channel();
        ASSERT_TRUE(rig.Served()) << row.name;
        QvAudioHidDevice* device = QvAudioHidDevCreate(1, 0, &channel);
        ASSERT_NE(nullptr, device) << row.name;
        EXPECT_EQ(512, device->EepromGetSize()) << row.name;
        if (row.faulted)
            codec->AddFault({row.kind, codec->ReportsStarted() + 1, codec->ReportsStarted() + 1, row.param});
        BYTE value = 0;
        EXPECT_EQ(row.status, device->RegisterReadByte(0x40, &value)) << row.name;
        if (row.status == QVS_OK) {
            EXPECT_EQ(0x6D, value) << row.name;
        }

        // After whatever happened, the channel still carries a verified write.
        BYTE data[3] = {0x31, 0x32, 0x33};
        QvAudioHidDevTransferResult result = {};
        result.recordSize = sizeof(result);
        EXPECT_EQ(QVS_OK, device->MemoryWrite(QV_MEMORY_EEPROM, QV_OPTION_VERIFY, 0x80, 3, data, 3, &result))
            << row.name;
        EXPECT_EQ(1u, result.IsVerificationDone) << row.name;
        EXPECT_EQ(0u, result.TotalNumberOfFailedBytes) << row.name;
        EXPECT_EQ(0x33, codec->eeprom[0x82]) << row.name;
        EXPECT_EQ(0, device->Release()) << row.name;
    }
}
