// CFileUtils::DeleteUninstallerFolders against the real HKLM "Software\ISDel" record and real
// folders below Program Files; only folders that the rule allows may go.
#include "foundation/files/CFileUtils.h"

#include "testbed/RawRegistry.h"
#include "testbed/RunLog.h"
#include "testbed/SharedStateLock.h"
#include "testbed/TestBed.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Plants uninstall commands in the registry and small folder trees on disk, calls
// DeleteUninstallerFolders once per set-up and checks what is left. Two inputs decide the outcome:
// the recorded commands, each leading to the folder of its program, and the argument, whose parent
// folder is called the root here. The first test covers the records and the second the root, with
// no records at all. Both work on real system folders, so they hold a shared lock, use folders
// with unique names and note beforehand whether the maker's folder was already there.
const char kISDelKey[] = "Software\\ISDel";
const char kCurrentVersionKey[] = "Software\\Microsoft\\Windows\\CurrentVersion";

// Asks for the 64-bit view, so a 32-bit test program also gets the 64-bit folders. The result is
// empty when the value is missing, and a path built on that would start at the root of the current
// drive.
std::string ReadSystemFolder(const char* pszValue)
{
    std::string text;
    testbed::RawGetString(HKEY_LOCAL_MACHINE, kCurrentVersionKey, KEY_WOW64_64KEY, pszValue, text);
    return text;
}

// A failed ASSERT in this and the next two helpers ends only the helper; the test that called it
// goes on.
void MakeFile(const std::string& path) { ASSERT_TRUE(testbed::WriteTextFile(path, "x")) << path; }

// Creates every missing level of a folder.
void MakeFolders(const std::string& path)
{
    // Starts at index 3 to step over "C:\". For C:\a\b it finds the backslash at 4 and makes C:\a,
    // then finds none and makes the whole path. The break must come before the step, since npos +
    // 1 wraps to 0 and would start again. Levels that exist already just fail to be made; the
    // final check decides.
    for (size_t pos = path.find('\\', 3); ; pos = path.find('\\', pos + 1)) {
        CreateDirectoryA(path.substr(0, pos).c_str(), nullptr);
        if (pos == std::string::npos)
            break;
    }
    ASSERT_TRUE(testbed::FolderExists(path)) << path;
}

// Stores the command text as given; the tests use quoted and unquoted paths, with and without
// switches.
void RecordUninstaller(const std::string& name, const std::string& command)
{
    ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, kISDelKey, KEY_WOW64_64KEY, name, REG_SZ, command));
}

// A folder of the test's own below a system folder, removed with everything in it at the end.
class OwnFolder {
public:
    // Chooses the path only; the folder appears when MakeFolders is called for something below it.
    explicit OwnFolder(const std::string& parent) : m_path(parent + "\\" + testbed::UniqueName("TelvoricTest")) {}
    ~OwnFolder() { testbed::RemoveTree(m_path); }
    const std::string& Path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "\\" + name; }

private:
    std::string m_path;
};

} // namespace

TEST(DeleteUninstallerFolders, DeletesRecordedFoldersBelowProgramFilesAndNothingElse)
{
    testbed::SharedStateLock lock("ISDel");
    testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, kISDelKey, KEY_WOW64_64KEY);
    const std::string programFiles = ReadSystemFolder("ProgramFilesDir");
    const std::string commonFiles = ReadSystemFolder("CommonFilesDir");
    ASSERT_FALSE(programFiles.empty());
    ASSERT_FALSE(commonFiles.empty());
    OwnFolder base(programFiles);
    OwnFolder shared(commonFiles);
    testbed::ScratchFolder outside("isdel");

    // Keep is the root of the later call, and the file in it is what must hold it in place.
    MakeFolders(base / "Keep");
    MakeFile(base / "Keep\\other.txt");
    MakeFolders(base / "AppA\\Uninst");
    MakeFile(base / "AppA\\Uninst\\uninst.exe");
    MakeFile(base / "AppA\\readme.txt");
    // AppB holds nothing but Sub, so it is empty once Sub goes, while AppA keeps its readme.txt.
    MakeFolders(base / "AppB\\Sub");
    MakeFile(base / "AppB\\Sub\\remove.exe");
    MakeFolders(shared / "Driver");
    MakeFile(shared / "Driver\\setup.exe");
    MakeFile(outside / "uninstall.exe");

    // The maker's uninstaller folder goes when at least one uninstaller was recorded.
    const char* pszProgramFilesEnv = getenv("ProgramFiles");
    // Building a std::string from a null pointer is undefined, so this has to stop the test first.
    ASSERT_NE(nullptr, pszProgramFilesEnv);
    const std::string maker = std::string(pszProgramFilesEnv) + "\\Telvoric";
    // Where the folder was there before, it may hold other things and rightly stay, so its removal
    // is checked only if this test made it.
    const bool makerExisted = testbed::FolderExists(maker);
    MakeFolders(maker + "\\Install");
    MakeFile(maker + "\\Install\\setup.exe");

    // The / operator binds tighter than +, so the path is joined first and the quotes and switch
    // are added around it. The records cover a quoted path with a switch, a bare path, places that
    // must be refused, and a command that names no folder.
    RecordUninstaller("a", "\"" + base / "AppA\\Uninst\\uninst.exe" + "\" /S");
    RecordUninstaller("b", base / "AppB\\Sub\\remove.exe");
    RecordUninstaller("shared", "\"" + shared / "Driver\\setup.exe" + "\"");
    RecordUninstaller("outside", outside / "uninstall.exe");
    // The program sits directly in Program Files, so the folder it leads to is Program Files
    // itself.
    RecordUninstaller("programfiles", "\"" + programFiles + "\\uninst.exe\"");
    RecordUninstaller("bare", "msiexec.exe");

    testbed::ScopedRunLog log;
    CFileUtils fileUtils;
    // Passed with a closing backslash and naming a folder that was never made.
    fileUtils.DeleteUninstallerFolders(CString((base / "Keep\\Uninstaller\\").c_str()));

    EXPECT_FALSE(testbed::FolderExists(base / "AppA\\Uninst"));
    EXPECT_TRUE(testbed::FileExists(base / "AppA\\readme.txt")) << "a parent holding files stays";
    EXPECT_FALSE(testbed::FolderExists(base / "AppB")) << "the emptied parent goes";
    EXPECT_TRUE(testbed::FileExists(base / "Keep\\other.txt"));
    EXPECT_TRUE(testbed::FileExists(shared / "Driver\\setup.exe")) << "a shared folder is never deleted";
    EXPECT_TRUE(testbed::FileExists(outside / "uninstall.exe")) << "a folder outside Program Files is never deleted";
    EXPECT_TRUE(testbed::FolderExists(programFiles)) << "Program Files itself is never deleted";
    EXPECT_FALSE(testbed::FolderExists(maker + "\\Install"));
    if (!makerExisted) {
        EXPECT_FALSE(testbed::FolderExists(maker)) << "the emptied maker's folder goes";
    }
    // The whole key goes, including the records whose folders were refused.
    EXPECT_FALSE(testbed::RawKeyExists(HKEY_LOCAL_MACHINE, kISDelKey, KEY_WOW64_64KEY));

    EXPECT_TRUE(log.Contains("csUninstallAppPath = " + base / "AppA\\Uninst"));
    EXPECT_TRUE(log.Contains("UninstallPath = " + maker));
    EXPECT_TRUE(log.Contains("[***FAILURE***]: Refused to delete " + outside.Path()));
    EXPECT_TRUE(log.Contains("[***FAILURE***]: Refused to delete " + programFiles));
    EXPECT_FALSE(log.Contains("takeown"));
}

TEST(DeleteUninstallerFolders, RootGoesOnlyWhenNothingBelowItIsAFile)
{
    testbed::SharedStateLock lock("ISDel");
    // With the key gone no uninstaller is recorded, so whatever happens to a root below comes from
    // the argument alone.
    testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, kISDelKey, KEY_WOW64_64KEY);
    const std::string programFiles = ReadSystemFolder("ProgramFilesDir");
    OwnFolder base(programFiles);
    testbed::ScratchFolder outside("isdel");

    // Without recorded uninstallers the maker's folder is left alone.
    const char* pszProgramFilesEnv = getenv("ProgramFiles");
    ASSERT_NE(nullptr, pszProgramFilesEnv);
    const std::string makerInstall = std::string(pszProgramFilesEnv) + "\\Telvoric\\Install";
    const bool makerInstallExisted = testbed::FolderExists(makerInstall);
    // Has to exist before the calls, or finding it afterwards would prove nothing.
    MakeFolders(makerInstall);

    struct Case {
        const char* name;
        std::string root;
        const char* fileBelow;   // relative to the root, or null
        bool rootGoes;
    };
    // The first and the last case have the same empty folders and differ only in place, which
    // shows that being empty is not enough. The second puts its file two levels below the root, so
    // looking at the root's own entries would miss it.
    const Case cases[] = {
        {"only empty folders", base / "R1", nullptr, true},
        {"a sub-folder holds a file", base / "R2", "Uninstaller\\deep\\left.dll", false},
        {"the root holds a file of its own", base / "R3", "own.txt", false},
        {"a root outside Program Files", outside / "R4", nullptr, false},
    };
    for (const Case& c : cases) {
        // Other is a sibling of the folder passed in; the root can go only if empty folders beside
        // the uninstaller's are removed as well.
        MakeFolders(c.root + "\\Uninstaller\\deep");
        MakeFolders(c.root + "\\Other");
        if (c.fileBelow != nullptr)
            MakeFile(c.root + "\\" + c.fileBelow);
        CFileUtils fileUtils;
        fileUtils.DeleteUninstallerFolders(CString((c.root + "\\Uninstaller").c_str()));
        EXPECT_EQ(!c.rootGoes, testbed::FolderExists(c.root)) << c.name;
        if (c.fileBelow != nullptr) {
            EXPECT_TRUE(testbed::FileExists(c.root + "\\" + c.fileBelow)) << c.name;
        }
    }
    EXPECT_TRUE(testbed::FolderExists(makerInstall));
    // Removed only if this test made it; RemoveDirectoryA also fails on a folder that is not
    // empty.
    if (!makerInstallExisted)
        RemoveDirectoryA(makerInstall.c_str());
}
