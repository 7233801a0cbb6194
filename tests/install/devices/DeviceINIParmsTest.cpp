// The setup INI files' per-device data of present devices, the "PPATH" folder list, and the
// package's switch into a pre-install mode.
#include "tests/install/engine/EngineFixture.h"

#include "foundation/setup/ParentPaths.h"
#include "install/engine/InstallAppServices.h"
#include "testbed/DeviceFixture.h"
#include "testbed/IniFolder.h"
#include "testbed/RunLog.h"
#include "testbed/TrackedTempSweep.h"
#include "tests/install/engine/SwitchReaderDouble.h"
#include "tests/install/package/PackageTree.h"

#include <gtest/gtest.h>

namespace {

using installtest::EngineFixture;
using installtest::PutFile;
using installtest::Upper;

// The ID is uppercased because the tests compare it exactly with what the lookup returns and
// search for it in the log. The unique part lets several test IDs stand side by side under the
// same fixed prefix.
std::string Id(const std::string& hint)
{
    // The prefix holds no dash, so the loop below changes only the unique part: "INI1-5" would
    // become "INI1_5".
    std::string id = "TLVRBUS\\DEV_7E2D&" + Upper(testbed::UniqueName(hint));
    for (char& c : id)
        if (c == '-')
            c = '_';
    return id;
}

// An entry counts only once a comma closes it. "C:\A,C:\B" therefore gives C:\A alone, while the
// same text with a final comma gives both folders. Blanks around an entry are trimmed, and an
// entry of nothing but blanks is dropped, as the third row shows.
TEST(ParentPaths, OnlyCommaEndedEntriesCount)
{
    struct Row {
        const char* pszList;
        std::vector<std::string> expected;
    };
    const Row rows[] = {
        {"C:\\A,C:\\B", {"C:\\A"}},
        {"C:\\A,C:\\B,", {"C:\\A", "C:\\B"}},
        {" C:\\A , ,C:\\B ,", {"C:\\A", "C:\\B"}},
        {",", {}},
        {"", {}},
    };
    for (const Row& row : rows) {
        CStringList list;
        // No row expects this entry, so each row passes only if GetParentPaths empties the
        // caller's list first, even for "" and ",".
        list.AddTail("left over");
        const int nCount = GetParentPaths(row.pszList, &list);
        std::vector<std::string> got;
        for (POSITION pos = list.GetHeadPosition(); pos != NULL;)
            got.push_back(list.GetNext(pos).GetString());
        EXPECT_EQ(row.expected, got) << row.pszList;
        EXPECT_EQ((int)row.expected.size(), nCount) << row.pszList;
    }
}

// The absent ID is never added to the device fixture, yet its section stands between the two
// present ones. The first row thus shows that a miss neither ends the walk nor leaves a gap in the
// order of the records.
TEST(DeviceINIParms, EveryPresentDefinedDeviceGivesItsRecord)
{
    testbed::DeviceFixture devices;
    const std::string first = Id("ini1");
    const std::string second = Id("ini2");
    const std::string absent = Id("ini3");
    ASSERT_FALSE(devices.Add({first}).empty());
    ASSERT_FALSE(devices.Add({second}).empty());
    struct Row {
        const char* pszName;
        std::vector<std::string> ids;
        // In these rows the value has one low bit for each [DEVICE] section, whether or not its
        // device is present: three sections give 0x7, one absent device still gives 0x1, and no
        // section gives 0.
        DWORD dwExpected;
        std::vector<std::string> records;
        int nLookups; // presence tests of the absent ID
    };
    const std::vector<Row> rows = {
        {"two present devices: each lookup gets its own copy", {first, absent, second}, 0x7, {first, second}, 1},
        {"only absent devices: looked at twice", {absent}, 0x1, {}, 2},
        {"no [DEVICE] sections", {}, 0, {}, 0},
    };
    for (const Row& row : rows) {
        // The lookups copy the setup INI file into tracked work folders.
        testbed::TrackedTempSweep sweep;
        testbed::ScratchFolder package("devini");
        std::vector<testbed::IniSection> sections;
        for (const std::string& id : row.ids)
            sections.push_back({"DEVICE", {"DEVICEID = " + id, "INSTALL_PATH = Drv"}});
        // Without IDs the file still gets an ordinary section, so the row tests a readable
        // setup.ini that has no [DEVICE] section rather than a missing or empty file.
        if (sections.empty())
            sections.push_back({"YORSetupCfg", {"FriendlyName = Telvoric"}});
        PutFile(package.Path(), "setup.ini", testbed::IniFolder::Text(sections, true));
        testbed::ScopedRunLog log;
        EngineFixture engine;
        lstrcpyA(engine.sp.szSetupSrcDir, (package.Path() + "\\").c_str());
        DEVICE_INI_INSTALL_DATA_LIST list;
        const DWORD dwRetVal = engine.install.GetDeviceINIBasedInstallParms1(engine.sp.szSetupSrcDir, &engine.sp, &list);
        EXPECT_EQ(row.dwExpected, dwRetVal) << row.pszName;
        std::vector<std::string> got;
        for (POSITION pos = list.GetHeadPosition(); pos != NULL;) {
            const _DEVICE_INI_INSTALL_DATA& data = list.GetNext(pos);
            got.push_back(data.csDeviceID.GetString());
            EXPECT_EQ(1u, data.dwDevicePresent) << row.pszName;
            // The relative INSTALL_PATH comes back joined to the package folder. The Drv folder is
            // never created here, so the lookup must not depend on its existence. Both sides are
            // uppercased because Windows paths ignore case.
            EXPECT_EQ(Upper(package / "Drv"), Upper(data.csDeviceInstallPath.GetString())) << row.pszName;
        }
        EXPECT_EQ(row.records, got) << row.pszName;
        // The absent ID is tested once when another device is found, but a second time when the
        // whole pass finds none. The row without sections skips this check.
        if (!row.ids.empty())
            EXPECT_EQ(row.nLookups, log.CountContaining("pszDeviceID = " + absent + ", bEnumSystem = 1")) << row.pszName;
    }
}

// The run's parent folders' setup INI files when it names any ("PPATH"), else the setup folder's:
// "," is the list of a run without parents.
TEST(DeviceINIParms, TheParentFoldersFilesOrElseTheSetupFoldersAreRead)
{
    // Both setup.ini files name the same present device and differ only in INSTALL_PATH, so the
    // path in the record tells which file was read.
    testbed::DeviceFixture devices;
    const std::string id = Id("inip");
    ASSERT_FALSE(devices.Add({id}).empty());
    testbed::ScratchFolder setup("devinis");
    testbed::ScratchFolder parent("devinip");
    PutFile(setup.Path(), "setup.ini",
            testbed::IniFolder::Text({{"DEVICE", {"DEVICEID = " + id, "INSTALL_PATH = SetupDrv"}}}, true));
    PutFile(parent.Path(), "setup.ini",
            testbed::IniFolder::Text({{"DEVICE", {"DEVICEID = " + id, "INSTALL_PATH = ParentDrv"}}}, true));
    const struct {
        const char* pszName;
        // The parent's path needs its closing comma, since an entry without one does not count.
        std::string parents;
        std::string installPath;
    } rows[] = {
        {"no parent folders", ",", setup / "SetupDrv"},
        {"an empty list", "", setup / "SetupDrv"},
        {"a parent folder", parent.Path() + "\\,", parent / "ParentDrv"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.pszName);
        testbed::TrackedTempSweep sweep;
        EngineFixture engine;
        lstrcpyA(engine.sp.szSetupSrcDir, (setup.Path() + "\\").c_str());
        engine.sp.csParentFilePath = row.parents.c_str();
        DEVICE_INI_INSTALL_DATA_LIST list;
        EXPECT_NE(engine.install.GetDeviceINIBasedInstallParms(&engine.sp, &list), 0u);
        // A parent's file replaces the setup folder's file instead of adding to it, so one record
        // is expected although both files match. The assertion also stops the test before GetHead
        // is called on an empty list.
        ASSERT_EQ(list.GetCount(), 1);
        EXPECT_EQ(Upper(list.GetHead().csDeviceInstallPath.GetString()), Upper(row.installPath));
    }
}

// An accepted PRE switch sets mode and number, is appended in upper case to the run's command line
// and clears DETECT_USB. A malformed one changes nothing: "force,3x" is refused as a whole,
// although "force" alone is a valid word. The -S switch is not carried over in either case.
TEST(PreInstallFromPackage, ThePackagesCommandLineSwitchesTheRunIntoAPreInstall)
{
    struct Row {
        const char* pszName;
        const char* pszCommandLine;
        DWORD eMode;
        DWORD nValue;
        const char* pszCmdLine;
        bool bDetectUSB;
    };
    const Row rows[] = {
        {"forced with a number", "-S -PRE=force,3", PREINSTALL_FORCED, 3, "-X -PRE=FORCE,3", false},
        {"without a value", "-PRE", PREINSTALL_NORMAL, 0, "-X -PRE", false},
        {"hexadecimal number", "-PRE=normal,0x1F", PREINSTALL_NORMAL, 0x1F, "-X -PRE=NORMAL,0X1F", false},
        {"a number that is none", "-PRE=force,3x", PREINSTALL_NONE, 0, "-X", true},
        {"a word that is none", "-PRE=force!,3", PREINSTALL_NONE, 0, "-X", true},
        {"no PRE switch", "-S", PREINSTALL_NONE, 0, "-X", true},
    };
    // The table is shared by the whole process, so it is copied here and put back after the loop.
    // The checks inside the loop are EXPECT ones: a failing ASSERT would return early and leave
    // the double in place for later tests.
    const INSTALL_APP_SERVICES_TABLE saved = GetInstallAppServices();
    GetInstallAppServices().pfnTakeOptionalSwitch = installtest::TakeSwitchDouble;
    for (const Row& row : rows) {
        testbed::ScratchFolder package("preini");
        PutFile(package.Path(), "OS\\setup.ini",
                testbed::IniFolder::Text({{"YORSetupCfg", {std::string("COMMAND_LINE = ") + row.pszCommandLine}}}, true));
        EngineFixture engine;
        engine.sp.csCmdLine = "-X";
        // The flag is set beforehand so that its clearing by an accepted switch can be seen.
        engine.sp.dwSetupConfig |= DETECT_USB;
        _INSTALL_PATH_DATA location;
        location.csPath = (package / "OS\\").c_str();
        location.csFile = INSTALL_PATH_NO_FILE;
        // IsExistOSFolderPreInstallINI takes no arguments; the package's OS folder reaches it
        // through this list.
        engine.install.m_kInstallPathList.AddTail(location);
        engine.install.IsExistOSFolderPreInstallINI();
        EXPECT_EQ(row.eMode, engine.sp.ePreInstallMode) << row.pszName;
        EXPECT_EQ(row.nValue, engine.sp.nPreInstallValue) << row.pszName;
        EXPECT_STREQ(row.pszCmdLine, engine.sp.csCmdLine.GetString()) << row.pszName;
        EXPECT_EQ(row.bDetectUSB, (engine.sp.dwSetupConfig & DETECT_USB) != 0) << row.pszName;
    }
    GetInstallAppServices() = saved;
}

} // namespace
