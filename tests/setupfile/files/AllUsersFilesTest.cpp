// The all-users file directives against the prefix's real profile folders, with one more profile
// folder of the test's own: a destination reaches every profile folder, a link planted below a
// profile folder is never followed, and the copy and delete scans end where each should.
#include "setupfile/engine/KINIFile.h"

#include "foundation/system/UserAccounts.h"
#include "testbed/FileLinks.h"
#include "testbed/IniFolder.h"
#include "testbed/RunLog.h"
#include "testbed/SharedStateLock.h"
#include "testbed/TestBed.h"

#include <shlobj.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Makes the missing folders above the file first. The result of that call is not looked at, since
// it also reports folders that already exist; a real failure shows in the write. The ASSERT leaves
// only this helper, not the test that called it.
void MakeFile(const std::string& path, const std::string& text = "x")
{
    SHCreateDirectoryExA(nullptr, path.substr(0, path.rfind('\\')).c_str(), nullptr);
    ASSERT_TRUE(testbed::WriteTextFile(path, text)) << path;
}

std::string ProfilesFolder()
{
    char szDesktop[MAX_PATH] = {};
    SHGetFolderPathA(nullptr, CSIDL_COMMON_DESKTOPDIRECTORY, nullptr, SHGFP_TYPE_CURRENT, szDesktop);
    std::string folder(szDesktop);
    folder = folder.substr(0, folder.rfind('\\'));
    return folder.substr(0, folder.rfind('\\'));
}

std::string UserName()
{
    char szUser[USER_NAME_BUFFER_SIZE] = {};
    GetCurrentUserName(szUser);
    return szUser;
}

// The profile folders as the prefix has them, and one more that the test adds and removes.
class AllUsersFiles : public testing::Test {
protected:
    // Fills m_profiles in the order Public, current user, extra profile. The tests rely on this
    // order: they plant links in the extra one and take indexes 0 and 1 as the profiles without a
    // link.
    void SetUp() override
    {
        m_extraProfile = ProfilesFolder() + "\\" + testbed::UniqueName("TlvrUser");
        ASSERT_TRUE(CreateDirectoryA(m_extraProfile.c_str(), nullptr));
        for (const std::string& name : {std::string("Public"), UserName()}) {
            m_profiles.push_back(ProfilesFolder() + "\\" + name);
        }
        m_profiles.push_back(m_extraProfile);
        lstrcpynA(m_parms.szSetupSrcDir, m_package.PathWithBackslash().c_str(), sizeof(m_parms.szSetupSrcDir));
    }
    // Runs after a failed ASSERT in the test body too, so the real profiles are cleaned as long as
    // m_cleanUp was filled before the copy. The lock is still held here, since members are
    // destroyed only after TearDown.
    void TearDown() override
    {
        for (const std::string& profile : m_profiles) {
            for (const std::string& relative : m_cleanUp) {
                testbed::RemoveTree(profile + "\\" + relative);
            }
        }
        testbed::RemoveTree(m_extraProfile);
    }
    void Open(KINIFile& engine, const std::vector<testbed::IniSection>& sections)
    {
        engine.Initialize(&m_parms, "PCI\\VEN_7E2D&DEV_NONE", 0, NULL);
        // KINIFile's own Initialize, called just before, hides the one of the base class that
        // takes the INI file, so the base class has to be named in the call.
        ASSERT_TRUE(engine.CInf::Initialize(m_package.Add("setup.ini", sections).c_str(), TRUE));
    }

    // Adding a profile folder changes what every listing of the profiles folder sees.
    testbed::SharedStateLock m_lock{"Profiles"};
    std::string m_extraProfile;
    std::vector<std::string> m_profiles;
    // Paths relative to a profile folder, which TearDown removes with all their content below each
    // profile. Public and the user's profile are real, so only folders with a unique name of the
    // test's own belong here.
    std::vector<std::string> m_cleanUp;
    testbed::IniFolder m_package{"pkg"};
    SETUP_PARMS m_parms;
};

} // namespace

TEST_F(AllUsersFiles, ADestinationReachesEveryProfileFolder)
{
    const std::string ownFolder = testbed::UniqueName("TlvrOwn");
    const std::string relFolder = testbed::UniqueName("TlvrRel");
    const std::string refused = testbed::UniqueName("TlvrNo");
    // The refused folder is listed too, so it would also be removed if a destination got through
    // and the test failed.
    m_cleanUp = {"AppData\\Roaming\\" + ownFolder, "AppData\\Local\\" + relFolder, refused};
    MakeFile(m_package / "own.ini", "own");
    MakeFile(m_package / "rel.ini", "rel");
    // The user's own path is carried over to the others: the part after the profile folder is
    // applied to each profile, so the file below AppData\Roaming of the current user also arrives
    // below AppData\Roaming of Public and of the extra profile. The last three rows must create
    // nothing.
    struct Row {
        const char* pszRow;
        std::string destination;
        std::string relative;  // empty: refused
    } rows[] = {
        {"the installing user's own path", ProfilesFolder() + "\\" + UserName() + "\\AppData\\Roaming\\" + ownFolder + "\\own.ini",
         "AppData\\Roaming\\" + ownFolder + "\\own.ini"},
        {"a path relative to a profile", "AppData\\Local\\" + relFolder + "\\rel.ini", "AppData\\Local\\" + relFolder + "\\rel.ini"},
        {"another user's path", ProfilesFolder() + "\\TlvrOtherUser\\" + refused + "\\own.ini", ""},
        {"a step up", "..\\..\\" + refused + "\\own.ini", ""},
        {"a leading backslash", "\\" + refused + "\\own.ini", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pszRow);
        const char* pszSource = row.destination.find("rel.ini") != std::string::npos ? "rel.ini" : "own.ini";
        KINIFile engine;
        Open(engine, {{"TASKS", {"CopyAllUsersFiles = Users.Copy"}},
                      {"Users.Copy", {std::string(pszSource) + ", \"" + row.destination + "\""}}});
        testbed::ScopedRunLog log;

        engine.InstallCopyAllUsersFilesSections("TASKS", 0);

        for (const std::string& profile : m_profiles) {
            if (!row.relative.empty()) {
                std::string text;
                EXPECT_TRUE(testbed::ReadTextFile(profile + "\\" + row.relative, text)) << profile;
                // Each source file holds the first three letters of its name, "own" or "rel", so
                // the text shows that the right source arrived.
                EXPECT_EQ(text, std::string(pszSource, 3)) << profile;
            }
            EXPECT_FALSE(testbed::FolderExists(profile + "\\" + refused)) << profile;
        }
        // The message has to appear for a refused row and be absent for an accepted one, which
        // works because the log is opened anew for each row.
        EXPECT_EQ(log.Contains("is no path inside a profile folder, ignored"), row.relative.empty());
    }
}

TEST_F(AllUsersFiles, ALinkBelowAProfileFolderIsNotFollowed)
{
    const std::string linkName = testbed::UniqueName("TlvrLink");
    m_cleanUp = {"AppData\\Roaming\\" + linkName};
    testbed::ScratchFolder victim("victim");
    MakeFile(victim / "cfg.ini", "the victim's");
    MakeFile(m_package / "cfg.ini", "from the package");
    // Only the extra profile has the link in its path. The folder behind it holds a file of the
    // destination's name, so a copy that followed the link would overwrite that file and a delete
    // would remove it.
    const std::string link = m_extraProfile + "\\AppData\\Roaming\\" + linkName;
    // The extra profile starts out empty, so the folders above the link have to be made first.
    SHCreateDirectoryExA(nullptr, (m_extraProfile + "\\AppData\\Roaming").c_str(), nullptr);
    ASSERT_TRUE(testbed::MakeLink(link, victim.Path()));
    KINIFile engine;
    Open(engine, {{"TASKS", {"CopyAllUsersFiles = Users", "DelAllUsersFiles = Users"}},
                  {"Users", {"cfg.ini, \"AppData\\Roaming\\" + linkName + "\\cfg.ini\", 0x3"}}});
    testbed::ScopedRunLog log;

    engine.InstallCopyAllUsersFilesSections("TASKS", COINST_STATUS_PRE_INSTALL);

    std::string text;
    EXPECT_TRUE(testbed::ReadTextFile(victim / "cfg.ini", text));
    EXPECT_EQ(text, "the victim's");
    EXPECT_EQ(log.CountContaining("a link below " + std::string(m_extraProfile.size(), '\0').substr(0, 0)), 1);
    for (const std::string& profile : {m_profiles[0], m_profiles[1]}) {
        EXPECT_TRUE(testbed::FileExists(profile + "\\AppData\\Roaming\\" + linkName + "\\cfg.ini")) << profile;
    }

    // Works on the same section as the copy, so the files just copied to the other two profiles
    // are the ones to go.
    engine.InstallDelAllUsersFilesSections("TASKS", COINST_STATUS_POST_INSTALL);

    EXPECT_TRUE(testbed::FileExists(victim / "cfg.ini"));
    for (const std::string& profile : {m_profiles[0], m_profiles[1]}) {
        // The emptied folders go, up to the profile's own AppData\Roaming when it held nothing else.
        EXPECT_FALSE(testbed::FolderExists(profile + "\\AppData\\Roaming\\" + linkName)) << profile;
        EXPECT_TRUE(testbed::FolderExists(profile)) << profile;
    }
    // One message from the copy and one from the delete, both for the extra profile.
    EXPECT_EQ(log.CountContaining("a link below"), 2);
    // Taken away before TearDown removes the tree around it.
    testbed::RemoveLink(link);
}

// The walk starts at the drive: a profile folder that is itself a link (as the system's "All Users"
// is) is neither written nor deleted through.
TEST_F(AllUsersFiles, AProfileFolderThatIsALinkIsNotWrittenThrough)
{
    const std::string folder = testbed::UniqueName("TlvrLinked");
    m_cleanUp = {folder};
    testbed::ScratchFolder victim("victim");
    // The / binds before the +, so this is cfg.ini in the victim's subfolder, exactly where the
    // destination would lead through the link.
    MakeFile(victim / folder + "\\cfg.ini", "the victim's");
    MakeFile(m_package / "cfg.ini", "from the package");
    // Lies among the profile folders but is not in m_profiles, so TearDown does not know it and
    // the test has to remove the link itself at the end.
    const std::string linkedProfile = ProfilesFolder() + "\\" + testbed::UniqueName("TlvrLinkUser");
    ASSERT_TRUE(testbed::MakeLink(linkedProfile, victim.Path()));
    KINIFile engine;
    Open(engine, {{"TASKS", {"CopyAllUsersFiles = Users", "DelAllUsersFiles = Users"}},
                  {"Users", {"cfg.ini, \"" + folder + "\\cfg.ini\", 0x3"}}});
    testbed::ScopedRunLog log;

    engine.InstallCopyAllUsersFilesSections("TASKS", COINST_STATUS_PRE_INSTALL);

    std::string text;
    EXPECT_TRUE(testbed::ReadTextFile(victim / folder + "\\cfg.ini", text));
    EXPECT_EQ(text, "the victim's");
    EXPECT_TRUE(testbed::FileExists(m_extraProfile + "\\" + folder + "\\cfg.ini")) << "the other profiles get it";

    engine.InstallDelAllUsersFilesSections("TASKS", COINST_STATUS_POST_INSTALL);

    EXPECT_TRUE(testbed::FileExists(victim / folder + "\\cfg.ini"));
    EXPECT_FALSE(testbed::FileExists(m_extraProfile + "\\" + folder + "\\cfg.ini"));
    EXPECT_EQ(log.CountContaining("a link below"), 2);
    EXPECT_TRUE(testbed::RemoveLink(linkedProfile));
}

TEST_F(AllUsersFiles, ASecondNameOfAnotherFileIsNotWrittenThrough)
{
    const std::string folder = testbed::UniqueName("TlvrHard");
    m_cleanUp = {folder};
    testbed::ScratchFolder victim("victim");
    MakeFile(victim / "system.dat", "the victim's");
    MakeFile(m_package / "cfg.ini", "from the package");
    SHCreateDirectoryExA(nullptr, (m_extraProfile + "\\" + folder).c_str(), nullptr);
    // A hard link gives one file two names, so writing to cfg.ini in place would change system.dat
    // as well. Unlike the links of the tests above, it does not lead to another path, and the
    // engine reports it with a message of its own. Hard links work only within one volume.
    ASSERT_TRUE(testbed::MakeHardLink(m_extraProfile + "\\" + folder + "\\cfg.ini", victim / "system.dat"));
    KINIFile engine;
    Open(engine, {{"TASKS", {"CopyAllUsersFiles = Users"}}, {"Users", {"cfg.ini, " + folder + "\\cfg.ini"}}});
    testbed::ScopedRunLog log;

    engine.InstallCopyAllUsersFilesSections("TASKS", 0);

    std::string text;
    EXPECT_TRUE(testbed::ReadTextFile(victim / "system.dat", text));
    EXPECT_EQ(text, "the victim's");
    EXPECT_TRUE(log.Contains("a file of more than one name, skipped"));
    // This profile has no such second name, so it still gets the package's file: the skip concerns
    // one profile, not the whole line.
    EXPECT_TRUE(testbed::ReadTextFile(m_profiles[0] + "\\" + folder + "\\cfg.ini", text));
    EXPECT_EQ(text, "from the package");
}

TEST_F(AllUsersFiles, CopyScanSkipsALineWithoutDestinationWhileDeleteScanEndsThere)
{
    const std::string folder = testbed::UniqueName("TlvrScan");
    m_cleanUp = {folder};
    for (const char* name : {"first.ini", "second.ini", "third.ini"}) {
        MakeFile(m_package / name);
    }
    KINIFile engine;
    // The line of second.ini has a source but no destination. The copy passes over it and goes on
    // to third.ini; the delete stops at it, so first.ini goes and third.ini stays.
    Open(engine, {{"TASKS", {"CopyAllUsersFiles = Scan", "DelAllUsersFiles = Scan"}},
                  {"Scan", {"first.ini, " + folder + "\\first.ini", "second.ini", "third.ini, " + folder + "\\third.ini"}}});

    engine.InstallCopyAllUsersFilesSections("TASKS", 0);
    for (const std::string& profile : m_profiles) {
        EXPECT_TRUE(testbed::FileExists(profile + "\\" + folder + "\\first.ini")) << profile;
        EXPECT_FALSE(testbed::FileExists(profile + "\\" + folder + "\\second.ini")) << profile;
        EXPECT_TRUE(testbed::FileExists(profile + "\\" + folder + "\\third.ini")) << profile;
    }

    engine.InstallDelAllUsersFilesSections("TASKS", 0);
    for (const std::string& profile : m_profiles) {
        EXPECT_FALSE(testbed::FileExists(profile + "\\" + folder + "\\first.ini")) << profile;
        // What is left here is removed by TearDown through m_cleanUp.
        EXPECT_TRUE(testbed::FileExists(profile + "\\" + folder + "\\third.ini")) << profile;
    }
}
