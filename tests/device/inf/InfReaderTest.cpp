// The INF reader's core on real files through Wine's SetupAPI: opening and the folder rule, lines
// and fields (long ones count as absent), key values, the wide reader, the driver version and the
// hardware IDs of the models section; a closed file reads nothing.
#include "device/inf/CInf.h"

#include "tests/device/inf/InfFixture.h"
#include "testbed/RunLog.h"
#include "testbed/TestBed.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <functional>

#include <string>
#include <vector>

using inffixture::WriteInf;
using testbed::ScratchFolder;

namespace {

// WriteInf places the body right after the signature, still inside [Version], so the DriverVer
// line has to stay ahead of the first section header. The repeated keys First and Joined let a
// test tell one matching line from the next, and the first model line mixes lower case, a blank
// before a comma and a second ID in field 3.
const char kReaderBody[] =
    "DriverVer = 01/02/2020, 10.0.1.5\n"
    "[Lines]\n"
    "First = a1, a2\n"
    "Second = b1, b2, b3\n"
    "First = c1\n"
    "Joined = x, y\n"
    "Joined = a, b, c\n"
    "[Empty]\n"
    "[Manufacturer]\n"
    "%Mfg% = Models\n"
    "[Models]\n"
    "%Desc% = Install, hdaudio\\func_01&ven_7e2d&dev_0001 , hdaudio\\func_01&ven_7e2d\n"
    "%Desc% = Install2, HDAUDIO\\FUNC_01&VEN_7E2D&DEV_0001\n"
    "[Strings]\n"
    "Mfg = \"Telvoric\"\n"
    "Desc = \"Telvoric Speaker\"\n";

// Used around the field limit: 259 characters plus the terminator still fit a 260-byte buffer, 260
// characters do not.
std::string Long(size_t n) { return std::string(n, 'L'); }

} // namespace

TEST(InfReader, OpenSetsFolderAndTagsAndClosedFileReadsNothing)
{
    ScratchFolder folder("inf");
    std::string path = WriteInf(folder, "x.inf", kReaderBody);

    CInf inf;
    ASSERT_TRUE(inf.Initialize(path.c_str(), FALSE));
    EXPECT_EQ(folder.Path(), inf.GetINFFilePath());
    // Without the [Manufacturer] step the model readers see a section no file holds.
    EXPECT_STREQ(INF_NO_MODELS_SECTION, inf.GetInstallSectionTag());
    EXPECT_STREQ("", inf.GetDecorationTag());
    KStringList ids;
    EXPECT_EQ(0u, inf.GetModelHardwareIDs(&ids));

    inf.CloseInf();
    // The preset text and the sevens below show that a refused read leaves the caller's buffers as
    // they were, not merely that it returns FALSE.
    char szOut[INF_FIELD_SIZE] = "untouched";
    DWORD adwVersion[4] = {7, 7, 7, 7};
    EXPECT_FALSE(inf.GetLineField("Lines", szOut, 1, 0));
    EXPECT_FALSE(inf.GetKeyValue("Lines", "First", szOut, 1));
    EXPECT_FALSE(inf.SectionHasLines("Lines"));
    EXPECT_FALSE(inf.IsSectionPresent("Lines"));
    EXPECT_FALSE(inf.GetDriverVer(adwVersion));
    EXPECT_STREQ("untouched", szOut);
    EXPECT_EQ(7u, adwVersion[0]);

    // A bare name keeps the whole name as its folder.
    CInf bare;
    // The result is not checked: the name carries no folder, so it does not point at the file in
    // the scratch folder, and only the stored folder text matters here.
    bare.Initialize("x.inf", FALSE);
    EXPECT_STREQ("x.inf", bare.GetINFFilePath());
}

// The last argument of WriteInf leaves out the signature, without which SetupAPI refuses the file
// as an INF.
TEST(InfReader, FileWithoutSignatureDoesNotOpenAndLogsFileAndError)
{
    ScratchFolder folder("inf");
    std::string path = WriteInf(folder, "nosig.inf", "[Lines]\nFirst = a\n", false);
    // Must exist before Initialize runs, since the line it looks for is written during the failed
    // open.
    testbed::ScopedRunLog log;
    CInf inf;
    EXPECT_FALSE(inf.Initialize(path.c_str(), TRUE));
    EXPECT_FALSE(inf.IsOpen());
    char szOut[INF_FIELD_SIZE];
    EXPECT_FALSE(inf.GetLineField("Lines", szOut, 1, 0));
    EXPECT_TRUE(log.Contains("SetupOpenInfFileA(" + path + ") failed, error = 0x"));
}

TEST(InfReader, ReopeningClosesTheFirstFile)
{
    ScratchFolder folder("inf");
    std::string first = WriteInf(folder, "a.inf", "[Only.A]\nK = a\n");
    std::string second = WriteInf(folder, "b.inf", "[Only.B]\nK = b\n");
    CInf inf;
    ASSERT_TRUE(inf.Initialize(first.c_str(), FALSE));
    // There is no CloseInf in between: Initialize itself has to let go of the first file, or its
    // sections would still answer and its handle would block the deletion below.
    ASSERT_TRUE(inf.Initialize(second.c_str(), FALSE));
    EXPECT_FALSE(inf.SectionHasLines("Only.A"));
    EXPECT_TRUE(inf.SectionHasLines("Only.B"));
    // The first file is no longer held: it can be deleted.
    EXPECT_TRUE(DeleteFileA(first.c_str()));
}

TEST(InfReader, LineAndFieldReaders)
{
    ScratchFolder folder("inf");
    std::string path = WriteInf(folder, "x.inf",
                                std::string(kReaderBody) + "[Long]\nKey = " + Long(259) + ", short\nKey = " +
                                    Long(260) + ", second\n");
    CInf inf;
    ASSERT_TRUE(inf.Initialize(path.c_str(), FALSE));

    // Each read gets only the output buffer, so one loop can check readers with different
    // parameters. Lines and matches count from 0, fields from 1 with the key as field 0: match 1
    // of "first" is "First = c1". That line has no field 2, so GetLineFieldWhere fails there,
    // while GetKeyValue returns a2 from the other First line. Field -1 joins the fields without a
    // separator. In [Long], match 1 is the line with the 260-character field: it is still found by
    // its key, and its field 2 is "second".
    struct Row {
        const char* name;
        std::function<BOOL(LPSTR)> read;
        bool found;
        std::string expected;
    } rows[] = {
        {"field of line 1", [&](LPSTR o) { return inf.GetLineField("Lines", o, 2, 1); }, true, "b2"},
        {"key is field 0", [&](LPSTR o) { return inf.GetLineField("Lines", o, 0, 2); }, true, "First"},
        {"line past the end", [&](LPSTR o) { return inf.GetLineField("Lines", o, 1, 9); }, false, ""},
        {"missing field", [&](LPSTR o) { return inf.GetLineField("Lines", o, 3, 0); }, false, ""},
        {"where, 2nd match", [&](LPSTR o) { return inf.GetLineFieldWhere("Lines", "first", 0, o, 1, 1); }, true, "c1"},
        {"where, match without field B", [&](LPSTR o) { return inf.GetLineFieldWhere("Lines", "FIRST", 0, o, 2, 1); }, false, ""},
        {"key value field 2", [&](LPSTR o) { return inf.GetKeyValue("Lines", "second", o, 2); }, true, "b2"},
        {"key value skips lines without the field", [&](LPSTR o) { return inf.GetKeyValue("Lines", "First", o, 2); }, true, "a2"},
        {"key value -1 joins the last line", [&](LPSTR o) { return inf.GetKeyValue("Lines", "Joined", o, -1); }, true, "abc"},
        {"key value upper-cased", [&](LPSTR o) { return inf.GetKeyValueEx("Lines", "Second", o, 3, TRUE); }, true, "B3"},
        {"missing key", [&](LPSTR o) { return inf.GetKeyValue("Lines", "None", o, 1); }, false, ""},
        {"field of 259 characters", [&](LPSTR o) { return inf.GetLineField("Long", o, 1, 0); }, true, Long(259)},
        {"field of 260 characters is absent", [&](LPSTR o) { return inf.GetLineField("Long", o, 1, 1); }, false, ""},
        {"where skips the long line", [&](LPSTR o) { return inf.GetLineFieldWhere("Long", "Key", 0, o, 2, 1); }, true, "second"},
        {"strings resolved by SetupAPI", [&](LPSTR o) { return inf.GetLineField("Models", o, 0, 0); }, true, "Telvoric Speaker"},
    };
    for (const Row& row : rows) {
        // Refilled for each row, so a failed read has to leave "untouched" behind and cannot pass
        // on the text of an earlier row.
        char szOut[INF_FIELD_SIZE] = "untouched";
        EXPECT_EQ(row.found, row.read(szOut) != FALSE) << row.name;
        EXPECT_EQ(row.found ? row.expected : std::string("untouched"), szOut) << row.name;
    }

    char szText[INF_FIELD_SIZE] = "";
    // The line is found by field 1 instead of its key. The text returned leaves out the key and
    // the blanks after the commas.
    EXPECT_TRUE(inf.GetLineTextWhere("Lines", "b1", 1, szText, sizeof szText));
    EXPECT_STREQ("b1,b2,b3", szText);
}

// The fields come to 200 + 200 + 4 characters. The result holds the 200 of the first and 59 of the
// second, and "tail" is dropped. Unlike a single field that is too long, a joined value is
// shortened and still counts as found.
TEST(InfReader, KeyValueOfAllFieldsIsCutTo259Bytes)
{
    ScratchFolder folder("inf");
    std::string path = WriteInf(folder, "x.inf", "[K]\nKey = " + Long(200) + "," + Long(200) + ",tail\n");
    CInf inf;
    ASSERT_TRUE(inf.Initialize(path.c_str(), FALSE));
    // The 16 spare bytes, filled with 'Z', make a write past INF_FIELD_SIZE visible without
    // damaging the stack.
    char szOut[INF_FIELD_SIZE + 16];
    memset(szOut, 'Z', sizeof szOut);
    ASSERT_TRUE(inf.GetKeyValue("K", "Key", szOut, -1));
    EXPECT_EQ(Long(259), std::string(szOut));
    EXPECT_EQ('Z', szOut[INF_FIELD_SIZE]);
}

TEST(InfReader, SectionPresentVersusHasLines)
{
    ScratchFolder folder("inf");
    std::string path = WriteInf(folder, "x.inf", kReaderBody);
    CInf inf;
    ASSERT_TRUE(inf.Initialize(path.c_str(), FALSE));
    // Section names compare without regard to case. [Empty] has a header and no lines, which is
    // the one case here where the two questions get different answers.
    EXPECT_TRUE(inf.IsSectionPresent("empty"));
    EXPECT_FALSE(inf.SectionHasLines("Empty"));
    EXPECT_TRUE(inf.IsSectionPresent("LINES"));
    EXPECT_TRUE(inf.SectionHasLines("Lines"));
    EXPECT_FALSE(inf.IsSectionPresent("Missing"));
}

// Parts are written only once the whole version has parsed: 1.2.x leaves all four nines, although
// 1 and 2 are valid numbers. A short version sets just the parts it has, so 6.0 gives 6, 0, 9, 9,
// and a fifth part is ignored. A part may go up to 4294967295, the largest DWORD; one more is
// refused instead of wrapping to 0.
TEST(InfReader, DriverVerForms)
{
    struct Row {
        const char* line;
        bool ok;
        DWORD expected[4];
    } rows[] = {
        {"DriverVer = 01/02/2020, 10.0.1.5", true, {10, 0, 1, 5}},
        {"DriverVer = 01/02/2020, 6.0", true, {6, 0, 9, 9}},
        {"DriverVer = 01/02/2020, 6.1.2.3.4", true, {6, 1, 2, 3}},
        {"DriverVer = 01/02/2020, 4294967295.0.0.1", true, {4294967295u, 0, 0, 1}},
        {"DriverVer = 01/02/2020, 1.2.x", false, {9, 9, 9, 9}},
        {"DriverVer = 01/02/2020, -1.0.0.0", false, {9, 9, 9, 9}},
        {"DriverVer = 01/02/2020, 1.123456789012345678901234567890.0.0", false, {9, 9, 9, 9}},
        {"DriverVer = 01/02/2020, 4294967296.0.0.0", false, {9, 9, 9, 9}},
        {"DriverVer = 01/02/2020", false, {9, 9, 9, 9}},
    };
    ScratchFolder folder("inf");
    for (const Row& row : rows) {
        // The line replaces the signature's neighbour in [Version].
        std::string path = WriteInf(folder, "v.inf", std::string(row.line) + "\n");
        // Created inside the loop, so that the message checked below belongs to this row's
        // version.
        testbed::ScopedRunLog log;
        CInf inf;
        ASSERT_TRUE(inf.Initialize(path.c_str(), FALSE)) << row.line;
        DWORD adwVersion[4] = {9, 9, 9, 9};
        EXPECT_EQ(row.ok, inf.GetDriverVer(adwVersion) != FALSE) << row.line;
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(row.expected[i], adwVersion[i]) << row.line << " part " << i;
        }
        // A row without a comma has no version field at all. It fails too, but the malformed
        // message is only required where there was a version to parse.
        if (!row.ok && std::string(row.line).find(',') != std::string::npos) {
            EXPECT_TRUE(log.Contains("malformed DriverVer version")) << row.line;
        }
    }
}

TEST(InfReader, ModelHardwareIDsAreUpperCasedTrimmedAndKeptTwice)
{
    ScratchFolder folder("inf");
    std::string path = WriteInf(folder, "x.inf", kReaderBody);
    CInf inf;
    // TRUE runs the [Manufacturer] step, which turns "%Mfg% = Models" into the section tag that
    // the model readers below depend on.
    ASSERT_TRUE(inf.Initialize(path.c_str(), TRUE));
    ASSERT_STREQ("Models", inf.GetInstallSectionTag());
    KStringList ids;
    // Hardware IDs start at field 2, after the install section in field 1. The first line gives
    // two and the second gives one, in file order; the repeated DEV_0001 is not merged.
    ASSERT_EQ(3u, inf.GetModelHardwareIDs(&ids));
    KPOSITION pos = ids.GetHeadPosition();
    EXPECT_STREQ("HDAUDIO\\FUNC_01&VEN_7E2D&DEV_0001", ids.GetNext(pos));
    EXPECT_STREQ("HDAUDIO\\FUNC_01&VEN_7E2D", ids.GetNext(pos));
    EXPECT_STREQ("HDAUDIO\\FUNC_01&VEN_7E2D&DEV_0001", ids.GetNext(pos));

    CStringList cslIDs;
    EXPECT_EQ(3, inf.GetModelHardwareIDList(cslIDs));
    char szKey[INF_FIELD_SIZE];
    // Only field 2 is compared, as written.
    EXPECT_TRUE(inf.GetModelKeyForHardwareID("HDAUDIO\\FUNC_01&VEN_7E2D&DEV_0001", szKey));
    EXPECT_STREQ("Telvoric Speaker", szKey);
    // This ID does stand in the models section, but in field 3 of the first line.
    EXPECT_FALSE(inf.GetModelKeyForHardwareID("HDAUDIO\\FUNC_01&VEN_7E2D", szKey));
    char szFirst[INF_FIELD_SIZE];
    EXPECT_TRUE(inf.GetFirstModelHardwareID(szFirst));
    std::string first(szFirst);
    // GetFirstModelHardwareID keeps the case of the file, and a blank before the comma may survive
    // too. Trailing blanks are cut here so that the check holds either way; for a text of blanks
    // only, npos + 1 is 0 and everything is erased.
    first.erase(first.find_last_not_of(' ') + 1);
    EXPECT_EQ("hdaudio\\func_01&ven_7e2d&dev_0001", first);
}

TEST(InfReader, ModelIDsStopAt1500WithOneLogLine)
{
    ScratchFolder folder("inf");
    std::string body = "[Manufacturer]\nM = Models\n[Models]\n";
    // Numbers 0 to 1500 make 1501 entries, one over the limit. The first 1500 are kept, so the
    // last ID in the list is number 1499, which is 05DB in hex; 05DC is dropped.
    for (int i = 0; i < 1501; ++i) {
        char line[96];
        snprintf(line, sizeof line, "D%d = Inst, USB\\VID_7E2D&PID_%04X\n", i, i);
        body += line;
    }
    std::string path = WriteInf(folder, "big.inf", body);
    testbed::ScopedRunLog log;
    CInf inf;
    ASSERT_TRUE(inf.Initialize(path.c_str(), TRUE));
    KStringList ids;
    EXPECT_EQ(1500u, inf.GetModelHardwareIDs(&ids));
    KPOSITION pos = ids.GetHeadPosition();
    const char* pszLast = NULL;
    while (pos != NULL) {
        pszLast = ids.GetNext(pos);
    }
    EXPECT_STREQ("USB\\VID_7E2D&PID_05DB", pszLast);
    EXPECT_EQ(1, log.CountContaining("further entries are dropped"));
}

TEST(InfReader, WideReaderReadsUtf16File)
{
    ScratchFolder folder("inf");
    // The escapes are the UTF-8 form of the texts expected below as UTF-16 units. A hex escape
    // takes in every hex digit that follows it, so the comma after the last one is needed before
    // the letters a and b.
    std::string path = inffixture::WriteInfUtf16(folder, "w.inf",
                                                 "[Shortcuts]\n"
                                                 "Link = \xD0\x94\xD0\xB8\xD0\xBD\xD0\xB0\xD0\xBC\xD0\xB8\xD0\xBA, a\n"
                                                 "Link = \xE6\x89\xAC\xE5\xA3\xB0\xE5\x99\xA8, b\n");
    CInf inf;
    ASSERT_TRUE(inf.Initialize(path.c_str(), FALSE));
    WCHAR szOut[INF_WIDE_FIELD_CHARS] = L"";
    // Match 1 is read before match 0, so the answer has to come from the index and not from a
    // position left by an earlier call. Index 2 is past the last Link line and fails.
    ASSERT_TRUE(inf.GetLineFieldFromFileW("Shortcuts", "link", 0, szOut, 1, 1));
    EXPECT_EQ(std::wstring(L"\x626C\x58F0\x5668"), szOut);
    ASSERT_TRUE(inf.GetLineFieldFromFileW("Shortcuts", "Link", 0, szOut, 1, 0));
    EXPECT_EQ(std::wstring(L"\x0414\x0438\x043D\x0430\x043C\x0438\x043A"), szOut);
    EXPECT_FALSE(inf.GetLineFieldFromFileW("Shortcuts", "Link", 0, szOut, 1, 2));
}
