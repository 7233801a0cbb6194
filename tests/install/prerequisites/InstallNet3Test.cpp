// The .NET Framework requirement: version texts, detection in the framework's keys (exact or
// newer, the "Setup", "Client" and "Full" sub-keys, service packs, both registry views) and the
// package's installer. The NDP keys are machine-wide: the tests hold their lock and start from none.
#include "install/prerequisites/CInstallNet3.h"

#include "testbed/FakeEnginePlatform.h"
#include "testbed/PrerequisiteRecord.h"
#include "testbed/RawRegistry.h"
#include "testbed/RunLog.h"
#include "testbed/SharedStateLock.h"
#include "testbed/TestBed.h"
#include "testbed/TestPrograms.h"

#include "foundation/system/OSPlatform.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const char kNdp[] = DOTNET_NDP_KEY;

// The NDP keys of both views, empty for the test and removed afterwards; a prefix that has some
// of its own is left alone.
class NdpKeys {
public:
    // The lock member is initialized before this body runs, so both views are examined while the
    // lock is held. One occupied view is enough to make the object unusable, because Clear()
    // deletes the whole tree in both.
    NdpKeys()
    {
        m_bUsable = !testbed::RawKeyExists(HKEY_LOCAL_MACHINE, kNdp, KEY_WOW64_64KEY) &&
                    !testbed::RawKeyExists(HKEY_LOCAL_MACHINE, kNdp, KEY_WOW64_32KEY);
    }
    // The body runs before the members are destroyed, so the keys go while the lock is still held.
    // Without the test on m_bUsable, a skipped test would delete a real framework's keys.
    ~NdpKeys()
    {
        if (m_bUsable)
            Clear();
    }
    bool Usable() const { return m_bUsable; }
    // Removes whole trees rather than single values, so keys written by the started installer
    // disappear along with the test's own.
    void Clear()
    {
        testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, kNdp, KEY_WOW64_64KEY);
        testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, kNdp, KEY_WOW64_32KEY);
    }

private:
    // Must stay a member of this class: its lifetime encloses the check in the constructor and the
    // removal in the destructor.
    testbed::SharedStateLock m_lock{"DotNetNDP"};
    bool m_bUsable = false;
};

// One DWORD that a row puts into the registry before detection runs.
struct KeyValue {
    REGSAM view;
    std::string subKey; // below NDP
    std::string name;
    DWORD dwValue;
};

struct EncodeRow {
    const char* pszText;
    // Major to last part in the order of the text; parts the text leaves out are expected as 0.
    DWORD parts[4];
};

TEST(InstallNet3, VersionTextsAndTheirOrder)
{
    // Blanks around the text and a capital V are accepted. A part that is no number counts as 0
    // without shifting the rest, so "v4.x.7" keeps its 7 in the third place. The bounds differ by
    // place: 9999 for the first part, 99999 for the third.
    const EncodeRow rows[] = {
        {"v3.5", {3, 5, 0, 0}},
        {"4.0.30319", {4, 0, 30319, 0}},
        {" V2.0.50727.42 ", {2, 0, 50727, 42}},
        {"v3", {3, 0, 0, 0}},
        {"", {0, 0, 0, 0}},
        {"v4.x.7", {4, 0, 7, 0}},
        // A part too long for its place counts as its bound instead of running over.
        {"v99999999999999999999.1", {9999, 1, 0, 0}},
        {"v1.2.3456789012.4", {1, 2, 99999, 4}},
    };
    for (const EncodeRow& row : rows) {
        SCOPED_TRACE(row.pszText);
        DOTNET_VERSION version;
        CInstallNet3::EncodeVersion(row.pszText, version);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(version.dwVersionInfo[i], row.parts[i]) << "part " << i;
    }
    // Parts compare as numbers from left to right: 3.9 is below 3.10 because 9 is below 10,
    // although text order says the opposite. The last pair differs by one in the last of four full
    // parts, 17 digits together, which a comparison through a 32-bit number or a double would
    // lose.
    const struct {
        const char* pszFirst;
        const char* pszSecond;
        int nExpected;
    } order[] = {
        {"v4.0", "v3.5", 1},         {"v3.5", "v3.5.0.0", 0}, {"v3.5.0.1", "v3.5", 1},
        {"v3.9", "v3.10", -1},       {"v2.0.50727", "v3.0", -1}, {"v9999.9999.99999.9999", "v9999.9999.99999.9998", 1},
    };
    for (const auto& row : order) {
        SCOPED_TRACE(std::string(row.pszFirst) + " " + row.pszSecond);
        DOTNET_VERSION first, second;
        CInstallNet3::EncodeVersion(row.pszFirst, first);
        CInstallNet3::EncodeVersion(row.pszSecond, second);
        // The result is pinned to exactly -1, 0 or 1, not just to its sign.
        EXPECT_EQ(CInstallNet3::CompareVersion(first, second), row.nExpected);
    }
}

struct NetDetectRow {
    const char* pszName;
    // Written in this order; an empty list stands for a machine without the framework.
    std::vector<KeyValue> keys;
    const char* pszRequired;
    DWORD bOrNewer;
    // The lowest service pack that satisfies the requirement; 0 asks for none.
    DWORD nServicePack;
    BOOL bExpected;
};

TEST(InstallNet3, DetectionInTheFrameworksKeys)
{
    const REGSAM k64 = KEY_WOW64_64KEY, k32 = KEY_WOW64_32KEY;
    // The second and third rows have the same key and differ only in bOrNewer, which turns FALSE
    // into TRUE. Below "Setup" the mark is "InstallSuccess" instead of "Install". In the service
    // pack row the 64-bit key has no SP and the 32-bit one has 2, so looking at the 64-bit view
    // alone would miss the required 2.
    const NetDetectRow rows[] = {
        {"the exact version", {{k64, "v3.5", "Install", 1}}, "v3.5", 0, 0, TRUE},
        {"only a newer one, exact asked", {{k64, "v4\\Client", "Install", 1}}, "v3.5", 0, 0, FALSE},
        {"a newer one through its Client key", {{k64, "v4\\Client", "Install", 1}}, "v3.5", 1, 0, TRUE},
        {"through the Full key", {{k64, "v3.0\\Full", "Install", 1}}, "v3.0", 0, 0, TRUE},
        {"Install 0 is not installed", {{k64, "v3.5", "Install", 0}}, "v3.5", 1, 0, FALSE},
        {"an older one only", {{k64, "v2.0.50727", "Install", 1}}, "v3.0", 1, 0, FALSE},
        {"the Setup key's service pack is too low",
         {{k64, "v3.0\\Setup", "InstallSuccess", 1}, {k64, "v3.0\\Setup", "SP", 1}}, "v3.0", 0, 2, FALSE},
        {"the Setup key's service pack is enough",
         {{k64, "v3.0\\Setup", "InstallSuccess", 1}, {k64, "v3.0\\Setup", "SP", 2}}, "v3.0", 0, 2, TRUE},
        {"the highest service pack of the version counts",
         {{k64, "v3.0", "Install", 1}, {k32, "v3.0", "Install", 1}, {k32, "v3.0", "SP", 2}}, "v3.0", 1, 2, TRUE},
        {"the 32-bit view alone", {{k32, "v3.5", "Install", 1}}, "v3.5", 0, 0, TRUE},
        {"nothing installed", {}, "v3.0", 1, 0, FALSE},
    };
    for (const NetDetectRow& row : rows) {
        SCOPED_TRACE(row.pszName);
        // Created inside the loop, so its destructor clears one row's keys before the next row
        // writes its own.
        NdpKeys ndp;
        // The skip leaves the whole test function, not just this row.
        if (!ndp.Usable())
            GTEST_SKIP() << "the prefix has NDP keys of its own";
        for (const KeyValue& kv : row.keys)
            ASSERT_TRUE(testbed::RawSetDword(HKEY_LOCAL_MACHINE, std::string(kNdp) + "\\" + kv.subKey, kv.view, kv.name,
                                             kv.dwValue));
        SETUP_PARMS sp;
        VERIFY_DOTNET_DATA required;
        required.bVerify = 1;
        required.bOrNewer = row.bOrNewer;
        required.csVersion = row.pszRequired;
        required.nServicePack = row.nServicePack;
        // The requirement is passed in directly; the one inside sp plays no part in what this test
        // sets up.
        EXPECT_EQ(CInstallNet3(&sp).IsDotNetAlreadyInstalled(&required), row.bExpected);
    }
}

enum class Package { Program, NotAProgram, Missing };

struct InstallRow {
    const char* pszName;
    bool bInstalledBefore;
    Package package;
    // Stays true in rows where nothing can start, so a key that appears there would reveal an
    // unexpected run.
    bool bInstallerWritesKey;
    DWORD bVerify;
    BOOL bExpected;
    int nRuns;
};

TEST(InstallNet3, ThePackagesInstallerRunsOnlyWhenNeededAndIsCheckedAfterwards)
{
    // The fields are program, key, value name and typed data, separated by bars; this writes the
    // same Install = 1 that an installed 3.5 is recognized by.
    const std::string kWrites = std::string("net35.exe|") + kNdp + "\\v3.5|Install|DWORD:1";
    // A run is not enough for success: with verification on, the key must be there afterwards.
    // When the package cannot be started or is absent, bVerify alone decides, 1 giving FALSE and 0
    // giving TRUE.
    const InstallRow rows[] = {
        {"already installed", true, Package::Program, true, 1, TRUE, 0},
        {"installed by the package", false, Package::Program, true, 1, TRUE, 1},
        {"the package ran but installed nothing", false, Package::Program, false, 1, FALSE, 1},
        {"the package cannot be started, verified", false, Package::NotAProgram, true, 1, FALSE, 0},
        {"the package cannot be started, not verified", false, Package::NotAProgram, true, 0, TRUE, 0},
        {"no package, verified", false, Package::Missing, true, 1, FALSE, 0},
        {"no package, not verified", false, Package::Missing, true, 0, TRUE, 0},
    };
    for (const InstallRow& row : rows) {
        SCOPED_TRACE(row.pszName);
        NdpKeys ndp;
        if (!ndp.Usable())
            GTEST_SKIP() << "the prefix has NDP keys of its own";
        if (row.bInstalledBefore)
            ASSERT_TRUE(testbed::RawSetDword(HKEY_LOCAL_MACHINE, std::string(kNdp) + "\\v3.5", KEY_WOW64_64KEY,
                                             "Install", 1));
        testbed::ScratchFolder setup("net3");
        if (row.package == Package::Program) {
            ASSERT_TRUE(testbed::CopyTestProgram(testbed::PREREQUISITE_STAND_IN, setup / "net35.exe"));
        }
        if (row.package == Package::NotAProgram) {
            ASSERT_TRUE(testbed::WriteTextFile(setup / "net35.exe", "not a program"));
        }
        // Set up before InstallNet3() is called, so that the started program finds its
        // instructions.
        testbed::PrerequisiteRecord record(row.bInstallerWritesKey ? kWrites : std::string());
        SETUP_PARMS sp;
        // The folder goes in with its trailing backslash, and lstrcpynA keeps the copy within the
        // fixed buffer and terminated.
        lstrcpynA(sp.szSetupSrcDir, (setup.Path() + "\\").c_str(), sizeof sp.szSetupSrcDir);
        sp.FileCfgParms.csNet3InstallFileName = "net35.exe";
        sp.VerifyDotNetData.bVerify = row.bVerify;
        sp.VerifyDotNetData.csVersion = "v3.5";
        EXPECT_EQ(CInstallNet3(&sp).InstallNet3(), row.bExpected);
        const std::vector<std::string> lines = record.Lines();
        // An ASSERT, because lines[0] below must not be reached with an unexpected count.
        ASSERT_EQ(static_cast<int>(lines.size()), row.nRuns);
        if (row.nRuns == 1) {
            EXPECT_EQ(lines[0], "net35.exe " DOTNET_INSTALLER_ARGUMENTS);
        }
    }
}

struct FileRow {
    const char* pszName;
    // The common package name as the configuration gives it, before the call replaces it.
    const char* pszMain;
    bool b64Bit;
    const char* pszExpected; // the tested path, relative to the setup folder; empty: none
    BOOL bExists;
};

TEST(InstallNet3, ThePackageFileByBitnessAndInsideTheSetupFolder)
{
    // A refused common name is treated like an absent one: the choice falls to the name for the
    // system's bitness. "..\net.exe" on a 32-bit system therefore ends at net32.exe.
    const FileRow rows[] = {
        {"the common name", "net.exe", true, "net.exe", TRUE},
        {"no common file: the 64-bit name", "absent.exe", true, "x64\\net64.exe", TRUE},
        {"no common file: the 32-bit name", "absent.exe", false, "net32.exe", TRUE},
        {"a parent step is refused", "..\\net.exe", false, "net32.exe", TRUE},
        {"a drive is refused", "C:\\net.exe", true, "x64\\net64.exe", TRUE},
    };
    for (const FileRow& row : rows) {
        SCOPED_TRACE(row.pszName);
        testbed::FakeEnginePlatform platform(row.b64Bit ? OS_WIN10_64 : OS_WIN10_32, row.b64Bit);
        testbed::ScratchFolder setup("net3f");
        ASSERT_TRUE(CreateDirectoryA((setup / "x64").c_str(), nullptr));
        // The three files exist in each row, so the result depends on the configured name and the
        // bitness; only "absent.exe" has no file.
        for (const char* pszFile : {"net.exe", "x64\\net64.exe", "net32.exe"})
            ASSERT_TRUE(testbed::WriteTextFile(setup / pszFile, "x"));
        testbed::ScopedRunLog log;
        SETUP_PARMS sp;
        lstrcpynA(sp.szSetupSrcDir, (setup.Path() + "\\").c_str(), sizeof sp.szSetupSrcDir);
        sp.FileCfgParms.csNet3InstallFileName = row.pszMain;
        sp.FileCfgParms.csNet3Install64FileName = "x64\\net64.exe";
        sp.FileCfgParms.csNet3Install32FileName = "net32.exe";
        EXPECT_EQ(CInstallNet3(&sp).IsNet3InstallFileExist(), row.bExists);
        // The call also rewrites the configured name to the full path it settled on, which is what
        // is compared here.
        EXPECT_STREQ(sp.FileCfgParms.csNet3InstallFileName.GetString(), (setup / row.pszExpected).c_str());
        // Only the names with a drive or a parent step must leave the refusal in the log;
        // "absent.exe" is merely not found.
        if (strstr(row.pszMain, ":") != nullptr || strstr(row.pszMain, "..") != nullptr) {
            EXPECT_TRUE(log.Contains("Package name refused"));
        }
    }
}

} // namespace
