// Applying one section of a setup INI file to the engine's device: the section's HKR lines land
// under a stand-in device's driver key, read back from Wine's registry; without a device the
// section is still applied, with no root for its HKR lines.
#include "setupfile/engine/KINIFile.h"
#include "testbed/DeviceFixture.h"
#include "testbed/IniFolder.h"
#include "testbed/RawRegistry.h"
#include "testbed/TestBed.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const char kClassKey[] = "SYSTEM\\CurrentControlSet\\Control\\Class\\";

std::string DriverKeyOf(const std::string& hardwareId)
{
    CDevNode node;
    CString csKey;
    return node.FindDevice(hardwareId.c_str(), TRUE, TRUE, NULL) && node.GetDriverKey(csKey) ? csKey.GetString() : "";
}

} // namespace

TEST(INIFileSections, HKRLinesGoUnderTheHeldDevicesDriverKey)
{
    // Without the program's own registry flags SetupAPI writes the HKLM line, in this program's view.
    testbed::ScratchRegKey scratch;
    struct Row {
        const char* pszRow;
        bool bDevice;
    } rows[] = {{"a device held", true}, {"no device held", false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pszRow);
        testbed::ScratchFolder driverFolder;
        testbed::DeviceFixture devices;
        const std::string hardwareId = testbed::UniqueName("PCI\\VEN_7E2D&DEV_4D04");
        ASSERT_FALSE(devices.Add({hardwareId}).empty());
        ASSERT_TRUE(testbed::InstallDriver(hardwareId, testbed::WriteDriverInf(driverFolder / "t.inf", {hardwareId}, {})));
        const std::string driverKey = kClassKey + DriverKeyOf(hardwareId);
        testbed::IniFolder folder;
        const std::string valueName = testbed::UniqueName("TlvrHKR");
        std::string path = folder.Add("setup.ini", {{"TASKS", {"AddReg = Tasks.Reg"}},
                                                    {"Tasks.Reg", {"HKR,, " + valueName + ",, \"from the setup file\"",
                                                                   "HKLM, \"" + scratch.SubKey() + "\", Plain,, \"yes\""}}});
        KINIFile engine;
        engine.Initialize(NULL, row.bDevice ? hardwareId.c_str() : "PCI\\VEN_7E2D&DEV_NONE", 0, NULL);
        ASSERT_TRUE(engine.CInf::Initialize(path.c_str(), TRUE));
        EXPECT_EQ(engine.ProcessINIFile("TASKS", 0) & INI_PROCESS_DONE, INI_PROCESS_DONE);
        std::string text;
        EXPECT_EQ(testbed::RawGetString(HKEY_LOCAL_MACHINE, driverKey, 0, valueName, text), row.bDevice);
        if (row.bDevice) {
            EXPECT_EQ(text, "from the setup file");
        }
        EXPECT_TRUE(testbed::RawGetString(HKEY_LOCAL_MACHINE, scratch.SubKey(), 0, "Plain", text));
        testbed::RawDeleteValue(HKEY_LOCAL_MACHINE, driverKey, 0, valueName);
    }
}
