// The plain profile-section readers, the splash time-outs, the plug-in prompts and the readers'
// answer to bad input: files from the INI-folder builder read through Wine's profile functions
// and SetupAPI, failure lines read back from the run log, the package files checked unchanged.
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

// Applies the engine's defaults on construction, so a reader is handed a filled structure and not
// one with unset members.
struct Parms {
    Parms() { ApplySetupParmsDefaults(&sp, "C:\\windows", "C:\\", TRUE); }
    SETUP_PARMS sp;
};

} // namespace

// Section and key match in any letter case, and the first of two equal keys wins. The comment cut
// does not respect quotes: "a;b" in quotes is cut at its inner semicolon and comes back as a. The
// pair reader in the next test keeps such a value whole.
TEST(PlainReaders, KeyValueIsTrimmedUnquotedAndCutAtItsComment)
{
    struct Row {
        const char* pszRow;
        std::vector<std::string> lines;
        const char* pszKey;
        BOOL bFound;
        const char* pszValue;
    } rows[] = {
        {"first of two lines", {"Key = one", "KEY = two"}, "key", TRUE, "one"},
        {"quoted text with a semicolon", {"Path = \"a;b\" ; note"}, "Path", TRUE, "a"},
        {"blanks and tabs around", {"  Name\t =  \t value  "}, "NAME", TRUE, "value"},
        {"an entry without '='", {"Lonely"}, "Lonely", FALSE, "untouched"},
        {"missing key", {"Other = 1"}, "Key", FALSE, "untouched"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pszRow);
        IniFolder folder;
        std::string path = folder.Add("app.ini", {{"Data", row.lines}});
        // The preset text shows that a failed lookup leaves the caller's buffer as it was.
        char szValue[INI_TEXT_SIZE] = "untouched";
        EXPECT_EQ(KINIFile::GetSectionKeyValue(path.c_str(), "data", row.pszKey, szValue, sizeof szValue), row.bFound);
        EXPECT_STREQ(szValue, row.pszValue);
    }
}

// Unlike the single-key reader, this one keeps the quotes and the semicolon inside them. In "Key ;
// c = v" the comment is cut from the key alone, so the pair is Key and v. "NoEquals" yields no
// pair.
TEST(PlainReaders, PairsKeepQuotesAndDropComments)
{
    IniFolder folder;
    std::string path = folder.Add("app.ini", {{"Data", {"Path = \"a;b\" ; note", "Key ; c = v", "NoEquals", "X=\"y\""}}});
    KStringPairList pairs;
    ASSERT_TRUE(KINIFile::GetSectionKeyValuePairs(path.c_str(), "Data", &pairs));
    std::string got;
    // GetNext returns the pair and moves pos on, so pos must not be advanced elsewhere; it is NULL
    // after the last pair. Joining the pairs into one text checks their order too.
    for (KPOSITION pos = pairs.GetHeadPosition(); pos != NULL;) {
        KStringPair* pPair = pairs.GetNext(pos);
        got += std::string(pPair->ksKey.GetText()) + "|" + pPair->ksValue.GetText() + ";";
    }
    EXPECT_EQ(got, "Path|\"a;b\";Key|v;X|\"y\";");
    KStringPairList none;
    EXPECT_FALSE(KINIFile::GetSectionKeyValuePairs(path.c_str(), "Missing", &none));
}

TEST(PlainReaders, AValueLongerThanTheCallersBufferIsRefusedNotCut)
{
    IniFolder folder;
    std::string path = folder.Add("app.ini", {{"Data", {"Key = " + std::string(300, 'v'), "Short = abc"}}});
    testbed::ScopedRunLog log;
    char szSmall[8] = "keep";
    EXPECT_FALSE(KINIFile::GetSectionKeyValue(path.c_str(), "Data", "Key", szSmall, sizeof szSmall));
    EXPECT_STREQ(szSmall, "keep");
    EXPECT_TRUE(log.Contains("[***FAILURE***]: the value of Key in [Data] has 300 characters"));
    // Exactly enough for "abc" and its terminator: 3 + 1 = 4 bytes. A fit to the last byte must
    // still be accepted.
    char szExact[4] = {};
    EXPECT_TRUE(KINIFile::GetSectionKeyValue(path.c_str(), "Data", "Short", szExact, sizeof szExact));
    EXPECT_STREQ(szExact, "abc");
}

TEST(PlainReaders, BadInputIsAbsentWithALogLineAndChangesNoPackageFile)
{
    IniFolder folder;
    // A section past the read buffer: its later entries are not seen.
    std::vector<std::string> manyLines;
    // The 120 entries come to 1810 characters without terminators, which puts LastKey behind the
    // part that is read.
    for (int i = 0; i < 120; ++i) {
        manyLines.push_back("Entry" + std::to_string(i) + " = value");
    }
    manyLines.push_back("LastKey = late");
    std::string longSection = folder.Add("long.ini", {{"Data", manyLines}, {"FLAGS", manyLines}});
    // A field over 259 characters counts as absent; the file's other keys still count.
    std::string longField = folder.Add("field.ini", {{"YORSetupCfg", {"MainInfName = " + std::string(300, 'm'),
                                                                     "COMMAND_LINE = -ok"}}});
    // Taken before the first read, to be compared with the files' content after the last one.
    std::string before1, before2;
    ASSERT_TRUE(testbed::ReadTextFile(longSection, before1));
    ASSERT_TRUE(testbed::ReadTextFile(longField, before2));
    testbed::ScopedRunLog log;

    char szValue[INI_TEXT_SIZE] = "untouched";
    EXPECT_FALSE(KINIFile::GetSectionKeyValue(longSection.c_str(), "Data", "LastKey", szValue, sizeof szValue));
    EXPECT_TRUE(log.Contains("[***FAILURE***]: section [Data] of"));
    // The entry the read buffer ends in is not taken cut.
    const std::string longValue = folder.Add("value.ini", {{"Data", {"Key = " + std::string(1200, 'v')}}});
    char szWide[1000] = {};
    EXPECT_FALSE(KINIFile::GetSectionKeyValue(longValue.c_str(), "Data", "Key", szWide, sizeof szWide));
    EXPECT_FALSE(KINIFile::GetSectionKeyValue((folder / "missing.ini").c_str(), "Data", "Key", szValue, sizeof szValue));
    // The same buffer went through the lookup of LastKey and the missing file, so this covers both
    // failures.
    EXPECT_STREQ(szValue, "untouched");

    testbed::FakeEnginePlatform platform(OS_WIN10_32, false);
    Parms parms;
    CString csLine;
    // Reads the folder, not one file. Of the INI files put there, field.ini alone has a
    // YORSetupCfg section, so both results below come from it.
    CINIFile(CString(folder.PathWithBackslash().c_str())).GetYORSetupCfgParms(csLine, &parms.sp);
    EXPECT_STREQ(parms.sp.csMainInfName, "");
    // The over-long MainInfName before it did not stop the reading. The text comes back in
    // capitals: "-ok" became "-OK".
    EXPECT_STREQ(csLine, "-OK");

    std::string after1, after2;
    ASSERT_TRUE(testbed::ReadTextFile(longSection, after1));
    ASSERT_TRUE(testbed::ReadTextFile(longField, after2));
    EXPECT_EQ(after1, before1);
    EXPECT_EQ(after2, before2);
}

TEST(PlainReaders, MoreThanTheListHoldsIsLoggedAndTheRestDropped)
{
    IniFolder folder;
    std::string path = folder.Add("app.ini", {{"Data", {"A = 1", "B = 2", "C = 3"}}});
    KStringPairList pairs;
    KStringPair filler;
    filler.ksKey.Assign("k");
    // Add returns NULL once the list is full, so the loop leaves no room for the three entries of
    // the file.
    while (pairs.Add(filler) != NULL) {
    }
    testbed::ScopedRunLog log;
    // A full list does not count as failure: the result stays TRUE, the count does not move, and
    // the three dropped entries share a single log line.
    EXPECT_TRUE(KINIFile::GetSectionKeyValuePairs(path.c_str(), "Data", &pairs));
    EXPECT_EQ(pairs.GetCount(), KLIST_CAPACITY);
    EXPECT_EQ(log.CountContaining("[***FAILURE***]: more than 1500 entries in [Data]"), 1);
}

// Files give seconds, the structure holds milliseconds: 5 becomes 5000. A 0 is a real value and
// not taken as missing. 99999999 seconds would be 99999999000 ms, more than a DWORD holds, so the
// result stops at MAXDWORD and does not wrap.
TEST(PlainReaders, SplashTimeOutsAreSecondsOfTheLastFileThatSetsThem)
{
    struct Row {
        const char* pszRow;
        std::vector<std::string> a;
        std::vector<std::string> b;
        DWORD adwExpected[3];  // install, upgrade, uninstall in ms
    } rows[] = {
        {"none: the dialog's own", {}, {}, {60000, 60000, 60000}},
        {"each key", {"DISPLAY_INSTALL_TIME_OUT = 5", "DISPLAY_UPDATE_TIME_OUT = 7", "DISPLAY_UNINSTALL_TIME_OUT = 0"}, {},
         {5000, 7000, 0}},
        {"the later file wins", {"DISPLAY_INSTALL_TIME_OUT = 5"}, {"display_install_time_out = 9"}, {9000, 60000, 60000}},
        {"too large holds at the largest", {"DISPLAY_INSTALL_TIME_OUT = 99999999"}, {}, {MAXDWORD, 60000, 60000}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pszRow);
        IniFolder folder;
        folder.Add("a.ini", {{"SplashScreenCfg", row.a}});
        folder.Add("b.ini", {{"SplashScreenCfg", row.b}});
        SPLASH_CFG splash;
        // The reader writes just the keys it finds, so these presets must be in place before the
        // call; they are what the "none" row gets back.
        splash.dwDisplayInstallTimeOut = splash.dwDisplayUpgradeTimeOut = splash.dwDisplayUninstallTimeOut = 60000;
        CINIFile::GetSplashScreenCfgParms(folder.PathWithBackslash().c_str(), &splash);
        EXPECT_EQ(splash.dwDisplayInstallTimeOut, row.adwExpected[0]);
        EXPECT_EQ(splash.dwDisplayUpgradeTimeOut, row.adwExpected[1]);
        EXPECT_EQ(splash.dwDisplayUninstallTimeOut, row.adwExpected[2]);
    }
}

// A placeholder is found in any letter case and anywhere in the value, and its text replaces the
// whole value: the "x" and "y" around it are lost. A value without one is used as it stands, less
// its quotes.
TEST(PlainReaders, PromptPlaceholdersLoadTheRunsTexts)
{
    struct Row {
        const char* pszValue;
        const wchar_t* pszPrompt;
    } rows[] = {
        {"%IDS_USB_PLUGIN_PROMPT_STR%",
         L"USB Device not plugged in. Please plug in device to continue, or click Cancel to abort installation."},
        {"x %ids_usb_tv_dongle_prompt_str% y", L"Please plug-in USB TV dongle"},
        {"%IDS_PLEASE_PLUG_IN_VIDEO_CONVERTER%", L"Please plug in USB 2.0 Video Grabber"},
        {"\"Plug it in\"", L"Plug it in"},
    };
    testbed::FakeEnginePlatform platform(OS_WIN10_64, true);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pszValue);
        IniFolder folder;
        folder.Add("setup.ini", {{"YORSetupCfg", {std::string("USBDetectText = ") + row.pszValue}}});
        Parms parms;
        // The texts are looked up in the test program's own module, in the language set below.
        parms.sp.hResInstance = GetModuleHandleA(NULL);
        parms.sp.wLangID = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
        CString csLine;
        CINIFile(CString(folder.PathWithBackslash().c_str())).GetYORSetupCfgParms(csLine, &parms.sp);
        EXPECT_TRUE(parms.sp.csPromptPlugInDevice == row.pszPrompt);
    }
}

// The three readers fill the same structure one after another. MainInfName comes back in capitals,
// and the friendly name loses its inner quotes as well as the outer ones.
TEST(PlainReaders, AUnicodeSetupFileIsReadLikeAnAnsiOne)
{
    testbed::FakeEnginePlatform platform(OS_WIN10_64, true);
    IniFolder folder;
    folder.Add("wide.ini", {{"YORSetupCfg", {"MainInfName = wide.inf", "FriendlyName = \"Tel \"Wide\" Audio\""}},
                            {"Service", {"Service = TlvrSvc, start, AFTERINSTALLATION"}}},
               testbed::INI_FILE_UTF16);
    Parms parms;
    CINIFile iniFile(CString(folder.PathWithBackslash().c_str()));
    CString csLine;
    iniFile.GetYORSetupCfgParms(csLine, &parms.sp);
    iniFile.GetServiceCfgParms(&parms.sp);
    iniFile.GetFriendlyName(folder.Path().c_str(), &parms.sp);
    EXPECT_STREQ(parms.sp.csMainInfName, "WIDE.INF");
    EXPECT_STREQ(parms.sp.csFriendlyName, "Tel Wide Audio");
    EXPECT_EQ(parms.sp.lstServiceIniData.GetCount(), 1);
}
