// The Kesh's SPI flash over its tunnel: the open's negotiation, pieces read and written as the
// device receives them, the erase's recovery both ways, protection, the flash-id table with the
// header fallback, and the SFS state read once and dropped when the headers change.
#include "tests/firmware/kesh/KeshFlashFixture.h"
#include "tests/firmware/sfs/SfsImages.h"

using namespace codecsim;

namespace {

// 13 is odd, so the values run through all 256 bytes before they repeat; neighbouring bytes and
// words differ, and a shifted piece of data shows up in the comparison.
std::vector<BYTE> SpimPattern(DWORD bytes, BYTE seed)
{
    std::vector<BYTE> data(bytes);
    for (DWORD i = 0; i < bytes; ++i)
        data[i] = (BYTE)(seed + i * 13);
    return data;
}

// Two partitions of 8 blocks (2-9, 10-17) in an SFS of 64 blocks; block 7 closes the populated area.
SfsImageBuilder SpimTwoPartitions()
{
    const auto headers = sfsimages::PartitionHeaders(false, 0x30000, 64, 2, 8, {4, 0, 7, 0xFFFF}, {12, 10, 15, 0xFFFF});
    // Only 20 blocks are drawn although the headers declare 64, so a size of 64 blocks can come
    // only from a header field.
    SfsImageBuilder flash(20);
    flash.Header(0, headers.first).Header(1, headers.second).Region(7, 'L', 3).Region(15, 'L', 2);
    return flash;
}

} // namespace

// Each row sets the largest tunnel the simulated device accepts, then compares the sizes asked
// for, in order, with the list in the row. With limit 3072 the open asks for 4096, is refused,
// takes off the step of 1024 and succeeds with 3072.
TEST(KeshSpimem, TheOpenStepsDownFromARefusedSize)
{
    const struct Row {
        DWORD limit;
        bool givePointer;
        DWORD wanted;
        // Taken off the size after each refusal. The attempts end before the size reaches 0: limit
        // 1000 sees 4096, 3072, 2048 and 1024, then the open fails.
        DWORD step;
        std::vector<DWORD> asked;
        // Expected both in the caller's variable and as the device's tunnel size; 0 when every
        // size was refused.
        DWORD reached;
        QvAudioHidDevStatus status;
    } rows[] = {
        {4096, true, 4096, 1024, {4096}, 4096, QVS_OK},
        {3072, true, 4096, 1024, {4096, 3072}, 3072, QVS_OK},
        {1024, true, 4096, 1024, {4096, 3072, 2048, 1024}, 1024, QVS_OK},
        {1000, true, 4096, 1024, {4096, 3072, 2048, 1024}, 0, QVS_BRIX_COMMAND_ERROR},
        // A step larger than the size is the size: one try.
        {100, true, 200, 500, {200}, 0, QVS_BRIX_COMMAND_ERROR},
        // No step: a quarter of the size.
        {150, true, 200, 0, {200, 150}, 150, QVS_OK},
        // No size: 64 bytes.
        {4096, false, 0, 0, {64}, 64, QVS_OK},
    };
    for (const Row& row : rows) {
        KeshFlashRig rig;
        rig.kesh->tunnelLimit = row.limit;
        QvAudioHidDevKesh* device = rig.Connect();
        ASSERT_NE(nullptr, device);
        // Connecting sends tunnel opens of its own, which would otherwise count among the sizes
        // asked.
        rig.kesh->ClearCommands();
        DWORD size = row.wanted;
        EXPECT_EQ(row.status, device->SpimemOpen(row.givePointer ? &size : nullptr, row.step)) << row.limit;
        std::vector<DWORD> asked;
        for (const KeshCommandRecord& command : rig.Of(0x00C)) {
            ASSERT_EQ(5u, command.params.size());
            // The open carries the size twice, and both copies must step down together.
            EXPECT_EQ(command.params[2], command.params[3]);
            asked.push_back(command.params[2]);
        }
        EXPECT_EQ(row.asked, asked) << row.limit;
        if (row.givePointer) {
            EXPECT_EQ(row.reached, size) << row.limit;
        }
        EXPECT_EQ(row.reached, rig.kesh->TunnelSize()) << row.limit;
    }
    // Another refusal ends the attempts at once.
    KeshFlashRig rig;
    QvAudioHidDevKesh* device = rig.Connect();
    ASSERT_NE(nullptr, device);
    // Faults count a command's arrivals from the start: configuration's included.
    const DWORD next = (DWORD)rig.Of(0x00C).size() + 1;
    rig.kesh->ClearCommands();
    // The fault covers exactly one arrival. Had the open tried again, the second attempt would
    // have gone through, so one command and an error status together show that it stopped.
    rig.kesh->AddKeshFault({KeshFaultKind::Error, 0x00C, next, next, (DWORD)-5});
    DWORD size = 4096;
    EXPECT_EQ(QVS_BRIX_COMMAND_ERROR, device->SpimemOpen(&size, 1024));
    EXPECT_EQ(1u, rig.Count(0x00C));
    EXPECT_EQ(0u, size);
}

// The same 4096 bytes go out and come back in 1, 4 and 64 pieces. The data must not depend on the
// tunnel's size; only the number of commands does.
TEST(KeshSpimem, PiecesMoveThroughTheTunnelAsTheDeviceReceivesThem)
{
    for (DWORD tunnel : {4096u, 1024u, 64u}) {
        KeshFlashRig rig;
        QvAudioHidDevKesh* device = rig.Connect();
        ASSERT_NE(nullptr, device);
        DWORD size = tunnel;
        ASSERT_EQ(QVS_OK, device->SpimemOpen(&size, 0));
        // Protection has to be lifted first: a protected flash refuses the program command.
        ASSERT_EQ(QVS_OK, device->SpimemProtect(0));
        rig.kesh->ClearCommands();
        const std::vector<BYTE> data = SpimPattern(4096, 7);
        QvAudioHidDevTransferResult result = {};
        result.recordSize = sizeof(result);
        // The length asked for is 8192, but the maximum of 4096 cuts it, so one block is written
        // and bytesDone says 4096.
        ASSERT_EQ(QVS_OK, device->SpimemWrite(3 * 4096, 8192, data.data(), 4096, &result)) << tunnel;
        EXPECT_EQ(rig.Block(3), data) << tunnel;
        EXPECT_EQ(4096u, result.bytesDone);
        EXPECT_EQ(1u, result.direction);
        // Each piece: data commands of 12 words led by their offset, then the commit.
        const DWORD pieces = 4096 / tunnel;
        // Twelve words are 48 bytes, and each piece rounds up by itself. A tunnel of 1024 needs 22
        // data commands a piece, 88 in all; one of 64 needs 2 a piece, 128 in all.
        EXPECT_EQ(pieces * ((tunnel + 47) / 48), rig.Count(0x00D)) << tunnel;
        const std::vector<KeshCommandRecord> commits = rig.Of(0x00E);
        ASSERT_EQ(pieces, commits.size()) << tunnel;
        // The commit names the piece's flash address and length. Block 3 ends at 4 * 4096 = 16384,
        // so with a tunnel of 1024 the last piece starts at 15360.
        EXPECT_EQ((std::vector<DWORD>{0, 4 * 4096 - tunnel, tunnel}), commits.back().params) << tunnel;
        const KeshCommandRecord first = rig.Of(0x00D)[0];
        ASSERT_EQ(13u, first.params.size());
        EXPECT_EQ(0u, first.params[0]);
        DWORD word = 0;
        memcpy(&word, data.data(), 4);
        EXPECT_EQ(word, first.params[1]);

        rig.kesh->ClearCommands();
        std::vector<BYTE> back(4096, 0);
        ASSERT_EQ(QVS_OK, device->SpimemRead(3 * 4096, 4096, back.data(), 4096, nullptr)) << tunnel;
        EXPECT_EQ(data, back) << tunnel;
        EXPECT_EQ(pieces, rig.Count(0x10E)) << tunnel;
        // A read reply carries 13 words, as no offset takes up a place. A piece of 1024 bytes is
        // 256 words and needs 20 replies, the last one partly used.
        EXPECT_EQ(pieces * ((tunnel / 4 + 12) / 13), rig.Count(0x10D)) << tunnel;
    }
}

TEST(KeshSpimem, LengthsAreCheckedBeforeAnythingMoves)
{
    KeshFlashRig rig;
    QvAudioHidDevKesh* device = rig.Connect();
    ASSERT_NE(nullptr, device);
    rig.kesh->ClearCommands();
    BYTE buffer[64] = {};
    // The maximum of 10 cuts the 64 bytes to two and a half words, which is refused.
    EXPECT_EQ(QVS_INVALID_PARAMETER, device->SpimemRead(0, 64, buffer, 10, nullptr));
    EXPECT_EQ(QVS_INVALID_PARAMETER, device->SpimemWrite(0, 64, buffer, 62, nullptr));
    // The maximum cuts the length, and the cut length must still be whole words.
    EXPECT_EQ(QVS_INVALID_PARAMETER, device->SpimemRead(0, 6, buffer, 64, nullptr));
    EXPECT_EQ(QVS_ZERO_BUFFER_SIZE, device->SpimemRead(0, 0, buffer, 64, nullptr));
    EXPECT_EQ(QVS_NULL_BUFFER, device->SpimemRead(0, 64, nullptr, 64, nullptr));
    // A block write takes a whole block of 4096 bytes. The refusal comes before the erase, as the
    // empty command log below confirms.
    EXPECT_EQ(QVS_BUFFER_TOO_SMALL, device->SpimemWriteBlock(0, buffer, sizeof(buffer), nullptr));
    EXPECT_TRUE(rig.kesh->Commands().empty());

    // A reply claiming more words than asked for gives no more than were asked for.
    rig.kesh->flash[0] = 0x11;
    // The first byte past the eight asked for. If the long reply were copied as claimed, it would
    // replace the 0xAB guard in guarded[8].
    rig.kesh->flash[8] = 0x22;
    rig.kesh->AddKeshFault({KeshFaultKind::LongClaim, 0x10D, 1, 100, 200});
    BYTE guarded[16];
    memset(guarded, 0xAB, sizeof(guarded));
    ASSERT_EQ(QVS_OK, device->SpimemRead(0, 8, guarded, 8, nullptr));
    EXPECT_EQ(0x11, guarded[0]);
    EXPECT_EQ(0xAB, guarded[8]);
}

TEST(KeshSpimem, EraseRecoveryProtectionAndTheMissingErase)
{
    const struct Row {
        const char* name;
        bool unsure;
        bool erasedAnyway;
        bool protectedFlash;
        QvAudioHidDevStatus status;
        bool erased;
    } rows[] = {
        {"clean erase", false, false, false, QVS_OK, true},
        {"-62, block erased", true, true, false, QVS_OK, true},
        {"-62, block not erased", true, false, false, QVS_BRIX_COMMAND_ERROR, false},
        {"protected", false, false, true, QVS_BRIX_COMMAND_ERROR, false},
    };
    for (const Row& row : rows) {
        KeshFlashRig rig;
        QvAudioHidDevKesh* device = rig.Connect();
        ASSERT_NE(nullptr, device);
        // A fresh block reads 0xFF and would look erased without any erase, so it is filled with
        // something else first.
        memset(&rig.kesh->flash[5 * 4096], 0x5A, 4096);
        // The entry itself makes the erase answer -62, and its value says whether the block was
        // erased all the same. Setting it to false in the other rows would therefore put them in
        // doubt too.
        if (row.unsure)
            rig.kesh->unsureErases[5] = row.erasedAnyway;
        ASSERT_EQ(QVS_OK, device->SpimemProtect(row.protectedFlash ? 1 : 0));
        rig.kesh->ClearCommands();
        EXPECT_EQ(row.status, device->SpimemEraseBlock(5)) << row.name;
        EXPECT_EQ(row.erased ? std::vector<BYTE>(4096, 0xFF) : std::vector<BYTE>(4096, 0x5A), rig.Block(5)) << row.name;
        // The doubted erase is checked by reading the block back.
        EXPECT_EQ(row.unsure ? 4096u / 64 : 0u, rig.Count(0x10E)) << row.name;
        // The erase names the block by its byte address, 5 * 4096 = 20480, not by its number. The
        // command is recorded even when the flash refuses it.
        const KeshCommandRecord erase = rig.Of(0x00F).at(0);
        EXPECT_EQ((std::vector<DWORD>{0, 5 * 4096}), erase.params) << row.name;
    }

    // Writing over data without its erase only clears bits; the block write erases first.
    KeshFlashRig rig;
    QvAudioHidDevKesh* device = rig.Connect();
    ASSERT_NE(nullptr, device);
    ASSERT_EQ(QVS_OK, device->SpimemProtect(0));
    const std::vector<BYTE> first(4096, 0xF0), second(4096, 0x3C);
    ASSERT_EQ(QVS_OK, device->SpimemWrite(4096, 4096, first.data(), 4096, nullptr));
    ASSERT_EQ(QVS_OK, device->SpimemWrite(4096, 4096, second.data(), 4096, nullptr));
    // Programming can only turn ones into zeros, so the two writes combine as 0xF0 & 0x3C = 0x30.
    EXPECT_EQ(std::vector<BYTE>(4096, 0x30), rig.Block(1));
    ASSERT_EQ(QVS_OK, device->SpimemWriteBlock(1, second.data(), 4096, nullptr));
    EXPECT_EQ(second, rig.Block(1));
    // A protected flash refuses the program.
    ASSERT_EQ(QVS_OK, device->SpimemProtect(1));
    EXPECT_EQ(QVS_BRIX_COMMAND_ERROR, device->SpimemWrite(0, 4096, first.data(), 4096, nullptr));
    // Still erased: a program that got through would have left 0xF0 here.
    EXPECT_EQ(0xFF, rig.kesh->flash[0]);
}

TEST(KeshSpimem, TheFlashIdGivesTheSizeAndTheHeadersStandInForAnUnknownOne)
{
    const struct Row {
        DWORD id;
        LONGLONG bytes;
    } rows[] = {
        {0x1440C8, 1024 * 1024}, {0x481F, 8 * 1024 * 1024}, {0x1720C2, 8 * 1024 * 1024}, {0x4125BF, 2 * 1024 * 1024},
        {0x861F, 2 * 1024 * 1024}, {0x1640C8, 4 * 1024 * 1024}, {0x150201, 4 * 1024 * 1024}, {0x1441F, 512 * 1024},
        {0x1320C2, 512 * 1024}, {0x1440C9, -1}, {0, -1},
    };
    for (const Row& row : rows) {
        // The simulated flash has 64 KiB, less than any size in the table, so a right answer must
        // come from the id. 0x1440C9 differs from a known id in its last digit alone and still
        // counts as unknown.
        KeshFlashRig rig(64 * 1024, row.id);
        QvAudioHidDevKesh* device = rig.Connect();
        ASSERT_NE(nullptr, device);
        // Configuration leaves the tunnel closed.
        EXPECT_FALSE(rig.kesh->TunnelOpen()) << std::hex << row.id;
        EXPECT_EQ(row.bytes, device->SpimemSize()) << std::hex << row.id;
        EXPECT_EQ(row.bytes, device->EepromGetSize()) << std::hex << row.id;
    }
    // An unknown flash whose block 0 lost its header: block 1's SFS size.
    KeshFlashRig rig(128 * 1024, 0x777);
    rig.Load(SpimTwoPartitions().Magic(0, SFS_MAGIC_TEMP_HEADER));
    QvAudioHidDevKesh* device = rig.Connect();
    ASSERT_NE(nullptr, device);
    // The simulated flash holds 32 blocks while the answer is 64: the size is the one header 1
    // declares.
    EXPECT_EQ(64 * 4096, device->EepromGetSize());
    EXPECT_FALSE(rig.kesh->TunnelOpen());
}

TEST(KeshSpimem, TheSfsStateIsReadOnceAndDroppedWhenAHeaderBlockChanges)
{
    KeshFlashRig rig;
    rig.Load(SpimTwoPartitions());
    QvAudioHidDevKesh* device = rig.Connect();
    ASSERT_NE(nullptr, device);
    rig.kesh->ClearCommands();
    QvAudioHidDevSpimemInfo info = {};
    ASSERT_EQ(QVS_OK, device->SpimemInfo(&info));
    EXPECT_EQ(0u, info.activePartition);
    EXPECT_EQ(10u, info.filesStart);
    EXPECT_EQ(8u, info.partitionSize);
    const size_t commands = rig.kesh->Commands().size();
    // The headers' reads close the tunnel: a close sits between them and the head's read.
    const std::vector<DWORD> closes = [&] {
        std::vector<DWORD> sizes;
        for (const KeshCommandRecord& command : rig.Of(0x00C))
            sizes.push_back(command.params[2]);
        return sizes;
    }();
    // A size of 0 is the close. The second open has no close after it within this call.
    EXPECT_EQ((std::vector<DWORD>{64, 0, 64}), closes);

    ASSERT_EQ(QVS_OK, device->SpimemInfo(nullptr));
    // An unchanged command count shows that the second call was answered from the kept state; a
    // null pointer is accepted for it.
    EXPECT_EQ(commands, rig.kesh->Commands().size());
    // A block other than the headers keeps the state; block 0 drops it.
    ASSERT_EQ(QVS_OK, device->SpimemProtect(0));
    const std::vector<BYTE> blank(4096, 0xFF);
    ASSERT_EQ(QVS_OK, device->SpimemWriteBlock(12, blank.data(), 4096, nullptr));
    rig.kesh->ClearCommands();
    ASSERT_EQ(QVS_OK, device->SpimemInfo(&info));
    EXPECT_TRUE(rig.kesh->Commands().empty());
    ASSERT_EQ(QVS_OK, device->SpimemWriteBlock(0, blank.data(), 4096, nullptr));
    ASSERT_EQ(QVS_OK, device->SpimemInfo(&info));
    // Block 0 is blank now, so only header 1 is left. A state kept too long would still say
    // partition 0.
    EXPECT_EQ(1u, info.activePartition);
    EXPECT_EQ(10u, info.populatedStart);
    // No header left: corruption, and nothing cached.
    ASSERT_EQ(QVS_OK, device->SpimemEraseBlock(1));
    // Erasing a header block drops the state as writing one does; otherwise this call would still
    // succeed with partition 1.
    EXPECT_EQ(QVS_BRIX_CORRUPT_FS, device->SpimemInfo(&info));
}

TEST(KeshSpimem, WithoutTheFlashNothingIsSent)
{
    KeshFlashRig rig;
    // The flash is taken away before connecting, so configuration already meets a device without
    // one.
    rig.kesh->spiFlash = false;
    QvAudioHidDevKesh* device = rig.Connect();
    ASSERT_NE(nullptr, device);
    rig.kesh->ClearCommands();
    // A full block, so that the block write's refusal cannot come from a buffer that is too small.
    BYTE buffer[4096] = {};
    DWORD size = 64, index = 0, count = 0;
    EXPECT_EQ(QVS_INVALID_OPERATION, device->SpimemOpen(&size, 0));
    EXPECT_EQ(QVS_INVALID_OPERATION, device->SpimemClose());
    EXPECT_EQ(QVS_INVALID_OPERATION, device->SpimemRead(0, 64, buffer, 64, nullptr));
    EXPECT_EQ(QVS_INVALID_OPERATION, device->SpimemWrite(0, 64, buffer, 64, nullptr));
    EXPECT_EQ(QVS_INVALID_OPERATION, device->SpimemWriteBlock(0, buffer, 4096, nullptr));
    EXPECT_EQ(QVS_INVALID_OPERATION, device->SpimemEraseBlock(0));
    EXPECT_EQ(QVS_INVALID_OPERATION, device->SpimemProtect(0));
    // The size query returns a number of bytes, not a status, so it reports the missing flash as
    // -1.
    EXPECT_EQ(-1, device->SpimemSize());
    EXPECT_EQ(QVS_INVALID_OPERATION, device->SpimemInfo(nullptr));
    EXPECT_EQ(QVS_INVALID_OPERATION, device->SfsCreate(1, 5, 1, &index));
    EXPECT_EQ(QVS_INVALID_OPERATION, device->SfsOpen(1, 5, &index));
    EXPECT_EQ(QVS_INVALID_OPERATION, device->SfsWrite(0, buffer, 4, &count));
    EXPECT_EQ(QVS_INVALID_OPERATION, device->SfsClose(0));
    EXPECT_TRUE(rig.kesh->Commands().empty());
}
