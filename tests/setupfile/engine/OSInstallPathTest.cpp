// The [INSTALL_PATH] lookup: which key of the running Windows yields, the locations its entries
// give in a real package tree (installer, folder with "NO-FILE", nothing), the "CBIS" installer
// choice, refused entries, the single-result forms and the OS tags. The platform code and
// bitness come from the engine's platform table; files and folders are real.
#include "foundation/setup/SetupBits.h"
#include "foundation/system/OSPlatform.h"
#include "setupfile/facade/CINIFile.h"
#include "testbed/FakeEnginePlatform.h"
#include "testbed/IniFolder.h"
#include "testbed/RunLog.h"
#include "testbed/TestBed.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testbed::IniFolder;
using testbed::IniSection;

// Construction runs ApplySetupParmsDefaults, so each lookup gets freshly filled parameters. The
// folders given here are fixed texts, not the package folder; the tests pass that folder to
// GetOSInstallPath, or write it into szSetupSrcDir for the form that takes no folder.
struct Parms {
    Parms() { ApplySetupParmsDefaults(&sp, "C:\\windows", "C:\\", TRUE); }
    SETUP_PARMS sp;
};

// A package: x64\Setup64.exe and x64\Other.exe, x86\Setup.exe, an empty folder Win10, and the
// setup INI file SETUP.INI with the [INSTALL_PATH] lines given.
struct Package {
    // The lines go unchanged into [INSTALL_PATH] of SETUP.INI, and options is handed on to
    // IniFolder::Add. The folder tree is the same for each package, so a test varies only the
    // lines.
    explicit Package(const std::vector<std::string>& installPath, unsigned options = 0)
    {
        folder.Add("SETUP.INI", {{"INSTALL_PATH", installPath}}, options);
        for (const char* pszSub : {"x64", "x86", "Win10"})
            CreateDirectoryA((folder / pszSub).c_str(), NULL);
        // The subfolders have to exist before files are written into them. Two letters of content
        // are enough, as the tests compare paths and never run an installer. Win10 gets no file,
        // which makes it the folder with the "NO-FILE" result.
        for (const char* pszFile : {"x64\\Setup64.exe", "x64\\Other.exe", "x86\\Setup.exe"})
            testbed::WriteTextFile(folder / pszFile, "MZ");
    }
    // Initialised here, so the folder is ready when the constructor body adds files to it.
    IniFolder folder{"pkg"};
};

// The locations as "path|file;" with the package folder written as "R".
std::string Describe(const INSTALL_PATH_LIST& list, const std::string& root)
{
    std::string text;
    for (POSITION pos = list.GetHeadPosition(); pos != NULL;) {
        const _INSTALL_PATH_DATA& location = list.GetNext(pos);
        std::string path = location.csPath.GetString();
        std::string file = location.csFile.GetString();
        // Goes through pointers so that the replacement changes the two strings themselves. Only a
        // leading root is replaced, so "NO-FILE" stays as it is. With root "C:\pkg", "C:\pkg\x64\"
        // becomes "R\x64\", and the expected texts do not depend on where the package was made.
        for (std::string* pText : {&path, &file})
            if (pText->compare(0, root.size(), root) == 0)
                pText->replace(0, root.size(), "R");
        // dwFlags comes first, before path and file: "1|R\x64\|R\x64\Setup64.exe;" is a location
        // with flags 1.
        text += std::to_string(location.dwFlags) + "|" + path + "|" + file + ";";
    }
    return text;
}

} // namespace

// Each row compares the whole list, so a surplus location, a missing one or a wrong order fails
// it. In the row with five comma-separated pieces, the empty piece and the one in the absent
// folder Gone drop out, and three locations remain in the order written.
TEST(OSInstallPath, KeyOfTheRunningWindowsAndItsEntriesGiveTheLocations)
{
    struct Row {
        const char* pszRow;
        // The platform code and the bitness go to FakeEnginePlatform separately, so a row has to
        // keep the two in agreement.
        DWORD dwPlatform;
        bool b64Bit;
        // When set, CALLED_BY_INSTALLSHIELD is added to dwSetupConfig, which turns on the choice
        // between Setup64.exe and Setup.exe.
        bool bCBIS;
        std::vector<std::string> lines;
        const char* pszExpected;
    } rows[] = {
        {"older key of the 64-bit chain", OS_WIN10_64, true, false, {"WIN7-64 = x64\\Setup64.exe"},
         "1|R\\x64\\|R\\x64\\Setup64.exe;"},
        {"32-bit Windows never reads a -64 key", OS_WIN10_32, false, false, {"WIN7-64 = x64\\Setup64.exe"}, ""},
        {"64-bit Windows never reads a 32-bit key", OS_WINXP64, true, false, {"WINXP = x86\\Setup.exe"}, ""},
        {"oldest 32-bit key", OS_WIN2K, false, false, {"WIN2K = x86\\Setup.exe"}, "1|R\\x86\\|R\\x86\\Setup.exe;"},
        {"a newer key than the running Windows", OS_WIN8_64, true, false, {"WIN10-64 = x64\\Setup64.exe"}, ""},
        {"key case, quotes, comment, leading backslash", OS_WIN10_64, true, false,
         {"win10-64 = \"\\x64\\Setup64.exe ; the 64-bit one\""}, "1|R\\x64\\|R\\x64\\Setup64.exe;"},
        {"a folder has no installer", OS_WIN10_64, true, false, {"WIN10-64 = Win10"}, "1|R\\Win10\\|NO-FILE;"},
        {"a missing file in an existing folder", OS_WIN10_64, true, false, {"WIN10-64 = Win10\\Missing.exe"},
         "1|R\\Win10\\|NO-FILE;"},
        {"a key whose entries resolve nowhere falls back", OS_WIN10_64, true, false,
         {"WIN10-64 = Gone\\Setup.exe", "WIN8-64 = x64\\Other.exe"}, "1|R\\x64\\|R\\x64\\Other.exe;"},
        {"each entry with its own installer", OS_WIN10_64, true, false,
         {"WIN10-64 = x64\\Setup64.exe, x86\\Setup.exe , Gone\\a.exe,, Win10"},
         "1|R\\x64\\|R\\x64\\Setup64.exe;1|R\\x86\\|R\\x86\\Setup.exe;1|R\\Win10\\|NO-FILE;"},
        {"CBIS takes Setup64.exe on 64-bit Windows", OS_WIN10_64, true, true, {"WIN10-64 = x64\\Other.exe"},
         "1|R\\x64\\|R\\x64\\Setup64.exe;"},
        {"CBIS takes Setup.exe on 32-bit Windows", OS_WIN10_32, false, true, {"WIN10-32 = x86\\Missing.exe"},
         "1|R\\x86\\|R\\x86\\Setup.exe;"},
        {"CBIS without that installer keeps the entry's", OS_WIN10_32, false, true, {"WIN10-32 = x64\\Other.exe"},
         "1|R\\x64\\|R\\x64\\Other.exe;"},
        {"a line longer than the section reader holds is not taken cut", OS_WIN10_64, true, false,
         {"WIN8-64 = x64\\Other.exe", "WIN10-64 = x64\\Setup64.exe, " + std::string(1000, 'a')},
         "1|R\\x64\\|R\\x64\\Other.exe;"},
        {"platform code 0 looks nothing up", OS_NONE, false, false, {"WIN = x86\\Setup.exe", "WIN2K = x86"}, ""},
        {"entries leaving the package are refused", OS_WIN10_64, true, false,
         {"WIN10-64 = ..\\x64\\Setup64.exe, x64\\..\\x86, C:\\Windows, \\\\server\\share\\a.exe, x64\\*.exe"}, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pszRow);
        // Declared before the package and the reader, so it is in place when they are built and is
        // destroyed after them at the end of the row.
        testbed::FakeEnginePlatform platform(row.dwPlatform, row.b64Bit);
        Package package(row.lines);
        Parms parms;
        if (row.bCBIS)
            parms.sp.dwSetupConfig |= CALLED_BY_INSTALLSHIELD;
        CINIFile ini(package.folder.Path().c_str());
        INSTALL_PATH_LIST list;
        const int nCount = ini.GetOSInstallPath(&parms.sp, CString(package.folder.Path().c_str()), &list);
        EXPECT_EQ(nCount, list.GetCount());
        EXPECT_EQ(Describe(list, package.folder.Path()), row.pszExpected);
    }
}

// Tries each running code against one package per key. As a package holds a single key, a count of
// 1 shows that this very key is in the chain, since no other key could have given the result.
TEST(OSInstallPath, EveryRunningCodeTriesItsOwnChainOnly)
{
    // Indexed by platform code, as is kChains, so both tables have to keep the order of the codes.
    static const char* const kTags[OS_PLATFORM_COUNT] = {
        "", "2K", "XP", "XP64", "2003SERVER", "2003SERVER64", "VISTA", "VISTA64",
        "7-32", "7-64", "8-32", "8-64", "81-32", "81-64", "10-32", "10-64"};
    // The keys each running code may read, newest first.
    static const char* const kChains[OS_PLATFORM_COUNT] = {
        "",
        "2K",
        "XP 2K",
        "XP64",
        "2003SERVER XP 2K",
        "2003SERVER64 XP64",
        "VISTA 2003SERVER XP 2K",
        "VISTA64 2003SERVER64 XP64",
        "7-32 VISTA 2003SERVER XP 2K",
        "7-64 VISTA64 2003SERVER64 XP64",
        "8-32 7-32 VISTA 2003SERVER XP 2K",
        "8-64 7-64 VISTA64 2003SERVER64 XP64",
        "81-32 8-32 7-32 VISTA 2003SERVER XP 2K",
        "81-64 8-64 7-64 VISTA64 2003SERVER64 XP64",
        "10-32 81-32 8-32 7-32 VISTA 2003SERVER XP 2K",
        "10-64 81-64 8-64 7-64 VISTA64 2003SERVER64 XP64"};
    // One package per key, holding that key alone.
    std::vector<Package*> packages;
    // Starts at 1 because code 0 has no key, so the package for key n lies at index n - 1. The
    // entry names the existing folder x86, so a key that is read gives one location.
    for (DWORD dwKey = 1; dwKey < OS_PLATFORM_COUNT; ++dwKey)
        packages.push_back(new Package({std::string("WIN") + kTags[dwKey] + " = x86"}));
    for (DWORD dwRunning = 0; dwRunning < OS_PLATFORM_COUNT; ++dwRunning) {
        // In the tables above the odd codes are the 64-bit ones, for example 3 (XP64) and 9
        // (7-64). Code 1 (2K) is the exception, which the second condition takes out.
        testbed::FakeEnginePlatform platform(dwRunning, dwRunning % 2 == 1 && dwRunning != OS_WIN2K);
        // The blanks at both ends let a tag be searched as a whole word. Without them key XP would
        // be found inside "XP64" and key VISTA inside "VISTA64".
        const std::string chain = std::string(" ") + kChains[dwRunning] + " ";
        for (DWORD dwKey = 1; dwKey < OS_PLATFORM_COUNT; ++dwKey) {
            const std::string root = packages[dwKey - 1]->folder.Path();
            Parms parms;
            CINIFile ini(root.c_str());
            INSTALL_PATH_LIST list;
            const bool bInChain = chain.find(std::string(" ") + kTags[dwKey] + " ") != std::string::npos;
            EXPECT_EQ(ini.GetOSInstallPath(&parms.sp, CString(root.c_str()), &list), bInChain ? 1 : 0)
                << "running " << GetOSPlatformName(dwRunning) << ", key WIN" << kTags[dwKey];
        }
    }
    // The packages are freed only now because each one is used again for the next running code.
    for (Package* pPackage : packages)
        delete pPackage;
}

TEST(OSInstallPath, OnlyTypedSetupFilesAreReadAndTheFirstThatYieldsWins)
{
    testbed::FakeEnginePlatform platform(OS_WIN10_64, true);
    // The only entry of the typed file leads nowhere, so a location could come only from
    // UNTYPED.INI. The count of 0 below shows that this file was not read.
    Package package({"WIN10-64 = Gone\\Setup.exe"}, 0);
    package.folder.Add("UNTYPED.INI", {{"INSTALL_PATH", {"WIN10-64 = x64\\Other.exe"}}}, testbed::INI_FILE_UNTYPED);
    Parms parms;
    CINIFile ini(package.folder.Path().c_str());
    INSTALL_PATH_LIST list;
    EXPECT_EQ(ini.GetOSInstallPath(&parms.sp, CString(package.folder.Path().c_str()), &list), 0);

    package.folder.Add("B.INI", {{"INSTALL_PATH", {"WIN10-64 = x64\\Other.exe"}}});
    package.folder.Add("C.INI", {{"INSTALL_PATH", {"WIN10-64 = x86\\Setup.exe"}}});
    // The same reader is asked again and finds files added after it was built. Both new files
    // would yield, so a count of 1 instead of 2 shows that the search ends with the first one that
    // does.
    INSTALL_PATH_LIST found;
    EXPECT_EQ(ini.GetOSInstallPath(&parms.sp, CString(package.folder.Path().c_str()), &found), 1);
    const std::string text = Describe(found, package.folder.Path());
    // Which of the two files is met first is left open, so either result passes.
    EXPECT_TRUE(text == "1|R\\x64\\|R\\x64\\Other.exe;" || text == "1|R\\x86\\|R\\x86\\Setup.exe;") << text;
}

TEST(OSInstallPath, AFileCountsByItsTypeKeyWhateverItsValue)
{
    testbed::FakeEnginePlatform platform(OS_WIN10_64, true);
    struct Row {
        const char* pszRow;
        std::vector<std::string> version; // [Version] lines after the signature
        int nExpected;
    } rows[] = {
        {"value 1", {"DEVTYPE_YOR_INI_FILE = 1"}, 1},
        {"value 0", {"DEVTYPE_YOR_INI_FILE = 0"}, 1},
        {"no value", {"DEVTYPE_YOR_INI_FILE ="}, 1},
        {"lower case key", {"devtype_yor_ini_file = 1"}, 1},
        {"no type key", {"DEVTYPE_INI_FILE = 1"}, 0},
    };
    for (const Row& row : rows) {
        IniFolder folder("typekey");
        // With INI_FILE_UNTYPED the type key can come only from the row's own [Version] lines. The
        // entry names a folder made below, so a count of 0 comes from the type key and not from
        // the entry.
        folder.Add("SETUP.INI", {{"Version", row.version}, {"INSTALL_PATH", {"WIN10-64 = x64"}}},
                   testbed::INI_FILE_UNTYPED);
        CreateDirectoryA((folder / "x64").c_str(), NULL);
        Parms parms;
        CINIFile ini(folder.Path().c_str());
        INSTALL_PATH_LIST list;
        EXPECT_EQ(ini.GetOSInstallPath(&parms.sp, CString(folder.Path().c_str()), &list), row.nExpected) << row.pszRow;
    }
}

TEST(OSInstallPath, RefusedEntriesAreLogged)
{
    testbed::FakeEnginePlatform platform(OS_WIN10_64, true);
    // The step up stands at the start of the entry, so it is refused although the package does
    // have an x64\Setup64.exe.
    Package package({"WIN10-64 = ..\\x64\\Setup64.exe"});
    testbed::ScopedRunLog log;
    Parms parms;
    CINIFile ini(package.folder.Path().c_str());
    INSTALL_PATH_LIST list;
    EXPECT_EQ(ini.GetOSInstallPath(&parms.sp, CString(package.folder.Path().c_str()), &list), 0);
    EXPECT_TRUE(log.Contains("[***FAILURE***]: the [INSTALL_PATH] entry ..\\x64\\Setup64.exe leaves the package folder"));
}

TEST(OSInstallPath, SingleResultFormsGiveTheFirstLocationOrLeaveTheOutput)
{
    testbed::FakeEnginePlatform platform(OS_WIN7_64, true);
    Package package({"WIN7-64 = x64\\Setup64.exe, x86\\Setup.exe"});
    const std::string root = package.folder.Path();
    Parms parms;
    // The form without a folder argument searches szSetupSrcDir, which is given a trailing
    // backslash here. The size passed to lstrcpynA includes the terminator.
    lstrcpynA(parms.sp.szSetupSrcDir, (root + "\\").c_str(), sizeof(parms.sp.szSetupSrcDir));
    CINIFile ini(root.c_str());

    CString csPath;
    EXPECT_TRUE(ini.GetOSInstallPath(&parms.sp, &csPath));
    EXPECT_EQ(std::string(csPath.GetString()), root + "\\x64\\");
    CString csGiven;
    // Here the folder comes without a trailing backslash, and the result still has to be the same.
    EXPECT_TRUE(ini.GetOSInstallPath(&parms.sp, root.c_str(), &csGiven));
    EXPECT_EQ(std::string(csGiven.GetString()), root + "\\x64\\");
    _INSTALL_PATH_DATA location;
    EXPECT_TRUE(ini.GetOSInstallPath(&parms.sp, root.c_str(), &location));
    EXPECT_EQ(location.dwFlags, 1u);
    EXPECT_EQ(std::string(location.csFile.GetString()), root + "\\x64\\Setup64.exe");

    // The parameters and the reader still name the good package, so FALSE shows that the folder
    // passed in is the one searched. The outputs are filled beforehand to show that a failed
    // lookup leaves them as they were.
    IniFolder empty("nopkg");
    CString csUntouched("keep");
    _INSTALL_PATH_DATA untouched;
    untouched.csFile = "keep";
    EXPECT_FALSE(ini.GetOSInstallPath(&parms.sp, empty.Path().c_str(), &csUntouched));
    EXPECT_FALSE(ini.GetOSInstallPath(&parms.sp, empty.Path().c_str(), &untouched));
    EXPECT_STREQ(csUntouched.GetString(), "keep");
    EXPECT_STREQ(untouched.csFile.GetString(), "keep");
}

TEST(OSInstallPath, SetupOSTagJoinsKeySeparatorAndTag)
{
    static const char* const kExpected[OS_PLATFORM_COUNT] = {
        "DRIVER_", "DRIVER_2K", "DRIVER_XP", "DRIVER_XP64", "DRIVER_2003SERVER", "DRIVER_2003SERVER64",
        "DRIVER_VISTA", "DRIVER_VISTA64", "DRIVER_7-32", "DRIVER_7-64", "DRIVER_8-32", "DRIVER_8-64",
        "DRIVER_81-32", "DRIVER_81-64", "DRIVER_10-32", "DRIVER_10-64"};
    // Stays empty, because the tag comes from the platform and not from an INI file.
    IniFolder folder;
    for (DWORD dwPlatform = 0; dwPlatform < OS_PLATFORM_COUNT; ++dwPlatform) {
        testbed::FakeEnginePlatform platform(dwPlatform, dwPlatform % 2 == 1 && dwPlatform != OS_WIN2K);
        CINIFile ini(folder.Path().c_str());
        CString csTag;
        ini.SetupOSTag("DRIVER", "_", &csTag);
        EXPECT_STREQ(csTag.GetString(), kExpected[dwPlatform]) << GetOSPlatformName(dwPlatform);
    }
}
