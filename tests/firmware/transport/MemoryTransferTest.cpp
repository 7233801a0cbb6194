// The transfer engine over the simulated codec: the reports it sends, byte for byte, worked out by
// hand from the report layouts; argument checks in order; fill, short buffer, end limit; the
// result record; a callback stop; the device mutex.
#include "firmware/families/QvAudioHidDevFamilies.h"
#include "testbed/codecsim/CodecBench.h"

#include <gtest/gtest.h>

#include <string.h>
#include <thread>

using namespace codecsim;

namespace {

// Keeps the log's order and drops the reports that are not output, so the tests compare just what
// the engine sent.
std::vector<std::vector<BYTE>> OutputReports(const SimCodec& codec)
{
    std::vector<std::vector<BYTE>> reports;
    for (const LoggedReport& report : codec.Log())
        if (report.output)
            reports.push_back(report.bytes);
    return reports;
}

// The report's first bytes as given, zeros after them, at the codec's report length.
std::vector<BYTE> Report(const SimCodec& codec, std::initializer_list<BYTE> start)
{
    std::vector<BYTE> bytes(start);
    bytes.resize(codec.OutputLength(), 0);
    return bytes;
}

} // namespace

TEST(MemoryTransfer, ReportsLaidOutByHeaderFormatCommandBitsAndChecksum)
{
    // In the reports with id 4, byte 1 is the command, byte 2 the count and bytes 3 and 4 the
    // address. Command 0x60 is the write bit 0x40 with 0x20 for EEPROM, and the read-back of a
    // verified write has 0x20 alone. An address above 64 KB puts its bit 16 into the command:
    // 0x10005 gives 0x30 and the address bytes 00 05.
    const struct {
        const char* name;
        int type;
        DWORD direction, memoryType, options, address;
        // Its size is also the transfer's count. For a read the byte is just room for the answer.
        std::vector<BYTE> data;
        // The reports with id 8 end in a checksum that brings the sum of the bytes after the id to
        // 0xFC, modulo 256: 0x21 + 0x23 = 0x44, and 0xFC - 0x44 = 0xB8. With a 13-bit address the
        // high five bits share the command byte, so a register write to 0x1A02 starts 0x80 | 0x1A
        // = 0x9A, then 0x02.
        std::vector<std::initializer_list<BYTE>> reports;
    } rows[] = {
        {"counted header, EEPROM write", 1, 1, 0, 0, 0x0123, {0xAA, 0xBB}, {{0x04, 0x60, 0x02, 0x01, 0x23, 0xAA, 0xBB}}},
        {"counted header above 64 KB, EEPROM read", 1, 0, 0, 0, 0x10005, {0}, {{0x04, 0x30, 0x01, 0x00, 0x05}}},
        {"verified write reads back with the write bit cleared", 1, 1, 0, 0x10, 0x0123, {0xAA, 0xBB},
         {{0x04, 0x60, 0x02, 0x01, 0x23, 0xAA, 0xBB}, {0x04, 0x20, 0x02, 0x01, 0x23, 0xAA, 0xBB}}},
        {"option bits instead of an address", 1, 1, 3, 0x06, 0x0010, {0x11, 0x22}, {{0x04, 0xD8, 0x00, 0x00, 0x11, 0x22}}},
        {"OTP bit of the later chips", 7, 1, 5, 0, 0x0010, {0x77}, {{0x04, 0x48, 0x01, 0x00, 0x10, 0x77}}},
        {"13-bit address with checksum, EEPROM read", 0, 0, 0, 0, 0x0123, {0}, {{0x08, 0x21, 0x23, 0x00, 0x00, 0xB8}}},
        {"13-bit address with checksum, register write", 0, 1, 1, 0, 0x1A02, {0x5A}, {{0x08, 0x9A, 0x02, 0x00, 0x5A, 0x06}}},
        {"space 3 of the short reports", 3, 1, 3, 0, 0x0005, {0x11, 0x22}, {{0x08, 0xC0, 0x05, 0x11, 0x22, 0x04}}},
    };
    for (const auto& row : rows) {
        CodecBench bench(row.type);
        IQvAudioHidDev* device = bench.Connect();
        ASSERT_NE(nullptr, device) << row.name;
        // Drops whatever connecting has logged, so the comparison starts at the transfer.
        bench.codec->ClearLog();
        std::vector<BYTE> data = row.data;
        EXPECT_EQ(QVS_OK, device->MemoryTransfer(row.direction, row.memoryType, row.options, row.address,
                                                 (DWORD)data.size(), data.data(), (DWORD)data.size(), nullptr))
            << row.name;
        std::vector<std::vector<BYTE>> expected;
        for (const auto& report : row.reports)
            expected.push_back(Report(*bench.codec, report));
        EXPECT_EQ(expected, OutputReports(*bench.codec)) << row.name;
    }
}

TEST(MemoryTransfer, ArgumentChecksInOrder)
{
    CodecBench bench(1);
    IQvAudioHidDev* device = bench.Connect();
    ASSERT_NE(nullptr, device);
    BYTE buffer[4] = {};
    // Most rows also break a later rule, so the status shows which check comes first: direction 2
    // comes with the bad memory type 9, and the null buffer with size 0. The end limit is 0xFFFF:
    // from 0x27FF, 0xD801 bytes end exactly there and 0xD802 go one past it.
    const struct {
        const char* name;
        DWORD direction, memoryType, address, count;
        BYTE* buffer;
        DWORD size;
        QvAudioHidDevStatus status;
    } rows[] = {
        {"direction", 2, 9, 0, 0, nullptr, 0, QVS_INVALID_OPERATION},
        {"memory type", 0, 6, 0, 0, nullptr, 0, QVS_INVALID_MEMORY_TYPE},
        {"write to a read-only row", 1, 2, 0x3000, 0, nullptr, 0, QVS_INVALID_MEMORY_ACCESS},
        {"start past the row", 0, 1, 0x2800, 0, nullptr, 0, QVS_INVALID_MEMORY_ADDRESS},
        {"no bytes", 0, 1, 0x27FF, 0, nullptr, 0, QVS_INVALID_MEMORY_ACCESS},
        {"one byte past the end limit", 0, 1, 0x27FF, 0xD802, nullptr, 0, QVS_INVALID_MEMORY_ADDRESS},
        {"null buffer", 0, 1, 0x27FF, 0xD801, nullptr, 0, QVS_NULL_BUFFER},
        {"zero buffer size", 0, 1, 0x27FF, 0xD801, buffer, 0, QVS_ZERO_BUFFER_SIZE},
    };
    for (const auto& row : rows)
        EXPECT_EQ(row.status, device->MemoryTransfer(row.direction, row.memoryType, 0, row.address, row.count,
                                                     row.buffer, row.size, nullptr))
            << row.name;

    // A register transfer may start at the row's last address and run to the end limit.
    bench.codec->registers[0xFFFF] = 0x42;
    // The last element is address 0x27FF + 0xD800 = 0xFFFF, where the 0x42 was put.
    std::vector<BYTE> whole(0xD801);
    EXPECT_EQ(QVS_OK, device->RegisterRead(0x27FF, 0xD801, whole.data(), (DWORD)whole.size(), nullptr));
    EXPECT_EQ(0x42, whole.back());
}

TEST(MemoryTransfer, DeviceWithoutMemoryMap)
{
    FakeHidSystem system;
    SimHidPort port;
    SimInterface kesh;
    kesh.path = L"\\\\?\\hid#kesh";
    kesh.caps.usagePage = 0x0C;
    kesh.caps.usage = 1;
    kesh.caps.inputLength = 62;
    kesh.caps.outputLength = 62;
    kesh.signature = L"BRIX";
    port.AddInterface(kesh);
    QvAudioHidDevConnector connector;
    IQvAudioHidDev* device = connector.Connect(QV_TYPE_ANY, 0, 0, nullptr);
    ASSERT_NE(nullptr, device);
    BYTE byte = 0;
    // Direction, count and buffer are all in order here, so the refusal comes from the device
    // having no memory map.
    EXPECT_EQ(QVS_INVALID_OPERATION, device->MemoryTransfer(0, 0, 0, 0, 1, &byte, 1, nullptr));
    EXPECT_FALSE(device->IsMemoryWritable(0));
    device->Release();
    device->Release();
}

TEST(MemoryTransfer, FillRepeatsTheByteAndReadStopsAtTheBuffer)
{
    CodecBench bench(1);
    IQvAudioHidDev* device = bench.Connect();
    ASSERT_NE(nullptr, device);
    bench.codec->ClearLog();
    // 100 bytes from 0x100 end at 0x163, so 0x164 must stay 0. At 32 bytes a report they go out as
    // 32 + 32 + 32 + 4, four reports.
    ASSERT_EQ(QVS_OK, device->MemoryFill(QV_MEMORY_REGISTER, 0x100, 100, 0x5C));
    EXPECT_EQ(std::vector<BYTE>(100, 0x5C),
              std::vector<BYTE>(bench.codec->registers.begin() + 0x100, bench.codec->registers.begin() + 0x164));
    EXPECT_EQ(0, bench.codec->registers[0x164]);
    EXPECT_EQ(4u, OutputReports(*bench.codec).size());

    BYTE small[4] = {};
    QvAudioHidDevTransferResult result = {};
    result.recordSize = sizeof(result);
    // Ten bytes are asked for with room for four. The read is cut to the buffer and still
    // succeeds, and requestedLength gives the cut length, not 10.
    ASSERT_EQ(QVS_OK, device->RegisterRead(0x100, 10, small, sizeof(small), &result));
    EXPECT_EQ(4u, result.bytesDone);
    EXPECT_EQ(4u, result.requestedLength);
}

TEST(MemoryTransfer, ResultRecordOfAVerifiedWrite)
{
    CodecBench bench(1);
    IQvAudioHidDev* device = bench.Connect();
    ASSERT_NE(nullptr, device);
    // The second report's read-back answers every byte inverted.
    bench.codec->AddFault({FaultKind::WrongReadBack, bench.codec->ReportsStarted() + 4,
                           bench.codec->ReportsStarted() + 4, 0});
    BYTE data[40];
    for (int i = 0; i < 40; ++i)
        data[i] = (BYTE)(0x80 + i);
    QvAudioHidDevTransferResult result;
    // Filled with 0xEE so that the fields expected to be 0 prove they were written. recordSize is
    // set after the fill, which would overwrite it.
    memset(&result, 0xEE, sizeof(result));
    result.recordSize = sizeof(result);
    // The 40 bytes go as 32 + 8, each part a write and then its read-back, so the fourth report
    // started is the read-back of the last 8. Differing bytes do not fail the call: it returns
    // QVS_OK and the record counts them.
    ASSERT_EQ(QVS_OK, device->MemoryWrite(QV_MEMORY_EEPROM, QV_OPTION_VERIFY, 0x100, 40, data, 40, &result));
    EXPECT_EQ(1u, result.direction);
    EXPECT_EQ(0u, result.memoryType);
    EXPECT_EQ(40u, result.requestedLength);
    EXPECT_EQ(40u, result.bytesDone);
    EXPECT_EQ(0u, result.bytesRemaining);
    EXPECT_EQ(8u, result.TotalNumberOfFailedBytes);
    EXPECT_EQ(8u, result.differingBytes);
    EXPECT_EQ(8u, result.lastReportBytes);
    // The first address is that of the whole transfer, not 0x120 where the last report began. The
    // last is 0x100 + 39 = 0x127.
    EXPECT_EQ(0x100u, result.lastFirstAddress);
    EXPECT_EQ(0x127u, result.lastLastAddress);
    EXPECT_EQ(1u, result.IsVerificationDone);
    EXPECT_EQ(0, memcmp(result.lastData, data + 32, 8));
    // The differences are indexed within the last report, so entry 7 is byte 32 + 7 = 39: written
    // 0x80 + 39 = 0xA7, read inverted as 0x58.
    EXPECT_EQ(1u, result.differences[7].differs);
    EXPECT_EQ(0x127u, result.differences[7].address);
    EXPECT_EQ(0xA7, result.differences[7].written);
    EXPECT_EQ(0x58, result.differences[7].read);
    // The memory took the bytes all the same.
    EXPECT_EQ(0xA7, bench.codec->eeprom[0x127]);

    // A caller's smaller record gets only its own size.
    QvAudioHidDevTransferResult small;
    memset(&small, 0xEE, sizeof(small));
    // The fields checked up to IsVerificationDone lie within 56 bytes. lastData lies beyond them
    // and keeps its 0xEE.
    small.recordSize = 56;
    ASSERT_EQ(QVS_OK, device->EepromRead(0x100, 4, data, 40, &small));
    EXPECT_EQ(4u, small.bytesDone);
    EXPECT_EQ(0u, small.IsVerificationDone);
    EXPECT_EQ(0xEE, small.lastData[0]);
}

namespace {
struct Stopper {
    int calls = 0;
    static int Callback(ULONG_PTR user, DWORD, const QvAudioHidDevTransferResult*)
    {
        // Any result but 0 stops the transfer, here at the second call. The user value carries the
        // object's address.
        return ++reinterpret_cast<Stopper*>(user)->calls == 2;
    }
};
} // namespace

TEST(MemoryTransfer, CallbackStopsTheTransfer)
{
    CodecBench bench(1);
    IQvAudioHidDev* device = bench.Connect();
    ASSERT_NE(nullptr, device);
    Stopper stopper;
    device->SetTransferCallback(Stopper::Callback, (ULONG_PTR)&stopper);
    EXPECT_EQ(QVS_ABORTED, device->MemoryFill(QV_MEMORY_REGISTER, 0x200, 100, 0x33));
    EXPECT_EQ(2, stopper.calls);
    // The callback comes after a report's bytes are written, so two reports of 32 have landed and
    // the third is never sent.
    EXPECT_EQ(0x33, bench.codec->registers[0x200 + 63]);
    EXPECT_EQ(0, bench.codec->registers[0x200 + 64]);
    // Setting a callback returns the one before it.
    EXPECT_EQ(Stopper::Callback, device->SetTransferCallback(nullptr, 0));
}

TEST(MemoryTransfer, MutexHeldElsewhereTimesOut)
{
    CodecBench bench(1);
    IQvAudioHidDev* device = bench.Connect();
    ASSERT_NE(nullptr, device);
    QvAudioHidDevInfo info = {};
    device->DeviceGetInfo(&info);
    HANDLE taken = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // A mutex belongs to a thread and lets its owner in again, so the test's own thread could not
    // block itself by taking it. The same thread must also release it.
    std::thread holder([&] {
        WaitForSingleObject(info.hMutex, INFINITE);
        SetEvent(taken);
        WaitForSingleObject(done, INFINITE);
        ReleaseMutex(info.hMutex);
    });
    WaitForSingleObject(taken, INFINITE);
    bench.codec->ClearLog();
    BYTE byte = 0;
    EXPECT_EQ(QVS_SYSTEM_ERROR, device->RegisterReadByte(0x10, &byte));
    // The timeout comes before any report is sent.
    EXPECT_TRUE(bench.codec->Log().empty());
    EXPECT_EQ((DWORD)QV_DEVICE_MUTEX_WAIT_MS, bench.system.LongestWaitMs());
    SetEvent(done);
    // Joined before the next read, so the mutex is free by then.
    holder.join();
    EXPECT_EQ(QVS_OK, device->RegisterReadByte(0x10, &byte));
    CloseHandle(taken);
    CloseHandle(done);
}

namespace {
struct SecondTransfer {
    IQvAudioHidDev* device;
    std::thread* thread;
    static int Callback(ULONG_PTR user, DWORD done, const QvAudioHidDevTransferResult*)
    {
        auto* self = reinterpret_cast<SecondTransfer*>(user);
        // 32 bytes done means the first report of the fill, with 39 to come. The joinable check
        // keeps a running thread from being assigned over, which would end the process.
        if (done == 32 && !self->thread->joinable())
            *self->thread = std::thread([device = self->device] { device->RegisterWriteByte(0x900, 0x99); });
        return 0;
    }
};
} // namespace

TEST(MemoryTransfer, SecondThreadWaitsForTheWholeTransfer)
{
    CodecBench bench(1);
    IQvAudioHidDev* device = bench.Connect();
    ASSERT_NE(nullptr, device);
    // Real waits: the second transfer must block on the mutex until the first has ended.
    const HID_SYSTEM_TABLE* fake = SetHidSystem(nullptr);
    std::thread second;
    SecondTransfer hook{device, &second};
    device->SetTransferCallback(SecondTransfer::Callback, (ULONG_PTR)&hook);
    bench.codec->ClearLog();
    // 40 full reports cover 0x400 to 0x8FF, so the fill never touches 0x900. With the second
    // thread's single byte that makes 41.
    EXPECT_EQ(QVS_OK, device->MemoryFill(QV_MEMORY_REGISTER, 0x400, 32 * 40, 0x11));
    ASSERT_TRUE(second.joinable());
    second.join();
    // Put back only after the join, so that both transfers run with real waits.
    SetHidSystem(fake);
    std::vector<std::vector<BYTE>> reports = OutputReports(*bench.codec);
    ASSERT_EQ(41u, reports.size());
    // The lone byte to 0x900 is the last report.
    EXPECT_EQ(0x09, reports.back()[3]);
    EXPECT_EQ(0x00, reports.back()[4]);
    EXPECT_EQ(0x99, bench.codec->registers[0x900]);
}
