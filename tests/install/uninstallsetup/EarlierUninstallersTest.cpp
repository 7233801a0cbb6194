// Earlier Add/Remove entries: the InstallShield-mode deletions, the pre-install entries of devices
// installed for real, and the tagging of entries whose uninstaller is a copy of this program.
// Effects are read back from the registry; the entries carry names no other test uses.
#include "tests/install/engine/EngineFixture.h"

#include "foundation/registry/RegistryViews.h"
#include "foundation/setup/UninstallerRecords.h"
#include "install/uninstallsetup/EarlierEntryTexts.h"
#include "testbed/RawRegistry.h"
#include "testbed/RunLog.h"
#include "testbed/SharedStateLock.h"
#include "testbed/TestBed.h"
#include "testbed/TestPrograms.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using installtest::EngineFixture;
using installtest::SampleDevice;

const std::string kRoot = std::string(UNINSTALL_ENTRIES_ROOT) + "\\";

// Add/Remove entries of a test in one view, deleted when the object goes.
class EarlierEntries {
public:
    // The unique tag is made once per object and starts every entry name, so the same hint can be
    // used in each row and test without meeting another's key.
    explicit EarlierEntries(REGSAM view) : m_view(view), m_tag(testbed::UniqueName("ERL")) {}
    // Runs on a failed ASSERT as well. Deleting an entry that the tested code has already removed
    // is part of the normal course.
    ~EarlierEntries()
    {
        for (const std::string& name : m_names)
            testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, kRoot + name, m_view);
    }
    std::string Name(const std::string& hint) const { return m_tag + hint; }
    void Add(const std::string& hint, const std::map<std::string, std::string>& values)
    {
        // The name is noted before the key is made, so an entry written only in part is still
        // deleted.
        m_names.push_back(Name(hint));
        testbed::RawCreateKey(HKEY_LOCAL_MACHINE, kRoot + Name(hint), m_view);
        for (const auto& value : values)
            testbed::RawSetValue(HKEY_LOCAL_MACHINE, kRoot + Name(hint), m_view, value.first, REG_SZ, value.second);
    }
    bool Exists(const std::string& hint) const { return testbed::RawKeyExists(HKEY_LOCAL_MACHINE, kRoot + Name(hint), m_view); }
    std::string Value(const std::string& hint, const std::string& name) const
    {
        std::string text;
        // An absent value reads as "(none)", which keeps it apart from a value that is present but
        // empty.
        return testbed::RawGetString(HKEY_LOCAL_MACHINE, kRoot + Name(hint), m_view, name, text) ? text : "(none)";
    }

private:
    REGSAM m_view;
    std::string m_tag;
    std::vector<std::string> m_names;
};

// The tag ends up in the sample's device ID and description; the tests' literal texts, such as
// "DEV_A1" and "Telvoric Audio B2", depend on that.
_DEVICE_DATA DeviceOf(const std::string& tag, DWORD dwStatus)
{
    _DEVICE_DATA d = SampleDevice(tag);
    d.SetupStatus = dwStatus;
    return d;
}

// For a row with bSplit false the program and argument texts are not compared, so their empty
// strings are only fillers.
struct SplitRow {
    const char* pszCommand;
    bool bSplit;
    const char* pszProgram;
    const char* pszArgs;
};

TEST(EarlierEntryTexts, CommandsSplitAfterTheFirstProgramExtensionWithoutQuotes)
{
    // The program comes back in upper case without quotes. The third row holds ".exe" twice: the
    // one in "Tlvr.exed" is followed by another letter and does not end the program, so the split
    // falls after "Setup.exe". A batch file or an empty command is no program at all.
    const SplitRow rows[] = {
        {"\"C:\\Program Files\\Tlvr\\Setup.exe\" -U -IHDAUDIO\\X", true, "C:\\PROGRAM FILES\\TLVR\\SETUP.EXE", "-U -IHDAUDIO\\X"},
        {"C:\\Tlvr\\setup.exe", true, "C:\\TLVR\\SETUP.EXE", ""},
        {"C:\\Tlvr.exed\\Setup.exe -G", true, "C:\\TLVR.EXED\\SETUP.EXE", "-G"},
        {"C:\\Tlvr\\Setup.bat -U", false, "", ""},
        {"", false, "", ""},
    };
    for (const SplitRow& row : rows) {
        CString csProgram;
        CString csArgs;
        // The result is turned into a plain bool first, so any nonzero value counts as a split.
        EXPECT_EQ(SplitEarlierCommand(row.pszCommand, csProgram, csArgs) ? true : false, row.bSplit) << row.pszCommand;
        if (row.bSplit) {
            EXPECT_STREQ(csProgram.GetString(), row.pszProgram) << row.pszCommand;
            EXPECT_STREQ(csArgs.GetString(), row.pszArgs) << row.pszCommand;
        }
    }
}

TEST(EarlierEntryTexts, OnlyAnEntryBelowTheUninstallKeyCounts)
{
    // An entry is exactly one level below the Uninstall key. Case does not matter and a closing
    // backslash is accepted, but the key itself is refused with or without one, and so is a subkey
    // of an entry. A caller that deletes by this answer would otherwise take every entry on the
    // machine.
    EXPECT_TRUE(IsAddRemoveEntryKey((kRoot + "TlvrAudio").c_str()));
    EXPECT_TRUE(IsAddRemoveEntryKey("software\\microsoft\\windows\\currentversion\\uninstall\\TlvrAudio\\"));
    EXPECT_FALSE(IsAddRemoveEntryKey(UNINSTALL_ENTRIES_ROOT));
    EXPECT_FALSE(IsAddRemoveEntryKey(kRoot.c_str()));
    EXPECT_FALSE(IsAddRemoveEntryKey((kRoot + "TlvrAudio\\Sub").c_str()));
    EXPECT_FALSE(IsAddRemoveEntryKey("SOFTWARE\\Telvoric\\Uninstall\\TlvrAudio"));
}

// The IDs are the value stored in the entry; the status is that of the one device in the list,
// which is A1 in every row.
struct PreInstallRow {
    const char* pszCase;
    const char* pszIds;
    DWORD dwStatus;
    bool bDeleted;
};

TEST(CleanUpPreviousPreInstall, AnEntryGoesWhenADeviceItNamesWasInstalledOverAnEarlierDriver)
{
    // The stored text is a comma-separated list whose last comma may be missing. An ID matches in
    // any case and without its bus, but only as a whole: "DEV_A1&SUBSYS_1" begins with the
    // device's ID and still does not count. The third row has the right ID and differs only in the
    // status, so the status alone keeps its entry.
    const PreInstallRow rows[] = {
        {"one of two devices", "HDAUDIO\\FUNC_01&VEN_7E2D&DEV_B2,HDAUDIO\\FUNC_01&VEN_7E2D&DEV_A1,", DEVICE_INSTALLED_BY_RUN, true},
        {"without its bus", "func_01&ven_7e2d&dev_a1", DEVICE_INSTALLED_BY_RUN, true},
        {"a fresh install", "HDAUDIO\\FUNC_01&VEN_7E2D&DEV_A1,", DEVICE_NEW_INSTALLED, false},
        {"a longer ID", "HDAUDIO\\FUNC_01&VEN_7E2D&DEV_A1&SUBSYS_1,", DEVICE_INSTALLED_BY_RUN, false},
        {"another device", "HDAUDIO\\FUNC_01&VEN_7E2D&DEV_B2,", DEVICE_INSTALLED_BY_RUN, false},
    };
    for (const PreInstallRow& row : rows) {
        EarlierEntries entries(GetAddRemoveEntriesView());
        entries.Add("Pre", {{ENTRY_PREINSTALL_DEVICE_ID, row.pszIds}, {ENTRY_DISPLAY_NAME, "Telvoric Audio"}});
        // It has the same display name but no pre-install ID, so it must outlive every row,
        // including those that delete the other entry.
        entries.Add("Plain", {{ENTRY_DISPLAY_NAME, "Telvoric Audio"}});
        EngineFixture f;
        f.install.m_kDeviceDataList.AddTail(DeviceOf("A1", row.dwStatus));
        f.install.CleanUpPreviousPreInstall();
        EXPECT_EQ(entries.Exists("Pre"), !row.bDeleted) << row.pszCase;
        EXPECT_TRUE(entries.Exists("Plain")) << row.pszCase;
    }
}

// Own meets every condition, and each of the other three entries misses exactly one: the program
// is foreign, the entry has IDs already, or its display name belongs to no listed device.
TEST(SetupAlternateUninstallerFileCase4, OnlyAnUntaggedEntryOfADeviceNameThatRunsACopyOfThisProgramIsTagged)
{
    testbed::ScratchFolder scratch("case4");
    const std::string own = scratch / "Own\\Setup.exe";
    const std::string foreign = scratch / "Foreign\\Setup.exe";
    ASSERT_TRUE(testbed::CopyTestProgram("OwnRecorder7.exe", own));
    ASSERT_TRUE(testbed::CopyTestProgram("RecorderForeign.exe", foreign));
    EarlierEntries entries(GetSystemSettingsView());
    // The upper-case name shows that the display name is compared with the description regardless
    // of case.
    entries.Add("Own", {{ENTRY_DISPLAY_NAME, "TELVORIC AUDIO B2"}, {ENTRY_UNINSTALL_STRING, "\"" + own + "\" -U -IX"}});
    entries.Add("Foreign", {{ENTRY_DISPLAY_NAME, "Telvoric Audio B2"}, {ENTRY_UNINSTALL_STRING, "\"" + foreign + "\" -U"}});
    // Its program is the own one, so only the IDs already stored keep it from being written; the
    // old text must stay as it is.
    entries.Add("Tagged", {{ENTRY_DISPLAY_NAME, "Telvoric Audio B2"},
                           {ENTRY_UNINSTALL_STRING, "\"" + own + "\""},
                           {ENTRY_INSTALL_DEVICE_ID, "EARLIER,"}});
    entries.Add("Other", {{ENTRY_DISPLAY_NAME, "Telvoric Audio C3"}, {ENTRY_UNINSTALL_STRING, "\"" + own + "\""}});
    EngineFixture f;
    f.install.m_kAllPosDeviceDataList.AddTail(DeviceOf("A1", DEVICE_NEW_INSTALL));
    // Not present: a supported device's description is enough.
    f.install.m_kAllPosDeviceDataList.AddTail(DeviceOf("B2", DEVICE_FRESH_PREINSTALL));

    EXPECT_TRUE(f.install.SetupAlternateUninstallerFileCase4());

    // The display name matches B2 alone, yet the tag names all listed devices, in list order and
    // each followed by a comma.
    EXPECT_EQ(entries.Value("Own", ENTRY_INSTALL_DEVICE_ID),
              "HDAUDIO\\FUNC_01&VEN_7E2D&DEV_A1,HDAUDIO\\FUNC_01&VEN_7E2D&DEV_B2,");
    EXPECT_EQ(entries.Value("Foreign", ENTRY_INSTALL_DEVICE_ID), "(none)");
    EXPECT_EQ(entries.Value("Tagged", ENTRY_INSTALL_DEVICE_ID), "EARLIER,");
    EXPECT_EQ(entries.Value("Other", ENTRY_INSTALL_DEVICE_ID), "(none)");
}

// A driver INF whose install section registers HKLM Add/Remove lines for the device.
std::string AddRemoveInf(const std::vector<std::string>& keys)
{
    // The model line carries the ID of DeviceOf("A1"), which ties the INF to the test's device.
    // The INF is only written to disk and not installed; the entries it names are made separately
    // through EarlierEntries.
    std::string text = "[Version]\r\nSignature=\"$WINDOWS NT$\"\r\nClass=MEDIA\r\n\r\n[Manufacturer]\r\n"
                       "%Mfg%=Models\r\n\r\n[Models]\r\n%Dev%=Inst,HDAUDIO\\FUNC_01&VEN_7E2D&DEV_A1\r\n\r\n"
                       "[Inst]\r\nAddReg=Inst.AddReg\r\n\r\n[Inst.AddReg]\r\n";
    // The lines follow the order of the keys passed in, and the test relies on this where only the
    // first existing entry may go.
    for (const std::string& key : keys)
        text += "HKLM,\"" + key + "\",UninstallString,,\"C:\\Tlvr\\Setup.exe -U -IX\"\r\n";
    return text + "\r\n[Strings]\r\nMfg=\"Telvoric\"\r\nDev=\"Telvoric Audio A1\"\r\n";
}

// Two sources name entries to delete: the INF the device was installed from, and an earlier INF in
// the Windows INF folder that lists the same device. They follow different rules, so each has
// entries of its own here.
TEST(SetupForISUninstall, TheDevicesOwnEntryAndThoseOfEarlierINFsGoButNeverTheUninstallKey)
{
    // The test puts a file into the Windows INF folder, which other tests share. Declared first,
    // the lock is released last, after the other objects have been destroyed.
    testbed::SharedStateLock infLock("InfFolder");
    testbed::ScratchFolder scratch("isu");
    EarlierEntries entries(GetAddRemoveEntriesView());
    entries.Add("Mine", {{ENTRY_DISPLAY_NAME, "Telvoric Audio"}});
    entries.Add("Mine2", {{ENTRY_DISPLAY_NAME, "Telvoric Audio"}});
    // The command equals the one AddRemoveInf writes, so the entry and the earlier INF agree on
    // the uninstaller.
    entries.Add("Earlier", {{ENTRY_DISPLAY_NAME, "Tlvr Audio"}, {ENTRY_UNINSTALL_STRING, "C:\\Tlvr\\Setup.exe -U -IX"}});
    entries.Add("Bystander", {{ENTRY_DISPLAY_NAME, "Another product"}});
    const std::string packageInf = scratch / "tlvr.inf";
    // "Mine" must be named before "Mine2": both exist, and the checks expect the first to go and
    // the second to stay.
    testbed::WriteTextFile(packageInf, AddRemoveInf({kRoot + entries.Name("Mine"), kRoot + entries.Name("Mine2")}));
    const std::string oemInf = testbed::WindowsFolder() + "\\INF\\oem9411.inf";
    // The second line names the Uninstall key itself. Deleting that tree would remove the entries
    // of every program, so it has to be refused.
    testbed::WriteTextFile(oemInf, AddRemoveInf({kRoot + entries.Name("Earlier"), UNINSTALL_ENTRIES_ROOT}));
    testbed::ScopedRunLog log;
    EngineFixture f;
    _DEVICE_DATA d = DeviceOf("A1", DEVICE_NEW_INSTALLED);
    // The device's record leads to its own INF through this path.
    d.csEnumFileName = packageInf.c_str();
    f.install.m_kDeviceDataList.AddTail(d);

    f.install.SetupForISUninstall();
    // The INF is taken out of the shared folder before the checks, so it is gone whatever they
    // find.
    DeleteFileA(oemInf.c_str());

    // The device's own INF: its first existing entry only; the earlier INF: every one it names.
    EXPECT_FALSE(entries.Exists("Mine"));
    EXPECT_TRUE(entries.Exists("Mine2"));
    EXPECT_FALSE(entries.Exists("Earlier"));
    EXPECT_TRUE(entries.Exists("Bystander"));
    // The message shows that the key was passed over on purpose, which the surviving entries alone
    // would not tell from a deletion that failed.
    EXPECT_TRUE(log.Contains("not an entry below the Uninstall key, left alone"));
}

} // namespace
