// The Add/Remove deleters remove only this program's entries: the one named by the device ID, one
// whose recorded device lists or "-I" switch hold the device as a whole element, one whose command
// starts the given program; the uninstaller folder goes only when it is a program folder of ours.
#include "foundation/registry/RegistryViews.h"
#include "testbed/ProgramFilesStandIn.h"
#include "testbed/RawRegistry.h"
#include "testbed/RunLog.h"
#include "testbed/TestBed.h"
#include "uninstall/run/CUninstall.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// Plants entries under the Uninstall key and checks which of them CUninstall's two deleters take
// away. An EntryBed writes the entries, replacing "@" with its own tag, and clears up what is left
// when it goes out of scope. Each test calls a deleter, then compares both its return value and
// the presence of the key with what is expected. One deleter looks for a device ID, the other for
// the program path in the uninstall command.
const std::string kRoot = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

// Entries of the test's own under the Add/Remove root (the view the program's entries live in),
// deleted with the object.
class EntryBed {
public:
    EntryBed() : m_tag(testbed::UniqueName("AR")) {}
    ~EntryBed()
    {
        // The same view as in Entry is needed here, or the keys would be looked for in another
        // registry tree.
        for (const std::string& key : m_keys)
            testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, kRoot + key, GetProgramOwnView());
    }
    std::string Tag() const { return m_tag; }
    // "@" in the key name and the values becomes the tag.
    void Entry(std::string key, const std::map<std::string, std::string>& values)
    {
        key = WithTag(key);
        // Noted before the key is created, so an entry that was only partly written is still
        // cleaned up.
        m_keys.push_back(key);
        testbed::RawCreateKey(HKEY_LOCAL_MACHINE, kRoot + key, GetProgramOwnView());
        for (const auto& value : values)
            testbed::RawSetValue(HKEY_LOCAL_MACHINE, kRoot + key, GetProgramOwnView(), value.first, REG_SZ,
                                 WithTag(value.second));
    }
    bool Exists(const std::string& key) const
    {
        return testbed::RawKeyExists(HKEY_LOCAL_MACHINE, kRoot + WithTag(key), GetProgramOwnView());
    }
    std::string WithTag(std::string text) const
    {
        // Each search starts again from the beginning, so the tag itself must not contain "@", or
        // the loop would not end. With a tag of AR7, "DEV_@2" becomes "DEV_AR72", which begins
        // with the ID "DEV_AR7" and so makes a good look-alike.
        for (size_t pos = text.find('@'); pos != std::string::npos; pos = text.find('@'))
            text.replace(pos, 1, m_tag);
        return text;
    }

private:
    std::string m_tag;
    std::vector<std::string> m_keys;
};

struct EntryRow {
    const char* pszName;
    std::map<std::string, std::string> values;
    // Serves both as the expected return value and as the expected absence of the key.
    bool bDeleted;
};

TEST(UninstallAddRemoveEntries, OnlyTheDevicesOwnEntriesGo)
{
    testbed::ScopedRunLog log;
    SETUP_PARMS sp;
    CUninstall uninstall(&sp);
    // The device is DEV_@; every look-alike holds it only as part of a longer element, or names it
    // in a text that is no device list.
    const EntryRow rows[] = {
        {"DEV_@", {{"DisplayName", "Telvoric device"}}, true},
        {"Listed@", {{"InstallDeviceId", "ROOT\\OTHER_@,ROOT\\DEV_@,"}}, true},
        {"PreListed@", {{"PreinstallDeviceId", "DEV_@,"}}, true},
        {"Switch@", {{"UninstallString", "\"C:\\Nowhere@\\Setup.exe\" -U -IROOT\\DEV_@,ROOT\\X_@"}}, true},
        {"DEV_@2", {{"InstallDeviceId", "ROOT\\DEV_@2,"}, {"DisplayName", "Telvoric device"}}, false},
        {"Longer@", {{"InstallDeviceId", "ROOT\\DEV_@&SUBSYS_1,"}}, false},
        {"Media@", {{"DisplayName", "MEDIA player DEV_@"}, {"UninstallString", "C:\\P@\\DEV_@\\un.exe"}}, false},
        {"Path@", {{"UninstallString", "\"C:\\Nowhere@\\Setup.exe\" -U -IROOT\\DEV_@2 -LDEV_@"}}, false},
    };
    for (const EntryRow& row : rows) {
        // A new bed for each row means a single planted entry at a time, so the result belongs to
        // that row alone.
        EntryBed bed;
        bed.Entry(row.pszName, row.values);
        // The ID must come from the same bed as the entry, because each bed has its own tag.
        CString csID = bed.WithTag("DEV_@").c_str();
        // This text also occurs in the display name of the "Media@" row, which must survive: a
        // matching description does not select an entry.
        CString csDesc = "MEDIA";
        EXPECT_EQ(uninstall.DeleteAddRemoveEntryAndUninstaller(csID, csDesc), row.bDeleted ? TRUE : FALSE) << row.pszName;
        EXPECT_EQ(bed.Exists(row.pszName), !row.bDeleted) << row.pszName;
    }
}

TEST(UninstallAddRemoveEntries, UninstallerFolderGoesOnlyInsideProgramFiles)
{
    testbed::ScopedRunLog log;
    testbed::ScratchFolder programFiles("pf");
    // Declared after the folder it points to, so it is destroyed first, while that folder still
    // exists.
    testbed::ScratchProgramFiles standIn(programFiles.Path());
    testbed::ScratchFolder outside("out");
    const std::string ours = programFiles / "Telvoric\\Un";
    // CreateDirectoryA makes one level only, so the parent has to come first.
    ASSERT_TRUE(CreateDirectoryA((programFiles / "Telvoric").c_str(), NULL));
    ASSERT_TRUE(CreateDirectoryA(ours.c_str(), NULL));
    ASSERT_TRUE(testbed::WriteTextFile(ours + "\\Setup.exe", "x"));
    ASSERT_TRUE(testbed::WriteTextFile(outside / "Setup.exe", "x"));
    SETUP_PARMS sp;
    CUninstall uninstall(&sp);

    EntryBed bed;
    bed.Entry("A@", {{"UninstallString", "\"" + ours + "\\Setup.exe\" -U -IDEV_@"}});
    // This ID merely extends the first one. The first call must leave the entry alone, which the
    // second call proves by still finding it.
    bed.Entry("B@", {{"UninstallString", "\"" + outside.Path() + "\\Setup.exe\" -U -IDEV_@2"}});
    CString csDesc = "MEDIA";
    CString csOurs = bed.WithTag("DEV_@").c_str();
    EXPECT_TRUE(uninstall.DeleteAddRemoveEntryAndUninstaller(csOurs, csDesc));
    EXPECT_FALSE(bed.Exists("A@"));
    EXPECT_FALSE(testbed::FolderExists(ours));
    CString csOther = bed.WithTag("DEV_@2").c_str();
    // TRUE although the folder stays: the result tells of the entry, not of the folder.
    EXPECT_TRUE(uninstall.DeleteAddRemoveEntryAndUninstaller(csOther, csDesc));
    EXPECT_FALSE(bed.Exists("B@"));
    EXPECT_TRUE(testbed::FileExists(outside / "Setup.exe"));
    EXPECT_TRUE(log.Contains("the uninstaller folder is no program folder of ours, kept"));
}

// The text may be the program or its folder, with or without a closing backslash, and letter case
// does not count. "C:\T@" must not match "C:\T@x\Setup.exe", and a path that appears only behind a
// later switch is not the command's program. None of these files is created, so matching works on
// the command text.
TEST(UninstallAddRemoveEntries, CommandMatchesOnlyAsAWholePath)
{
    testbed::ScopedRunLog log;
    SETUP_PARMS sp;
    CUninstall uninstall(&sp);
    struct Row {
        const char* pszCommand;
        const char* pszText;
        bool bDeleted;
    } rows[] = {
        {"\"C:\\T@\\Setup.exe\" -U -IX", "C:\\T@\\SETUP.EXE", true},
        {"C:\\T@\\Setup.exe -U", "c:\\t@\\setup.exe", true},
        {"\"C:\\T@\\Setup.exe\" -U", "C:\\T@", true},
        {"\"C:\\T@\\Setup.exe\" -U", "C:\\T@\\", true},
        {"\"C:\\T@x\\Setup.exe\" -U", "C:\\T@", false},
        {"\"C:\\T@\\Setup.exe2.exe\" -U", "C:\\T@\\Setup.exe", false},
        {"\"C:\\Other\\Setup.exe\" -U -PC:\\T@\\Setup.exe", "C:\\T@\\Setup.exe", false},
    };
    for (const Row& row : rows) {
        EntryBed bed;
        bed.Entry("E@", {{"UninstallString", row.pszCommand}});
        // The tagged string is a temporary that lives until the end of the full expression, so its
        // pointer stays valid throughout the call.
        EXPECT_EQ(uninstall.DeleteAddRemoveEntryByUninstallString(bed.WithTag(row.pszText).c_str()),
                  row.bDeleted ? TRUE : FALSE)
            << row.pszCommand << " / " << row.pszText;
        EXPECT_EQ(bed.Exists("E@"), !row.bDeleted) << row.pszCommand << " / " << row.pszText;
    }
}

} // namespace
