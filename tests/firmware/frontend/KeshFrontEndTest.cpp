// The front end with the flash codec: an ".sfs" image updated and verified, and the pre-check that
// ends the run with its line, before any flash command, for an image the flash cannot take (and,
// for a refusal the user can act on, a line that says what to do).
#include "tests/firmware/frontend/FrontEndRun.h"
#include "tests/firmware/kesh/KeshFlashFixture.h"
#include "tests/firmware/kesh/KeshSfsImages.h"

#include "firmware/sfs/SfsUpdatePlan.h"
#include "testbed/codecsim/S37Fixture.h"

using namespace codecsim;
using namespace keshimages;

namespace {

class KeshFrontBench {
public:
    KeshFrontBench(DWORD flashBytes, DWORD id) : rig(flashBytes, id) {}
    ~KeshFrontBench() { ReleaseConnectorDevice(); }
    BOOL Run(const std::wstring& path) { return RunUpgradeFW(log, path); }

    KeshFlashRig rig;
    RecordingUpgradeLog log;
};

} // namespace

TEST(KeshFrontEnd, AnSfsImageIsWrittenAndVerified)
{
    KeshFrontBench front(1024 * 1024, 0x1440C8);
    front.rig.Load(Older(AbImage()).Magic(1, SFS_MAGIC_TEMP_HEADER));
    TempTextFile file(L"kesh_front.sfs", AbImage().Text());
    EXPECT_TRUE(front.Run(file.Path()));
    EXPECT_TRUE(front.log.Failures().empty());
    // Partition 1 took the image's partition, and its header is the valid one.
    const SfsImageBuilder drawing = AbImage();
    const std::vector<BYTE>& image = drawing.Bytes();
    EXPECT_TRUE(std::equal(image.begin() + 2 * 4096, image.begin() + 8 * 4096, front.rig.kesh->flash.begin() + 8 * 4096));
    EXPECT_TRUE(std::equal(image.begin() + 4096, image.begin() + 2 * 4096, front.rig.kesh->flash.begin() + 4096));
    EXPECT_TRUE(front.rig.kesh->writeProtected);
}

TEST(KeshFrontEnd, AFailedPreCheckEndsTheRunBeforeTheFlashIsTouched)
{
    const struct Row {
        const char* name;
        std::string image;
        SfsImageBuilder flash;
        QvAudioHidDevStatus status;
        bool advised;  // a second line says what the refusal means and what to do
    } rows[] = {
        // An SFS of 200 blocks on a flash of 128.
        {"larger than the flash", AbImage().Word(6, 200).Text(), AbFlash(0), QVS_BRIX_INVALID_FILE_SIZE, false},
        {"no header", std::string(8192, 'x'), AbFlash(0), QVS_BRIX_INVALID_IMAGE, false},
        {"no whole block", std::string(5000, 'x'), AbFlash(0), QVS_PATCH_EEPROM_SIZE, false},
        // No order of writing a one-partition image keeps a valid header on an A/B flash whose
        // partition 1 is not valid.
        {"one partition onto A/B", SingleImage().Text(), AbFlash(0), QVS_BRIX_SPI_INVALIDATE, true},
        {"a flash without a valid header", AbImage().Text(), AbFlash(0).Magic(0, SFS_MAGIC_TEMP_HEADER),
         QVS_BRIX_CORRUPT_FS, true},
    };
    for (const Row& row : rows) {
        KeshFrontBench front(512 * 1024, 0x1441F);
        front.rig.Load(row.flash);
        const std::vector<BYTE> before = front.rig.kesh->flash;
        TempTextFile file(L"kesh_precheck.sfs", row.image);
        EXPECT_FALSE(front.Run(file.Path())) << row.name;
        std::vector<std::string> failures = {"Check FW file fail (" + FrontEndStatusText(row.status) + ")"};
        if (row.advised) {
            ASSERT_NE(nullptr, SfsRefusalAdvice(row.status)) << row.name;
            failures.push_back(SfsRefusalAdvice(row.status));
        }
        EXPECT_EQ(failures, front.log.Failures()) << row.name;
        EXPECT_EQ(before, front.rig.kesh->flash) << row.name;
        EXPECT_TRUE(front.rig.Of(0x00F).empty() && front.rig.Of(0x00E).empty() && front.rig.Of(0x010).empty())
            << row.name;
    }
}

// The flash codec takes ".sfs" images alone, in either case; a patch file's extension, even
// over a good image, is refused before the flash is touched.
TEST(KeshFrontEnd, ExtensionGate)
{
    const struct Row {
        const wchar_t* name;
        BOOL result;
    } rows[] = {
        {L"kesh_gate.ptc", FALSE},
        {L"kesh_gate.PTC", FALSE},
        {L"kesh_gate.bin", FALSE},
        {L"kesh_gate.SFS", TRUE},
    };
    for (const Row& row : rows) {
        KeshFrontBench front(1024 * 1024, 0x1440C8);
        front.rig.Load(Older(AbImage()).Magic(1, SFS_MAGIC_TEMP_HEADER));
        const std::vector<BYTE> before = front.rig.kesh->flash;
        TempTextFile file(row.name, AbImage().Text());
        EXPECT_EQ(row.result, front.Run(file.Path())) << row.name;
        if (row.result) {
            EXPECT_TRUE(front.log.Failures().empty()) << row.name;
            continue;
        }
        EXPECT_EQ(std::vector<std::string>{"Check FW file fail (" + FrontEndStatusText(QVS_PATCH_WRONG_DEVICE) + ")"},
                  front.log.Failures())
            << row.name;
        EXPECT_EQ(before, front.rig.kesh->flash) << row.name;
        EXPECT_EQ(0u, front.rig.kesh->FlashCommands()) << row.name;
    }
}
