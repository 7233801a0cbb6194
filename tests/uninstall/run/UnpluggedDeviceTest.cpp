// The unplugged-device uninstall before a pre-install: left-over device nodes found by their Enum
// names (the "&MI_" part cut), the OEM INFs whose models name the device, and what each of them
// brought: files (shared ones kept), the program folder with its Add/Remove entry, the node, the
// OEM copy; the extension service always. Nodes are registered but absent through the fake device
// API, as in a machine the device was unplugged from.
#include "foundation/registry/RegistryViews.h"
#include "foundation/setup/SetupBits.h"
#include "foundation/system/OSVersion.h"
#include "testbed/DeviceFixture.h"
#include "testbed/FakeDeviceApi.h"
#include "testbed/RawRegistry.h"
#include "testbed/RunLog.h"
#include "testbed/TestBed.h"
#include "tests/uninstall/devicelist/UninstallBed.h"
#include "uninstall/run/CUninstall.h"
#include "uninstall/run/UninstallNames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using uninstalltest::Upper;

const HKEY HKLM = HKEY_LOCAL_MACHINE;
#define UNINSTALL_ROOT "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"

std::vector<std::string> UnpluggedNames(const CStringList& list, const uninstalltest::UninstallBed& bed)
{
    std::vector<std::string> names;
    for (POSITION pos = list.GetHeadPosition(); pos != NULL;)
        names.push_back(bed.Alias(list.GetNext(pos).GetString()));
    return names;
}

// An OEM INF whose models name the IDs ("@" the bed's tag), copying the files into the folder.
std::string CopyingInf(const uninstalltest::UninstallBed& bed, const std::vector<std::string>& ids,
                       const std::string& folder, const std::vector<std::string>& files)
{
    std::string text = "[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=Media\r\nProvider=Telvoric\r\n"
                       "DriverVer=01/01/2026,6.0.1.5\r\n[Manufacturer]\r\nTelvoric=Models,NTamd64,NTx86\r\n";
    for (const char* section : {"[Models.NTamd64]", "[Models.NTx86]"}) {
        text += std::string(section) + "\r\n";
        for (const std::string& id : ids)
            text += "\"Telvoric unplugged\"=Inst," + id + "\r\n";
    }
    text += "[Inst]\r\nCopyFiles=Copy.Files\r\n[DestinationDirs]\r\nDefaultDestDir = -1," + folder +
            "\r\n[SourceDisksNames]\r\n1 = \"Disk\",,,\r\n[Copy.Files]\r\n";
    std::string disks = "[SourceDisksFiles]\r\n";
    for (const std::string& file : files) {
        text += file + "\r\n";
        disks += file + " = 1\r\n";
    }
    return bed.WithTag(text + disks);
}

// The Program Files folder the registry names (where the install put the device's folder).
std::string ProgramFilesDir()
{
    std::string dir;
    testbed::RawGetString(HKLM, "Software\\Microsoft\\Windows\\CurrentVersion", GetProgramFilesDirView(),
                          "ProgramFilesDir", dir);
    return dir;
}

// An Add/Remove entry of this program, removed afterwards.
struct OwnEntry {
    explicit OwnEntry(const std::string& uninstallString) : key(UNINSTALL_ROOT + testbed::UniqueName("TlvrUnplug"))
    {
        testbed::RawSetValue(HKLM, key, GetAddRemoveEntriesView(), "UninstallString", REG_SZ, uninstallString);
    }
    ~OwnEntry() { testbed::RawDeleteTree(HKLM, key, GetAddRemoveEntriesView()); }
    bool Exists() const { return testbed::RawKeyExists(HKLM, key, GetAddRemoveEntriesView()); }
    std::string key;
};

int IndexOf(const std::vector<std::string>& texts, const std::string& needle, int from = 0)
{
    for (size_t i = static_cast<size_t>(from); i < texts.size(); ++i)
        if (texts[i].find(needle) != std::string::npos)
            return static_cast<int>(i);
    return -1;
}

} // namespace

TEST(UnpluggedDevice, TheOEMINFsWhoseModelsNameTheDeviceAreFoundOnce)
{
    uninstalltest::UninstallBed bed;
    bed.OemInf("named", CopyingInf(bed, {"TLVRU\\VEN_7E2D&DEV_@A&SUBSYS_01"}, "C:\\nowhere", {}));
    bed.OemInf("twice", CopyingInf(bed, {"TLVRU\\VEN_7E2D&DEV_@A", "TLVRU\\VEN_7E2D&DEV_@A"}, "C:\\nowhere", {}));
    bed.OemInf("shorter", CopyingInf(bed, {"VEN_7E2D&DEV_@A"}, "C:\\nowhere", {}));
    bed.OemInf("other", CopyingInf(bed, {"TLVRU\\VEN_7E2D&DEV_@B"}, "C:\\nowhere", {}));
    bed.PlainInf("plain", CopyingInf(bed, {"TLVRU\\VEN_7E2D&DEV_@A"}, "C:\\nowhere", {}));
    struct Row {
        std::string deviceID;
        std::vector<std::string> found;
    } rows[] = {
        {"VEN_7E2D&DEV_@A", {"named", "twice", "shorter"}},
        {"ven_7e2d&dev_@a", {"named", "twice", "shorter"}},
        // The device ID holds the INF's whole ID.
        {"VEN_7E2D&DEV_@A&SUBSYS_01&REV_1000", {"shorter"}},
        {"VEN_7E2D&DEV_@C", {}},
        {"", {}},
    };
    for (const Row& row : rows) {
        SETUP_PARMS sp;
        CUninstall uninstall(&sp);
        CString csID = bed.WithTag(row.deviceID).c_str();
        CStringList list;
        EXPECT_EQ(!row.found.empty(), uninstall.FindAnyUnpluggedINFs(&csID, &list) != FALSE) << row.deviceID;
        std::vector<std::string> found = UnpluggedNames(list, bed);
        std::sort(found.begin(), found.end());
        std::vector<std::string> expected = row.found;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(expected, found) << row.deviceID;
    }
}

TEST(UnpluggedDevice, ADevicesLeftOversGoAndWhatOtherDevicesHaveStays)
{
    testbed::ScopedRunLog log;
    uninstalltest::UninstallBed bed;
    testbed::ScratchFolder target("unplug");
    // The device's files, one of them shared with another product.
    const std::string own = target / "tlvrown.dll";
    const std::string shared = target / "tlvrshared.dll";
    testbed::WriteTextFile(own, "x");
    testbed::WriteTextFile(shared, "x");
    testbed::RawSetDword(HKLM, SHARED_FILES_KEY, GetProgramOwnView(), Upper(shared), 1);
    const std::string inf = bed.OemInf(
        "device", CopyingInf(bed, {"TLVRU\\VEN_7E2D&DEV_@", "TLVRU\\VEN_7E2D&DEV_@&SUBSYS_01"}, target.Path(),
                             {"tlvrown.dll", "tlvrshared.dll"}));
    const std::string otherInf =
        bed.OemInf("other", CopyingInf(bed, {"TLVRU\\VEN_7E2D&DEV_X@"}, target.Path(), {"tlvrother.dll"}));
    // Another vendor's package whose model ID holds the device's: it is found, and left whole.
    const std::string foreignFile = target / "qvforeign.dll";
    testbed::WriteTextFile(foreignFile, "x");
    std::string foreignText = CopyingInf(bed, {"TLVRU\\VEN_7E2D&DEV_@&SUBSYS_QV"}, target.Path(), {"qvforeign.dll"});
    for (size_t at = foreignText.find("Telvoric"); at != std::string::npos; at = foreignText.find("Telvoric"))
        foreignText.replace(at, 8, "Quorvane");
    const std::string foreignInf = bed.OemInf("foreign", foreignText);
    // The left-over node of the device, and one of another device.
    const std::string deviceId = bed.WithTag("VEN_7E2D&DEV_@");
    const std::string node = bed.devices.Add({"TLVRU\\" + deviceId}, {}, testbed::TESTBED_DEVICE_CLASS,
                                             "Telvoric unplugged", deviceId);
    const std::string otherNode = bed.devices.Add({bed.WithTag("TLVRU\\OTHER_@")}, {}, testbed::TESTBED_DEVICE_CLASS,
                                                  "Telvoric other", bed.WithTag("TLVROTHER@"));
    ASSERT_FALSE(node.empty());
    ASSERT_FALSE(otherNode.empty());
    testbed::FakeDeviceApi fake;
    fake.MarkAbsent(Upper(node));
    fake.MarkAbsent(Upper(otherNode));
    // The device's program folder and Add/Remove entry, and those of another device.
    const std::string programFiles = ProgramFilesDir();
    ASSERT_FALSE(programFiles.empty());
    const std::string folder = programFiles + "\\Telvoric\\" + deviceId;
    const std::string otherFolder = folder + "X";
    for (const std::string& made : {programFiles + "\\Telvoric", folder, otherFolder})
        CreateDirectoryA(made.c_str(), nullptr);
    testbed::WriteTextFile(folder + "\\Setup.exe", "x");
    testbed::WriteTextFile(otherFolder + "\\Setup.exe", "x");
    OwnEntry entry("\"" + folder + "\\Setup.exe\" -U -I" + deviceId);
    OwnEntry otherEntry("\"" + otherFolder + "\\Setup.exe\" -U -I" + deviceId + "X");
    testbed::RawCreateKey(HKLM, EXT_SERVICE_KEY, GetProgramOwnView());
    SETUP_PARMS sp;
    lstrcpyA(sp.szSetupSrcDir, bed.sp.szSetupSrcDir);
    _DEVICE_DATA record;
    record.csBusType = "ROOT";
    record.csDeviceID = deviceId.c_str();
    record.csBusTypeAndDeviceID = ("TLVRU\\" + deviceId).c_str();
    _DEVICE_DATA copy = record;

    CUninstall uninstall(&sp);
    uninstall.UninstallUnpluggedDevice(&sp, &record);

    EXPECT_FALSE(testbed::RawKeyExists(HKLM, "SYSTEM\\CurrentControlSet\\Enum\\" + node, 0)) << "the left-over node";
    EXPECT_TRUE(testbed::RawKeyExists(HKLM, "SYSTEM\\CurrentControlSet\\Enum\\" + otherNode, 0));
    EXPECT_FALSE(testbed::FileExists(own)) << "the device's own file";
    EXPECT_TRUE(testbed::FileExists(shared)) << "a shared file is kept";
    EXPECT_FALSE(testbed::FileExists(inf)) << "the OEM copy";
    EXPECT_TRUE(testbed::FileExists(otherInf));
    EXPECT_TRUE(testbed::FileExists(foreignInf)) << "another vendor's package";
    EXPECT_TRUE(testbed::FileExists(foreignFile)) << "another vendor's file";
    EXPECT_TRUE(log.Contains("is not the maker's package: left as it is"));
    EXPECT_FALSE(testbed::FileExists(folder + "\\Setup.exe"));
    EXPECT_FALSE(entry.Exists());
    EXPECT_TRUE(testbed::FileExists(otherFolder + "\\Setup.exe")) << "another device's folder";
    EXPECT_TRUE(otherEntry.Exists()) << "the folder matches only as a whole path";
    EXPECT_FALSE(testbed::RawKeyExists(HKLM, EXT_SERVICE_KEY, GetProgramOwnView()));
    EXPECT_EQ(copy.csDeviceID, record.csDeviceID) << "the caller's record is not changed";
    EXPECT_EQ(copy.csBusTypeAndDeviceID, record.csBusTypeAndDeviceID);

    // Per hardware ID: its files, the setup INI files' uninstall, its program folder; per INF the
    // files, after every ID was read from it.
    const std::vector<std::string> texts = log.Texts();
    int at = IndexOf(texts, "UninstallUnpluggedHardwareID : TLVRU\\" + Upper(deviceId));
    for (const char* step : {"CUninstall :: GetInstalledFilesToDelete", "KINIFile::UninstallINIFiles",
                             "CUninstall :: DeleteAddRemoveEntryByUninstallString",
                             "UninstallUnpluggedHardwareID : TLVRU\\", "CUninstall :: GetInstalledFilesToDelete",
                             "CUninstall :: DeleteInstalledFiles", "CUninstall :: UninstallZbYORExtSvc"}) {
        const int next = IndexOf(texts, step, at + 1);
        EXPECT_GT(next, at) << step;
        at = next;
    }
    EXPECT_EQ(2, log.CountContaining("ENTRY: CUninstall :: UninstallUnpluggedHardwareID")) << "each ID once";

    testbed::RawDeleteValue(HKLM, SHARED_FILES_KEY, GetProgramOwnView(), Upper(shared));
    testbed::RemoveTree(folder);
    testbed::RemoveTree(otherFolder);
    RemoveDirectoryA((programFiles + "\\Telvoric").c_str());
}

TEST(UnpluggedDevice, WithoutAMatchingINFOnlyTheNodesAndTheServiceGoAndAnEmptyIDRemovesNothing)
{
    struct Row {
        const char* what;
        std::string deviceID;  // "@" the bed's tag
        bool bNodeGone;
    } rows[] = {
        // The node's Enum name holds the ID without its interface part.
        {"no OEM INF names the device", "VEN_7E2D&DEV_@N&MI_00", true},
        {"an empty device ID", "", false},
    };
    for (const Row& row : rows) {
        testbed::ScopedRunLog log;
        uninstalltest::UninstallBed bed;
        const std::string name = bed.WithTag("VEN_7E2D&DEV_@N");
        const std::string node =
            bed.devices.Add({"TLVRU\\" + name}, {}, testbed::TESTBED_DEVICE_CLASS, "Telvoric unplugged", name);
        ASSERT_FALSE(node.empty());
        testbed::FakeDeviceApi fake;
        fake.MarkAbsent(Upper(node));
        testbed::RawCreateKey(HKLM, EXT_SERVICE_KEY, GetProgramOwnView());
        SETUP_PARMS sp;
        _DEVICE_DATA record;
        record.csBusType = "ROOT";
        record.csDeviceID = bed.WithTag(row.deviceID).c_str();

        CUninstall uninstall(&sp);
        uninstall.UninstallUnpluggedDevice(&sp, &record);

        EXPECT_EQ(row.bNodeGone, !testbed::RawKeyExists(HKLM, "SYSTEM\\CurrentControlSet\\Enum\\" + node, 0))
            << row.what;
        EXPECT_FALSE(testbed::RawKeyExists(HKLM, EXT_SERVICE_KEY, GetProgramOwnView())) << row.what;
        EXPECT_FALSE(log.Contains("ENTRY: CUninstall :: UninstallUnpluggedHardwareID")) << row.what;
        EXPECT_FALSE(sp.dwSetupConfig & REBOOT_REQUIRED) << row.what;
    }
}

// Before Windows Vista there is no driver store: no store package is removed, the OEM copy stays,
// and the device's Enum key and the Class key its instance names go instead. From Vista on the
// store package goes with the OEM copy, and the keys are the system's to keep. Runs in the default prefix and in a Windows XP one.
TEST(UnpluggedDeviceOnPrefix, BeforeVistaTheDeviceKeysGoInsteadOfTheStorePackage)
{
    testbed::ScopedRunLog log;
    uninstalltest::UninstallBed bed;
    const std::string deviceId = bed.WithTag("VEN_7E2D&DEV_@V");
    testbed::ScratchFolder target("unplugxp");
    const std::string own = target / "tlvrown.dll";
    testbed::WriteTextFile(own, "x");
    const std::string inf =
        bed.OemInf("device", CopyingInf(bed, {"TLVRU\\" + deviceId}, target.Path(), {"tlvrown.dll"}));
    const std::string pnf = inf.substr(0, inf.size() - 4) + ".PNF";
    testbed::WriteTextFile(pnf, "x");
    // The keys Windows keeps for the device: an instance whose "Driver" names its Class key.
    const std::string enumKey = "SYSTEM\\CurrentControlSet\\Enum\\TLVRU\\" + deviceId;
    const std::string driver = "{4d36e96c-e325-11ce-bfc1-08002be10318}\\" + std::to_string(9000 + GetTickCount() % 1000);
    ASSERT_TRUE(testbed::RawSetValue(HKLM, enumKey + "\\0000", 0, "Driver", REG_SZ, driver + '\0'));
    ASSERT_TRUE(testbed::RawSetValue(HKLM, "SYSTEM\\CurrentControlSet\\Control\\Class\\" + driver, 0, "DriverDesc",
                                     REG_SZ, std::string("Telvoric unplugged") + '\0'));
    SETUP_PARMS sp;
    lstrcpyA(sp.szSetupSrcDir, bed.sp.szSetupSrcDir);
    _DEVICE_DATA record;
    record.csBusType = "ROOT";
    record.csDeviceID = deviceId.c_str();

    CUninstall uninstall(&sp);
    uninstall.UninstallUnpluggedDevice(&sp, &record);

    const bool bVista = IsVistaOrGreater() != FALSE;
    // The package's files go in either case; the OEM copy and its PNF only with the store package.
    EXPECT_FALSE(testbed::FileExists(own)) << "the device's own file";
    EXPECT_EQ(!bVista, testbed::FileExists(inf)) << "the OEM copy";
    EXPECT_EQ(!bVista, testbed::FileExists(pnf)) << "the OEM copy's PNF";
    EXPECT_EQ(bVista, log.Contains("UninstallViaDifxApi")) << "the store package";
    EXPECT_EQ(bVista, log.Contains("DeleteMatchingOEMInf")) << "the store's OEM copy removal";
    EXPECT_EQ(bVista, testbed::RawKeyExists(HKLM, enumKey, 0)) << "the Enum key";
    EXPECT_EQ(bVista, testbed::RawKeyExists(HKLM, "SYSTEM\\CurrentControlSet\\Control\\Class\\" + driver, 0))
        << "the Class key";
    testbed::RawDeleteTree(HKLM, enumKey, 0);
    testbed::RawDeleteTree(HKLM, "SYSTEM\\CurrentControlSet\\Control\\Class\\" + driver, 0);
    RegDeleteKeyA(HKLM, "SYSTEM\\CurrentControlSet\\Enum\\TLVRU");
}
