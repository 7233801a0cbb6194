// The [DEVICE<n>] sections of a package's setup INI files: the renumbered copy (in the file's own
// encoding, in a fresh work folder per call), the device IDs of the first file that names any,
// the matching of a device ID and every field of its install data, OS-specific keys winning.
#include "foundation/system/OSPlatform.h"
#include "setupfile/facade/CINIFile.h"
#include "testbed/FakeEnginePlatform.h"
#include "testbed/IniFolder.h"
#include "testbed/OwnViewProgramFiles.h"
#include "testbed/RunLog.h"
#include "testbed/TestBed.h"
#include "testbed/TrackedTempSweep.h"
#include "tests/setupfile/deviceini/DeviceINITestFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testbed::IniFolder;
using testbed::IniSection;

using deviceini_test::Encoded;
using deviceini_test::IsInWorkFolder;
using deviceini_test::ReadBytes;

} // namespace

// Unnumbered device headers are numbered from 0 in file order. An already numbered header is kept
// and uses up no number, so [DEVICE], [device], [DEVICE0], [DEVICE] come out as 0, 1, 0, 2, and
// the copy may hold the same number twice.
TEST(DeviceSections, TheCopyNumbersDeviceHeadersInTheFilesOwnEncoding)
{
    // The line is 1007 characters long and must come through whole, neither cut nor split.
    const std::string longLine = "LONG = " + std::string(1000, 'x');
    // The source mixes what the copy has to cope with: an indented lower-case header with a
    // trailing comment, one line ended by a bare \n, and a last line with no line end.
    const std::string source = "[Version]\r\nSignature = \"$CHICAGO$\"\r\n"
                               "[DEVICE]\r\nDEVICEID = A\r\n"
                               "  [device] ; second\r\nDEVICEID = B\n"
                               "[DEVICE0]\r\n" + longLine + "\r\n"
                               "[DEVICE]\r\nDEVICEID = C";
    // A renumbered header is written afresh, so its indent and comment are gone, while the other
    // lines keep their bytes, including the bare \n after B and the missing line end after C.
    const std::string expected = "[Version]\r\nSignature = \"$CHICAGO$\"\r\n"
                                 "[DEVICE0]\r\nDEVICEID = A\r\n"
                                 "[DEVICE1]\r\nDEVICEID = B\n"
                                 "[DEVICE0]\r\n" + longLine + "\r\n"
                                 "[DEVICE2]\r\nDEVICEID = C";
    for (bool bUnicode : {false, true}) {
        SCOPED_TRACE(bUnicode ? "UTF-16LE" : "ANSI");
        // A new sweep for each encoding keeps the folder count below to the two calls of this
        // pass.
        testbed::TrackedTempSweep sweep;
        testbed::ScratchFolder package("pkg");
        const std::string original = package / "MODEM.INI";
        ASSERT_TRUE(testbed::WriteTextFile(original, Encoded(source, bUnicode)));
        CINIFile engine(CString(package.Path().c_str()));

        // FixINIFileWA1 takes the original's path and overwrites it with the copy's. Each call
        // therefore needs its own string, as handing the first result on would copy the copy.
        CString csFirst(original.c_str());
        CString csSecond(original.c_str());
        ASSERT_TRUE(engine.FixINIFileWA1(csFirst));
        ASSERT_TRUE(engine.FixINIFileWA1(csSecond));

        // Two calls within one second get copies of their own, each in its own fresh folder.
        EXPECT_NE(std::string(csFirst), std::string(csSecond));
        for (const CString* pcsCopy : {&csFirst, &csSecond}) {
            const std::string copy = pcsCopy->GetString();
            EXPECT_TRUE(IsInWorkFolder(copy)) << copy;
            // The copy keeps the file name of the original; only the folder differs.
            EXPECT_EQ("MODEM.INI", copy.substr(copy.rfind('\\') + 1));
            EXPECT_EQ(Encoded(expected, bUnicode), ReadBytes(copy));
        }
        EXPECT_EQ(2u, sweep.NewFolders().size());
        // The package file itself must stay byte for byte as it was, since renumbering is done in
        // the copy alone.
        EXPECT_EQ(Encoded(source, bUnicode), ReadBytes(original));
    }
}

// On failure the call returns FALSE, leaves the caller's path as it was and creates no work
// folder, so there is nothing for the caller to clean up.
TEST(DeviceSections, AFileThatCannotBeReadGivesNoCopy)
{
    testbed::TrackedTempSweep sweep;
    testbed::ScratchFolder package("pkg");
    CINIFile engine(CString(package.Path().c_str()));
    // The package folder exists but MISSING.INI is never written into it, so it is the reading of
    // the file that fails.
    CString csPath((package / "MISSING.INI").c_str());
    EXPECT_FALSE(engine.FixINIFileWA1(csPath));
    EXPECT_EQ(package / "MISSING.INI", std::string(csPath));
    EXPECT_TRUE(sweep.NewFolders().empty());
}

// The three [DEVICE] headers of B.INI become 0, 1 and 2 in the copy while [DEVICE4] keeps its
// number. The walk asks for DEVICE3 next, finds none and stops before DEV_9999.
TEST(DeviceSections, TheFirstFileThatNamesDevicesGivesTheIDs)
{
    // The encoding option goes to B.INI only; A.INI and C.INI are written the same way in both
    // passes.
    for (unsigned options : {0u, unsigned(testbed::INI_FILE_UTF16)}) {
        SCOPED_TRACE(options ? "UTF-16LE" : "ANSI");
        testbed::TrackedTempSweep sweep;
        IniFolder package("pkg");
        package.Add("A.INI", {{"YORSetupCfg", {"FriendlyName = no devices here"}}});
        package.Add("B.INI", {{"DEVICE", {"DEVICEID = pci\\ven_7e2d&dev_3c03"}},
                              {"DEVICE", {"DEVICEID = "}},
                              {"DEVICE", {"DEVICEID = PCI\\VEN_7E2D&DEV_3C04 ; the second modem"}},
                              {"DEVICE4", {"DEVICEID = PCI\\VEN_7E2D&DEV_9999"}}},
                    options);
        package.Add("C.INI", {{"DEVICE0", {"DEVICEID = PCI\\VEN_7E2D&DEV_C000"}}});
        CINIFile engine(CString(package.PathWithBackslash().c_str()));

        CStringList ids;
        CString csCopy;
        ASSERT_TRUE(engine.GetDefinedDeviceIDS(&ids, &csCopy));
        std::string joined;
        // GetNext returns the entry and moves pos on, which is why the loop header has no step.
        // The semicolon after each ID would show an empty entry as a doubled one.
        for (POSITION pos = ids.GetHeadPosition(); pos != NULL;)
            joined += std::string(ids.GetNext(pos)) + ";";
        // Lower case is made upper, an empty value is skipped, and the gap before DEVICE4 ends the
        // walk; C.INI is never read.
        EXPECT_EQ("PCI\\VEN_7E2D&DEV_3C03;PCI\\VEN_7E2D&DEV_3C04;", joined);
        // csCopy is the second result: the path of the renumbered copy, left on disk because
        // GetDeviceSpecificInstallInfo reads the device sections from it afterwards.
        const std::string copy = csCopy.GetString();
        EXPECT_EQ("B.INI", copy.substr(copy.rfind('\\') + 1));
        EXPECT_TRUE(testbed::FileExists(copy));
        // A.INI's copy is gone again; only B.INI's stays.
        int nCopies = 0;
        // The folders are searched by file name, so a work folder that is left behind empty does
        // not fail the test, but a leftover copy of A.INI does.
        for (const std::string& folder : sweep.NewFolders()) {
            EXPECT_FALSE(testbed::FileExists(folder + "\\A.INI")) << folder;
            nCopies += testbed::FileExists(folder + "\\B.INI") ? 1 : 0;
        }
        EXPECT_EQ(1, nCopies);
    }
}

// The walk begins at DEVICE0, so a lone [DEVICE1] counts as no device at all. The result is FALSE
// with both outputs untouched and no copy left behind.
TEST(DeviceSections, AFolderWithoutDevicesGivesNone)
{
    testbed::TrackedTempSweep sweep;
    IniFolder package("pkg");
    package.Add("A.INI", {{"DEVICE1", {"DEVICEID = PCI\\VEN_7E2D&DEV_3C03"}}});
    CINIFile engine(CString(package.PathWithBackslash().c_str()));
    CStringList ids;
    // The preset text shows that a failed search does not even clear the caller's string.
    CString csCopy("unchanged");
    EXPECT_FALSE(engine.GetDefinedDeviceIDS(&ids, &csCopy));
    EXPECT_TRUE(ids.IsEmpty());
    EXPECT_EQ("unchanged", std::string(csCopy));
    for (const std::string& folder : sweep.NewFolders())
        EXPECT_FALSE(testbed::FileExists(folder + "\\A.INI")) << folder;
}

// A section matches when its DEVICEID value is part of the device ID or the device ID is part of
// the value: DEV_3C03 fits PCI\VEN_7E2D&DEV_3C03, and VEN_7E2D&DEV_3C03 fits a longer value. The
// comparison is case-sensitive here, unlike the list from GetDefinedDeviceIDS, which is made upper
// case. Empty text on either side is ruled out, though it is formally part of every string.
TEST(DeviceSections, ADeviceIDMatchesBySectionAndTheCopyIsDeleted)
{
    struct Row {
        const char* pszRow;
        std::vector<IniSection> sections;
        const char* pszDeviceID;
        bool bMatch;
    } rows[] = {
        {"a prefix of the full hardware ID", {{"DEVICE0", {"DEVICEID = PCI\\VEN_7E2D&DEV_3C03"}}},
         "PCI\\VEN_7E2D&DEV_3C03&SUBSYS_00017E2D", true},
        {"a value containing the whole ID", {{"DEVICE0", {"DEVICEID = PCI\\VEN_7E2D&DEV_3C03&SUBSYS_00017E2D"}}},
         "VEN_7E2D&DEV_3C03", true},
        {"lower case does not match", {{"DEVICE0", {"DEVICEID = pci\\ven_7e2d&dev_3c03"}}},
         "PCI\\VEN_7E2D&DEV_3C03", false},
        {"an empty value is passed over", {{"DEVICE0", {"DEVICEID ="}}, {"DEVICE1", {"DEVICEID = DEV_3C03"}}},
         "PCI\\VEN_7E2D&DEV_3C03", true},
        {"a gap in the numbering ends the walk", {{"DEVICE0", {"DEVICEID = DEV_0000"}}, {"DEVICE2", {"DEVICEID = DEV_3C03"}}},
         "PCI\\VEN_7E2D&DEV_3C03", false},
        {"an empty device ID matches nothing", {{"DEVICE0", {"DEVICEID = DEV_3C03"}}}, "", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pszRow);
        testbed::TrackedTempSweep sweep;
        IniFolder package("pkg");
        CINIFile engine(CString(package.PathWithBackslash().c_str()));
        // Add gives the path of the package file, and the next call replaces it with that of the
        // work copy, the one that may be deleted.
        CString csCopy(package.Add("SETUP.INI", row.sections).c_str());
        ASSERT_TRUE(engine.FixINIFileWA1(csCopy));
        CString csDeviceID(row.pszDeviceID);
        _DEVICE_INI_INSTALL_DATA data;
        // The BOOL is compared with FALSE first, so that any non-zero result equals the row's
        // bool.
        EXPECT_EQ(row.bMatch, engine.GetDeviceSpecificInstallInfo(csCopy, csDeviceID, NULL, &data) != FALSE);
        // The record gets the ID that was asked for, not the value in the file; without a match it
        // stays empty.
        EXPECT_EQ(row.bMatch ? row.pszDeviceID : "", std::string(data.csDeviceID));
        // The copy is used up by the call whether or not a section matched, so a second lookup
        // needs a new copy.
        EXPECT_FALSE(testbed::FileExists(csCopy.GetString()));
    }
}

// Deletion depends on where the file lies, not on the caller's word: a path outside this run's
// work folders is read as usual, but kept and logged.
TEST(DeviceSections, APackageFileHandedInsteadOfACopyIsNeverDeleted)
{
    testbed::TrackedTempSweep sweep;
    IniFolder package("pkg");
    // DEVICE0 is already numbered, so the package file can be read directly without going through
    // FixINIFileWA1.
    const std::string file = package.Add("SETUP.INI", {{"DEVICE0", {"DEVICEID = DEV_3C03"}}});
    CINIFile engine(CString(package.PathWithBackslash().c_str()));
    CString csFile(file.c_str());
    CString csDeviceID("PCI\\VEN_7E2D&DEV_3C03");
    _DEVICE_INI_INSTALL_DATA data;
    testbed::ScopedRunLog log;
    EXPECT_TRUE(engine.GetDeviceSpecificInstallInfo(csFile, csDeviceID, NULL, &data));
    EXPECT_TRUE(testbed::FileExists(file));
    EXPECT_TRUE(log.Contains("is no file of a work folder of this run: not deleted"));
}

// Each row runs the same INI under another Windows. An OS key in the device section beats the
// plain one and may be joined by an underscore or a dot. The setup programs and friendly name come
// from the DRIVER section of that Windows, so Windows 8, which has none, gets them empty.
TEST(DeviceSections, TheRecordTakesEveryFieldAndOSSpecificKeysWin)
{
    // The cabinets go below the Program Files folder of the program's own registry view (the 32-bit
    // view in either build), here one of the test's own, which the other view does not name.
    testbed::ScratchFolder ownProgramFiles("devpf");
    testbed::OwnViewProgramFiles programFilesDir(ownProgramFiles.Path());
    const std::string programFiles = ownProgramFiles.Path();
    // On Windows 7 the path comes from INSTALL_PATH.7-32, not from DRIVER_7-32. Leading
    // backslashes are optional, the cabinet value is split at the comma and trimmed, quotes around
    // the friendly name are dropped, and the destination ends in exactly one backslash whether or
    // not the file gives it.
    const std::vector<IniSection> sections = {
        {"DEVICE0", {"DEVICEID = DEV_3C03",
                     "INSTALL_PATH = \\Drivers\\All",
                     "INSTALL_PATH_10-64 = \\Drivers\\Win10x64",
                     "INSTALL_PATH.7-32 = Drivers\\Win7",
                     "CABFILE = Apps\\Modem.cab, \\Telvoric\\Modem",
                     "CABFILE.10-64 = Apps\\Modem64.cab , \\Telvoric\\Modem64\\",
                     "HOMOLFILE = Homol.inf",
                     "HOMOLFILE.7-32 = Country.cty, 1"}},
        {"DRIVER_10-64", {"QZ_SETUP = \\QZ\\SETUP.EXE /q", "OCP_SETUP = \\OCP\\OCPSETUP.EXE",
                          "FRIENDLY_NAME = \"Telvoric Test Modem\""}},
        {"DRIVER_7-32", {"INSTALL_PATH = \\Drivers\\FromDriverSection", "FRIENDLY_NAME = Seven"}},
    };
    struct Row {
        const char* pszRow;
        DWORD dwPlatform;
        bool b64Bit;
        const char* pszInstallPath;  // below the package
        const char* pszQZ;
        const char* pszOCP;
        const char* pszFriendlyName;
        const char* pszCab;          // below the package
        const char* pszCabDest;      // below Program Files
        const char* pszHomol;        // "" when generated, else below the package
        DWORD dwHomolMode;
    } rows[] = {
        {"Windows 10 64-bit: the underscore form and the OS cabinet", OS_WIN10_64, true, "Drivers\\Win10x64",
         "QZ\\SETUP.EXE /q", "OCP\\OCPSETUP.EXE", "Telvoric Test Modem", "Apps\\Modem64.cab", "Telvoric\\Modem64\\",
         "", 0},
        {"Windows 7 32-bit: the dot form, the OS country file, no setups", OS_WIN7_32, false, "Drivers\\Win7", "", "",
         "Seven", "Apps\\Modem.cab", "Telvoric\\Modem\\", "Country.cty", 1},
        {"Windows 8 64-bit: no OS keys at all", OS_WIN8_64, true, "Drivers\\All", "", "", "", "Apps\\Modem.cab",
         "Telvoric\\Modem\\", "", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pszRow);
        testbed::FakeEnginePlatform platform(row.dwPlatform, row.b64Bit);
        testbed::TrackedTempSweep sweep;
        IniFolder package("pkg");
        const std::string root = package.Path();
        package.Add("SETUP.INI", sections);
        // Homol.inf is the only named file that is really written. The cabinets, setup programs
        // and Country.cty are absent, yet their paths are still expected in the record.
        testbed::WriteTextFile(package / "Homol.inf", "[Version]\r\nSignature = \"$CHICAGO$\"\r\n");
        CINIFile engine(CString(package.PathWithBackslash().c_str()));
        CStringList ids;
        CString csCopy;
        // The copy's path from the first call feeds the second, the order in which the two are
        // meant to run.
        ASSERT_TRUE(engine.GetDefinedDeviceIDS(&ids, &csCopy));
        CString csDeviceID("PCI\\VEN_7E2D&DEV_3C03");
        _DEVICE_INI_INSTALL_DATA data;
        ASSERT_TRUE(engine.GetDeviceSpecificInstallInfo(csCopy, csDeviceID, NULL, &data));

        // An empty entry stays empty instead of becoming the package root, so "" in a row means
        // that the field must not be set.
        auto inPackage = [&](const char* psz) { return *psz ? root + "\\" + psz : std::string(); };
        EXPECT_EQ("PCI\\VEN_7E2D&DEV_3C03", std::string(data.csDeviceID));
        EXPECT_EQ(inPackage(row.pszInstallPath), std::string(data.csDeviceInstallPath));
        EXPECT_EQ(inPackage(row.pszQZ), std::string(data.csNWInstallSetupExe));
        EXPECT_EQ(inPackage(row.pszOCP), std::string(data.csOCPInstallSetupExe));
        EXPECT_EQ(row.pszFriendlyName, std::string(data.csInstallFriendlyName));
        EXPECT_EQ(inPackage(row.pszCab), std::string(data.csCabFileName));
        EXPECT_EQ(programFiles + "\\" + row.pszCabDest, std::string(data.csCabFileDestPath));
        EXPECT_EQ(row.dwHomolMode, data.dwHomolMode);
        // With mode 0 the file named is a region INI generated from Homol.inf, so only its place
        // and name can be checked; with mode 1, Country.cty is taken from the package as it is.
        if (*row.pszHomol) {
            EXPECT_EQ(inPackage(row.pszHomol), std::string(data.csHomolFileName));
        } else {
            // The region INI was generated in a work folder.
            const std::string homol = data.csHomolFileName.GetString();
            EXPECT_TRUE(IsInWorkFolder(homol)) << homol;
            EXPECT_EQ("Homol.inf", homol.substr(homol.rfind('\\') + 1));
            EXPECT_TRUE(testbed::FileExists(homol));
        }
        EXPECT_TRUE(testbed::FileExists(data.csInstallAppFile.GetString()));
        EXPECT_EQ(0u, data.dwDevicePresent);
    }
}

// A bad value costs only its own field: the section still matches and the call still succeeds, so
// callers have to check a field for being empty before using it.
TEST(DeviceSections, ValuesThatLeaveThePackageOrLackAPartAreLeftOut)
{
    struct Row {
        const char* pszRow;
        std::vector<std::string> deviceLines;
        std::vector<std::string> driverLines;
        const char* pszField;  // which field must stay empty
    } rows[] = {
        {"an install path stepping out", {"INSTALL_PATH = \\..\\..\\Windows"}, {}, "install"},
        {"an absolute setup program", {}, {"QZ_SETUP = C:\\Tools\\SETUP.EXE /q"}, "qz"},
        {"a setup program stepping out", {}, {"OCP_SETUP = ..\\OCP\\OCPSETUP.EXE"}, "ocp"},
        {"a cabinet without a comma", {"CABFILE = Apps\\Modem.cab"}, {}, "cab"},
        {"a cabinet destination stepping out", {"CABFILE = Apps\\Modem.cab, ..\\..\\Windows"}, {}, "cab"},
        {"a homologation mode that is no number", {"HOMOLFILE = Country.cty, one"}, {}, "homol"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pszRow);
        // The platform must agree with the [DRIVER_10-64] section written below, or the setup
        // program rows would pass merely because their lines were not read.
        testbed::FakeEnginePlatform platform(OS_WIN10_64, true);
        testbed::TrackedTempSweep sweep;
        IniFolder package("pkg");
        // The matching DEVICEID comes first in every row, so an empty field cannot be blamed on a
        // device that was not found.
        std::vector<std::string> deviceLines = {"DEVICEID = DEV_3C03"};
        deviceLines.insert(deviceLines.end(), row.deviceLines.begin(), row.deviceLines.end());
        CString csCopy(package.Add("SETUP.INI", {{"DEVICE0", deviceLines}, {"DRIVER_10-64", row.driverLines}}).c_str());
        CINIFile engine(CString(package.PathWithBackslash().c_str()));
        ASSERT_TRUE(engine.FixINIFileWA1(csCopy));
        CString csDeviceID("PCI\\VEN_7E2D&DEV_3C03");
        _DEVICE_INI_INSTALL_DATA data;
        testbed::ScopedRunLog log;
        ASSERT_TRUE(engine.GetDeviceSpecificInstallInfo(csCopy, csDeviceID, NULL, &data));
        const std::string field = row.pszField;
        // All the choices are CString members of data, so the reference binds to the field itself
        // and no copy is made.
        const CString& csField = field == "install" ? data.csDeviceInstallPath
                                 : field == "qz"    ? data.csNWInstallSetupExe
                                 : field == "ocp"   ? data.csOCPInstallSetupExe
                                 : field == "cab"   ? data.csCabFileName
                                                    : data.csHomolFileName;
        EXPECT_TRUE(csField.IsEmpty()) << csField.GetString();
        // A rejected cabinet must lose its destination as well: half a pair, a path without a file
        // or a file without a path, is not kept.
        EXPECT_TRUE(data.csCabFileDestPath.IsEmpty() || field != "cab");
    }
}

// Three places are tried in order: the device section's OS key, its plain INSTALL_PATH, then the
// DRIVER section. The last row has the first and third and must yield Drivers\Win10x64.
TEST(DeviceSections, TheInstallPathFallsBackToTheDriverSectionOfTheRunningWindows)
{
    struct Row {
        const char* pszRow;
        std::vector<std::string> deviceLines;
        const char* pszExpected;  // below the package
    } rows[] = {
        {"none in the device section", {}, "Drivers\\FromDriverSection"},
        {"the device section's own", {"INSTALL_PATH = \\Drivers\\Own"}, "Drivers\\Own"},
        {"the OS form over both", {"INSTALL_PATH.10-64 = \\Drivers\\Win10x64"}, "Drivers\\Win10x64"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pszRow);
        testbed::FakeEnginePlatform platform(OS_WIN10_64, true);
        testbed::TrackedTempSweep sweep;
        IniFolder package("pkg");
        std::vector<std::string> deviceLines = {"DEVICEID = DEV_3C03"};
        deviceLines.insert(deviceLines.end(), row.deviceLines.begin(), row.deviceLines.end());
        // The DRIVER_7-32 path is a decoy: it would show up if the fallback took a section of
        // another Windows.
        CString csCopy(package.Add("SETUP.INI", {{"DEVICE0", deviceLines},
                                                 {"DRIVER_10-64", {"INSTALL_PATH = \\Drivers\\FromDriverSection"}},
                                                 {"DRIVER_7-32", {"INSTALL_PATH = \\Drivers\\Seven"}}})
                           .c_str());
        CINIFile engine(CString(package.PathWithBackslash().c_str()));
        ASSERT_TRUE(engine.FixINIFileWA1(csCopy));
        CString csDeviceID("PCI\\VEN_7E2D&DEV_3C03");
        _DEVICE_INI_INSTALL_DATA data;
        ASSERT_TRUE(engine.GetDeviceSpecificInstallInfo(csCopy, csDeviceID, NULL, &data));
        // The values in the file begin with a backslash, yet only one may stand between package
        // and path.
        EXPECT_EQ(package.Path() + "\\" + row.pszExpected, std::string(data.csDeviceInstallPath));
    }
}
