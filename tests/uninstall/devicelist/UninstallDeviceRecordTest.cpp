// The device record of an accepted uninstall candidate: every field it fills, the candidates that
// give no record, and the uninstall status over present, registered-only and missing devices.
#include "tests/uninstall/devicelist/UninstallBed.h"

#include "foundation/registry/RegistryViews.h"
#include "testbed/FakeDeviceApi.h"
#include "testbed/RunLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

using uninstalltest::InfSpec;
using uninstalltest::UninstallBed;

std::string Version(const _DRIVER_VERSION& v)
{
    return std::to_string(v.dwVersion[0]) + "." + std::to_string(v.dwVersion[1]) + "." +
           std::to_string(v.dwVersion[2]) + "." + std::to_string(v.dwVersion[3]);
}

// The fields of a record, "@" for the bed's tag and INF aliases for paths.
std::string Describe(const UninstallBed& bed, const _DEVICE_DATA& d)
{
    std::string text = std::string(d.csClassType) + "|" + bed.WithoutTag(d.csBusTypeAndDeviceID.GetString()) + "|" +
                       d.csBusType.GetString() + "|" + bed.WithoutTag(d.csDeviceID.GetString()) + "|" +
                       d.csDeviceDesc.GetString() + "|" + bed.Alias(d.csEnumFileName.GetString()) + "|" +
                       std::to_string(d.SetupStatus) + "|" + std::to_string(d.dwOrder) + "|" +
                       std::to_string(d.dwUninstallFlags) + "|" + Version(d.DriverVer) + "|" + Version(d.CurrentDriverVer) +
                       "|" + bed.WithoutTag(d.csUninstallerFileName.GetString()) + "|" +
                       bed.WithoutTag(d.csUninstallerFilePath.GetString()) + "|" + d.csForcedUninstallFriendlyName.GetString() +
                       "|" + std::to_string(d.dwExtensionCount);
    // The pairs follow the INF folder's listing, which has no fixed order.
    std::vector<std::string> pairs;
    // Only the first dwExtensionCount slots are read. With a count of 0 nothing is appended and
    // the text ends in "|0".
    for (DWORD i = 0; i < d.dwExtensionCount; ++i)
        pairs.push_back(bed.Alias(d.ExtensionINF[i].csExtensionINFFileName.GetString()) + "=" +
                        bed.WithoutTag(d.ExtensionINF[i].csComponentID.GetString()));
    std::sort(pairs.begin(), pairs.end());
    for (const std::string& pair : pairs)
        text += "|" + pair;
    return text;
}

const char kAudioId[] = "HDAUDIO\\FUNC_01&VEN_7E2D&DEV_@";
// The INF text and the registry key are both made from this pattern with the same bed's tag. They
// have to agree, because the friendly name in a record is read from the key that the INF's
// uninstaller line names.
const char kArpKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tlv@";

// Each element must bring its own INF quotes, since only the key is quoted here. The section
// starts with DriverVersion because it takes the place of the bed's own [Inst.AddReg], and the
// records still expect 6.0.1.5.
std::string UninstallerLines(const std::vector<std::string>& data)
{
    std::string text = "\r\n[Inst.AddReg]\r\nHKR,,DriverVersion,,\"6.0.1.5\"\r\n";
    for (const std::string& line : data)
        text += "HKLM,\"" + std::string(kArpKey) + "\",UninstallString,," + line + "\r\n";
    return text;
}

// An INF whose [Inst.AddReg] the extra text replaces.
std::string InfWithAddReg(const UninstallBed& bed, const std::string& className, const std::string& id,
                          const std::string& addReg)
{
    std::string text = bed.Text({className, {{"Telvoric Audio", id}}});
    // Everything from the section header to the end is cut, so any section after [Inst.AddReg] is
    // lost too. If the header is not found, substr keeps the whole text and the new section is
    // merely appended.
    text = text.substr(0, text.find("\r\n[Inst.AddReg]"));
    return text + bed.WithTag(addReg);
}

// The text opens its own section, so it can follow whatever the INF holds before it. AddComponent
// names Comp_Inst as the section with the ID, so the two names must stay the same.
std::string Components(const std::string& componentId)
{
    return "\r\n[Inst.Components]\r\nAddComponent=TlvComp,,Comp_Inst\r\n\r\n[Comp_Inst]\r\nComponentIDs=" +
           componentId + "\r\n";
}

struct RecordRow {
    const char* pszName;
    // Writes the INFs and returns the candidate ("@" in its ID replaced by the test).
    std::function<_DEVICE_INSTALL_HISTORY_DATA(UninstallBed&)> setUp;
    const char* pszBusFilter;
    const char* pszExpected; // NULL: no record
};

// The defaults, order 100 and flags 0, are those the finders give to a candidate found by device
// ID. The ID may hold "@" or be tagged already, as there is then nothing left to replace; the INF
// must be the path that the bed returned, not the alias.
_DEVICE_INSTALL_HISTORY_DATA Candidate(UninstallBed& bed, const std::string& id, const std::string& inf,
                                       DWORD dwOrder = 100, DWORD dwFlags = 0)
{
    _DEVICE_INSTALL_HISTORY_DATA c;
    c.csDeviceID = bed.WithTag(id).c_str();
    c.csINFName = inf.c_str();
    c.dwOrder = dwOrder;
    c.dwUninstallFlags = dwFlags;
    return c;
}

TEST(UninstallDeviceRecord, FieldsFromCandidates)
{
    const RecordRow rows[] = {
        {"an ID the INF lists, no device: package only, uninstaller from the second line with .EXE",
         [](UninstallBed& bed) {
             // The first line names no .EXE and is passed over, the second is taken, and the third
             // is not reached. The doubled quotes are INF escapes for one quote; the path ends at
             // .exe, so "-U -I@" is dropped, and file and folder come out in upper case.
             std::string inf = bed.OemInf("A", InfWithAddReg(bed, "MEDIA", kAudioId,
                 UninstallerLines({"\"C:\\Tools\\remove.bat\"",
                                   "\"\"\"C:\\Program Files\\Telvoric\\Uninst\\Setup.exe\"\" -U -I@\"",
                                   "\"C:\\Other\\Second.exe\""})));
             return Candidate(bed, kAudioId, inf);
         },
         "ALL",
         "MEDIA|HDAUDIO\\FUNC_01&VEN_7E2D&DEV_@|HDAUDIO|FUNC_01&VEN_7E2D&DEV_@|Telvoric Audio|A|12|100|0|6.0.1.5|0.0.0.0|"
         "C:\\PROGRAM FILES\\TELVORIC\\UNINST\\SETUP.EXE|C:\\PROGRAM FILES\\TELVORIC\\UNINST|Telvoric Audio Suite|0"},
        {"the package-only candidate: no backslash, the class as description, status 9",
         [](UninstallBed& bed) {
             // With no backslash there is nothing to split: the whole text serves as both the full
             // ID and the device ID, and the bus becomes UNKNOWN. Order 2 and flags 5 pass through
             // unchanged.
             std::string inf = bed.OemInf("A", bed.Text({"MEDIA", {{"Telvoric Audio", kAudioId}}}));
             return Candidate(bed, "UNINSTALL_FLAGS_OTHER_DEVICE_UNINSTALLED", inf, 2, 5);
         },
         "ALL",
         "MEDIA|UNINSTALL_FLAGS_OTHER_DEVICE_UNINSTALLED|UNKNOWN|UNINSTALL_FLAGS_OTHER_DEVICE_UNINSTALLED|MEDIA|A|9|2|5|"
         "6.0.1.5|0.0.0.0|NO-FILE|NO-FOLDER||0"},
        {"two backslashes: split at the first, the status joins them again",
         [](UninstallBed& bed) {
             // The bus is USB and the rest, "VID_7E2D&PID_@\MI_01", keeps its own backslash. The
             // filter "usb" in lower case shows that the bus is compared without regard to case.
             std::string inf = bed.OemInf("A", bed.Text({"MEDIA", {{"Telvoric Audio", "USB\\VID_7E2D&PID_@\\MI_01"}}}));
             return Candidate(bed, "USB\\VID_7E2D&PID_@\\MI_01", inf);
         },
         "usb",
         "MEDIA|USB\\VID_7E2D&PID_@\\MI_01|USB|VID_7E2D&PID_@\\MI_01|Telvoric Audio|A|12|100|0|6.0.1.5|0.0.0.0|"
         "NO-FILE|NO-FOLDER||0"},
        {"a root-enumerated software device",
         [](UninstallBed& bed) {
             // The bus SWC is reported as ROOT, while the full ID keeps its SWC prefix. The INF
             // does list SWC\TLVSVC_@, yet the status is 9 and not 12.
             std::string inf = bed.OemInf("A", bed.Text({"SYSTEM_SOFTWARE", {{"Telvoric Service", "SWC\\TLVSVC_@"}}}));
             return Candidate(bed, "SWC\\TLVSVC_@", inf);
         },
         "ALL",
         "SYSTEM_SOFTWARE|SWC\\TLVSVC_@|ROOT|TLVSVC_@|Telvoric Service|A|9|100|0|6.0.1.5|0.0.0.0|NO-FILE|NO-FOLDER||0"},
        {"the bus filter \"B\" leaves other buses out",
         [](UninstallBed& bed) { return Candidate(bed, kAudioId, bed.OemInf("A", bed.Text({"MEDIA", {{"Telvoric Audio", kAudioId}}}))); },
         "USB", nullptr},
        {"an in-box modem INF gives no record",
         [](UninstallBed& bed) { return Candidate(bed, kAudioId, bed.ProgramInf("MDMGEN", bed.Text({"MODEM", {{"Modem", kAudioId}}}))); },
         "ALL", nullptr},
        {"an ID no model line starts with gives no record",
         [](UninstallBed& bed) {
             // The candidate's ID is just the beginning of the one in the INF, so this row pins
             // that a partial ID is not enough for a record.
             return Candidate(bed, "HDAUDIO\\FUNC_01", bed.OemInf("A", bed.Text({"MEDIA", {{"Telvoric Audio", kAudioId}}})));
         },
         "ALL", nullptr},
        {"an INF without a class gives no record",
         [](UninstallBed& bed) { return Candidate(bed, kAudioId, bed.OemInf("A", bed.Text({"", {{"Telvoric Audio", kAudioId}}}))); },
         "ALL", nullptr},
        {"an extension INF without components",
         [](UninstallBed& bed) { return Candidate(bed, kAudioId, bed.OemInf("E", bed.Text({"Extension", {{"Telvoric Ext", kAudioId}}}))); },
         "ALL",
         "EXTENSION|HDAUDIO\\FUNC_01&VEN_7E2D&DEV_@|HDAUDIO|FUNC_01&VEN_7E2D&DEV_@|Telvoric Ext|E|12|1000|0|6.0.1.5|0.0.0.0|"
         "NO-FILE|NO-FOLDER||0"},
        {"an extension INF whose component two OEM INFs install",
         [](UninstallBed& bed) {
             // S1 and S2 count, M does not: its MEDIA class rules it out although it lists the
             // same ID. S2 matches in spite of lower case and the "&sub" suffix, and its pair
             // shows the component's ID, not its own longer one.
             std::string ext = bed.OemInf("E", bed.Text({"Extension", {{"Telvoric Ext", kAudioId}}, Components("SWC\\TlvComp_@")}));
             bed.OemInf("S1", bed.Text({"SoftwareComponent", {{"Comp", "SWC\\TLVCOMP_@"}}}));
             bed.OemInf("M", bed.Text({"MEDIA", {{"Comp", "SWC\\TLVCOMP_@"}}}));
             bed.OemInf("S2", bed.Text({"System", {{"Comp", "swc\\tlvcomp_@&sub"}}}));
             return Candidate(bed, kAudioId, ext);
         },
         "ALL",
         "EXTENSION|HDAUDIO\\FUNC_01&VEN_7E2D&DEV_@|HDAUDIO|FUNC_01&VEN_7E2D&DEV_@|Telvoric Ext|E|12|10000|0|6.0.1.5|0.0.0.0|"
         "NO-FILE|NO-FOLDER||2|S1=SWC\\TLVCOMP_@|S2=SWC\\TLVCOMP_@"},
    };
    // The rows write below the machine-wide Uninstall key, so the lock is held over the whole
    // loop, from the first key created to the last one deleted.
    testbed::SharedStateLock arpLock("AddRemoveEntries");
    for (const RecordRow& row : rows) {
        UninstallBed bed;
        const std::string key = bed.WithTag(kArpKey);
        HKEY h;
        // The key is created in the same registry view that the deletion below names. With
        // different views the deletion could miss the key and leave it behind.
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_WRITE | GetProgramOwnView(), nullptr,
                                  &h, nullptr), ERROR_SUCCESS);
        // A REG_SZ size includes the terminating null: 20 characters and 1 make 21.
        RegSetValueExA(h, "ForcedUninstallFriendlyName", 0, REG_SZ, (const BYTE*)"Telvoric Audio Suite", 21);
        RegCloseKey(h);
        bed.sp.csUninstallBusType = row.pszBusFilter;
        _DEVICE_INSTALL_HISTORY_DATA candidate = row.setUp(bed);
        DEVICE_DATA_LIST list;
        bed.prepare.CollectUninstallDeviceInfo(candidate, &list);
        // The key goes before the checks, because a failing ASSERT returns from the test at once
        // and would leave it in the registry.
        RegDeleteKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), GetProgramOwnView(), 0);
        // A null expectation must be handled before the comparison below, which would otherwise
        // read the head of an empty list and compare a string with a null pointer.
        if (row.pszExpected == nullptr) {
            EXPECT_EQ(list.GetCount(), 0) << row.pszName;
            continue;
        }
        ASSERT_EQ(list.GetCount(), 1) << row.pszName;
        EXPECT_EQ(Describe(bed, list.GetHead()), row.pszExpected) << row.pszName;
    }
}

// A present device with the fixture's driver: status 10, and the installed driver's version.
TEST(UninstallDeviceRecord, PresentDeviceWithDriver)
{
    UninstallBed bed;
    testbed::ScratchFolder drivers("undrv");
    const std::string id = bed.WithTag("ROOT\\TLVPRESENT_@");
    ASSERT_FALSE(bed.Present({id}).empty());
    const std::string driver = testbed::WriteDriverInf(drivers / "drv.inf", {id}, {{"DriverVersion", "5.1.2.3"}});
    ASSERT_TRUE(testbed::InstallDriver(id, driver));
    const std::string inf = bed.OemInf("A", bed.Text({"TelvoricTest", {{"Telvoric Present", id}}}));
    DEVICE_DATA_LIST list;
    bed.prepare.CollectUninstallDeviceInfo(Candidate(bed, id, inf), &list);
    ASSERT_EQ(list.GetCount(), 1);
    EXPECT_EQ(Describe(bed, list.GetHead()), "TELVORICTEST|ROOT\\TLVPRESENT_@|ROOT|TLVPRESENT_@|Telvoric Present|A|10|100|0|"
                                             "6.0.1.5|5.1.2.3|NO-FILE|NO-FOLDER||0");
}

// More than ten OEM INFs install the component: the first ten are kept, each other one is named.
TEST(UninstallDeviceRecord, ExtensionSlotsBounded)
{
    UninstallBed bed;
    const std::string ext = bed.OemInf("E", bed.Text({"Extension", {{"Telvoric Ext", kAudioId}}, Components("SWC\\TLVCOMP_@")}));
    for (int i = 0; i < 12; ++i)
        bed.OemInf("S" + std::to_string(i), bed.Text({"SoftwareComponent", {{"Comp", "SWC\\TLVCOMP_@"}}}));
    // The log opens after the INFs are written and so counts lines from the collection alone.
    testbed::ScopedRunLog log;
    DEVICE_DATA_LIST list;
    bed.prepare.CollectUninstallDeviceInfo(Candidate(bed, kAudioId, ext), &list);
    ASSERT_EQ(list.GetCount(), 1);
    // Which ten INFs get a slot depends on the folder listing, so the test checks counts and not
    // names: 12 INFs fill 10 slots and leave 2, each with its own log line.
    EXPECT_EQ(list.GetHead().dwExtensionCount, 10u);
    EXPECT_EQ(list.GetHead().dwOrder, 10000);
    EXPECT_EQ(log.CountContaining("More than 10 INFs install " + bed.WithTag("SWC\\TLVCOMP_@")), 2);
}

// The status over present, registered-only (not present) and missing devices.
TEST(UninstallDeviceRecord, StatusOverDevices)
{
    // A present device gives 10 whatever the INF lists. Otherwise the INF decides: if it lists the
    // ID, the status is 11 for a registered device and 12 for none; if not, it is 9 in both cases.
    // bAbsent has an effect only together with bDevice.
    struct Row {
        const char* pszName;
        bool bDevice;
        bool bAbsent;
        bool bListed;
        DWORD dwStatus;
    } rows[] = {
        {"present device", true, false, false, 10},
        {"present device the INF lists", true, false, true, 10},
        {"registered, not present, the INF lists it", true, true, true, 11},
        {"registered, not present, the INF does not list it", true, true, false, 9},
        {"no device, the INF lists it", false, false, true, 12},
        {"no device, the INF does not list it", false, false, false, 9},
    };
    for (const Row& row : rows) {
        UninstallBed bed;
        testbed::FakeDeviceApi fake;
        const std::string id = bed.WithTag("ROOT\\TLVSTATUS_@");
        if (row.bDevice) {
            // The device is really created; the fake then reports this instance as not present,
            // which is why the instance ID is needed and must not be empty.
            const std::string instance = bed.Present({id});
            ASSERT_FALSE(instance.empty()) << row.pszName;
            if (row.bAbsent)
                fake.MarkAbsent(instance);
        }
        // An INF that must not list the device still gets a model, ROOT\OTHER_@, so that status 9
        // comes from the missing ID and not from an INF without models.
        const std::string inf = bed.OemInf("A", bed.Text({"MEDIA", {{"Dev", row.bListed ? id : bed.WithTag("ROOT\\OTHER_@")}}}));
        // Bus and device ID are passed apart; joined with a backslash they must give the ID the
        // device was created with.
        EXPECT_EQ(bed.prepare.GetUninstallSetupStatus(inf.c_str(), "MEDIA", "ROOT", bed.WithTag("TLVSTATUS_@").c_str()),
                  row.dwStatus)
            << row.pszName;
    }
}

} // namespace
