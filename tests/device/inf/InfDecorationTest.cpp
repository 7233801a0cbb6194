// Choosing the models section and decoration for the running Windows: the decoration search of
// the [Manufacturer] step (every phase), its single-name form, the decoration scan with its build
// bands, the device-tag cut-back and the longest hardware-ID match. The platform table gives each
// row its Windows; the real run compares with what the running process itself sees.
#include "device/inf/CInf.h"

#include "device/inf/InfPlatform.h"
#include "tests/device/inf/InfFixture.h"
#include "testbed/FakeInfPlatform.h"
#include "testbed/TestBed.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using testbed::FakeInfPlatform;
using testbed::ScratchFolder;

namespace {

// Section names: a leading "-" writes the section without lines.
std::string Sections(const std::vector<std::string>& names)
{
    std::string body;
    for (const std::string& name : names) {
        // "-Models.NT" becomes a bare "[Models.NT]" header, while a name without the dash also
        // gets one device line. The difference matters because some searches accept a section
        // without lines and others do not.
        if (name[0] == '-') {
            body += "[" + name.substr(1) + "]\n";
        } else {
            body += "[" + name + "]\nD = Inst, USB\\VID_7E2D&PID_0001\n";
        }
    }
    return body;
}

// The version and architecture a row hands to FakeInfPlatform; an empty arch stands for an unknown
// architecture.
struct Windows {
    DWORD major, minor, build;
    const char* arch;
};

// Build 17763 lies between the builds 17134 and 18362 used in the rows, so the first can be chosen
// and the second is too new.
const Windows kWin10_17763_x64 = {10, 0, 17763, "AMD64"};

} // namespace

// Runs the choice that Initialize makes when its second argument is TRUE, then reads back the
// chosen section and decoration.
TEST(InfDecoration, ManufacturerStepChoosesModelsSection)
{
    // The text must end with a line break, since the section headers are appended straight after
    // it.
    const char kBuilds[] = "Mfg = Models, NTamd64, NTamd64.10.0...16299\n";
    // Among builds, the highest one not above the running build wins: 17763 against 16299, 17134
    // and 18362 gives 17134. In the first phase 2 row, 18362 against 17000, 17500 and 19000 gives
    // 17500, although that section has no lines. If nothing fits, the base name is answered with
    // an empty decoration, even when no such section exists, as for "Models" on 32-bit Windows 10.
    struct Row {
        const char* name;
        const char* manufacturer;  // NULL: no [Manufacturer]
        std::vector<std::string> sections;
        Windows windows;
        // Letter case counts here and tells where a name came from: NTAMD64 was formed from the
        // platform's architecture, while NTamd64 was copied from a section name in the file.
        const char* section;
        const char* decoration;
    } rows[] = {
        {"phase 1 forms the listed build's name", kBuilds, {"Models.NTamd64", "Models.NTamd64.10.0...16299"},
         kWin10_17763_x64, "Models.NTAMD64.10.0...16299", ".NTAMD64.10.0...16299"},
        {"build below every listed one: platform", kBuilds, {"Models.NTamd64", "Models.NTamd64.10.0...16299"},
         {10, 0, 15063, "AMD64"}, "Models.NTAMD64", ".NTAMD64"},
        {"32-bit Windows 10 never takes the 64-bit build section", kBuilds,
         {"Models.NTamd64", "Models.NTamd64.10.0...16299"}, {10, 0, 17763, "X86"}, "Models", ""},
        {"highest listed build not above the running one",
         "Mfg = Models, NTamd64.10.0...16299, NTamd64.10.0...17134, NTamd64.10.0...18362\n",
         {"Models.NTamd64.10.0...16299", "Models.NTamd64.10.0...17134", "Models.NTamd64.10.0...18362"},
         kWin10_17763_x64, "Models.NTAMD64.10.0...17134", ".NTAMD64.10.0...17134"},
        {"phase 2: section builds, as written, with or without lines", "Mfg = Models, NTamd64\n",
         {"Models.NTamd64", "Models.NT.10.0...17000", "-Models.NTamd64.10.0...17500", "Models.ntamd64.10.0...19000"},
         {10, 0, 18362, "AMD64"}, "Models.NTamd64.10.0...17500", ".NTamd64.10.0...17500"},
        {"phase 2: plain .NT serves every architecture", "Mfg = Models, NTx86\n",
         {"Models.NTx86", "Models.NT.10.0...17000", "Models.NTamd64.10.0...17500"}, {10, 0, 18362, "X86"},
         "Models.NT.10.0...17000", ".NT.10.0...17000"},
        {"malformed builds are passed over",
         "Mfg = Models, NTamd64.10.0...99999999999999, NTamd64.10.0...abc, NTamd64.10.0...-1\n",
         {"Models.NTamd64", "-Models.NTamd64.10.0...abc", "-Models.NTamd64.10.0...123456789012345678901234567890"},
         kWin10_17763_x64, "Models.NTAMD64", ".NTAMD64"},
        {"Windows 7 walks 6.1 down", "Mfg = Models, NTamd64.6.0\n",
         {"Models.NTamd64", "Models.NTamd64.6.0", "Models.NTamd64.5.1"}, {6, 1, 7601, "AMD64"}, "Models.NTAMD64.6.0",
         ".NTAMD64.6.0"},
        {"walk without NT and architecture", "Mfg = Models\n", {"Models.6", "Models.5.1"}, {6, 1, 7601, "AMD64"},
         "Models.6", ".6"},
        {"Windows 10 skips major 9", "Mfg = Models\n", {"Models.NTamd64.9.0", "Models.NTamd64.6.3"},
         {10, 0, 10240, "AMD64"}, "Models.NTAMD64.6.3", ".NTAMD64.6.3"},
        {"Windows 8.1", "Mfg = Models\n", {"Models.6.3", "Models.6.2", "Models.NTamd64"}, {6, 3, 9600, "AMD64"},
         "Models.6.3", ".6.3"},
        {"32-bit Windows 7", "Mfg = Models, NTx86, NTamd64\n", {"Models.NTamd64", "Models.NTx86"}, {6, 1, 7601, "X86"},
         "Models.NTX86", ".NTX86"},
        {"plain .NT", "Mfg = Models\n", {"Models.NT"}, {6, 1, 7601, "X86"}, "Models.NT", ".NT"},
        {"no architecture", "Mfg = Models\n", {"Models.NTamd64", "Models.NT"}, {6, 1, 7601, ""}, "Models.NT", ".NT"},
        {"nothing fits: the base", "Mfg = Models\n", {"Models.NTamd64"}, {6, 1, 7601, "X86"}, "Models", ""},
        {"only the first line", "Mfg = First, NTamd64\nMfg2 = Second, NTamd64\n", {"Second.NTamd64"},
         kWin10_17763_x64, "First", ""},
        {"no [Manufacturer]", NULL, {"Models.NTamd64"}, kWin10_17763_x64, INF_NO_MODELS_SECTION, ""},
    };
    ScratchFolder folder("deco");
    for (const Row& row : rows) {
        std::string body = Sections(row.sections);
        // A NULL row gets no [Manufacturer] at all, which must give INF_NO_MODELS_SECTION even
        // though a fitting models section is present.
        if (row.manufacturer != NULL) {
            body = "[Manufacturer]\n" + std::string(row.manufacturer) + body;
        }
        std::string path = inffixture::WriteInf(folder, "m.inf", body);
        // Must be set up before Initialize, which already makes the choice for the running
        // Windows.
        FakeInfPlatform platform(row.windows.major, row.windows.minor, row.windows.build, row.windows.arch);
        CInf inf;
        ASSERT_TRUE(inf.Initialize(path.c_str(), TRUE)) << row.name;
        EXPECT_STREQ(row.section, inf.GetInstallSectionTag()) << row.name;
        EXPECT_STREQ(row.decoration, inf.GetDecorationTag()) << row.name;
    }
}

// Both decorated sections exist and the architecture is known, so an empty decoration shows that
// neither is taken without a version.
TEST(InfDecoration, FailedVersionQueryChoosesNothing)
{
    ScratchFolder folder("deco");
    std::string path = inffixture::WriteInf(folder, "m.inf", "[Manufacturer]\nMfg = Models, NTamd64\n" +
                                                                  Sections({"Models.NTamd64", "Models.NT"}));
    // The last argument makes the version query fail.
    FakeInfPlatform platform(0, 0, 0, "AMD64", true);
    CInf inf;
    // The failed query does not fail the opening: Initialize still succeeds and the base name
    // remains.
    ASSERT_TRUE(inf.Initialize(path.c_str(), TRUE));
    EXPECT_STREQ("Models", inf.GetInstallSectionTag());
    EXPECT_STREQ("", inf.GetDecorationTag());
}

TEST(InfDecoration, SingleNameFormDecoratesWithTheListedBuilds)
{
    ScratchFolder folder("deco");
    // Build 16299 is listed only on the second manufacturer line, and the first line offers just
    // NTamd64. Install exists in both decorations, so the result shows which one was preferred.
    std::string path = inffixture::WriteInf(
        folder, "m.inf",
        "[Manufacturer]\nMfg = Models, NTamd64\nMfg2 = Other, NTamd64.10.0...16299\n" +
            Sections({"Models.NTamd64", "Install.NTamd64", "Install.NTamd64.10.0...16299", "Plain"}));
    FakeInfPlatform platform(10, 0, 17763, "AMD64");
    CInf inf;
    ASSERT_TRUE(inf.Initialize(path.c_str(), TRUE));
    // The buffer is both input and output: it holds the bare name and receives the decorated one,
    // so it needs the full INF_NAME_SIZE.
    char szTag[INF_NAME_SIZE] = "Install";
    EXPECT_TRUE(inf.SetupForDecorationA(szTag));
    EXPECT_STREQ("Install.NTAMD64.10.0...16299", szTag);
    // Nothing chosen: the buffer keeps the name, and the open file still answers TRUE.
    char szPlain[INF_NAME_SIZE] = "Plain";
    EXPECT_TRUE(inf.SetupForDecorationA(szPlain));
    EXPECT_STREQ("Plain", szPlain);
    inf.CloseInf();
    // FALSE means only that no file is open. Whether a decoration was found must be read from the
    // buffer, as the Plain case shows.
    EXPECT_FALSE(inf.SetupForDecorationA(szPlain));
}

// These INFs have no [Manufacturer], so the scan depends on the platform and the section names
// alone.
TEST(InfDecoration, ScanFindsGeneratedNames)
{
    // The rows probe the edges of the build bands. On build 16000 a section for 15063 is found but
    // one for 15500 is not, because that build lies between the bands; on 15000 the 15063 section
    // is too new and 14310 is taken. Names are generated and compared as text, so "016299" does
    // not match 16299.
    struct Row {
        const char* name;
        std::vector<std::string> sections;
        Windows windows;
        bool found;
        // The output is filled even when nothing is found: it then holds the base with .NT and the
        // architecture, TASKS.NTAMD64. Only the return value tells this from a real match, as the
        // row with an empty but present TASKS.NTamd64 gives the same text.
        const char* result;
    } rows[] = {
        {"highest build of the first band",
         {"TASKS.NTamd64.10.0...16299", "TASKS.NTamd64.10.0...17134", "TASKS.NTamd64.10.0...18362"},
         kWin10_17763_x64, true, "TASKS.NTAMD64.10.0...17134"},
        {"build far above every section", {"TASKS.NTamd64.10.0...16299"}, {10, 0, 99999999, "AMD64"}, true,
         "TASKS.NTAMD64.10.0...16299"},
        {"15063 band", {"TASKS.NTamd64.10.0...15063", "TASKS.NTamd64.10.0...14310"}, {10, 0, 16000, "AMD64"}, true,
         "TASKS.NTAMD64.10.0...15063"},
        {"14310 band below 15063", {"TASKS.NTamd64.10.0...15063", "TASKS.NTamd64.10.0...14310"},
         {10, 0, 15000, "AMD64"}, true, "TASKS.NTAMD64.10.0...14310"},
        {"builds between the bands are not tried", {"TASKS.NTamd64.10.0...15500"}, {10, 0, 16000, "AMD64"}, false,
         "TASKS.NTAMD64"},
        {"a build written with a leading zero is not that build", {"TASKS.NTamd64.10.0...016299"},
         kWin10_17763_x64, false, "TASKS.NTAMD64"},
        {"older majors after the running one", {"TASKS.NT.6.1"}, kWin10_17763_x64, true, "TASKS.NT.6.1"},
        {"architecture suffix without NT", {"TASKS.amd64.10.0"}, kWin10_17763_x64, true, "TASKS.AMD64.10.0"},
        {"an empty section is present", {"-TASKS.NTamd64"}, kWin10_17763_x64, true, "TASKS.NTAMD64"},
        {"32-bit Windows takes its own", {"TASKS.NTamd64.10.0...16299", "TASKS.NTx86"}, {10, 0, 17763, "X86"}, true,
         "TASKS.NTX86"},
        {"Windows 8.1", {"TASKS.NT.6.3", "TASKS.NT.6.2"}, {6, 3, 9600, "AMD64"}, true, "TASKS.NT.6.3"},
        {"the undecorated name last", {"TASKS"}, kWin10_17763_x64, true, "TASKS"},
        {"nothing: base.NT plus architecture", {"Other"}, kWin10_17763_x64, false, "TASKS.NTAMD64"},
    };
    ScratchFolder folder("scan");
    for (const Row& row : rows) {
        std::string path = inffixture::WriteInf(folder, "s.inf", Sections(row.sections));
        FakeInfPlatform platform(row.windows.major, row.windows.minor, row.windows.build, row.windows.arch);
        CInf inf;
        ASSERT_TRUE(inf.Initialize(path.c_str(), FALSE)) << row.name;
        char szOut[INF_NAME_SIZE] = "";
        EXPECT_EQ(row.found, inf.FindDecoratedSection("TASKS", szOut) != FALSE) << row.name;
        EXPECT_STREQ(row.result, szOut) << row.name;
    }
}

// Starts from the full decoration chosen by Initialize and shortens it at the last dot until a
// section with lines is found, then tries .NT and finally the bare tag.
TEST(InfDecoration, DeviceTagIsCutBackToASectionWithLines)
{
    // From Install.NTAMD64.10.0...16299 the cuts remove ".16299", then two single dots, then ".0"
    // and ".10", which makes five before Install.NTAMD64 is reached. Unlike the scan above, an
    // empty section does not end this search; if nothing is found the tag is back to "Install".
    struct Row {
        const char* name;
        std::vector<std::string> sections;
        bool found;
        const char* result;
    } rows[] = {
        {"full decoration", {"Install.NTamd64.10.0...16299", "Install.NTamd64"}, true, "Install.NTamd64.10.0...16299"},
        {"five cuts", {"Install.NTamd64", "Install.NT"}, true, "Install.NTAMD64"},
        {".NT after the cuts", {"Install.NT", "Install"}, true, "Install.NT"},
        {"the tag itself", {"Install"}, true, "Install"},
        {"an empty section does not count", {"-Install.NTamd64"}, false, "Install"},
    };
    ScratchFolder folder("tag");
    for (const Row& row : rows) {
        // The models section for 16299 is there only to fix the decoration; the row's own sections
        // are the ones searched for the tag.
        std::string path = inffixture::WriteInf(
            folder, "t.inf",
            "[Manufacturer]\nMfg = Models, NTamd64.10.0...16299\n" + Sections({"Models.NTamd64.10.0...16299"}) +
                Sections(row.sections));
        FakeInfPlatform platform(10, 0, 17763, "AMD64");
        CInf inf;
        ASSERT_TRUE(inf.Initialize(path.c_str(), TRUE)) << row.name;
        // Fatal, because with another starting decoration the number of cuts would differ and the
        // rows would prove nothing.
        ASSERT_STREQ(".NTAMD64.10.0...16299", inf.GetDecorationTag()) << row.name;
        char szTag[INF_NAME_SIZE] = "Install";
        EXPECT_EQ(row.found, inf.SetupForDeviceTagDecoration(szTag) != FALSE) << row.name;
        // Case is ignored because the tag carries the platform's NTAMD64 while the rows spell
        // NTamd64.
        EXPECT_STRCASEEQ(row.result, szTag) << row.name;
    }
}

TEST(InfDecoration, HardwareIDTakesTheLongestMatchingModelID)
{
    ScratchFolder folder("hwid");
    // Long and Later have the same ID, so they test a tie; Same differs in its device number and
    // must not match any ID asked for below.
    std::string path = inffixture::WriteInf(
        folder, "h.inf",
        "[Manufacturer]\nMfg = Models, NTamd64\n"
        "[Models.NTamd64]\n"
        "Short = InstShort, hdaudio\\func_01&ven_7e2d\n"
        "Long = InstLong, HDAUDIO\\FUNC_01&VEN_7E2D&DEV_0001\n"
        "Same = InstSame, HDAUDIO\\FUNC_01&VEN_7E2D&DEV_0002\n"
        "Later = InstLater, HDAUDIO\\FUNC_01&VEN_7E2D&DEV_0001\n" +
            Sections({"InstShort.NTamd64", "InstLong.NTamd64", "InstLater.NTamd64"}));
    FakeInfPlatform platform(6, 1, 7601, "AMD64");
    CInf inf;
    ASSERT_TRUE(inf.Initialize(path.c_str(), TRUE));
    char szSection[INF_NAME_SIZE] = "";
    // Model IDs match as the beginning of the asked ID. Both Short and Long fit and Long wins by
    // length; Later fits equally well, but the earlier line is kept.
    ASSERT_TRUE(inf.SetupForHardwareID("HDAUDIO\\FUNC_01&VEN_7E2D&DEV_0001&SUBSYS_00000000", szSection));
    EXPECT_STREQ("InstLong.NTAMD64", szSection);
    // No model names DEV_0003, so only the shorter ID fits. Its letter case differs from the asked
    // ID's neighbours in the section, and case does not matter for the match.
    ASSERT_TRUE(inf.SetupForHardwareID("hdaudio\\func_01&ven_7e2d&dev_0003", szSection));
    EXPECT_STREQ("InstShort.NTAMD64", szSection);
    // No model ID begins this one, so the answer is FALSE.
    EXPECT_FALSE(inf.SetupForHardwareID("USB\\VID_7E2D", szSection));
}

// The real platform: a listed build just below the running one is chosen on Windows 10, the one
// just above never; without Windows 10's version (a program without the compatibility manifest
// sees 6.2, raised to 6.4) the platform section is chosen.
TEST(InfDecoration, RealPlatformChoosesByTheRunningBuild)
{
    DWORD dwMajor = 0, dwMinor = 0, dwBuild = 0;
    char szArch[INF_NAME_SIZE] = "";
    // Asks the real platform directly, so the expected names rest on the same version that the
    // choice below uses.
    ASSERT_TRUE(GetRealInfPlatform().pfnGetVersion(&dwMajor, &dwMinor, &dwBuild));
    ASSERT_TRUE(QueryNativeArchitecture(szArch));
    // The build below is computed in unsigned arithmetic; this keeps it at 1 or more and stops it
    // from wrapping round.
    ASSERT_GT(dwBuild, 1u);
    std::string arch(szArch);
    std::string version = std::to_string(dwMajor) + "." + std::to_string(dwMinor) + "...";
    // On 10.0 build 19045 with AMD64 this gives NTAMD64.10.0...19044, and the next line
    // NTAMD64.10.0...19046.
    std::string below = "NT" + arch + "." + version + std::to_string(dwBuild - 1);
    std::string above = "NT" + arch + "." + version + std::to_string(dwBuild + 1);
    ScratchFolder folder("real");
    std::string path = inffixture::WriteInf(
        folder, "r.inf",
        "[Manufacturer]\nMfg = Models, NT" + arch + ", " + below + ", " + above + "\n" +
            Sections({"Models.NT" + arch, "Models." + below, "Models." + above}));
    // No FakeInfPlatform is set up in this test, so Initialize sees the Windows it runs on.
    CInf inf;
    ASSERT_TRUE(inf.Initialize(path.c_str(), TRUE));
    // Below major 10 neither listed build may be chosen, although one of them is lower than the
    // running build.
    if (dwMajor >= 10) {
        EXPECT_EQ("Models." + below, std::string(inf.GetInstallSectionTag()));
        EXPECT_EQ("." + below, std::string(inf.GetDecorationTag()));
    } else {
        EXPECT_EQ("Models.NT" + arch, std::string(inf.GetInstallSectionTag()));
    }
}

// A listed build of 17134: chosen on Windows 10 from that build on (the default prefix), not below
// it (the prefix of build 16299); without Windows 10's version the platform section.
TEST(InfDecoration, RealPlatformAgainstAListedBuild)
{
    DWORD dwMajor = 0, dwMinor = 0, dwBuild = 0;
    char szArch[INF_NAME_SIZE] = "";
    ASSERT_TRUE(GetRealInfPlatform().pfnGetVersion(&dwMajor, &dwMinor, &dwBuild));
    ASSERT_TRUE(QueryNativeArchitecture(szArch));
    std::string arch(szArch);
    // A fixed build instead of one derived from the running system, so the expected section
    // depends on the machine.
    std::string listed = "NT" + arch + ".10.0...17134";
    ScratchFolder folder("real");
    std::string path = inffixture::WriteInf(
        folder, "r.inf",
        "[Manufacturer]\nMfg = Models, NT" + arch + ", " + listed + "\n" +
            Sections({"Models.NT" + arch, "Models." + listed}));
    CInf inf;
    ASSERT_TRUE(inf.Initialize(path.c_str(), TRUE));
    // The listed name is for 10.0, so all three parts must fit. Build 17134 itself qualifies;
    // 16299 does not and falls to the architecture's section, as does a reported version of 6.x.
    if (dwMajor == 10 && dwMinor == 0 && dwBuild >= 17134) {
        EXPECT_EQ("Models." + listed, std::string(inf.GetInstallSectionTag())) << dwBuild;
    } else {
        // The version is added to the message because the expected branch cannot be told from the
        // test's text alone.
        EXPECT_EQ("Models.NT" + arch, std::string(inf.GetInstallSectionTag())) << dwMajor << "." << dwBuild;
    }
}
