// Device records from the package's INF files: the fields each models line gives, the installer
// that serves a device, the non-standard device filter, and INF files that give nothing.
#include "install/prepare/CPrepareInstall.h"

#include "foundation/system/OSPlatform.h"
#include "foundation/system/SystemFolders.h"
#include "testbed/FakeEnginePlatform.h"
#include "testbed/RunLog.h"
#include "testbed/TestBed.h"
#include "tests/install/package/PackageTree.h"

#include <gtest/gtest.h>

namespace {

using installtest::DriverInfText;
using installtest::ModelLine;
using installtest::PutFile;

// Joins the compared fields into one line, so a whole record can be checked at once. An empty
// field stays visible as two bars in a row, as in the row without a class.
std::string RecordText(const _DEVICE_DATA& d)
{
    return std::string(d.csBusType.GetString()) + "|" + d.csDeviceID.GetString() + "|" + d.csClassType.GetString() +
           "|" + d.csDeviceDesc.GetString() + "|" + std::to_string(d.DriverVer.dwVersion[0]) + "." +
           std::to_string(d.DriverVer.dwVersion[1]) + "." + std::to_string(d.DriverVer.dwVersion[2]) + "." +
           std::to_string(d.DriverVer.dwVersion[3]);
}

// An empty expected list means that the INF must give no record at all. The flags go into the call
// and must come back unchanged in each record's setup mode.
struct InfRow {
    const char* pszName;
    const char* pszClass;
    const char* pszDriverVer;
    std::vector<ModelLine> models;
    DWORD dwFlags;
    std::vector<std::string> expected; // RecordText of each record, in order
};

TEST(PackageDeviceRecords, EachModelsLineGivesItsRecord)
{
    const std::vector<InfRow> rows = {
        {"a plain HD Audio ID", "Media", "06/01/2020,6.0.2.100",
         {{"TlvrAudio", "HDAUDIO\\FUNC_01&VEN_7E2D&DEV_0001"}}, 0,
         {"HDAUDIO|FUNC_01&VEN_7E2D&DEV_0001|MEDIA|TlvrAudio|6.0.2.100"}},
        {"many models, in INF order", "MEDIA", "06/01/2020,6.0.1.8855",
         {{"A", "HDAUDIO\\FUNC_01&VEN_7E2D&DEV_0001&SUBSYS_7E2D0001"},
          {"B", "USB\\VID_7E2D&PID_0002"},
          {"C", "PCI\\VEN_7E2D&DEV_0003"}},
         0,
         {"HDAUDIO|FUNC_01&VEN_7E2D&DEV_0001&SUBSYS_7E2D0001|MEDIA|A|6.0.1.8855", "USB|VID_7E2D&PID_0002|MEDIA|B|6.0.1.8855",
          "PCI|VEN_7E2D&DEV_0003|MEDIA|C|6.0.1.8855"}},
        {"an ID without a backslash", "Modem", "06/01/2020,2.1.0.0", {{"Soft", "*TLVR7E2D"}}, 0,
         {"UNKNOWN|*TLVR7E2D|MODEM|Soft|2.1.0.0"}},
        {"blanks around the backslash", "Media", "06/01/2020,1.0.0.1", {{"Blank", "\"USB \\ VID_7E2D&PID_0005\""}}, 0,
         {"USB|VID_7E2D&PID_0005|MEDIA|Blank|1.0.0.1"}},
        {"class SYSTEM_SOFTWARE: software buses become ROOT, hardware buses stay", "SYSTEM_SOFTWARE",
         "06/01/2020,1.2.3.4",
         {{"Ext", "SWC\\TLVR_EXT_7E2D"}, {"Usb", "USB\\VID_7E2D&PID_0006"}, {"Plain", "TLVR_SW_7E2D"}}, 0,
         {"ROOT|TLVR_EXT_7E2D|SYSTEM_SOFTWARE|Ext|1.2.3.4", "USB|VID_7E2D&PID_0006|SYSTEM_SOFTWARE|Usb|1.2.3.4",
          "ROOT|TLVR_SW_7E2D|SYSTEM_SOFTWARE|Plain|1.2.3.4"}},
        {"no DriverVer", "Media", "", {{"NoVer", "HDAUDIO\\FUNC_01&VEN_7E2D&DEV_0007"}}, 0,
         {"HDAUDIO|FUNC_01&VEN_7E2D&DEV_0007|MEDIA|NoVer|0.0.0.0"}},
        {"no Class", "", "06/01/2020,1.0.0.0", {{"NoClass", "HDAUDIO\\FUNC_01&VEN_7E2D&DEV_0008"}}, 0,
         {"HDAUDIO|FUNC_01&VEN_7E2D&DEV_0008||NoClass|1.0.0.0"}},
        {"non-standard filter: USB kept, HD Audio and PCI left out", "Media", "06/01/2020,1.0.0.0",
         {{"H", "HDAUDIO\\FUNC_01&VEN_7E2D&DEV_0009"}, {"U", "USB\\VID_7E2D&PID_0009"}, {"P", "PCI\\VEN_7E2D&DEV_0009"}},
         DEVICE_SETUP_MODE_NOT_FROM_ENUM_INF, {"USB|VID_7E2D&PID_0009|MEDIA|U|1.0.0.0"}},
        {"DriverVer with a letter", "Media", "06/01/2020,6.0.x.1", {{"Bad", "HDAUDIO\\FUNC_01&VEN_7E2D&DEV_000A"}}, 0, {}},
        {"DriverVer with a part above 65535", "Media", "06/01/2020,6.0.70000.1",
         {{"Big", "HDAUDIO\\FUNC_01&VEN_7E2D&DEV_000B"}}, 0, {}},
    };
    // Declared outside the loop, so all rows run on the same pretended 64-bit Windows 10.
    testbed::FakeEnginePlatform platform(OS_WIN10_64, true);
    for (const InfRow& row : rows) {
        testbed::ScratchFolder package("pkgdev");
        const std::string inf = PutFile(package.Path(), "Drivers\\tlvr.inf", DriverInfText(row.pszClass, row.pszDriverVer, row.models));
        SETUP_PARMS sp;
        CPrepareInstall prepare;
        // The preparation object works on the caller's parameters through this pointer. They are
        // declared before it and so are destroyed after it.
        prepare.m_pSetupParms = &sp;
        DEVICE_DATA_LIST devices;
        prepare.GetDeviceDataInfo(inf.c_str(), DEVICE_DATA_NO_FILE, &devices, row.dwFlags);
        std::vector<std::string> got;
        for (POSITION pos = devices.GetHeadPosition(); pos != NULL;) {
            const _DEVICE_DATA& d = devices.GetNext(pos);
            got.push_back(RecordText(d));
            // The install path is the folder of the INF without a trailing backslash, while the
            // enumeration file name keeps the full path.
            EXPECT_STREQ((package / "Drivers").c_str(), d.csInstallPath.GetString()) << row.pszName;
            EXPECT_STREQ(inf.c_str(), d.csEnumFileName.GetString()) << row.pszName;
            EXPECT_EQ(row.dwFlags, d.dwDeviceSetupMode) << row.pszName;
            // No installer was passed in and the folder holds nothing but the INF, so the search
            // ends at the NO-FILE marker.
            EXPECT_STREQ(DEVICE_DATA_NO_FILE, d.csInstallPathExe.GetString()) << row.pszName;
        }
        EXPECT_EQ(row.expected, got) << row.pszName;
    }
}

// Both calls fill the same list, which must still be empty at the end. Each failure must leave its
// own message in the log, so that a skipped INF can be told from one that merely had no models.
TEST(PackageDeviceRecords, BadDriverVerAndUnreadableINFsAreLoggedAndGiveNothing)
{
    testbed::ScratchFolder package("pkgbad");
    const std::string bad = PutFile(package.Path(), "bad.inf",
                                    DriverInfText("Media", "06/01/2020,6.0.x.1", {{"Bad", "HDAUDIO\\FUNC_01&VEN_7E2D&DEV_000C"}}));
    testbed::ScopedRunLog log;
    SETUP_PARMS sp;
    CPrepareInstall prepare;
    prepare.m_pSetupParms = &sp;
    DEVICE_DATA_LIST devices;
    prepare.GetDeviceDataInfo(bad.c_str(), DEVICE_DATA_NO_FILE, &devices, 0);
    // This file is never written, so the call meets a path that cannot be opened.
    prepare.GetDeviceDataInfo((package / "missing.inf").c_str(), DEVICE_DATA_NO_FILE, &devices, 0);
    EXPECT_EQ(0, (int)devices.GetCount());
    // The message may spell the letter as the INF does or in upper case; either form is accepted.
    EXPECT_TRUE(log.Contains("DriverVer 6.0.X.1 is no version") || log.Contains("DriverVer 6.0.x.1 is no version"));
    EXPECT_TRUE(log.Contains("cannot be read as an INF"));
    EXPECT_TRUE(testbed::FileExists(bad)) << "a bad INF is never deleted";
}

struct InstallerRow {
    const char* pszName;
    bool b64Bit;
    std::vector<std::string> files;  // files of the INF folder besides the INF
    const char* pszLocationFile;     // the location's installer (relative to the INF folder) or NO-FILE
    const char* pszExpected;         // relative to the INF folder, or NO-FILE
};

// The candidates are tried in a fixed order: the location's own installer, then a file in the INF
// folder named like the running program, then the set-up for the Windows bitness. In the second
// row Gone.exe is not on disk, so the program's name wins although Setup.exe is there too. In the
// last row 64-bit Windows finds only Setup.exe and does not fall back to it.
TEST(PackageDeviceRecords, TheInstallerIsTheFirstThatExists)
{
    char szOwnName[MAX_PATH] = {};
    ASSERT_TRUE(GetModuleFileNameOnly(szOwnName));
    // The rows keep a bare pointer into this string as an expected name, so it must stay unchanged
    // and outlive them.
    const std::string own = szOwnName;
    const std::vector<InstallerRow> rows = {
        {"the location's installer", false, {"Inner.exe", own, "Setup.exe"}, "Inner.exe", "Inner.exe"},
        {"the location's installer missing: the program's own name", false, {own, "Setup.exe"}, "Gone.exe", own.c_str()},
        {"the 32-bit set-up on 32-bit Windows", false, {"Setup.exe", "Setup64.exe"}, DEVICE_DATA_NO_FILE, "Setup.exe"},
        {"the 64-bit set-up on 64-bit Windows", true, {"Setup.exe", "Setup64.exe"}, DEVICE_DATA_NO_FILE, "Setup64.exe"},
        {"nothing there", true, {"Setup.exe"}, DEVICE_DATA_NO_FILE, DEVICE_DATA_NO_FILE},
    };
    for (const InstallerRow& row : rows) {
        // Made anew for each row, before the lookup, because the bitness decides which of the two
        // set-up names is looked for.
        testbed::FakeEnginePlatform platform(row.b64Bit ? OS_WIN10_64 : OS_WIN10_32, row.b64Bit);
        testbed::ScratchFolder package("pkginst");
        const std::string inf = PutFile(package.Path(), "tlvr.inf",
                                        DriverInfText("Media", "06/01/2020,1.0.0.0", {{"D", "HDAUDIO\\FUNC_01&VEN_7E2D&DEV_0010"}}));
        for (const std::string& file : row.files)
            PutFile(package.Path(), file);
        SETUP_PARMS sp;
        // The set-up names come from the run parameters and are not fixed in the search.
        sp.FileCfgParms.csSetup32FileName = "Setup.exe";
        sp.FileCfgParms.csSetup64FileName = "Setup64.exe";
        CPrepareInstall prepare;
        prepare.m_pSetupParms = &sp;
        DEVICE_DATA_LIST devices;
        // The marker must be passed on as it is; joined to the folder it would look like a real
        // file name. The conversion to std::string makes this a comparison of text, not of
        // pointers.
        const std::string location =
            std::string(row.pszLocationFile) == DEVICE_DATA_NO_FILE ? DEVICE_DATA_NO_FILE : package / row.pszLocationFile;
        prepare.GetDeviceDataInfo(inf.c_str(), location.c_str(), &devices, 0);
        // Ends the test before GetHead is reached on an empty list.
        ASSERT_EQ(1, (int)devices.GetCount()) << row.pszName;
        const std::string expected =
            std::string(row.pszExpected) == DEVICE_DATA_NO_FILE ? DEVICE_DATA_NO_FILE : package / row.pszExpected;
        EXPECT_STREQ(expected.c_str(), devices.GetHead().csInstallPathExe.GetString()) << row.pszName;
    }
}

// The INF is put in the program's own folder, where a search by the program's name would find the
// running test itself. The record must still be given, but with the NO-FILE marker as its
// installer.
TEST(PackageDeviceRecords, TheRunningProgramItselfIsNeverTheInstaller)
{
    // An INF beside the running program: its own file must not take the install over.
    const std::string inf = testbed::ExeFolder() + "\\" + testbed::UniqueName("self") + ".inf";
    testbed::WriteTextFile(inf, DriverInfText("Media", "06/01/2020,1.0.0.0", {{"D", "HDAUDIO\\FUNC_01&VEN_7E2D&DEV_0011"}}));
    SETUP_PARMS sp;
    CPrepareInstall prepare;
    prepare.m_pSetupParms = &sp;
    DEVICE_DATA_LIST devices;
    prepare.GetDeviceDataInfo(inf.c_str(), DEVICE_DATA_NO_FILE, &devices, 0);
    // Deleted before the checks, so that a failing assertion cannot leave the INF beside the
    // program.
    DeleteFileA(inf.c_str());
    ASSERT_EQ(1, (int)devices.GetCount());
    EXPECT_STREQ(DEVICE_DATA_NO_FILE, devices.GetHead().csInstallPathExe.GetString());
}

// The last digits of the device IDs tell the INFs apart: 0020 is main.inf, 0021 is other.inf and
// 0022 is sub.inf. Each call below can thus be checked for which files it read.
TEST(PackageDeviceRecords, LocationsAreReadByFlagsAndTheMainINFAlone)
{
    testbed::ScratchFolder package("pkgloc");
    PutFile(package.Path(), "OS\\main.inf", DriverInfText("Media", "06/01/2020,1.0.0.0", {{"M", "HDAUDIO\\FUNC_01&VEN_7E2D&DEV_0020"}}));
    PutFile(package.Path(), "OS\\other.inf", DriverInfText("Media", "06/01/2020,1.0.0.0", {{"O", "HDAUDIO\\FUNC_01&VEN_7E2D&DEV_0021"}}));
    PutFile(package.Path(), "Sub\\sub.inf", DriverInfText("Media", "06/01/2020,1.0.0.0", {{"S", "HDAUDIO\\FUNC_01&VEN_7E2D&DEV_0022"}}));
    INSTALL_PATH_LIST locations;
    _INSTALL_PATH_DATA os;
    os.dwFlags = INSTALL_PATH_FROM_INI;
    os.csPath = (package / "OS\\").c_str();
    os.csFile = INSTALL_PATH_NO_FILE;
    // Its flags stay at their default, so this location stands for those that did not come from an
    // INI file.
    _INSTALL_PATH_DATA sub;
    sub.csPath = (package / "Sub\\").c_str();
    sub.csFile = INSTALL_PATH_NO_FILE;
    locations.AddTail(os);
    locations.AddTail(sub);
    SETUP_PARMS sp;
    CPrepareInstall prepare;
    prepare.m_pSetupParms = &sp;

    DEVICE_DATA_LIST fromIni, fromOthers, mainOnly;
    EXPECT_TRUE(prepare.CollectPossibleDevices(&locations, INSTALL_PATH_FROM_INI, &fromIni));
    // A flag value of 0 does not mean all locations: it selects only the one without the INI flag,
    // so the single record is that of sub.inf.
    EXPECT_TRUE(prepare.CollectPossibleDevices(&locations, 0, &fromOthers));
    // The same location gave two records above; naming the main INF narrows it to one.
    EXPECT_TRUE(prepare.CollectMainINFDevices(&locations, INSTALL_PATH_FROM_INI, &mainOnly, "main.inf"));
    EXPECT_EQ(2, (int)fromIni.GetCount());
    ASSERT_EQ(1, (int)fromOthers.GetCount());
    EXPECT_STREQ("FUNC_01&VEN_7E2D&DEV_0022", fromOthers.GetHead().csDeviceID.GetString());
    ASSERT_EQ(1, (int)mainOnly.GetCount());
    EXPECT_STREQ("FUNC_01&VEN_7E2D&DEV_0020", mainOnly.GetHead().csDeviceID.GetString());

    DEVICE_DATA_LIST none;
    // A main INF name that leads out of the location's folder makes the call fail and adds nothing
    // to the list.
    EXPECT_FALSE(prepare.CollectMainINFDevices(&locations, INSTALL_PATH_FROM_INI, &none, "..\\main.inf"));
    EXPECT_EQ(0, (int)none.GetCount());
}

} // namespace
