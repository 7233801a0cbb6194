// The saved command line: its "PINI" switch is taken only while the co-installer runs; any other
// text is left out, and the start-up message says what was.
#include "app/cmdline/SavedCmdLine.h"

#include <gtest/gtest.h>

namespace {

// Each row pairs a saved text and the co-installer's state with the two strings TakeSavedCmdLine
// must hand back. An empty pszMessage is compared like any other text, so a row with nothing
// dropped also proves that no message is made.
struct SavedCase {
    const char* pszRow;
    const char* pszSaved;      // normalised, as the run reads it
    BOOL bCoInstRunning;
    const char* pszAccepted;
    const char* pszMessage;    // "": none
};

// Without the co-installer the whole text is dropped, a well-formed PINI included. With it the
// first PINI is taken and the others are named in the message: "-U -PINI -S" gives "-PINI" and "-U
// -S". A quote inside a quoted name costs the switch its place, and an empty text gives no
// message.
const SavedCase kSavedCases[] = {
    {"PINI with the co-installer", "-PINI", TRUE, "-PINI", ""},
    {"PINI with a name", "-PINI=AUDIO.INI", TRUE, "-PINI=AUDIO.INI", ""},
    {"PINI with a quoted name", "-PINI=\"My Audio.ini\"", TRUE, "-PINI=\"My Audio.ini\"", ""},
    {"PINI without the co-installer", "-PINI", FALSE, "",
     "Saved CmdLine ignored, no co-installer running : -PINI"},
    {"stale log switch without the co-installer", "-L2=NODETAIL", FALSE, "",
     "Saved CmdLine ignored, no co-installer running : -L2=NODETAIL"},
    {"other switch with the co-installer", "-L2=NODETAIL", TRUE, "",
     "Saved CmdLine : only PINI is taken, dropped : -L2=NODETAIL"},
    {"PINI among others", "-U -PINI -S", TRUE, "-PINI", "Saved CmdLine : only PINI is taken, dropped : -U -S"},
    {"only the first PINI", "-PINI=A.INI -PINI=B.INI", TRUE, "-PINI=A.INI",
     "Saved CmdLine : only PINI is taken, dropped : -PINI=B.INI"},
    {"a name with a quote inside", "-PINI=\"A\"B.INI\"", TRUE, "",
     "Saved CmdLine : only PINI is taken, dropped : -PINI=\"A\"B.INI\""},
    {"empty value", "", TRUE, "", ""},
};

} // namespace

TEST(SavedCmdLine, TakesOnlyPINIAndOnlyWhileTheCoInstallerRuns)
{
    // One parser serves all rows, so nothing of an earlier line may show in a later result.
    CCmdLineParser parser;
    for (const SavedCase& c : kSavedCases) {
        const SAVED_CMDLINE_TAKEN taken = TakeSavedCmdLine(parser, c.pszSaved, c.bCoInstRunning);
        EXPECT_STREQ(taken.csAccepted.GetString(), c.pszAccepted) << "row: " << c.pszRow;
        EXPECT_STREQ(taken.csMessage.GetString(), c.pszMessage) << "row: " << c.pszRow;
    }
}
