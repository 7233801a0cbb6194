// CDevNode's installed-driver test and the searches over every present device: all hardware IDs,
// and the maker's installed HD Audio device (the maker's HD Audio devices exist once per prefix:
// tests that make or look for them hold the "TlvrHDAudioDevices" lock).
#include "device/devnode/CDevNode.h"

#include "testbed/DeviceFixture.h"
#include "testbed/FakeDeviceApi.h"
#include "testbed/RunLog.h"
#include "testbed/SharedStateLock.h"

#include "DevNodeTestBed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

using devnodetest::Tag;

namespace {

// The class text that ClassAnswered hands out. A function in the API table gets no context of its
// own, so the text travels through this variable. It must be set before ClassAnswered goes into
// the table, because the reader takes its strlen without testing for null.
const char* g_pszClassAnswer = nullptr;

// The system's own property reader, except that the class reads as g_pszClassAnswer.
BOOL WINAPI ClassAnswered(HDEVINFO hSet, PSP_DEVINFO_DATA pData, DWORD dwProperty, PDWORD pdwType, PBYTE pBuffer,
                          DWORD cbBuffer, PDWORD pcbNeeded)
{
    if (dwProperty != SPDRP_CLASS)
        return SetupDiGetDeviceRegistryPropertyA(hSet, pData, dwProperty, pdwType, pBuffer, cbBuffer, pcbNeeded);
    // The terminating zero counts towards the size, so "Unknown" needs 8 bytes. The class path
    // fills in only the buffer: pdwType and pcbNeeded stay as the caller left them, whereas every
    // other property gets the system's full answer.
    DWORD cb = static_cast<DWORD>(strlen(g_pszClassAnswer) + 1);
    if (cb > cbBuffer) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    memcpy(pBuffer, g_pszClassAnswer, cb);
    return TRUE;
}

} // namespace

// One device serves all the rows. Its maker is rewritten in the registry for each row and its
// class is answered by the fake table, so each row differs from the others only in the values it
// names.
TEST(DevNodeSystem, InstalledMeansADriverOfAKnownClassAndNotTheInboxMaker)
{
    testbed::ScratchFolder folder;
    const std::string tag = Tag("INST");
    const std::string hardwareId = "PCI\\VEN_7E2D&DEV_" + tag;
    testbed::DeviceFixture fixture;
    const std::string id = fixture.Add({hardwareId});
    ASSERT_FALSE(id.empty());
    // This check has to come before InstallDriver: afterwards the same device has a driver key,
    // and the case without one could no longer be shown.
    CDevNode bare(("DEV_" + tag).c_str(), FALSE, TRUE, nullptr);
    ASSERT_TRUE(bare.IsValid());
    EXPECT_FALSE(bare.IsDeviceInstalled(FALSE)) << "no driver key";
    ASSERT_TRUE(testbed::InstallDriver(hardwareId, testbed::WriteDriverInf(folder / "inst.inf", {hardwareId}, {})));

    struct Row {
        const char* name;
        const char* mfg;
        const char* classAnswer; // nullptr: the system's own
        BOOL bCheckMfg;
        BOOL expected;
    } rows[] = {
        {"the maker's driver", "Telvoric", nullptr, TRUE, TRUE},
        {"inbox driver, maker checked", "Microsoft", nullptr, TRUE, FALSE},
        {"inbox driver, other case", "MICROSOFT", nullptr, TRUE, FALSE},
        {"inbox driver, maker not checked", "Microsoft", nullptr, FALSE, TRUE},
        {"class UNKNOWN", "Telvoric", "Unknown", FALSE, FALSE},
        {"a class of another name", "Telvoric", "UnknownDevices", FALSE, TRUE},
    };
    for (const Row& row : rows) {
        ASSERT_TRUE(testbed::DeviceFixture::SetTextProperty(id, SPDRP_MFG, row.mfg));
        testbed::FakeDeviceApi fake;
        if (row.classAnswer) {
            g_pszClassAnswer = row.classAnswer;
            fake.Table().pfnSetupDiGetDeviceRegistryProperty = ClassAnswered;
        }
        testbed::ScopedRunLog log;
        CDevNode node(("DEV_" + tag).c_str(), FALSE, TRUE, nullptr);
        ASSERT_TRUE(node.IsValid());
        EXPECT_EQ(node.IsDeviceInstalled(row.bCheckMfg), row.expected) << row.name;
        EXPECT_TRUE(log.Contains("GetDriverKey = ")) << row.name;
        // The expected value is a BOOL, so to_string gives "1" or "0", the form in which the log
        // line ends.
        EXPECT_TRUE(log.Contains("CDevNode::IsDeviceInstalled : bRetVal = " + std::to_string(row.expected))) << row.name;
    }
}

TEST(DevNodeSystem, EveryPresentHardwareIdIsListedUpperCasedWithDuplicates)
{
    const std::string tag = Tag("ALL");
    testbed::DeviceFixture fixture;
    // Upper-cased, the two devices give &A and &B from the first and &A again from the second. The
    // shared ID must therefore appear twice, once for each device that carries it.
    ASSERT_FALSE(fixture.Add({"pci\\ven_7e2d&dev_" + tag + "&a", "PCI\\VEN_7E2D&DEV_" + tag + "&B"}).empty());
    ASSERT_FALSE(fixture.Add({"PCI\\VEN_7E2D&DEV_" + tag + "&A"}).empty());
    CDevNode node;
    CStringList csl;
    // An entry from before the call shows that the listing appends to the caller's list and
    // neither clears it nor puts anything in front.
    csl.AddTail("EARLIER");
    node.GetAllPnpIdDeviceOnSystem(&csl);
    std::vector<std::string> ours;
    POSITION pos = csl.GetHeadPosition();
    ASSERT_STREQ(csl.GetHead().GetString(), "EARLIER");
    while (pos != NULL) {
        std::string id = csl.GetNext(pos).GetString();
        if (id.find(tag) != std::string::npos)
            ours.push_back(id);
    }
    // Sorting makes the comparison independent of the order in which the devices are enumerated.
    std::sort(ours.begin(), ours.end());
    EXPECT_EQ(ours, (std::vector<std::string>{"PCI\\VEN_7E2D&DEV_" + tag + "&A", "PCI\\VEN_7E2D&DEV_" + tag + "&A",
                                              "PCI\\VEN_7E2D&DEV_" + tag + "&B"}));
    EXPECT_FALSE(node.IsValid()) << "the object's own device is not touched";
}

TEST(DevNodeSystem, TheMakersHDAudioDeviceIsFoundWithoutItsRevision)
{
    // Declared before the fixture and so destroyed after it: whatever the fixture does at its end
    // still happens under the lock.
    testbed::SharedStateLock lock("TlvrHDAudioDevices");
    const std::string tag = Tag("HDA");
    const std::string plain = "HDAUDIO\\FUNC_01&VEN_7E2D&DEV_" + tag + "&SUBSYS_7E2D0001";
    testbed::DeviceFixture fixture;
    // The marker text shows that a failed search leaves the caller's buffer alone.
    char sz[DEVNODE_ID_SIZE] = "untouched";
    {
        CDevNode node;
        ASSERT_FALSE(node.FindInstalledTlvrDevice(sz, FALSE)) << "no device of the maker yet: " << sz;
        EXPECT_STREQ(sz, "untouched");
    }
    // Devices that do not qualify: another vendor, another bus, revision only.
    ASSERT_FALSE(fixture.Add({"HDAUDIO\\FUNC_01&VEN_XXXX&DEV_" + tag}).empty());
    ASSERT_FALSE(fixture.Add({"PCI\\VEN_7E2D&DEV_" + tag}).empty());
    ASSERT_FALSE(fixture.Add({"HDAUDIO\\FUNC_01&VEN_7E2D&DEV_" + tag + "X&REV_1001"}).empty());
    {
        CDevNode node;
        EXPECT_FALSE(node.FindInstalledTlvrDevice(sz, FALSE)) << sz;
    }
    // The device lists its ID with a revision and again in lower case without one. The answer must
    // be the upper-case form without "&REV_1001", whichever of the two it is made from.
    ASSERT_FALSE(fixture.Add({plain + "&REV_1001", CString(plain.c_str()).MakeLower().GetString()}).empty());
    testbed::ScopedRunLog log;
    CDevNode node;
    ASSERT_TRUE(node.FindInstalledTlvrDevice(sz, FALSE));
    EXPECT_STREQ(sz, plain.c_str());
    EXPECT_TRUE(log.Contains("pszBusDeviceID = " + plain));
    EXPECT_TRUE(log.Contains("CDevNode::FindInstalledTlvrDevice : bRetVal = 1"));
    // With the DCH test no package declares it.
    EXPECT_FALSE(node.FindInstalledTlvrDevice(sz, TRUE));
}
