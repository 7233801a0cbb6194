// Whose a driver package is, as the roads that force a package out of the store ask it: the maker's
// name as a whole word in the provider decides first, whatever boards the models name; a
// manufacturer's name counts only where no model is on another vendor's board (the board vendor
// read by bus: HD Audio and Intel's audio bus the first four characters of the subsystem value, PCI
// the last four; 0000 and FFFF name no board); then whether every vendor-naming model ID is the
// maker's device (a device class's ID naming no vendor).
#include "testbed/RunLog.h"
#include "testbed/TestBed.h"
#include "uninstall/removal/MakerPackage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One case: the parts of an INF that vary and the answer expected for them. Both names go into the
// INF text as they stand, so a row can give a plain name or a %Token% that the [Strings] section
// resolves.
struct MakerInfRow {
    const char* pszName;
    std::string provider;
    std::string manufacturer;  // the [Manufacturer] name
    // One model line is written for each ID; an empty list leaves [Models] without a line, which
    // is the "no models" case.
    std::vector<std::string> ids;
    bool bMakers;
    // Null, the default, means that the row checks the answer alone and leaves the log unread.
    const char* pszLogged = nullptr;  // a text the check's log holds
};

// Builds the smallest INF that still has a provider, a manufacturer, models and strings. [Strings]
// defines both names in every row, so "Telvoric Audio" stands in the text even where the answer
// must be FALSE: a check that searched the whole file for the maker's name, and not the resolved
// provider and manufacturer, would fail those rows.
std::string MakerInfText(const MakerInfRow& row)
{
    std::string text = "[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=Media\r\nProvider=" + row.provider +
                       "\r\n[Manufacturer]\r\n" + row.manufacturer + "=Models\r\n[Models]\r\n";
    // The description is the same neutral text for every model and names no vendor, so only the ID
    // can make a difference here.
    for (const std::string& id : row.ids)
        text += "\"Package device\"=Inst," + id + "\r\n";
    return text + "[Inst]\r\n[Strings]\r\nMakerName=\"Telvoric Audio\"\r\nBoardName=\"Quorvane Boards\"\r\n";
}

} // namespace

// The same subsystem value must read differently by bus. SUBSYS_12347E2D is board 1234 under
// HDAUDIO or INTELAUDIO, so a package with only the manufacturer's name is refused, but board 7E2D
// under PCI, where the same names are accepted. SUBSYS_7E2D1234 gives the opposite pair. One
// foreign board among several models is enough to refuse: SUBSYS_7E2D0001 on HD Audio does not
// outweigh PCI's SUBSYS_00011234, whose last four characters are 1234.
TEST(MakerPackage, WhoseAPackageIsByBoardNameAndDevices)
{
    // TRUE or FALSE does not show which rule answered. Rows with this text have the maker's
    // manufacturer name, so the log proves that the board overruled it and that the name was not
    // simply missed.
    const char* const kOtherBoard = "is on another vendor's board: the package is that vendor's";
    // Stands in rows where neither name is the maker's, so a TRUE can come from the model IDs
    // alone; the text confirms that road.
    const char* const kDevicesAlone = "its models serve the maker's devices alone";
    // The name rows use ROOT\TLVRMAKER, which has no VEN_ or VID_ field, so the IDs cannot bring
    // about a TRUE and the name alone decides. A space, a bracket or the end of the text closes
    // the word; a letter, a digit or an underscore continues it, so "Telvoric2" is another name.
    // In the rows decided by devices, VID_7E2D beside VID_1234 is refused, a class ID beside
    // VID_7E2D is passed over, and class IDs alone are refused because no ID names the maker.
    const MakerInfRow rows[] = {
        // ---- the maker's name, a whole word ----
        {"the maker's name as provider", "Telvoric", "Telvoric", {"ROOT\\TLVRMAKER"}, true},
        {"the maker's name with more words", "Telvoric Inc.", "Quorvane", {"ROOT\\TLVRMAKER"}, true},
        {"the maker's name in brackets", "(Telvoric)", "Quorvane", {"ROOT\\TLVRMAKER"}, true},
        {"the maker's name in lower case", "telvoric", "Quorvane", {"ROOT\\TLVRMAKER"}, true},
        {"the maker's name from the strings", "%MakerName%", "Quorvane", {"ROOT\\TLVRMAKER"}, true},
        {"the maker's name as a manufacturer only", "Quorvane", "Telvoric", {"ROOT\\TLVRMAKER"}, true},
        {"a manufacturer from the strings", "Quorvane", "%MakerName%", {"ROOT\\TLVRMAKER"}, true},
        {"a name that starts with the maker's", "TelvoricA", "TelvoricA", {"ROOT\\TLVRMAKER"}, false},
        {"a name that ends with the maker's", "QuorvaneTelvoric", "QuorvaneTelvoric", {"ROOT\\TLVRMAKER"}, false},
        {"the maker's name joined by an underscore", "Quorvane_Telvoric", "Telvoric_Boards", {"ROOT\\TLVRMAKER"},
         false},
        {"a name with a digit after the maker's", "Telvoric2", "Quorvane", {"ROOT\\TLVRMAKER"}, false},
        {"another vendor's names", "Quorvane", "%BoardName%", {"ROOT\\TLVRMAKER"}, false},
        // ---- the board decides before any name ----
        {"HD Audio: the maker's board", "Telvoric", "Telvoric", {"HDAUDIO\\FUNC_01&VEN_7E2D&DEV_0B55&SUBSYS_7E2D1234"},
         true},
        // The maker's package lists its codec on computer makers' boards: the provider decides.
        {"HD Audio: a computer maker's board, the maker's provider", "Telvoric", "Telvoric",
         {"HDAUDIO\\FUNC_01&VEN_7E2D&DEV_0B55&SUBSYS_7E2D0001", "HDAUDIO\\FUNC_01&VEN_7E2D&DEV_0B55&SUBSYS_123421FA"},
         true},
        {"Intel's audio bus: a computer maker's board, the maker's provider", "Telvoric", "Quorvane",
         {"INTELAUDIO\\FUNC_01&VEN_7E2D&DEV_0B55&SUBSYS_123421FA&REV_1001"}, true},
        {"PCI: a computer maker's board, the maker's provider", "Telvoric", "Telvoric",
         {"PCI\\VEN_7E2D&DEV_0001&SUBSYS_7E2D1234&REV_01"}, true},
        {"HD Audio: another vendor's board, the maker's manufacturer", "Quorvane", "Telvoric",
         {"HDAUDIO\\FUNC_01&VEN_7E2D&DEV_0B55&SUBSYS_12347E2D&REV_1001"}, false, kOtherBoard},
        {"Intel's audio bus: another vendor's board, the maker's manufacturer", "Quorvane", "Telvoric",
         {"INTELAUDIO\\FUNC_01&VEN_7E2D&DEV_0B55&SUBSYS_12347E2D"}, false, kOtherBoard},
        {"Intel's audio bus: the maker's board, the maker's manufacturer", "Quorvane", "Telvoric",
         {"INTELAUDIO\\FUNC_01&VEN_7E2D&DEV_0B55&SUBSYS_7E2D1234"}, true},
        {"PCI: the maker's board", "Quorvane", "Telvoric", {"PCI\\VEN_7E2D&DEV_0001&SUBSYS_12347E2D"}, true},
        {"PCI: another vendor's board, the maker's manufacturer", "Quorvane", "Telvoric",
         {"PCI\\VEN_7E2D&DEV_0001&SUBSYS_7E2D1234&REV_01"}, false, kOtherBoard},
        {"another vendor's board beside the maker's, the maker's manufacturer", "Quorvane", "Telvoric",
         {"HDAUDIO\\FUNC_01&VEN_7E2D&DEV_0B55&SUBSYS_7E2D0001", "PCI\\VEN_7E2D&DEV_0001&SUBSYS_00011234"}, false,
         kOtherBoard},
        {"another vendor's board, in lower case", "Quorvane", "Telvoric", {"pci\\ven_7e2d&dev_0001&subsys_7e2d1234"},
         false, kOtherBoard},
        // An unprogrammed or erased subsystem names no board.
        {"HD Audio: an unprogrammed subsystem, the maker's manufacturer", "Quorvane", "Telvoric",
         {"HDAUDIO\\FUNC_01&VEN_7E2D&DEV_0B55&SUBSYS_00000000"}, true},
        {"HD Audio: an unprogrammed subsystem, no maker's name", "Quorvane", "Quorvane",
         {"HDAUDIO\\FUNC_01&VEN_7E2D&DEV_0B55&SUBSYS_00000000"}, true, kDevicesAlone},
        {"HD Audio: an erased subsystem, no maker's name", "Quorvane", "Quorvane",
         {"HDAUDIO\\FUNC_01&VEN_7E2D&DEV_0B55&SUBSYS_FFFF0001"}, true, kDevicesAlone},
        {"PCI: an unprogrammed subsystem, no maker's name", "Quorvane", "Quorvane",
         {"PCI\\VEN_7E2D&DEV_5045&SUBSYS_00000000"}, true, kDevicesAlone},
        {"Intel's audio bus: another vendor's device, an unprogrammed subsystem", "Quorvane", "Quorvane",
         {"INTELAUDIO\\FUNC_01&VEN_1234&DEV_0B55&SUBSYS_00000000"}, false},
        {"Intel's audio bus: the maker's chip on its board, no maker's name", "Quorvane", "Quorvane",
         {"INTELAUDIO\\FUNC_01&VEN_7E2D&DEV_0B55&SUBSYS_7E2D0001"}, true, kDevicesAlone},
        {"an unknown bus's subsystem, the maker's names", "Telvoric", "Telvoric",
         {"TLVRU\\VEN_7E2D&DEV_0001&SUBSYS_12347E2D"}, true},
        {"an unknown bus's subsystem, another vendor's names", "Quorvane", "Quorvane",
         {"TLVRU\\VEN_7E2D&DEV_0001&SUBSYS_QV"}, false},
        {"a short subsystem, the maker's names", "Telvoric", "Telvoric", {"HDAUDIO\\FUNC_01&VEN_7E2D&DEV_0B55&SUBSYS_01"},
         true},
        {"a short subsystem, another vendor's names", "Quorvane", "Quorvane",
         {"HDAUDIO\\FUNC_01&VEN_7E2D&DEV_0B55&SUBSYS_7E2D"}, false},
        // ---- the devices alone ----
        {"the maker's devices under another name", "Quorvane", "Quorvane",
         {"HDAUDIO\\FUNC_01&VEN_7E2D&DEV_0B55&SUBSYS_7E2D0001", "PCI\\VEN_7E2D&DEV_0001&SUBSYS_00017E2D",
          "USB\\VID_7E2D&PID_0101", "HDAUDIO\\FUNC_01&VEN_7E2D&DEV_0B56"},
         true, kDevicesAlone},
        {"the maker's unnamed package with a USB class ID", "Quorvane", "Quorvane",
         {"USB\\VID_7E2D&PID_0101&MI_00", "USB\\Class_01&SubClass_01&Prot_00"}, true, kDevicesAlone},
        {"the maker's unnamed package with a PCI class code", "Quorvane", "Quorvane",
         {"PCI\\CC_0403", "PCI\\VEN_7E2D&DEV_0001"}, true, kDevicesAlone},
        {"class IDs alone", "Quorvane", "Quorvane", {"USB\\Class_01&SubClass_01", "PCI\\CC_0403"}, false},
        {"the maker's and another vendor's devices", "Quorvane", "Quorvane",
         {"USB\\VID_7E2D&PID_0101", "USB\\VID_1234&PID_0101"}, false},
        {"the maker's ID in the subsystem only", "Quorvane", "Quorvane",
         {"HDAUDIO\\FUNC_01&VEN_1234&DEV_0001&SUBSYS_7E2D0001"}, false},
        {"the maker's ID inside another field", "Quorvane", "Quorvane", {"PCI\\VEN_7E2D0&DEV_0001", "ROOT\\DEV_VEN_7E2D"},
         false},
        {"the maker's device on another vendor's board", "Quorvane", "Quorvane",
         {"PCI\\VEN_7E2D&DEV_0001&SUBSYS_7E2D1234"}, false},
        {"no models", "Quorvane", "Quorvane", {}, false},
    };
    testbed::ScratchFolder folder("maker");
    int n = 0;
    for (const MakerInfRow& row : rows) {
        // A new file name for each row, package1.inf onwards, keeps an answer from resting on the
        // INF of an earlier row.
        const std::string inf = folder / ("package" + std::to_string(++n) + ".inf");
        // Must stop the test on failure: an INF that cannot be opened is answered FALSE, so the
        // rows that expect FALSE would pass without having tested their text.
        ASSERT_TRUE(testbed::WriteTextFile(inf, MakerInfText(row))) << row.pszName;
        // Opened inside the loop and before the check, so that the text looked for below is this
        // row's and not one left by an earlier row.
        testbed::ScopedRunLog log;
        // The comparison with FALSE turns the BOOL into a bool, so that a nonzero value other than
        // 1 still counts as yes.
        EXPECT_EQ(row.bMakers, IsMakerPackageInf(inf.c_str()) != FALSE) << row.pszName;
        if (row.pszLogged != nullptr)
            EXPECT_TRUE(log.Contains(row.pszLogged)) << row.pszName;
    }
    testbed::ScopedRunLog log;
    // The folder exists but this file was never written. An INF that cannot be read must not count
    // as the maker's, since a yes lets the package be forced out of the store.
    EXPECT_FALSE(IsMakerPackageInf((folder / "absent.inf").c_str())) << "an INF that cannot be opened";
}

// Tests one ID without any INF. The vendor field may follow the bus or start the ID, and its value
// must be exactly 7E2D: VEN_7E2D0 is too long, and in DEV_VEN_7E2D the text lies inside another
// field. The subsystem plays no part here: SUBSYS_00011234 does not spoil a maker's ID, and
// SUBSYS_7E2D0001 does not make one.
TEST(MakerPackage, AMakerHardwareIdNamesTheMakerInItsVendorField)
{
    const struct {
        const char* pszId;
        bool bMakers;
    } rows[] = {
        {"HDAUDIO\\FUNC_01&VEN_7E2D&DEV_0B55", true},
        {"PCI\\VEN_7E2D&DEV_0001&SUBSYS_00011234", true},
        {"USB\\VID_7E2D&PID_0101", true},
        {"VEN_7E2D&DEV_0001", true},
        {"PCI\\VEN_7E2D0&DEV_0001", false},
        {"PCI\\VEN_1234&DEV_0001&SUBSYS_7E2D0001", false},
        {"ROOT\\DEV_VEN_7E2D", false},
        {"USB\\CLASS_01&SUBCLASS_01", false},
        {"", false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(row.bMakers, IsMakerHardwareId(row.pszId) != FALSE) << row.pszId;
    // A null pointer gets the same answer as the empty ID in the table, so a caller without an ID
    // gets a plain no.
    EXPECT_FALSE(IsMakerHardwareId(nullptr));
}
