// CDevNode's test for a componentized driver: the maker's packaged control application must be in
// a package folder under the native Program Files folder's WindowsApps, registered for the current
// user, and its models file must declare the device. Package folders and keys carry names no other
// test uses, so no other test's packages can answer.
#include "device/devnode/CDevNode.h"

#include "testbed/DchPackage.h"
#include "testbed/DeviceFixture.h"
#include "testbed/RawRegistry.h"
#include "testbed/RunLog.h"
#include "testbed/SharedStateLock.h"

#include "DevNodeTestBed.h"

#include <gtest/gtest.h>

using devnodetest::Tag;
using testbed::DchPackage;

TEST(DevNodeDCH, OnlyAProgramRegisteredForTheUserWhoseModelsDeclareTheDeviceCounts)
{
    const std::string tag = Tag("DCH");
    const std::string device = "HDAUDIO\\FUNC_01&VEN_7E2D&DEV_" + tag;
    struct Row {
        const char* name;
        bool bProgram;
        bool bRegistered;
        std::vector<std::string> models;
        std::string asked;
        BOOL expected;
    } rows[] = {
        {"all three agree", true, true, {"HDAUDIO\\FUNC_01&VEN_7E2D&DEV_0000", device + "&SUBSYS_7E2D0001"}, device, TRUE},
        {"asked in lower case", true, true, {device + "&SUBSYS_7E2D0001"}, CString(device.c_str()).MakeLower().GetString(), TRUE},
        {"no program in the folder", false, true, {device}, device, FALSE},
        {"not registered for the user", true, false, {device}, device, FALSE},
        {"models declare another device", true, true, {device + "9"}, device + "&SUBSYS_1", FALSE},
        {"empty device ID", true, true, {device}, "", FALSE},
    };
    for (const Row& row : rows) {
        DchPackage package(row.bProgram, row.bRegistered, row.models);
        testbed::ScopedRunLog log;
        EXPECT_EQ(CDevNode::IsDevNodeDCH(row.asked.c_str()), row.expected) << row.name;
        EXPECT_TRUE(log.Contains("CDevNode::IsDevNodeDCH:pszDeviceID = " + row.asked)) << row.name;
        EXPECT_TRUE(log.Contains("CDevNode::IsDevNodeDCH : bRetVal = " + std::to_string(row.expected))) << row.name;
        if (row.expected) {
            EXPECT_TRUE(log.Contains("szRegKey = " + std::string(DchPackage::kPackageKey) + package.Name())) << row.name;
        }
    }
}

TEST(DevNodeDCH, TheMakersSearchTakesTheFirstDeviceThePackageDeclares)
{
    testbed::SharedStateLock lock("TlvrHDAudioDevices");
    const std::string tag = Tag("DCHS");
    const std::string first = "HDAUDIO\\FUNC_01&VEN_7E2D&DEV_" + tag + "A";
    const std::string declared = "INTELAUDIO\\FUNC_01&VEN_7E2D&DEV_" + tag + "B";
    testbed::DeviceFixture fixture;
    ASSERT_FALSE(fixture.Add({first}).empty());
    ASSERT_FALSE(fixture.Add({declared}).empty());
    DchPackage package(true, true, {declared});
    char sz[DEVNODE_ID_SIZE] = {};
    CDevNode node;
    ASSERT_TRUE(node.FindInstalledTlvrDevice(sz, TRUE));
    EXPECT_STREQ(sz, declared.c_str());
    CDevNode any;
    ASSERT_TRUE(any.FindInstalledTlvrDevice(sz, FALSE));
    EXPECT_TRUE(std::string(sz) == first || std::string(sz) == declared) << sz;
}
