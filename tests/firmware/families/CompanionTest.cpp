// The Velm branch's reach beyond its own chip: I2C transfers to a chip on its bus, and a companion
// chip's memory moved through its register window, whole S37 files included.
#include "firmware/families/QvAudioHidDevFamilies.h"
#include "firmware/patch/S37Chunks.h"
#include "testbed/codecsim/CodecBench.h"
#include "testbed/codecsim/S37Fixture.h"
#include "testbed/codecsim/SimRegisterWindow.h"

#include <gtest/gtest.h>

using namespace codecsim;

namespace {

// The 7-bit bus address. In a request it sits shifted left with the direction in bit 0, so a read
// of 0x34 goes out as 0x34 * 2 + 1 = 0x69.
const BYTE TARGET = 0x34;

// Goes down in two steps, from the interface to the common device class and then to the family, to
// reach RegIoTransfer and RegisterMemoryPatch. Both casts are unchecked: pass a device only from a
// bench of type 1, since any other type would give a pointer to the wrong class.
QvAudioHidDevVelm* Velm(IQvAudioHidDev* device)
{
    return static_cast<QvAudioHidDevVelm*>(static_cast<QvAudioHidDevice*>(device));
}

// Gives 1, 8, 15 and so on, modulo 256. Neighbouring bytes differ and the pattern repeats only
// after 256 bytes, so data shifted by a few places does not compare equal. The same count gives
// the same bytes again, which lets a test call it anew for the expected value.
std::vector<BYTE> Counting(DWORD count)
{
    std::vector<BYTE> bytes(count);
    for (DWORD i = 0; i < count; ++i)
        bytes[i] = (BYTE)(i * 7 + 1);
    return bytes;
}

} // namespace

TEST(Companion, I2CWritesAndReadsAChipOnTheBus)
{
    CodecBench bench(4);
    // 64 KB of registers behind the target, so that a 16-bit register address such as 0x1234 falls
    // inside the vector.
    bench.codec->i2cTargets[TARGET].assign(0x10000, 0);
    IQvAudioHidDev* device = bench.Connect();
    ASSERT_NE(nullptr, device);
    IQvAudioHidDevI2C* i2c = static_cast<IQvAudioHidDevI2C*>(device->QueryInterface(QV_IID_I2C));
    ASSERT_NE(nullptr, i2c);

    const std::vector<BYTE> data = Counting(32);
    // 32 is the largest count a transfer takes; the rows below show 33 refused.
    EXPECT_EQ(QVS_OK, i2c->I2CWrite(TARGET, 0x1234, data.data(), 32));
    // Looks into the simulated chip itself, so a write and a read that are wrong in the same way
    // cannot hide each other.
    EXPECT_EQ(data[31], bench.codec->i2cTargets[TARGET][0x1234 + 31]);
    BYTE back[32] = {};
    EXPECT_EQ(QVS_OK, i2c->I2CRead(TARGET, 0x1234, back, 32));
    EXPECT_EQ(0, memcmp(back, data.data(), 32));
    BYTE one = 0;
    EXPECT_EQ(QVS_OK, i2c->I2CWriteByte(TARGET, 7, 0x99));
    EXPECT_EQ(QVS_OK, i2c->I2CReadByte(TARGET, 7, &one));
    EXPECT_EQ(0x99, one);

    // The request as the bus sees it: count with the option bits, address and direction, register.
    bench.codec->ClearLog();
    EXPECT_EQ(QVS_OK, i2c->I2CConfigure(1, 1));
    EXPECT_EQ(QVS_OK, i2c->I2CRead(TARGET, 0xABCD, back, 3));
    const std::vector<LoggedReport> log = bench.codec->Log();
    ASSERT_FALSE(log.empty());
    const std::vector<BYTE>& request = log[0].bytes;
    // The second byte is 0xC0 from the two options switched on above, joined with the count 3. The
    // register 0xABCD goes high byte first. Bytes after the fifth are left unchecked.
    EXPECT_EQ((std::vector<BYTE>{6, 0xC3, TARGET * 2 + 1, 0xAB, 0xCD}), std::vector<BYTE>(request.begin(), request.begin() + 5));

    struct Row {
        DWORD count;
        bool buffer;
        // A count over the limit shares its status with a count of zero. The null row has the
        // valid count 1, so that the buffer is the sole reason for the refusal.
        QvAudioHidDevStatus status;
    } rows[] = {{0, true, QVS_ZERO_BUFFER_SIZE}, {33, true, QVS_ZERO_BUFFER_SIZE}, {1, false, QVS_NULL_BUFFER}};
    for (const Row& row : rows) {
        EXPECT_EQ(row.status, i2c->I2CWrite(TARGET, 0, row.buffer ? back : nullptr, row.count)) << row.count;
        EXPECT_EQ(row.status, i2c->I2CRead(TARGET, 0, row.buffer ? back : nullptr, row.count)) << row.count;
    }
    // Nobody at that address: no reply.
    EXPECT_EQ(QVS_READ_ERROR, i2c->I2CRead(0x22, 0, back, 1));
    i2c->Release();

    CodecBench sorb(3);
    IQvAudioHidDev* other = sorb.Connect();
    ASSERT_NE(nullptr, other);
    // A Sorb has no I2C interface and answers with null, so callers have to test the pointer
    // before use.
    EXPECT_EQ(nullptr, other->QueryInterface(QV_IID_I2C));
}

TEST(Companion, RegisterWindowTransfers)
{
    CodecBench bench(1);
    IQvAudioHidDev* device = bench.Connect();
    ASSERT_NE(nullptr, device);
    QvAudioHidDevVelm* velm = Velm(device);
    // Long enough for three commands in every row below, which brings the step from one command to
    // the next under test.
    const std::vector<BYTE> data = Counting(600);

    struct Row {
        DWORD kind;
        // Kind 3 opens with 0x85 and goes on with 0x8D, while the other two kinds repeat one
        // command. The order matters as well as the number.
        std::vector<BYTE> commands;  // of the write
    } rows[] = {
        {0, {0x83, 0x83, 0x83}},
        {1, {0x81, 0x81, 0x81}},
        {3, {0x85, 0x8D, 0x8D}},
    };
    for (const Row& row : rows) {
        SimRegisterWindow window;
        // Keeps the window busy for a few polls, so that the transfer has to wait and still end
        // well.
        window.busyPolls = 3;
        std::vector<BYTE> buffer = data;
        // The address 0x10100 lies above 64 KB, so an address cut to 16 bits would put the data at
        // 0x100 and fail the comparison with the window's memory.
        EXPECT_EQ(QVS_OK, velm->RegIoTransfer(&window, QV_DIRECTION_WRITE, row.kind, 1, 0x10100, 600, buffer.data(),
                                               600, nullptr)) << row.kind;
        // Compared before the read back, so that the list holds the commands of the write alone.
        EXPECT_EQ(row.commands, window.commands) << row.kind;
        EXPECT_TRUE(std::equal(data.begin(), data.end(), window.memory[row.kind].begin() + 0x10100)) << row.kind;
        std::vector<BYTE> back(600, 0);
        EXPECT_EQ(QVS_OK, velm->RegIoTransfer(&window, QV_DIRECTION_READ, row.kind, 0, 0x10100, 600, back.data(),
                                               600, nullptr));
        EXPECT_EQ(data, back) << row.kind;
    }

    SimRegisterWindow busy;
    busy.busyPolls = FOREVER;
    std::vector<BYTE> buffer = data;
    // Taken after Connect, so that sleeps made while connecting do not count.
    const LONG sleeps = bench.system.Sleeps();
    EXPECT_EQ(QVS_DEVICE_NOT_READY,
              velm->RegIoTransfer(&busy, QV_DIRECTION_WRITE, 1, 1, 0, 10, buffer.data(), 10, nullptr));
    // The limit is held from both sides: an endlessly busy window costs exactly 100 sleeps before
    // the transfer gives up, and one with busyPolls at 100 still succeeds.
    EXPECT_EQ(100, bench.system.Sleeps() - sleeps);
    SimRegisterWindow late;
    late.busyPolls = 100;
    EXPECT_EQ(QVS_OK, velm->RegIoTransfer(&late, QV_DIRECTION_WRITE, 1, 1, 0, 10, buffer.data(), 10, nullptr));

    SimRegisterWindow window;
    // Each row spoils one argument and keeps the rest valid, so the status names that argument.
    // Kinds 0, 1 and 3 work in the transfers above, which leaves 2 and 4 as the neighbours to
    // refuse.
    struct Bad {
        IQvDevRegIO* io;
        DWORD direction;
        DWORD kind;
        DWORD count;
        BYTE* buffer;
        DWORD size;
        QvAudioHidDevStatus status;
    } bad[] = {
        {nullptr, 1, 1, 10, buffer.data(), 10, QVS_INVALID_INTERFACE},
        {&window, 2, 1, 10, buffer.data(), 10, QVS_INVALID_OPERATION},
        {&window, 1, 2, 10, buffer.data(), 10, QVS_INVALID_MEMORY_TYPE},
        {&window, 1, 4, 10, buffer.data(), 10, QVS_INVALID_MEMORY_TYPE},
        {&window, 1, 1, 0, buffer.data(), 10, QVS_INVALID_MEMORY_ADDRESS},
        {&window, 1, 1, 10, nullptr, 10, QVS_NULL_BUFFER},
        {&window, 1, 1, 10, buffer.data(), 0, QVS_ZERO_BUFFER_SIZE},
    };
    for (const Bad& row : bad)
        EXPECT_EQ(row.status, velm->RegIoTransfer(row.io, row.direction, row.kind, 0, 0, row.count, row.buffer,
                                                  row.size, nullptr));
    // The rows share this window, so one look at the end shows that no refused call sent a
    // command.
    EXPECT_TRUE(window.commands.empty());
}

TEST(Companion, MemoryPatchThroughTheWindow)
{
    CodecBench bench(1);
    IQvAudioHidDev* device = bench.Connect();
    ASSERT_NE(nullptr, device);
    QvAudioHidDevVelm* velm = Velm(device);
    // Two ranges far apart, 0x100 to 0x22B and 0x2000 to 0x2027, so the patch has to move to a new
    // address midway.
    TempTextFile file(L"companion.s37", S37Image({{0x100, Counting(300)}, {0x2000, Counting(40)}}));
    {
        SimRegisterWindow window;
        QvAudioHidDevTransferResult result = {};
        result.recordSize = sizeof(result);
        EXPECT_EQ(QVS_OK, velm->RegisterMemoryPatch(&window, 1, 3, file.Path(), nullptr, 0, &result));
        // 300 + 40 bytes. The verification pass does not add to the count.
        EXPECT_EQ(340u, result.bytesDone);
        EXPECT_EQ(1u, result.IsVerificationDone);
        EXPECT_EQ(0u, result.TotalNumberOfFailedBytes);
        // The last byte of each range shows that the range was written to its end: 299 * 7 + 1 =
        // 2094, which is 46 modulo 256.
        EXPECT_EQ(Counting(300)[299], window.memory[1][0x100 + 299]);
        EXPECT_EQ(Counting(40)[39], window.memory[1][0x2000 + 39]);
    }
    {
        SimRegisterWindow window;
        // The sixth byte of the second range, so the first range verifies well and the error must
        // be found after it.
        window.corruptAt = 0x2005;
        QvAudioHidDevTransferResult result = {};
        result.recordSize = sizeof(result);
        EXPECT_EQ(QVS_PATCH_VERIFY_FAILED, velm->RegisterMemoryPatch(&window, 1, 3, file.Path(), nullptr, 0, &result));
    }
}

TEST(Companion, RecordsGatheredIntoChunks)
{
    struct Row {
        std::vector<S37Chunk> chunks;
        // A record that starts where the chunk before it ends is joined to it: 0x100 + 10 = 0x10A,
        // so 10 and 5 bytes become 15. A gap starts a new chunk. Chunks keep the order of the file
        // and are not sorted by address, as the last row shows.
        std::vector<std::pair<DWORD, DWORD>> gathered;  // start, count
    } rows[] = {
        {{{0x100, Counting(100)}}, {{0x100, 100}}},
        {{{0x100, Counting(10)}, {0x10A, Counting(5)}, {0x200, Counting(3)}}, {{0x100, 15}, {0x200, 3}}},
        {{{0x300, Counting(4)}, {0x100, Counting(4)}}, {{0x300, 4}, {0x100, 4}}},
    };
    for (const Row& row : rows) {
        TempTextFile file(L"chunks.s37", S37Image(row.chunks, 16));
        QvS37Chunks chunks = {};
        ASSERT_EQ(QVS_OK, HandleS37Records(QV_PATCH_GATHER, file.Path(), nullptr, 0, &chunks, sizeof(chunks)));
        std::vector<std::pair<DWORD, DWORD>> gathered;
        // The chunks form a list inside the buffer, so they must be read before the buffer is
        // deleted.
        for (QvS37Chunk* chunk = chunks.First(); chunk; chunk = chunk->next)
            gathered.push_back({chunk->start, chunk->count});
        EXPECT_EQ(row.gathered, gathered);
        EXPECT_EQ(row.gathered.size(), chunks.chunkCount);
        if (!gathered.empty()) {
            EXPECT_EQ(row.chunks[0].data[1], chunks.First()->Data()[1]);
        }
        // After a successful gather the buffer belongs to the caller, who frees it as an array.
        delete[] chunks.buffer;
    }
    // Scattered single bytes: each one a chunk with its head, past the buffer.
    std::vector<S37Chunk> scattered;
    // Even addresses leave a gap of one byte between records, so none of the 20000 can be joined.
    for (DWORD i = 0; i < 20000; ++i)
        scattered.push_back({i * 2, {1}});
    TempTextFile big(L"scattered.s37", S37Image(scattered));
    QvS37Chunks chunks = {};
    EXPECT_EQ(QVS_NO_MEMORY, HandleS37Records(QV_PATCH_GATHER, big.Path(), nullptr, 0, &chunks, sizeof(chunks)));
    // A failed gather leaves no buffer behind, so there is nothing to free here and the record can
    // serve the next calls.
    EXPECT_EQ(nullptr, chunks.buffer);
    TempTextFile broken(L"broken.s37", "S3 broken\n");
    EXPECT_EQ(QVS_INVALID_PATCH_FILE, HandleS37Records(QV_PATCH_GATHER, broken.Path(), nullptr, 0, &chunks, sizeof(chunks)));
    // The file is the one that ran out of memory above; the different status shows that the size
    // of the result record is checked before the gathering.
    EXPECT_EQ(QVS_BUFFER_TOO_SMALL, HandleS37Records(QV_PATCH_GATHER, big.Path(), nullptr, 0, &chunks, 4));
}
