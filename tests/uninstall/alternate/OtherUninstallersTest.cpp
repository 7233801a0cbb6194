// The self-delete test, the other uninstallers an application uninstall runs, and the two clean-ups
// of KUninstall: what runs, what is deleted and what stays. They read every Add/Remove entry of
// the machine, so they run in the solo prefix.
#include "foundation/registry/RegistryView.h"
#include "foundation/setup/SetupBits.h"
#include "foundation/system/SystemFolders.h"
#include "testbed/ProgramFilesStandIn.h"
#include "testbed/RunLog.h"
#include "testbed/TestPrograms.h"
#include "testbed/ToolStandIns.h"
#include "tests/device/inf/InfFixture.h"
#include "tests/uninstall/alternate/AltUninstallBed.h"
#include "uninstall/alternate/KUninstall.h"
#include "uninstall/run/CUninstall.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

using alttest::AltUninstallBed;

// GTEST_SKIP returns from the function it stands in, so the macro must be used in the test body
// itself, ahead of the bed, so that nothing is written to the registry in another prefix.
#define SKIP_OUTSIDE_SOLO_PREFIX_OTHER()                                                          \
    if (!testbed::RunsInPrefix(testbed::SOLO_PREFIX))                                             \
    GTEST_SKIP() << "reads every Add/Remove entry: runs in " << testbed::SOLO_PREFIX << " only"

TEST(AltUninstallerSelfDelete, CasesTable)
{
    // Each row pairs the inputs with the expected SELF_DELETE_AT_EXIT flag. Switch "1" sets it
    // although the listed uninstaller is another file, and switch "2" holds it back although the
    // running program is the listed one.
    struct Row {
        const char* pszName;
        bool bOwnUninstaller;     // a listed device names the running program as its uninstaller
        ULONGLONG ullConfig;
        bool bApplicationEngine;
        bool bSelfDelete;
    } rows[] = {
        {"this program is a device's uninstaller", true, 0, true, true},
        {"switch \"1\"", false, SELF_DELETE_BY_NAME, true, true},
        {"another uninstaller", false, 0, true, false},
        {"this program, with \"2\"", true, DISABLE_SELF_DELETE, true, false},
        {"this program, a nested engine", true, 0, false, false},
    };
    for (const Row& row : rows) {
        testbed::ScopedRunLog log;
        SETUP_PARMS sp;
        sp.dwMode = UNINSTALL_MODE;
        sp.dwSetupConfig = row.ullConfig;
        CUninstall uninstall(&sp);
        // Left out for the nested engine row, whose device does name the running program: the
        // missing pointer alone is what changes its result from the first row's.
        if (row.bApplicationEngine)
            sp.pUninstall = &uninstall;
        _DEVICE_DATA d;
        d.csUninstallerFileName = row.bOwnUninstaller ? GetModulePath() : CString("C:\\Other\\Setup.exe");
        uninstall.DeviceList().AddTail(d);
        uninstall.TestIfThisIsASelfDeleteCase();
        // The answer is read from the parameters handed to the constructor, since the test call
        // writes its decision there.
        EXPECT_EQ((sp.dwSetupConfig & SELF_DELETE_AT_EXIT) != 0, row.bSelfDelete) << row.pszName;
    }
}

// Each ID's entries run silently, in either view; the entry of this very uninstall (the whole
// list), a longer identifier, another maker's program, a program that is no setup program, a
// missing one and a command stored as binary data stay.
TEST(OtherUninstallers, TwoIdentifiers)
{
    SKIP_OUTSIDE_SOLO_PREFIX_OTHER();
    testbed::ScopedRunLog log;
    AltUninstallBed bed;
    // Both copies are the same recorder program, so only the file name tells the accepted
    // Setup64.exe from the rejected Other.exe.
    const std::string setup64 = bed.Copy("OwnRecorder7.exe", "Own Copy\\Setup64.exe");
    const std::string other = bed.Copy("OwnRecorder7.exe", "Own Copy\\Other.exe");
    testbed::ToolRecord record(bed.Scratch() / "record.txt");
    bed.Entry("A@", {{"UninstallString", "\"{OWN}\" -U -IAPP_A@"}});
    // The last argument puts this entry in the 64-bit view while A@ lies in the default one. A
    // search of one view alone would start a single uninstaller and fail the count below.
    bed.Entry("B@", {{"UninstallString", "\"" + setup64 + "\" -U -G -IAPP_B@"}}, true);
    // This list equals the one passed to RunOtherUninstallers, which marks it as the uninstall
    // already running. Starting it would run the same uninstall again.
    bed.Entry("Whole@", {{"UninstallString", "\"{OWN2}\" -U -IAPP_A@,APP_B@"}});
    // "APP_A@" is the beginning of "APP_A@2", so a plain substring search would wrongly start this
    // one.
    bed.Entry("Longer@", {{"UninstallString", "\"{OWN2}\" -U -IAPP_A@2"}});
    bed.Entry("Foreign@", {{"UninstallString", "\"{FOREIGN}\" -U -IAPP_A@"}});
    bed.Entry("Other@", {{"UninstallString", "\"" + other + "\" -U -IAPP_B@"}});
    bed.Entry("Missing@", {{"UninstallString", "\"{MISSING}\" -U -IAPP_B@"}});
    bed.Entry("Binary@", {{"UninstallString|BINARY", "\"{OWN2}\" -U -IAPP_A@"}});
    SETUP_PARMS sp;
    sp.dwMode = UNINSTALL_MODE | UNINSTALL_APP_MODE;
    CUninstall uninstall(&sp);
    // The blanks and the lower case are deliberate: " app_a@ " must still find the entry with
    // "-IAPP_A@", so identifiers are trimmed and compared without regard to case.
    EXPECT_TRUE(uninstall.RunOtherUninstallers(bed.Expand(" app_a@ , APP_B@").c_str()));
    std::vector<std::string> lines = record.Lines();
    // Exactly two records also prove that the other six entries were not started. The assertion
    // stops the test here because the lines are indexed below.
    ASSERT_EQ(lines.size(), 2u);
    // The order in which the two uninstallers run is not part of the rule, so the APP_A line is
    // moved to the front before the checks.
    std::sort(lines.begin(), lines.end(), [&](const std::string& a, const std::string& b) {
        return a.find(bed.Expand("APP_A@")) != std::string::npos && b.find(bed.Expand("APP_A@")) == std::string::npos;
    });
    // "-S" is put in front of the entry's own switches, which follow unchanged; the second line
    // shows that "-G" survives as well.
    EXPECT_NE(lines[0].find(bed.Expand("-S -U -IAPP_A@")), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find(bed.Expand("-S -U -G -IAPP_B@")), std::string::npos) << lines[1];
    EXPECT_TRUE(log.Contains("the uninstaller is no copy of this program, passed over"));
    EXPECT_TRUE(log.Contains("the uninstaller does not exist, passed over"));
    EXPECT_TRUE(log.Contains("UninstallString is of type 3"));
}

// One Add/Remove entry, the ID to delete by, and whether the entry should be gone afterwards. The
// two defaulted fields serve the rows that store the command in another registry type.
struct InfoRow {
    const char* pszName;
    std::string command;
    bool bSystemView;
    std::string id;
    bool bDeleted;
    std::string valueName = "UninstallString"; // "|<type>" for another type than text
    std::string logLine = "";
};

// Only this program's entries go: "-U" and the ID as a whole element of "-I", or, for "ALL", a
// program below the maker's folder in Program Files.
TEST(KUninstallEntries, DeleteUninstallerInfoTable)
{
    SKIP_OUTSIDE_SOLO_PREFIX_OTHER();
    testbed::ScratchFolder programFiles("altpf");
    const std::string maker = programFiles / "Telvoric\\D@\\Setup.exe";
    const std::string otherMaker = programFiles / "Other@\\Setup.exe";
    // As text this path starts with the maker's folder, but it resolves to Other@\Setup.exe beside
    // it. A prefix comparison on the unresolved path would delete the entry.
    const std::string climber = programFiles / "Telvoric\\..\\Other@\\Setup.exe";
    // Near misses matter most here. "-Update -Install DEV_@" begins like "-U" and "-I" but holds
    // neither as a switch of its own, and "-U -I" with an empty ID must not count as a match of
    // empty with empty. Types 3 and 7 in the log lines are REG_BINARY and REG_MULTI_SZ.
    const InfoRow rows[] = {
        {"own entry", "\"C:\\X@\\Setup.exe\" -U -G -1 -IDEV_@", false, "DEV_@", true},
        {"own entry, 64-bit view", "\"C:\\X@\\Setup.exe\" -U -G -1 -IDEV_@", true, "dev_@", true},
        {"one element of the list", "C:\\X@\\Setup.exe -U -IROOT\\OTHER_@,DEV_@", false, "DEV_@", true},
        {"a longer ID", "\"C:\\X@\\Setup.exe\" -U -IDEV_@2", false, "DEV_@", false},
        {"no \"-U\"", "\"C:\\X@\\Setup.exe\" -IDEV_@", false, "DEV_@", false},
        {"another product's switches", "C:\\X@\\Setup.exe -Update -Install DEV_@", false, "DEV_@", false},
        {"the ID elsewhere in the command", "MsiExec.exe /X{7E2D} -U DEV_@", false, "DEV_@", false},
        {"an empty ID", "\"C:\\X@\\Setup.exe\" -U -I", false, "", false},
        {"\"ALL\": below the maker's folder", "\"" + maker + "\" -U -G -1 -IDEV_@", false, "ALL", true},
        {"\"ALL\": another maker's folder", "\"" + otherMaker + "\" -U -IDEV_@", false, "ALL", false},
        {"\"ALL\": outside Program Files", "\"C:\\Telvoric\\X@\\Setup.exe\" -U -IDEV_@", false, "ALL", false},
        {"\"ALL\": a path that climbs out of the maker's folder", "\"" + climber + "\" -U -IDEV_@", false, "ALL", false},
        {"quotes around the list", "\"C:\\X@\\Setup.exe\" -U \"-IDEV_@,DEV2_@\"", false, "DEV_@", true},
        {"the command as binary data", "\"C:\\X@\\Setup.exe\" -U -IDEV_@", false, "DEV_@", false,
         "UninstallString|BINARY", "UninstallString is of type 3"},
        {"\"ALL\": the command as a list of texts", "\"" + maker + "\" -U -IDEV_@", false, "ALL", false,
         "UninstallString|MULTI_SZ", "UninstallString is of type 7"},
    };
    for (const InfoRow& row : rows) {
        testbed::ScopedRunLog log;
        AltUninstallBed bed;
        // After the bed's own: the maker's folder lies in this Program Files.
        testbed::ScratchProgramFiles standIn(programFiles.Path());
        bed.Entry("E@", {{row.valueName, row.command}}, row.bSystemView);
        KUninstall().DeleteUninstallerInfo(bed.Expand(row.id).c_str());
        // The entry is looked up in the view it was written to; in the other view it would seem
        // deleted even when it stayed.
        EXPECT_EQ(bed.Exists("E@", row.bSystemView), !row.bDeleted) << row.pszName;
        if (!row.logLine.empty()) {
            EXPECT_TRUE(log.Contains(row.logLine)) << row.pszName;
        }
    }
}

TEST(KUninstallEntries, DeleteUninstallerInfoTakesTheFirstEntryOnly)
{
    SKIP_OUTSIDE_SOLO_PREFIX_OTHER();
    testbed::ScopedRunLog log;
    AltUninstallBed bed;
    bed.Entry("A@", {{"UninstallString", "\"C:\\X@\\Setup.exe\" -U -IDEV_@"}});
    bed.Entry("B@", {{"UninstallString", "\"C:\\Y@\\Setup.exe\" -U -IDEV_@"}});
    KUninstall().DeleteUninstallerInfo(bed.Expand("DEV_@").c_str());
    // Both entries match, so the two answers differ only when exactly one was deleted. Which one
    // goes depends on the enumeration order and is left open.
    EXPECT_NE(bed.Exists("A@"), bed.Exists("B@"));
}

// The uninstallers the devices' INFs register go when they lie in a program folder of ours;
// INF data naming any other file (also through ".." out of the maker's folder), or a device not on
// the system, deletes nothing.
TEST(KUninstallEntries, DeleteINFRegisteredUninstallers)
{
    // No prefix skip is needed for this one: the candidates come from the INFs of the listed
    // devices, and the checks look at files.
    testbed::ScopedRunLog log;
    testbed::ScratchFolder programFiles("altpf");
    testbed::ScratchProgramFiles standIn(programFiles.Path());
    testbed::ScratchFolder outside("altout");
    testbed::ScratchFolder infs("altinf");
    const std::string tag = testbed::UniqueName("KUI");
    // CreateDirectoryA makes only the last folder of a path, hence one call for each level.
    ASSERT_TRUE(CreateDirectoryA((programFiles / "Telvoric").c_str(), NULL));
    ASSERT_TRUE(CreateDirectoryA((programFiles / "Telvoric\\U").c_str(), NULL));
    const std::string ours = programFiles / "Telvoric\\U\\un.exe";
    const std::string notOnSystem = programFiles / "Telvoric\\U\\un2.exe";
    const std::string elsewhere = outside / "un.exe";
    const std::string notUninstall = programFiles / "Telvoric\\U\\tool.exe";
    // The climbing path goes up from U to Telvoric, to Program Files and to its parent, then down
    // into this folder name. That relies on both scratch folders having the same parent.
    const std::string outsideName = outside.Path().substr(outside.Path().rfind('\\') + 1);
    // Through the maker's folder and out of Program Files again.
    const std::string climber = programFiles / ("Telvoric\\U\\..\\..\\..\\" + outsideName + "\\dots.exe");
    const std::string climberTarget = outside / "dots.exe";
    // Every file must exist beforehand, or the check that ours is gone would pass without any
    // deletion.
    for (const std::string& file : {ours, notOnSystem, elsewhere, notUninstall, climberTarget})
        ASSERT_TRUE(testbed::WriteTextFile(file, "x"));
    const std::string root = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + tag;
    struct Model {
        std::string id;
        std::string line;
    };
    // The first and last commands carry an argument that has to be cut off to get the file. The
    // fourth names a file in our folder, but its key is not below the Uninstall key, so it
    // registers no uninstaller.
    const std::vector<Model> models = {
        {"ROOT\\KUA_" + tag, "HKLM,\"" + root + "\",UninstallString,,\"" + ours + " /remove\""},
        {"ROOT\\KUB_" + tag, "HKLM,\"" + root + "B\",UninstallString,,\"" + notOnSystem + "\""},
        {"ROOT\\KUC_" + tag, "HKLM,\"" + root + "C\",UninstallString,,\"" + elsewhere + "\""},
        {"ROOT\\KUD_" + tag, "HKLM,\"SOFTWARE\\Telvoric\\" + tag + "\",UninstallString,,\"" + notUninstall + "\""},
        {"ROOT\\KUE_" + tag, "HKLM,\"" + root + "E\",UninstallString,,\"" + climber + " /remove\""},
    };
    std::string text = "Class=MEDIA\nProvider=Telvoric\n\n[Manufacturer]\nTelvoric=Models\n\n[Models]\n";
    std::string sections;
    // Each model gets an install section of its own, so a device leads to exactly one AddReg line.
    // The sections are gathered apart because a header placed between the model lines would end
    // [Models].
    for (size_t n = 0; n < models.size(); ++n) {
        const std::string inst = "Inst" + std::to_string(n);
        text += "\"Dev " + inst + "\"=" + inst + "," + models[n].id + "\n";
        sections += "[" + inst + "]\nAddReg=" + inst + ".Reg\n[" + inst + ".Reg]\n" + models[n].line + "\n";
    }
    const std::string inf = inffixture::WriteInf(infs, "kuninst.inf", text + "\n" + sections);
    DEVICE_DATA_LIST list;
    // Matched to the models by position, so a new model needs a status here too. The second is the
    // device that is not on the system, which keeps un2.exe although its folder is ours.
    const DWORD statuses[] = {UNINSTALL_STATUS_INSTALLED, UNINSTALL_STATUS_NOTHING, UNINSTALL_STATUS_UNPLUGGED,
                              UNINSTALL_STATUS_PACKAGE_ONLY, UNINSTALL_STATUS_INSTALLED};
    for (size_t n = 0; n < models.size(); ++n) {
        _DEVICE_DATA d;
        // All the devices name the same INF; the ID alone selects the model and with it the
        // uninstaller.
        d.csBusTypeAndDeviceID = models[n].id.c_str();
        d.csEnumFileName = inf.c_str();
        d.SetupStatus = statuses[n];
        list.AddTail(d);
    }
    KUninstall().DeleteINFRegisteredUninstallers(&list);
    EXPECT_FALSE(testbed::FileExists(ours));
    EXPECT_TRUE(testbed::FileExists(notOnSystem));
    EXPECT_TRUE(testbed::FileExists(elsewhere));
    EXPECT_TRUE(testbed::FileExists(notUninstall));
    EXPECT_TRUE(testbed::FileExists(climberTarget));
    // The two are un.exe in the outside folder and the climbing path. The other kept files do lie
    // in our folder and are passed over for other reasons, without this message.
    EXPECT_EQ(log.CountContaining("the INF's uninstaller is in no program folder of ours, kept"), 2);
}

} // namespace
