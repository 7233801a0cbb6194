// The Tarn's boot patch: loaded, proven to run, awaited; refused when the RAM does not hold what
// was written, when the program does not run, or when it never says it is ready.
#include "firmware/families/QvAudioHidDevFamilies.h"
#include "testbed/codecsim/CodecBench.h"

#include <gtest/gtest.h>

using namespace codecsim;

TEST(TarnBootPatch, MakesTheEepromWritable)
{
    struct Row {
        const char* what;
        bool runs;
        DWORD readyAfter;
        DWORD readBackFault;  // 0: none, else the report (after connecting) whose read-back is wrong
        QvAudioHidDevStatus status;
    } rows[] = {
        {"ready at once", true, 0, 0, QVS_OK},
        {"ready after three polls", true, 3, 0, QVS_OK},
        {"ready at the last poll", true, 99, 0, QVS_OK},
        {"never ready", true, FOREVER, 0, QVS_NOT_PATCHABLE},
        {"ready too late", true, 100, 0, QVS_NOT_PATCHABLE},
        {"does not run", false, 0, 0, QVS_NOT_PATCHABLE},
        {"RAM reads back wrong", true, 0, 200, QVS_NOT_PATCHABLE},
    };
    for (const Row& row : rows) {
        CodecBench bench(0, 5);
        SimCodec& codec = *bench.codec;
        codec.bootPatchRuns = row.runs;
        codec.bootReadyAfterPolls = row.readyAfter;
        IQvAudioHidDev* device = bench.Connect();
        ASSERT_NE(nullptr, device);
        EXPECT_FALSE(device->IsMemoryWritable(0));
        if (row.readBackFault)
            codec.AddFault({FaultKind::WrongReadBack, codec.ReportsStarted() + row.readBackFault,
                            codec.ReportsStarted() + row.readBackFault, 0});
        const LONG sleepsBefore = bench.system.Sleeps();
        EXPECT_EQ(row.status, device->EepromPrepareForPatch()) << row.what;
        EXPECT_EQ(row.status == QVS_OK, device->IsMemoryWritable(0) != FALSE) << row.what;
        EXPECT_EQ(row.status == QVS_OK, device->DeviceCanReset() != FALSE) << row.what;
        if (row.readyAfter == FOREVER) {
            EXPECT_EQ(100, bench.system.Sleeps() - sleepsBefore);
        }
        if (row.status != QVS_OK)
            continue;
        EXPECT_EQ(8192, device->EepromGetSize()) << row.what;
        EXPECT_EQ(1, device->GetRegisterTableEntry(QV_REG_EEPROM_DETECTED));
        EXPECT_EQ(1, device->GetRegisterTableEntry(QV_REG_EEPROM_VALID));
        // Writable now: a byte reaches the EEPROM, and the patch is not loaded a second time.
        const BYTE value = 0x5A;
        EXPECT_EQ(QVS_OK, device->EepromWrite(0x100, 1, &value, 1, nullptr));
        EXPECT_EQ(0x5A, codec.eeprom[0x100]);
        const DWORD reports = codec.ReportsStarted();
        EXPECT_EQ(QVS_OK, device->EepromPrepareForPatch());
        EXPECT_EQ(reports, codec.ReportsStarted());
        // The reset sets bit 7 of the chip's control byte.
        EXPECT_EQ(QVS_OK, device->DeviceReset());
        EXPECT_EQ(0x80, codec.registers[0x1671] & 0x80);
    }
}

TEST(TarnBootPatch, SizeCodeFromTheReadyMarker)
{
    struct Row {
        BYTE code;
        LONGLONG size;
    } rows[] = {{5, 8192}, {1, 512}, {0xFF, -1}};
    for (const Row& row : rows) {
        CodecBench bench(0, 5);
        bench.codec->bootSizeCode = row.code;
        IQvAudioHidDev* device = bench.Connect();
        ASSERT_NE(nullptr, device);
        ASSERT_EQ(QVS_OK, device->EepromPrepareForPatch());
        EXPECT_EQ(row.size, device->EepromGetSize()) << (int)row.code;
    }
}
