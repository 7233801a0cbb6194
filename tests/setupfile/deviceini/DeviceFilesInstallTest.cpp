// The generated files of a device installed through the real per-INI pipeline on a stand-in modem:
// the region INI's values under the driver key with the regions the device does not support
// removed, and the application-install INI starting the call-waiting and digital-line setup
// programs (the tool recorder under their names) with their recorded command lines.
#include "foundation/setup/SetupBits.h"
#include "foundation/system/OSPlatform.h"
#include "setupfile/facade/CINIFile.h"
#include "testbed/AppPackage.h"
#include "testbed/FakeEnginePlatform.h"
#include "testbed/IniFolder.h"
#include "testbed/RawRegistry.h"
#include "testbed/TestBed.h"
#include "testbed/TestPrograms.h"
#include "testbed/ToolStandIns.h"
#include "testbed/TrackedTempSweep.h"
#include "tests/setupfile/deviceini/DeviceINITestFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The regions' bits as the 32 data fields of a binary AddReg line: regions 0 and 2 supported.
std::string RegionListFields()
{
    std::string fields;
    for (int i = 0; i < 32; ++i)
        fields += i == 0 ? ",05" : ",00";
    return fields;
}

} // namespace

TEST(DeviceFilesInstall, RegionValuesAndSetupProgramsLandThroughThePipeline)
{
    testbed::FakeEnginePlatform platform(OS_WIN10_64, true);
    deviceini_test::StandInModem modem;
    testbed::ScratchFolder scratch("devrec");
    struct Row {
        const char* pszRow;
        DWORD dwMode;
        bool bQZ;                           // QZ_SETUP is given (OCP_SETUP always is)
        std::vector<std::string> recorded;  // "QZ" and "OCP" stand for the two programs
    } rows[] = {
        {"silent: -S added where the arguments have none", SILENT_MODE, true, {"QZ /q -S", "OCP -S"}},
        {"interactive: arguments as given", 0, true, {"QZ /q", "OCP"}},
        {"only the digital-line setup", 0, false, {"OCP"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pszRow);
        const size_t nRow = &row - rows;
        testbed::TrackedTempSweep sweep;
        testbed::IniFolder package("pkg");
        const std::string qz = package / "QZ\\SETUP.EXE";
        const std::string ocp = package / "OCP\\OCPSETUP.EXE";
        ASSERT_TRUE(testbed::CopyTestProgram("ToolRecorder.exe", qz));
        ASSERT_TRUE(testbed::CopyTestProgram("ToolRecorder.exe", ocp));
        std::vector<std::string> driver = {"OCP_SETUP = \\OCP\\OCPSETUP.EXE"};
        if (row.bQZ)
            driver.push_back("QZ_SETUP = \\QZ\\SETUP.EXE /q");
        package.Add("SETUP.INI", {{"DEVICE0", {"DEVICEID = VEN_7E2D&DEV_3C03", "HOMOLFILE = Homol.inf, 0"}},
                                  {"DRIVER_10-64", driver}});
        ASSERT_TRUE(testbed::WriteTextFile(package / "Homol.inf",
                                           "[Version]\r\nSignature = \"$CHICAGO$\"\r\n[REGION]\r\n"
                                           "HKR,REGION\\0000,Name,,Zero\r\n"
                                           "HKR,REGION\\0002,Name,,Two\r\n"
                                           "HKR,REGION,REGIONLIST,1" + RegionListFields() + "\r\n"));
        // Regions an earlier install left: 0002 is supported, 0001 and 00FF are not.
        for (const char* pszRegion : {"0001", "0002", "00FF"}) {
            ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, modem.driverKey + "\\Region\\" + pszRegion, 0, "Name",
                                             REG_SZ, std::string("Old") + '\0'));
        }

        SETUP_PARMS parms;
        ApplySetupParmsDefaults(&parms, "C:\\windows", "C:\\", TRUE);
        parms.dwMode = row.dwMode;
        CINIFile engine(CString(package.PathWithBackslash().c_str()));
        engine.m_pSetupParms = &parms;
        _DEVICE_INI_INSTALL_DATA data;
        ASSERT_TRUE(deviceini_test::ReadDeviceRecord(engine, modem.hardwareId, parms, data));
        const std::string homol = data.csHomolFileName.GetString();
        const std::string instApp = data.csInstallAppFile.GetString();

        testbed::ToolRecord record(scratch / ("rec" + std::to_string(nRow) + ".txt"));
        EXPECT_FALSE(engine.InstallMiscINIFiles(&data));

        std::vector<std::string> expected;
        for (std::string line : row.recorded) {
            const bool bQZ = line.compare(0, 2, "QZ") == 0;
            line.replace(0, bQZ ? 2 : 3, testbed::Quoted(bQZ ? qz : ocp));
            expected.push_back(line);
        }
        EXPECT_EQ(record.Lines(), expected);

        const std::string region = modem.driverKey + "\\Region";
        std::string text;
        EXPECT_TRUE(testbed::RawGetString(HKEY_LOCAL_MACHINE, region + "\\0000", 0, "Name", text));
        EXPECT_EQ(text, "Zero");
        EXPECT_TRUE(testbed::RawGetString(HKEY_LOCAL_MACHINE, region + "\\0002", 0, "Name", text));
        EXPECT_EQ(text, "Two");
        EXPECT_FALSE(testbed::RawKeyExists(HKEY_LOCAL_MACHINE, region + "\\0001", 0));
        EXPECT_FALSE(testbed::RawKeyExists(HKEY_LOCAL_MACHINE, region + "\\00FF", 0));
        DWORD dwType = 0;
        std::string bits;
        EXPECT_TRUE(testbed::RawGetValue(HKEY_LOCAL_MACHINE, region, 0, "REGIONLIST", dwType, bits));
        EXPECT_EQ(bits, "\x05" + std::string(31, '\0'));
        EXPECT_FALSE(testbed::FileExists(homol));
        EXPECT_FALSE(testbed::FileExists(instApp));
        testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, region, 0);
        testbed::RawCreateKey(HKEY_LOCAL_MACHINE, region, 0);
    }
}
