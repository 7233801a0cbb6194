// CSoftwareDevice against Wine's SetupAPI: which records are software devices, creating and
// installing System-class devices from an INF (Wine's missing class-driver lists answered by
// FakeDeviceApi from the INF), and removal by exact device name, which leaves every other System
// device, Wine's own bus devices among them, in place.
#include "device/swdevice/SoftwareDevice.h"

#include "device/devnode/CDevNode.h"
#include "testbed/DeviceFixture.h"
#include "testbed/FakeClock.h"
#include "testbed/FakeDeviceApi.h"

#include "../devnode/DevNodeTestBed.h"

#include <gtest/gtest.h>

#include <algorithm>

using devnodetest::Tag;

namespace {

// The tests write a driver INF for a tagged device name, let CSoftwareDevice install or remove
// devices of that name, and then look at which devices are present. Failure is judged by what
// remains in the device tree as well as by the return value. FakeDeviceApi supplies driver lists
// and install errors, FakeClock counts the pauses, and both must exist before the call they
// affect. DeviceFixture holds the devices a test adds or adopts. Names start with TLVR, which is
// how Wine's own devices are told apart from them.
bool StartsWithNoCase(const std::string& text, const std::string& start)
{
    return text.size() >= start.size() && lstrcmpiA(text.substr(0, start.size()).c_str(), start.c_str()) == 0;
}

// The present devices whose instance ID is "ROOT\<name>\...".
std::vector<std::string> PresentNamed(const std::string& name)
{
    std::vector<std::string> found;
    for (const std::string& id : devnodetest::PresentInstanceIds()) {
        // The closing backslash makes the whole name count: a search for TLVRSW1 does not take
        // ROOT\TLVRSW12\0000.
        if (StartsWithNoCase(id, "ROOT\\" + name + "\\"))
            found.push_back(id);
    }
    return found;
}

// The present System-class devices that no test made (test devices' names start with "TLVR").
std::vector<std::string> WinesSystemDevices()
{
    std::vector<std::string> ids;
    HDEVINFO hSet = SetupDiGetClassDevsA(&testbed::SYSTEM_DEVICE_CLASS, nullptr, nullptr, DIGCF_PRESENT);
    SP_DEVINFO_DATA data{};
    // SetupAPI checks this size and refuses the structure when it is not set.
    data.cbSize = sizeof data;
    // If the device set cannot be opened the loop does not run and the list stays empty, which the
    // caller's assertion catches.
    for (DWORD i = 0; hSet != INVALID_HANDLE_VALUE && SetupDiEnumDeviceInfo(hSet, i, &data); ++i) {
        char sz[MAX_DEVICE_ID_LEN + 1] = {};
        if (SetupDiGetDeviceInstanceIdA(hSet, &data, sz, sizeof sz, nullptr) && !StartsWithNoCase(sz, "ROOT\\TLVR"))
            ids.push_back(sz);
    }
    // The set belongs to this function and is released here; an invalid handle has nothing to
    // release.
    if (hSet != INVALID_HANDLE_VALUE)
        SetupDiDestroyDeviceInfoList(hSet);
    return ids;
}

SFTDEVICE_INFO Entry(const std::string& inf, const std::string& name, const std::string& description)
{
    SFTDEVICE_INFO info;
    info.csINFFileName = inf.c_str();
    // The bare name without "ROOT\": an entry whose name contains a backslash is refused.
    info.csDeviceID = name.c_str();
    info.csDeviceDesc = description.c_str();
    return info;
}

} // namespace

TEST(SoftwareDevice, RootEnumeratedSoftwareDevicesByClassTypeAndBus)
{
    // Class type and bus must both fit. The class is compared without regard to case, ROOT and SWD
    // count as software buses, and the right class on a hardware bus is still FALSE.
    struct Row {
        const char* classType;
        const char* bus;
        BOOL expected;
    } rows[] = {
        {"SYSTEM_SOFTWARE", "ROOT", TRUE},
        {"system_software", "ROOT", TRUE},
        {"SYSTEM_SOFTWARE", "SWD", TRUE},
        {"SYSTEM_SOFTWARE", "HDAUDIO", FALSE},
        {"SYSTEM_SOFTWARE", "hdaudio", FALSE},
        {"SYSTEM_SOFTWARE", "USB", FALSE},
        {"SYSTEM_SOFTWARE", "INTELAUDIO", FALSE},
        {"SYSTEM_SOFTWARE", "ACPI", FALSE},
        {"SYSTEM", "ROOT", FALSE},
        {"MEDIA", "ROOT", FALSE},
        {"", "", FALSE},
    };
    CSoftwareDevice software;
    for (const Row& row : rows) {
        _DEVICE_DATA device;
        device.csClassType = row.classType;
        device.csBusType = row.bus;
        EXPECT_EQ(software.IsRootEnumSoftwareDevice(&device), row.expected) << row.classType << " on " << row.bus;
    }
}

TEST(SoftwareDevice, InstalledDevicesGetTheDriverOfTheirDescriptionAndNothingElseStays)
{
    testbed::ScratchFolder folder;
    const std::string name = "TLVRSW" + Tag();
    const std::string other = "TLVRSWX" + Tag();
    // One INF covers both hardware IDs under a single description, so the description in the entry
    // is what separates the two results.
    const std::string inf = testbed::WriteDriverInf(folder / "swdev.inf", {"ROOT\\" + name, "ROOT\\" + other},
                                                    {{"CompanyName", "Telvoric"}, {"ProductName", "Soft"}},
                                                    "Telvoric Soft Device", testbed::SYSTEM_DEVICE_CLASS);
    ASSERT_FALSE(inf.empty());
    testbed::DeviceFixture cleanup;
    testbed::FakeDeviceApi fake;
    fake.bClassDriversFromInf = true;
    testbed::FakeClock clock;

    CList<SFTDEVICE_INFO> list;
    // Differs from the INF's description in case alone and must still find the driver.
    list.AddTail(Entry(inf, name, "telvoric soft device"));
    list.AddTail(Entry(inf, other, "Telvoric Other Device"));
    CSoftwareDevice().InstallSoftwareDevices(&list);
    // Adopted before the assertions, so the fixture holds the device even when one of them ends
    // the test.
    for (const std::string& id : PresentNamed(name))
        cleanup.Adopt(id);

    ASSERT_EQ(PresentNamed(name).size(), 1u);
    EXPECT_TRUE(PresentNamed(other).empty()) << "no driver of that description: nothing stays";
    // Two entries but one pause of 1000 ms: the entry that failed must not add a second.
    EXPECT_EQ(clock.Sleeps(), 1) << "a pause after the installed device only";
    EXPECT_EQ(clock.SleptMs(), 1000u);
    CDevNode node(("ROOT\\" + name).c_str(), FALSE, TRUE, nullptr);
    ASSERT_TRUE(node.IsValid());
    CString cs;
    // CompanyName is written through the INF, so finding it shows that the driver was installed
    // and not just the device created.
    EXPECT_GT(node.GetDevRegValueString("CompanyName", cs), 0u) << "the driver of the INF is installed";
    EXPECT_STREQ(cs.GetString(), "Telvoric");
    EXPECT_TRUE(node.GetClass(cs));
    EXPECT_STREQ(cs.GetString(), "System");
}

TEST(SoftwareDevice, ADeviceWhoseDriverFailsIsRemovedAgain)
{
    testbed::ScratchFolder folder;
    const std::string name = "TLVRSWF" + Tag();
    const std::string inf = testbed::WriteDriverInf(folder / "swdev.inf", {"ROOT\\" + name}, {}, "Telvoric Soft",
                                                    testbed::SYSTEM_DEVICE_CLASS);
    testbed::DeviceFixture cleanup;
    testbed::FakeDeviceApi fake;
    fake.bClassDriversFromInf = true;
    // The driver is found but its installation is refused, so the device made for it has to be
    // taken away again.
    fake.dwInstallDeviceError = ERROR_ACCESS_DENIED;
    CSoftwareDevice software;
    // The second round shows that a failed attempt neither blocks the next one nor leaves a device
    // that adds up.
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_FALSE(software.InstallSystemClassDevice(Entry(inf, name, "Telvoric Soft"))) << attempt;
    }
    // Leftovers go to the fixture first, so a failing check below does not leave them in the
    // device tree.
    for (const std::string& id : PresentNamed(name))
        cleanup.Adopt(id);
    EXPECT_TRUE(PresentNamed(name).empty()) << "no device without a driver, however often it is tried";
}

TEST(SoftwareDevice, BadEntriesCreateNothing)
{
    testbed::ScratchFolder folder;
    const std::string name = "TLVRSWB" + Tag();
    const std::string inf = testbed::WriteDriverInf(folder / "swdev.inf", {"ROOT\\" + name}, {}, "Telvoric Soft",
                                                    testbed::SYSTEM_DEVICE_CLASS);
    testbed::FakeDeviceApi fake;
    fake.bClassDriversFromInf = true;
    // Each row spoils one value of an otherwise fitting entry, so the refusal can be put down to
    // that value. The 300 letters of the last path alone exceed MAX_PATH, which is 260.
    struct Row {
        const char* name;
        SFTDEVICE_INFO entry;
    } rows[] = {
        {"empty device name", Entry(inf, "", "Telvoric Soft")},
        {"device name with a backslash", Entry(inf, "ROOT\\" + name, "Telvoric Soft")},
        {"no INF", Entry("", name, "Telvoric Soft")},
        {"INF that does not exist", Entry(folder / "missing.inf", name, "Telvoric Soft")},
        {"INF path longer than a driver path", Entry(folder.Path() + "\\" + std::string(300, 'p') + ".inf", name, "Telvoric Soft")},
    };
    for (const Row& row : rows) {
        EXPECT_FALSE(CSoftwareDevice().InstallSystemClassDevice(row.entry)) << row.name;
    }
    EXPECT_TRUE(PresentNamed(name).empty());
}

TEST(SoftwareDevice, RemovalTakesExactlyTheNamedDevices)
{
    const std::string name = "TLVRSWR" + Tag();
    testbed::DeviceFixture fixture;
    // Taken before the test adds its devices and compared at the end, so a removal that reaches
    // too far is noticed.
    const std::vector<std::string> wineSystemDevices = WinesSystemDevices();
    // An empty list would let the closing loop pass without checking anything.
    ASSERT_FALSE(wineSystemDevices.empty());
    const std::string first = fixture.Add({"ROOT\\" + name}, {}, testbed::SYSTEM_DEVICE_CLASS, "Soft", name);
    // A second device of the same name: one removal call has to take both.
    const std::string second = fixture.Add({"ROOT\\" + name}, {}, testbed::SYSTEM_DEVICE_CLASS, "Soft", name);
    // The searched name is the beginning of this one, so a comparison by prefix would remove it
    // too.
    const std::string longer = fixture.Add({"ROOT\\" + name + "X"}, {}, testbed::SYSTEM_DEVICE_CLASS, "Soft", name + "X");
    // Installed in another class, so even its exact name must not find it.
    const std::string otherClass = fixture.Add({"ROOT\\" + name + "C"}, {}, testbed::TESTBED_DEVICE_CLASS, "Soft", name + "C");
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    ASSERT_FALSE(longer.empty());
    ASSERT_FALSE(otherClass.empty());
    // With equal instance IDs the two checks after the removal would look at the same device.
    ASSERT_NE(first, second);

    testbed::FakeClock clock;
    CSoftwareDevice software;
    // Near misses of the name. The comparison is exact, so even a difference in case finds
    // nothing.
    struct Row {
        const char* name;
        std::string text;
    } misses[] = {
        {"empty", ""},
        {"lower case", CString(name.c_str()).MakeLower().GetString()},
        {"part of the name", name.substr(0, name.size() - 1)},
        {"the enumerator", "ROOT"},
        {"with a backslash", "ROOT\\" + name},
        {"another class's device", name + "C"},
        {"instance number", "0000"},
    };
    for (const Row& row : misses) {
        EXPECT_FALSE(software.RemoveSystemClassDevice(row.text.c_str())) << row.name;
        // The same miss with a wait of 500 ms, which would show up in the clock's count if it were
        // taken.
        software.RemoveSystemClassDeviceAndWait(row.text.c_str(), 500);
    }
    EXPECT_EQ(clock.Sleeps(), 0) << "no removal, no wait";
    for (const std::string& id : {first, second, longer, otherClass})
        EXPECT_TRUE(testbed::IsDevicePresent(id)) << id;

    software.RemoveSystemClassDeviceAndWait(name.c_str(), 0);
    EXPECT_EQ(clock.Sleeps(), 0) << "a wait of 0 ms does not sleep";
    EXPECT_FALSE(testbed::IsDevicePresent(first));
    EXPECT_FALSE(testbed::IsDevicePresent(second));
    EXPECT_TRUE(testbed::IsDevicePresent(longer));
    EXPECT_TRUE(testbed::IsDevicePresent(otherClass));

    // This device outlived the first removal because of its name alone: asked for by its full
    // name, it goes.
    EXPECT_TRUE(software.RemoveSystemClassDevice((name + "X").c_str()));
    EXPECT_FALSE(testbed::IsDevicePresent(longer));
    for (const std::string& id : wineSystemDevices)
        EXPECT_TRUE(testbed::IsDevicePresent(id)) << "Wine's own device " << id;
}

TEST(SoftwareDevice, RemovalWaitsOnlyAfterARemoval)
{
    const std::string name = "TLVRSWW" + Tag();
    testbed::DeviceFixture fixture;
    ASSERT_FALSE(fixture.Add({"ROOT\\" + name}, {}, testbed::SYSTEM_DEVICE_CLASS, "Soft", name).empty());
    testbed::FakeClock clock;
    CSoftwareDevice().RemoveSystemClassDeviceAndWait(name.c_str(), 750);
    // One removed device gives one pause, of exactly the length asked for.
    EXPECT_EQ(clock.Sleeps(), 1);
    EXPECT_EQ(clock.SleptMs(), 750u);
    EXPECT_TRUE(PresentNamed(name).empty());
}
