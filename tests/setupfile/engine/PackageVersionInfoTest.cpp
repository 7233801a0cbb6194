// The [PACKAGE_VERSION] readers: the number rules of both version fields, the identifying file
// below the native Program Files folder (never outside it), one key in two files, and which
// package numbers the list form reads.
#include "setupfile/facade/CINIFile.h"
#include "testbed/IniFolder.h"
#include "testbed/RawRegistry.h"
#include "testbed/RunLog.h"
#include "testbed/TestBed.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testbed::IniFolder;

// Makes the test's own folder the setup source folder, with a trailing backslash. The readers that
// are given no file name find their INI files there.
struct Parms {
    explicit Parms(const std::string& folder)
    {
        ApplySetupParmsDefaults(&sp, "C:\\windows", "C:\\", TRUE);
        lstrcpynA(sp.szSetupSrcDir, (folder + "\\").c_str(), sizeof(sp.szSetupSrcDir));
    }
    SETUP_PARMS sp;
};

std::string NativeProgramFiles()
{
    std::string folder;
    // KEY_WOW64_64KEY picks the 64-bit registry view, where a 32-bit program would otherwise be
    // given the 32-bit folder. The text stays empty when the value cannot be read, which the
    // caller's ASSERT_FALSE catches.
    testbed::RawGetString(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion", KEY_WOW64_64KEY,
                          "ProgramFilesDir", folder);
    return folder;
}

// Joins all four fields with "|", so one comparison covers the whole record.
std::string Describe(const _IS_PACKAGE_VERSION_INFO& info)
{
    return std::string(info.csPackageVersion.GetString()) + "|" + std::to_string(info.llPackageVersion) + "|" +
           info.csPackageFilePath.GetString() + "|" + std::to_string(info.llPackageFileVersion);
}

} // namespace

TEST(PackageVersionInfo, FieldsGiveTextsAndNumbers)
{
    const std::string pf = NativeProgramFiles();
    ASSERT_FALSE(pf.empty());
    struct Row {
        const char* pszRow;
        const char* pszLine;
        std::string expected;
    } rows[] = {
        {"all three fields", "PACKAGE_VERSION1 = 10.0.0.1, \\Telvoric\\yor.dll, 6.2.1", "10.0.0.1|10000001|" + pf + "\\TELVORIC\\YOR.DLL|60201"},
        {"three parts leave out the third", "PACKAGE_VERSION1 = 1.2.3", "1.2.3|1020000||0"},
        {"a fifth part is cut at its dot; an empty path field is the folder", "PACKAGE_VERSION1 = 1.2.3.4.5,,1.2", "1.2.3.4.5|1020304|" + pf + "|10000"},
        {"one part gives 0", "PACKAGE_VERSION1 = 7, \\a.exe, 9", "7|0|" + pf + "\\A.EXE|0"},
        {"non-numeric parts read as 0", "PACKAGE_VERSION1 = x.-2.3b.y, , a.b.c", "X.-2.3B.Y|300|" + pf + "|0"},
        {"a part of 100 spills into the next", "PACKAGE_VERSION1 = 7.236.1.1", "7.236.1.1|9360101||0"},
        {"a file leaving the Program Files folder is not taken", "PACKAGE_VERSION1 = 1.0.0.0, \\..\\Windows\\a.dll, 1.0.0", "1.0.0.0|1000000||10000"},
        {"a file on a drive is not taken", "PACKAGE_VERSION1 = 1.0.0.0, D:\\a.dll", "1.0.0.0|1000000||0"},
        {"huge parts do not overflow", "PACKAGE_VERSION1 = 99999999999999999999.1.1.1", "99999999999999999999.1.1.1|999999999010101||0"},
    };
    // Spans all rows, because the count at the end is that of the whole table: one message for the
    // path that steps up and one for the path on a drive.
    testbed::ScopedRunLog log;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pszRow);
        IniFolder folder;
        const std::string path = folder.Add("PKG.INI", {{"PACKAGE_VERSION", {row.pszLine}}});
        Parms parms(folder.Path());
        CINIFile ini(&parms.sp);
        _IS_PACKAGE_VERSION_INFO info;
        // A successful read has to replace the old text, while the record asked for the absent
        // number 2 has to keep its own.
        info.csPackageVersion = "stale";
        ASSERT_TRUE(ini.ISGetPackageVersionInfo(path.c_str(), 1, &info));
        EXPECT_EQ(Describe(info), row.expected);
        _IS_PACKAGE_VERSION_INFO untouched;
        untouched.csPackageVersion = "keep";
        EXPECT_FALSE(ini.ISGetPackageVersionInfo(path.c_str(), 2, &untouched));
        EXPECT_STREQ(untouched.csPackageVersion.GetString(), "keep");
    }
    EXPECT_EQ(log.CountContaining("leaves the Program Files folder, ignored"), 2);
}

TEST(PackageVersionInfo, OneNumberTakesTheFirstFileAndTheListTakesOneToNinetyNineOfEvery)
{
    IniFolder folder;
    // The keys stand in the order 0, 2, 1, 99, 100, so the rising order of the list cannot come
    // from the order of the lines.
    folder.Add("A.INI", {{"PACKAGE_VERSION", {"PACKAGE_VERSION0 = 0.0.0.1", "PACKAGE_VERSION2 = 2.0.0.0",
                                              "PACKAGE_VERSION1 = 1.0.0.0", "PACKAGE_VERSION99 = 99.0.0.0",
                                              "PACKAGE_VERSION100 = 100.0.0.0"}}});
    folder.Add("B.INI", {{"PACKAGE_VERSION", {"PACKAGE_VERSION1 = 1.1.0.0"}}});
    Parms parms(folder.Path());
    CINIFile ini(&parms.sp);

    _IS_PACKAGE_VERSION_INFO info;
    // Asked for a single number, the reader also takes 0 and 100, which the list form leaves out.
    EXPECT_TRUE(ini.ISGetPackageVersionInfo(0, &info));
    EXPECT_STREQ(info.csPackageVersion.GetString(), "0.0.0.1");
    EXPECT_TRUE(ini.ISGetPackageVersionInfo(100, &info));
    EXPECT_STREQ(info.csPackageVersion.GetString(), "100.0.0.0");
    EXPECT_FALSE(ini.ISGetPackageVersionInfo(3, &info));
    EXPECT_TRUE(ini.ISGetPackageVersionInfo(1, &info));
    const std::string first = info.csPackageVersion.GetString();

    IS_PACKAGE_VERSION_LIST list;
    ASSERT_TRUE(ini.ISGetPackageVersionInfo(&list));
    std::string listed;
    for (POSITION pos = list.GetHeadPosition(); pos != NULL;)
        listed += std::string(list.GetNext(pos).csPackageVersion.GetString()) + ";";
    // Listing order of the two files is the file system's; within a file n rises.
    const std::string a = "1.0.0.0;2.0.0.0;99.0.0.0;", b = "1.1.0.0;";
    EXPECT_TRUE(listed == a + b || listed == b + a) << listed;
    // Number 1 is in both files, so the single form's answer shows which file it took. The list
    // has to begin with that same file.
    EXPECT_EQ(first, listed.substr(0, listed.find(';')));

    IniFolder empty("nover");
    Parms emptyParms(empty.Path());
    CINIFile none(&emptyParms.sp);
    IS_PACKAGE_VERSION_LIST nothing;
    // A folder without INI files gives FALSE and adds no element.
    EXPECT_FALSE(none.ISGetPackageVersionInfo(&nothing));
    EXPECT_EQ(nothing.GetCount(), 0);
}

// Also run in the per-version prefixes (tests/CMakeLists.txt): on 32- and 64-bit Windows alike the
// identifying file lies below the native Program Files folder, never below the 32-bit one that
// this 32-bit program's own registry view names on 64-bit Windows.
TEST(PackageVersionInfoOnPrefix, TheIdentifyingFileIsBelowTheNativeProgramFiles)
{
    IniFolder folder;
    const std::string path = folder.Add("PKG.INI", {{"PACKAGE_VERSION", {"PACKAGE_VERSION1 = 1.0.0.0, \\Telvoric\\yor.dll, 1.0.0"}}});
    Parms parms(folder.Path());
    CINIFile ini(&parms.sp);
    _IS_PACKAGE_VERSION_INFO info;
    ASSERT_TRUE(ini.ISGetPackageVersionInfo(path.c_str(), 1, &info));
    // The path is written out instead of taken from NativeProgramFiles(), so the expectation does
    // not rest on a registry read. The test creates no such file; the record is filled from the
    // INI line all the same.
    EXPECT_STREQ(info.csPackageFilePath.GetString(), "C:\\Program Files\\TELVORIC\\YOR.DLL");
}
