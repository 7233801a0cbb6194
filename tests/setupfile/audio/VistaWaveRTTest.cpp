// WaveRT endpoint edits: sections of a setup INI file against endpoint keys written by the test
// under the multimedia-device tree, the lines generated into the AddReg and DelReg files, the
// values after they are applied, and names planted beforehand where those files once lay.
#include "setupfile/audio/CVistaWaveRT.h"

#include "testbed/DeviceFixture.h"
#include "testbed/FakeClock.h"
#include "testbed/IniFolder.h"
#include "testbed/PlantedName.h"
#include "testbed/RawRegistry.h"
#include "testbed/RunLog.h"
#include "testbed/TestBed.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

std::string Dword(DWORD value)
{
    std::string data;
    for (int i = 0; i < 4; ++i)
        data += static_cast<char>((value >> (8 * i)) & 0xFF);
    return data;
}

std::string Sz(const std::string& text)
{
    return text + std::string(1, '\0');
}

std::string TempIni(const char* pszName)
{
    return testbed::WindowsFolder() + "\\TEMP\\" + pszName;
}

// Endpoint keys of the test's own names, removed when the object goes.
class FixtureEndpoints {
public:
    explicit FixtureEndpoints(const std::string& givenDeviceId = std::string())
    {
        const std::string deviceId =
            givenDeviceId.empty() ? "HDAUDIO\\FUNC_01&VEN_7E2D&DEV_" + testbed::UniqueName("W") : givenDeviceId;
        m_deviceId = deviceId;
        // Render: one found through each PnP-ID value, one of another device; Capture: one.
        Add("render1", WAVERT_RENDER_ROOT, WAVERT_PNPID_VALUE_1, deviceId + "\\4&1&0001", "Speakers", 5);
        Add("render2", WAVERT_RENDER_ROOT, WAVERT_PNPID_VALUE_2, deviceId, "Headphones", 6);
        Add("other", WAVERT_RENDER_ROOT, WAVERT_PNPID_VALUE_1, "HDAUDIO\\FUNC_01&VEN_7E2D&DEV_OTHER", "Speakers", 5);
        Add("capture1", WAVERT_CAPTURE_ROOT, WAVERT_PNPID_VALUE_1, deviceId, "Mic", 7);
    }
    ~FixtureEndpoints()
    {
        for (const std::string& key : m_keys)
            testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, key, 0);
    }
    const std::string& DeviceId() const { return m_deviceId; }
    // The endpoint key of a fixture name.
    std::string Key(const std::string& name) const { return m_names.at(name); }

private:
    void Add(const std::string& name, const char* pszRoot, const char* pszPnpValue, const std::string& pnpId,
             const std::string& qualifier, DWORD dwQualifier)
    {
        // Upper case, as the registry listing gives the names back.
        std::string endpoint = "{0.0.0.00000000}." + testbed::UniqueName("{7E2D-" + name) + "}";
        CharUpperBuffA(&endpoint[0], static_cast<DWORD>(endpoint.size()));
        std::string key = std::string(pszRoot) + "\\" + endpoint;
        std::string properties = key + "\\Properties";
        testbed::RawSetValue(HKEY_LOCAL_MACHINE, properties, 0, pszPnpValue, REG_SZ, Sz(pnpId));
        testbed::RawSetValue(HKEY_LOCAL_MACHINE, properties, 0, "Qual", REG_SZ, Sz(qualifier));
        testbed::RawSetDword(HKEY_LOCAL_MACHINE, properties, 0, "QualD", dwQualifier);
        testbed::RawSetDword(HKEY_LOCAL_MACHINE, key + "\\FxProperties", 0, "Gone", 1);
        m_keys.push_back(key);
        m_names.emplace(name, key);
    }
    std::string m_deviceId;
    std::vector<std::string> m_keys;
    std::map<std::string, std::string> m_names;
};

struct Expected {
    std::string endpoint;  // fixture name
    std::string subKey;    // "", "Properties" or "FxProperties"
    std::string name;
    bool bPresent;
    DWORD type;
    std::string data;
};

TEST(VistaWaveRT, SectionsAgainstFixtureEndpoints)
{
    struct Row {
        const char* pszName;
        std::vector<testbed::IniSection> sections;
        std::vector<Expected> expected;
        std::vector<std::string> addRegLines;  // "@name" stands for the fixture endpoint's key
        int nEndpointSleeps;
    } rows[] = {
        {"numbered section, text qualifier, FxProperties",
         {{"VistaWaveRTEdit1", {"0, Qual, 0x11111111, Speakers", "1, W, 0x10001, 7"}}},
         {{"render1", "FxProperties", "W", true, REG_DWORD, Dword(7)}, {"render2", "FxProperties", "W", false, 0, ""},
          {"other", "FxProperties", "W", false, 0, ""}},
         {"HKLM,@render1\\FxProperties,\"W\",0x10001,7"}, 1},
        {"DWORD qualifier, text value into Properties",
         {{"VistaWaveRTEdit1", {"0, QualD, 0x11111111, 0x6", "2, P,, text"}}},
         {{"render2", "Properties", "P", true, REG_SZ, Sz("text")}, {"render1", "Properties", "P", false, 0, ""}},
         {"HKLM,@render2\\Properties,\"P\",,\"text\""}, 1},
        {"capture, the endpoint key itself",
         {{"VistaWaveRTEdit1", {"1, Qual, 0x11111111, mic", "4, K, 0x10001, 3", "9, Ignored, 0x10001, 1"}}},
         {{"capture1", "", "K", true, REG_DWORD, Dword(3)}, {"capture1", "", "Ignored", false, 0, ""}},
         {"HKLM,@capture1,\"K\",0x10001,3"}, 1},
        {"AddRegWaveRT and DelRegWaveRT lines of the install section",
         {{"TASKS", {"AddRegWaveRT = Add1", "DelRegWaveRT = Del1"}},
          {"Add1", {"0, Qual, 0x11111111, Speakers", "5, Root, 0x10001, 2"}},
          {"Del1", {"0, Qual, 0x11111111, Speakers", "3, Gone"}},
          {"VistaWaveRTEdit1", {"0, Qual, 0x11111111, Speakers", "1, Numbered, 0x10001, 1"}}},
         {{"render1", "", "Root", true, REG_DWORD, Dword(2)}, {"render1", "FxProperties", "Gone", false, 0, ""},
          {"render2", "FxProperties", "Gone", true, REG_DWORD, Dword(1)},
          {"render1", "FxProperties", "Numbered", false, 0, ""}},
         {"HKLM,@render1,\"Root\",0x10001,2"}, 2},
        {"numbered sections stop at the first gap",
         {{"VistaWaveRTEdit1", {"0, Qual, 0x11111111, Speakers", "1, One, 0x10001, 1"}},
          {"VistaWaveRTEdit3", {"0, Qual, 0x11111111, Speakers", "1, Three, 0x10001, 3"}}},
         {{"render1", "FxProperties", "One", true, REG_DWORD, Dword(1)},
          {"render1", "FxProperties", "Three", false, 0, ""}},
         {}, 1},
        {"a section without a qualifier finds no endpoint",
         {{"VistaWaveRTEdit1", {"1, W, 0x10001, 7"}}}, {{"render1", "FxProperties", "W", false, 0, ""}}, {},
         WAVERT_FIND_ROUNDS},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pszName);
        FixtureEndpoints endpoints;
        testbed::IniFolder folder("wavert");
        std::string ini = folder.Add("setup.ini", row.sections);
        testbed::FakeClock clock;
        CStringList devices;
        devices.AddTail(CString(endpoints.DeviceId().c_str()));
        testbed::ScopedRunLog log;
        CVistaWaveRT waveRT;
        waveRT.ProcessINIFile(ini.c_str(), "TASKS", &devices);
        EXPECT_EQ(clock.Sleeps(), row.nEndpointSleeps);
        for (const Expected& value : row.expected) {
            std::string key = endpoints.Key(value.endpoint) + (value.subKey.empty() ? "" : "\\" + value.subKey);
            DWORD type = 0;
            std::string data;
            bool bPresent = testbed::RawGetValue(HKEY_LOCAL_MACHINE, key, 0, value.name, type, data);
            EXPECT_EQ(bPresent, value.bPresent) << value.endpoint << " " << value.name;
            if (bPresent && value.bPresent) {
                EXPECT_EQ(type, value.type) << value.name;
                EXPECT_EQ(data, value.data) << value.name;
            }
        }
        // The files go with the run's work folder: their lines are read from the log.
        for (std::string line : row.addRegLines) {
            size_t at = line.find('@');
            size_t end = line.find_first_of(",\\", at);
            line.replace(at, end - at, endpoints.Key(line.substr(at + 1, end - at - 1)));
            EXPECT_TRUE(log.Contains("szINILine = " + line)) << line;
        }
    }
}

// The AddReg and DelReg files, which the INF engine reads by name, are written in a fresh folder of
// the run's own: whatever another user planted under either name in the shared temporary folder
// beforehand (a file, held open or not, a folder, a link to a folder of theirs) is neither applied
// nor changed, and both edits land in HKLM all the same.
TEST(VistaWaveRT, TheEditFilesAreWrittenInTheRunsOwnFolderWhateverIsPlanted)
{
    testbed::IniFolder folder("wavertp");
    std::string ini = folder.Add("setup.ini", {{"TASKS", {"AddRegWaveRT = Add1", "DelRegWaveRT = Del1"}},
                                               {"Add1", {"0, Qual, 0x11111111, Speakers", "1, W, 0x10001, 7"}},
                                               {"Del1", {"0, Qual, 0x11111111, Speakers", "3, Gone"}}});
    testbed::FakeClock clock;
    struct Row {
        const char* pszName;
        testbed::PlantKind kind;
        bool bHeld;  // a planted file held open, so it could not be replaced either
    } rows[] = {
        {WAVERT_ADDREG_INI, testbed::PlantKind::File, false}, {WAVERT_ADDREG_INI, testbed::PlantKind::File, true},
        {WAVERT_ADDREG_INI, testbed::PlantKind::Folder, false}, {WAVERT_ADDREG_INI, testbed::PlantKind::FolderLink, false},
        {WAVERT_DELREG_INI, testbed::PlantKind::File, false}, {WAVERT_DELREG_INI, testbed::PlantKind::File, true},
        {WAVERT_DELREG_INI, testbed::PlantKind::Folder, false}, {WAVERT_DELREG_INI, testbed::PlantKind::FolderLink, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.pszName) + ": " + testbed::PlantKindName(row.kind) + (row.bHeld ? ", held open" : ""));
        FixtureEndpoints endpoints;
        CStringList devices;
        devices.AddTail(CString(endpoints.DeviceId().c_str()));
        testbed::ScopedRunLog log;
        testbed::PlantedName planted(TempIni(row.pszName), row.kind);
        ASSERT_TRUE(planted.IsPlanted());
        HANDLE hHeld = row.bHeld ? CreateFileA(TempIni(row.pszName).c_str(), GENERIC_READ, FILE_SHARE_READ, NULL,
                                               OPEN_EXISTING, 0, NULL)
                                 : INVALID_HANDLE_VALUE;
        CVistaWaveRT waveRT;
        EXPECT_TRUE(waveRT.ProcessINIFile(ini.c_str(), "TASKS", &devices));
        if (hHeld != INVALID_HANDLE_VALUE)
            CloseHandle(hHeld);
        EXPECT_TRUE(planted.IsUntouched());
        const std::string fx = endpoints.Key("render1") + "\\FxProperties";
        DWORD value = 0;
        EXPECT_TRUE(testbed::RawGetDword(HKEY_LOCAL_MACHINE, fx, 0, "W", value));
        EXPECT_EQ(value, 7u);
        EXPECT_FALSE(testbed::RawGetDword(HKEY_LOCAL_MACHINE, fx, 0, "Gone", value));
        EXPECT_TRUE(testbed::RawGetDword(HKEY_LOCAL_MACHINE, endpoints.Key("render2") + "\\FxProperties", 0, "Gone", value));
        // One fresh folder of a random name held both files, and went with them.
        const std::vector<std::string> made = testbed::RunWorkFoldersInLog(log);
        ASSERT_EQ(made.size(), 1u);
        EXPECT_TRUE(testbed::IsRandomWorkFolder(made[0], WAVERT_WORK_FOLDER_PREFIX)) << made[0];
        EXPECT_FALSE(testbed::FolderExists(made[0])) << made[0];
    }
}

// The folder form: each setup INI file of the folder with its install section for the present
// device; a file whose models do not name the device is left out.
TEST(VistaWaveRT, AFolderOfSetupFilesForAPresentDevice)
{
    testbed::DeviceFixture devices;
    std::string hardwareId = testbed::UniqueName("HDAUDIO\\FUNC_01&VEN_7E2D&DEV_4D06");
    CharUpperBuffA(&hardwareId[0], static_cast<DWORD>(hardwareId.size()));
    ASSERT_FALSE(devices.Add({hardwareId}).empty());
    FixtureEndpoints endpoints(hardwareId);
    testbed::IniFolder folder("wavertf");
    folder.Add("a.ini", {{"Manufacturer", {"Telvoric = Models"}},
                         {"Models", {"Device = DEV_SECTION, " + hardwareId}},
                         {"DEV_SECTION", {"AddRegWaveRT = Edits"}},
                         {"Edits", {"0, Qual, 0x11111111, Speakers", "1, Mine, 0x10001, 1"}}});
    folder.Add("b.ini", {{"Manufacturer", {"Telvoric = Models"}},
                         {"Models", {"Device = DEV_SECTION, PCI\\VEN_7E2D&DEV_NONE"}},
                         {"DEV_SECTION", {"AddRegWaveRT = Edits"}},
                         {"Edits", {"0, Qual, 0x11111111, Speakers", "1, Foreign, 0x10001, 1"}}});
    testbed::FakeClock clock;
    CVistaWaveRT waveRT;
    EXPECT_TRUE(waveRT.ProcessINIFile(folder.PathWithBackslash().c_str(), hardwareId.c_str()));
    DWORD value = 0;
    const std::string fx = endpoints.Key("render1") + "\\FxProperties";
    EXPECT_TRUE(testbed::RawGetDword(HKEY_LOCAL_MACHINE, fx, 0, "Mine", value));
    EXPECT_FALSE(testbed::RawGetDword(HKEY_LOCAL_MACHINE, fx, 0, "Foreign", value));
}

} // namespace
