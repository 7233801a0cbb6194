// CDevNode's driver key on a device whose driver a test INF installed through Wine's new-device
// library: values written by the INF, the version read from "DriverVersion", sub-keys, the key
// kept open, and the co-installer's per-product flags.
#include "device/devnode/CDevNode.h"

#include "testbed/DeviceFixture.h"
#include "testbed/RawRegistry.h"
#include "testbed/RunLog.h"

#include "DevNodeTestBed.h"

#include <gtest/gtest.h>

using devnodetest::Tag;

namespace {

// Ends in a backslash because DriverKeyPath appends the class-relative string from GetDriverKey
// directly to it.
const char kClassKey[] = "SYSTEM\\CurrentControlSet\\Control\\Class\\";

// A present device with the test INF's driver installed; its driver key's values as given.
struct InstalledDevice {
    // The member list can build hardwareId from tag only because tag is declared first. The other
    // steps wait for the body, since they use folder and fixture, which are constructed by then.
    // The device is added before the INF that names its hardware ID is installed.
    explicit InstalledDevice(const std::vector<std::pair<std::string, std::string>>& values, const std::string& hint)
        : tag(Tag(hint)), hardwareId("PCI\\VEN_7E2D&DEV_" + tag)
    {
        instanceId = fixture.Add({hardwareId});
        inf = testbed::WriteDriverInf(folder / "tlvrtest.inf", {hardwareId}, values);
        // The && chain skips the installation when the device or the INF could not be made. A
        // constructor cannot return a failure, so each test asserts this flag before it goes on.
        installed = !instanceId.empty() && !inf.empty() && testbed::InstallDriver(hardwareId, inf);
    }
    std::string tag;
    std::string hardwareId;
    testbed::ScratchFolder folder;
    testbed::DeviceFixture fixture;
    std::string instanceId;
    std::string inf;
    bool installed = false;
};

// Gives the driver key's path below HKEY_LOCAL_MACHINE, or an empty string when the node has no
// driver key. The raw registry helpers take this path, so a test can check or change values
// without going through CDevNode.
std::string DriverKeyPath(CDevNode& node)
{
    CString cs;
    return node.GetDriverKey(cs) ? kClassKey + std::string(cs.GetString()) : std::string();
}

} // namespace

TEST(DevNodeDriverKey, ValuesOfTheInstalledDriverAreReadAndWritten)
{
    InstalledDevice device({{"DriverVersion", "6.1"}, {"CompanyName", "Telvoric"}, {"ProductName", "Test"}}, "DKEY");
    ASSERT_TRUE(device.installed);
    CDevNode node(("DEV_" + device.tag).c_str(), FALSE, TRUE, nullptr);
    ASSERT_TRUE(node.IsValid());
    const std::string keyPath = DriverKeyPath(node);
    ASSERT_FALSE(keyPath.empty());

    CString cs;
    // The result is a size in bytes with the ending zero: 8 characters of "Telvoric" plus 1 gives
    // 9. "Test" below gives 5 in the same way.
    EXPECT_EQ(node.GetDevRegValueString("CompanyName", cs), 9u);
    EXPECT_STREQ(cs.GetString(), "Telvoric");
    DWORD dwType = 0;
    BYTE ab[32] = {};
    DWORD dwSize = sizeof ab;
    EXPECT_EQ(node.GetDevRegValueEx("ProductName", &dwType, ab, &dwSize), 5u);
    EXPECT_EQ(dwType, (DWORD)REG_SZ);
    // Two bytes cannot hold the five of "Test". The size comes back as 0 here, not as the size
    // needed, so a caller cannot use this call to learn how large a buffer to allocate.
    dwSize = 2;
    EXPECT_EQ(node.GetDevRegValue("ProductName", ab, &dwSize), 0u) << "a buffer too small reads nothing";
    EXPECT_EQ(dwSize, 0u);

    const DWORD dwValue = 0x1234;
    ASSERT_TRUE(node.SetDevRegValue("TlvrDword", REG_DWORD, reinterpret_cast<const BYTE*>(&dwValue), 4));
    DWORD dwRaw = 0;
    // Reads through the raw helper, so a mistake shared by CDevNode's own writer and reader could
    // not hide here.
    EXPECT_TRUE(testbed::RawGetDword(HKEY_LOCAL_MACHINE, keyPath, 0, "TlvrDword", dwRaw));
    EXPECT_EQ(dwRaw, dwValue);

    // Sub-keys: written only into an existing one, read back and listed.
    EXPECT_FALSE(node.SetDevRegSubKeyValue("Settings", "Gain", REG_DWORD, reinterpret_cast<const BYTE*>(&dwValue), 4));
    // Creates Settings and Inner in one step. The same write that was refused above now succeeds,
    // and the two listings below get one sub-key each to find.
    ASSERT_TRUE(testbed::RawCreateKey(HKEY_LOCAL_MACHINE, keyPath + "\\Settings\\Inner", 0));
    ASSERT_TRUE(node.SetDevRegSubKeyValue("Settings", "Gain", REG_DWORD, reinterpret_cast<const BYTE*>(&dwValue), 4));
    DWORD dwRead = 0;
    dwSize = sizeof dwRead;
    EXPECT_EQ(node.GetDevRegSubKeyValueEx("Settings", "Gain", &dwType, reinterpret_cast<BYTE*>(&dwRead), &dwSize), 4u);
    EXPECT_EQ(dwRead, dwValue);
    EXPECT_EQ(dwType, (DWORD)REG_DWORD);
    dwSize = sizeof dwRead;
    EXPECT_EQ(node.GetDevRegSubKeyValue("NoSuchKey", "Gain", reinterpret_cast<BYTE*>(&dwRead), &dwSize), 0u);
    KStringList ksl;
    // The count returned is that of the whole list, not of the names added: EARLIER plus Settings
    // gives 2. The inner listing starts from an empty list and gives 1.
    ksl.Add("EARLIER");
    EXPECT_EQ(node.EnumDevRegKeyNames(&ksl), 2u);
    EXPECT_NE(ksl.Find("Settings"), nullptr);
    KStringList kslInner;
    EXPECT_EQ(node.EnumDevRegSubKeyNames("Settings", &kslInner), 1u);
    EXPECT_NE(kslInner.Find("Inner"), nullptr);

    // The key kept open for an INF section's entries.
    HKEY hKey = node.RegOpenClassDeviceKey();
    // Failure is reported as INVALID_HANDLE_VALUE, not as NULL, so a plain null test on this
    // handle would miss it.
    ASSERT_NE(hKey, reinterpret_cast<HKEY>(INVALID_HANDLE_VALUE));
    EXPECT_EQ(RegSetValueExA(hKey, "ThroughOpenKey", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dwValue), 4),
              ERROR_SUCCESS);
    // The node keeps the handle it gave out, so closing goes through the node and not through
    // RegCloseKey. A second close finds nothing open and answers -1.
    EXPECT_EQ(node.CloseClassDeviceKey(), ERROR_SUCCESS);
    EXPECT_EQ(node.CloseClassDeviceKey(), -1) << "closed already";
    EXPECT_TRUE(testbed::RawGetDword(HKEY_LOCAL_MACHINE, keyPath, 0, "ThroughOpenKey", dwRaw));
}

TEST(DevNodeDriverKey, DriverVersionIsReadAsFourNumbers)
{
    InstalledDevice device({{"DriverVersion", "6.1"}}, "DVER");
    ASSERT_TRUE(device.installed);
    CDevNode node(("DEV_" + device.tag).c_str(), FALSE, TRUE, nullptr);
    ASSERT_TRUE(node.IsValid());

    // Parts left out become 0 and a fifth part is dropped. Blanks around a number are accepted.
    // Each part must fit a DWORD: 4294967295 passes, while 4294967296 makes the whole call fail
    // with four zeros, even though its other parts are valid.
    struct Row {
        const char* text; // nullptr: the value is deleted
        BOOL expected;
        DWORD v[4];
    } rows[] = {
        {"6.1", TRUE, {6, 1, 0, 0}},
        {"10.0.1.5", TRUE, {10, 0, 1, 5}},
        {"1.2.3.4.5", TRUE, {1, 2, 3, 4}},
        {" 7 . 8 ", TRUE, {7, 8, 0, 0}},
        {"4294967295.0.0.1", TRUE, {4294967295u, 0, 0, 1}},
        {"4294967296.0.0.1", FALSE, {0, 0, 0, 0}},
        {"1.2.x", FALSE, {0, 0, 0, 0}},
        {"-1.2", FALSE, {0, 0, 0, 0}},
        {"123456789012345678901234567890.1", FALSE, {0, 0, 0, 0}},
        {nullptr, FALSE, {0, 0, 0, 0}},
    };
    const std::string keyPath = DriverKeyPath(node);
    for (const Row& row : rows) {
        const std::string name = row.text ? row.text : "(missing)";
        if (row.text) {
            // The length includes the ending zero, as REG_SZ data should: "6.1" is written as 4
            // bytes.
            ASSERT_TRUE(node.SetDevRegValue("DriverVersion", REG_SZ, reinterpret_cast<const BYTE*>(row.text),
                                            static_cast<DWORD>(strlen(row.text) + 1)));
        } else {
            ASSERT_TRUE(testbed::RawDeleteValue(HKEY_LOCAL_MACHINE, keyPath, 0, "DriverVersion"));
        }
        // Filled with nines so that the zeros expected after a failure must have been written by
        // the call itself.
        DWORD v[4] = {9, 9, 9, 9};
        EXPECT_EQ(node.GetDriverVersion(v), row.expected) << name;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(v[i], row.v[i]) << name << " part " << i;
    }
}

TEST(DevNodeDriverKey, CoinstallerFlagsComeFromTheProductKeyTheDriverNames)
{
    const std::string company = "TelvoricTest" + Tag("CO");
    InstalledDevice device({{"CompanyName", company}, {"ProductName", "Prod"}}, "RQI");
    ASSERT_TRUE(device.installed);
    CDevNode node(("DEV_" + device.tag).c_str(), FALSE, TRUE, nullptr);
    ASSERT_TRUE(node.IsValid());
    const std::string productKey = "SOFTWARE\\" + company + "\\Prod";
    const std::string keyPath = DriverKeyPath(node);
    // The 32-bit program's view; a 64-bit build of the tests names it.
    const REGSAM programView = sizeof(void*) == 8 ? KEY_WOW64_32KEY : 0;
    // The 64-bit view, used at the end to put flags where the lookup must not find them.
    const REGSAM otherView = KEY_WOW64_64KEY;

    struct Row {
        const char* name;
        bool bSet;
        REGSAM view;
        DWORD dwFlags;
        const char* companyValue; // nullptr: as installed
        BOOL bDeleteLogs;
        DWORD dwExpected;
    } rows[] = {
        {"delete-logs bit", true, programView, 0x101, nullptr, TRUE, 0x101},
        {"other bits only", true, programView, 0x1, nullptr, FALSE, 0x1},
        {"no value", false, programView, 0, nullptr, FALSE, 0},
        {"empty company name ends the lookup", true, programView, 0x100, "", FALSE, 0},
    };
    for (const Row& row : rows) {
        // Each row starts without the key, so "no value" cannot see the flags of the row before
        // it. The result is ignored because there may be nothing to delete yet.
        testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, "SOFTWARE\\" + company, row.view);
        if (row.bSet) {
            ASSERT_TRUE(testbed::RawSetDword(HKEY_LOCAL_MACHINE, productKey, row.view, "RQIFlags", row.dwFlags));
        }
        const std::string companyValue = row.companyValue ? row.companyValue : company;
        // Written again for each row, since a row may replace the installed name. In the last row
        // the flags 0x100 do exist under the real company, so the expected 0 shows that the empty
        // name stopped the lookup.
        ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, keyPath, 0, "CompanyName", REG_SZ, companyValue + '\0'));
        // Only bit 0x100 decides this answer: 0x101 gives TRUE and 0x1 gives FALSE, while
        // GetRQIFlagsValue returns the whole value in both cases.
        EXPECT_EQ(node.IsDeleteLogFilesOnUninstall(), row.bDeleteLogs) << row.name;
        EXPECT_EQ(node.GetRQIFlagsValue(), row.dwExpected) << row.name;
    }
    testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, "SOFTWARE\\" + company, programView);

    // Flags in the other view are not the program's (only where the views differ).
    BOOL bWow64 = FALSE;
    IsWow64Process(GetCurrentProcess(), &bWow64);
    // On a purely 32-bit system both views are the same key, and the value written below would
    // rightly be found.
    if (bWow64 || sizeof(void*) == 8) {
        testbed::ScopedRunLog log;
        // The last row left the company name empty. Without this line the lookup would end early
        // and give 0 for the wrong reason.
        ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, keyPath, 0, "CompanyName", REG_SZ, company + '\0'));
        ASSERT_TRUE(testbed::RawSetDword(HKEY_LOCAL_MACHINE, productKey, otherView, "RQIFlags", 0x100));
        EXPECT_EQ(node.GetRQIFlagsValue(), 0u);
        // The logged path shows that the lookup got as far as the product key, so the 0 comes from
        // the missing value in the program's view.
        EXPECT_TRUE(log.Contains("szDeviceKey = " + productKey));
        EXPECT_TRUE(log.Contains("CDevNode::GetRQIFlagsValue : dwRQIFlags = 0"));
        testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, "SOFTWARE\\" + company, otherView);
    }
}
