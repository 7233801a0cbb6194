// The uninstall device list: from what "I" and "OI" name and the devices on the machine to the
// entries the run removes, in removal order; the selection rules on lists of statuses; and the
// promise that collecting changes nothing on the machine.
#include "tests/uninstall/devicelist/UninstallBed.h"

#include "foundation/setup/DeviceRecords.h"
#include "foundation/setup/SetupBits.h"
#include "foundation/system/OSVersion.h"
#include "testbed/DchPackage.h"
#include "testbed/DeviceFixture.h"
#include "testbed/FakeDeviceApi.h"
#include "testbed/RawRegistry.h"
#include "testbed/RunLog.h"
#include "testbed/SharedStateLock.h"
#include "testbed/TestBed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

using uninstalltest::InfSpec;
using uninstalltest::UninstallBed;

std::string Describe(const UninstallBed& bed, const _DEVICE_DATA& d)
{
    return bed.WithoutTag(d.csBusTypeAndDeviceID.GetString()) + "|" + bed.Alias(d.csEnumFileName.GetString()) + "|" +
           std::to_string(d.SetupStatus) + "|" + std::to_string(d.dwOrder) + "|" + std::to_string(d.dwUninstallFlags);
}

std::vector<std::string> Describe(const UninstallBed& bed, const DEVICE_DATA_LIST& list)
{
    std::vector<std::string> out;
    for (POSITION pos = list.GetHeadPosition(); pos != NULL;)
        out.push_back(Describe(bed, list.GetNext(pos)));
    return out;
}

// A device with the fixture's driver installed and a maker other than Microsoft; absent ones are
// registered but not present.
class Machine {
public:
    explicit Machine(UninstallBed& bed) : m_bed(bed) {}
    void Installed(const std::string& id, bool bPresent = true)
    {
        const std::string tagged = m_bed.WithTag(id);
        const std::string instance = m_bed.Present({tagged});
        ASSERT_FALSE(instance.empty());
        const std::string driver = testbed::WriteDriverInf(m_drivers / (testbed::UniqueName("d") + ".inf"), {tagged},
                                                           {{"DriverVersion", "5.1.2.3"}});
        ASSERT_TRUE(testbed::InstallDriver(tagged, driver));
        ASSERT_TRUE(testbed::DeviceFixture::SetTextProperty(instance, SPDRP_MFG, "Telvoric"));
        if (!bPresent)
            fake.MarkAbsent(instance);
    }
    testbed::FakeDeviceApi fake;

private:
    UninstallBed& m_bed;
    testbed::ScratchFolder m_drivers{"undrv"};
};

_DEVICE_DATA Entry(const std::string& id, const std::string& inf, DWORD dwStatus, LONG lOrder = 100)
{
    _DEVICE_DATA d;
    d.csBusTypeAndDeviceID = id.c_str();
    d.csEnumFileName = inf.c_str();
    d.SetupStatus = dwStatus;
    d.dwOrder = lOrder;
    return d;
}

struct ListRow {
    const char* pszName;
    std::function<void(UninstallBed&, Machine&, DEVICE_DATA_LIST&)> setUp;
    std::vector<std::string> expected; // "<ID>|<INF alias>|<status>|<order>|<flags>"
    const char* pszLogLine = nullptr;
    bool bAnyOrder = false; // entries of equal order from INFs the file system lists in no fixed order
};

TEST(UninstallDeviceList, CollectedEntries)
{
    const ListRow rows[] = {
        {"pass 1: the present installed device; a listed ID without a device is not taken",
         [](UninstallBed& bed, Machine& m, DEVICE_DATA_LIST&) {
             m.Installed("ROOT\\TLVA_@");
             bed.OemInf("A", bed.Text({"TelvoricTest", {{"Dev A", "ROOT\\TLVA_@"}, {"Dev B", "ROOT\\TLVB_@"}}}));
             bed.sp.csUninstallDeviceID = bed.WithTag("TLVA_@,TLVB_@").c_str();
         },
         {"ROOT\\TLVA_@|A|10|100|0"},
         "Adding kDeviceInstallHistory = "},
        {"pass 1 takes the package of an \"OI\" name too; larger orders first",
         [](UninstallBed& bed, Machine& m, DEVICE_DATA_LIST&) {
             m.Installed("ROOT\\TLVA_@");
             bed.OemInf("A", bed.Text({"TelvoricTest", {{"Dev A", "ROOT\\TLVA_@"}}}));
             std::string b = bed.Text({"MEDIA", {{"Dev B", "ROOT\\TLVB_@"}}});
             std::string c = bed.Text({"MEDIA", {{"Dev C", "ROOT\\TLVC_@"}}});
             bed.StoreInf("b", bed.InfName("B"), b);
             bed.StoreInf("c", bed.InfName("C"), c);
             bed.OemInf("B", b);
             bed.OemInf("C", c);
             bed.sp.csOEMInfList = (bed.InfName("C") + "," + bed.InfName("B")).c_str();
             bed.sp.csUninstallDeviceID = bed.WithTag("TLVA_@").c_str();
         },
         {"ROOT\\TLVA_@|A|10|100|0", "UNINSTALL_FLAGS_OTHER_DEVICE_UNINSTALLED|C|9|2|5",
          "UNINSTALL_FLAGS_OTHER_DEVICE_UNINSTALLED|B|9|1|5"},
         "***** DeviceData1.dwOrder="},
        {"pass 2: the installed device is not plugged in",
         [](UninstallBed& bed, Machine& m, DEVICE_DATA_LIST&) {
             m.Installed("ROOT\\TLVA_@", false);
             bed.OemInf("A", bed.Text({"TelvoricTest", {{"Dev A", "ROOT\\TLVA_@"}}}));
             bed.sp.csUninstallDeviceID = bed.WithTag("TLVA_@").c_str();
         },
         {"ROOT\\TLVA_@|A|11|100|0"},
         "Adding kDeviceInstallHistory(UNINSTALL_FROM_UNPLUGGED) = "},
        {"pass 3: a pre-install without devices, one entry per INF",
         [](UninstallBed& bed, Machine&, DEVICE_DATA_LIST&) {
             bed.ProgramInf("P", bed.Text({"MEDIA", {{"Dev A", "ROOT\\TLVA_@"}, {"Dev B", "ROOT\\TLVB_@"}}}));
             bed.ProgramInf("Q", bed.Text({"MEDIA", {{"Dev C", "ROOT\\TLVC_@"}}}));
             bed.sp.dwSetupConfig |= FORCE_PREINSTALL_UNINSTALL;
             bed.sp.csUninstallDeviceID = "FORCEPREINSTALL";
         },
         {"ROOT\\TLVA_@|P|12|100|0", "ROOT\\TLVC_@|Q|12|100|0"},
         "Adding kDeviceInstallHistory(UNINSTALL_FROM_PREINSTALL) = ",
         true},
        {"no pre-install: candidates without devices are not taken",
         [](UninstallBed& bed, Machine&, DEVICE_DATA_LIST&) {
             bed.OemInf("A", bed.Text({"MEDIA", {{"Dev A", "ROOT\\TLVA_@"}}}));
             bed.sp.csUninstallDeviceID = bed.WithTag("TLVA_@").c_str();
         },
         {}},
        {"the caller's entries stay in front",
         [](UninstallBed& bed, Machine& m, DEVICE_DATA_LIST& list) {
             m.Installed("ROOT\\TLVA_@");
             bed.OemInf("A", bed.Text({"TelvoricTest", {{"Dev A", "ROOT\\TLVA_@"}}}));
             list.AddTail(Entry("ROOT\\TLVZ_@", "Z", UNINSTALL_STATUS_INSTALLED, 1));
             bed.sp.csUninstallDeviceID = bed.WithTag("TLVA_@").c_str();
         },
         {"ROOT\\TLVZ_@|Z|10|1|0", "ROOT\\TLVA_@|A|10|100|0"}},
        {"an unplugged entry of the caller's goes when a plugged-in device uses its INF",
         [](UninstallBed& bed, Machine& m, DEVICE_DATA_LIST& list) {
             m.Installed("ROOT\\TLVA_@");
             std::string a = bed.OemInf("A", bed.Text({"TelvoricTest", {{"Dev A", "ROOT\\TLVA_@"}, {"Dev Z", "ROOT\\TLVZ_@"}}}));
             list.AddTail(Entry(bed.WithTag("ROOT\\TLVZ_@"), uninstalltest::Upper(a).c_str() + 0, UNINSTALL_STATUS_UNPLUGGED));
             list.GetHead().csEnumFileName.MakeLower();
             bed.sp.csUninstallDeviceID = bed.WithTag("TLVA_@").c_str();
         },
         {"ROOT\\TLVA_@|A|10|100|0"},
         "A plugged-in device uses the INF of an unplugged one"},
        {"an unplugged entry of another INF: only the unplugged stay",
         [](UninstallBed& bed, Machine& m, DEVICE_DATA_LIST& list) {
             m.Installed("ROOT\\TLVA_@");
             bed.OemInf("A", bed.Text({"TelvoricTest", {{"Dev A", "ROOT\\TLVA_@"}}}));
             list.AddTail(Entry(bed.WithTag("ROOT\\TLVZ_@"), "Z", UNINSTALL_STATUS_UNPLUGGED));
             bed.sp.csUninstallDeviceID = bed.WithTag("TLVA_@").c_str();
         },
         {"ROOT\\TLVZ_@|Z|11|100|0"}},
    };
    for (const ListRow& row : rows) {
        testbed::ScopedRunLog log;
        UninstallBed bed;
        Machine machine(bed);
        DEVICE_DATA_LIST list;
        row.setUp(bed, machine, list);
        const int nCount = bed.prepare.CollectUninstallInfo(&bed.sp, &list);
        EXPECT_EQ(nCount, list.GetCount()) << row.pszName;
        std::vector<std::string> got = Describe(bed, list);
        std::vector<std::string> expected = row.expected;
        if (row.bAnyOrder) {
            std::sort(got.begin(), got.end());
            std::sort(expected.begin(), expected.end());
        }
        EXPECT_EQ(got, expected) << row.pszName;
        if (row.pszLogLine != nullptr) {
            EXPECT_TRUE(log.Contains(row.pszLogLine)) << row.pszName;
        }
    }
}

// In a DCH uninstall the device that the maker's control application declares takes the place of
// the listed IDs, for the collection and for the rest of the run; without that mode the listed IDs
// stay and find nothing.
TEST(UninstallDeviceList, InDchModeTheControlApplicationsDeviceReplacesTheListedIDs)
{
    // The search looks at every present HD Audio device of the maker.
    testbed::SharedStateLock lock("TlvrHDAudioDevices");
    for (const bool bDch : {true, false}) {
        SCOPED_TRACE(bDch ? "DCH uninstall" : "plain uninstall");
        testbed::ScopedRunLog log;
        UninstallBed bed;
        Machine machine(bed);
        machine.Installed("HDAUDIO\\FUNC_01&VEN_7E2D&DEV_@&SUBSYS_7E2D0001");
        const std::string device = bed.WithTag("HDAUDIO\\FUNC_01&VEN_7E2D&DEV_@&SUBSYS_7E2D0001");
        testbed::DchPackage package(true, true, {device});
        bed.OemInf("A", bed.Text({"TelvoricTest", {{"Dev A", "HDAUDIO\\FUNC_01&VEN_7E2D&DEV_@&SUBSYS_7E2D0001"}}}));
        const std::string listed = bed.WithTag("TLVNONE_@");
        bed.sp.csUninstallDeviceID = listed.c_str();
        if (bDch)
            bed.sp.dwMode |= UNINSTALL_DCH_MODE;
        DEVICE_DATA_LIST list;
        bed.prepare.CollectUninstallInfo(&bed.sp, &list);
        if (bDch) {
            EXPECT_EQ(Describe(bed, list), std::vector<std::string>{"HDAUDIO\\FUNC_01&VEN_7E2D&DEV_@&SUBSYS_7E2D0001|A|10|100|0"});
            EXPECT_EQ(std::string(bed.sp.csUninstallDeviceID.GetString()), device) << "the run goes on with the device";
            EXPECT_TRUE(log.Contains("The DCH device " + device + " replaces \"" + listed + "\""));
        } else {
            EXPECT_TRUE(Describe(bed, list).empty());
            EXPECT_EQ(std::string(bed.sp.csUninstallDeviceID.GetString()), listed);
            EXPECT_FALSE(log.Contains("The DCH device "));
        }
    }
}

// The selection rules on lists of statuses, INF names and orders.
TEST(UninstallDeviceList, DemotionAndPruning)
{
    struct Row {
        const char* pszName;
        std::vector<_DEVICE_DATA> entries;
        std::vector<std::string> adjusted; // after AdjustUninstallFlags
        std::vector<std::string> pruned;   // then PruneDeviceList
    } rows[] = {
        {"a package beside a plugged-in device is demoted",
         {Entry("D1", "A", 10), Entry("D2", "B", 12)}, {"D1|A|10|100|0", "D2|B|13|100|0"}, {"D1|A|10|100|0", "D2|B|13|100|0"}},
        {"a package beside an unplugged device is demoted",
         {Entry("D1", "A", 12), Entry("D2", "B", 11)}, {"D1|A|13|100|0", "D2|B|11|100|0"}, {"D2|B|11|100|0"}},
        {"packages alone stay, one per INF (names compared exactly)",
         {Entry("D1", "A", 12), Entry("D2", "A", 12), Entry("D3", "a", 12), Entry("D4", "B", 9)},
         {"D1|A|12|100|0", "D2|A|12|100|0", "D3|a|12|100|0", "D4|B|9|100|0"},
         {"D1|A|12|100|0", "D3|a|12|100|0", "D4|B|9|100|0"}},
        {"unplugged devices only, when no plugged-in one shares their INF",
         {Entry("D1", "A", 10), Entry("D2", "B", 11), Entry("D3", "C", 9)},
         {"D1|A|10|100|0", "D2|B|11|100|0", "D3|C|9|100|0"}, {"D2|B|11|100|0"}},
        {"plugged-in devices only, when one shares an unplugged one's INF",
         {Entry("D1", "A", 11), Entry("D2", "B", 10), Entry("D3", "a", 10), Entry("D4", "C", 9)},
         {"D1|A|11|100|0", "D2|B|10|100|0", "D3|a|10|100|0", "D4|C|9|100|0"}, {"D2|B|10|100|0", "D3|a|10|100|0"}},
        {"two plugged-in devices of one INF both stay",
         {Entry("D1", "A", 10), Entry("D2", "A", 10)}, {"D1|A|10|100|0", "D2|A|10|100|0"}, {"D1|A|10|100|0", "D2|A|10|100|0"}},
    };
    UninstallBed bed;
    for (const Row& row : rows) {
        DEVICE_DATA_LIST list;
        for (const _DEVICE_DATA& d : row.entries)
            list.AddTail(d);
        bed.prepare.AdjustUninstallFlags(&list);
        EXPECT_EQ(Describe(bed, list), row.adjusted) << row.pszName;
        bed.prepare.PruneDeviceList(&list);
        EXPECT_EQ(Describe(bed, list), row.pruned) << row.pszName;
    }
}

// Points the device's driver key at an INF of the INF folder, as Windows records the INF a
// driver was installed from ("InfPath": the file name); the driver comes from a throwaway INF
// that lists the device's ID when it has none yet.
void DriverFromInf(const std::string& instance, const std::string& hardwareId, const std::string& infPath,
                   const GUID& classGuid, const std::string& description)
{
    std::string driver;
    const std::string enumKey = "System\\CurrentControlSet\\Enum\\" + instance;
    if (!testbed::RawGetString(HKEY_LOCAL_MACHINE, enumKey, KEY_WOW64_64KEY, "Driver", driver) || driver.empty()) {
        testbed::ScratchFolder drivers("undrvf");
        ASSERT_TRUE(testbed::InstallDriver(
            hardwareId, testbed::WriteDriverInf(drivers / "forced.inf", {hardwareId}, {}, description, classGuid)));
        ASSERT_TRUE(testbed::RawGetString(HKEY_LOCAL_MACHINE, enumKey, KEY_WOW64_64KEY, "Driver", driver));
    }
    testbed::RawSetValue(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Control\\Class\\" + driver, KEY_WOW64_64KEY,
                         "InfPath", REG_SZ, infPath.substr(infPath.rfind('\\') + 1));
}

// The forced-install fallback: the first present device of the entry's class whose description
// holds the entry's and whose driver comes from the entry's INF takes the entry; devices that are
// not present do not, nor one that carries the description with another package's driver.
TEST(UninstallDeviceList, ForcedInstallFallback)
{
    UninstallBed bed;
    testbed::FakeDeviceApi fake;
    const std::string desc = bed.WithTag("Telvoric Forced @");
    const std::string absent = bed.Present({"ROOT\\TLVGONE_@"}, testbed::SYSTEM_DEVICE_CLASS, desc + " Gone");
    ASSERT_FALSE(absent.empty());
    fake.MarkAbsent(absent);
    const std::string present =
        bed.Present({"PCI\\VEN_7E2D&DEV_@", "PCI\\VEN_7E2D"}, testbed::SYSTEM_DEVICE_CLASS, desc + " Device");
    ASSERT_FALSE(present.empty());
    const std::string inf = bed.OemInf("A", bed.Text({"System", {{"Telvoric", "ROOT\\TLVLISTED_@"}}}));
    const std::string other = bed.OemInf("B", bed.Text({"System", {{"Other", "ROOT\\TLVOTHERPKG_@"}}}));

    DEVICE_DATA_LIST collected;
    _DEVICE_DATA wrongClass = Entry("X", inf, 9);
    wrongClass.csClassType = "MEDIA";
    wrongClass.csDeviceDesc = desc.c_str();
    collected.AddTail(wrongClass);
    _DEVICE_DATA entry = Entry(bed.WithTag("ROOT\\TLVLISTED_@"), inf, 9);
    entry.csClassType = "SYSTEM";
    entry.csDeviceDesc = uninstalltest::Upper(desc).c_str();
    collected.AddTail(entry);

    // The device that carries the description runs another package's driver: it is not the entry's.
    DriverFromInf(present, bed.WithTag("PCI\\VEN_7E2D&DEV_@"), other, testbed::SYSTEM_DEVICE_CLASS, desc + " Device");
    DEVICE_DATA_LIST foreign;
    EXPECT_FALSE(bed.prepare.GetForcedInstallParms(&collected, &foreign));
    EXPECT_EQ(foreign.GetCount(), 0);

    DriverFromInf(present, bed.WithTag("PCI\\VEN_7E2D&DEV_@"), inf, testbed::SYSTEM_DEVICE_CLASS, desc + " Device");
    DEVICE_DATA_LIST out;
    EXPECT_TRUE(bed.prepare.GetForcedInstallParms(&collected, &out));
    ASSERT_EQ(out.GetCount(), 1);
    EXPECT_EQ(Describe(bed, out.GetHead()), "PCI\\VEN_7E2D&DEV_@|A|10|100|0");
    EXPECT_STREQ(out.GetHead().csBusType, "PCI");
    EXPECT_EQ(bed.WithoutTag(out.GetHead().csDeviceID.GetString()), "VEN_7E2D&DEV_@");
    EXPECT_EQ(Describe(bed, collected.GetTail()), "ROOT\\TLVLISTED_@|A|9|100|0");

    // Nothing of the class carries the description.
    DEVICE_DATA_LIST none;
    collected.GetTail().csDeviceDesc = "No Such Telvoric Device";
    EXPECT_FALSE(bed.prepare.GetForcedInstallParms(&collected, &none));
    EXPECT_EQ(none.GetCount(), 0);
}

// The System-class software class of the fixture INFs has no class key under Wine: the fallback's
// class lookup finds the test bed's device class for it.
BOOL WINAPI SoftwareClassIsTheBedsClass(PCSTR pszClassName, LPGUID pGuids, DWORD dwSize, PDWORD pdwRequired)
{
    if (lstrcmpiA(pszClassName, DEVICE_CLASS_TYPE_SYSTEM_SOFTWARE) != 0) {
        *pdwRequired = 0;
        return TRUE;
    }
    *pdwRequired = 1;
    if (dwSize >= 1)
        pGuids[0] = testbed::TESTBED_DEVICE_CLASS;
    return TRUE;
}

// A software component's record is looked up on the software enumerator, where its device is not:
// the record says nothing is installed (9, no package flag) and the list stays empty. From
// Windows Vista on the forced-install fallback then finds the present device of the record's
// class and description; before Vista it does not run. Run in the default prefix and in a
// Windows XP one.
TEST(UninstallDeviceListOnPrefix, TheForcedInstallFallbackRunsFromVistaOnOnly)
{
    testbed::ScopedRunLog log;
    UninstallBed bed;
    Machine machine(bed);
    machine.fake.Table().pfnSetupDiClassGuidsFromName = SoftwareClassIsTheBedsClass;
    const std::string id = bed.WithTag("SWC\\TLVSVC_@");
    const std::string desc = bed.WithTag("Telvoric Service @");
    // The device's own driver comes by a second ID that the "I" value does not name: the system's
    // copy of its INF is no candidate of the collection.
    const std::string driverId = bed.WithTag("ROOT\\TLVSVCDRV_@");
    const std::string instance = bed.Present({id, driverId}, testbed::TESTBED_DEVICE_CLASS, desc);
    ASSERT_FALSE(instance.empty());
    testbed::ScratchFolder drivers("undrv");
    ASSERT_TRUE(testbed::InstallDriver(
        driverId, testbed::WriteDriverInf(drivers / "svc.inf", {driverId}, {{"DriverVersion", "6.0.1.5"}}, desc)));
    ASSERT_TRUE(testbed::DeviceFixture::SetTextProperty(instance, SPDRP_MFG, "Telvoric"));
    const std::string oemInf =
        bed.OemInf("A", bed.Text({DEVICE_CLASS_TYPE_SYSTEM_SOFTWARE, {{"Telvoric Service @", "SWC\\TLVSVC_@"}}}));
    // The entry's INF was forced onto the device: its driver records that INF.
    DriverFromInf(instance, driverId, oemInf, testbed::TESTBED_DEVICE_CLASS, desc);
    bed.sp.csUninstallDeviceID = bed.WithTag("TLVSVC_@").c_str();
    DEVICE_DATA_LIST list;

    const int nCount = bed.prepare.CollectUninstallInfo(&bed.sp, &list);

    EXPECT_TRUE(log.Contains("CPrepareUninstall :: GetUninstallSetupStatus : eRetVal = 9"));
    EXPECT_EQ(nCount, list.GetCount());
    if (IsVistaOrGreater()) {
        EXPECT_EQ(Describe(bed, list), (std::vector<std::string>{"SWC\\TLVSVC_@|A|10|100|0"}));
    } else {
        EXPECT_TRUE(list.IsEmpty());
        EXPECT_FALSE(log.Contains("ENTRY: CPrepareUninstall::GetForcedInstallParms"));
    }
}

} // namespace
