// The store look-up by content over a scratch store: what counts as the same text, and INFs that
// cannot be read (locked, binary, empty) never match and never end the walk.
#include "device/difx/DriverStoreSearch.h"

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

        CString csFound = "untouched";
        BOOL bFound = FindStoreInfByContent(store.Path().c_str(), wanted.c_str(), csFound);
        EXPECT_EQ(bFound, row.pszFound != nullptr) << row.pszName;
        if (row.pszFound != nullptr)
            EXPECT_STRCASEEQ(csFound, (store / row.pszFound + "\\pkg.inf").c_str()) << row.pszName;
        else
            EXPECT_STREQ(csFound, "untouched") << row.pszName;
        for (HANDLE h : locks)
            CloseHandle(h);
    }
}

TEST(DriverStoreSearch, MissingFoldersAndFiles)
{
    testbed::ScratchFolder store("store");
    CString csFound;
    EXPECT_FALSE(FindStoreInfByContent((store / "none").c_str(), (store / "none.inf").c_str(), csFound));
    EXPECT_FALSE(FindStoreInfByContent(nullptr, (store / "none.inf").c_str(), csFound));
    EXPECT_FALSE(FindStoreInfByContent(store.Path().c_str(), nullptr, csFound));
}

} // namespace
