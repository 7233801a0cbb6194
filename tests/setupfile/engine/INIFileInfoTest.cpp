// A setup INI file's flag word and the install section chosen for a device: files from the
// INI-folder builder opened through Wine's SetupAPI, stand-in devices made through its SetupAPI,
// and the reboot and failure lines read back from the run log.
#include "setupfile/engine/KINIFile.h"
#include "testbed/DeviceFixture.h"
#include "testbed/FakeEnginePlatform.h"
#include "testbed/FakeInfPlatform.h"
#include "testbed/IniFolder.h"
#include "testbed/RunLog.h"
#include "testbed/TestBed.h"

#include "foundation/system/OSPlatform.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testbed::IniFolder;
using testbed::IniSection;

const char kRebootLine[] = "[***REBOOT***]: From KINIFile::GetINIInfo - GetINIFlagValue(REBOOT_LABEL)";
// Serves as both the file's value and the expected member text. It is in capitals because case may
// not survive the read: the refused value "..\x" below is logged as "..\X".
const char kProductCode[] = "{0A1B2C3D-4E5F-6A7B-8C9D-0E1F2A3B4C5D}";

// One run of GetINIInfo: the file to build, the mode and class to call with, and what must come
// back. The flag word is compared whole, so a bit set by mistake fails a row just as a missing one
// does.
struct FlagCase {
    const char* pszRow;
    std::vector<IniSection> sections;
    // With 0 the builder writes the type key itself, which is why such rows expect
    // INI_FLAG_DEVTYPE without listing the key; INI_FILE_UNTYPED leaves it out.
    unsigned uFileOptions;
    DWORD dwMode;
    // Decides whether CTY_PARMS and OVERRIDE_DVEMODEM count: the same two lines give their bits
    // for INI_CLASS_MODEM and nothing for INI_CLASS_OTHER.
    DWORD dwClassType;
    BOOL bResult;
    DWORD dwFlags;
    int nRebootLines;
    const char* pszProductCode;
};

// The redirection row shows a lookup key by key: MyFlags' REBOOT = 0 beats [FLAGS]' REBOOT = 1, so
// there is no reboot bit, yet SAVE_INI, absent from MyFlags, is still taken from [FLAGS]. Values
// matter differently per key: REBOOT = 2 sets nothing and REFRESH_PNP sets its "no refresh" bit on
// 0, while FORCE_COMPORT = 0 and PREINSTALL_INI = x set theirs by being present. An untyped file
// is refused with flags 0 unless the mode accepts it or skips the type test, and the two modes
// differ by INI_FLAG_UNTYPED_ACCEPTED.
const FlagCase kFlagCases[] = {
    {"[FLAGS] REBOOT", {{"FLAGS", {"REBOOT = 1"}}}, 0, 0, INI_CLASS_OTHER, TRUE, INI_FLAG_DEVTYPE | INI_FLAG_REBOOT, 1, ""},
    {"a FLAGS redirection wins over [FLAGS]",
     {{"TASKS", {"FLAGS = MyFlags"}}, {"MYFLAGS", {"REBOOT = 0"}}, {"FLAGS", {"REBOOT = 1", "SAVE_INI = 1"}}}, 0, 0,
     INI_CLASS_OTHER, TRUE, INI_FLAG_DEVTYPE | INI_FLAG_SAVE_INI, 0, ""},
    {"REFRESH_PNP = 1 sets nothing", {{"FLAGS", {"REFRESH_PNP = 1"}}}, 0, 0, INI_CLASS_OTHER, TRUE, INI_FLAG_DEVTYPE, 0, ""},
    {"REFRESH_PNP = 0", {{"FLAGS", {"REFRESH_PNP = 0", "REFRESH_DESKTOP = 1", "REFRESH_CPANEL = 1"}}}, 0, 0,
     INI_CLASS_OTHER, TRUE, INI_FLAG_DEVTYPE | INI_FLAG_NO_REFRESH_PNP | INI_FLAG_REFRESH_DESKTOP | INI_FLAG_REFRESH_CPANEL,
     0, ""},
    {"modem bits on another class", {{"FLAGS", {"CTY_PARMS = 1", "OVERRIDE_DVEMODEM = 1"}}}, 0, 0, INI_CLASS_OTHER, TRUE,
     INI_FLAG_DEVTYPE, 0, ""},
    {"modem bits on a modem", {{"FLAGS", {"CTY_PARMS = 1", "OVERRIDE_DVEMODEM = 1"}}}, 0, 0, INI_CLASS_MODEM, TRUE,
     INI_FLAG_DEVTYPE | INI_FLAG_CTY_PARMS | INI_FLAG_OVERRIDE_DVEMODEM, 0, ""},
    {"Version keys and keys present with any value",
     {{"Version", {"PREINSTALL_INI = x", "INSTAPPPATH_INI = 0"}}, {"FLAGS", {"FORCE_COMPORT = 0", "PINI_FILE = 1"}}}, 0,
     0, INI_CLASS_OTHER, TRUE,
     INI_FLAG_DEVTYPE | INI_FLAG_PREINSTALL_INI | INI_FLAG_INSTAPPPATH_INI | INI_FLAG_FORCE_COMPORT | INI_FLAG_PINI_FILE,
     0, ""},
    {"the other flag keys",
     {{"FLAGS", {"DISABLEPUMA = 1", "PREINSTALL_FLAG = 1", "RESET_UPGRADE = 1", "DEFER_INSTALL = 1", "REBOOT = 2"}}}, 0,
     0, INI_CLASS_OTHER, TRUE,
     INI_FLAG_DEVTYPE | INI_FLAG_DISABLEPUMA | INI_FLAG_PREINSTALL_FLAG | INI_FLAG_RESET_UPGRADE | INI_FLAG_DEFER_INSTALL,
     0, ""},
    {"a product code in braces", {{"FLAGS", {std::string("ISPRODUCTCODE = ") + kProductCode}}}, 0, 0, INI_CLASS_OTHER,
     TRUE, INI_FLAG_DEVTYPE | INI_FLAG_IS_PRODUCT_CODE, 0, kProductCode},
    {"a product code that names a path is refused", {{"FLAGS", {"ISPRODUCTCODE = ..\\..\\Windows"}}}, 0, 0,
     INI_CLASS_OTHER, TRUE, INI_FLAG_DEVTYPE, 0, ""},
    {"the co-installer's type key", {{"Version", {"DEVTYPE_YOR_COINST_INI_FILE = 1"}}}, testbed::INI_FILE_UNTYPED, 0,
     INI_CLASS_OTHER, TRUE, INI_FLAG_DEVTYPE, 0, ""},
    {"no type key", {{"FLAGS", {"REBOOT = 1"}}}, testbed::INI_FILE_UNTYPED, 0, INI_CLASS_OTHER, FALSE, 0, 0, ""},
    {"no type key, accepted", {}, testbed::INI_FILE_UNTYPED, INI_INFO_ACCEPT_UNTYPED, INI_CLASS_OTHER, TRUE,
     INI_FLAG_UNTYPED_ACCEPTED, 0, ""},
    {"no type test", {}, testbed::INI_FILE_UNTYPED, INI_INFO_NO_TYPE_TEST, INI_CLASS_OTHER, TRUE, 0, 0, ""},
    {"a pre-device-install file", {{"Version", {"PRE_DEVICE_INSTALL_INI = 1"}}}, 0, INI_INFO_PRE_DEVICE_INSTALL,
     INI_CLASS_OTHER, TRUE, INI_FLAG_PRE_DEVICE_INSTALL, 0, ""},
    {"not a pre-device-install file", {}, 0, INI_INFO_PRE_DEVICE_INSTALL, INI_CLASS_OTHER, FALSE, 0, 0, ""},
};

} // namespace

// Each row gets its own folder, log and engine, so neither flags nor log lines of one row can
// reach the next. No device is started; the class is put straight into the engine before the call.
TEST(INIFileInfo, FlagWordComesFromVersionAndFlagKeys)
{
    testbed::FakeEnginePlatform platform(OS_WIN10_64, true);
    for (const FlagCase& c : kFlagCases) {
        SCOPED_TRACE(c.pszRow);
        IniFolder folder;
        std::string path = folder.Add("setup.ini", c.sections, c.uFileOptions);
        // Opened inside the loop because the reboot lines are counted: a log shared by the rows
        // would carry the first row's line into later rows that expect 0.
        testbed::ScopedRunLog log;
        KINIFile engine;
        engine.m_ClassType = c.dwClassType;
        // The qualified call opens the INI file through the base class; KINIFile's own Initialize
        // takes setup parameters and a device ID instead.
        ASSERT_TRUE(engine.CInf::Initialize(path.c_str(), TRUE));
        // A marker text, so that a refused file can be shown to leave the caller's section buffer
        // alone.
        char szSection[INI_TEXT_SIZE] = "untouched";
        DWORD dwFlags = 0;
        EXPECT_EQ(engine.GetINIInfo(INI_SECTION_TAG_TASKS, szSection, &dwFlags, c.dwMode), c.bResult);
        EXPECT_EQ(dwFlags, c.dwFlags);
        EXPECT_EQ(log.CountContaining(kRebootLine), c.nRebootLines);
        EXPECT_STREQ(engine.m_csISProductCode, c.pszProductCode);
        if (!c.bResult) {
            EXPECT_STREQ(szSection, "untouched");
        }
    }
}

// The table above checks that a refused code is not stored; this checks that the refusal can be
// seen in the log.
TEST(INIFileInfo, ARefusedProductCodeLeavesAFailureLine)
{
    IniFolder folder;
    std::string path = folder.Add("setup.ini", {{"FLAGS", {"ISPRODUCTCODE = ..\\x"}}});
    testbed::ScopedRunLog log;
    KINIFile engine;
    ASSERT_TRUE(engine.CInf::Initialize(path.c_str(), TRUE));
    char szSection[INI_TEXT_SIZE] = {};
    DWORD dwFlags = 0;
    engine.GetINIInfo(INI_SECTION_TAG_TASKS, szSection, &dwFlags, 0);
    // The file says "..\x"; the line reports the value in capitals.
    EXPECT_TRUE(log.Contains("[***FAILURE***]: ISPRODUCTCODE = ..\\X"));
}

// With no device held and no models in the file, the tag alone picks the section. On the faked
// AMD64 system "TASKS" becomes "TASKS.NTamd64" if the file has that section and stays "TASKS" if
// not.
TEST(INIFileInfo, WithoutAMatchingDeviceTheTagsSectionIsDecorated)
{
    testbed::FakeInfPlatform infPlatform(10, 0, 19041, "AMD64");
    struct SectionCase {
        const char* pszRow;
        // When false, the engine has no file to search: the call returns FALSE but still copies
        // the tag into the buffer.
        bool bOpen;
        std::vector<IniSection> sections;
        const char* pszTag;
        BOOL bResult;
        const char* pszSection;
    } cases[] = {
        {"file not open: the tag", false, {}, "MYTAG", FALSE, "MYTAG"},
        {"plain TASKS", true, {{"TASKS", {"AddReg = R"}}}, "TASKS", TRUE, "TASKS"},
        {"decorated TASKS", true, {{"TASKS", {"AddReg = R"}}, {"TASKS.NTamd64", {"AddReg = R"}}}, "TASKS", TRUE,
         "TASKS.NTamd64"},
        {"no tag: TASKS", true, {{"TASKS", {"AddReg = R"}}}, "", TRUE, "TASKS"},
        // An application's own section: the tag wins over "TASKS", decorated the same way.
        {"the tag, not TASKS", true, {{"TASKS", {"AddReg = R"}}, {"MYTAG", {"AddReg = R"}}}, "MYTAG", TRUE, "MYTAG"},
        {"the decorated tag", true, {{"TASKS.NTamd64", {"AddReg = R"}}, {"MYTAG.NTamd64", {"AddReg = R"}}}, "MYTAG",
         TRUE, "MYTAG.NTamd64"},
    };
    for (const SectionCase& c : cases) {
        SCOPED_TRACE(c.pszRow);
        IniFolder folder;
        std::string path = folder.Add("setup.ini", c.sections);
        KINIFile engine;
        if (c.bOpen) {
            ASSERT_TRUE(engine.CInf::Initialize(path.c_str(), TRUE));
        }
        char szSection[INI_TEXT_SIZE] = {};
        EXPECT_EQ(engine.GetInstallSection(c.pszTag, szSection), c.bResult);
        // Case is ignored here because INF section names are case-insensitive, so the spelling
        // that comes back is not part of the contract.
        EXPECT_STRCASEEQ(szSection, c.pszSection);
    }
}

// GetYORInstallSection returns TRUE when it finds the 64-bit section. Otherwise it returns FALSE
// with the plain tag in the buffer, even where a section of that name exists, as for "Inst" on
// 32-bit.
TEST(INIFileInfo, TheSixtyFourBitSectionOnlyOnSixtyFourBitWindows)
{
    IniFolder folder;
    std::string path = folder.Add("setup.ini", {{"Inst", {"AddReg = R"}}, {"Inst.NTamd64", {"AddReg = R"}}, {"Bare", {"AddReg = R"}}});
    struct Row {
        bool b64Bit;
        const char* pszTag;
        BOOL bResult;
        const char* pszSection;
    } rows[] = {{true, "Inst", TRUE, "Inst.NTamd64"}, {false, "Inst", FALSE, "Inst"}, {true, "Bare", FALSE, "Bare"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.pszTag) + (row.b64Bit ? " on 64-bit" : " on 32-bit"));
        // This lookup takes its bitness from the engine's platform table, so that table is faked
        // here, not the INF platform as in the neighbouring tests.
        testbed::FakeEnginePlatform platform(row.b64Bit ? OS_WIN10_64 : OS_WIN10_32, row.b64Bit);
        KINIFile engine;
        ASSERT_TRUE(engine.CInf::Initialize(path.c_str(), FALSE));
        char szSection[INI_TEXT_SIZE] = {};
        EXPECT_EQ(engine.GetYORInstallSection(row.pszTag, szSection), row.bResult);
        EXPECT_STREQ(szSection, row.pszSection);
    }
}

TEST(INIFileInfo, TheDeviceChoosesItsInstallSection)
{
    testbed::FakeInfPlatform infPlatform(10, 0, 19041, "AMD64");
    testbed::DeviceFixture devices;
    const std::string held = testbed::UniqueName("HDAUDIO\\FUNC_01&VEN_7E2D&DEV_1A01");
    const std::string other = testbed::UniqueName("HDAUDIO\\FUNC_01&VEN_7E2D&DEV_1B02");
    const std::string heldInstance = devices.Add({held});
    ASSERT_FALSE(heldInstance.empty());
    ASSERT_FALSE(devices.Add({other}).empty());
    // Drops the last part of the instance ID, which tells apart devices of one kind, and leaves
    // the device's name as a models line can carry it.
    const std::string heldName = heldInstance.substr(0, heldInstance.rfind('\\'));
    struct DeviceCase {
        const char* pszRow;
        std::string deviceId;          // given to Initialize; empty: no device held
        // Outranks the order of the lines: in its row the first line names the other device, which
        // is present too, yet the second line's section is chosen.
        std::string pnpIdFromRQI;      // with the application mode
        bool bAppMode;
        std::vector<std::string> models;
        const char* pszSection;
        // The application mode rows start with no device and end holding the one found. The plain
        // search by model ID finds its section without taking hold of the device.
        bool bDeviceHeldAfter;
    } cases[] = {
        {"by the held device's instance ID", held, "", false,
         {"Dev = ByInstance, " + heldName, "Other = ByOther, " + other}, "ByInstance", true},
        {"by the model ID of a present device", "", "", false,
         {"None = ByNone, PCI\\VEN_7E2D&DEV_FFFF", "Other = ByOther, " + other}, "ByOther", false},
        {"application mode with the co-installer's ID", "", other, true,
         {"Dev = ByInstance, " + held, "Other = ByOther, " + other}, "ByOther", true},
        {"application mode over every present device", "", "", true, {"Other = ByOther, " + other}, "ByOther", true},
        {"no line names a device", held, "", false, {"None = ByNone, PCI\\VEN_7E2D&DEV_FFFF"}, "TASKS", true},
    };
    for (const DeviceCase& c : cases) {
        SCOPED_TRACE(c.pszRow);
        IniFolder folder;
        // The three device sections exist only with the .NTamd64 ending, while TASKS exists only
        // without it, so the fallback cannot be mistaken for a device's section.
        std::string path = folder.Add(
            "setup.ini", {{"Manufacturer", {"Mfg = Models, NTamd64"}},
                          {"Models.NTamd64", c.models},
                          {"ByInstance.NTamd64", {"AddReg = R"}},
                          {"ByOther.NTamd64", {"AddReg = R"}},
                          {"ByNone.NTamd64", {"AddReg = R"}},
                          {"TASKS", {"AddReg = R"}}});
        SETUP_PARMS parms;
        ApplySetupParmsDefaults(&parms, "C:\\windows", folder.PathWithBackslash().c_str(), TRUE);
        if (c.bAppMode) {
            parms.dwMode |= APP_MODE;
        }
        parms.csPNPIDFromRQI = c.pnpIdFromRQI.c_str();
        KINIFile engine;
        // The device comes first and the INI file second: the section search below needs both the
        // held device, if the row names one, and the open file.
        engine.Initialize(&parms, c.deviceId.c_str(), 0, NULL);
        ASSERT_TRUE(engine.CInf::Initialize(path.c_str(), TRUE));
        char szSection[INI_TEXT_SIZE] = {};
        EXPECT_TRUE(engine.GetInstallSection(INI_SECTION_TAG_TASKS, szSection));
        // strcmp gives 0 for "TASKS", so that name is compared bare; "ByOther" is compared as
        // "ByOther.NTamd64".
        EXPECT_STRCASEEQ(szSection, (std::string(c.pszSection) + (strcmp(c.pszSection, "TASKS") ? ".NTamd64" : "")).c_str());
        EXPECT_EQ(engine.IsValid() != FALSE, c.bDeviceHeldAfter);
    }
}
