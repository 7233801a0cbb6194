// The Kesh's ".hid" stream update: header, words and end as the device receives them, the ways it
// ends, the callback's stop, a broken last word refused, and the choice by the final extension.
#include "tests/firmware/kesh/KeshFixture.h"

#include "testbed/codecsim/S37Fixture.h"

#include <string.h>

using namespace codecsim;

namespace {

// A ".hid" file: 32 header bytes (five words that count up from 0x100, then zeros) and the data.
std::string HidFile(DWORD dataBytes)
{
    // Filling with zeros first gives the last 12 header bytes their value, since the loop below
    // sets only bytes 0 to 19.
    std::string bytes(32 + dataBytes, '\0');
    for (DWORD i = 0; i < 5; ++i) {
        const DWORD word = 0x100 + i;
        memcpy(&bytes[i * 4], &word, 4);
    }
    // The factor 5 is odd, so no byte value repeats within 256 bytes (3, 8, 13, ...), and a lost
    // or swapped piece shows up in the comparison.
    for (DWORD i = 0; i < dataBytes; ++i)
        bytes[32 + i] = (char)(i * 5 + 3);
    return bytes;
}

// The words expected at the device, cut from the same bytes as the file so that the two cannot
// drift apart. Only whole words count: the division drops a tail of one to three bytes.
std::vector<DWORD> DataWords(DWORD dataBytes)
{
    const std::string bytes = HidFile(dataBytes);
    std::vector<DWORD> words(dataBytes / 4);
    memcpy(words.data(), bytes.data() + 32, dataBytes / 4 * 4);
    return words;
}

// Shared by the callback and the test that installs it. It keeps its value between calls, so a
// test must set it to 0 before use.
int s_progressCalls = 0;
int StopAtSecond(ULONG_PTR, DWORD, const QvAudioHidDevTransferResult*)
{
    // The first call returns 0 and lets the stream go on; the second and later ones return 1,
    // which asks for the stop.
    return ++s_progressCalls >= 2 ? 1 : 0;
}

} // namespace

TEST(KeshHidStream, TheWholeStreamReachesTheDeviceAndEnds)
{
    struct Row {
        // A data command carries up to 32 bytes: 64 bytes take 2, and 400 take 12 full ones and a
        // half-filled 13th.
        DWORD dataBytes;
        DWORD dataCommands;
    } rows[] = {{0, 0}, {4, 1}, {64, 2}, {400, 13}};
    for (const Row& row : rows) {
        KeshRig rig;
        QvAudioHidDevKesh* device = rig.Connect();
        ASSERT_NE(nullptr, device);
        TempTextFile file(L"kesh_stream.hid", HidFile(row.dataBytes));
        // Taken after connecting, so that only the time slept during the update is measured.
        const LONGLONG slept = rig.bench.system.SleptMs();
        ASSERT_EQ(QVS_OK, device->EepromPatch(3, file.Path(), nullptr)) << row.dataBytes;
        EXPECT_GE(rig.bench.system.SleptMs() - slept, 3000) << row.dataBytes;
        const KeshHidStream& hid = rig.kesh->hid;
        EXPECT_EQ((std::vector<DWORD>{0x100, 0x101, 0x102, 0x103, 0x104}), hid.header) << row.dataBytes;
        EXPECT_EQ(DataWords(row.dataBytes), hid.words) << row.dataBytes;
        EXPECT_EQ(row.dataCommands, hid.dataCommands) << row.dataBytes;
        EXPECT_TRUE(hid.ended) << row.dataBytes;
        // The end command is sent exactly once, even when there is no data at all.
        EXPECT_EQ(1u, rig.Of(0x0CA).size()) << row.dataBytes;
    }
}

TEST(KeshHidStream, ABrokenLastWordIsRefusedBeforeTheDeviceHearsOfTheUpdate)
{
    // 401 and 402 leave one or two bytes after the last whole word, 3 holds no whole word, and 20
    // bytes are less than the 32-byte header.
    struct Row {
        std::string bytes;
    } rows[] = {{HidFile(401)}, {HidFile(402)}, {HidFile(3)}, {std::string(20, 'h')}};
    for (const Row& row : rows) {
        KeshRig rig;
        QvAudioHidDevKesh* device = rig.Connect();
        ASSERT_NE(nullptr, device);
        TempTextFile file(L"kesh_broken.hid", row.bytes);
        // Connecting sends probe commands of its own; without this the check for an empty list
        // would fail.
        rig.kesh->ClearCommands();
        EXPECT_EQ(QVS_BRIX_INVALID_IMAGE, device->EepromPatch(3, file.Path(), nullptr)) << row.bytes.size();
        EXPECT_TRUE(rig.kesh->Commands().empty()) << row.bytes.size();
    }
}

TEST(KeshHidStream, OnlyTheFinalExtensionChoosesTheStream)
{
    KeshRig rig;
    QvAudioHidDevKesh* device = rig.Connect();
    ASSERT_NE(nullptr, device);
    TempTextFile file(L"kesh_choice.hid", HidFile(8));
    const std::wstring path = file.Path();
    // The comparison is case-sensitive, so ".HID" misses the stream. The file has 32 + 8 = 40
    // bytes, far from a 4096-byte block.
    struct Row {
        std::wstring path;
        QvAudioHidDevStatus status;
    } rows[] = {
        {path, QVS_OK},
        // Any other path is taken for an SFS image: this one is no whole number of blocks, the
        // others are missing.
        {path.substr(0, path.size() - 4) + L".HID", QVS_PATCH_EEPROM_SIZE},
        {L"C:\\images\\fw.hid\\image.sfs", QVS_FILE_OPEN_ERROR},
        {L"C:\\images\\fw.hid\\image", QVS_FILE_OPEN_ERROR},
    };
    for (const Row& row : rows) {
        rig.kesh->ClearCommands();
        EXPECT_EQ(row.status, device->EepromPatch(3, row.path.c_str(), nullptr));
        // 0x0C8 opens the stream, so its presence tells which way the update went, apart from the
        // status.
        EXPECT_EQ(row.status == QVS_OK, !rig.Of(0x0C8).empty());
    }
    EXPECT_EQ(QVS_INVALID_PATCH_FILE, device->EepromPatch(3, nullptr, nullptr));
    EXPECT_EQ(QVS_FILE_OPEN_ERROR, device->EepromPatch(3, L"C:\\no\\such\\file.hid", nullptr));
}

TEST(KeshHidStream, TheProgressCallbackStopsTheStream)
{
    KeshRig rig;
    QvAudioHidDevKesh* device = rig.Connect();
    ASSERT_NE(nullptr, device);
    // 320 bytes make ten pieces, so a stop after two is clearly early.
    TempTextFile file(L"kesh_stop.hid", HidFile(320));
    s_progressCalls = 0;
    device->SetProgressCallback(StopAtSecond, 0);
    EXPECT_EQ(QVS_ABORTED, device->EepromPatch(3, file.Path(), nullptr));
    device->SetProgressCallback(nullptr, 0);
    EXPECT_EQ(2u, rig.kesh->hid.dataCommands);
    EXPECT_FALSE(rig.kesh->hid.ended);
}

TEST(KeshHidStream, ADeviceThatRefusesOrStopsAnsweringEndsTheStream)
{
    struct Row {
        const char* name;
        // The fault names the command id and, after it, which occurrence starts the fault, so 3
        // lets two pieces through.
        KeshFault fault;
        // A refusal gives a command error, a failed send a write error, and a reply that is
        // missing or never completes a read error.
        QvAudioHidDevStatus status;
        // Pieces the device took: a refused one is not counted, but the one it took before falling
        // silent is.
        DWORD dataCommands;
    } rows[] = {
        {"not ready", {KeshFaultKind::Error, 0x0C8, 1, FOREVER, (DWORD)-5}, QVS_BRIX_COMMAND_ERROR, 0},
        {"refuses the third piece", {KeshFaultKind::Error, 0x0C9, 3, FOREVER, (DWORD)-9}, QVS_BRIX_COMMAND_ERROR, 2},
        {"unplugged at the third piece", {KeshFaultKind::Unplugged, 0x0C9, 3, FOREVER, 0}, QVS_WRITE_ERROR, 2},
        {"silent from the second piece", {KeshFaultKind::Silent, 0x0C9, 2, FOREVER, 0}, QVS_READ_ERROR, 2},
        {"never completes the end", {KeshFaultKind::NeverCompletes, 0x0CA, 1, FOREVER, 0}, QVS_READ_ERROR, 10},
    };
    for (const Row& row : rows) {
        KeshRig rig;
        QvAudioHidDevKesh* device = rig.Connect();
        ASSERT_NE(nullptr, device) << row.name;
        TempTextFile file(L"kesh_fault.hid", HidFile(320));
        rig.kesh->AddKeshFault(row.fault);
        EXPECT_EQ(row.status, device->EepromPatch(3, file.Path(), nullptr)) << row.name;
        EXPECT_EQ(row.dataCommands, rig.kesh->hid.dataCommands) << row.name;
        // Bounds the waiting: a device that stays silent or never completes must not hold the
        // caller for ever.
        EXPECT_LE(rig.bench.system.Spins(), 1000) << row.name;
    }
}
