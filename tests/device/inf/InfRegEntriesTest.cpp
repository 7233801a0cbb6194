// Registry lines of INF files: line shapes to records, the filters, the DelReg step that deletes
// values and emptied keys in the real registry (never Run or RunOnce), a device's entries over the
// decoration fall-back, and the lookups built on them: uninstall entry and command, task version,
// processes to end, WaveRT lines and child hardware IDs.
#include "device/inf/CInf.h"

#include "foundation/system/OSVersion.h"
#include "tests/device/inf/InfFixture.h"
#include "testbed/FakeInfPlatform.h"
#include "testbed/RawRegistry.h"
#include "testbed/RunLog.h"
#include "testbed/TestBed.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using testbed::FakeInfPlatform;
using testbed::ScratchFolder;

namespace {

// Puts a record into one string that can be compared and printed: root, subkey, value name, flags,
// data. A field left blank between commas shows as nothing, while one the line does not reach
// shows as the text EMPTY, so the two stay distinct in the expected strings.
std::string Entry(const KRegEntry& e)
{
    return std::string(e.ksRoot) + "|" + e.ksSubKey.GetText() + "|" + e.ksValueName.GetText() + "|" +
           e.ksFlags.GetText() + "|" + e.ksData.GetText();
}

// Keeps the order of the list, which lets tests use back() to see which line was added last.
std::vector<std::string> Entries(KRegEntryList& list)
{
    std::vector<std::string> out;
    for (KPOSITION pos = list.GetHeadPosition(); pos != NULL;) {
        out.push_back(Entry(*list.GetNext(pos)));
    }
    return out;
}

// The driver INF of the device tests: models decorated with a build, install sections only with
// the platform decoration.
const char kDriverInf[] =
    "[Manufacturer]\n"
    "Mfg = Models, NTamd64.10.0...16299\n"
    "[Models.NTamd64.10.0...16299]\n"
    "Dev = Inst, HDAUDIO\\FUNC_01&VEN_7E2D&DEV_0001\n"
    "Other = OtherInst, HDAUDIO\\FUNC_01&VEN_7E2D&DEV_0002\n"
    "[Inst.NTamd64]\n"
    "AddReg = Inst.Reg, Inst.Kill\n"
    "[Inst.NTamd64.HW]\n"
    "AddReg = Inst.HwReg\n"
    "[Inst.NT]\n"
    "AddReg = Inst.NtReg\n"
    "[Inst.Reg]\n"
    "HKR, WaveDriver, WaveHardwareID, , HDAUDIO\\FUNC_01&VEN_7E2D&DEV_0001&WAVE\n"
    "HKLM, SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\TlvrDrv, UninstallString, , "
    "\"\"\"C:\\Program Files\\Drv\\Setup.exe\"\" -U -Ixyz\"\n"
    "HKLM, SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\TlvrDrv, DisplayName, , Telvoric Audio\n"
    "HKLM, SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\TlvrDrv, DisplayVersion, , 1.2.3\n"
    "HKLM, SOFTWARE\\Other, Publisher, , Not This One\n"
    "[Inst.Kill]\n"
    "HKLM, SOFTWARE\\Telvoric\\InstallControl\\KillAppsList, 1, , TlvrTray.exe\n"
    "HKLM, SOFTWARE\\Telvoric\\InstallControl\\KillAppsList, 2\n"
    "[Inst.HwReg]\n"
    "HKR, , ChildID, , USB\\VID_7E2D&PID_C001\n"
    "HKR, ENUM\\Device1, , , USB\\VID_7E2D&PID_C002\n"
    "HKR, ENUM\\Device2, , , USB\\VID_7E2D&PID_C003\n"
    "[Inst.NtReg]\n"
    "HKR, , NtOnly, , 1\n"
    "[OtherInst.NTamd64]\n"
    "AddReg = Other.Reg\n"
    "[Other.Reg]\n"
    "HKLM, SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Other, UninstallString, , C:\\x\\other.exe /q\n"
    "[TASKS.NTamd64.10.0...16299]\n"
    "AddReg = Tasks.Reg\n"
    "[Tasks.Reg]\n"
    "HKLM, SOFTWARE\\Telvoric\\Tasks, Cmd, , C:\\Drv\\Setup.exe -Ihelper\n"
    "HKLM, SOFTWARE\\Telvoric\\Tasks, DisplayVersion, , 7.1.2\n"
    "HKLM, SOFTWARE\\Telvoric\\Tasks, DisplayVersion, , 9.9.9\n"
    "[Setup.Install]\n"
    "AddRegWaveRT = Wave.Lines\n"
    "DelRegWaveRT = Wave.Old, Wave.Older\n"
    "[Wave.Lines]\n"
    "1, PKEY_x, , a, b\n"
    "2, PKEY_y, 0x10001, 5\n"
    "3\n";

// Used with 260, one character more than a registry line's field may have.
std::string Long(size_t n) { return std::string(n, 'L'); }

// The driver INF open on 64-bit Windows 10 build 17763: models chosen with their build decoration.
class InfDriverEntries : public ::testing::Test {
protected:
    // Initialize has to pick the decorated models section, because [Models] without a decoration
    // does not exist in this INF. The tag is kept in upper case with its leading dot. The
    // assertions are fatal, so a test body does not run on a reader that has the wrong section.
    void SetUp() override
    {
        std::string path = inffixture::WriteInf(m_folder, "drv.inf", kDriverInf);
        ASSERT_TRUE(inf.Initialize(path.c_str(), TRUE));
        ASSERT_STREQ(".NTAMD64.10.0...16299", inf.GetDecorationTag());
    }

    // The order of the members matters. They are built from top to bottom, so the faked platform
    // is in place before inf exists, and destroyed from bottom to top, so inf goes before the
    // platform and the folder its file lies in.
    ScratchFolder m_folder{"dev"};
    // Build 17763 is above the 16299 in the decoration, so the models section applies to this
    // system; AMD64 matches its NTamd64 part.
    FakeInfPlatform m_platform{10, 0, 17763, "AMD64"};
    CInf inf;
};

} // namespace

// [R1] has seven lines. The HKR line is left out by the root filter and the last line is refused,
// which leaves five. The root matches without regard to case but is stored as written, hence
// "hklm" in the last record.
TEST(InfRegEntries, LineShapesBecomeRecords)
{
    ScratchFolder folder("reg");
    std::string path = inffixture::WriteInf(folder, "r.inf",
                                            "[Install]\n"
                                            "AddReg = R1\n"
                                            "DelReg = D1\n"
                                            "[R1]\n"
                                            "HKLM,Software\\A,Val,0x10001,1\n"
                                            "HKLM,Software\\A\n"
                                            "HKLM,Software\\B,,0\n"
                                            "HKLM,Software\\C,V,,1,2,3\n"
                                            "HKR,Software\\R,V,,1\n"
                                            "hklm,Software\\D,,,x\n"
                                            "HKLM,Software\\E," + Long(260) + ",,x\n"
                                            "[D1]\n"
                                            "HKLM,Software\\Gone,Old\n");
    CInf inf;
    ASSERT_TRUE(inf.Initialize(path.c_str(), FALSE));

    KRegEntryList full;
    testbed::ScopedRunLog log;
    EXPECT_TRUE(inf.GetRegEntries("Install", "HKLM", &full, FALSE, NULL, 0));
    // A value name too long to read is no record at all: read as absent it would name the default value.
    EXPECT_EQ((std::vector<std::string>{"HKLM|Software\\A|Val|0x10001|1", "HKLM|Software\\A|EMPTY|EMPTY|EMPTY",
                                        "HKLM|Software\\B||0|EMPTY", "HKLM|Software\\C|V||1,2,3",
                                        "hklm|Software\\D|||x"}),
              Entries(full));
    EXPECT_TRUE(log.Contains("registry line 7 of [R1] refused: field 3 is longer than 259 characters"));

    KRegEntryList withDelReg;
    // TRUE adds the lines of the DelReg sections to the same list. They come after the AddReg
    // lines, so the one from [D1] is last.
    inf.GetRegEntries("Install", "HKLM", &withDelReg, TRUE, NULL, 0);
    EXPECT_EQ("HKLM|Software\\Gone|Old|EMPTY|EMPTY", Entries(withDelReg).back());

    // GetRegEntriesByFlags reads only the first data field: Software\C gives "1" here, where
    // GetRegEntries gave "1,2,3". The value name has to match as a whole, though in any case: "v"
    // finds V but not Val, so one entry is left. The counts of 5 and 6 show that the line with the
    // overlong name is refused here as well.
    struct Row {
        DWORD flags;
        const char* valueName;
        size_t count;
        const char* last;
    } rows[] = {
        {INF_REGLINES_ADDREG, NULL, 5, "hklm|Software\\D|||x"},
        {INF_REGLINES_ADDREG | INF_REGLINES_DELREG, NULL, 6, "HKLM|Software\\Gone|Old|EMPTY|EMPTY"},
        {INF_REGLINES_DELREG, NULL, 1, "HKLM|Software\\Gone|Old|EMPTY|EMPTY"},
        {INF_REGLINES_ADDREG | INF_REGLINES_VALUE_NAME, "v", 1, "HKLM|Software\\C|V||1"},
    };
    for (const Row& row : rows) {
        KRegEntryList shortList;
        EXPECT_EQ(row.count, inf.GetRegEntriesByFlags("Install", "HKLM", row.flags, &shortList, row.valueName))
            << row.flags;
        EXPECT_EQ(row.last, Entries(shortList).back()) << row.flags;
    }
}

// Without INF_FILTER_CONTAINS the whole field has to equal the filter; with it, a part is enough.
// Case is ignored both ways. Several field flags must all hold: with subkey and data combined, the
// first line drops out because its data is "Data1", and only Software\Uninstall\X has the text in
// both. With flags 0 the filter text is ignored and all three lines are listed.
TEST(InfRegEntries, FiltersSelectSubkeyValueNameAndData)
{
    ScratchFolder folder("reg");
    std::string path = inffixture::WriteInf(folder, "f.inf",
                                            "[Install]\nAddReg = R\n"
                                            "[R]\n"
                                            "HKLM,uninstall,Name,,Data1\n"
                                            "HKLM,Software\\Uninstall\\X,DisplayName,,uninstall me\n"
                                            "HKLM,Software\\Other,UninstallString,,x\n");
    CInf inf;
    ASSERT_TRUE(inf.Initialize(path.c_str(), FALSE));
    struct Row {
        const char* filter;
        DWORD flags;
        std::vector<std::string> subKeys;
    } rows[] = {
        {"uninstall", INF_FILTER_SUBKEY, {"uninstall"}},
        {"uninstall", INF_FILTER_SUBKEY | INF_FILTER_CONTAINS, {"uninstall", "Software\\Uninstall\\X"}},
        {"displayname", INF_FILTER_VALUE_NAME, {"Software\\Uninstall\\X"}},
        {"UNINSTALL", INF_FILTER_VALUE_NAME | INF_FILTER_CONTAINS, {"Software\\Other"}},
        {"data1", INF_FILTER_DATA, {"uninstall"}},
        {"uninstall", INF_FILTER_SUBKEY | INF_FILTER_DATA | INF_FILTER_CONTAINS, {"Software\\Uninstall\\X"}},
        {"nothing", INF_FILTER_SUBKEY, {}},
        {"anything", 0, {"uninstall", "Software\\Uninstall\\X", "Software\\Other"}},
    };
    for (const Row& row : rows) {
        KRegEntryList list;
        // GetRegEntries returns TRUE only if something was listed, so a filter that matches
        // nothing gives FALSE together with an empty list.
        EXPECT_EQ(!row.subKeys.empty(), inf.GetRegEntries("Install", "HKLM", &list, FALSE, row.filter, row.flags) != FALSE)
            << row.filter << " " << row.flags;
        std::vector<std::string> subKeys;
        for (KPOSITION pos = list.GetHeadPosition(); pos != NULL;) {
            subKeys.push_back(list.GetNext(pos)->ksSubKey.GetText());
        }
        EXPECT_EQ(row.subKeys, subKeys) << row.filter << " " << row.flags;
    }
}

// The spelling of the flags counts, not just their number: "1" gives REG_BINARY while "0x00000001"
// gives REG_SZ. For REG_DWORD the forms 0x10001, 0X00010001 and decimal 65537 are all accepted.
// Empty text, the EMPTY marker of a missing field and other values fall back to REG_SZ. The method
// is static, so no file has to be open.
TEST(InfRegEntries, ConvertRegFlagToType)
{
    struct Row {
        const char* flags;
        DWORD type;
    } rows[] = {
        {"0x11111111", INF_REG_MARKER_TYPE}, {"0x10001", REG_DWORD}, {"65537", REG_DWORD},
        {"0X00010001", REG_DWORD},           {"1", REG_BINARY},      {"0x00000001", REG_SZ},
        {"EMPTY", REG_SZ},                   {"", REG_SZ},           {"0", REG_SZ},
        {"0x20000", REG_SZ},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.type, CInf::ConvertRegFlagToType(row.flags)) << row.flags;
    }
}

TEST(InfRegEntries, DelRegStepDeletesValuesAndEmptiedKeysButNeverRun)
{
    // On a 64-bit system the 64-bit view is named explicitly. Otherwise a 32-bit test process
    // would be redirected and would look at other keys than the ones meant here.
    REGSAM view = IsOS64Bit() ? KEY_WOW64_64KEY : 0;
    testbed::ScratchRegKey scratch(view);
    // The scratch key keeps a value, so the deletion of emptied parents stops below it.
    ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, scratch.SubKey(), view, "Keep", REG_SZ, "1"));
    // Two levels deep, so that the test can see the clean-up climb: once A and B are gone Inner is
    // empty and is deleted, which empties Drv, which is deleted in turn.
    std::string drv = scratch.SubKey() + "\\Drv\\Inner";
    // Loses A but still holds Other, so the key has to stay.
    std::string kept = scratch.SubKey() + "\\Kept";
    std::string runKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
    // The value goes into the machine's real Run key, so its name must not collide with an entry
    // that is already there.
    std::string runValue = testbed::UniqueName("InfDelReg");
    ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, drv, view, "A", REG_SZ, "a"));
    ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, drv, view, "B", REG_SZ, "b"));
    ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, kept, view, "A", REG_SZ, "a"));
    ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, kept, view, "Other", REG_SZ, "o"));
    ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, runKey, view, runValue, REG_SZ, "x.exe"));
    DWORD dwRunSubKeys = 0, dwRunValues = 0;
    testbed::RawCountEntries(HKEY_LOCAL_MACHINE, runKey, view, dwRunSubKeys, dwRunValues);

    ScratchFolder folder("del");
    // Besides the plain deletions, [D] has a line for a value that does not exist and a line with
    // a root and no subkey. Neither may stop the lines around it or delete anything else.
    std::string path = inffixture::WriteInf(folder, "d.inf",
                                            "[Uninstall]\nDelReg = D\nAddReg = A\n"
                                            "[D]\n"
                                            "HKLM," + drv + ",A\n"
                                            "HKLM," + drv + ",B\n"
                                            "HKLM," + kept + ",A\n"
                                            "HKLM," + kept + ",Missing\n"
                                            "HKLM," + runKey + "," + runValue + "\n"
                                            "HKLM\n"
                                            "[A]\n"
                                            "HKLM," + drv + ",C,,c\n");
    CInf inf;
    ASSERT_TRUE(inf.Initialize(path.c_str(), FALSE));
    KRegEntryList list;
    // Deleting takes both the TRUE that brings in the DelReg lines and the INF_FILTER_APPLY_DELREG
    // flag. The AddReg line is only reported: value C is not written, otherwise the Drv key
    // checked below would exist again.
    EXPECT_TRUE(inf.GetRegEntries("Uninstall", "HKLM", &list, TRUE, NULL, INF_FILTER_APPLY_DELREG));
    // Applied lines are not listed; the AddReg line is.
    EXPECT_EQ(std::vector<std::string>{"HKLM|" + drv + "|C||c"}, Entries(list));

    EXPECT_FALSE(testbed::RawKeyExists(HKEY_LOCAL_MACHINE, scratch.SubKey() + "\\Drv", view));
    EXPECT_TRUE(testbed::RawKeyExists(HKEY_LOCAL_MACHINE, scratch.SubKey(), view));
    std::string text;
    EXPECT_FALSE(testbed::RawGetString(HKEY_LOCAL_MACHINE, kept, view, "A", text));
    EXPECT_TRUE(testbed::RawGetString(HKEY_LOCAL_MACHINE, kept, view, "Other", text));
    // The value in Run is deleted like the others; what Run is spared is the removal of the key
    // itself.
    EXPECT_FALSE(testbed::RawGetString(HKEY_LOCAL_MACHINE, runKey, view, runValue, text));
    EXPECT_TRUE(testbed::RawKeyExists(HKEY_LOCAL_MACHINE, runKey, view));
    EXPECT_TRUE(testbed::RawKeyExists(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft", view));
}

// The counts follow from the driver INF. For DEV_0001, HKR has one line in Inst.Reg and three in
// Inst.HwReg; HKLM has four in Inst.Reg and two in Inst.Kill. "ALL" also takes in the other model,
// whose Other.Reg adds one more HKLM line and makes 7. An ID that no model line carries gives 0
// entries.
TEST_F(InfDriverEntries, DeviceEntriesComeOnceOverTheDecorationFallBack)
{
    struct Row {
        const char* device;
        const char* root;
        size_t count;
    } rows[] = {
        {"HDAUDIO\\FUNC_01&VEN_7E2D&DEV_0001", "HKR", 4},  // Inst.NTamd64 and its .HW, not Inst.NT
        {"HDAUDIO\\FUNC_01&VEN_7E2D&DEV_0001", "HKLM", 6},
        {"ALL", "HKLM", 7},
        {"HDAUDIO\\FUNC_01&VEN_7E2D&DEV_0009", "HKLM", 0},
    };
    for (const Row& row : rows) {
        KRegEntryList list;
        EXPECT_EQ(row.count, inf.GetRegEntriesAllDecorations(row.device, row.root, &list, NULL, 0))
            << row.device << " " << row.root;
    }
    // A list that already holds entries still gets the device's entries once.
    KRegEntryList prefilled;
    KRegEntry first;
    first.ksRoot.Assign("HKR");
    prefilled.Add(first);
    // The return value is the length of the whole list: the one entry put in before plus the
    // device's four HKR lines.
    EXPECT_EQ(5u, inf.GetRegEntriesAllDecorations("HDAUDIO\\FUNC_01&VEN_7E2D&DEV_0001", "HKR", &prefilled, NULL, 0));

    char szWave[INF_FIELD_SIZE] = "";
    // The ID is the data of the WaveHardwareID value under the WaveDriver subkey.
    EXPECT_TRUE(inf.GetWaveHardwareID("HDAUDIO\\FUNC_01&VEN_7E2D&DEV_0001", szWave));
    EXPECT_STREQ("HDAUDIO\\FUNC_01&VEN_7E2D&DEV_0001&WAVE", szWave);
}

TEST_F(InfDriverEntries, UninstallEntryAndCommand)
{

    CString csCommand, csSubKey, csFile;
    // In the INF the command is a quoted field in which a doubled quote stands for one, so the
    // path comes out in single quotes. Command and subkey are returned in upper case.
    EXPECT_TRUE(inf.IsSetUninstallString("HDAUDIO\\FUNC_01&VEN_7E2D&DEV_0001", csCommand, csSubKey));
    EXPECT_STREQ("\"C:\\PROGRAM FILES\\DRV\\SETUP.EXE\" -U -IXYZ", csCommand.GetString());
    EXPECT_STREQ("SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\UNINSTALL\\TLVRDRV", csSubKey.GetString());
    // Gives only the file name of the command: the quotes, the folder and the switches -U -IXYZ
    // are removed.
    EXPECT_TRUE(inf.GetUninstallerFile("HDAUDIO\\FUNC_01&VEN_7E2D&DEV_0001", csFile));
    EXPECT_STREQ("SETUP.EXE", csFile.GetString());
    // Another program's uninstall command is not this program's.
    EXPECT_FALSE(inf.IsSetUninstallString("HDAUDIO\\FUNC_01&VEN_7E2D&DEV_0002", csCommand, csSubKey));
    EXPECT_FALSE(inf.GetUninstallerFile("HDAUDIO\\FUNC_01&VEN_7E2D&DEV_0002", csFile));

    PREINSTALL_UNINSTALL_INFO info;
    // Preset to show that a value the INF lacks leaves its member alone. The only Publisher line
    // stands under SOFTWARE\Other, not under the uninstall key, and must not be picked up.
    info.csPublisher = "as before";
    ASSERT_TRUE(inf.GetUninstallerInfo(&info));
    EXPECT_STREQ("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\TlvrDrv", info.csUninstallKey.GetString());
    EXPECT_STREQ("Telvoric Audio", info.csDisplayName.GetString());
    EXPECT_STREQ("1.2.3", info.csDisplayVersion.GetString());
    EXPECT_STREQ("as before", info.csPublisher.GetString());
    // Unlike IsSetUninstallString, this call keeps the case of the INF.
    EXPECT_STREQ("\"C:\\Program Files\\Drv\\Setup.exe\" -U -Ixyz", info.csUninstallString.GetString());
}

TEST_F(InfDriverEntries, TasksKillAppsWaveRTAndChildren)
{

    CString csVersion;
    // "Helper" is found in the "-Ihelper" of the Cmd line, whatever its case. [Tasks.Reg] has two
    // DisplayVersion lines and the first one, 7.1.2, wins. A name that the command does not
    // contain gives FALSE.
    EXPECT_TRUE(inf.GetTasksInfo("Helper", csVersion));
    EXPECT_STREQ("7.1.2", csVersion.GetString());
    EXPECT_FALSE(inf.GetTasksInfo("Other", csVersion));

    KStringList kill;
    // The KillAppsList subkey has two lines, but value 2 carries no data and so names no process.
    EXPECT_EQ(1u, inf.GetKillAppsList(&kill));
    KPOSITION pos = kill.GetHeadPosition();
    EXPECT_STREQ("TlvrTray.exe", kill.GetNext(pos));

    CList<_WAVERT_SECTION_TAGS> tags;
    // There is one tag for each section name, not for each line: AddRegWaveRT names one section
    // and DelRegWaveRT two. The tags keep file order, so the tail is Wave.Older.
    ASSERT_TRUE(inf.GetWaveRTSectionTags("Setup.Install", tags));
    ASSERT_EQ(3, tags.GetCount());
    EXPECT_STREQ("DelRegWaveRT", tags.GetTail().csSectionType.GetString());
    EXPECT_STREQ("Wave.Older", tags.GetTail().csSectionName.GetString());
    KRegEntryList wave;
    // These lines have no root, so the record's root takes the section type from the tag and the
    // fields move up by one: "1" becomes the subkey and PKEY_x the value name. Data made of
    // several fields is joined and put in quotes, as in "a,b"; the single field 5 stays bare. The
    // line "3" still gives a record, with the missing fields marked EMPTY.
    EXPECT_EQ(3u, inf.GetINIVistaWaveRTRegData(tags.GetHead(), &wave));
    EXPECT_EQ((std::vector<std::string>{"AddRegWaveRT|1|PKEY_x||\"a,b\"", "AddRegWaveRT|2|PKEY_y|0x10001|5",
                                        "AddRegWaveRT|3|EMPTY|EMPTY|EMPTY"}),
              Entries(wave));

    char szChild[INF_FIELD_SIZE] = "";
    // With NULL as the subkey the ID comes from the ChildID line, whose subkey is blank. With a
    // subkey given, it comes from the line under that key, here the one for ENUM\Device2.
    EXPECT_TRUE(inf.GetChildHardwareID("Inst.NTamd64.HW", szChild, NULL));
    EXPECT_STREQ("USB\\VID_7E2D&PID_C001", szChild);
    EXPECT_TRUE(inf.GetChildHardwareID("Inst.NTamd64.HW", szChild, "ENUM\\Device2"));
    EXPECT_STREQ("USB\\VID_7E2D&PID_C003", szChild);
    CStringList cslChildren;
    // The list holds the ChildID value and then the IDs of ENUM\Device1 and ENUM\Device2, three in
    // all.
    EXPECT_TRUE(inf.GetChildHardwareIDs("HDAUDIO\\FUNC_01&VEN_7E2D&DEV_0001", 2, cslChildren));
    ASSERT_EQ(3, cslChildren.GetCount());
    EXPECT_STREQ("USB\\VID_7E2D&PID_C003", cslChildren.GetTail().GetString());
    // The second model's install section leads only to Other.Reg, which has no HKR line, so there
    // is no child to find.
    EXPECT_FALSE(inf.GetChildHardwareIDForDevice("HDAUDIO\\FUNC_01&VEN_7E2D&DEV_0002", szChild));
}

TEST(InfRegEntries, ValueLookups)
{
    ScratchFolder folder("val");
    std::string path = inffixture::WriteInf(folder, "v.inf",
                                            "[Install]\nAddReg = R\n"
                                            "[R]\n"
                                            "HKLM,Software\\Telvoric\\Drv,Level,0x10001,5\n"
                                            "HKLM,Software\\Telvoric\\Drv,Blob,1,01,02,ff\n"
                                            "HKLM,Software\\Telvoric\\Drv,NoFlags\n");
    CInf inf;
    ASSERT_TRUE(inf.Initialize(path.c_str(), FALSE));
    char szData[INF_FIELD_SIZE] = "";
    char szSubKey[INF_FIELD_SIZE] = "";
    // Part of the subkey is enough, and case is ignored for subkey and value name. The subkey
    // handed back is the full one, in upper case.
    EXPECT_TRUE(inf.FindAddRegValueBySubkey("Install", "telvoric\\drv", "LEVEL", szData, szSubKey));
    EXPECT_STREQ("5", szData);
    EXPECT_STREQ("SOFTWARE\\TELVORIC\\DRV", szSubKey);
    EXPECT_FALSE(inf.HasAddRegValueBySubkey("Install", "Telvoric\\Other", "Level", szData));

    BYTE abBlob[8] = {};
    // GetAddRegData takes the AddReg section R itself, not the install section that names it.
    // Flags 1 mean binary, so each data field is read as a hex byte and 01,02,ff fills the first
    // three bytes of the buffer.
    EXPECT_TRUE(inf.GetAddRegData("R", "Software\\Telvoric\\Drv", "Blob", abBlob, sizeof abBlob));
    EXPECT_EQ(0x01, abBlob[0]);
    EXPECT_EQ(0xFF, abBlob[2]);
    char szText[INF_FIELD_SIZE] = "";
    // A value flagged as a DWORD comes back as the text of its data field, "5", and not as four
    // binary bytes.
    EXPECT_TRUE(inf.GetAddRegData("R", "Software\\Telvoric\\Drv", "Level", reinterpret_cast<LPBYTE>(szText),
                                  sizeof szText));
    EXPECT_STREQ("5", szText);
    // The line names a value but stops before flags and data, so there is nothing to return.
    EXPECT_FALSE(inf.GetAddRegData("R", "Software\\Telvoric\\Drv", "NoFlags", reinterpret_cast<LPBYTE>(szText),
                                   sizeof szText));

    KStringList texts;
    // Whole lines are collected here without a look at their fields, so the NoFlags line, which
    // GetAddRegData turned down, counts as well.
    EXPECT_TRUE(inf.GetAddRegLineTexts("Install", &texts));
    EXPECT_EQ(3u, texts.GetCount());
}
