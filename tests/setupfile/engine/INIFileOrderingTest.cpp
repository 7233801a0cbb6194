// Finding and ordering the setup INI files of a folder: files written through the INI-folder
// builder, listed and ordered through Wine's real SetupAPI, the order read back as file names.
#include "setupfile/engine/KINIFile.h"
#include "testbed/IniFolder.h"
#include "testbed/RunLog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testbed::IniFolder;
using testbed::IniSection;

struct OrderFile {
    const char* pszName;
    // Kept as text because the value need not be a number: "LAST" is allowed, and so are digits
    // too large for the engine's range.
    const char* pszOrder;  // INI_ORDER's value; NULL: no INI_ORDER line
    bool bPINI;            // [FLAGS] PINI_FILE = 1
    bool bTyped;
};

// Writes only the sections a row asks for, so a missing INI_ORDER is truly absent, not empty.
// {"A.INI", "20", false, true} becomes a typed file with INI_ORDER = 20 under [Version].
void AddOrderFile(IniFolder& folder, const OrderFile& file)
{
    std::vector<IniSection> sections;
    if (file.pszOrder) {
        sections.push_back({"Version", {std::string("INI_ORDER = ") + file.pszOrder}});
    }
    if (file.bPINI) {
        sections.push_back({"FLAGS", {"PINI_FILE = 1"}});
    }
    folder.Add(file.pszName, sections, file.bTyped ? 0 : testbed::INI_FILE_UNTYPED);
}

// The names of the list, comma-separated, as the listing spells them.
std::string Names(KStringList& list)
{
    std::string names;
    for (KPOSITION pos = list.GetHeadPosition(); pos != NULL;) {
        std::string path = list.GetNext(pos);
        // Each name is followed by a comma, the last one too, so expected strings end in a comma
        // and an empty list gives "".
        names += path.substr(path.rfind('\\') + 1) + ",";
    }
    return names;
}

// Ascending, D comes first with the PINI order 10, then A with 20, then B, whose missing order
// ranks after 20 but before LAST, then C. E is untyped and is dropped in spite of its order 1.
const OrderFile kMixedFolder[] = {
    {"A.INI", "20", false, true},  {"B.INI", NULL, false, true},    {"C.INI", "LAST", false, true},
    {"D.INI", NULL, true, true},   {"E.INI", "1", false, false},
};

struct OrderCase {
    const char* pszRow;
    std::vector<OrderFile> files;
    DWORD dwMode;
    const char* pszExpected;
};

// The names are chosen so that a wrong rule shows. A case-sensitive tie-break would put "B.INI"
// before "a.ini". If 99999999999 merely tied with LAST, the name would put BIG.INI first. Q's 11
// lies just above the PINI order 10, so P leads only if its own 500 is ignored. Mode 3 is neither
// sort order, and the files stay as listed although their numbers ask for B first.
const OrderCase kOrderCases[] = {
    {"mixed folder ascending", {std::begin(kMixedFolder), std::end(kMixedFolder)}, INI_SORT_ASCENDING, "D.INI,A.INI,B.INI,C.INI,"},
    {"mixed folder descending", {std::begin(kMixedFolder), std::end(kMixedFolder)}, INI_SORT_DESCENDING, "C.INI,B.INI,A.INI,D.INI,"},
    {"a single untyped file stays", {{"X.INI", "5", false, false}}, INI_SORT_ASCENDING, "X.INI,"},
    {"equal orders by name, case ignored", {{"B.INI", "7", false, true}, {"a.ini", "7", false, true}}, INI_SORT_ASCENDING,
     "a.ini,B.INI,"},
    {"negative before positive", {{"P.INI", "3", false, true}, {"N.INI", "-5", false, true}}, INI_SORT_ASCENDING,
     "N.INI,P.INI,"},
    {"a number past the range still sorts last",
     {{"BIG.INI", "99999999999", false, true}, {"LAST.INI", "LAST", false, true}}, INI_SORT_ASCENDING,
     "LAST.INI,BIG.INI,"},
    {"PINI's order 10 whatever INI_ORDER says", {{"P.INI", "500", true, true}, {"Q.INI", "11", false, true}},
     INI_SORT_ASCENDING, "P.INI,Q.INI,"},
    {"another mode keeps the listing", {{"B.INI", "1", false, true}, {"A.INI", "2", false, true}}, 3, "A.INI,B.INI,"},
};

} // namespace

// Locating and sorting are separate steps on one list: the first fills it with paths, the second
// reorders it in place and drops untyped files, though a file that is alone stays.
TEST(INIFileOrdering, FilesAreOrderedByINIOrderAndUntypedOnesDropped)
{
    for (const OrderCase& c : kOrderCases) {
        SCOPED_TRACE(c.pszRow);
        IniFolder folder;
        for (const OrderFile& file : c.files) {
            AddOrderFile(folder, file);
        }
        KINIFile engine;
        KStringList list;
        ASSERT_TRUE(engine.LocateINIFileNames(folder.Path().c_str(), &list));
        engine.SortINIFiles(&list, c.dwMode);
        EXPECT_EQ(Names(list), c.pszExpected);
    }
}

TEST(INIFileOrdering, OnlyTheTypeKeyMakesASetupINIFile)
{
    IniFolder folder;
    const std::string typed = folder.Add("typed.ini", {});
    // GetINIInfo accepts this key as a type key, but IsProcessThisINIFile does not.
    const std::string coinst = folder.Add("coinst.ini", {{"Version", {"DEVTYPE_YOR_COINST_INI_FILE = 1"}}},
                                          testbed::INI_FILE_UNTYPED);
    const std::string plain = folder.Add("plain.ini", {}, testbed::INI_FILE_UNTYPED);
    // Written by hand because it must have the type key but no Signature line, without which
    // SetupAPI does not open the file as an INF.
    testbed::WriteTextFile(folder / "nosig.ini", "[Version]\r\nDEVTYPE_YOR_INI_FILE = 1\r\n");
    EXPECT_TRUE(KINIFile::IsProcessThisINIFile(typed.c_str()));
    EXPECT_FALSE(KINIFile::IsProcessThisINIFile(coinst.c_str()));
    EXPECT_FALSE(KINIFile::IsProcessThisINIFile(plain.c_str()));
    EXPECT_FALSE(KINIFile::IsProcessThisINIFile((folder / "nosig.ini").c_str()));
    EXPECT_FALSE(KINIFile::IsProcessThisINIFile((folder / "missing.ini").c_str()));
}

// A count of 2 means different things: p.ini plus the added PINI file for the parent folder, or
// a.ini plus pini.ini, not repeated, for the setup folder itself. A refused or missing PINI file
// leaves p.ini alone, so 1.
TEST(INIFileOrdering, ThePINIFileIsListedOnceAndOnlyFromTheSetupFolder)
{
    struct PINICase {
        const char* pszRow;
        const char* pszPINIFile;  // after the setup folder's path, as the switch builds it
        bool bListSetupFolder;    // list the setup folder itself, else a parent folder of one file
        int nListed;
    } cases[] = {
        {"added to another folder's files", "pini.ini", false, 2},
        {"listed once: other case, doubled backslash", "\\PINI.INI", true, 2},
        {"in a sub-folder: not a plain name", "sub\\extra.ini", false, 1},
        {"a step out of the folder", "sub\\..\\pini.ini", false, 1},
        {"missing file", "none.ini", false, 1},
    };
    for (const PINICase& c : cases) {
        SCOPED_TRACE(c.pszRow);
        IniFolder folder;
        folder.Add("a.ini", {});
        folder.Add("pini.ini", {{"FLAGS", {"PINI_FILE = 1"}}});
        folder.Add("sub\\extra.ini", {});
        IniFolder parent("parent");
        parent.Add("p.ini", {});
        SETUP_PARMS parms;
        ApplySetupParmsDefaults(&parms, "C:\\windows", folder.PathWithBackslash().c_str(), TRUE);
        // The folder path already ends in a backslash, so "\PINI.INI" yields a doubled one. The
        // duplicate test must see through that and the other case.
        parms.csPINIFile = (folder.PathWithBackslash() + c.pszPINIFile).c_str();
        KINIFile engine;
        // Set directly, as no device start is needed; the listing reads the setup folder and the
        // PINI file from here.
        engine.m_pSetupParms = &parms;
        KStringList list;
        engine.LocateINIFileNames((c.bListSetupFolder ? folder : parent).Path().c_str(), &list);
        EXPECT_EQ((int)list.GetCount(), c.nListed) << Names(list);
    }
}

// A folder with other files and a folder that does not exist both end in FALSE, so a caller cannot
// tell them apart by the result.
TEST(INIFileOrdering, AFolderWithoutINIFilesGivesNothing)
{
    IniFolder folder;
    testbed::WriteTextFile(folder / "readme.txt", "x");
    KINIFile engine;
    KStringList list;
    EXPECT_FALSE(engine.LocateINIFileNames(folder.Path().c_str(), &list));
    EXPECT_FALSE(engine.LocateINIFileNames((folder / "missing").c_str(), &list));
}
