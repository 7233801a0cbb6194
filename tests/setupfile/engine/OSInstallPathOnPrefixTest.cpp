// The [INSTALL_PATH] lookup on the real platform answers, in Wine prefixes of each Windows version
// (tests/CMakeLists.txt runs these tests once per prefix, naming it in TESTBED_PREFIX): the OS tag
// of the running Windows, the keys it reads and in which order, and the "CBIS" installer of its
// bitness. Nothing here replaces the engine's platform table.
#include "foundation/setup/SetupBits.h"
#include "setupfile/facade/CINIFile.h"
#include "testbed/IniFolder.h"
#include "testbed/TestBed.h"
#include "testbed/TestPrograms.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace {

using testbed::IniFolder;

struct PrefixRow {
    const char* prefix;
    bool b64Bit;
    // The keys the running Windows reads, its own first (tags after "WIN").
    const char* chain;
};

const PrefixRow kPrefixRows[] = {
    {"win64-winxp64", true, "XP64"},
    {"win64-win2003", true, "2003SERVER64 XP64"},
    {"win64-vista", true, "VISTA64 2003SERVER64 XP64"},
    {"win64-win7", true, "7-64 VISTA64 2003SERVER64 XP64"},
    {"win64-win8", true, "8-64 7-64 VISTA64 2003SERVER64 XP64"},
    {"win64-win81", true, "81-64 8-64 7-64 VISTA64 2003SERVER64 XP64"},
    {"win64-win10", true, "10-64 81-64 8-64 7-64 VISTA64 2003SERVER64 XP64"},
    {"win32-winxp", false, "XP 2K"},
    {"win32-win7", false, "7-32 VISTA 2003SERVER XP 2K"},
    {"win32-win81", false, "81-32 8-32 7-32 VISTA 2003SERVER XP 2K"},
    {"win32-win10", false, "10-32 81-32 8-32 7-32 VISTA 2003SERVER XP 2K"},
};

// Every tag a key may carry.
const char* const kAllTags[] = {"2K",    "XP",      "XP64", "2003SERVER", "2003SERVER64", "VISTA", "VISTA64", "7-32",
                                "7-64",  "8-32",    "8-64", "81-32",      "81-64",        "10-32", "10-64"};

bool InPrefixRun()
{
    const char* pszPrefix = getenv("TESTBED_PREFIX");
    return pszPrefix != NULL && pszPrefix[0] != '\0';
}

// The row of the prefix named in TESTBED_PREFIX; NULL for a prefix without one.
const PrefixRow* PrefixUnderTest()
{
    for (const PrefixRow& row : kPrefixRows)
        if (testbed::RunsInPrefix(row.prefix))
            return &row;
    return NULL;
}

std::vector<std::string> Words(const char* pszText)
{
    std::istringstream in(pszText);
    std::vector<std::string> words;
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

struct Parms {
    Parms() { ApplySetupParmsDefaults(&sp, "C:\\windows", "C:\\", TRUE); }
    SETUP_PARMS sp;
};

} // namespace

// Each package holds the keys of the chain from one step on, beside every key the running Windows
// must never read (the other bitness, newer versions), each naming a folder of its own: the
// location is always the folder of that step's key, and without chain keys there is none.
TEST(OSInstallPathOnPrefix, TheRunningWindowsReadsItsChainInOrderAndNoOtherKey)
{
    if (!InPrefixRun())
        GTEST_SKIP() << "runs only in the per-version prefixes (TESTBED_PREFIX)";
    const PrefixRow* pRow = PrefixUnderTest();
    ASSERT_NE(pRow, nullptr) << "no expected row for prefix " << getenv("TESTBED_PREFIX");
    const std::vector<std::string> chain = Words(pRow->chain);
    std::vector<std::string> others;
    for (const char* pszTag : kAllTags)
        if (std::find(chain.begin(), chain.end(), pszTag) == chain.end())
            others.push_back(pszTag);
    for (size_t nFrom = 0; nFrom <= chain.size(); ++nFrom) {
        const std::string step = nFrom < chain.size() ? "WIN" + chain[nFrom] : "no key of the chain";
        std::vector<std::string> keys(others);
        keys.insert(keys.end(), chain.begin() + nFrom, chain.end());
        std::vector<std::string> lines;
        for (const std::string& tag : keys)
            lines.push_back("WIN" + tag + " = K" + tag);
        IniFolder folder("prefixpkg");
        folder.Add("SETUP.INI", {{"INSTALL_PATH", lines}});
        for (const std::string& tag : keys)
            ASSERT_TRUE(CreateDirectoryA((folder / ("K" + tag)).c_str(), NULL)) << tag;

        Parms parms;
        CINIFile ini(folder.Path().c_str());
        INSTALL_PATH_LIST list;
        const int nCount = ini.GetOSInstallPath(&parms.sp, CString(folder.Path().c_str()), &list);
        if (nFrom == chain.size()) {
            EXPECT_EQ(nCount, 0) << step;
            continue;
        }
        ASSERT_EQ(nCount, 1) << step;
        EXPECT_EQ(std::string(list.GetHead().csPath.GetString()), folder / ("K" + chain[nFrom]) + "\\") << step;
        EXPECT_STREQ(list.GetHead().csFile.GetString(), INSTALL_PATH_NO_FILE) << step;
    }
}

TEST(OSInstallPathOnPrefix, SetupOSTagCarriesTheRunningWindowsTag)
{
    if (!InPrefixRun())
        GTEST_SKIP() << "runs only in the per-version prefixes (TESTBED_PREFIX)";
    const PrefixRow* pRow = PrefixUnderTest();
    ASSERT_NE(pRow, nullptr) << "no expected row for prefix " << getenv("TESTBED_PREFIX");
    IniFolder folder;
    CINIFile ini(folder.Path().c_str());
    CString csTag;
    ini.SetupOSTag("DRIVER", "_", &csTag);
    EXPECT_EQ(std::string(csTag.GetString()), "DRIVER_" + Words(pRow->chain).front());
}

// With "CBIS" the installer of the entry's folder is the one for the bitness of Windows.
TEST(OSInstallPathOnPrefix, CBISTakesTheInstallerOfTheWindowsBitness)
{
    if (!InPrefixRun())
        GTEST_SKIP() << "runs only in the per-version prefixes (TESTBED_PREFIX)";
    const PrefixRow* pRow = PrefixUnderTest();
    ASSERT_NE(pRow, nullptr) << "no expected row for prefix " << getenv("TESTBED_PREFIX");
    IniFolder folder("prefixcbis");
    folder.Add("SETUP.INI", {{"INSTALL_PATH", {"WIN" + Words(pRow->chain).front() + " = bin\\Other.exe"}}});
    ASSERT_TRUE(CreateDirectoryA((folder / "bin").c_str(), NULL));
    for (const char* pszFile : {"bin\\Other.exe", "bin\\Setup64.exe", "bin\\Setup.exe"})
        ASSERT_TRUE(testbed::WriteTextFile(folder / pszFile, "MZ"));
    Parms parms;
    parms.sp.dwSetupConfig |= CALLED_BY_INSTALLSHIELD;
    CINIFile ini(folder.Path().c_str());
    _INSTALL_PATH_DATA location;
    ASSERT_TRUE(ini.GetOSInstallPath(&parms.sp, folder.Path().c_str(), &location));
    EXPECT_EQ(std::string(location.csFile.GetString()),
              folder / (pRow->b64Bit ? "bin\\Setup64.exe" : "bin\\Setup.exe"));
    EXPECT_EQ(std::string(location.csPath.GetString()), folder / "bin\\");
}
