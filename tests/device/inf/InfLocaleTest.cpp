// Localized strings: a value is translated from the section of the user's locale. Wine takes the
// user's locale from the LC_ALL of the process it starts, so the test executable runs again under
// other locales (tests/CMakeLists.txt).
#include "device/inf/CInf.h"

#include "tests/device/inf/InfFixture.h"
#include "testbed/TestBed.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>

namespace {

const char kLocaleBody[] =
    "[Lines]\n"
    "Name = Speaker\n"
    "Other = Unlisted\n"
    "[Strings]\n"
    "Desc = \"Speaker\"\n"
    "[strings.0407]\n"
    "Desc = \"Lautsprecher\"\n"
    "[Strings.0C07]\n"
    "Desc = \"Lautsprecher AT\"\n"
    "[Strings.0409]\n"
    "Desc = \"Loudspeaker\"\n";

} // namespace

// Runs in the default run and again under LC_ALL=de_DE and de_AT (tests/CMakeLists.txt), which
// name the locale they expect in INF_LOCALE_EXPECTED_LCID.
TEST(InfLocale, ResolvesFromTheUserLocaleSection)
{
    struct Row {
        LCID lcid;
        const char* translation;
    } rows[] = {
        {0x407, "Lautsprecher"},
        {0xC07, "Lautsprecher AT"},  // four digits: Strings.0C07
        {0x409, "Loudspeaker"},
    };
    LCID lcid = GetUserDefaultLCID();
    char szExpectedLcid[16];
    if (GetEnvironmentVariableA("INF_LOCALE_EXPECTED_LCID", szExpectedLcid, sizeof szExpectedLcid) != 0) {
        ASSERT_EQ(strtoul(szExpectedLcid, NULL, 16), lcid) << "the run does not have the asked locale";
    }
    const Row* pRow = NULL;
    for (const Row& row : rows) {
        if (row.lcid == lcid) {
            pRow = &row;
        }
    }
    if (pRow == NULL) {
        GTEST_SKIP() << "no fixture section for this locale";
    }

    testbed::ScratchFolder folder("inf");
    std::string path = inffixture::WriteInf(folder, "loc.inf", kLocaleBody);
    CInf inf;
    ASSERT_TRUE(inf.Initialize(path.c_str(), FALSE));
    char szOut[INF_FIELD_SIZE] = "";
    ASSERT_TRUE(inf.GetKeyValue("Lines", "Name", szOut, 1));
    EXPECT_STREQ(pRow->translation, szOut);
    // A value no [Strings] line gives stays as it is.
    ASSERT_TRUE(inf.GetKeyValue("Lines", "Other", szOut, 1));
    EXPECT_STREQ("Unlisted", szOut);
}
