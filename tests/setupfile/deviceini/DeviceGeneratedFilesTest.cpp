// The files generated for one device: the region INI of a homologation file (its header, the
// copied lines in the file's own encoding, the regions REGIONLIST leaves out), the
// application-install INI's exact lines, and their installation on a stand-in modem: the country
// file in the native system folder and its two values in the driver key, or the generated files
// handed to the per-INI pipeline and deleted.
#include "device/devnode/CDevNode.h"
#include "foundation/setup/SetupBits.h"
#include "foundation/system/OSPlatform.h"
#include "setupfile/facade/CINIFile.h"
#include "testbed/DeviceFixture.h"
#include "testbed/FakeEnginePlatform.h"
#include "testbed/IniFolder.h"
#include "testbed/RawRegistry.h"
#include "testbed/RunLog.h"
#include "testbed/TestBed.h"
#include "testbed/TrackedTempSweep.h"
#include "tests/setupfile/deviceini/DeviceINITestFiles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using testbed::IniFolder;

using deviceini_test::Encoded;
using deviceini_test::IsInWorkFolder;
using deviceini_test::ReadBytes;
using deviceini_test::StandInModem;

// The regions' bits as the 32 data fields of a binary AddReg line.
std::string RegionListFields(bool bAllSupported)
{
    // 32 bytes of 8 bits make 256 regions, with region 0 in the lowest bit of the first byte: "01"
    // first and "00" after it supports region 0 alone, "ff" throughout supports all. Each field
    // brings its own leading comma, so the text goes straight behind "REGIONLIST,1".
    std::string fields;
    for (int i = 0; i < 32; ++i)
        fields += bAllSupported ? ",ff" : (i == 0 ? ",01" : ",00");
    return fields;
}

// AddReg names the section that comes with the homologation file, DelReg the one generated behind
// the copied text. The comparison is byte for byte, so blank lines and line breaks count.
const char kHomolHeader[] = "[Version]\r\nSignature = $CHICAGO$\r\nDEVTYPE_YOR_INI_FILE = 1\r\n\r\n"
                            "[FLAGS]\r\nCTY_PARMS = 1\r\n\r\n"
                            "[TASKS]\r\nAddReg = REGION\r\nDelReg = UNSUPPORTED_REGIONS\r\n\r\n";
// The InstallApp lines follow directly, so the section name has to come last.
const char kInstallAppHeader[] = "[Version]\r\nSignature = $CHICAGO$\r\nDEVTYPE_YOR_INI_FILE = 1\r\n\r\n[InstallApp]\r\n";

} // namespace

// The expected file is put together as header, unchanged source text and generated section, and is
// then compared whole. A lost line, a changed encoding or a wrong region number would each show.
TEST(DeviceGeneratedFiles, TheRegionINICopiesTheHomologationFileAndListsTheUnsupportedRegions)
{
    struct Row {
        const char* pszRow;
        bool bUnicode;
        bool bAllSupported;
    } rows[] = {
        {"ANSI, every region supported", false, true},
        {"ANSI, only region 0 supported", false, false},
        {"UTF-16LE, only region 0 supported", true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pszRow);
        testbed::TrackedTempSweep sweep;
        testbed::ScratchFolder package("pkg");
        // The 400-character name makes one line far longer than the others, and it has to arrive
        // in the copy uncut.
        const std::string homol = "[Version]\r\nSignature = \"$CHICAGO$\"\r\n\r\n[REGION]\r\n"
                                  "HKR,REGION\\0000,Name,,\"Region " + std::string(400, 'z') + "\"\r\n"
                                  "HKR,REGION,REGIONLIST,1" + RegionListFields(row.bAllSupported) + "\r\n";
        ASSERT_TRUE(testbed::WriteTextFile(package / "Homol.inf", Encoded(homol, row.bUnicode)));
        // The package folder is passed with its closing backslash, and the file name below is
        // relative to it.
        CINIFile engine(CString((package.Path() + "\\").c_str()));
        _DEVICE_INI_INSTALL_DATA data;
        data.csHomolFileName = "Homol.inf";
        // csHomolFileName is input and output: it goes in as the name within the package and comes
        // back as the full path of the generated file.
        ASSERT_TRUE(engine.SetupHomolFile(&data));

        const std::string generated = data.csHomolFileName.GetString();
        EXPECT_TRUE(IsInWorkFolder(generated)) << generated;
        // The file keeps its own name, so what sets one generated file apart from another is its
        // folder.
        EXPECT_EQ("Homol.inf", generated.substr(generated.rfind('\\') + 1));
        // Regions 1 to 255 as four hexadecimal digits: 0001 ... 000F, 0010 ... 00FF.
        std::string expected = std::string(kHomolHeader) + homol + "\r\n[UNSUPPORTED_REGIONS]\r\n";
        // Starts at 1 because both region lists support region 0. With all regions supported no
        // line is added, but the section heading is still expected.
        for (int nRegion = 1; nRegion < 256 && !row.bAllSupported; ++nRegion) {
            // The longest line is 17 characters, such as "HKR,REGION\00FF" with its line break, so
            // 32 is enough with the terminating zero.
            char szLine[32];
            std::snprintf(szLine, sizeof(szLine), "HKR,REGION\\%04X\r\n", nRegion);
            expected += szLine;
        }
        // The whole expected text is encoded in one go, so header and generated lines must have
        // the source's encoding too, not just the copied part.
        EXPECT_EQ(Encoded(expected, row.bUnicode), ReadBytes(generated));
    }
}

// Modes 1 and 7 succeed by turning the name into a full path in the package. The failures differ
// in what they leave: a missing file keeps its name in the field, while a name leading out of the
// package is cleared.
TEST(DeviceGeneratedFiles, TheHomologationFileOfOtherModesOrNoneIsNotGenerated)
{
    struct Row {
        const char* pszRow;
        const char* pszName;
        DWORD dwMode;
        bool bResult;
        const char* pszExpected;  // the field afterwards; a leading "R" stands for the package folder
    } rows[] = {
        {"a country file", "Country.cty", 1, true, "R\\Country.cty"},
        {"a mode not used", "Other.dat", 7, true, "R\\Other.dat"},
        {"no name", "", 0, false, ""},
        {"a missing homologation file", "Missing.inf", 0, false, "Missing.inf"},
        {"a name stepping out of the package", "..\\..\\Windows\\win.ini", 0, false, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pszRow);
        testbed::TrackedTempSweep sweep;
        testbed::ScratchFolder package("pkg");
        CINIFile engine(CString((package.Path() + "\\").c_str()));
        _DEVICE_INI_INSTALL_DATA data;
        data.csHomolFileName = row.pszName;
        data.dwHomolMode = row.dwMode;
        EXPECT_EQ(row.bResult, engine.SetupHomolFile(&data) != FALSE);
        std::string expected = row.pszExpected;
        // Only the first character is looked at, and the backslash behind it is kept:
        // "R\Other.dat" becomes the package path followed by "\Other.dat". An empty expectation
        // passes through unchanged.
        if (expected.compare(0, 1, "R") == 0)
            expected = package.Path() + expected.substr(1);
        EXPECT_EQ(expected, std::string(data.csHomolFileName));
        // No row may leave a work folder behind, the failing ones included.
        EXPECT_TRUE(sweep.NewFolders().empty());
    }
}

// In silent mode " -S" is put behind the arguments, so empty arguments give " -S" with its leading
// space, while "/s" is left alone. A setup whose text would break the comma-separated line is left
// out, but the other setup still gets its line and the call still succeeds.
TEST(DeviceGeneratedFiles, TheApplicationINIHoldsTheLinesOfTheGivenSetups)
{
    struct Row {
        const char* pszRow;
        bool bSilent;
        const char* pszQZ;  // "R\" stands for the package folder
        const char* pszOCP;
        const char* pszLines;
        // Refers to a single setup: in the comma row QZ is refused and the OCP line is written.
        // When the sole setup is refused, the file holds just the header.
        bool bRefused;
    } rows[] = {
        {"silent: -S added", true, "R\\QZ\\SETUP.EXE /q", "R\\OCP\\OCPSETUP.EXE",
         "InstallApp = R\\QZ\\SETUP.EXE,/q -S,1,LinePause,,LINEPAUSE.EXE\r\n"
         "InstallApp = R\\OCP\\OCPSETUP.EXE, -S,1,Linecheck,,LCK.EXE\r\n", false},
        {"interactive: arguments as given", false, "R\\QZ\\SETUP.EXE /q", "R\\OCP\\OCPSETUP.EXE",
         "InstallApp = R\\QZ\\SETUP.EXE,/q,1,LinePause,,LINEPAUSE.EXE\r\n"
         "InstallApp = R\\OCP\\OCPSETUP.EXE,,1,Linecheck,,LCK.EXE\r\n", false},
        {"silent with its own switch", true, "R\\QZ\\SETUP.EXE /s", "",
         "InstallApp = R\\QZ\\SETUP.EXE,/s,1,LinePause,,LINEPAUSE.EXE\r\n", false},
        {"the lower-case extension gives no program", true, "R\\QZ\\setup.exe /q", "",
         "InstallApp = , -S,1,LinePause,,LINEPAUSE.EXE\r\n", false},
        {"only the digital-line detection", false, "", "R\\OCP\\OCPSETUP.EXE /x",
         "InstallApp = R\\OCP\\OCPSETUP.EXE,/x,1,Linecheck,,LCK.EXE\r\n", false},
        {"a comma in the arguments", false, "R\\QZ\\SETUP.EXE /a,b", "R\\OCP\\OCPSETUP.EXE",
         "InstallApp = R\\OCP\\OCPSETUP.EXE,,1,Linecheck,,LCK.EXE\r\n", true},
        {"a double quote in the program", false, "R\\Q\"Z\\SETUP.EXE", "", "", true},
        {"a semicolon in the arguments", false, "", "R\\OCP\\OCPSETUP.EXE /a;b", "", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pszRow);
        testbed::TrackedTempSweep sweep;
        testbed::ScratchFolder package("pkg");
        auto withRoot = [&](const char* psz) {
            std::string text = psz;
            // Replaces the "R" and keeps its backslash, then goes on behind the inserted path, so
            // an "R\" within that path is left alone. Any "R\" in a row's text is replaced, so no
            // folder name there may end in a capital R.
            for (size_t at = 0; (at = text.find("R\\", at)) != std::string::npos; at += package.Path().size())
                text.replace(at, 1, package.Path());
            return text;
        };
        SETUP_PARMS parms;
        ApplySetupParmsDefaults(&parms, "C:\\windows", "C:\\", TRUE);
        // Set after the defaults, so that they cannot overwrite the mode of the row.
        parms.dwMode = row.bSilent ? SILENT_MODE : 0;
        CINIFile engine(CString((package.Path() + "\\").c_str()));
        // The engine holds a pointer, not a copy, so parms is declared before it and outlives it.
        engine.m_pSetupParms = &parms;
        _DEVICE_INI_INSTALL_DATA data;
        data.csNWInstallSetupExe = withRoot(row.pszQZ).c_str();
        data.csOCPInstallSetupExe = withRoot(row.pszOCP).c_str();
        testbed::ScopedRunLog log;
        ASSERT_TRUE(engine.SetupInstallAppFile(&data));
        const std::string file = data.csInstallAppFile.GetString();
        EXPECT_TRUE(IsInWorkFolder(file)) << file;
        EXPECT_EQ("InstApp.ini", file.substr(file.rfind('\\') + 1));
        EXPECT_EQ(std::string(kInstallAppHeader) + withRoot(row.pszLines), ReadBytes(file));
        // Checked both ways: the message must also be absent when both setups are accepted.
        EXPECT_EQ(row.bRefused, log.Contains("holds a comma, semicolon or double quote: no InstallApp line for it"));
    }
}

// Both files are called InstApp.ini and are made one right after the other, so a folder name taken
// from the time in seconds would be the same for both.
TEST(DeviceGeneratedFiles, TwoDevicesHandledInOneSecondGetFilesOfTheirOwn)
{
    testbed::TrackedTempSweep sweep;
    testbed::ScratchFolder package("pkg");
    CINIFile engine(CString((package.Path() + "\\").c_str()));
    _DEVICE_INI_INSTALL_DATA first;
    _DEVICE_INI_INSTALL_DATA second;
    first.csOCPInstallSetupExe = (package.Path() + "\\A\\FIRST.EXE").c_str();
    second.csOCPInstallSetupExe = (package.Path() + "\\B\\SECOND.EXE").c_str();
    ASSERT_TRUE(engine.SetupInstallAppFile(&first));
    ASSERT_TRUE(engine.SetupInstallAppFile(&second));
    EXPECT_NE(std::string(first.csInstallAppFile), std::string(second.csInstallAppFile));
    // Read after both files are made: if they shared a path, the second would have replaced the
    // text of the first.
    EXPECT_NE(std::string::npos, ReadBytes(first.csInstallAppFile.GetString()).find("FIRST.EXE"));
    EXPECT_NE(std::string::npos, ReadBytes(second.csInstallAppFile.GetString()).find("SECOND.EXE"));
}

TEST(DeviceGeneratedFiles, TheCountryFileGoesToTheNativeSystemFolderAndTheDriverIsTold)
{
    struct Row {
        const char* pszRow;
        DWORD dwMode;
        bool bFilePresent;  // the country file is in the package
        bool bCopied;
    } rows[] = {
        {"mode 1 copies and tells the driver", 1, true, true},
        {"a failed copy writes no value", 1, false, false},
        {"another mode does nothing", 2, true, false},
    };
    // One modem serves all rows, so whatever a row writes to its driver key has to be removed
    // before the next one.
    StandInModem modem;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pszRow);
        testbed::TrackedTempSweep sweep;
        testbed::ScratchFolder package("pkg");
        // A fresh name means that a file found in the system folder can only come from this row's
        // copy.
        const std::string name = testbed::UniqueName("Cty") + ".cty";
        const std::string target = testbed::NativeSystemFolder() + "\\" + name;
        if (row.bFilePresent) {
            ASSERT_TRUE(testbed::WriteTextFile(package / name, "country data"));
        }
        CINIFile engine(CString((package.Path() + "\\").c_str()));
        _DEVICE_INI_INSTALL_DATA data;
        data.csDeviceID = modem.hardwareId.c_str();
        data.csHomolFileName = (package / name).c_str();
        data.dwHomolMode = row.dwMode;
        testbed::ScopedRunLog log;
        // FALSE is expected in all three rows, so a failed copy does not show in the result, only
        // in the log and the missing values.
        EXPECT_FALSE(engine.InstallMiscINIFiles(&data));

        std::string copied;
        EXPECT_EQ(row.bCopied, testbed::ReadTextFile(target, copied));
        EXPECT_EQ(row.bCopied ? "country data" : "", copied);
        DWORD dwType = 0;
        std::string bytes;
        // A row without a copy demands that the value is missing, which also catches one written
        // before the copy was known to have worked.
        EXPECT_EQ(row.bCopied, testbed::RawGetValue(HKEY_LOCAL_MACHINE, modem.driverKey + "\\Region", 0, "COPY_CTY",
                                                    dwType, bytes));
        if (row.bCopied) {
            EXPECT_EQ(static_cast<DWORD>(REG_BINARY), dwType);
            // The length is given because the text would otherwise end at the first zero. The four
            // bytes are the number 1, lowest byte first.
            EXPECT_EQ(std::string("\x01\x00\x00\x00", 4), bytes);
        }
        std::string text;
        EXPECT_EQ(row.bCopied, testbed::RawGetString(HKEY_LOCAL_MACHINE, modem.driverKey, 0, "CtyFileName", text));
        EXPECT_EQ(row.bCopied ? name : "", text);
        // The copy call is logged when it fails: mode 1 without the file has the entry, while the
        // successful copy and the mode that does nothing have none.
        EXPECT_EQ(row.dwMode == 1 && !row.bCopied, log.Contains("CopyFileA("));
        // Needed for the rows that follow, which expect the values to be missing. In rows without
        // a copy there is nothing to delete, and the failing calls do no harm.
        DeleteFileA(target.c_str());
        testbed::RawDeleteValue(HKEY_LOCAL_MACHINE, modem.driverKey + "\\Region", 0, "COPY_CTY");
        testbed::RawDeleteValue(HKEY_LOCAL_MACHINE, modem.driverKey, 0, "CtyFileName");
    }
}

TEST(DeviceGeneratedFiles, GeneratedFilesGoToThePipelineAndAreDeleted)
{
    // The platform is fixed to 64-bit Windows 10 to fit the package's DRIVER_10-64 section,
    // whatever machine runs the test.
    testbed::FakeEnginePlatform platform(OS_WIN10_64, true);
    StandInModem modem;
    testbed::TrackedTempSweep sweep;
    IniFolder package("pkg");
    package.Add("SETUP.INI", {{"DEVICE0", {"DEVICEID = VEN_7E2D&DEV_3C03", "HOMOLFILE = Homol.inf, 0"}},
                              {"DRIVER_10-64", {"OCP_SETUP = \\OCP\\OCPSETUP.EXE"}}});
    testbed::WriteTextFile(package / "Homol.inf", "[Version]\r\nSignature = \"$CHICAGO$\"\r\n[REGION]\r\n"
                                                  "HKR,REGION\\0000,Name,,Zero\r\n");
    SETUP_PARMS parms;
    ApplySetupParmsDefaults(&parms, "C:\\windows", "C:\\", TRUE);
    CINIFile engine(CString(package.PathWithBackslash().c_str()));
    _DEVICE_INI_INSTALL_DATA data;
    // Reading the record already generates both files, and the two fields then hold their full
    // paths.
    ASSERT_TRUE(deviceini_test::ReadDeviceRecord(engine, modem.hardwareId, parms, data));
    // The paths are copied out before the install, so the checks below do not depend on what it
    // does to the record.
    const std::string homol = data.csHomolFileName.GetString();
    const std::string instApp = data.csInstallAppFile.GetString();
    // Shows that the files exist first; otherwise their absence at the end would prove no
    // deletion.
    ASSERT_TRUE(testbed::FileExists(homol));
    ASSERT_TRUE(testbed::FileExists(instApp));

    testbed::ScopedRunLog log;
    EXPECT_FALSE(engine.InstallMiscINIFiles(&data));
    // Both files reach the per-INI pipeline, before they are deleted.
    EXPECT_TRUE(log.Contains("KINIFile::InstallSingleINIFile : pszINIFileName = " + homol + ", pszSectionTag = TASKS"));
    EXPECT_TRUE(log.Contains("KINIFile::InstallSingleINIFile : pszINIFileName = " + instApp + ", pszSectionTag = TASKS"));
    // One entry for each file that comes back from the pipeline, so neither was skipped or handled
    // twice.
    EXPECT_EQ(2, log.CountContaining("KINIFile::InstallSingleINIFile : dwRetVal = "));
    EXPECT_FALSE(testbed::FileExists(homol));
    EXPECT_FALSE(testbed::FileExists(instApp));
    EXPECT_TRUE(log.Contains("CINIFile::InstallMiscINIFiles : bRebootRequired = 0"));
}
