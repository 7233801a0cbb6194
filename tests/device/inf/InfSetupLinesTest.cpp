// The INF reader as the setup configuration uses it, on real files through Wine's SetupAPI:
// opening, key values, lines picked by a field, and the lines of a section as triples.
#include "device/inf/CInf.h"
#include "testbed/TestBed.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each test writes kInf to a scratch folder through InfFile, opens it with CInf and compares what
// the reader returns with this text. The [Cfg] section holds repeated keys, keys that differ in
// case, a string token and lines of one to three fields. The order of its lines matters: the
// second Service line, the last Joined line and the list of triples are expected by position.
const char kInf[] =
    "[Version]\r\nSignature = \"$CHICAGO$\"\r\n\r\n"
    "[Cfg]\r\n"
    "Name = first, second\r\n"
    "name = later\r\n"
    "Joined = a,b,c\r\n"
    "Joined = x,y\r\n"
    "Desc = %SpeakerDesc%\r\n"
    "Service = One, start, AFTERINSTALLATION\r\n"
    "Other = Two, stop\r\n"
    "Service = Three, stop\r\n"
    "\r\n[Strings]\r\nSpeakerDesc = \"Tel Speaker\"\r\n";

struct InfFile {
    InfFile() : path(folder / "test.inf")
    {
        EXPECT_TRUE(testbed::WriteTextFile(path, kInf));
    }
    // Declared before path, because members are initialised in declaration order and path is built
    // from this folder.
    testbed::ScratchFolder folder{"inf"};
    std::string path;
};

} // namespace

TEST(InfSetupLines, OpensSignedFilesOnlyAndNamesTheirFolder)
{
    InfFile file;
    CInf inf(file.path.c_str());
    EXPECT_TRUE(inf.IsOpen());
    EXPECT_STREQ(inf.GetINFFilePath(), file.folder.Path().c_str());
    EXPECT_STREQ(inf.GetInstallSectionTag(), INF_NO_MODELS_SECTION);

    // The section and key exist here, so the failed read below comes from the file not being open,
    // not from a missing key.
    ASSERT_TRUE(testbed::WriteTextFile(file.folder / "plain.ini", "[Cfg]\r\nName = x\r\n"));
    CInf plain((file.folder / "plain.ini").c_str());
    EXPECT_FALSE(plain.IsOpen());
    char szValue[INF_FIELD_SIZE] = "untouched";
    EXPECT_FALSE(plain.GetKeyValue("Cfg", "Name", szValue, 1));
    EXPECT_STREQ(szValue, "untouched");
}

TEST(InfSetupLines, KeyValuesByField)
{
    struct KeyCase {
        const char* pszKey;
        // Fields count from 1, so field 3 of "first, second" does not exist; -1 joins x and y into
        // "xy".
        int nField;
        BOOL bUpper;
        BOOL bFound;
        const char* pszValue;
    } cases[] = {
        {"NAME", 1, FALSE, TRUE, "first"},      // key without regard to case, first line
        {"Name", 2, TRUE, TRUE, "SECOND"},
        {"Name", 3, FALSE, FALSE, "untouched"},
        {"Joined", -1, FALSE, TRUE, "xy"},      // the last line's fields joined
        {"Desc", 1, FALSE, TRUE, "Tel Speaker"},  // string tokens replaced
        {"Missing", 1, FALSE, FALSE, "untouched"},
    };
    InfFile file;
    CInf inf(file.path.c_str());
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(std::string(c.pszKey) + " " + std::to_string(c.nField));
        // Set anew for each row, so a failed lookup is seen to leave the caller's buffer alone.
        char szValue[INF_FIELD_SIZE] = "untouched";
        EXPECT_EQ(inf.GetKeyValueEx("Cfg", c.pszKey, szValue, c.nField, c.bUpper), c.bFound);
        EXPECT_STREQ(szValue, c.pszValue);
    }
}

TEST(InfSetupLines, LineFieldWhereCountsOnlyMatchingLines)
{
    InfFile file;
    CInf inf(file.path.c_str());
    char szValue[INF_FIELD_SIZE] = {};
    // Field 0 is the key, and the last argument counts matches from 0: One is match 0, Three is
    // match 1, and the Other line between them is not counted.
    ASSERT_TRUE(inf.GetLineFieldWhere("Cfg", "service", 0, szValue, 1, 1));
    EXPECT_STREQ(szValue, "Three");
    ASSERT_TRUE(inf.GetLineFieldWhere("Cfg", "Service", 0, szValue, 3, 0));
    EXPECT_STREQ(szValue, "AFTERINSTALLATION");
    EXPECT_FALSE(inf.GetLineFieldWhere("Cfg", "Service", 0, szValue, 3, 1)) << "the match has no third field";
    EXPECT_FALSE(inf.GetLineFieldWhere("Cfg", "Service", 0, szValue, 1, 2));
}

TEST(InfSetupLines, TriplesOfLinesWithAKeyAndAValue)
{
    InfFile file;
    CInf inf(file.path.c_str());
    KStringTripleList triples;
    ASSERT_TRUE(inf.GetSectionTriples("Cfg", &triples));
    std::string text;
    KPOSITION pos = triples.GetHeadPosition();
    while (pos != NULL) {
        KStringTriple* p = triples.GetNext(pos);
        text += std::string(p->ksField0.GetText()) + "|" + p->ksField1.GetText() + "|" + p->ksField2.GetText() + ";";
    }
    // A triple holds the key and the first two values: "a,b,c" gives Joined|a|b, and a line with
    // one value leaves its last part empty.
    EXPECT_EQ(text, "Name|first|second;name|later|;Joined|a|b;Joined|x|y;Desc|Tel Speaker|;Service|One|start;"
                    "Other|Two|stop;Service|Three|stop;");
    EXPECT_FALSE(inf.GetSectionTriples("Missing", &triples));
}
