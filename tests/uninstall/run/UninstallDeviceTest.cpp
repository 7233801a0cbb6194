// One device's uninstall: a root-enumerated software device of the System class goes as such,
// without the passes of a driver; and the services a device's co-installer recorded are read from
// the record its driver key names (company and product), the newer record first.
#include "device/devnode/CDevNode.h"
#include "foundation/setup/DeviceRecords.h"
#include "testbed/DeviceFixture.h"
#include "testbed/FakeDeviceApi.h"
#include "testbed/IniFolder.h"
#include "testbed/ProgramFilesStandIn.h"
#include "testbed/RawRegistry.h"
#include "testbed/RunLog.h"
#include "testbed/TestBed.h"
#include "testbed/StringLists.h"
#include "uninstall/run/CUninstall.h"
#include "uninstall/run/UninstallNames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Gives a device or product name unlike earlier ones: the counter separates names within this
// process, while the process ID and tick count separate runs that meet leftovers of another.
std::string DeviceName(const char* pszStem)
{
    static int counter = 0;
    return pszStem + std::to_string(GetCurrentProcessId()) + "X" + std::to_string(++counter) + "T" +
           std::to_string(GetTickCount() % 100000);
}

TEST(UninstallOneDevice, ARootSoftwareDeviceGoesAsSuchAndOnlyThat)
{
    struct Row {
        const char* pszName;
        const char* pszClassType;
        const char* pszBus;
        // True when the device should go as a software device, which takes both the class type and
        // the ROOT bus; the second and third rows each change one of the two.
        bool bSoftwareRoad;
    } rows[] = {
        {"System-class software device on the root", DEVICE_CLASS_TYPE_SYSTEM_SOFTWARE, "ROOT", true},
        {"the same record on a hardware bus", DEVICE_CLASS_TYPE_SYSTEM_SOFTWARE, "HDAUDIO", false},
        {"a media device on the root", "MEDIA", "ROOT", false},
    };
    for (const Row& row : rows) {
        testbed::ScopedRunLog log;
        testbed::DeviceFixture devices;
        const std::string name = DeviceName("TLVRSWU");
        // The real device is created under ROOT with the system class in every row; only the
        // record filled in below differs, so the choice of road is seen to follow the record.
        const std::string inst =
            devices.Add({"ROOT\\" + name}, {}, testbed::SYSTEM_DEVICE_CLASS, "Telvoric software device", name);
        ASSERT_FALSE(inst.empty()) << row.pszName;
        // The driver road must never reach Wine's own device uninstall.
        testbed::FakeDeviceApi fake;
        _DEVICE_DATA d;
        d.csClassType = row.pszClassType;
        // For the second row this says HDAUDIO although the device sits under ROOT, which shows
        // that the bus type is taken from here.
        d.csBusType = row.pszBus;
        d.csDeviceID = name.c_str();
        d.csBusTypeAndDeviceID = (std::string(row.pszBus) + "\\" + name).c_str();
        d.csDeviceDesc = "Telvoric software device";
        d.csEnumFileName = "C:\\nowhere\\tlvrsw.inf";
        d.csUninstallerFileName = DEVICE_DATA_NO_FILE;
        d.SetupStatus = UNINSTALL_STATUS_INSTALLED;
        SETUP_PARMS sp;
        CUninstall uninstall(&sp);
        BOOL bReboot = FALSE;

        uninstall.UninstallDevice(&d, &bReboot);

        EXPECT_EQ(!testbed::IsDevicePresent(inst), row.bSoftwareRoad) << row.pszName;
        // Collecting the installed services is a step of the driver road, so its entry line in the
        // log tells which road was taken.
        EXPECT_EQ(log.Contains("ENTRY: CUninstall :: GetInstalledServices"), !row.bSoftwareRoad) << row.pszName;
        EXPECT_FALSE(bReboot) << row.pszName;
    }
}

// A present device whose driver key holds the company and product names given (none when empty),
// with the co-installer's service records under HKLM SOFTWARE\<company>\<product>.
class RecordedServices {
public:
    // The product name is new for each object, so the destructor can delete the whole product key
    // without touching the records of another run.
    RecordedServices() : m_product(DeviceName("Prod")) {}
    ~RecordedServices() { testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, "SOFTWARE\\TelvoricTest\\" + m_product, View()); }
    // Writing and deleting must use the same registry view, or the cleanup would miss the keys.
    static REGSAM View() { return KEY_WOW64_64KEY; }
    const std::string& Product() const { return m_product; }
    // Stores the names as values S1, S2 and so on under the given subkey. An empty list writes
    // nothing, so the "no record" row has neither subkey.
    void Record(const char* pszSubKey, const std::vector<std::string>& names)
    {
        int n = 0;
        for (const std::string& name : names) {
            testbed::RawSetValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\TelvoricTest\\" + m_product + "\\" + pszSubKey, View(),
                                 "S" + std::to_string(++n), REG_SZ, name);
        }
    }

private:
    std::string m_product;
};

TEST(UninstallOneDevice, InstalledServicesComeFromTheRecordTheDriverKeyNames)
{
    testbed::DeviceFixture devices;
    testbed::ScratchFolder folder("unsvc");
    const std::string id = "ROOT\\" + DeviceName("TLVRSVC");
    const std::string inst = devices.Add({id});
    ASSERT_FALSE(inst.empty());
    RecordedServices records;
    // Installing the INF gives the device a driver key holding CompanyName and ProductName, the
    // two names that lead to the service record. The product name has to match the key that Record
    // writes to.
    ASSERT_TRUE(testbed::InstallDriver(
        id, testbed::WriteDriverInf(folder / "svc.inf", {id}, {{"CompanyName", "TelvoricTest"}, {"ProductName", records.Product()}})));
    CDevNode node;
    CString csDriverKey;
    ASSERT_TRUE(node.FindDevice(id.c_str(), TRUE, TRUE, NULL) && node.GetDriverKey(csDriverKey));
    // The driver key's name is relative to the Class key; the rows edit CompanyName there
    // directly, without installing the driver again.
    const std::string classKey = "SYSTEM\\CurrentControlSet\\Control\\Class\\" + std::string(csDriverKey.GetString());
    struct Row {
        const char* pszName;
        std::vector<std::string> newer;   // ZpmServices
        std::vector<std::string> older;   // Services
        const char* pszCompany;           // NULL: the driver key's own
        std::vector<std::string> expected;
        bool bRefused;
    } rows[] = {
        {"newer record: upper case, the SDK left out, each once", {"tlvrSvcA", "mdmxsdk", "TLVRSVCA", "tlvrSvcB"},
         {"tlvrOld"}, NULL, {"TLVRSVCA", "TLVRSVCB"}, false},
        {"older record when the newer gives nothing", {}, {"tlvrOld"}, NULL, {"TLVROLD"}, false},
        {"no record", {}, {}, NULL, {}, false},
        {"no company name", {"tlvrSvcA"}, {}, "", {}, false},
        {"a company name that climbs out", {"tlvrSvcA"}, {}, "..", {}, true},
        {"a company name with a backslash", {"tlvrSvcA"}, {}, "TelvoricTest\\..\\TelvoricTest", {}, true},
    };
    for (const Row& row : rows) {
        // Clears the services of the row before, which would otherwise mix with this row's.
        testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, "SOFTWARE\\TelvoricTest\\" + records.Product(), RecordedServices::View());
        records.Record("ZpmServices", row.newer);
        records.Record("Services", row.older);
        // Each row sets or deletes CompanyName afresh, because all rows share one driver key and
        // an earlier row may have left it changed. NULL puts the valid name back, an empty string
        // removes the value, and other text is written as it stands.
        if (row.pszCompany == NULL)
            testbed::RawSetValue(HKEY_LOCAL_MACHINE, classKey, 0, "CompanyName", REG_SZ, "TelvoricTest");
        else if (row.pszCompany[0] == '\0')
            testbed::RawDeleteValue(HKEY_LOCAL_MACHINE, classKey, 0, "CompanyName");
        else
            testbed::RawSetValue(HKEY_LOCAL_MACHINE, classKey, 0, "CompanyName", REG_SZ, row.pszCompany);
        testbed::ScopedRunLog log;
        _DEVICE_DATA d;
        // The device ID is the one field filled in, and it is enough to reach the driver key and
        // from there the record.
        d.csBusTypeAndDeviceID = id.c_str();
        SETUP_PARMS sp;
        CUninstall uninstall(&sp);

        uninstall.GetInstalledServices(&d);

        // In the first row tlvrSvcA and TLVRSVCA become one entry, mdmxsdk is dropped and tlvrSvcB
        // follows. The older record's tlvrOld does not appear, since the newer record gave names.
        EXPECT_EQ(testbed::ListItems(uninstall.ServicesInstalled()), row.expected) << row.pszName;
        // An empty list alone can't tell a refused company name from a missing one; the log line
        // is expected for the refused names only.
        EXPECT_EQ(log.Contains("no services collected"), row.bRefused) << row.pszName;
    }
}

// The device's setup INI records (its uninstaller folder) report what the exit must refresh; the
// run carries it on in its own bits.
TEST(UninstallOneDevice, TheRecordsResultBitsBecomeTheRunsBits)
{
    struct Row {
        const char* pszName;
        std::vector<std::string> flags;
        ULONGLONG ullExpected;
    } rows[] = {
        {"no flag", {}, 0},
        {"desktop, Control Panel and no Plug and Play refresh",
         {"REFRESH_DESKTOP = 1", "REFRESH_CPANEL = 1", "REFRESH_PNP = 0"},
         ENGINE_FLAG_16 | REFRESH_CONTROL_PANEL | CFG_DRH},
        {"Control Panel only", {"REFRESH_CPANEL = 1"}, REFRESH_CONTROL_PANEL},
    };
    // The comparison is limited to these bits, so other bits the run sets don't matter.
    // CLOSE_ARP_WINDOW_AT_EXIT is among them though no row expects it, which checks that it stays
    // clear.
    const ULONGLONG ullMapped = CLOSE_ARP_WINDOW_AT_EXIT | CFG_DRH | ENGINE_FLAG_16 | REFRESH_CONTROL_PANEL;
    for (const Row& row : rows) {
        testbed::ScratchProgramFiles programFiles("C:\\TestScratch");
        testbed::ScratchFolder records("unbits");
        // A small setup INI whose TASKS section names one AddReg section, so that the uninstall
        // has something to replay. The key name differs from row to row.
        std::vector<testbed::IniSection> sections = {
            {"Version", {"INI_ORDER = 1"}},
            {"TASKS", {"AddReg = Tasks.Reg"}},
            {"Tasks.Reg", {"HKLM,\"SOFTWARE\\TelvoricTest\\" + DeviceName("Bits") + "\",Name,,\"x\""}}};
        // With no flags the FLAGS section is left out altogether, so the first row covers a file
        // without it.
        if (!row.flags.empty())
            sections.push_back({"FLAGS", row.flags});
        ASSERT_TRUE(testbed::WriteTextFile(records / "Tlvr.ini", testbed::IniFolder::Text(sections, true))) << row.pszName;
        testbed::FakeDeviceApi fake;
        const std::string name = DeviceName("TLVRBITS");
        _DEVICE_DATA d;
        d.csClassType = "MEDIA";
        d.csBusType = "ROOT";
        d.csDeviceID = name.c_str();
        d.csBusTypeAndDeviceID = ("ROOT\\" + name).c_str();
        d.csEnumFileName = "C:\\nowhere\\tlvrbits.inf";
        d.csUninstallerFileName = DEVICE_DATA_NO_FILE;
        // This folder holds the Tlvr.ini written above and is how the uninstall finds the records.
        d.csUninstallerFilePath = records.Path().c_str();
        d.SetupStatus = UNINSTALL_STATUS_INSTALLED;
        SETUP_PARMS sp;
        sp.dwMode = UNINSTALL_MODE;
        CUninstall uninstall(&sp);
        BOOL bReboot = FALSE;
        testbed::ScopedRunLog log;

        uninstall.UninstallDevice(&d, &bReboot);

        // Shows that the records were really replayed; without this the "no flag" row, which
        // expects 0, would also pass if the INI were never read.
        EXPECT_TRUE(log.Contains("ReplayUninstallINIFile")) << row.pszName;
        // REFRESH_PNP works the other way round from the other two: its value 0 sets CFG_DRH,
        // while leaving it out, as in the last row, sets nothing.
        EXPECT_EQ(sp.dwSetupConfig & ullMapped, row.ullExpected) << row.pszName;
    }
}

} // namespace
