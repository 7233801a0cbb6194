// The store look-up by content over a scratch store: what counts as the same text, and INFs that
// cannot be read (locked, binary, empty) never match and never end the walk; a package INF's store
// and OEM copies by the driver database or the one of their text, over the real INF folder.
#include "device/difx/DriverStoreSearch.h"

#include "foundation/registry/RegistryViews.h"
#include "testbed/RawRegistry.h"
#include "testbed/SharedStateLock.h"
#include "testbed/TestBed.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const char kInf[] = "[Version]\r\nSignature=\"$Windows NT$\"\r\nDriverVer=01/01/2026,6.0.1.5\r\n\r\n"
                    "[Strings]\r\nName=\"Telvoric Audio\"\r\n";

struct StoreInf {
    const char* pszFolder;
    std::string text;
    bool bLocked;
};

TEST(DriverStoreSearch, SameTextFoundPastUnreadableInfs)
{
    std::string longLine = "Key=" + std::string(5000, 'x') + "\r\n";
    struct Row {
        const char* pszName;
        std::string wanted;
        std::vector<StoreInf> store;
        const char* pszFound; // folder of the expected match, or NULL
    } rows[] = {
        {"same bytes", kInf, {{"a_pkg", "[Version]\r\nother\r\n", false}, {"m_pkg", kInf, false}}, "m_pkg"},
        // With a UTF-8 mark the text is read by lines (a file without one reads as UTF-16).
        {"blanks and line ends differ", std::string("\xEF\xBB\xBF") + kInf,
         {{"m_pkg", "\xEF\xBB\xBF  [Version]\nSignature=\"$Windows NT$\"   \nDriverVer=01/01/2026,6.0.1.5\n\n[Strings]\nName=\"Telvoric Audio\"\n", false}},
         "m_pkg"},
        {"case differs", kInf, {{"m_pkg", "[VERSION]\r\nSignature=\"$Windows NT$\"\r\n", false}}, nullptr},
        {"a line more", kInf, {{"m_pkg", std::string(kInf) + "x\r\n", false}}, nullptr},
        {"locked, binary and empty INFs are passed over", kInf,
         {{"b1_pkg", kInf, true}, {"b2_pkg", std::string("\0\xff\xfe\x01\x02", 5), false}, {"b3_pkg", "", false},
          {"b4_pkg", kInf, true}, {"m_pkg", kInf, false}, {"b5_pkg", kInf, true}},
         "m_pkg"},
        {"only locked copies", kInf, {{"b1_pkg", kInf, true}}, nullptr},
        {"over-long lines compare in pieces", "[Version]\r\n" + longLine,
         {{"a_pkg", "[Version]\r\nKey=" + std::string(4999, 'x') + "y\r\n", false}, {"m_pkg", "[Version]\r\n" + longLine, false}},
         "m_pkg"},
        {"an empty package INF matches nothing", "", {{"m_pkg", "", false}}, nullptr},
    };
    for (const Row& row : rows) {
        testbed::ScratchFolder store("store");
        std::vector<HANDLE> locks;
        for (const StoreInf& inf : row.store) {
            CreateDirectoryA((store / inf.pszFolder).c_str(), nullptr);
            std::string path = store / inf.pszFolder + "\\pkg.inf";
            ASSERT_TRUE(testbed::WriteTextFile(path, inf.text)) << row.pszName;
            if (inf.bLocked)
                locks.push_back(CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        }
        // A plain file among the package folders is passed over.
        testbed::WriteTextFile(store / "loose.inf", kInf);
        testbed::ScratchFolder package("pkg");
        std::string wanted = package / "wanted.inf";
        testbed::WriteTextFile(wanted, row.wanted);

        CStringList cslFound;
        const int nFound = FindStoreInfsByContent(store.Path().c_str(), wanted.c_str(), cslFound);
        EXPECT_EQ(nFound, row.pszFound != nullptr ? 1 : 0) << row.pszName;
        EXPECT_EQ(static_cast<int>(cslFound.GetCount()), nFound) << row.pszName;
        if (row.pszFound != nullptr && !cslFound.IsEmpty())
            EXPECT_STRCASEEQ(cslFound.GetHead(), (store / row.pszFound + "\\pkg.inf").c_str()) << row.pszName;
        for (HANDLE h : locks)
            CloseHandle(h);
    }
}

TEST(DriverStoreSearch, MissingFoldersAndFiles)
{
    testbed::ScratchFolder store("store");
    CStringList cslFound;
    EXPECT_EQ(FindStoreInfsByContent((store / "none").c_str(), (store / "none.inf").c_str(), cslFound), 0);
    EXPECT_EQ(FindStoreInfsByContent(nullptr, (store / "none.inf").c_str(), cslFound), 0);
    EXPECT_EQ(FindStoreInfsByContent(store.Path().c_str(), nullptr, cslFound), 0);
    EXPECT_TRUE(cslFound.IsEmpty());
}

} // namespace

namespace {

// One state of the INF folder, the store and the driver database for a package INF.
struct PackageRow {
    const char* pszRow;
    bool bGivenPublished;        // the given INF is the published OEM INF "a" (else a copy outside)
    int nOemCopies;              // published OEM INFs of the package's text ("a", "b", ...)
    int nStoreCopies;            // store packages of the package's text ("p0", "p1", ...)
    const char* pszDatabase;     // the package the database names for OEM INF "a"; NULL: no record
    const char* pszOemFound;     // the OEM INF answered ("a", "b"), NULL: none
    const char* pszStoreFound;   // the store package answered, NULL: none
};

} // namespace

// A text may lie in several packages, any of them another vendor's: the database's word for a
// published name decides, else only a text held once.
TEST(DriverStoreSearch, APackagesCopiesAreTheDatabasesOrTheOneOfItsText)
{
    const PackageRow rows[] = {
        {"a copy outside, one OEM INF and one package of its text", false, 1, 1, nullptr, "a", "p0"},
        {"a copy outside, two OEM INFs of its text", false, 2, 1, nullptr, nullptr, "p0"},
        {"a copy outside, two packages of its text", false, 1, 2, nullptr, "a", nullptr},
        {"a copy outside, the database names its OEM INF's package", false, 1, 2, "p1", "a", "p1"},
        {"a copy outside, two OEM INFs, the database names the first's", false, 2, 2, "p1", nullptr, nullptr},
        {"the published INF, the database names its package", true, 2, 2, "p1", "a", "p1"},
        {"the published INF, the database's package is gone", true, 1, 1, "p7", "a", nullptr},
        {"the published INF, no record, one package", true, 2, 1, nullptr, "a", "p0"},
        {"the published INF, no record, two packages", true, 1, 2, nullptr, "a", nullptr},
        {"no copy anywhere", false, 0, 0, nullptr, nullptr, nullptr},
    };
    testbed::SharedStateLock infFolder("InfFolder");
    const std::string tag = testbed::UniqueName("");
    const std::string infs = testbed::WindowsFolder() + "\\INF\\";
    const std::string text = std::string(kInf) + "; " + tag + "\r\n";
    for (const PackageRow& row : rows) {
        testbed::ScratchFolder store("store");
        testbed::ScratchFolder package("pkg");
        const std::string copy = package / "tlvrpkg.inf";
        ASSERT_TRUE(testbed::WriteTextFile(copy, text));
        std::vector<std::string> oems;
        for (int i = 0; i < row.nOemCopies; ++i) {
            oems.push_back(infs + "oem" + tag + static_cast<char>('a' + i) + ".inf");
            ASSERT_TRUE(testbed::WriteTextFile(oems.back(), text)) << row.pszRow;
        }
        for (int i = 0; i < row.nStoreCopies; ++i) {
            const std::string folder = store / ("tlvrpkg.inf_amd64_p" + std::to_string(i));
            CreateDirectoryA(folder.c_str(), nullptr);
            ASSERT_TRUE(testbed::WriteTextFile(folder + "\\tlvrpkg.inf", text)) << row.pszRow;
        }
        const std::string published = "oem" + tag + "a.inf";
        const std::string databaseKey = "SYSTEM\\DriverDatabase\\DriverInfFiles\\" + published;
        if (row.pszDatabase != nullptr)
            ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, databaseKey, GetSystemKeyView(), "Active", REG_SZ,
                                             std::string("tlvrpkg.inf_amd64_") + row.pszDatabase));
        const std::string given = row.bGivenPublished ? infs + published : copy;
        if (row.bGivenPublished && row.nOemCopies == 0)
            ASSERT_TRUE(testbed::WriteTextFile(given, text));

        CString csOem;
        const BOOL bOem = FindOemCopyOfPackageInf(given.c_str(), csOem);
        CString csStore;
        const BOOL bStore = FindStoreInfOfPackageInf(store.Path().c_str(), given.c_str(), csStore);

        testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, databaseKey, GetSystemKeyView());
        for (const std::string& oem : oems)
            DeleteFileA(oem.c_str());
        EXPECT_EQ(bOem != FALSE, row.pszOemFound != nullptr) << row.pszRow;
        if (row.pszOemFound != nullptr)
            EXPECT_STRCASEEQ(csOem.GetString(), (infs + "oem" + tag + row.pszOemFound + ".inf").c_str()) << row.pszRow;
        EXPECT_EQ(bStore != FALSE, row.pszStoreFound != nullptr) << row.pszRow;
        if (row.pszStoreFound != nullptr)
            EXPECT_STRCASEEQ(csStore.GetString(),
                             (store / ("tlvrpkg.inf_amd64_" + std::string(row.pszStoreFound)) + "\\tlvrpkg.inf").c_str())
                << row.pszRow;
    }
}
