// Driver packages through the stand-in driver-install framework library and its store. The run
// gives these tests "difxapi=n" and runs them in one process (they replace the system folder's
// library and share the store); without it they skip themselves.
#include "device/difx/CDIFxInstall.h"
#include "device/difx/CDIFxUninstall.h"
#include "device/difx/DifxApi.h"

#include "device/AbortRequest.h"
#include "device/devnode/CDevNode.h"
#include "foundation/registry/RegistryViews.h"
#include "testbed/DeviceFixture.h"
#include "testbed/DifxStandIn.h"
#include "testbed/FakeClock.h"
#include "testbed/FakeDeviceApi.h"
#include "testbed/ProgramFilesStandIn.h"
#include "testbed/RawRegistry.h"
#include "testbed/RunLog.h"
#include "testbed/TestBed.h"
#include "testbed/TestPrograms.h"

#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <string>
#include <vector>

using testbed::DifxStandIn;

namespace {

// GTEST_SKIP returns from the enclosing function, so the macro belongs directly in a test body,
// ahead of anything that touches the library or the store. It ends in an open if statement: the
// caller's semicolon closes it, and an else written after it would bind to that if.
#define REQUIRE_STAND_IN()                                                                      \
    if (!DifxStandIn::Available())                                                              \
    GTEST_SKIP() << "needs WINEDLLOVERRIDES with difxapi=n (the registered DIFx run)"

// Keeps the letters and digits of a unique name and upper-cases them, so a name like "DX_1a" would
// become "DX1A". That leaves nothing in the tag that could be read as a separator inside a
// hardware ID. The casts to unsigned char are needed because isalnum and toupper are undefined for
// negative char values.
std::string Tag()
{
    std::string tag;
    for (char ch : testbed::UniqueName("DX"))
        if (isalnum(static_cast<unsigned char>(ch)))
            tag += static_cast<char>(toupper(static_cast<unsigned char>(ch)));
    return tag;
}

// A package folder with one driver INF for a hardware ID no other test uses.
struct Package {
    // Members are initialised in this order, before the constructor body writes the INF from both
    // the folder and the hardware ID. Each package's INF has the same file name, tlvrtest.inf, but
    // names its own hardware ID. The texts therefore differ, and that is what lets the tests tell
    // packages apart by content.
    testbed::ScratchFolder folder{"pkg"};
    std::string hardwareId = "ROOT\\VEN_7E2D&DEV_" + Tag();
    std::string inf;
    explicit Package(const std::string& driverVersion = "1.0.0.0")
    {
        inf = testbed::WriteDriverInf(folder / "tlvrtest.inf", {hardwareId}, {{"DriverVersion", driverVersion}});
    }
};

std::string Call(const char* pszFunction, DWORD dwFlags, const std::string& inf)
{
    return std::string(pszFunction) + " " + std::to_string(dwFlags) + " " + inf;
}

// The OEM INFs of the INF folder with the same bytes as the INF.
std::vector<std::string> OemCopiesOf(const std::string& infPath)
{
    // The search goes by content because a published name such as oem5.inf says nothing about the
    // INF it came from. The result holds full paths, in the order in which the folder search
    // delivers them.
    std::string wanted;
    testbed::ReadTextFile(infPath, wanted);
    std::string folder = testbed::WindowsFolder() + "\\INF\\";
    std::vector<std::string> copies;
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((folder + "oem*.inf").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE)
        return copies;
    // FindFirstFileA has already delivered the first match, so the body runs once before
    // FindNextFileA is asked.
    do {
        std::string text;
        testbed::ReadTextFile(folder + fd.cFileName, text);
        if (text == wanted)
            copies.push_back(folder + fd.cFileName);
    } while (FindNextFileA(h, &fd));
    FindClose(h);
    return copies;
}

// Moves the system folder's library away for a case that must not find it.
class SystemLibraryAway {
public:
    // Renames the library within its own folder, so the destructor can put it back by a second
    // rename. Replacing an existing target keeps an ".away" file left by an interrupted run from
    // blocking the move. While an object of this class lives, nothing can be copied from
    // SystemLibraryPath().
    SystemLibraryAway()
    {
        MoveFileExA(DifxStandIn::SystemLibraryPath().c_str(), (DifxStandIn::SystemLibraryPath() + ".away").c_str(),
                    MOVEFILE_REPLACE_EXISTING);
    }
    // Restoring in the destructor also covers a test that leaves early through a failed ASSERT.
    // Otherwise later tests would run without the library.
    ~SystemLibraryAway()
    {
        MoveFileExA((DifxStandIn::SystemLibraryPath() + ".away").c_str(), DifxStandIn::SystemLibraryPath().c_str(),
                    MOVEFILE_REPLACE_EXISTING);
    }
};

// Each row asks the installer and the uninstaller for their choice from the same folder. Both
// prefer the system folder's copy. After that the installer tries the configured name and falls
// back to DIFXAPI.DLL, while the uninstaller accepts only DIFXAPI.DLL, which is why the row with
// MYDIFX.DLL in the setup folder expects nothing from it.
TEST(DIFxStandIn, LibraryChoice)
{
    REQUIRE_STAND_IN();
    DifxStandIn standIn;
    struct Row {
        const char* pszName;
        bool bSystemCopy;
        const char* pszConfigured;   // [FileCfg] name
        const char* pszSetupFile;    // a library file put in the setup folder, or NULL
        const char* pszExpectedFile; // the install's choice: "SYSTEM", a setup-folder name, or NULL
        const char* pszUninstallFile;
        bool bOpenFolder;            // the setup folder lies where a user can write
    } rows[] = {
        {"system folder first", true, "MYDIFX.DLL", "MYDIFX.DLL", "SYSTEM", "SYSTEM", false},
        {"setup folder with the configured name", false, "MYDIFX.DLL", "MYDIFX.DLL", "MYDIFX.DLL", nullptr, false},
        {"configured name missing: DIFXAPI.DLL", false, "MISSING.DLL", "DIFXAPI.DLL", "DIFXAPI.DLL", "DIFXAPI.DLL", false},
        {"empty configured name: DIFXAPI.DLL", false, "", "DIFXAPI.DLL", "DIFXAPI.DLL", "DIFXAPI.DLL", false},
        {"a path is refused", false, "..\\MYDIFX.DLL", "MYDIFX.DLL", nullptr, nullptr, false},
        {"a full path is refused", false, "C:\\windows\\system32\\MYDIFX.DLL", "MYDIFX.DLL", nullptr, nullptr, false},  // text, no folder
        {"nothing anywhere", false, "MYDIFX.DLL", nullptr, nullptr, nullptr, false},
        {"a library without the exports", false, "NOEXPORT.DLL", "NOEXPORT.DLL", "NOEXPORT.DLL", nullptr, false},
        // It would run inside this elevated process: only the administrators' folder's copy counts.
        {"a setup folder a user can write", false, "MYDIFX.DLL", "MYDIFX.DLL", nullptr, nullptr, true},
        {"DIFXAPI.DLL in a folder a user can write", false, "", "DIFXAPI.DLL", nullptr, nullptr, true},
    };
    // The package's own folder lies in an administrators-only tree, as the extracted package's does.
    testbed::ScratchFolder programFiles("pf");
    testbed::ScratchProgramFiles adminOnly(programFiles.Path());
    for (const Row& row : rows) {
        testbed::ScratchFolder open("setup");
        const std::string setupPath = row.bOpenFolder ? open.Path() : programFiles / testbed::UniqueName("setup");
        CreateDirectoryA(setupPath.c_str(), nullptr);
        auto setup = [&setupPath](const std::string& name) { return setupPath + "\\" + name; };
        // Any loadable library without the three exports stands for a damaged one.
        std::string source = std::string(row.pszSetupFile ? row.pszSetupFile : "") == "NOEXPORT.DLL"
                                 ? testbed::TestProgramPath("StandInPolicyConfig.dll")
                                 : DifxStandIn::SystemLibraryPath();
        // The copy must be made before the system library is moved away, because for most rows
        // that library is the source.
        if (row.pszSetupFile != nullptr)
            CopyFileA(source.c_str(), setup(row.pszSetupFile).c_str(), FALSE);
        bool bExports = std::string(row.pszConfigured) != "NOEXPORT.DLL";
        // Lives until the end of the row, so the library is back in place when the next row needs
        // it as a copy source. It also stays away during the install and pre-install calls below,
        // which must see the same choice as IsDifxCase.
        std::unique_ptr<SystemLibraryAway> away;
        if (!row.bSystemCopy)
            away.reset(new SystemLibraryAway);
        SETUP_PARMS parms;
        // The setup folder is passed with a trailing backslash. lstrcpynA cuts at the size of the
        // field and ends the text with a zero.
        lstrcpynA(parms.szSetupSrcDir, (setupPath + "\\").c_str(), sizeof parms.szSetupSrcDir);
        parms.FileCfgParms.csEncodedDIFxFileName = row.pszConfigured;

        CDIFxInstall install;
        install.Initialize(&parms);
        char szPath[MAX_PATH] = {};
        BOOL bFound = install.IsDifxCase(szPath);
        std::string expected = row.pszExpectedFile == nullptr ? ""
                               : std::string(row.pszExpectedFile) == "SYSTEM"
                                   ? testbed::SystemFolderName() + "\\DIFXAPI.DLL"
                                   : setup(row.pszExpectedFile);
        EXPECT_EQ(bFound, row.pszExpectedFile != nullptr) << row.pszName;
        // The path is compared only when a library was found; what the buffer holds after a
        // refusal is left open. This matters for the uninstaller below, which gets the same buffer
        // with the installer's path still in it.
        EXPECT_STRCASEEQ(bFound ? szPath : "", expected.c_str()) << row.pszName;

        CDIFxUninstall uninstall(&parms);
        bFound = uninstall.IsDifxCase(szPath);
        expected = row.pszUninstallFile == nullptr ? ""
                   : std::string(row.pszUninstallFile) == "SYSTEM"
                       ? testbed::SystemFolderName() + "\\DIFXAPI.DLL"
                       : setup(row.pszUninstallFile);
        EXPECT_EQ(bFound, row.pszUninstallFile != nullptr) << row.pszName;
        EXPECT_STRCASEEQ(bFound ? szPath : "", expected.c_str()) << row.pszName;

        // An install through the choice reaches the stand-in, or nothing at all.
        Package package;
        size_t nBefore = standIn.Calls().size();
        BOOL bReboot = FALSE;
        DWORD dwResult = install.InstallViaDifxApi(package.inf.c_str(), &bReboot);
        // Being chosen is not enough: the library must also have the exports. For NOEXPORT.DLL,
        // IsDifxCase succeeds and names the file, yet the install returns DIFX_RESULT_UNAVAILABLE
        // and the pre-install FALSE.
        bool bCalled = row.pszExpectedFile != nullptr && bExports;
        EXPECT_EQ(dwResult, bCalled ? 0u : DIFX_RESULT_UNAVAILABLE) << row.pszName;
        EXPECT_EQ(install.PreInstallViaDifxApi(package.inf.c_str(), FALSE), (BOOL)bCalled) << row.pszName;
        // Two calls when the library is usable, one from the install and one from the pre-install
        // just above; none otherwise.
        EXPECT_EQ(standIn.Calls().size(), nBefore + (bCalled ? 2 : 0)) << row.pszName;
    }
}

// Before Vista nothing is loaded and nothing is called (run in a Windows XP prefix).
TEST(DIFxStandIn, BeforeVistaNothingIsTouched)
{
    REQUIRE_STAND_IN();
    // The initialiser fills the structure's size field, without which GetVersionExA fails. Major
    // version 6 is Vista.
    OSVERSIONINFOA version = {sizeof version};
    GetVersionExA(&version);
    if (version.dwMajorVersion >= 6)
        GTEST_SKIP() << "for Windows before Vista";
    DifxStandIn standIn;
    Package package;
    CDIFxInstall install;
    BOOL bReboot = FALSE;
    EXPECT_FALSE(install.IsDifxCase(NULL));
    EXPECT_EQ(install.InstallViaDifxApi(package.inf.c_str(), &bReboot), DIFX_RESULT_UNAVAILABLE);
    EXPECT_EQ(install.InstallViaDifxApi(package.inf.c_str(), package.hardwareId.c_str(), &bReboot),
              DIFX_RESULT_UNAVAILABLE);
    EXPECT_FALSE(install.PreInstallViaDifxApi(package.inf.c_str(), TRUE));
    CDIFxUninstall uninstall;
    EXPECT_FALSE(uninstall.UninstallViaDifxApi(package.inf.c_str(), &bReboot));
    EXPECT_TRUE(standIn.Calls().empty());
}

TEST(DIFxStandIn, DeviceInstallFlagsStatusRebootAndAbort)
{
    REQUIRE_STAND_IN();
    DifxStandIn standIn;
    struct Row {
        const char* pszName;
        bool bDevicePresent;
        const char* pszInstalledVersion; // the device's DriverVersion (the package has 1.0.0.0)
        bool bInStore;
        DWORD dwStatus;
        bool bReboot;
        bool bAbort;
        // Expected.
        DWORD dwFlags;
        DWORD dwResult;
        const char* pszLogLine;
    } rows[] = {
        {"same version, in the store: repair", true, "1.0.0.0", true, 0, false, false, DIFX_REPAIR_FLAGS, 0, nullptr},
        {"same version written otherwise", true, "1.00.0.00", true, 0, false, false, DIFX_REPAIR_FLAGS, 0, nullptr},
        {"same version, not in the store", true, "1.0.0.0", false, 0, false, false, DIFX_INSTALL_FLAGS, 0, nullptr},
        {"other version", true, "2.0.0.0", true, 0, false, false, DIFX_INSTALL_FLAGS, 0, nullptr},
        {"malformed installed version", true, "1.x", true, 0, false, false, DIFX_INSTALL_FLAGS, 0, nullptr},
        {"no device", false, nullptr, true, 0, false, false, DIFX_INSTALL_FLAGS, 0, nullptr},
        {"failing status named", true, "2.0.0.0", false, 0xE0000244, false, false, DIFX_INSTALL_FLAGS, 0xE0000244,
         "FAILED : DriverPackageInstallA call Failed : csErrorCode = ERROR_SIGNATURE_OSATTRIBUTE_MISMATCH"},
        {"restart asked", true, "2.0.0.0", false, 0, true, false, DIFX_INSTALL_FLAGS, 0,
         "[***REBOOT***]: From DriverPackageInstall DifxAPI "},
        {"abort during the install", true, "2.0.0.0", false, 0, false, true, DIFX_INSTALL_FLAGS, DIFX_RESULT_ABORTED,
         nullptr},
    };
    for (const Row& row : rows) {
        // Device tests take the devices' lock before the abort request's, as every test does.
        testbed::DeviceFixture devices;
        testbed::AbortRequestKeyLock lock;
        Package package;
        // Only this package's folder is used, as a place for the INF of the device's earlier
        // driver; its own INF is never installed. The fallback version is there because the row
        // without a device has a null version, which must not reach std::string.
        Package installed(row.pszInstalledVersion ? row.pszInstalledVersion : "1.0.0.0");
        if (row.bDevicePresent) {
            // The device carries the package's ID; its driver comes from an INF of the wanted version.
            ASSERT_FALSE(devices.Add({package.hardwareId}).empty()) << row.pszName;
            // Written for the hardware ID of the package under test, so the device gets this
            // driver first and the install then meets it as the existing version.
            std::string driverInf = testbed::WriteDriverInf(installed.folder / "installed.inf", {package.hardwareId},
                                                            {{"DriverVersion", row.pszInstalledVersion}});
            ASSERT_TRUE(testbed::InstallDriver(package.hardwareId, driverInf)) << row.pszName;
        }
        if (row.bInStore) {
            CDIFxInstall preinstall;
            ASSERT_TRUE(preinstall.PreInstallViaDifxApi(package.inf.c_str(), FALSE)) << row.pszName;
        }
        standIn.SetStatus(row.dwStatus);
        standIn.SetReboot(row.bReboot);
        standIn.SetAbortDuringInstall(row.bAbort);
        testbed::ScopedRunLog log;
        CDIFxInstall install;
        size_t nBefore = standIn.Calls().size();
        BOOL bReboot = FALSE;
        EXPECT_EQ(install.InstallViaDifxApi(package.inf.c_str(), package.hardwareId.c_str(), &bReboot), row.dwResult)
            << row.pszName;
        std::vector<std::string> calls = standIn.Calls();
        ASSERT_EQ(calls.size(), nBefore + 1) << row.pszName;
        EXPECT_EQ(calls.back(), Call("DriverPackageInstallA", row.dwFlags, package.inf)) << row.pszName;
        EXPECT_EQ(bReboot, (BOOL)row.bReboot) << row.pszName;
        if (row.pszLogLine != nullptr) {
            EXPECT_TRUE(log.Contains(row.pszLogLine)) << row.pszName;
        }
        // A successful install reaches the present device: its driver is now the package's.
        if (row.bDevicePresent && row.dwStatus == 0) {
            // The abort row comes through here too, since its status is 0: the driver was
            // installed although the caller was told of an abort.
            CDevNode device(package.hardwareId.c_str(), TRUE, TRUE, NULL);
            CString csVersion;
            EXPECT_TRUE(device.IsValid() && device.GetDevRegValueString("DriverVersion", csVersion) != 0) << row.pszName;
            EXPECT_STREQ(csVersion, "1.0.0.0") << row.pszName;
        }
        // The abort request is gone afterwards.
        EXPECT_FALSE(testbed::RawKeyExists(HKEY_LOCAL_MACHINE, ABORT_REQUEST_KEY, GetRebootHandOverView())) << row.pszName;
        standIn.SetStatus(0);
        standIn.SetReboot(false);
        standIn.SetAbortDuringInstall(false);
        // The system's OEM copy of the device's earlier driver goes with the row.
        if (row.bDevicePresent)
            for (const std::string& oem : OemCopiesOf(installed.folder / "installed.inf")) {
                // Cutting four characters removes ".inf", so oem5.inf leads to oem5.pnf.
                DeleteFileA(oem.c_str());
                DeleteFileA((oem.substr(0, oem.size() - 4) + ".pnf").c_str());
            }
    }
}

TEST(DIFxStandIn, SharedInfInstalledOnceForDevicesNotPresent)
{
    REQUIRE_STAND_IN();
    DifxStandIn standIn;
    testbed::AbortRequestKeyLock lock;
    Package first;
    Package second;
    CList<_DEVICE_DATA, const _DEVICE_DATA&> devices;
    // The list names the first INF three times and the second once. Two calls are expected, in the
    // order in which the INFs first appear.
    for (const Package* p : {&first, &first, &second, &first}) {
        _DEVICE_DATA device;
        device.csEnumFileName = p->inf.c_str();
        device.csBusTypeAndDeviceID = p->hardwareId.c_str();
        devices.AddTail(device);
    }
    CDIFxInstall install;
    BOOL bReboot = FALSE;
    EXPECT_TRUE(install.InstallViaDifxApiWithDeviceNotEnumerated(&devices, &bReboot));
    EXPECT_EQ(standIn.Calls(), (std::vector<std::string>{Call("DriverPackageInstallA", DIFX_INSTALL_FLAGS, first.inf),
                                                         Call("DriverPackageInstallA", DIFX_INSTALL_FLAGS, second.inf)}));
    EXPECT_EQ(testbed::StoreCopiesOf(first.inf), 1);

    // Every install failing: FALSE, each INF still tried once.
    standIn.SetStatus(ERROR_ACCESS_DENIED);
    // The second run uses the same object and the same list, and the total rises from 2 to 4. So
    // INFs already handled are remembered only within one call, and a failed INF is not tried
    // again for the next device that shares it.
    EXPECT_FALSE(install.InstallViaDifxApiWithDeviceNotEnumerated(&devices, &bReboot));
    EXPECT_EQ(standIn.Calls().size(), 4u);
}

// Every check is preceded by a sleep, so the number of sleeps tells how far the checks got: 1 when
// an install is pending at the first, 3 when it is pending at the third. Only three quiet answers
// in a row lead to a re-enumeration. A pending install merely drops the re-enumeration; the result
// stays TRUE because the package itself was pre-installed.
TEST(DIFxStandIn, PreInstallReenumeratesAfterThreeQuietChecks)
{
    REQUIRE_STAND_IN();
    DifxStandIn standIn;
    struct Row {
        const char* pszName;
        BOOL bDoSystemEnum;
        std::vector<DWORD> answers;
        DWORD dwStatus;
        BOOL bResult;
        size_t nReenumerations;
        int nSleeps;
    } rows[] = {
        {"three quiet checks", TRUE, {WAIT_OBJECT_0, WAIT_OBJECT_0, WAIT_OBJECT_0}, 0, TRUE, 1, 3},
        {"pending at the first check", TRUE, {WAIT_TIMEOUT}, 0, TRUE, 0, 1},
        {"pending at the third check", TRUE, {WAIT_OBJECT_0, WAIT_OBJECT_0, WAIT_TIMEOUT}, 0, TRUE, 0, 3},
        {"no re-enumeration asked", FALSE, {}, 0, TRUE, 0, 0},
        {"failing pre-install", TRUE, {}, ERROR_FILE_NOT_FOUND, FALSE, 0, 0},
    };
    for (const Row& row : rows) {
        Package package;
        testbed::FakeDeviceApi api;
        // The scripted answers to the wait for pending installs: WAIT_OBJECT_0 means that none is
        // pending, WAIT_TIMEOUT that one still is. The rows that must not wait at all give no
        // answers.
        api.waitAnswers.assign(row.answers.begin(), row.answers.end());
        testbed::FakeClock clock;
        standIn.SetStatus(row.dwStatus);
        testbed::ScopedRunLog log;
        CDIFxInstall install;
        EXPECT_EQ(install.PreInstallViaDifxApi(package.inf.c_str(), row.bDoSystemEnum), row.bResult) << row.pszName;
        EXPECT_EQ(standIn.Calls().back(), Call("DriverPackagePreinstallA", DIFX_INSTALL_FLAGS, package.inf)) << row.pszName;
        EXPECT_EQ(api.reenumerateCalls.size(), row.nReenumerations) << row.pszName;
        if (row.nReenumerations != 0) {
            // Starting at the root device node makes the re-enumeration cover the whole device
            // tree.
            EXPECT_EQ(api.reenumerateCalls[0], DEVINST(testbed::FakeDeviceApi::ROOT_DEVINST)) << row.pszName;
        }
        EXPECT_EQ(clock.Sleeps(), row.nSleeps) << row.pszName;
        EXPECT_EQ(testbed::StoreCopiesOf(package.inf), row.dwStatus == 0 ? 1 : 0) << row.pszName;
        if (row.dwStatus != 0) {
            EXPECT_TRUE(log.Contains("ERROR_FILE_NOT_FOUND")) << row.pszName;
        }
    }
    standIn.SetStatus(0);
}

TEST(DIFxStandIn, StoreLookupUninstallAndOemCleanUp)
{
    REQUIRE_STAND_IN();
    DifxStandIn standIn;
    Package package;
    Package other;
    CDIFxInstall install;
    ASSERT_TRUE(install.PreInstallViaDifxApi(package.inf.c_str(), FALSE));
    ASSERT_TRUE(install.PreInstallViaDifxApi(other.inf.c_str(), FALSE));
    // A second OEM copy of the same INF.
    std::string inf = testbed::WindowsFolder() + "\\INF\\";
    // The name matches oem*.inf and the bytes are the package's, so OemCopiesOf counts this file
    // beside the one published by the pre-install: two in all.
    std::string secondOem = inf + "oem" + Tag() + ".inf";
    ASSERT_TRUE(CopyFileA(package.inf.c_str(), secondOem.c_str(), FALSE));
    ASSERT_TRUE(testbed::WriteTextFile(secondOem.substr(0, secondOem.size() - 4) + ".PNF", "PNF"));
    std::vector<std::string> oemCopies = OemCopiesOf(package.inf);
    ASSERT_EQ(oemCopies.size(), 2u);

    CDIFxUninstall uninstall;
    char szStoreInf[MAX_PATH] = {};
    ASSERT_TRUE(uninstall.MyDriverPackageGetPath(package.inf.c_str(), szStoreInf));
    EXPECT_NE(std::string(szStoreInf).find("\\FileRepository\\tlvrtest.inf_"), std::string::npos) << szStoreInf;
    // The store keeps the INF's own file name inside the package's folder. 13 is the length of
    // "\\tlvrtest.inf" with its single backslash: 1 + 8 + 4.
    EXPECT_EQ(std::string(szStoreInf).substr(std::string(szStoreInf).size() - 13), "\\tlvrtest.inf");

    // A package never installed is not found.
    Package missing;
    // This package's hardware ID gives its INF a text that neither stored package has, although
    // all three share the file name. A lookup by name alone would wrongly succeed.
    EXPECT_FALSE(uninstall.MyDriverPackageGetPath(missing.inf.c_str(), szStoreInf));

    BOOL bReboot = FALSE;
    // Set only after both pre-installs, so the restart request can come from the uninstall alone.
    standIn.SetReboot(true);
    testbed::ScopedRunLog log;
    ASSERT_TRUE(uninstall.UninstallViaDifxApi(package.inf.c_str(), &bReboot));
    EXPECT_TRUE(bReboot);
    EXPECT_TRUE(log.Contains("[***REBOOT***]: From UninstallViaDifxApi DriverPackageUninstall"));
    // Two OEM INFs of the package's text: which one is its own copy cannot be shown, so neither goes.
    EXPECT_TRUE(log.Contains("2 published OEM INFs hold its text: none of them is taken for its copy"));
    EXPECT_TRUE(log.Contains("CDIFxUninstall :: DeleteMatchingOEMIn : bRetVal = 0"));
    // rfind with start position 0 can match only at the beginning, so this is a starts-with test.
    // The path after the flags is left unchecked here.
    EXPECT_EQ(standIn.Calls().back().rfind("DriverPackageUninstallA 4 ", 0), 0u) << standIn.Calls().back();
    EXPECT_EQ(testbed::StoreCopiesOf(package.inf), 0);
    // The other package has the same INF file name, so this shows that the removal picked its
    // store entry by more than the name.
    EXPECT_EQ(testbed::StoreCopiesOf(other.inf), 1);
    // Both copies stay, each with its PNF.
    int nInfsLeft = 0;
    for (const std::string& oem : oemCopies) {
        bool bInf = testbed::FileExists(oem);
        nInfsLeft += bInf ? 1 : 0;
        EXPECT_EQ(testbed::FileExists(oem.substr(0, oem.size() - 4) + ".PNF"), bInf) << oem;
    }
    EXPECT_EQ(nInfsLeft, 2);
    for (const std::string& oem : oemCopies) {
        // The uninstall left both copies in the shared INF folder, so they are removed here
        // together with their PNFs.
        DeleteFileA(oem.c_str());
        DeleteFileA((oem.substr(0, oem.size() - 4) + ".PNF").c_str());
    }
    standIn.SetReboot(false);

    // Not in the store any more: nothing is called.
    size_t nCalls = standIn.Calls().size();
    // The store lookup now fails, and without a store path the library is not called at all.
    EXPECT_FALSE(uninstall.UninstallViaDifxApi(package.inf.c_str(), &bReboot));
    EXPECT_EQ(standIn.Calls().size(), nCalls);
}

TEST(DIFxStandIn, RemovalByPublishedName)
{
    REQUIRE_STAND_IN();
    DifxStandIn standIn;
    testbed::FakeDeviceApi api;
    api.Table().pfnSetupGetInfDriverStoreLocation = &testbed::StandInStoreLocation;
    Package package;
    CDIFxInstall install;
    ASSERT_TRUE(install.PreInstallViaDifxApi(package.inf.c_str(), FALSE));
    // The OEM name the stand-in published for it.
    std::vector<std::string> published = OemCopiesOf(package.inf);
    ASSERT_EQ(published.size(), 1u);
    std::string infFolder = testbed::WindowsFolder() + "\\INF\\";
    // The search returns full paths, while the removal takes the bare name: cutting the folder's
    // length, final backslash included, leaves only something like oem5.inf.
    std::string oemName = published[0].substr(infFolder.size());
    ASSERT_FALSE(oemName.empty());

    std::string library = DifxStandIn::SystemLibraryPath();
    struct Row {
        const char* pszName;
        std::string library;
        std::string oemName;
        BOOL bResult;
    } refusals[] = {
        {"relative library path", "DIFXAPI.DLL", oemName, FALSE},
        {"missing library", testbed::WindowsFolder() + "\\missing-difx.dll", oemName, FALSE},
        {"published name with a folder", library, "..\\INF\\" + oemName, FALSE},
        {"unknown published name", library, "oem" + Tag() + ".inf", FALSE},
        {"over-long published name", library, std::string(400, 'o') + ".inf", FALSE},
    };
    CDIFxUninstall uninstall;
    BOOL bReboot = FALSE;
    for (const Row& row : refusals) {
        size_t nCalls = standIn.Calls().size();
        EXPECT_EQ(uninstall.DeleteDriverStore(row.library.c_str(), row.oemName.c_str(), &bReboot), row.bResult)
            << row.pszName;
        // An unchanged count shows that a refusal happens before the library's uninstall is
        // called, not through a failure it reports.
        EXPECT_EQ(standIn.Calls().size(), nCalls) << row.pszName;
        EXPECT_TRUE(testbed::FileExists(infFolder + oemName)) << row.pszName;
    }

    // Here the arguments are good and the library itself refuses. ERROR_ACCESS_DENIED is 5, the
    // number looked for in the log, and the published INF must outlive the failed removal.
    standIn.SetStatus(ERROR_ACCESS_DENIED);
    testbed::ScopedRunLog log;
    EXPECT_FALSE(uninstall.DeleteDriverStore(library.c_str(), oemName.c_str(), &bReboot));
    EXPECT_TRUE(log.Contains("Failed pFunction : dwStatus = 5"));
    EXPECT_TRUE(testbed::FileExists(infFolder + oemName));

    standIn.SetStatus(0);
    // The same call succeeds once the status is cleared, so the earlier failure left the store
    // entry and the published name usable.
    EXPECT_TRUE(uninstall.DeleteDriverStore(library.c_str(), oemName.c_str(), &bReboot));
    EXPECT_FALSE(testbed::FileExists(infFolder + oemName));
    EXPECT_EQ(testbed::StoreCopiesOf(package.inf), 0);
    EXPECT_EQ(standIn.Calls().back().rfind("DriverPackageUninstallA 4 ", 0), 0u);
    // The PNF is left, as the removal by name always did.
    std::string pnf = infFolder + oemName.substr(0, oemName.size() - 4) + ".PNF";
    DeleteFileA(pnf.c_str());
}

} // namespace
