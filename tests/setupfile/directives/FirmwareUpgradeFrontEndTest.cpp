// One UpgradeFW line end to end: the engine's own upgrader (the firmware library's front end)
// writes the file to a simulated codec; its lines reach the run log as the source "UpgradeFW",
// failure lines only with the detail flag.
#include "firmware/hid/QvAudioHidDevConnector.h"
#include "setupfile/facade/CINIFile.h"
#include "testbed/IniFolder.h"
#include "testbed/RunLog.h"
#include "testbed/TestBed.h"
#include "testbed/codecsim/CodecBench.h"
#include "testbed/codecsim/S37Fixture.h"

#include <gtest/gtest.h>

namespace {

// The connector still holds a device after the engine is gone. The pointer is fetched before
// ReleaseCurrent because Release is called on it afterwards. Without a current device nothing
// happens.
void ReleaseFrontEndDevice()
{
    IQvAudioHidDev* device = QvAudioHidDevTheConnector().CurrentDevice();
    if (device) {
        QvAudioHidDevTheConnector().ReleaseCurrent();
        device->Release();
    }
}

// Byte i of the data chunk is 0x30 + i, so the 64 bytes at 0x400 run from 0x30 to 0x6F and differ
// from 0xFF throughout.
std::string SorbImage()
{
    std::vector<BYTE> data(64);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = (BYTE)(0x30 + i);
    return codecsim::S37Image({{0x400, data}, codecsim::SignatureChunk(0x1F00, '5')});
}

} // namespace

TEST(FirmwareUpgradeFrontEnd, OneLineUpdatesTheCodec)
{
    struct Row {
        const char* what;
        std::string image;
        bool detail;
        BOOL result;
        bool failureLine;
    } rows[] = {
        {"a Sorb image", SorbImage(), false, TRUE, false},
        {"a broken file, detail on", "S3 broken\n", true, FALSE, true},
        {"a broken file, detail off", "S3 broken\n", false, FALSE, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // A new bench per row keeps a successful write from showing up in the rows with a broken
        // file.
        codecsim::CodecBench bench(3, 5);
        testbed::IniFolder folder;
        CreateDirectoryA((folder / "fw").c_str(), NULL);
        ASSERT_TRUE(testbed::WriteTextFile(folder / "fw\\sorb.ptc", row.image));
        testbed::ScopedRunLog log(row.detail);
        {
            // The inner block destroys the engine before the device is released.
            CINIFile engine;
            ASSERT_TRUE(engine.CInf::Initialize(
                folder.Add("setup.ini", {{"UpgradeFW", {"UpgradeFW = \\fw\\sorb.ptc"}}}).c_str(), TRUE));
            EXPECT_EQ(row.result, engine.InstallDirectiveUpgradeFW("TASKS"));
        }
        ReleaseFrontEndDevice();
        EXPECT_TRUE(log.Contains("CUpgradeFW::UpgradeFW: pszFWFilePath = " + folder.Path() + "\\fw\\sorb.ptc"));
        EXPECT_TRUE(log.Contains(std::string("CUpgradeFW::UpgradeFW : bRetVal = ") + (row.result ? "1" : "0")));
        // Both broken rows fail alike; only the detail flag decides whether the reason is logged.
        EXPECT_EQ(row.failureLine, log.Contains("[***FAILURE***]: Check FW file fail (Invalid patch file)"));
        // Looks at the last data byte: 0x30 + 63 = 0x6F proves the chunk was written to its end,
        // while a broken file must leave 0xFF there.
        EXPECT_EQ(row.result ? 0x30 + 63 : 0xFF, bench.codec->eeprom[0x400 + 63]);
    }
}
