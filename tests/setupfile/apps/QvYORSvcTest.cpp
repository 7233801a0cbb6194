// The lookup of the installed UWP package: folders of "WindowsApps" under the native Program Files
// folder with and without the program and the publisher ids; the last match in search order wins.
#include "setupfile/apps/QvYORSvc.h"

#include "setupfile/facade/CINIFile.h"
#include "testbed/RunLog.h"
#include "testbed/SharedStateLock.h"
#include "testbed/TestBed.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Reads the 64-bit registry view, so a 32-bit test on 64-bit Windows gets the native folder and
// not the redirected "Program Files (x86)". When the key or the value cannot be read, the zeroed
// buffer comes back as an empty string, which the lookup test asserts against before it adds
// folders.
std::string NativeProgramFiles()
{
    HKEY hKey = NULL;
    char szFolder[MAX_PATH] = "";
    // One byte is held back because RegQueryValueExA adds no terminator to a value stored without
    // one; the zeroed last byte then still ends the text.
    DWORD dwSize = sizeof szFolder - 1;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion", 0,
                      KEY_QUERY_VALUE | KEY_WOW64_64KEY, &hKey) == ERROR_SUCCESS) {
        RegQueryValueExA(hKey, "ProgramFilesDir", NULL, NULL, reinterpret_cast<BYTE*>(szFolder), &dwSize);
        RegCloseKey(hKey);
    }
    return szFolder;
}

// Package folders of the test in the package root, removed when the object goes.
class PackageRoot {
public:
    PackageRoot() : m_root(NativeProgramFiles() + "\\WindowsApps"), m_prefix(testbed::UniqueName("TelvoricTest"))
    {
        // The call fails when the folder already exists, which does no harm. The destructor leaves
        // this root in place and removes only the folders that Add recorded.
        CreateDirectoryA(m_root.c_str(), NULL);
    }
    ~PackageRoot()
    {
        for (const std::string& folder : m_folders)
            testbed::RemoveTree(folder);
    }
    // A folder "<unique>_<suffix>"; with the program as a file, a folder or not at all.
    std::string Add(const std::string& suffix, const char* pszProgramKind)
    {
        // With the suffix "3.0_x64__m4x8r2kw7tnpd" the name becomes
        // "<unique>_3.0_x64__m4x8r2kw7tnpd", so the publisher id stays at the end and the unique
        // part keeps the folder apart from other packages.
        const std::string folder = m_root + "\\" + m_prefix + "_" + suffix;
        CreateDirectoryA(folder.c_str(), NULL);
        m_folders.push_back(folder);
        const std::string program = folder + "\\QvYORExe.exe";
        if (std::string(pszProgramKind) == "file")
            testbed::WriteTextFile(program, "MZ");
        else if (std::string(pszProgramKind) == "folder")
            CreateDirectoryA(program.c_str(), NULL);
        return folder;
    }
    // The package root's entries in the system's search order, as full paths.
    std::vector<std::string> SearchOrder() const
    {
        std::vector<std::string> order;
        WIN32_FIND_DATAA data;
        HANDLE hFind = FindFirstFileA((m_root + "\\*").c_str(), &data);
        // A failed search skips the loop and gives an empty list. The entries "." and ".." are
        // listed too, but they can equal no folder that Add returned.
        for (BOOL bMore = hFind != INVALID_HANDLE_VALUE; bMore; bMore = FindNextFileA(hFind, &data))
            order.push_back(m_root + "\\" + data.cFileName);
        if (hFind != INVALID_HANDLE_VALUE)
            FindClose(hFind);
        return order;
    }

private:
    // Declared first, so the lock is taken before the constructor touches the root and is released
    // only after the destructor has removed the folders.
    testbed::SharedStateLock m_lock{"WindowsApps"};
    std::string m_root;
    std::string m_prefix;
    std::vector<std::string> m_folders;
};

} // namespace

TEST(QvYORSvc, TheLastFolderWithTheProgramAndAPublisherIdIsFound)
{
    PackageRoot root;
    ASSERT_FALSE(NativeProgramFiles().empty());
    struct Row {
        const char* pszRow;
        const char* pszSuffix;
        const char* pszProgram;   // "file", "folder" or "none"
        bool bMatches;
    } rows[] = {
        {"publisher id, no program", "1.0_x64__m4x8r2kw7tnpd", "none", false},
        {"program, no publisher id", "1.0_x64__aaaaaaaaaaaaa", "file", false},
        {"publisher id, the program is a folder", "2.0_x64__m4x8r2kw7tnpd", "folder", false},
        {"publisher id in the folder name", "3.0_x64__m4x8r2kw7tnpd", "file", true},
        {"the other publisher id in upper case", "4.0_x64__W9C3H6VBQ5ZTE", "file", true},
    };
    // Without a matching folder nothing is found.
    char szFolder[QVYOR_FOLDER_SIZE] = "untouched";
    std::vector<std::string> matches;
    // The row order matters: rows that must not match come first, because once a matching folder
    // exists the lookup succeeds and a later EXPECT_FALSE would fail.
    for (const Row& row : rows) {
        const std::string folder = root.Add(row.pszSuffix, row.pszProgram);
        if (row.bMatches)
            matches.push_back(folder);
        else
            EXPECT_FALSE(FindInstalledUWPPackageFolder(szFolder)) << row.pszRow;
    }
    EXPECT_STREQ(szFolder, "untouched");
    // The file system decides the search order, not the rows, so the expected folder is taken from
    // a real enumeration. Each later match overwrites the earlier one, which leaves the last.
    std::string expected;
    for (const std::string& entry : root.SearchOrder())
        for (const std::string& match : matches)
            if (_stricmp(entry.c_str(), match.c_str()) == 0)
                expected = match;
    ASSERT_FALSE(expected.empty());

    EXPECT_TRUE(FindInstalledUWPPackageFolder(szFolder));
    EXPECT_STREQ(szFolder, expected.c_str());
    testbed::ScopedRunLog log;
    EXPECT_EQ(CINIFile::QvInstallUWP(), 0u);
    EXPECT_TRUE(log.Contains("CINIFile::QvInstallUWP : szInstalledPath = " + expected));
}

TEST(QvYORSvc, TextSearchWithoutRegardToCase)
{
    // In the first row "C:\WindowsApps\" takes 15 characters and "Tlvr_" 5, so the id starts at
    // 20. An empty pattern is found at 0, even though a pattern longer than the text is not found.
    struct Row {
        const char* pszText;
        const char* pszPattern;
        int nAt;   // -1: not found
    } rows[] = {
        {"C:\\WindowsApps\\Tlvr_M4X8R2KW7TNPD\\QvYORExe.exe", "m4x8r2kw7tnpd", 20},
        {"abcABC", "CAB", 2},
        {"abc", "abcd", -1},
        {"abc", "", 0},
        {"", "a", -1},
    };
    for (const Row& row : rows) {
        const char* pszFound = StrStrNoCase(row.pszText, row.pszPattern);
        EXPECT_EQ(pszFound == NULL ? -1 : (int)(pszFound - row.pszText), row.nAt)
            << row.pszText << " / " << row.pszPattern;
    }
    EXPECT_EQ(StrStrNoCase(NULL, "a"), nullptr);
    // The last row's id lacks its final letter, 12 characters of 13, so a partial id must not
    // count.
    struct IdRow {
        const char* pszPath;
        BOOL bHasId;
    } idRows[] = {
        {"C:\\Program Files\\WindowsApps\\Pkg_1.0_x64__m4x8r2kw7tnpd\\QvYORExe.exe", TRUE},
        {"C:\\Program Files\\WindowsApps\\Pkg_1.0_x64__W9C3H6VBQ5ZTE\\QvYORExe.exe", TRUE},
        {"C:\\Program Files\\WindowsApps\\Pkg_1.0_x64__m4x8r2kw7tnp\\QvYORExe.exe", FALSE},
    };
    for (const IdRow& row : idRows)
        EXPECT_EQ(HasTelvoricPublisherId(row.pszPath), row.bHasId) << row.pszPath;
}
