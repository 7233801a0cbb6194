// The uninstall candidate finders, driven through the switches "I" and "OI" as a collection takes
// them: which INF folder, program folder and driver-store INFs become candidates, with which ID,
// INF, order and flags.
#include "tests/uninstall/devicelist/UninstallBed.h"

#include "foundation/setup/SetupBits.h"
#include "testbed/RunLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

using uninstalltest::InfSpec;
using uninstalltest::UninstallBed;

// The ID has a bus, a middle and a SUBSYS tail, so the rows can search for its beginning, an inner
// part or its end.
const char kMediaId[] = "HDAUDIO\\FUNC_01&VEN_7E2D&DEV_@&SUBSYS_7E2D0001";

// setUp returns nothing, so an ASSERT inside it leaves only the lambda; the row then goes on and
// its comparison runs on whatever was put in place. The log line is matched as a part of the log's
// text.
struct FinderRow {
    const char* pszName;
    // Puts the INFs and devices in place and sets "I", "OI" and the setup bits.
    std::function<void(UninstallBed&)> setUp;
    std::vector<std::string> expected; // "<ID>|<INF alias>|<order>|<flags>"
    const char* pszLogLine = nullptr;  // a line the run log must hold
};

TEST(UninstallFinders, CandidatesBySwitches)
{
    const FinderRow rows[] = {
        {"a device ID inside an INF's hardware ID",
         [](UninstallBed& bed) {
             // The candidate carries the INF's full hardware ID, not the shorter text that was
             // searched for.
             bed.OemInf("A", bed.Text({"MEDIA", {{"Audio", kMediaId}}}));
             bed.sp.csUninstallDeviceID = bed.WithTag("VEN_7E2D&DEV_@").c_str();
         },
         {"HDAUDIO\\FUNC_01&VEN_7E2D&DEV_@&SUBSYS_7E2D0001|A|100|0"}},
        {"an INF's hardware ID inside the device ID, lower case in the INF",
         [](UninstallBed& bed) {
             // The match also works the other way round: the INF's ID is a part of the longer
             // device ID. Case is ignored, and the candidate holds the INF's shorter ID in upper
             // case.
             bed.OemInf("A", bed.Text({"MEDIA", {{"Usb", "usb\\vid_7e2d&pid_@"}}}));
             bed.sp.csUninstallDeviceID = bed.WithTag("USB\\VID_7E2D&PID_@&REV_0100&MI_00").c_str();
         },
         {"USB\\VID_7E2D&PID_@|A|100|0"}},
        {"every hardware ID of every OEM INF is tried",
         [](UninstallBed& bed) {
             // A hit does not end the search: both models of A and the one in B are taken,
             // although B has another class and its ID another bus.
             bed.OemInf("A", bed.Text({"MEDIA", {{"One", "HDAUDIO\\VEN_7E2D&DEV_@&X1"}, {"Two", "HDAUDIO\\VEN_7E2D&DEV_@&X2"}}}));
             bed.OemInf("B", bed.Text({"SYSTEM", {{"Three", "ROOT\\VEN_7E2D&DEV_@&X3"}}}));
             bed.sp.csUninstallDeviceID = bed.WithTag("VEN_7E2D&DEV_@").c_str();
         },
         {"HDAUDIO\\VEN_7E2D&DEV_@&X1|A|100|0", "HDAUDIO\\VEN_7E2D&DEV_@&X2|A|100|0", "ROOT\\VEN_7E2D&DEV_@&X3|B|100|0"}},
        {"the other INFs only when no OEM INF lists the device",
         [](UninstallBed& bed) {
             // The wider search is decided for each element on its own. The first is found in A,
             // so P is left out although it lists the same ID; the second is in no OEM INF and is
             // therefore found in Q.
             bed.OemInf("A", bed.Text({"MEDIA", {{"Audio", kMediaId}}}));
             bed.PlainInf("P", bed.Text({"MEDIA", {{"Audio", kMediaId}}}));
             bed.PlainInf("Q", bed.Text({"MEDIA", {{"Other", "PCI\\VEN_7E2D&DEV_@"}}}));
             bed.sp.csUninstallDeviceID = bed.WithTag("VEN_7E2D&DEV_@&SUBSYS_7E2D0001,PCI\\VEN_7E2D&DEV_@").c_str();
         },
         {"HDAUDIO\\FUNC_01&VEN_7E2D&DEV_@&SUBSYS_7E2D0001|A|100|0", "PCI\\VEN_7E2D&DEV_@|Q|100|0"}},
        {"two elements naming one device: one candidate per INF, no wider search",
         [](UninstallBed& bed) {
             // The second element hits the same ID in A and adds no second candidate, but it still
             // counts as found. If a dropped duplicate counted as a miss, P would be searched and
             // would give a candidate.
             bed.OemInf("A", bed.Text({"MEDIA", {{"Audio", kMediaId}}}));
             bed.PlainInf("P", bed.Text({"MEDIA", {{"Audio", kMediaId}}}));
             bed.sp.csUninstallDeviceID = bed.WithTag("VEN_7E2D&DEV_@, HDAUDIO\\FUNC_01&VEN_7E2D&DEV_@").c_str();
         },
         {"HDAUDIO\\FUNC_01&VEN_7E2D&DEV_@&SUBSYS_7E2D0001|A|100|0"}},
        {"\"ALL\" names no device, not even one whose ID holds the letters",
         [](UninstallBed& bed) {
             // "SMALLAUDIO" contains "ALL", so treating the word as an ordinary device ID would
             // match this INF.
             bed.OemInf("A", bed.Text({"MEDIA", {{"Audio", "ROOT\\SMALLAUDIO_@"}}}));
             bed.sp.csUninstallDeviceID = "ALL";
         },
         {},
         "\"ALL\" names no device"},
        {"empty and blank elements never reach a finder",
         [](UninstallBed& bed) {
             // An empty text is part of every ID, so an empty element that reached a finder would
             // match all INFs. Here just "DEV_@&SUBSYS" is left to search for.
             bed.OemInf("A", bed.Text({"MEDIA", {{"Audio", kMediaId}}}));
             bed.sp.csUninstallDeviceID = bed.WithTag(",,  ,DEV_@&SUBSYS,").c_str();
         },
         {"HDAUDIO\\FUNC_01&VEN_7E2D&DEV_@&SUBSYS_7E2D0001|A|100|0"},
         "An empty element of I is skipped"},
        {"an over-long element is no device ID",
         [](UninstallBed& bed) {
             // No INF would match this text anyway, so the empty result proves little; the log
             // line shows that the element was refused for its length.
             bed.OemInf("A", bed.Text({"MEDIA", {{"Audio", kMediaId}}}));
             bed.sp.csUninstallDeviceID = bed.WithTag("DEV_@" + std::string(300, 'X')).c_str();
         },
         {},
         "is no device ID: skipped"},
        {"an INF identifier: every model ID of the INF whose uninstaller names it",
         [](UninstallBed& bed) {
             // With INF_UNINSTALL set, the element is looked for in the uninstaller command, here
             // after "-I", and not in the hardware IDs. A names it and gives both its models; B
             // has no such line and gives nothing. The lower case of the element does not matter.
             InfSpec spec{"MEDIA", {{"One", "HDAUDIO\\VEN_7E2D&DEV_@&A"}, {"Two", "HDAUDIO\\VEN_7E2D&DEV_@&B"}},
                          "HKLM,\"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tlv@\",UninstallString,,"
                          "\"C:\\Program Files\\Telvoric\\Setup.exe -U -ITLV@.INF\"\r\n"};
             InfSpec other{"MEDIA", {{"Three", "HDAUDIO\\VEN_7E2D&DEV_@&C"}}};
             bed.OemInf("A", bed.Text(spec));
             bed.OemInf("B", bed.Text(other));
             bed.sp.dwSetupConfig |= INF_UNINSTALL;
             bed.sp.csUninstallDeviceID = bed.WithTag("tlv@.inf").c_str();
         },
         {"HDAUDIO\\VEN_7E2D&DEV_@&A|A|100|0", "HDAUDIO\\VEN_7E2D&DEV_@&B|A|100|0"}},
        {"a pre-install: every ID of every program-folder INF, duplicates kept",
         [](UninstallBed& bed) {
             // The INF in the INF folder is ignored even though it lists the same ID. The two
             // equal models of P1 give two candidates, unlike a search by device ID, where a
             // repeated hit is dropped.
             bed.ProgramInf("P1", bed.Text({"MEDIA", {{"One", "HDAUDIO\\VEN_7E2D&DEV_@&A"}, {"Again", "HDAUDIO\\VEN_7E2D&DEV_@&A"}}}));
             bed.OemInf("A", bed.Text({"MEDIA", {{"One", "HDAUDIO\\VEN_7E2D&DEV_@&A"}}}));
             bed.sp.dwSetupConfig |= NORMAL_PREINSTALL_UNINSTALL;
             bed.sp.csUninstallDeviceID = "NORMALPREINSTALL";
         },
         {"HDAUDIO\\VEN_7E2D&DEV_@&A|P1|100|0", "HDAUDIO\\VEN_7E2D&DEV_@&A|P1|100|0"}},
        {"\"OI\" with a present device: its ID in the OEM INFs of the copy's class",
         [](UninstallBed& bed) {
             // The store copy supplies the class, TelvoricTest. M lists the same ID under MEDIA
             // and is left out for that reason. Candidates found this way carry flags 3.
             std::string text = bed.Text({"TelvoricTest", {{"Audio", "ROOT\\TLVOI_@"}}});
             bed.StoreInf("pkg", bed.InfName("A"), text);
             bed.OemInf("A", text);
             bed.OemInf("M", bed.Text({"MEDIA", {{"Audio", "ROOT\\TLVOI_@"}}}));
             ASSERT_FALSE(bed.Present({"ROOT\\TLVOI_@"}).empty());
             bed.sp.csOEMInfList = bed.InfName("A").c_str();
         },
         {"ROOT\\TLVOI_@|A|100|3"}},
        {"\"OI\" without a present device: the OEM copy with the store copy's text, package only",
         [](UninstallBed& bed) {
             // No device exists, so the ID is replaced by a fixed word and the flags are 5. X is
             // out because its text differs; A and B both have the store copy's text, yet just one
             // candidate results, for A.
             std::string text = bed.Text({"MEDIA", {{"Audio", "ROOT\\TLVOI_@"}}});
             bed.StoreInf("pkg", bed.InfName("A"), text);
             bed.OemInf("X", bed.Text({"MEDIA", {{"Audio", "ROOT\\TLVOTHER_@"}}}));
             bed.OemInf("A", text);
             bed.OemInf("B", text);
             bed.sp.csOEMInfList = bed.InfName("A").c_str();
         },
         {"UNINSTALL_FLAGS_OTHER_DEVICE_UNINSTALLED|A|1|5"}},
        {"\"OI\" names from the last to the first, the first named highest",
         [](UninstallBed& bed) {
             // For "A, B" the last name is handled first: B gets order 1 and A gets 2. The lists
             // are sorted before they are compared, so the order number is what this row checks,
             // not the position in the list.
             std::string a = bed.Text({"MEDIA", {{"Audio", "ROOT\\TLVOIA_@"}}});
             std::string b = bed.Text({"MEDIA", {{"Audio", "ROOT\\TLVOIB_@"}}});
             bed.StoreInf("a", bed.InfName("A"), a);
             bed.StoreInf("b", bed.InfName("B"), b);
             bed.OemInf("A", a);
             bed.OemInf("B", b);
             bed.sp.csOEMInfList = (bed.InfName("A") + ", " + bed.InfName("B")).c_str();
         },
         {"UNINSTALL_FLAGS_OTHER_DEVICE_UNINSTALLED|B|1|5", "UNINSTALL_FLAGS_OTHER_DEVICE_UNINSTALLED|A|2|5"}},
        {"\"OI\" without a store copy gives nothing, even with an INF of that name",
         [](UninstallBed& bed) {
             std::string text = bed.Text({"MEDIA", {{"Audio", "ROOT\\TLVOI_@"}}});
             bed.PlainInf("_A", text);
             bed.OemInf("A", text);
             bed.sp.csOEMInfList = ("TLV" + bed.Tag() + "_A.INF").c_str();
         },
         {},
         "No copy of"},
        {"\"OI\" names that are no plain INF file name are skipped",
         [](UninstallBed& bed) {
             // The names have a parent path, a slash, a drive prefix and an added extension. Both
             // copies of the INF exist, so cutting such a name down to its file part would produce
             // a candidate, and the empty result shows that this is not done.
             std::string text = bed.Text({"MEDIA", {{"Audio", "ROOT\\TLVOI_@"}}});
             bed.StoreInf("pkg", bed.InfName("A"), text);
             bed.OemInf("A", text);
             bed.sp.csOEMInfList = ("..\\" + bed.InfName("A") + ",x/" + bed.InfName("A") + ",C:" +
                                    bed.InfName("A") + "," + bed.InfName("A") + ".TXT").c_str();
         },
         {},
         "is no plain INF file name: skipped"},
    };
    for (const FinderRow& row : rows) {
        testbed::ScopedRunLog log;
        UninstallBed bed;
        row.setUp(bed);
        DEVICE_INSTALL_HISTORY_LIST candidates;
        bed.prepare.CollectUninstallCandidates(candidates);
        // The INF folder lists its files in no fixed order: candidates are compared as a set.
        std::vector<std::string> got = bed.Describe(candidates);
        std::vector<std::string> expected = row.expected;
        // Sorting keeps repeated entries, so the pre-install row still needs its candidate twice.
        std::sort(got.begin(), got.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(got, expected) << row.pszName;
        if (row.pszLogLine != nullptr) {
            EXPECT_TRUE(log.Contains(row.pszLogLine)) << row.pszName;
        }
    }
}

// Each INF is read once in a collection, however many elements search it.
TEST(UninstallFinders, InfsReadOncePerCollection)
{
    UninstallBed bed;
    bed.OemInf("A", bed.Text({"MEDIA", {{"Audio", kMediaId}}}));
    // The first two elements both hit A, and the third hits nothing, so the search for it goes on
    // past the OEM INFs. All three passes have to share the one reading of A.
    bed.sp.csUninstallDeviceID = bed.WithTag("DEV_@,VEN_7E2D&DEV_@,NOTHERE_@").c_str();
    DEVICE_INSTALL_HISTORY_LIST candidates;
    testbed::ScopedRunLog log;
    bed.prepare.CollectUninstallCandidates(candidates);
    EXPECT_EQ(bed.Describe(candidates), std::vector<std::string>{"HDAUDIO\\FUNC_01&VEN_7E2D&DEV_@&SUBSYS_7E2D0001|A|100|0"});
    // The path is taken from the candidate because the log line holds the full path; with a single
    // candidate in the list the loop ends on that one.
    std::string path;
    for (POSITION pos = candidates.GetHeadPosition(); pos != NULL;)
        path = candidates.GetNext(pos).csINFName.GetString();
    EXPECT_EQ(log.CountContaining("CUninstallInfFacts::ReadFacts : csPath = " + path), 1);
}

// Bad INFs and folders give fewer candidates and one log line each, and stop nothing.
TEST(UninstallFinders, BadInfsGiveNoCandidates)
{
    UninstallBed bed;
    std::string many;
    for (int i = 0; i < 1600; ++i)
        many += "\"Dev\"=Inst,ROOT\\TLVMANY_@_" + std::to_string(i) + "\r\n";
    // This INF and the broken one contain the ID that is searched for, so they would show up as
    // extra candidates if their faults were overlooked.
    const std::string noClass = bed.OemInf("noclass", bed.Text({"", {{"Audio", kMediaId}}}));
    const std::string noModels = bed.OemInf("nomodels", bed.Text({"MEDIA", {}}));
    const std::string broken = bed.OemInf("broken", "this is no INF\r\n" + bed.WithTag(kMediaId) + "\r\n");
    bed.OemInf("many", bed.WithTag("[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=MEDIA\r\n[Manufacturer]\r\n"
                                   "T=Models\r\n[Models]\r\n" + many));
    // The one good INF shows that the collection carries on past the bad ones.
    bed.OemInf("A", bed.Text({"MEDIA", {{"Audio", kMediaId}}}));
    // A store folder without the named INF and one that holds a folder of that name.
    bed.StoreInf("empty", "other.inf", "x");
    CreateDirectoryA((testbed::DriverStoreFolder() + "\\FileRepository\\" + bed.Tag() + "_dir").c_str(), nullptr);
    bed.StoreInf("dir", "placeholder.txt", "x");
    // CreateDirectoryA makes just the last level, so the parent must exist by now. The folder
    // bears the name of the INF, so a lookup by name alone would take it for the store copy.
    CreateDirectoryA((testbed::DriverStoreFolder() + "\\FileRepository\\" + bed.Tag() + "_dir\\" +
                      bed.InfName("D")).c_str(), nullptr);
    bed.sp.csUninstallDeviceID = bed.WithTag("VEN_7E2D&DEV_@,TLVMANY_@_15").c_str();
    bed.sp.csOEMInfList = bed.InfName("D").c_str();

    testbed::ScopedRunLog log;
    DEVICE_INSTALL_HISTORY_LIST candidates;
    bed.prepare.CollectUninstallCandidates(candidates);

    std::vector<std::string> got = bed.Describe(candidates);
    // "TLVMANY_@_15" is also inside "_150" to "_159"; the IDs past 1500 are not read.
    EXPECT_EQ(got.size(), 12u);
    // The first place is certain despite the unordered folder, because the elements are searched
    // in the order given and A alone matches the first one.
    EXPECT_EQ(got.front(), "HDAUDIO\\FUNC_01&VEN_7E2D&DEV_@&SUBSYS_7E2D0001|A|100|0");
    EXPECT_EQ(std::count(got.begin(), got.end(), "ROOT\\TLVMANY_@_15|many|100|0"), 1);
    EXPECT_EQ(log.CountContaining(noClass + " gives no uninstall candidates: it has no class"), 1);
    EXPECT_EQ(log.CountContaining(noModels + " gives no uninstall candidates: it has no models"), 1);
    EXPECT_EQ(log.CountContaining(broken + " gives no uninstall candidates"), 1);
    // 1600 models leave 100 over the limit, but they share a single log line.
    EXPECT_EQ(log.CountContaining("the list holds 1500 entries; further entries are dropped"), 1);
    EXPECT_TRUE(log.Contains("No copy of " + bed.InfName("D")));
}

// The candidate list has a bound; what does not fit is named once.
TEST(UninstallFinders, CandidateListBounded)
{
    UninstallBed bed;
    std::string many;
    // 1200 models stay below the 1500 entries kept per INF, so it is the candidate list that fills
    // up: two INFs give 2400 hits, 1500 are kept, and the other 900 cause one log line.
    for (int i = 0; i < 1200; ++i)
        many += "\"Dev\"=Inst,ROOT\\TLVMANY_@_" + std::to_string(i) + "\r\n";
    std::string text = bed.WithTag("[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=MEDIA\r\n[Manufacturer]\r\n"
                                   "T=Models\r\n[Models]\r\n" + many);
    bed.OemInf("A", text);
    bed.OemInf("B", text);
    // This text is part of every generated ID, so one element matches all the models of both INFs.
    bed.sp.csUninstallDeviceID = bed.WithTag("TLVMANY_@").c_str();
    testbed::ScopedRunLog log;
    DEVICE_INSTALL_HISTORY_LIST candidates;
    bed.prepare.CollectUninstallCandidates(candidates);
    EXPECT_EQ(candidates.GetCount(), 1500);
    EXPECT_EQ(log.CountContaining("More than 1500 uninstall candidates"), 1);
}

} // namespace
