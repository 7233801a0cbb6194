// The device file lists of a pass, against the prefix's own folders: the INF, catalog, system,
// SysWOW64 and drivers folders (the native ones: a 32-bit program on 64-bit Windows deletes with
// redirection off), full paths, the folders of registered programs and every user profile.
#include "foundation/regops/CRegOps.h"

#include "tests/foundation/regops/RegOpsTestBed.h"
#include "testbed/FakeClock.h"
#include "testbed/FileLinks.h"
#include "testbed/PendingRenamesValue.h"
#include "testbed/RawRegistry.h"
#include "testbed/RunLog.h"
#include "testbed/TestBed.h"
#include "testbed/ToolStandIns.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <vector>

using regopstest::Flags;
using regopstest::ListRoot;

namespace {

// Checks which files the device lists of a pass delete and which they must leave. Each test places
// real files, some of them in the Windows folders, writes list entries through a ListRoot, calls
// Pass with a mode and then looks at what is left on disk. PlacedFiles and ScratchProfiles undo
// what a test adds outside its scratch folder, even when a check fails. Files and profile accounts
// must be in place before the pass, because it works on what it finds at that moment.
const char kProfileList[] = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList";
const char kAppPaths[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths";
const char kCatroot[] = "\\CATROOT\\{F750E6C3-38EE-11D1-85E5-00C04FC295EE}";

// A file the test places and checks, removed afterwards whatever happened.
class PlacedFiles {
public:
    // Files that the pass has already deleted merely make DeleteFileA fail. Folders that Place
    // created are not recorded and stay.
    ~PlacedFiles()
    {
        for (const std::string& path : m_paths)
            DeleteFileA(path.c_str());
    }
    // Creates the file (and its folders when missing).
    std::string Place(const std::string& folder, const std::string& name)
    {
        // The search starts at index 3, behind the "C:\" of the drive. For "C:\a\b" it finds the
        // backslash at 4 and creates "C:\a"; the call after the loop creates "C:\a\b". Folders
        // that exist already just make the call fail.
        for (size_t at = folder.find('\\', 3); at != std::string::npos; at = folder.find('\\', at + 1))
            CreateDirectoryA(folder.substr(0, at).c_str(), nullptr);
        CreateDirectoryA(folder.c_str(), nullptr);
        const std::string path = folder + "\\" + name;
        EXPECT_TRUE(testbed::WriteTextFile(path, "device file")) << path;
        // Recorded even after a failed write, as EXPECT_TRUE does not leave the method.
        m_paths.push_back(path);
        return path;
    }

private:
    std::vector<std::string> m_paths;
};

// A file name of letters, digits and dashes that no other test uses.
std::string UniqueFile(const std::string& hint, const std::string& extension)
{
    return testbed::UniqueName(hint) + extension;
}

// ProfileList accounts of the test's own, removed afterwards.
class ScratchProfiles {
public:
    // The parts of a real account's identifier are decimal numbers, so "7E2D" keeps these keys
    // apart from real accounts.
    ScratchProfiles() : m_prefix("S-1-5-21-7E2D-" + testbed::UniqueName("p") + "-") {}
    ~ScratchProfiles()
    {
        for (const std::string& key : m_keys)
            testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, key, 0);
    }
    // An account whose name sorts after the earlier ones, with this ProfileImagePath.
    void Add(const std::string& imagePath)
    {
        // Numbered from 1 by the accounts added so far; the tests add four at most, so single
        // digits keep the order.
        const std::string key = std::string(kProfileList) + "\\" + m_prefix + std::to_string(m_keys.size() + 1);
        // REG_EXPAND_SZ stores a token such as %SystemDrive% as written, which leaves the
        // expanding to the code under test.
        ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, key, 0, "ProfileImagePath", REG_EXPAND_SZ, imagePath));
        m_keys.push_back(key);
    }

private:
    std::string m_prefix;
    std::vector<std::string> m_keys;
};

} // namespace

TEST(RegOpsDeviceFiles, EachListDeletesInItsOwnFolderAndTheNativeSystemFolder)
{
    testbed::RealToolhelp toolhelp;
    const std::string windows = testbed::WindowsFolder();
    const std::string native = testbed::NativeSystemFolder();
    const std::string wow64 = windows + "\\SysWOW64";
    testbed::ScratchFolder scratch("devfiles");
    CreateDirectoryA((scratch / "a").c_str(), nullptr);
    PlacedFiles files;
    // Without this file the scratch folder would be empty once "a" has gone, and could be removed
    // along with it.
    files.Place(scratch.Path(), "keep.txt");   // the scratch folder itself is never emptied

    struct Row {
        const char* what;
        std::string path;
        bool deleted;
    };
    const std::string inf = UniqueFile("tlvr", ".inf");
    const std::string cat = UniqueFile("tlvr", ".cat");
    const std::string vxd = UniqueFile("tlvrv", ".dll");
    const std::string dll = UniqueFile("tlvrd", ".dll");
    const std::string sys = UniqueFile("tlvr", ".sys");
    const std::string full = UniqueFile("tlvr", ".txt");
    CreateDirectoryA((native + "\\CATROOT").c_str(), nullptr);
    // The VXDDLL name lies in both system folders and must go from both. The DLL and SYS names
    // have twins below SysWOW64 that must stay, which shows that those two lists reach the native
    // folder only.
    std::vector<Row> rows = {
        {"INF folder", files.Place(windows + "\\INF", inf), true},
        {"catalog folder", files.Place(native + kCatroot, cat), true},
        {"VXDDLL in the system folder", files.Place(native, vxd), true},
        {"VXDDLL in SysWOW64", files.Place(wow64, vxd), true},
        {"DLL in the system folder", files.Place(native, dll), true},
        {"DLL list leaves the SysWOW64 twin", files.Place(wow64, dll), false},
        {"SYS in the drivers folder", files.Place(native + "\\drivers", sys), true},
        {"SYS list leaves the SysWOW64 drivers twin", files.Place(wow64 + "\\drivers", sys), false},
        {"full path", files.Place(scratch / "a\\b", full), true},
    };
    ListRoot list;
    list.Set("Files\\INF", inf, "0x4");
    list.Set("Files\\CAT", cat, "0x4");
    list.Set("Files\\VXDDLL", vxd, "0x4");
    list.Set("Files\\DLL", dll, "0x4");
    list.Set("Files\\SYS", sys, "0x4");
    // The plain Files list takes a full path, while the lists above it take a bare name and supply
    // the folder.
    list.Set("Files", scratch / ("a\\b\\" + full), "0x4");

    list.Pass(0x004);

    for (const Row& row : rows)
        EXPECT_EQ(!testbed::FileExists(row.path), row.deleted) << row.what << ": " << row.path;
    // Deleting the file empties "a\b", and removing that empties "a"; the climb ends at the
    // scratch folder because of keep.txt.
    EXPECT_FALSE(testbed::FolderExists(scratch / "a")) << "a full-path entry takes its emptied folders along";
    EXPECT_TRUE(testbed::FileExists(scratch / "keep.txt"));
}

// Data that is no flags text makes an entry the object form, which applies at its list's default
// points: 0x4 for Files, 0x2 and 0x20 for PrevFiles. Flags replace the default, so "0x8" applies
// in mode 0x8, and "0x0" in Files does not apply in mode 0x4, where the object form would.
TEST(RegOpsDeviceFiles, FlagsAndDefaultsDecideWhichEntriesApply)
{
    testbed::RealToolhelp toolhelp;
    testbed::ScratchFolder scratch("devflags");
    PlacedFiles files;
    struct Row {
        const char* list;
        std::string name;
        std::string data;
        DWORD dwMode;
        bool deleted;
    } rows[] = {
        {"Files", "object.txt", "object form", 0x004, true},
        {"Files", "object8.txt", "object form", 0x008, false},
        {"Files", "flags8.txt", "0x8", 0x008, true},
        {"Files", "flags0.txt", "0x0", 0x004, false},
        {"PrevFiles", "prev2.txt", "object form", 0x002, true},
        {"PrevFiles", "prev20.txt", "object form", 0x020, true},
        {"PrevFiles", "prev4.txt", "object form", 0x004, false},
        {"PrevFiles", "prev100.txt", "0x100", 0x100, true},
    };
    for (const Row& row : rows) {
        // Placed anew for each row: a deletion may take the emptied scratch folder along, and
        // Place creates it again.
        const std::string path = files.Place(scratch.Path(), row.name);
        ListRoot list;
        list.Set(row.list, path, row.data);
        list.Pass(row.dwMode);
        EXPECT_EQ(!testbed::FileExists(path), row.deleted)
            << row.list << " " << row.name << " \"" << row.data << "\" in mode " << Flags(row.dwMode);
    }
}

TEST(RegOpsDeviceFiles, EveryUserEntryDeletesTheFileInEveryProfileMatchedOnABackslash)
{
    testbed::RealToolhelp toolhelp;
    testbed::ScratchFolder scratch("profiles");
    const std::string relative = "AppData\\Telvoric\\" + UniqueFile("user", ".dat");
    PlacedFiles files;
    // The part behind the last backslash is the bare file name, the same in all three profiles.
    const std::string bob = files.Place(scratch / "BOB\\AppData\\Telvoric", relative.substr(relative.rfind('\\') + 1));
    const std::string bobby = files.Place(scratch / "BOBBY\\AppData\\Telvoric", relative.substr(relative.rfind('\\') + 1));
    const std::string carol = files.Place(scratch / "CAROL\\AppData\\Telvoric", relative.substr(relative.rfind('\\') + 1));
    // Written with the token the system uses for profile folders; C:\TestScratch is on the system drive.
    const std::string scratchBelowDrive = scratch.Path().substr(2);
    ScratchProfiles profiles;
    profiles.Add(std::string(300, 'x'));   // too long to read: passed over
    // BOB comes before BOBBY on purpose. Compared as plain text, "...\BOB" also begins the listed
    // "...\BOBBY\AppData\..." and would leave "BY\AppData\..." as the part to look for in the
    // other profiles.
    profiles.Add("%SystemDrive%" + scratchBelowDrive + "\\BOB");
    // The trailing backslash must make no difference to the match.
    profiles.Add(scratch / "BOBBY\\");
    profiles.Add(scratch / "CAROL");
    ListRoot list;
    // 0x8004 is 0x8000, the every-user flag, together with the point 0x4.
    list.Set("Files", bobby, Flags(0x8004));

    list.Pass(0x004);

    EXPECT_FALSE(testbed::FileExists(bobby)) << "the listed file";
    EXPECT_FALSE(testbed::FileExists(bob)) << "a profile whose folder is the start of the listed one's name";
    EXPECT_FALSE(testbed::FileExists(carol));
}

// Each user may make any folder in their profile a link, or hold their copy open: the elevated pass
// then deletes nothing through the link, takes no ownership and leaves nothing for the next restart.
TEST(RegOpsDeviceFiles, EveryUserDeletesGoNeitherThroughALinkNorByForceNorAtTheNextRestart)
{
    testbed::RealToolhelp toolhelp;
    testbed::ScratchFolder scratch("linkprofiles");
    testbed::ScratchFolder victim("victim");
    const std::string name = UniqueFile("user", ".dat");
    PlacedFiles files;
    const std::string listed = files.Place(scratch / "ANN\\AppData\\Telvoric", name);
    const std::string held = files.Place(scratch / "CAROL\\AppData\\Telvoric", name);
    // Made by hand, not by Place, which would create a real Telvoric folder where the link has to
    // go.
    ASSERT_TRUE(CreateDirectoryA((scratch / "BEN").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA((scratch / "BEN\\AppData").c_str(), nullptr));
    ASSERT_TRUE(testbed::WriteTextFile(victim / name, "the victim's"));
    ASSERT_TRUE(testbed::MakeLink(scratch / "BEN\\AppData\\Telvoric", victim.Path()));
    // Sharing for reading only, without FILE_SHARE_DELETE, makes a deletion fail for as long as
    // this handle is open.
    HANDLE hHeld = CreateFileA(held.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(hHeld, INVALID_HANDLE_VALUE);
    ScratchProfiles profiles;
    profiles.Add(scratch / "ANN");
    profiles.Add(scratch / "BEN");
    profiles.Add(scratch / "CAROL");
    ListRoot list;
    list.Set("Files", listed, Flags(0x8004));
    testbed::ScopedRunLog log;

    list.Pass(0x004);
    // Closed only after the pass, so that the file was in use throughout; the clean-up can delete
    // it from here on.
    CloseHandle(hHeld);

    EXPECT_FALSE(testbed::FileExists(listed));
    EXPECT_FALSE(testbed::FolderExists(scratch / "ANN\\AppData")) << "the folders it emptied";
    // ANN is empty by now as well, but the removal of emptied folders has to stop below the
    // profile folder.
    EXPECT_TRUE(testbed::FolderExists(scratch / "ANN")) << "the profile folder itself stays";
    EXPECT_TRUE(testbed::FileExists(victim / name)) << "never through a link";
    // The listed part of the path is logged in capitals.
    std::string linkLine = "A LINK AT " + scratch / "BEN\\AppData\\Telvoric" + ",";
    // Both sides are put in capitals, since only a part of the logged path is.
    std::transform(linkLine.begin(), linkLine.end(), linkLine.begin(), ::toupper);
    const std::vector<std::string> texts = log.Texts();
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [&](std::string text) {
        std::transform(text.begin(), text.end(), text.begin(), ::toupper);
        return text.find(linkLine) != std::string::npos;
    }));
    EXPECT_TRUE(testbed::FileExists(held)) << "a file in use stays";
    // The pending renames are searched as raw bytes of wide characters, so the name is widened and
    // its bytes are compared. The bare name covers the copies in all the profiles.
    const std::wstring wideName(name.begin(), name.end());
    EXPECT_EQ(testbed::GetPendingRenames().find(
                  std::string(reinterpret_cast<const char*>(wideName.c_str()), wideName.size() * sizeof(wchar_t))),
              std::string::npos) << "nothing is left for the next restart";
    // Removes the link itself before the scratch folders are cleaned up, so that it no longer
    // leads from one to the other.
    EXPECT_TRUE(testbed::RemoveLink(scratch / "BEN\\AppData\\Telvoric"));
}

// The counterpart of the every-user tests: the same file name in two listed profiles, but an entry
// without 0x8000, so BEN's copy has to stay.
TEST(RegOpsDeviceFiles, WithoutTheEveryUserFlagOnlyTheListedFileGoes)
{
    testbed::RealToolhelp toolhelp;
    testbed::ScratchFolder scratch("oneuser");
    const std::string name = UniqueFile("user", ".dat");
    PlacedFiles files;
    const std::string mine = files.Place(scratch / "ANN", name);
    const std::string other = files.Place(scratch / "BEN", name);
    ScratchProfiles profiles;
    profiles.Add(scratch / "ANN");
    profiles.Add(scratch / "BEN");
    ListRoot list;
    list.Set("Files", mine, "0x4");

    list.Pass(0x004);

    EXPECT_FALSE(testbed::FileExists(mine));
    EXPECT_TRUE(testbed::FileExists(other));
}

TEST(RegOpsDeviceFiles, AppPathsEntriesDeleteInTheRegisteredProgramsFolder)
{
    testbed::RealToolhelp toolhelp;
    testbed::ScratchFolder scratch("apppaths");
    testbed::ScratchRegKey program(0, HKEY_LOCAL_MACHINE, kAppPaths);
    testbed::ScratchRegKey overlong(0, HKEY_LOCAL_MACHINE, kAppPaths);
    ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, program.SubKey(), 0, "Path", REG_SZ, scratch / "app"));
    // A folder text longer than the read allows is no folder at all.
    const std::string longFolder = scratch / ("long\\" + std::string(270, 'f'));
    ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, overlong.SubKey(), 0, "Path", REG_SZ, longFolder));
    PlacedFiles files;
    const std::string objectForm = files.Place(scratch / "app", "a.dll");
    const std::string flagsZero = files.Place(scratch / "app", "b.dll");
    const std::string otherPoint = files.Place(scratch / "app", "c.dll");
    // An entry names the program by the last part of its App Paths key, so the scratch key's own
    // name is cut out here.
    const std::string programName = program.SubKey().substr(program.SubKey().rfind('\\') + 1);
    const std::string overlongName = overlong.SubKey().substr(overlong.SubKey().rfind('\\') + 1);
    ListRoot list;
    list.Set("Files\\AppPaths\\" + programName, "a.dll", "object form");
    list.Set("Files\\AppPaths\\" + programName, "b.dll", "0x0");
    // Bit 0x2 is not in the mode 0x8 used below. The "0x0" entry above does apply there: in this
    // list, unlike in Files, flags of zero fall back on the default point.
    list.Set("Files\\AppPaths\\" + programName, "c.dll", "0x2");
    list.Set("Files\\AppPaths\\" + overlongName, "a.dll", "object form");

    list.Pass(0x008);

    EXPECT_FALSE(testbed::FileExists(objectForm)) << "object form: the list's default";
    EXPECT_FALSE(testbed::FileExists(flagsZero)) << "flags form with 0: the list's default";
    EXPECT_TRUE(testbed::FileExists(otherPoint));
}

// A token counts in any letter case, but only at the start and with its closing percent sign:
// "%SystemDriveX" and a token in the middle of a path stay as they are.
TEST(RegOpsProfiles, SystemRootAndSystemDriveTokensAreExpandedOnlyAtTheStart)
{
    const std::string windows = testbed::WindowsFolder();
    const std::string drive = testbed::WindowsFolder().substr(0, 2);
    struct Row {
        const char* in;
        std::string out;
    } rows[] = {
        {"%SystemDrive%\\Users\\Bob", drive + "\\Users\\Bob"},
        {"%SYSTEMROOT%\\ServiceProfiles\\LocalService", windows + "\\ServiceProfiles\\LocalService"},
        {"%systemroot%", windows},
        {"C:\\Users\\%SystemDrive%\\Bob", "C:\\Users\\%SystemDrive%\\Bob"},
        {"%SystemDriveX", "%SystemDriveX"},
        {"", ""},
    };
    for (const Row& row : rows) {
        // The function changes its argument in place, so each row works on a copy.
        CString csPath = row.in;
        ExpandSystemRootPath(csPath);
        EXPECT_STREQ(csPath.GetString(), row.out.c_str()) << "row \"" << row.in << "\"";
    }
}
