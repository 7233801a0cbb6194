// The test bed's device fixture against Wine's real SetupAPI: what it makes is listed as present
// with the hardware IDs asked for, and goes again.
#include "testbed/DeviceFixture.h"

#include "testbed/TestBed.h"

#include <gtest/gtest.h>

TEST(DeviceFixture, MadeDevicesArePresentWithTheirHardwareIdsUntilRemoved)
{
    const std::string tag = testbed::UniqueName("FIX");
    const std::vector<std::string> ids = {"PCI\\VEN_7E2D&DEV_5045&" + tag, "PCI\\VEN_7E2D&DEV_5045"};
    std::string first;
    std::string second;
    {
        testbed::DeviceFixture fixture;
        first = fixture.Add(ids);
        second = fixture.Add({"USB\\VID_7E2D&PID_0001&" + tag});
        ASSERT_FALSE(first.empty());
        ASSERT_FALSE(second.empty());
        EXPECT_NE(first, second);
        EXPECT_EQ(first.rfind("ROOT\\", 0), 0u) << first;
        EXPECT_TRUE(testbed::IsDevicePresent(first));
        EXPECT_EQ(testbed::DeviceHardwareIds(first), ids);

        EXPECT_TRUE(fixture.Remove(first));
        EXPECT_FALSE(testbed::IsDevicePresent(first));
        EXPECT_TRUE(testbed::IsDevicePresent(second));
    }
    EXPECT_FALSE(testbed::IsDevicePresent(second)) << "the fixture removes what is left when it goes";
}
