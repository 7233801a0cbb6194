// The four-part ID: the longest hardware ID of the present device, for IDs with a vendor part and
// no subsystem part.
#include "install/workarounds/CInstall2KWA4.h"

#include "testbed/DeviceFixture.h"
#include "testbed/FakeDeviceApi.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Asks the workaround for the four-part ID of a made-up present device and checks both its answer
// and the output string. Each row registers its hardware IDs through the device fixture, passes
// one device ID to a new workaround object and compares the result. Refused IDs must leave the
// output string alone.
struct FourPartRow {
    const char* pszName;
    std::vector<std::string> hardwareIds; // of the present device; none: no device
    const char* pszDeviceID;
    BOOL bExpected;
    const char* pszFourPartID; // csFourPartID afterwards (it starts as "unchanged")
};

TEST(Install2KWA4, LongestHardwareIDOfThePresentDevice)
{
    // The three IDs build on each other and are 33, 49 and 58 characters long, so the longest is
    // the one with the revision.
    const std::string kShort = "HDAUDIO\\FUNC_01&VEN_7E2D&DEV_5113";
    const std::string kSubsys = kShort + "&SUBSYS_7E2D0001";
    const std::string kFull = kSubsys + "&REV_1001";
    // In the first row the longest ID stands in the middle, so taking simply the first or the last
    // one would fail.
    const FourPartRow rows[] = {
        {"the longest of the device's IDs", {kSubsys, kFull, kShort}, kShort.c_str(), TRUE, kFull.c_str()},
        {"lower case asks the same device", {kFull, kShort}, "hdaudio\\func_01&ven_7e2d&dev_5113", TRUE,
         kFull.c_str()},
        {"of two IDs of the same length the first listed",
         {kShort, kSubsys + "&REV_1001", kSubsys + "&REV_1002"}, kShort.c_str(), TRUE, kFull.c_str()},
        {"an ID without a vendor part", {kFull, "HDAUDIO\\FUNC_01&DEV_5113"}, "HDAUDIO\\FUNC_01&DEV_5113", FALSE,
         "unchanged"},
        {"an ID with a subsystem part", {kFull, kShort}, kSubsys.c_str(), FALSE, "unchanged"},
        {"no such device present", {}, "HDAUDIO\\FUNC_01&VEN_7E2D&DEV_51FF", FALSE, "unchanged"},
    };
    for (const FourPartRow& row : rows) {
        SCOPED_TRACE(row.pszName);
        testbed::DeviceFixture devices;
        testbed::FakeDeviceApi api;
        // With no IDs nothing is registered, which makes the "no such device" case.
        if (!row.hardwareIds.empty()) {
            ASSERT_FALSE(devices.Add(row.hardwareIds).empty());
        }
        CInstall2KWA4 wa;
        CString csFourPartID("unchanged");
        EXPECT_EQ(wa.DoWA(row.pszDeviceID, csFourPartID), row.bExpected);
        EXPECT_STREQ(csFourPartID.GetString(), row.pszFourPartID);
    }
}

} // namespace
