// CDevNode's search over Wine's real device list: the first device in enumeration order whose
// hardware ID holds the text, the class and bus filters, quiet failures, lists that cannot be
// walked, and the caller's list surviving an attached node.
#include "device/devnode/CDevNode.h"

#include "device/CDynamicApi.h"
#include "device/devnode/DeviceListWalk.h"
#include "testbed/DeviceFixture.h"
#include "testbed/FakeDeviceApi.h"
#include "testbed/RunLog.h"

#include "DevNodeTestBed.h"

#include <gtest/gtest.h>

#include <algorithm>

using devnodetest::HeldInstanceId;
using devnodetest::Tag;

namespace {

// Ignores case, because the same instance ID may be spelled differently by different calls.
bool SameText(const std::string& a, const std::string& b) { return lstrcmpiA(a.c_str(), b.c_str()) == 0; }

// Of two devices, the one the system enumerates first.
std::string FirstEnumerated(const std::string& a, const std::string& b)
{
    // Relies on PresentInstanceIds keeping the system's order. The order in which the test added
    // its devices says nothing about which one a search meets first. An empty result means that
    // neither device is present.
    for (const std::string& id : devnodetest::PresentInstanceIds()) {
        if (SameText(id, a) || SameText(id, b)) {
            return id;
        }
    }
    return std::string();
}

// Every reader of a held device answers as for no device.
void ExpectQuietFailures(CDevNode& node, const std::string& context)
{
    // Adds the calling row's name to failures reported from this helper, which would otherwise
    // show only the line in here.
    SCOPED_TRACE(context);
    EXPECT_FALSE(node.IsValid());
    CString cs;
    EXPECT_FALSE(node.GetDeviceDesc(cs));
    EXPECT_FALSE(node.GetDriverKey(cs));
    EXPECT_FALSE(node.GetClass(cs));
    EXPECT_FALSE(node.GetHardwareIDByRev(cs, FALSE));
    CStringList csl;
    EXPECT_EQ(node.GetHardwareIDList(&csl), 0);
    // Outputs follow two rules when there is no device: text buffers such as this one stay as they
    // were, while the value size and the version numbers below are set to zero.
    char sz[DEVNODE_ID_SIZE] = "untouched";
    EXPECT_FALSE(node.GetInstanceIDWithoutRev(sz));
    EXPECT_STREQ(sz, "untouched");
    BYTE ab[16];
    DWORD dwSize = sizeof ab;
    EXPECT_EQ(node.GetDevRegValue("DriverVersion", ab, &dwSize), 0u);
    EXPECT_EQ(dwSize, 0u);
    DWORD adw[4] = {9, 9, 9, 9};
    EXPECT_FALSE(node.GetDriverVersion(adw));
    // Untouched, the four nines would add up to 36; the sum is 0 once the call has cleared them.
    EXPECT_EQ(adw[0] + adw[1] + adw[2] + adw[3], 0u);
    KStringList ksl;
    EXPECT_EQ(node.EnumDevRegKeyNames(&ksl), 0u);
    EXPECT_EQ(node.RegOpenClassDeviceKey(), reinterpret_cast<HKEY>(INVALID_HANDLE_VALUE));
    EXPECT_FALSE(node.SetDevRegValue("X", REG_DWORD, ab, 4));
    EXPECT_FALSE(node.SetDeviceRegistryProperty(SPDRP_MFG, reinterpret_cast<const BYTE*>("M"), 2));
}

} // namespace

TEST(DevNodeSearch, FindsTheFirstDeviceInEnumerationOrderWhoseIdHoldsTheText)
{
    const std::string tag = Tag("SRCH");
    testbed::DeviceFixture fixture;
    const std::string a = fixture.Add({"PCI\\VEN_7E2D&DEV_" + tag + "&SUBSYS_00000001"});
    // The text searched for is only in this device's second ID, so a search that looked at the
    // first ID alone would miss it.
    const std::string b = fixture.Add({"USB\\VID_7E2D&PID_0001", "PCI\\VEN_7E2D&DEV_" + tag + "&SUBSYS_00000002"});
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    const std::string first = FirstEnumerated(a, b);
    ASSERT_FALSE(first.empty());

    struct Row {
        const char* name;
        // The first row mixes lower case into the text, while the devices' IDs are in upper case,
        // so the match must ignore case.
        std::string text;
        BOOL bBusFilter;
        std::string expected;
    } rows[] = {
        {"shared part, lower case", "ven_7e2d&dev_" + tag, FALSE, first},
        {"shared part with bus filter", "VEN_7E2D&DEV_" + tag, TRUE, first},
        {"only the second ID of b", "DEV_" + tag + "&SUBSYS_00000002", FALSE, b},
        {"the whole ID of a", "PCI\\VEN_7E2D&DEV_" + tag + "&SUBSYS_00000001", TRUE, a},
    };
    for (const Row& row : rows) {
        CDevNode node(row.text.c_str(), row.bBusFilter, TRUE, nullptr);
        EXPECT_TRUE(node.IsValid()) << row.name;
        EXPECT_TRUE(SameText(HeldInstanceId(node), row.expected)) << row.name << ": " << HeldInstanceId(node);
    }

    // Searching again re-targets the same object.
    CDevNode node;
    // No ID holds this text, as the tag comes before SUBSYS in the real ones. The failed search
    // must leave the object fit for the next search.
    ASSERT_TRUE(node.FindDevice(("SUBSYS_00000001&X" + tag).c_str(), FALSE, TRUE, nullptr) == FALSE);
    ASSERT_TRUE(node.FindDevice(("DEV_" + tag + "&SUBSYS_00000002").c_str(), FALSE, TRUE, nullptr));
    EXPECT_TRUE(SameText(HeldInstanceId(node), b));
}

TEST(DevNodeSearch, ClassNameMustMatchWhenGiven)
{
    const std::string tag = Tag("CLS");
    testbed::DeviceFixture fixture;
    const std::string id = fixture.Add({"ROOT\\TLVR_" + tag}, {}, testbed::SYSTEM_DEVICE_CLASS);
    ASSERT_FALSE(id.empty());
    // Checks first that the system gives a class name for this device at all. Without one, the
    // rows that expect a match by class would fail for a reason outside the filter.
    CDevNode probe(("TLVR_" + tag).c_str(), FALSE, TRUE, nullptr);
    CString csClass;
    ASSERT_TRUE(probe.GetClass(csClass)) << "the system names the class of a System device";

    struct Row {
        const char* name;
        const char* className;
        BOOL expected;
    } rows[] = {
        {"same class", "System", TRUE},
        {"same class, other case", "SYSTEM", TRUE},
        {"other class", "Media", FALSE},
        {"no class given", nullptr, TRUE},
    };
    for (const Row& row : rows) {
        // The text matches the device in all rows, so only the class name decides the result. A
        // null name switches the filter off.
        CDevNode node(("TLVR_" + tag).c_str(), FALSE, TRUE, row.className);
        EXPECT_EQ(node.IsValid(), row.expected) << row.name << " (device class " << csClass.GetString() << ")";
    }
}

TEST(DevNodeSearch, FailedSearchesFailQuietlyAndLogNothing)
{
    // Opened before the first search, so that it would catch anything the failing searches write.
    testbed::ScopedRunLog log;
    const std::string tag = Tag("MISS");
    testbed::DeviceFixture fixture;
    ASSERT_FALSE(fixture.Add({"PCI\\VEN_7E2D&DEV_" + tag}).empty());

    // 300 extra characters make the text longer than an ID may be, though it begins with the ID of
    // a device that is present.
    const std::string longText = "PCI\\VEN_7E2D&DEV_" + tag + std::string(300, 'A');
    struct Row {
        const char* name;
        const char* text;
    } rows[] = {
        {"no device has the text", "VEN_7E2D&DEV_NOSUCHDEVICE_ZZ"},
        {"empty text", ""},
        {"no text", nullptr},
        {"text longer than any ID", longText.c_str()},
    };
    for (const Row& row : rows) {
        CDevNode node(row.text, TRUE, TRUE, nullptr);
        ExpectQuietFailures(node, row.name);
    }
    // Must come before the successful search below, which does write lines with this prefix.
    EXPECT_FALSE(log.Contains("CDevNode::FindDevNode")) << "a search without a match writes nothing";

    CDevNode found(("DEV_" + tag).c_str(), FALSE, TRUE, nullptr);
    ASSERT_TRUE(found.IsValid());
    EXPECT_TRUE(log.Contains("CDevNode::FindDevNode : pszPNPID = DEV_" + tag));
    EXPECT_TRUE(log.Contains("CDevNode::FindDevNode : bRetVal = 1"));
}

namespace {

// Fails at every index with an error other than ERROR_NO_MORE_ITEMS. A walk that waited for that
// one error to stop would never end.
BOOL WINAPI EnumAlwaysFails(HDEVINFO, DWORD, PSP_DEVINFO_DATA)
{
    SetLastError(ERROR_GEN_FAILURE);
    return FALSE;
}

// The real function's failure value is INVALID_HANDLE_VALUE, whereas a missing SetupAPI shows up
// as NULL. The rows cover both, since a check for one alone would let the other through as a list.
HDEVINFO WINAPI NoListAtAll(const GUID*, PCSTR, HWND, DWORD) { return INVALID_HANDLE_VALUE; }

} // namespace

TEST(DevNodeSearch, ListsThatCannotBeWalkedEndTheSearch)
{
    struct Row {
        const char* name;
        bool bAllMissing;
        // Null in this field or the next leaves the fake's own table entry in place.
        decltype(DEVICE_API_TABLE::pfnSetupDiEnumDeviceInfo) pfnEnum;
        decltype(DEVICE_API_TABLE::pfnSetupDiGetClassDevs) pfnClassDevs;
    } rows[] = {
        {"SetupAPI missing: no list (NULL)", true, nullptr, nullptr},
        {"the system gives no list", false, nullptr, NoListAtAll},
        {"every element fails to enumerate", false, EnumAlwaysFails, nullptr},
    };
    for (const Row& row : rows) {
        testbed::FakeDeviceApi fake(row.bAllMissing ? testbed::FakeDeviceApi::Start::AllMissing
                                                    : testbed::FakeDeviceApi::Start::RealWithFakeDeviceState);
        if (row.pfnEnum)
            fake.Table().pfnSetupDiEnumDeviceInfo = row.pfnEnum;
        if (row.pfnClassDevs)
            fake.Table().pfnSetupDiGetClassDevs = row.pfnClassDevs;
        CDevNode node("PCI", FALSE, TRUE, nullptr);
        EXPECT_FALSE(node.IsValid()) << row.name;
        CStringList csl;
        node.GetAllPnpIdDeviceOnSystem(&csl);
        EXPECT_EQ(csl.GetCount(), 0) << row.name;
        char sz[DEVNODE_ID_SIZE] = "untouched";
        EXPECT_FALSE(node.FindInstalledTlvrDevice(sz, FALSE)) << row.name;
        EXPECT_STREQ(sz, "untouched") << row.name;
    }
}

TEST(DevNodeSearch, AnAttachedListStaysTheCallers)
{
    const std::string tag = Tag("ATT");
    testbed::DeviceFixture fixture;
    const std::string id = fixture.Add({"PCI\\VEN_7E2D&DEV_" + tag});
    ASSERT_FALSE(id.empty());
    // Without a class GUID, DIGCF_ALLCLASSES is what makes the call list the devices of all
    // classes.
    HDEVINFO hSet = SetupDiGetClassDevsA(nullptr, nullptr, nullptr, DIGCF_PRESENT | DIGCF_ALLCLASSES);
    ASSERT_NE(hSet, INVALID_HANDLE_VALUE);
    SP_DEVINFO_DATA data{};
    data.cbSize = sizeof data;
    bool bFound = false;
    // The found flag is tested before the next element is fetched, so data still describes the
    // matching device when the loop ends.
    for (DWORD i = 0; !bFound && SetupDiEnumDeviceInfo(hSet, i, &data); ++i) {
        char sz[MAX_DEVICE_ID_LEN + 1] = {};
        bFound = SetupDiGetDeviceInstanceIdA(hSet, &data, sz, sizeof sz, nullptr) && SameText(sz, id);
    }
    ASSERT_TRUE(bFound);
    {
        // Lives in a block of its own, so its destructor has run before the list is used again
        // below.
        CDevNode node(hSet, &data);
        ASSERT_TRUE(node.IsValid());
        CStringList csl;
        EXPECT_EQ(node.GetHardwareIDList(&csl), 1);
        EXPECT_TRUE(SameText(HeldInstanceId(node), id));
    }
    // The list and its element are still there for the caller.
    SP_DEVINFO_DATA again{};
    // SetupAPI rejects the structure when cbSize is not set, which would look like a list
    // destroyed by the node.
    again.cbSize = sizeof again;
    EXPECT_TRUE(SetupDiEnumDeviceInfo(hSet, 0, &again));
    char sz[MAX_DEVICE_ID_LEN + 1] = {};
    // Uses the element the node was attached to, so a node that freed only this element and not
    // the list would show here.
    EXPECT_TRUE(SetupDiGetDeviceInstanceIdA(hSet, &data, sz, sizeof sz, nullptr));
    EXPECT_TRUE(SameText(sz, id));
    SetupDiDestroyDeviceInfoList(hSet);
}

namespace {

// Global because the replaced API function has no parameter through which a test could hand it a
// container.
std::vector<HDEVINFO> g_destroyedLists;

// Passes the list on to the real function after recording it, so the row that expects a call leaks
// nothing.
BOOL WINAPI RecordDestroyedList(HDEVINFO hDevInfo)
{
    g_destroyedLists.push_back(hDevInfo);
    return SetupDiDestroyDeviceInfoList(hDevInfo);
}

} // namespace

// The end of a run frees the device library while the engines' nodes still hold lists; closing
// such a node afterwards must not hand its list to the library loaded again (under Wine that
// library takes the old list for garbage and the program crashes on its way out).
TEST(DevNodeSearch, AListMadeBeforeTheLibraryWasFreedIsLeftAlone)
{
    const std::string tag = Tag("FRE");
    testbed::DeviceFixture fixture;
    const std::string id = fixture.Add({"PCI\\VEN_7E2D&DEV_" + tag});
    ASSERT_FALSE(id.empty());
    struct Row {
        const char* name;
        bool bFreeBeforeClose;
        // Counts calls through the replaced table entry. The test's own call to
        // SetupDiDestroyDeviceInfoList bypasses the table and is not counted.
        size_t nDestroyCalls;
    };
    const Row rows[] = {
        {"closed while the library is loaded", false, 1},
        {"closed after the library was freed", true, 0},
    };
    for (const Row& row : rows) {
        testbed::FakeDeviceApi api;
        api.Table().pfnSetupDiDestroyDeviceInfoList = RecordDestroyedList;
        g_destroyedLists.clear();
        // Asks for the library explicitly in each row, so it is loaded before the node takes its
        // list from it.
        ASSERT_TRUE(GetDynamicApi()->LoadSetupApi()) << row.name;
        CDevNode node;
        ASSERT_TRUE(node.FindDevice(("DEV_" + tag).c_str(), FALSE, TRUE, NULL)) << row.name;
        // Kept aside because after Close the node no longer gives out a list handle, and the
        // second row still has to free this list.
        const HDEVINFO hList = node.GetDevInfo();
        if (row.bFreeBeforeClose)
            UnloadDynamicApi();
        node.Close();
        // Close calls the library in the first row. In the second the library was freed after the
        // list was made, so Close must drop the handle without a call.
        EXPECT_EQ(g_destroyedLists.size(), row.nDestroyCalls) << row.name;
        // Holds for both rows: even a list that was not freed must be forgotten, so that a later
        // Close cannot use the old handle.
        EXPECT_FALSE(IsDeviceListHandle(node.GetDevInfo())) << row.name;
        // The test program links the library itself, so the list it left is still good to free.
        if (row.nDestroyCalls == 0)
            SetupDiDestroyDeviceInfoList(hList);
    }
}
