// The file interface over the simulated flash: files found by id, created in a free region or in
// the end block's place, written within their blocks and closed; the argument checks, a full area,
// a full table and a region of length 0.
#include "tests/firmware/kesh/KeshFlashFixture.h"

using namespace codecsim;

namespace {

// Version 2.0, Ferlo, one partition in an SFS of 30; block 6 closes the populated area, so the
// files start at 10.
//   0 header | 6 file x4 | 10 file x2 (0x61) | 12 free x3 | 15 free x2 | 17 end
SfsImageBuilder FilesFlash()
{
    SfsHeaderSpec header;
    header.ferlo = true;
    header.version = 0x20000;
    header.sfsSize = 30;
    header.positions = {3, 4, 5, 6, 0, 0xFFFF, 0xFFFF, 0xFFFF};
    SfsImageBuilder flash(30);
    flash.Header(0, header).Region(6, 'F', 4, 0x51).Region(10, 'F', 2, 0x61);
    flash.Magic(12, SFS_MAGIC_TEMP_HEADER).Word(12 * 4096 + 4, 3);
    flash.Magic(15, SFS_MAGIC_TEMP_HEADER).Word(15 * 4096 + 4, 2);
    flash.Region(17, 'O', 1);
    return flash;
}

std::vector<DWORD> Head(const KeshFlashRig& rig, DWORD block)
{
    std::vector<DWORD> head(3);
    memcpy(head.data(), &rig.kesh->flash[block * 4096], 12);
    head[1] &= 0xFFFF;
    return head;
}

} // namespace

TEST(KeshSfsFiles, FilesAreCreatedInTheBestFreeRegionOrInTheEndBlocksPlace)
{
    KeshFlashRig rig;
    rig.Load(FilesFlash());
    QvAudioHidDevKesh* device = rig.Connect();
    ASSERT_NE(nullptr, device);
    DWORD index = 99;
    // Two blocks: the later free region of exactly that length beats the longer first one.
    ASSERT_EQ(QVS_OK, device->SfsCreate(1, 0x70, 2, &index));
    EXPECT_EQ(0u, index);
    EXPECT_EQ((std::vector<DWORD>{SFS_MAGIC_NEW_FILE, 2, 0x70}), Head(rig, 15));
    EXPECT_TRUE(rig.kesh->writeProtected);
    // One block: the first long enough, its remainder left free behind the file.
    ASSERT_EQ(QVS_OK, device->SfsCreate(1, 0x71, 1, &index));
    EXPECT_EQ(1u, index);
    EXPECT_EQ((std::vector<DWORD>{SFS_MAGIC_NEW_FILE, 1, 0x71}), Head(rig, 12));
    EXPECT_EQ(SFS_MAGIC_TEMP_HEADER, Head(rig, 13)[0]);
    EXPECT_EQ(2u, Head(rig, 13)[1]);
    // Five blocks: no free region fits; the file takes the end block's place, the end moves behind.
    ASSERT_EQ(QVS_OK, device->SfsCreate(1, 0x72, 5, &index));
    EXPECT_EQ((std::vector<DWORD>{SFS_MAGIC_NEW_FILE, 5, 0x72}), Head(rig, 17));
    EXPECT_EQ(SFS_MAGIC_END, Head(rig, 22)[0]);
    // Eight more do not fit before the SFS size: the area is full, and nothing was written.
    const std::vector<BYTE> before = rig.kesh->flash;
    EXPECT_EQ(QVS_BRIX_FS_FULL, device->SfsCreate(1, 0x73, 8, &index));
    EXPECT_EQ(before, rig.kesh->flash);
    EXPECT_TRUE(rig.kesh->writeProtected);

    // Closing a new file marks its head without an erase.
    ASSERT_EQ(QVS_OK, device->SfsClose(0));
    EXPECT_EQ(SFS_MAGIC_TEMP_HEADER, Head(rig, 15)[0]);
    EXPECT_EQ(QVS_BRIX_INVALID_FILE_INDEX, device->SfsClose(0));
    EXPECT_TRUE(rig.kesh->writeProtected);
}

TEST(KeshSfsFiles, FilesAreFoundByIdAndWrittenWithinTheirBlocks)
{
    KeshFlashRig rig;
    rig.Load(FilesFlash());
    QvAudioHidDevKesh* device = rig.Connect();
    ASSERT_NE(nullptr, device);
    DWORD index = 99;
    EXPECT_EQ(QVS_BRIX_FILE_NOT_FOUND, device->SfsOpen(1, 0x51, &index));  // before the files area
    EXPECT_EQ(QVS_BRIX_FILE_NOT_FOUND, device->SfsOpen(1, 0x99, &index));
    ASSERT_EQ(QVS_OK, device->SfsOpen(1, 0x61, &index));
    EXPECT_EQ(0u, index);
    EXPECT_EQ(QVS_BRIX_FILE_OPEN, device->SfsOpen(1, 0x61, &index));

    // Two whole blocks from the start: erased first, then written; past them nothing is left.
    std::vector<BYTE> data(9000);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = (BYTE)(i * 3);
    DWORD count = 0;
    ASSERT_EQ(QVS_OK, device->SfsWrite(index, data.data(), (DWORD)data.size(), &count));
    EXPECT_EQ(8192u, count);
    EXPECT_TRUE(std::equal(data.begin(), data.begin() + 8192, rig.kesh->flash.begin() + 10 * 4096));
    EXPECT_EQ(SFS_MAGIC_TEMP_HEADER, Head(rig, 12)[0]);
    EXPECT_EQ(QVS_BRIX_BEYOND_FILE, device->SfsWrite(index, data.data(), 4, &count));
    EXPECT_TRUE(rig.kesh->writeProtected);
    BYTE buffer[16] = {};
    EXPECT_EQ(QVS_NOT_IMPLEMENTED, device->SfsRead(index, buffer, sizeof(buffer), &count));
    EXPECT_EQ(0u, count);
    // Closing a file that was opened writes nothing.
    const std::vector<BYTE> before = rig.kesh->flash;
    ASSERT_EQ(QVS_OK, device->SfsClose(index));
    EXPECT_EQ(before, rig.kesh->flash);
}

TEST(KeshSfsFiles, ArgumentsTheTableAndCorruptAreas)
{
    KeshFlashRig rig(256 * 1024);
    SfsImageBuilder flash = FilesFlash();
    rig.Load(flash);
    QvAudioHidDevKesh* device = rig.Connect();
    ASSERT_NE(nullptr, device);
    DWORD index = 0, count = 0;
    BYTE data[8] = {};
    const struct Row {
        const char* name;
        QvAudioHidDevStatus status;
        QvAudioHidDevStatus got;
    } rows[] = {
        {"location 0", QVS_BRIX_INVALID_LOCATION, device->SfsCreate(0, 5, 1, &index)},
        {"location 3", QVS_BRIX_INVALID_LOCATION, device->SfsOpen(3, 5, &index)},
        {"file id 0", QVS_BRIX_INVALID_FILE_NAME, device->SfsCreate(1, 0, 1, &index)},
        {"size 0", QVS_BRIX_INVALID_FILE_SIZE, device->SfsCreate(1, 5, 0, &index)},
        {"no index", QVS_BRIX_INVALID_FILE_INDEX, device->SfsOpen(1, 0x61, nullptr)},
        {"no storage area", QVS_BRIX_INVALID_LOCATION, device->SfsCreate(2, 5, 1, &index)},
        {"write, index 8", QVS_BRIX_INVALID_FILE_INDEX, device->SfsWrite(8, data, 8, &count)},
        {"write, unused index", QVS_BRIX_INVALID_FILE_INDEX, device->SfsWrite(3, data, 8, &count)},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.status, row.got) << row.name;

    // Eight open files fill the table.
    for (DWORD id = 0x80; id < 0x87; ++id)
        ASSERT_EQ(QVS_OK, device->SfsCreate(1, id, 1, &index)) << id;
    ASSERT_EQ(QVS_OK, device->SfsOpen(1, 0x61, &index));
    EXPECT_EQ(7u, index);
    EXPECT_EQ(QVS_BRIX_FS_TABLE_FULL, device->SfsCreate(1, 0x90, 1, &index));
    EXPECT_EQ(QVS_BRIX_FS_TABLE_FULL, device->SfsOpen(1, 0x91, &index));
    EXPECT_EQ(QVS_INVALID_PARAMETER, device->SfsWrite(7, data, 8, nullptr));
    EXPECT_EQ(QVS_NULL_BUFFER, device->SfsWrite(7, nullptr, 8, &count));
    EXPECT_EQ(QVS_ZERO_BUFFER_SIZE, device->SfsWrite(7, data, 0, &count));

    // A region of length 0 in the files area would hold a scan for ever: corruption.
    KeshFlashRig corrupt;
    corrupt.Load(FilesFlash().Word(10 * 4096 + 4, 0));
    device = corrupt.Connect();
    ASSERT_NE(nullptr, device);
    EXPECT_EQ(QVS_BRIX_CORRUPT_FS, device->SfsOpen(1, 0x99, &index));
    EXPECT_EQ(QVS_BRIX_CORRUPT_FS, device->SfsCreate(1, 0x99, 1, &index));
    EXPECT_TRUE(corrupt.kesh->writeProtected);
}

// A free region whose reported length runs past the end of the area counts only as far as the area
// reaches: a file longer than that is not put there, and nothing is written.
TEST(KeshSfsFiles, AFreeRegionCountsOnlyAsFarAsTheArea)
{
    KeshFlashRig rig;
    rig.Load(FilesFlash().Word(15 * 4096 + 4, 20));
    QvAudioHidDevKesh* device = rig.Connect();
    ASSERT_NE(nullptr, device);
    const std::vector<BYTE> before = rig.kesh->flash;
    DWORD index = 99;
    EXPECT_NE(QVS_OK, device->SfsCreate(1, 0x74, 16, &index));
    EXPECT_EQ(before, rig.kesh->flash);
}
