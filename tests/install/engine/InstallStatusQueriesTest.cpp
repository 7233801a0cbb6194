// The progress dialog's questions to the install engine: the status table per kind, whether a
// device already has its maker's driver, and the first device's ID.
#include "tests/install/engine/EngineFixture.h"

#include "testbed/DeviceFixture.h"
#include "testbed/RunLog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using installtest::EngineFixture;
using installtest::SampleDevice;

// Fills the engine's device list by hand and compares the answers of GetInstallInfo,
// GetPluggedInDeviceDeviceID and GetIsDeviceInstalled with fixed expectations. The table-driven
// tests build a new EngineFixture for each row, so no device list carries over to the next one.
// Where an answer depends on the machine, the test first adds a device, then installs a driver for
// it and only then asks the engine. Two tests fill the output structure with a byte pattern
// beforehand, which shows what the engine wrote and what it left alone.
struct Device {
    const char* pszDesc;
    DWORD dwSetupStatus;
};
struct Entry {
    const char* pszDesc;
    DWORD eDeviceStatus;
};
struct InfoRow {
    const char* pszName;
    DWORD eInstallInfo;
    const char* pszFriendlyName;
    std::vector<Device> devices;
    std::vector<Entry> expected;
};

TEST(InstallStatusQueries, TheStatusTablePerKind)
{
    // The second field is the kind as a raw number: 0 in the "before" rows, 1 in the "after" rows,
    // 0x100 after a removal. Records with equal descriptions fold into one row and the better
    // status wins whatever the order: Audio with 4, 1, 4 becomes one upgrade. After an install, 2
    // and 5 count as installed and 4 as failed, while 6 gives no row at all, which is why "Bus" is
    // not among the expected entries.
    const InfoRow rows[] = {
        {"before: new and upgrade", 0, "", {{"Audio", 4}, {"Modem", 1}},
         {{"Audio", DEVICE_STATUS_NEW_INSTALL}, {"Modem", DEVICE_STATUS_UPGRADE}}},
        {"before: one installed device makes the row an upgrade", 0, "", {{"Audio", 4}, {"Audio", 1}, {"Audio", 4}},
         {{"Audio", DEVICE_STATUS_UPGRADE}}},
        {"before: descriptions differing in case are two rows", 0, "", {{"Audio", 4}, {"AUDIO", 4}},
         {{"Audio", DEVICE_STATUS_NEW_INSTALL}, {"AUDIO", DEVICE_STATUS_NEW_INSTALL}}},
        {"before: the friendly name", 0, "Telvoric Suite", {{"Audio", 4}, {"Modem", 1}},
         {{"Telvoric Suite", DEVICE_STATUS_UPGRADE}}},
        {"before: the friendly name, nothing installed", 0, "Telvoric Suite", {},
         {{"Telvoric Suite", DEVICE_STATUS_NEW_INSTALL}}},
        {"after: no device", 1, "", {}, {{"", DEVICE_STATUS_INSTALL_FAILED}}},
        {"after: installed, failed and skipped", 1, "", {{"Audio", 2}, {"Modem", 4}, {"Bus", 6}, {"Wave", 5}},
         {{"Audio", DEVICE_STATUS_INSTALLED}, {"Modem", DEVICE_STATUS_INSTALL_FAILED}, {"Wave", DEVICE_STATUS_INSTALLED}}},
        {"after: one installed device makes the row installed", 1, "", {{"Audio", 5}, {"Audio", 4}},
         {{"Audio", DEVICE_STATUS_INSTALLED}}},
        {"after a removal: absent devices are removed", 0x100, "",
         {{"Telvoric absent device", 1}}, {{"Telvoric absent device", DEVICE_STATUS_REMOVED}}},
    };
    for (const InfoRow& row : rows) {
        EngineFixture f;
        // A friendly name replaces the descriptions by a single row: Audio with 4 and Modem with 1
        // give one upgrade, and even an empty list gives one row, a new install.
        f.sp.csFriendlyName = row.pszFriendlyName;
        int n = 0;
        for (const Device& device : row.devices) {
            _DEVICE_DATA d = SampleDevice("X" + std::to_string(n++));
            // No test adds a device with this ID. The removal row relies on that, since its record
            // must come back as removed.
            d.csBusTypeAndDeviceID = "TLVRBUS\\VEN_7E2D&DEV_ABSENT";
            d.csDeviceDesc = device.pszDesc;
            d.SetupStatus = device.dwSetupStatus;
            f.install.m_kDeviceDataList.AddTail(d);
        }
        DEVICE_INSTALL_INFO info;
        // The pattern makes entries that the engine never touched visible: the last loop expects a
        // zero status in every slot behind dwCnt.
        std::memset(&info, 0x5A, sizeof info);
        f.install.GetInstallInfo(row.eInstallInfo, &info);
        // A wrong count ends the test here, because the loop below reads as many entries as the
        // row expects.
        ASSERT_EQ(info.dwCnt, row.expected.size()) << row.pszName;
        for (size_t i = 0; i < row.expected.size(); ++i) {
            EXPECT_EQ(std::string(info.Entries[i].szDeviceDesc), row.expected[i].pszDesc) << row.pszName << " #" << i;
            EXPECT_EQ(info.Entries[i].eDeviceStatus, row.expected[i].eDeviceStatus) << row.pszName << " #" << i;
        }
        for (DWORD i = info.dwCnt; i < DEVICE_STATUS_MAX_ENTRIES; ++i)
            EXPECT_EQ(info.Entries[i].eDeviceStatus, 0u) << row.pszName << " #" << i;
    }
}

TEST(InstallStatusQueries, OneHundredAndOneDescriptionsStayInsideTheTable)
{
    // The guard lies directly behind the table, so a write past the last entry changes its bytes
    // instead of passing unnoticed.
    struct Guarded {
        DEVICE_INSTALL_INFO info;
        unsigned char guard[64];
    } table;
    std::memset(&table, 0xA5, sizeof table);
    testbed::ScopedRunLog log;
    EngineFixture f;
    // Numbers 0 to 99 fill the table, each at the index equal to its number, and number 100 is the
    // one that finds no room.
    for (int n = 0; n < 101; ++n) {
        _DEVICE_DATA d = SampleDevice(std::to_string(n));
        d.csDeviceDesc = ("Telvoric device " + std::to_string(n)).c_str();
        d.SetupStatus = 4;
        f.install.m_kDeviceDataList.AddTail(d);
    }
    // A repeated description still finds its row when the table is full.
    _DEVICE_DATA again = SampleDevice("again");
    again.csDeviceDesc = "Telvoric device 7";
    // Status 1 against the earlier 4 must turn row 7 from a new install into an upgrade, which
    // proves that the search for an existing row comes before the check for a full table.
    again.SetupStatus = 1;
    f.install.m_kDeviceDataList.AddTail(again);
    f.install.GetInstallInfo(DEVICE_INFO_BEFORE_INSTALL, &table.info);
    EXPECT_EQ(table.info.dwCnt, DEVICE_STATUS_MAX_ENTRIES);
    EXPECT_EQ(std::string(table.info.Entries[99].szDeviceDesc), "Telvoric device 99");
    EXPECT_EQ(table.info.Entries[7].eDeviceStatus, DEVICE_STATUS_UPGRADE);
    for (unsigned char c : table.guard)
        ASSERT_EQ(c, 0xA5);
    EXPECT_TRUE(log.Contains("the status table is full; not shown: Telvoric device 100"));
}

TEST(InstallStatusQueries, ThePluggedInDeviceID)
{
    EngineFixture f;
    // The text is a marker: with an empty list the call must return FALSE and leave the caller's
    // string as it was.
    CString csID = "unchanged";
    EXPECT_FALSE(f.install.GetPluggedInDeviceDeviceID(csID));
    EXPECT_EQ(std::string(csID.GetString()), "unchanged");
    f.install.m_kDeviceDataList.AddTail(SampleDevice("A1"));
    // With two devices in the list the answer must come from the head, so the ID ends in A1 and
    // not in B2.
    f.install.m_kDeviceDataList.AddTail(SampleDevice("B2"));
    EXPECT_TRUE(f.install.GetPluggedInDeviceDeviceID(csID));
    EXPECT_EQ(std::string(csID.GetString()), "FUNC_01&VEN_7E2D&DEV_A1");
}

struct InstalledRow {
    const char* pszName;
    const char* pszProvider;  // the driver's ProviderName; nullptr: no driver; "" no device
    DWORD dwSetupStatus;
    DWORD ePreInstallMode;
    BOOL bExpected;
};

TEST(InstallStatusQueries, WhetherADeviceHasItsMakersDriver)
{
    // The provider counts only for a device recorded as an installed upgrade. It is spelled
    // MICROSOFT in capitals, so a comparison with the usual spelling alone would not pass. The
    // unplugged upgrade counts as installed without any device present, but only in the normal
    // pre-install mode, not after the restart.
    const InstalledRow rows[] = {
        {"maker's driver", "Telvoric", DEVICE_INSTALLED_UPGRADE, PREINSTALL_NONE, TRUE},
        {"Microsoft's driver", "MICROSOFT", DEVICE_INSTALLED_UPGRADE, PREINSTALL_NONE, FALSE},
        {"no driver", nullptr, DEVICE_INSTALLED_UPGRADE, PREINSTALL_NONE, FALSE},
        {"no such device", "", DEVICE_INSTALLED_UPGRADE, PREINSTALL_NONE, FALSE},
        {"new install", "Telvoric", DEVICE_NEW_INSTALL, PREINSTALL_NONE, FALSE},
        {"unplugged upgrade in a pre-install", "", DEVICE_UNPLUGGED_UPGRADE, PREINSTALL_NORMAL, TRUE},
        {"unplugged upgrade without a pre-install", "", DEVICE_UNPLUGGED_UPGRADE, PREINSTALL_NONE, FALSE},
        {"unplugged upgrade after the restart", "", DEVICE_UNPLUGGED_UPGRADE, PREINSTALL_FORCED_POST_REGRUN, FALSE},
    };
    for (const InstalledRow& row : rows) {
        testbed::DeviceFixture devices;
        testbed::ScratchFolder folder("drv");
        // A fresh ID per row keeps the driver installed for one row from matching the device of a
        // later one.
        const std::string hardwareId = "TLVRBUS\\VEN_7E2D&DEV_" + testbed::UniqueName("Q").substr(0, 12);
        // The null test has to come first, as the second half reads the first character. A null
        // provider still adds the device but installs no driver; an empty one skips both.
        if (row.pszProvider == nullptr || row.pszProvider[0] != '\0') {
            ASSERT_FALSE(devices.Add({hardwareId}).empty()) << row.pszName;
            if (row.pszProvider != nullptr) {
                const std::string inf = testbed::WriteDriverInf(folder / "tlvr.inf", {hardwareId},
                                                                {{"ProviderName", row.pszProvider}});
                ASSERT_TRUE(testbed::InstallDriver(hardwareId, inf)) << row.pszName;
            }
        }
        EngineFixture f;
        f.sp.ePreInstallMode = row.ePreInstallMode;
        _DEVICE_DATA d = SampleDevice("P");
        d.csBusTypeAndDeviceID = hardwareId.c_str();
        // The ID without its bus: the part behind the backslash, beginning with "VEN_7E2D&DEV_".
        d.csDeviceID = hardwareId.substr(hardwareId.find('\\') + 1).c_str();
        d.SetupStatus = row.dwSetupStatus;
        f.install.m_kDeviceDataList.AddTail(d);
        EXPECT_EQ(f.install.GetIsDeviceInstalled(), row.bExpected) << row.pszName;
    }
}

TEST(InstallStatusQueries, AfterARemovalADeviceStillDrivenIsNotRemoved)
{
    testbed::DeviceFixture devices;
    testbed::ScratchFolder folder("drv");
    const std::string hardwareId = "TLVRBUS\\VEN_7E2D&DEV_" + testbed::UniqueName("R").substr(0, 12);
    ASSERT_FALSE(devices.Add({hardwareId}).empty());
    const std::string inf = testbed::WriteDriverInf(folder / "tlvr.inf", {hardwareId}, {{"ProviderName", "Telvoric"}});
    ASSERT_TRUE(testbed::InstallDriver(hardwareId, inf));
    EngineFixture f;
    // Both records name the same plugged-in device and differ only in the description. Just the
    // first is reported as still installed, so finding the hardware ID on the machine is not
    // enough: the description has to match too.
    for (const char* pszDesc : {"Telvoric test device", "Another description"}) {
        _DEVICE_DATA d = SampleDevice("R");
        d.csBusTypeAndDeviceID = hardwareId.c_str();
        d.csDeviceDesc = pszDesc;
        f.install.m_kDeviceDataList.AddTail(d);
    }
    DEVICE_INSTALL_INFO info;
    f.install.GetInstallInfo(DEVICE_INFO_AFTER_REMOVAL, &info);
    ASSERT_EQ(info.dwCnt, 2u);
    EXPECT_EQ(info.Entries[0].eDeviceStatus, DEVICE_STATUS_STILL_INSTALLED);
    EXPECT_EQ(info.Entries[1].eDeviceStatus, DEVICE_STATUS_REMOVED);
}

} // namespace
