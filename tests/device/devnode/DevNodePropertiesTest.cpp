// CDevNode's registry properties and IDs on devices made through Wine's SetupAPI: the hardware-ID
// list and the ID chosen by revision, overlong IDs, properties written and read back, and the
// instance ID without its revision part.
#include "device/devnode/CDevNode.h"

#include "device/devnode/DeviceListWalk.h"
#include "testbed/DeviceFixture.h"
#include "testbed/FakeDeviceApi.h"
#include "testbed/StringLists.h"

#include "DevNodeTestBed.h"

#include <gtest/gtest.h>

#include <cstring>

using devnodetest::Tag;

namespace {

} // namespace

// One device carries three IDs: one with a revision, one too long to be listed, and one in lower
// case without a revision. The listing keeps their order and spelling, while the choice by
// revision returns upper case.
TEST(DevNodeProperties, HardwareIdsAreListedInOrderAndChosenByRevision)
{
    const std::string tag = Tag("REV");
    const std::string withRev = "HDAUDIO\\FUNC_01&VEN_7E2D&DEV_" + tag + "&SUBSYS_7E2D0001&REV_1001";
    const std::string plain = "hdaudio\\func_01&ven_7e2d&dev_" + tag + "&subsys_7e2d0001";
    const std::string overlong = "HDAUDIO\\FUNC_01&VEN_7E2D&DEV_" + tag + std::string(300, 'L');
    testbed::DeviceFixture fixture;
    ASSERT_FALSE(fixture.Add({withRev, overlong, plain}).empty());
    // The X after the tag keeps this device out of the first search, which needs "&SUBSYS"
    // directly after the tag. It is the target of the second search, for a device whose only ID
    // has a revision.
    ASSERT_FALSE(fixture.Add({"HDAUDIO\\FUNC_01&VEN_7E2D&DEV_" + tag + "X&REV_1001"}).empty());

    CDevNode node(("DEV_" + tag + "&SUBSYS").c_str(), FALSE, TRUE, nullptr);
    ASSERT_TRUE(node.IsValid());
    CStringList csl;
    csl.AddTail("EARLIER ENTRY");
    EXPECT_EQ(node.GetHardwareIDList(&csl), 3) << "the earlier entry counts; the overlong ID is skipped";
    EXPECT_EQ(testbed::ListItems(csl), (std::vector<std::string>{"EARLIER ENTRY", withRev, plain}));

    CString cs;
    ASSERT_TRUE(node.GetHardwareIDByRev(cs, TRUE));
    EXPECT_STREQ(cs.GetString(), withRev.c_str());
    ASSERT_TRUE(node.GetHardwareIDByRev(cs, FALSE));
    // The ID was added in lower case, so this comparison holds only if GetHardwareIDByRev converts
    // its result to upper case.
    EXPECT_EQ(std::string(cs.GetString()), CString(plain.c_str()).MakeUpper().GetString());

    CDevNode onlyRev(("DEV_" + tag + "X&REV").c_str(), FALSE, TRUE, nullptr);
    ASSERT_TRUE(onlyRev.IsValid());
    cs = "untouched";
    EXPECT_FALSE(onlyRev.GetHardwareIDByRev(cs, FALSE)) << "every ID has a revision";
    EXPECT_STREQ(cs.GetString(), "untouched");
}

TEST(DevNodeProperties, SplitTakesNonEmptyItemsThatFit)
{
    const std::string max(DEVNODE_ID_MAX_CHARS, 'M');
    const std::string over(DEVNODE_ID_MAX_CHARS + 1, 'O');
    struct Row {
        const char* name;
        // Each image is built with an explicit length, because a string made from the bare literal
        // would end at its first zero byte.
        std::string image; // as the property holds it
        std::vector<std::string> expected;
    } rows[] = {
        {"two items", std::string("A\0B\0\0", 5), {"A", "B"}},
        {"empty items skipped", std::string("\0A\0\0B\0\0", 7), {"A", "B"}},
        {"empty multi-string", std::string("\0\0", 2), {}},
        {"last item without its zero", std::string("A\0BC", 4), {"A", "BC"}},
        {"259 characters fit, 260 do not", max + '\0' + over + '\0' + "C" + '\0', {max, "C"}},
    };
    for (const Row& row : rows) {
        KStringList ksl;
        // The byte count is what bounds the split. In the row "A\0BC" no zero lies within the 4
        // bytes given, and BC must still come out as an item. An item over the limit is dropped
        // whole, not cut short, and the items after it are still taken.
        SplitHardwareIDs(reinterpret_cast<const BYTE*>(row.image.data()), static_cast<DWORD>(row.image.size()), ksl);
        std::vector<std::string> got;
        KPOSITION pos = ksl.GetHeadPosition();
        while (pos != NULL) {
            got.push_back(ksl.GetNext(pos));
        }
        EXPECT_EQ(got, row.expected) << row.name;
    }
}

TEST(DevNodeProperties, PropertiesWrittenAreReadBackInBoundedBuffers)
{
    const std::string tag = Tag("PROP");
    testbed::DeviceFixture fixture;
    ASSERT_FALSE(fixture.Add({"PCI\\VEN_7E2D&DEV_" + tag}, {}, testbed::TESTBED_DEVICE_CLASS, "Telvoric desc " + tag).empty());
    CDevNode node(("DEV_" + tag).c_str(), FALSE, TRUE, nullptr);
    ASSERT_TRUE(node.IsValid());

    CString cs;
    ASSERT_TRUE(node.GetDeviceDesc(cs));
    EXPECT_EQ(std::string(cs.GetString()), "Telvoric desc " + tag);

    const char szMfg[] = "Telvoric Test Maker";
    // The size covers the ending zero: 19 characters plus 1 makes 20 bytes. The read below relies
    // on it to get back a complete string.
    ASSERT_TRUE(node.SetDeviceRegistryProperty(SPDRP_MFG, reinterpret_cast<const BYTE*>(szMfg), sizeof szMfg));
    BYTE ab[64] = {};
    DWORD dwSize = sizeof ab;
    ASSERT_TRUE(node.GetDeviceRegistryProperty(SPDRP_MFG, ab, &dwSize));
    EXPECT_STREQ(reinterpret_cast<char*>(ab), szMfg);

    // A description longer than the text buffer is not read into it.
    const std::string longDesc(400, 'D');
    // 400 characters and the ending zero, 401 bytes in all. GetDeviceDesc must then fail and leave
    // the caller's string alone instead of returning a shortened text.
    ASSERT_TRUE(node.SetDeviceRegistryProperty(SPDRP_DEVICEDESC, reinterpret_cast<const BYTE*>(longDesc.c_str()),
                                               static_cast<DWORD>(longDesc.size() + 1)));
    cs = "untouched";
    EXPECT_FALSE(node.GetDeviceDesc(cs));
    EXPECT_STREQ(cs.GetString(), "untouched");
    // On input this is the room offered, fewer bytes than ab really has. On failure it comes back
    // as 401, the size needed, unlike GetDevRegValue, which sets the size to 0.
    dwSize = 8;
    EXPECT_FALSE(node.GetDeviceRegistryProperty(SPDRP_DEVICEDESC, ab, &dwSize));
    EXPECT_EQ(dwSize, longDesc.size() + 1) << "the size the property needs";
}

namespace {

// The replaced API function has no parameter for test data, so the ID to return is passed here. It
// must be set before the node asks, and the text must outlive that call.
const char* g_pszInstanceId = nullptr;

// Stands in for SetupDiGetDeviceInstanceIdA. The size needed counts the ending zero and is
// reported on failure too; a buffer of exactly that size is enough.
BOOL WINAPI FixedInstanceId(HDEVINFO, PSP_DEVINFO_DATA, PSTR pszOut, DWORD cchOut, PDWORD pcchNeeded)
{
    DWORD cch = static_cast<DWORD>(strlen(g_pszInstanceId)) + 1;
    if (pcchNeeded)
        *pcchNeeded = cch;
    if (cch > cchOut) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    memcpy(pszOut, g_pszInstanceId, cch);
    return TRUE;
}

} // namespace

TEST(DevNodeProperties, InstanceIdLosesItsRevisionPart)
{
    // The cut starts at "&REV_" and takes everything after it, the instance part included. An ID
    // without a revision keeps its instance part and is only converted to upper case. "&REV0001"
    // has no underscore, so it does not count as a revision.
    struct Row {
        const char* instanceId;
        const char* expected; // nullptr: the call fails
    } rows[] = {
        {"HDAUDIO\\FUNC_01&VEN_7E2D&DEV_1234&SUBSYS_7E2D0001&REV_1001\\4&1A2B3C&0&0001",
         "HDAUDIO\\FUNC_01&VEN_7E2D&DEV_1234&SUBSYS_7E2D0001"},
        {"hdaudio\\func_01&ven_7e2d&dev_1234\\4&1a2b&0&0001", "HDAUDIO\\FUNC_01&VEN_7E2D&DEV_1234\\4&1A2B&0&0001"},
        {"USB\\VID_7E2D&PID_0001&REV0001\\5&2", "USB\\VID_7E2D&PID_0001&REV0001\\5&2"},
    };
    testbed::FakeDeviceApi fake;
    fake.Table().pfnSetupDiGetDeviceInstanceId = FixedInstanceId;
    // Names no real device. That is enough here, because FixedInstanceId ignores both the list and
    // the element.
    SP_DEVINFO_DATA data{};
    data.cbSize = sizeof data;
    HDEVINFO hSet = SetupDiCreateDeviceInfoList(nullptr, nullptr);
    ASSERT_NE(hSet, INVALID_HANDLE_VALUE);
    for (const Row& row : rows) {
        g_pszInstanceId = row.instanceId;
        CDevNode node(hSet, &data);
        char sz[DEVNODE_ID_SIZE] = "untouched";
        EXPECT_TRUE(node.GetInstanceIDWithoutRev(sz)) << row.instanceId;
        EXPECT_STREQ(sz, row.expected);
    }
    // An instance ID that does not fit the buffer: the call fails and the output stays.
    const std::string tooLong(DEVNODE_ID_SIZE + 10, 'I');
    g_pszInstanceId = tooLong.c_str();
    CDevNode node(hSet, &data);
    char sz[DEVNODE_ID_SIZE] = "untouched";
    EXPECT_FALSE(node.GetInstanceIDWithoutRev(sz));
    EXPECT_STREQ(sz, "untouched");
    // The nodes above were only attached to this list, so freeing it is left to the test.
    SetupDiDestroyDeviceInfoList(hSet);
}
