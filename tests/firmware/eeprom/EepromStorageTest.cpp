// The storage area and whole-EEPROM images: save, restore, blank, and power lost mid-restore.
#include "firmware/eeprom/EepromLayout.h"
#include "tests/firmware/eeprom/EepromFixture.h"

#include <gtest/gtest.h>

#include <stdio.h>

using namespace codecsim;

namespace {

// Checks the storage area at the end of the EEPROM and the operations that save, restore and blank
// the whole of it. The helpers move byte images between vectors and files in the temp folder, so a
// test can compare a file with the simulated memory directly. The device is connected after the
// memory is prepared, and one test cuts the power during a restore and connects again to see what
// a later session would find.
std::wstring TempImage(const wchar_t* name)
{
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    // The process id keeps test runs that share the temp folder from overwriting each other's
    // images.
    return std::wstring(folder) + name + std::to_wstring(GetCurrentProcessId()) + L".bin";
}

// Returns void because ASSERT_NE leaves the function with a plain return. A failure here is
// recorded but ends only this helper, and the calling test goes on.
void WriteImage(const std::wstring& path, const std::vector<BYTE>& bytes)
{
    FILE* file = _wfopen(path.c_str(), L"wb");
    ASSERT_NE(nullptr, file);
    fwrite(bytes.data(), 1, bytes.size(), file);
    fclose(file);
}

// A file that can't be opened gives an empty vector, so the caller's comparison with the EEPROM
// fails.
std::vector<BYTE> ReadImage(const std::wstring& path)
{
    std::vector<BYTE> bytes;
    FILE* file = _wfopen(path.c_str(), L"rb");
    if (!file)
        return bytes;
    // An int keeps EOF apart from the data byte 0xFF, which fills a blank EEPROM; a char could end
    // the read early.
    int c;
    while ((c = fgetc(file)) != EOF)
        bytes.push_back((BYTE)c);
    fclose(file);
    return bytes;
}

} // namespace

TEST(EepromStorage, AreaBounds)
{
    auto bench = SerialBench(1);
    // A storage size of 16 in a 512-byte EEPROM puts the area at 512 - 16 - 4 = 492.
    PutBytes(*bench->codec, 5, {16, 0});
    IQvAudioHidDev* device = bench->Connect();
    ASSERT_NE(nullptr, device);
    ASSERT_EQ(492, device->EepromGetStorageAddress());
    const BYTE data[4] = {1, 2, 3, 4};
    // Offset 12 with 4 bytes ends exactly at the limit of 16. Below, offset 16 starts outside the
    // area and gets the address error, while 14 + 4 = 18 starts inside but runs over and gets the
    // access error.
    EXPECT_EQ(QVS_OK, device->StorageWrite(12, 4, data, 4, nullptr));
    EXPECT_EQ(4, bench->codec->eeprom[492 + 15]);
    EXPECT_EQ(QVS_INVALID_MEMORY_ADDRESS, device->StorageWrite(16, 1, data, 4, nullptr));
    EXPECT_EQ(QVS_INVALID_MEMORY_ACCESS, device->StorageWrite(14, 4, data, 4, nullptr));
    BYTE back[4] = {};
    EXPECT_EQ(QVS_OK, device->StorageRead(12, 4, back, 4, nullptr));
    EXPECT_EQ(0, memcmp(back, data, 4));

    CodecBench tarn(0, 1);
    IQvAudioHidDev* noArea = tarn.Connect();
    ASSERT_NE(nullptr, noArea);
    EXPECT_EQ(QVS_STORAGE_NOT_SUPPORTED, noArea->StorageRead(0, 1, back, 4, nullptr));
}

TEST(EepromStorage, SaveRestoreBlank)
{
    auto bench = SerialBench(1);
    // The pattern starts at 64 so that the header keeps the EEPROM valid for Connect.
    for (DWORD i = 64; i < 512; ++i)
        bench->codec->eeprom[i] = (BYTE)(i * 7);
    IQvAudioHidDev* device = bench->Connect();
    ASSERT_NE(nullptr, device);
    const std::wstring saved = TempImage(L"eesave");
    ASSERT_EQ(QVS_OK, device->EepromContentsOperation(QV_CONTENTS_SAVE, saved.c_str()));
    EXPECT_EQ(bench->codec->eeprom, ReadImage(saved));

    // Copied before the blanking, since the vector in the codec is the live memory.
    std::vector<BYTE> image = bench->codec->eeprom;
    ASSERT_EQ(QVS_OK, device->EepromContentsOperation(QV_CONTENTS_BLANK, nullptr));
    EXPECT_EQ(std::vector<BYTE>(512, 0xFF), bench->codec->eeprom);

    ASSERT_EQ(QVS_OK, device->EepromContentsOperation(QV_CONTENTS_RESTORE, saved.c_str()));
    EXPECT_EQ(image, bench->codec->eeprom);

    const std::wstring wrong = TempImage(L"eewrong");
    // 100 bytes can't be an image of a 512-byte EEPROM, so the restore is refused.
    WriteImage(wrong, std::vector<BYTE>(100, 0));
    EXPECT_EQ(QVS_INVALID_OPERATION, device->EepromContentsOperation(QV_CONTENTS_RESTORE, wrong.c_str()));
    EXPECT_EQ(QVS_INVALID_PARAMETER, device->EepromContentsOperation(QV_CONTENTS_SAVE, nullptr));
    EXPECT_EQ(QVS_FILE_OPEN_ERROR, device->EepromContentsOperation(QV_CONTENTS_RESTORE, L"Z:\\no\\such\\image.bin"));
    _wremove(saved.c_str());
    _wremove(wrong.c_str());
}

TEST(EepromStorage, PowerLostMidRestoreLeavesTheEepromInvalid)
{
    auto bench = SerialBench(1);
    IQvAudioHidDev* device = bench->Connect();
    ASSERT_NE(nullptr, device);
    std::vector<BYTE> image = bench->codec->eeprom;
    for (DWORD i = 64; i < 512; ++i)
        image[i] = (BYTE)(i ^ 0x5A);
    const std::wstring path = TempImage(L"eepower");
    WriteImage(path, image);
    // The count is absolute, so 5 is added to the writes made so far: power fails a few writes
    // into the restore. The first EEPROM byte must then read as blank, although the image itself
    // carries a valid header, so a half-written image isn't taken for a good one.
    bench->codec->PowerLossAfterWrites(bench->codec->MemoryWrites() + 5);
    EXPECT_NE(QVS_OK, device->EepromContentsOperation(QV_CONTENTS_RESTORE, path.c_str()));
    EXPECT_EQ(EE_BLANK, bench->codec->eeprom[0]);
    // A replug shows a fresh device over the same memories: it finds no valid EEPROM.
    bench->codec->Replug();
    device = bench->Connect();
    ASSERT_NE(nullptr, device);
    EXPECT_EQ(0, device->GetRegisterTableEntry(40));
    EXPECT_EQ(-1, device->EepromGetSize());
    _wremove(path.c_str());
}
