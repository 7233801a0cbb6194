// Removing the rollback driver packages against the stand-in driver-install framework and its
// store, and the request to the real second helper service: only with "Rollback = 0", only the
// earlier packages that the device's driver key names besides its current one. The run gives
// these tests "difxapi=n"; without it they skip themselves.
#include "setupfile/engine/KINIFile.h"

#include "device/difx/CDIFxInstall.h"
#include "testbed/DeviceFixture.h"
#include "testbed/DifxStandIn.h"
#include "testbed/FakeDeviceApi.h"
#include "testbed/SharedStateLock.h"
#include "testbed/HelperPrograms.h"
#include "testbed/IniFolder.h"
#include "testbed/RawRegistry.h"
#include "testbed/TestBed.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

namespace {

const char kClassKey[] = "SYSTEM\\CurrentControlSet\\Control\\Class\\";

std::string Tag()
{
    std::string tag;
    for (char ch : testbed::UniqueName("RB"))
        if (isalnum(static_cast<unsigned char>(ch)))
            tag += static_cast<char>(toupper(static_cast<unsigned char>(ch)));
    return tag;
}

// The OEM name ("oem7.inf") the stand-in published for a package INF put into its store.
std::string PublishedName(const std::string& infPath)
{
    std::string wanted;
    testbed::ReadTextFile(infPath, wanted);
    const std::string folder = testbed::WindowsFolder() + "\\INF\\";
    std::string name;
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((folder + "oem*.inf").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE)
        return name;
    do {
        std::string text;
        if (testbed::ReadTextFile(folder + fd.cFileName, text) && text == wanted)
            name = fd.cFileName;
    } while (name.empty() && FindNextFileA(h, &fd));
    FindClose(h);
    return name;
}

class RollbackFiles : public testing::Test {
protected:
    void SetUp() override { testbed::RemoveHelperServices(); }
    void TearDown() override { testbed::RemoveHelperServices(); }
};

} // namespace

TEST_F(RollbackFiles, EarlierPackagesGoOnlyWithRollbackZero)
{
    if (!testbed::DifxStandIn::Available()) {
        GTEST_SKIP() << "needs WINEDLLOVERRIDES with difxapi=n (the registered rollback run)";
    }
    testbed::DifxStandIn standIn;
    // The devices' lock after the INF folder's and before the device API's, the order every test
    // takes them in (the rows' fixtures take it again on this thread).
    testbed::SharedStateLock devicesFirst{"Devices"};
    testbed::FakeDeviceApi api;
    api.Table().pfnSetupGetInfDriverStoreLocation = &testbed::StandInStoreLocation;
    struct Row {
        const char* pszRow;
        const char* pszRollbackLine;  // NULL: no key
        bool bDevice;                  // the co-installer's device is present
        bool bRemoved;                 // the earlier packages leave the store
        bool bHelperAsked;
    } rows[] = {
        {"Rollback = 0", "Rollback = 0", true, true, true},
        {"Rollback = 0, no such device", "Rollback = 0", false, false, true},
        {"Rollback = 1", "Rollback = 1", true, false, false},
        {"no Rollback key", NULL, true, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pszRow);
        testbed::DeviceFixture devices;
        testbed::ScratchFolder packages("pkg");
        const std::string hardwareId = "ROOT\\VEN_7E2D&DEV_" + Tag();
        ASSERT_FALSE(devices.Add({hardwareId}).empty());
        ASSERT_TRUE(testbed::InstallDriver(hardwareId, testbed::WriteDriverInf(packages / "current.inf", {hardwareId},
                                                                                 {{"DriverVersion", "3.0.0.0"}})));
        CDevNode node;
        CString csDriverKey;
        CString csInfPath;
        ASSERT_TRUE(node.FindDevice(hardwareId.c_str(), TRUE, TRUE, NULL) && node.GetDriverKey(csDriverKey));
        ASSERT_NE(node.GetDevRegValueString("InfPath", csInfPath), 0u);
        // Two earlier packages in the store, named by numbered values; another numbered value names
        // the current package in other letters.
        std::vector<std::string> earlier;
        for (const char* version : {"1.0.0.0", "2.0.0.0"}) {
            const std::string inf = testbed::WriteDriverInf(packages / (std::string("v") + version + ".inf"), {hardwareId},
                                                            {{"DriverVersion", version}});
            ASSERT_TRUE(CDIFxInstall().PreInstallViaDifxApi(inf.c_str(), FALSE));
            earlier.push_back(PublishedName(inf));
            ASSERT_FALSE(earlier.back().empty());
        }
        std::string current(csInfPath.GetString());
        for (char& c : current) {
            c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
        }
        const std::string driverKey = kClassKey + std::string(csDriverKey.GetString());
        ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, driverKey, 0, "InfPath0", REG_SZ, earlier[0]));
        ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, driverKey, 0, "InfPath3", REG_SZ, current));
        ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, driverKey, 0, "InfPath9", REG_SZ, earlier[1]));

        testbed::IniFolder folder;
        std::vector<std::string> cfg;
        if (row.pszRollbackLine != NULL) {
            cfg.push_back(row.pszRollbackLine);
        }
        const std::string ini = folder.Add("setup.ini", {{"YORSetupCfg", cfg}});
        SETUP_PARMS parms;
        parms.csPNPIDFromRQI = row.bDevice ? hardwareId.c_str() : "ROOT\\VEN_7E2D&DEV_NONE";
        KINIFile engine;
        engine.Initialize(&parms, "ROOT\\VEN_7E2D&DEV_NONE", 0, NULL);
        const size_t nJournal = testbed::HelperJournal("YORSrv2.exe").size();
        const size_t nCalls = standIn.Calls().size();

        engine.DeleteRollbackFiles(ini.c_str());

        const std::string infFolder = testbed::WindowsFolder() + "\\INF\\";
        for (const std::string& name : earlier) {
            EXPECT_EQ(testbed::FileExists(infFolder + name), !row.bRemoved) << name;
        }
        EXPECT_TRUE(testbed::FileExists(infFolder + csInfPath.GetString()));
        EXPECT_EQ(standIn.Calls().size() - nCalls, row.bRemoved ? 2u : 0u);
        EXPECT_EQ(testbed::WaitForJournalLine("YORSrv2.exe", nJournal, "d: deleted", row.bHelperAsked ? 10000 : 1000),
                  row.bHelperAsked);
        for (const std::string& name : earlier) {
            DeleteFileA((infFolder + name).c_str());
            DeleteFileA((infFolder + name.substr(0, name.size() - 4) + ".PNF").c_str());
        }
    }
}
