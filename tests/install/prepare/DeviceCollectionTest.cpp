// The device-list collection: which of the package's devices are present (containment both ways,
// the longer ID winning), their status, the version rules, the pre-install continuation, the
// duplicates and the hand-over bit. Present devices come from the device fixture, with drivers
// whose HKR lines write "DriverVersion" and "ProviderName".
#include "tests/install/engine/EngineFixture.h"

#include "foundation/setup/RetValBits.h"
#include "install/engine/InstallAppServices.h"
#include "testbed/AdminOnlyStandIn.h"
#include "testbed/DeviceFixture.h"
#include "testbed/FakeProcessBitness.h"
#include "testbed/RunLog.h"
#include "testbed/SharedStateLock.h"
#include "testbed/TestPrograms.h"
#include "tests/install/engine/SwitchReaderDouble.h"
#include "tests/install/package/PackageTree.h"

#include <gtest/gtest.h>

namespace {

using installtest::DriverInfText;
using installtest::EngineFixture;
using installtest::ModelLine;
using installtest::PutFile;
using installtest::Upper;

// A present device: its hardware IDs ("@" stands for the test's own device tag), and the driver
// installed on it (no driver when the version is empty).
struct PresentDevice {
    // The first ID is the one the driver is installed on, so the most specific ID goes first.
    std::vector<std::string> ids;
    std::string version;
    std::string provider = "Telvoric";
    std::string manufacturer; // replaces the INF's when given
};

// A package INF: its folder below the package root, class, version and hardware IDs.
struct PackageInf {
    std::string file;
    std::string className;
    std::string version;
    std::vector<std::string> ids;
};

// The sp pointer refers to the parameters inside the Collection that ran, so an Outcome may be
// read only while that Collection lives.
struct Outcome {
    BOOL bResult = FALSE;
    std::vector<std::string> devices; // "<ID with @>|<status>"
    SETUP_PARMS* sp = nullptr;
};

// The tag becomes part of hardware IDs, so a character such as "\" or "&", which would split an
// ID, turns into "_". Upper case lets the case-sensitive search in WithoutTag find it again in
// upper-case IDs.
std::string Tag()
{
    std::string tag = Upper(testbed::UniqueName("C"));
    for (char& c : tag)
        if (!isalnum((unsigned char)c))
            c = '_';
    return tag;
}

std::string WithTag(const std::string& text, const std::string& tag)
{
    std::string out = text;
    // The search goes on behind the inserted tag, so inserted text is not scanned again. With the
    // tag "C1", "DEV_@&REV_1" becomes "DEV_C1&REV_1".
    for (size_t pos = out.find('@'); pos != std::string::npos; pos = out.find('@', pos + tag.size()))
        out.replace(pos, 1, tag);
    return out;
}

// Reverses WithTag, so expected rows can be written with "@" although each Collection makes its
// own tag. The search resumes one character on, just behind the "@" put in.
std::string WithoutTag(const std::string& text, const std::string& tag)
{
    std::string out = text;
    for (size_t pos = out.find(tag); pos != std::string::npos; pos = out.find(tag, pos + 1))
        out.replace(pos, tag.size(), "@");
    return out;
}

// Makes the devices and the package, then runs the collection on the engine's parameters as the
// caller set them; the package root is the setup folder, its sub-folders the locations.
class Collection {
public:
    Collection() : m_tag(Tag()) {}

    // Returns nothing and fills "out" because the ASSERT macros can only be used in a function
    // returning void. The order matters: devices and their drivers first, then the package, then
    // the folder search, and the collection last, which reads all of them.
    void Run(const std::vector<PresentDevice>& present, const std::vector<PackageInf>& infs, Outcome& out)
    {
        for (const PresentDevice& device : present) {
            std::vector<std::string> ids;
            for (const std::string& id : device.ids)
                ids.push_back(WithTag(id, m_tag));
            const std::string instance = m_devices.Add(ids);
            ASSERT_FALSE(instance.empty());
            // Without a version the device stays without a driver, which the rows expect to be
            // judged a new install (status 4).
            if (!device.version.empty()) {
                const std::string inf = testbed::WriteDriverInf(
                    m_drivers / (testbed::UniqueName("drv") + ".inf"), {ids[0]},
                    {{"DriverVersion", device.version}, {"ProviderName", device.provider}});
                ASSERT_TRUE(testbed::InstallDriver(ids[0], inf));
            }
            // Set after the driver, because installing one writes the manufacturer from its INF
            // and would overwrite an earlier value.
            if (!device.manufacturer.empty())
                ASSERT_TRUE(testbed::DeviceFixture::SetTextProperty(instance, SPDRP_MFG, device.manufacturer));
        }
        for (const PackageInf& inf : infs) {
            std::vector<ModelLine> models;
            // The size is taken before the new entry is added, so the models are named Dev0, Dev1
            // and so on.
            for (const std::string& id : inf.ids)
                models.push_back({"Dev" + std::to_string(models.size()), WithTag(id, m_tag)});
            PutFile(m_package.Path(), inf.file, DriverInfText(inf.className, "06/01/2020," + inf.version, models));
        }
        lstrcpyA(engine.sp.szSetupSrcDir, (m_package.Path() + "\\").c_str());
        // Added with |= so that mode bits the caller set before Run, such as MUP_MODE, stay in
        // force.
        engine.sp.dwMode |= INSTALL_MODE;
        // The same name for both bitnesses, so a test needs to place only one "Setup.exe" beside
        // an INF, whichever the engine looks for.
        engine.sp.FileCfgParms.csSetup32FileName = "Setup.exe";
        engine.sp.FileCfgParms.csSetup64FileName = "Setup.exe";
        CStringList cslRoots;
        CStringList cslFolders;
        CStringList cslVerified;
        cslRoots.AddTail((m_package.Path() + "\\").c_str());
        // The locations come from the engine's own search: this call lists candidate folders below
        // the root, and the next one keeps those that pass its check. A package the search misses
        // would therefore show up as a missing device.
        engine.install.GetPossibleInstallPaths(cslRoots, &cslFolders);
        engine.install.ValidateInstallPaths(cslFolders, &cslVerified);
        for (POSITION pos = cslVerified.GetHeadPosition(); pos != NULL;) {
            _INSTALL_PATH_DATA location;
            location.csPath = cslVerified.GetNext(pos);
            location.csFile = INSTALL_PATH_NO_FILE;
            engine.install.m_kInstallPathList.AddTail(location);
        }
        out.bResult = engine.install.CollectInstallDeviceInfo(
            &engine.install.m_kInstallPathList, &engine.sp, &engine.install.m_kDeviceDataList,
            &engine.install.m_kAllPosDeviceDataList, &engine.install.m_kEnumINFDeviceDataList, "");
        // The devices are written down in list order, and the rows are compared as joined text, so
        // the order counts too. GetNext moves pos on, which is why the loop has no step of its
        // own.
        for (POSITION pos = engine.install.m_kDeviceDataList.GetHeadPosition(); pos != NULL;) {
            const _DEVICE_DATA& d = engine.install.m_kDeviceDataList.GetNext(pos);
            out.devices.push_back(WithoutTag(d.csBusTypeAndDeviceID.GetString(), m_tag) + "|" + std::to_string(d.SetupStatus));
        }
        out.sp = &engine.sp;
    }
    std::string PackagePath() const { return m_package.Path(); }
    const std::string& DeviceTag() const { return m_tag; }

    EngineFixture engine;

private:
    // Declared before the devices, so it is taken before they are made and released only after
    // they are gone. Tests that share the HD Audio devices thus do not see each other's.
    testbed::SharedStateLock m_hdAudioLock{"TlvrHDAudioDevices"};
    std::string m_tag;
    testbed::DeviceFixture m_devices;
    testbed::ScratchFolder m_package{"collect"};
    testbed::ScratchFolder m_drivers{"collectdrv"};
};

// Each of the three IDs begins with the one before it, so P is contained in PS and PS in PSR,
// which is what the containment rows need. They are built from each other at start-up and have to
// stay in this order.
const std::string P = "HDAUDIO\\FUNC_01&VEN_7E2D&DEV_@";
const std::string PS = P + "&SUBSYS_7E2D0001";
const std::string PSR = PS + "&REV_1001";

// One run: the devices present, the package, the config and mode bits added before the run, and
// the expected result, devices and return value.
struct CollectRow {
    const char* pszName;
    std::vector<PresentDevice> present;
    std::vector<PackageInf> infs;
    ULONGLONG ullConfig;
    DWORD dwMode;
    BOOL bResult;
    std::vector<std::string> devices;
    DWORD nRetVal;
};

TEST(DeviceCollection, PresentDevicesAreMatchedAndJudged)
{
    const std::vector<CollectRow> rows = {
        {"a package ID inside the present one", {{{PSR, PS, P}}}, {{"D\\a.inf", "MEDIA", "1.0.0.0", {P}}}, 0, 0, TRUE,
         {P + "|4"}, 0},
        {"the present ID inside the package's", {{{P}}}, {{"D\\a.inf", "MEDIA", "1.0.0.0", {PS}}}, 0, 0, TRUE, {PS + "|4"}, 0},
        {"the longer ID wins, shorter listed first", {{{PSR, PS, P}}}, {{"D\\a.inf", "MEDIA", "1.0.0.0", {P, PS}}}, 0, 0,
         TRUE, {PS + "|4"}, 0},
        {"the longer ID wins, longer listed first", {{{PSR, PS, P}}}, {{"D\\a.inf", "MEDIA", "1.0.0.0", {PS, P}}}, 0, 0,
         TRUE, {PS + "|4"}, 0},
        {"a maker's driver: upgrade", {{{PS}, "6.0.2.100"}}, {{"D\\a.inf", "MEDIA", "6.0.2.101", {P}}}, 0, 0, TRUE,
         {P + "|1"}, 0},
        {"manufacturer Microsoft: new install", {{{PS}, "6.0.2.100", "Telvoric", "Microsoft"}},
         {{"D\\a.inf", "MEDIA", "6.0.2.101", {P}}}, 0, 0, TRUE, {P + "|4"}, 0},
        {"an older package refused", {{{PS}, "6.0.2.101"}}, {{"D\\a.inf", "MEDIA", "6.0.2.100", {P}}}, CFG_DDG, 0, FALSE,
         {}, RETVAL_DOWNGRADE_REFUSED},
        {"four-digit builds: 6.0.1.8855 to 6.0.2.100 is an upgrade", {{{PS}, "6.0.1.8855"}},
         {{"D\\a.inf", "MEDIA", "6.0.2.100", {P}}}, CFG_DDG, 0, TRUE, {P + "|1"}, 0},
        {"update package: the same version refused", {{{PS}, "6.0.2.100"}}, {{"D\\a.inf", "MEDIA", "6.0.2.100", {P}}},
         CFG_DDG, MUP_MODE, FALSE, {}, RETVAL_MUP_DOWNGRADE_REFUSED},
        {"the same version refused", {{{PS}, "6.0.2.100"}}, {{"D\\a.inf", "MEDIA", "6.0.2.100", {P}}}, CFG_DSVI, 0, FALSE,
         {}, RETVAL_NOT_NEWER},
        {"Microsoft's driver is never a refused downgrade", {{{PS}, "6.0.2.101", "Microsoft"}},
         {{"D\\a.inf", "MEDIA", "6.0.2.100", {P}}}, CFG_DDG | CFG_DSVI, 0, TRUE, {P + "|1"}, 0},
        {"no device present", {}, {{"D\\a.inf", "MEDIA", "1.0.0.0", {P}}}, 0, 0, FALSE, {}, RETVAL_NO_DEVICE},
        {"no device present, update package", {}, {{"D\\a.inf", "MEDIA", "1.0.0.0", {P}}}, 0, MUP_MODE, FALSE, {},
         RETVAL_MUP_NO_DEVICE},
        {"one device in two INF files", {{{PS}}},
         {{"D\\a.inf", "MEDIA", "1.0.0.0", {P}}, {"E\\b.inf", "MEDIA", "1.0.0.0", {P}}}, 0, 0, TRUE, {P + "|4"}, 0},
        {"an empty ID matches nothing", {{{PS}}}, {{"D\\a.inf", "MEDIA", "1.0.0.0", {"\" \""}}}, 0, 0, FALSE, {},
         RETVAL_NO_DEVICE},
    };
    testbed::FakeProcessBitness bitness(false);
    for (const CollectRow& row : rows) {
        // A fresh Collection for each row brings a new tag, empty lists and clean parameters, so
        // nothing found in one row can match in the next.
        Collection collection;
        collection.engine.sp.dwSetupConfig |= row.ullConfig;
        collection.engine.sp.dwMode |= row.dwMode;
        // The row for an equal version starts with a restart already noted. The comparison below
        // is exact, so the refusal has to end in RETVAL_NOT_NEWER whatever value stood there
        // before.
        collection.engine.sp.nRetVal = row.nRetVal == RETVAL_NOT_NEWER ? RETVAL_REBOOT_REQUIRED : 0;
        Outcome out;
        collection.Run(row.present, row.infs, out);
        EXPECT_EQ(row.bResult, out.bResult) << row.pszName;
        EXPECT_EQ(installtest::Join(row.devices), installtest::Join(out.devices)) << row.pszName;
        EXPECT_EQ(row.nRetVal, out.sp->nRetVal) << row.pszName;
    }
}

TEST(DeviceCollection, ARefusedDowngradeNamesBothVersionsAndInstallsNothing)
{
    testbed::FakeProcessBitness bitness(false);
    Collection collection;
    collection.engine.sp.dwSetupConfig |= CFG_DDG;
    Outcome out;
    collection.Run({{{PS}, "6.0.2.101"}}, {{"D\\a.inf", "MEDIA", "6.0.2.100", {P}}}, out);
    EXPECT_FALSE(out.bResult);
    EXPECT_TRUE(out.devices.empty());
    const std::string notice = out.sp->csDowngradeNotice.GetString();
    EXPECT_NE(std::string::npos, notice.find("Driver downgrade not allowed."));
    EXPECT_NE(std::string::npos, notice.find("Current driver version 6.0.2.101."));
    EXPECT_NE(std::string::npos, notice.find("Attempted to install driver version 6.0.2.100."));
    // The device list is empty after a refusal, but that must not be reported as a missing device
    // as well.
    EXPECT_EQ(0u, out.sp->nRetVal & RETVAL_NO_DEVICE);
}

TEST(DeviceCollection, AnOldHDAudioDriverTakesANewMajorVersionThroughUBI)
{
    testbed::FakeProcessBitness bitness(false);
    struct Row {
        const char* pszName;
        const char* pszCurrent;
        const char* pszPackage;
        bool bUBI;
    };
    // The second and third rows each change one side of the first, so neither an old driver nor a
    // new package alone sets CFG_UBI. Where it is set, the switch is also appended to the command
    // line.
    const Row rows[] = {
        {"major 4 to major 8", "4.0.0.1", "8.0.0.1", true},
        {"major 5 to major 8", "5.0.0.1", "8.0.0.1", false},
        {"major 4 to major 7", "4.0.0.1", "7.0.0.1", false},
    };
    for (const Row& row : rows) {
        Collection collection;
        collection.engine.sp.csCmdLine = "-S";
        Outcome out;
        collection.Run({{{PS}, row.pszCurrent}}, {{"D\\a.inf", "MEDIA", row.pszPackage, {P}}}, out);
        EXPECT_TRUE(out.bResult) << row.pszName;
        EXPECT_EQ(row.bUBI, (out.sp->dwSetupConfig & CFG_UBI) != 0) << row.pszName;
        EXPECT_STREQ(row.bUBI ? "-S -UBI" : "-S", out.sp->csCmdLine.GetString()) << row.pszName;
    }
}

TEST(DeviceCollection, APreInstallWithoutDeviceTakesEveryPossibleDeviceAndContinues)
{
    testbed::FakeProcessBitness bitness(false);
    struct Row {
        const char* pszName;
        DWORD ePreInstallMode;
        const char* pszCmdLine;
        const char* pszExpected;
    };
    // The continuation switch takes the place of "PRE" and keeps what surrounds it: the "-" or "/"
    // and the value, so "-PRE=force,3" becomes "-PRE_CONT_FLAG=force,3". "-PREINSTALLX" only
    // starts with the same letters and must stay. Without a switch one is appended, and one
    // already there is not doubled.
    const Row rows[] = {
        {"\"-PRE\" with its value", PREINSTALL_FORCED, "-S -PRE=force,3 -PREINSTALLX", "-S -PRE_CONT_FLAG=force,3 -PREINSTALLX"},
        {"\"/PRE\"", PREINSTALL_NORMAL, "/S /PRE", "/S /PRE_CONT_FLAG"},
        {"no switch on the line", PREINSTALL_NORMAL, "-S", "-S -PRE_CONT_FLAG"},
        {"the continuation already on the line", PREINSTALL_NORMAL_CONTINUED, "-S -PRE_CONT_FLAG", "-S -PRE_CONT_FLAG"},
    };
    for (const Row& row : rows) {
        Collection collection;
        collection.engine.sp.ePreInstallMode = row.ePreInstallMode;
        collection.engine.sp.csCmdLine = row.pszCmdLine;
        Outcome out;
        collection.Run({}, {{"D\\a.inf", "MEDIA", "1.0.0.0", {P, PS}}}, out);
        EXPECT_TRUE(out.bResult) << row.pszName;
        // Both IDs are expected although P is contained in PS: with no present device to match,
        // the longer ID does not push out the shorter one. Status 3 marks such possible devices.
        EXPECT_EQ(installtest::Join({P + "|3", PS + "|3"}), installtest::Join(out.devices)) << row.pszName;
        EXPECT_STREQ(row.pszExpected, out.sp->csCmdLine.GetString()) << row.pszName;
        EXPECT_EQ(0u, out.sp->nRetVal) << row.pszName;
    }
}

TEST(DeviceCollection, AnUnpluggedDeviceThatAnOEMINFListsIsAnUpgrade)
{
    testbed::FakeProcessBitness bitness(false);
    // The Windows INF folder is shared by the whole machine, so the lock is held while this test
    // has a file of its own in it.
    testbed::SharedStateLock infFolder("InfFolder");
    Collection collection;
    // The tag in the file name keeps it apart from real OEM files. The Collection must exist
    // first, because its tag is needed both here and in the ID inside the file.
    const std::string oem = testbed::WindowsFolder() + "\\INF\\OEM" + collection.DeviceTag() + ".INF";
    testbed::WriteTextFile(oem, DriverInfText("MEDIA", "06/01/2020,1.0.0.0", {{"Old", WithTag(PS, collection.DeviceTag())}}));
    collection.engine.sp.ePreInstallMode = PREINSTALL_NORMAL;
    Outcome out;
    collection.Run({}, {{"D\\a.inf", "MEDIA", "1.0.0.0", {P}}}, out);
    DeleteFileA(oem.c_str());
    // The OEM file lists the longer PS and the package the shorter P, so containment counts here
    // too. The match gives status 0 in place of the 3 that a possible device gets without one.
    EXPECT_EQ(installtest::Join({P + "|0"}), installtest::Join(out.devices));
}

TEST(DeviceCollection, TheHandOverBitFollowsEachDevicesInstaller)
{
    struct Row {
        const char* pszName;
        const char* pszInf;
        const char* pszSetup; // a file beside the INF, or ""
        bool b32On64;
        bool bHandOver;
    };
    // An installer beside the INF leads to a hand-over only from a folder other than the setup
    // folder, as rows one and three show. In the last row the bitness alone is enough, without any
    // installer file.
    const Row rows[] = {
        {"another folder with its own installer", "Sub\\a.inf", "Sub\\Setup.exe", false, true},
        {"another folder without an installer", "Sub\\a.inf", "", false, false},
        {"the setup folder itself", "a.inf", "Setup.exe", false, false},
        {"a 32-bit program on 64-bit Windows", "a.inf", "", true, true},
    };
    for (const Row& row : rows) {
        // Set up before the Collection, so the engine is created and run under the row's bitness.
        testbed::FakeProcessBitness bitness(row.b32On64);
        Collection collection;
        if (row.pszSetup[0] != '\0')
            PutFile(collection.PackagePath(), row.pszSetup, "MZ");
        Outcome out;
        collection.Run({{{PS}}}, {{row.pszInf, "MEDIA", "1.0.0.0", {P}}}, out);
        EXPECT_TRUE(out.bResult) << row.pszName;
        EXPECT_EQ(row.bHandOver, (out.sp->dwMode & INSTALL_INSTALL_PATH_MODE) != 0) << row.pszName;
    }
}

TEST(DeviceCollection, AFoundDeviceEndsThePreInstall)
{
    // A post-restart run of a forced pre-install stays one: its install takes the Run value away.
    struct Row {
        DWORD eMode;
        const char* pszCmdLine;
        DWORD eExpected;
    };
    // The first row loses both the mode and its switch, "-S -PRE=force,2" becoming "-S". The
    // second keeps both unchanged, although the device is found in the same way.
    const Row rows[] = {
        {PREINSTALL_FORCED, "-S -PRE=force,2", PREINSTALL_NONE},
        {PREINSTALL_FORCED_POST_REGRUN, "-S -PREINSTALL_FORCE_POST_REGRUN=force", PREINSTALL_FORCED_POST_REGRUN},
    };
    testbed::FakeProcessBitness bitness(false);
    // A copy by value of the process-wide table; it is written back at the end so that later tests
    // do not get the double.
    const INSTALL_APP_SERVICES_TABLE saved = GetInstallAppServices();
    GetInstallAppServices().pfnTakeOptionalSwitch = installtest::TakeSwitchDouble;
    for (const Row& row : rows) {
        Collection collection;
        collection.engine.sp.ePreInstallMode = row.eMode;
        collection.engine.sp.csCmdLine = row.pszCmdLine;
        Outcome out;
        collection.Run({{{PS}}}, {{"D\\a.inf", "MEDIA", "1.0.0.0", {P}}}, out);
        EXPECT_TRUE(out.bResult) << row.pszCmdLine;
        EXPECT_EQ(installtest::Join({P + "|4"}), installtest::Join(out.devices)) << row.pszCmdLine;
        EXPECT_EQ(row.eExpected, out.sp->ePreInstallMode) << row.pszCmdLine;
        EXPECT_STREQ(row.eMode == PREINSTALL_FORCED ? "-S" : row.pszCmdLine, out.sp->csCmdLine.GetString());
    }
    GetInstallAppServices() = saved;
}

TEST(DeviceCollection, TheAC97FilterLeavesOutTheOtherModemFamilysPackage)
{
    testbed::FakeProcessBitness bitness(false);
    SYSTEM_INFO info{};
    GetNativeSystemInfo(&info);
    const char* pszLibrary = info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64 ? "YORDLL64.DLL" : "YORDLL.DLL";
    Collection collection;
    testbed::AdminOnlyStandIn adminOnly(collection.PackagePath());
    // The stand-in library answers 1 for "DEV_1001" and 2 for "DEV_1002".
    ASSERT_TRUE(CopyFileA(testbed::TestProgramPath("StandInYORDLL.dll").c_str(),
                          (collection.PackagePath() + "\\" + pszLibrary).c_str(), FALSE));
    collection.engine.sp.csXJMInstallPathAC97 = "\\XJM97\\";
    collection.engine.sp.csZPMInstallPathAC97 = "\\ZPM97\\";
    const std::string one = "PCI\\VEN_7E2D&DEV_1001&SUBSYS_@";
    const std::string two = "PCI\\VEN_7E2D&DEV_1002&SUBSYS_@";
    Outcome out;
    collection.Run({{{one}}, {{two}}},
                   {{"XJM97\\a.inf", "MODEM", "1.0.0.0", {one, two}}, {"ZPM97\\b.inf", "MODEM", "1.0.0.0", {one, two}}}, out);
    // Device two comes first although it was added second: the result follows the package folders,
    // and XJM97 keeps only two, while ZPM97 keeps only one. Without the filter each INF would
    // match both devices. An ASSERT, because the GetNext calls below need two entries.
    ASSERT_EQ(installtest::Join({two + "|4", one + "|4"}), installtest::Join(out.devices));
    POSITION pos = collection.engine.install.m_kDeviceDataList.GetHeadPosition();
    EXPECT_EQ(Upper(collection.PackagePath() + "\\XJM97"),
              Upper(collection.engine.install.m_kDeviceDataList.GetNext(pos).csInstallPath.GetString()));
    EXPECT_EQ(Upper(collection.PackagePath() + "\\ZPM97"),
              Upper(collection.engine.install.m_kDeviceDataList.GetNext(pos).csInstallPath.GetString()));
}

TEST(DeviceCollection, WithoutARegisteredPromptThePromptCountsAsClosed)
{
    testbed::FakeProcessBitness bitness(false);
    const INSTALL_APP_SERVICES_TABLE saved = GetInstallAppServices();
    GetInstallAppServices().pfnShowPlugInPrompt = NULL;
    testbed::ScopedRunLog log;
    // Called directly, without a collection: with no function in the table the answer has to be
    // IDCANCEL, as if the user had closed the prompt, and the log has to say why.
    EXPECT_EQ(IDCANCEL, ShowPlugInPrompt(NULL, NULL));
    EXPECT_TRUE(log.Contains("no plug-in prompt is registered: counted as closed by the user"));
    GetInstallAppServices() = saved;
}

// The prompt double: makes the device appear and answers IDOK, or closes.
struct PromptDouble {
    // The services table holds a plain function pointer, which cannot carry an object, so what
    // Show needs and records is kept in static members.
    static INT_PTR Show(SETUP_PARMS*, DEVICE_DATA_LIST* pCandidates)
    {
        ++s_nShown;
        s_nCandidates = (int)pCandidates->GetCount();
        if (s_pDevices == nullptr)
            return IDCANCEL;
        // The device is added while the prompt is still open, so the collection that follows IDOK
        // can find it.
        s_pDevices->Add({s_id});
        return IDOK;
    }
    static int s_nShown;
    static int s_nCandidates;
    // Not owned: points to a fixture of the running test, or is null to make Show answer IDCANCEL.
    static testbed::DeviceFixture* s_pDevices;
    static std::string s_id;
};
int PromptDouble::s_nShown = 0;
int PromptDouble::s_nCandidates = 0;
testbed::DeviceFixture* PromptDouble::s_pDevices = nullptr;
std::string PromptDouble::s_id;

TEST(DeviceCollection, ThePlugInPromptCollectsAgainAfterADeviceAppears)
{
    testbed::FakeProcessBitness bitness(false);
    const INSTALL_APP_SERVICES_TABLE saved = GetInstallAppServices();
    GetInstallAppServices().pfnShowPlugInPrompt = PromptDouble::Show;
    for (bool bPlugIn : {true, false}) {
        Collection collection;
        testbed::DeviceFixture late;
        // The statics outlive each pass, so the count, the fixture pointer and the ID are set
        // anew; the pointer would otherwise refer to the fixture of the pass before.
        PromptDouble::s_nShown = 0;
        PromptDouble::s_pDevices = bPlugIn ? &late : nullptr;
        PromptDouble::s_id = WithTag(PS, collection.DeviceTag());
        // With this bit set, finding no device leads to the prompt; the "no device present" row
        // above runs without it and goes straight to RETVAL_NO_DEVICE.
        collection.engine.sp.dwSetupConfig |= DETECT_USB;
        Outcome out;
        collection.Run({}, {{"D\\a.inf", "MEDIA", "1.0.0.0", {P}}}, out);
        // Exactly one prompt in both passes: the second collection finds the device and does not
        // ask again, and a closed prompt is not repeated.
        EXPECT_EQ(1, PromptDouble::s_nShown);
        EXPECT_EQ(1, PromptDouble::s_nCandidates);
        EXPECT_EQ(bPlugIn ? TRUE : FALSE, out.bResult);
        EXPECT_EQ(bPlugIn ? installtest::Join({P + "|4"}) : std::string(), installtest::Join(out.devices));
        // The first collection found nothing, but once the device has appeared no trace of that
        // may be left in the return value.
        EXPECT_EQ(bPlugIn ? 0u : RETVAL_NO_DEVICE, out.sp->nRetVal);
    }
    GetInstallAppServices() = saved;
}

} // namespace
