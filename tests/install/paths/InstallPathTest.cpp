// Where a package lies: the install locations for the running Windows and bitness from the setup
// INI files, the OS-named folders, the switches and modes, and the package's INF-holding
// sub-folders, in order and with their flags. The platform code and bitness come from the engine's
// platform table, so every row runs on any prefix.
#include "tests/install/engine/EngineFixture.h"

#include "foundation/files/SavedFilesFolder.h"
#include "foundation/files/TempInstallCopy.h"
#include "foundation/files/TrackedTempFolders.h"
#include "foundation/registry/CRegistryKey.h"
#include "foundation/registry/RegistryViews.h"
#include "foundation/setup/RetValBits.h"
#include "foundation/system/OSPlatform.h"
#include "foundation/system/SystemFolders.h"
#include "install/engine/InstallAppServices.h"
#include "install/package/SelfExtractModes.h"
#include "testbed/DeviceFixture.h"
#include "testbed/FakeEnginePlatform.h"
#include "testbed/FakeProcessBitness.h"
#include "testbed/FileLinks.h"
#include "testbed/HelperPrograms.h"
#include "testbed/IniFolder.h"
#include "testbed/PackageCopies.h"
#include "testbed/RawRegistry.h"
#include "testbed/RunLog.h"
#include "testbed/SharedStateLock.h"
#include "testbed/TrackedTempSweep.h"
#include "tests/install/engine/SwitchReaderDouble.h"
#include "tests/install/package/PackageTree.h"

#include <gtest/gtest.h>

#include <sddl.h>

namespace {

using installtest::EngineFixture;
using installtest::PutFile;
using installtest::PutFolder;
using installtest::Upper;

const std::string kInf = "[Version]\r\nSignature=\"$WINDOWS NT$\"\r\nClass=Media\r\n";

struct PathRow {
    const char* pszName;
    DWORD dwPlatform;
    std::vector<std::pair<std::string, std::string>> files;  // relative name, text
    std::vector<std::string> folders;                         // empty folders
    const char* pszIPath;
    DWORD dwMode;
    std::vector<std::string> expected; // "flags|path|file", R standing for the root
    bool bOSDataBit;
};

std::string SetupIni(const std::vector<std::string>& installPathLines)
{
    return testbed::IniFolder::Text({{"INSTALL_PATH", installPathLines}}, true);
}

// The fields of "flags|path|file" with a leading "R" standing for the root, upper-cased.
std::string Expand(const std::string& text, const std::string& root)
{
    std::string out;
    size_t start = 0;
    while (true) {
        const size_t bar = text.find('|', start);
        std::string field = text.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
        if (field == "R" || field.compare(0, 2, "R\\") == 0)
            field = root + field.substr(1);
        out += field;
        if (bar == std::string::npos)
            break;
        out += "|";
        start = bar + 1;
    }
    return Upper(out);
}

TEST(InstallPaths, EachPackageLayoutGivesItsLocationsInOrder)
{
    const std::vector<PathRow> rows = {
        {"Windows 10 64-bit: the [INSTALL_PATH] key, then the INF sub-folders", OS_WIN10_64,
         {{"setup.ini", SetupIni({"WIN10-64 = Win10\\Inner.exe"})}, {"Win10\\Inner.exe", "MZ"}, {"Win10\\a.inf", kInf},
          {"WIN8-64\\b.inf", kInf}},
         {}, "", 0,
         {"1|R\\WIN10\\|R\\WIN10\\INNER.EXE", "0|R\\WIN10\\|NO-FILE", "0|R\\WIN8-64\\|NO-FILE"}, true},
        {"Windows 8.1 without a key: the OS folders are not consulted", OS_WIN81_64,
         {{"WIN8-64\\b.inf", kInf}}, {"WIN7-64"}, "", 0, {"0|R\\WIN8-64\\|NO-FILE"}, false},
        {"Windows 7 32-bit: WINVISTA before WINXP", OS_WIN7_32,
         {{"WINXP\\x.inf", kInf}, {"WINVISTA\\v.inf", kInf}}, {}, "", 0,
         {"1|R\\WINVISTA\\|NO-FILE", "0|R\\WINVISTA\\|NO-FILE", "0|R\\WINXP\\|NO-FILE"}, true},
        {"64-bit XP takes WIN64", OS_WINXP64, {{"WIN64\\x.inf", kInf}}, {"WINXP"}, "", 0,
         {"1|R\\WIN64\\|NO-FILE", "0|R\\WIN64\\|NO-FILE"}, true},
        {"an OS folder without INF files is still the location", OS_WINVISTA64, {}, {"WIN2003SERVER64"}, "", 0,
         {"1|R\\WIN2003SERVER64\\|NO-FILE"}, true},
        {"sub-folders at every depth, depth first, INF holders only", OS_WIN10_64,
         {{"root.inf", kInf}, {"A\\B\\b.inf", kInf}, {"A\\a.inf", kInf}, {"C\\c.txt", "x"}, {"C\\D\\d.inf", kInf}}, {},
         "", 0, {"0|R\\|NO-FILE", "0|R\\A\\|NO-FILE", "0|R\\A\\B\\|NO-FILE", "0|R\\C\\D\\|NO-FILE"}, false},
        {"IPATH without a colon lies in the package", OS_WIN10_64, {{"Drivers\\d.inf", kInf}}, {}, "Drivers", 0,
         {"0|R\\DRIVERS\\|NO-FILE"}, false},
        {"IPATH with a colon is taken as it is", OS_WIN10_64, {}, {}, "D:\\Drv", 0, {"0|D:\\DRV\\|NO-FILE"}, false},
        {"IPATH leaving the package is refused", OS_WIN10_64, {{"a.inf", kInf}}, {}, "..\\Other", 0, {}, false},
        {"IPATH with a double quote is refused", OS_WIN10_64, {}, {}, "Drv\" -U", 0, {}, false},
        {"an [INSTALL_PATH] entry leaving the package is refused", OS_WIN10_64,
         {{"setup.ini", SetupIni({"WIN10-64 = ..\\Other\\Setup.exe"})}}, {}, "", 0, {}, false},
    };
    testbed::FakeProcessBitness bitness(false);
    for (const PathRow& row : rows) {
        testbed::FakeEnginePlatform platform(row.dwPlatform, row.dwPlatform % 2 == 1 && row.dwPlatform != OS_WIN2K);
        // The [DEVICE<n>] lookup copies setup INI files into tracked work folders.
        testbed::TrackedTempSweep sweep;
        testbed::ScratchFolder package("ipath");
        for (const auto& file : row.files)
            PutFile(package.Path(), file.first, file.second);
        for (const std::string& folder : row.folders)
            CreateDirectoryA((package / folder).c_str(), NULL);
        EngineFixture engine;
        lstrcpyA(engine.sp.szSetupSrcDir, (package.Path() + "\\").c_str());
        engine.sp.csIPath = row.pszIPath;
        engine.sp.dwMode |= row.dwMode;
        INSTALL_PATH_LIST list;
        engine.install.GetInstallPaths(&engine.sp, &list);
        std::vector<std::string> expected;
        for (const std::string& e : row.expected)
            expected.push_back(Expand(e, package.Path()));
        EXPECT_EQ(installtest::Join(expected), installtest::Join(installtest::LocationTexts(list))) << row.pszName;
        EXPECT_EQ(row.bOSDataBit, (engine.sp.dwSetupConfig & ENGINE_FLAG_30) != 0) << row.pszName;
    }
}

// The instances a run starts read its command line from their own folders: a relative "IPATH" is
// handed on as the folder it named for this run, once, in the parameters and on the line.
TEST(InstallPaths, ARelativeInstallPathIsHandedOnAsTheFolderItNamed)
{
    const struct {
        const char* pszName;
        const char* pszIPath;
        const char* pszCmdLine;
        const char* pszExpectedIPath;   // <pkg> standing for the package folder
        const char* pszExpectedCmdLine; // <pkg> standing for the package folder
        const char* pszRoot = nullptr;  // the package folder, when not a scratch folder of its own
    } rows[] = {
        {"a folder of the package", "Drivers", "-S -IPATH=Drivers -NR", "<pkg>\\Drivers",
         "-S -NR -IPATH=\"<pkg>\\Drivers\""},
        {"the switch given twice", "Drivers", "-IPATH=Other -S -IPATH=Drivers", "<pkg>\\Drivers",
         "-S -IPATH=\"<pkg>\\Drivers\""},
        {"a folder with a drive stays as given", "D:\\Drv", "-S -IPATH=D:\\Drv", "D:\\Drv", "-S -IPATH=D:\\Drv"},
        {"a refused folder changes nothing", "..\\Other", "-S -IPATH=..\\Other", "..\\Other", "-S -IPATH=..\\Other"},
        // The installers it would start read a folder without a drive as relative to their own:
        // refused before anything is handed on, with the line as it was.
        {"a package started from a network folder", "Drivers", "-S -IPATH=Drivers", "Drivers", "-S -IPATH=Drivers",
         "\\\\tlvrhost\\share\\pkg"},
    };
    testbed::FakeProcessBitness bitness(false);
    testbed::FakeEnginePlatform platform(OS_WIN10_64, true);
    const INSTALL_APP_SERVICES_TABLE saved = GetInstallAppServices();
    GetInstallAppServices().pfnTakeOptionalSwitch = installtest::TakeSwitchDouble;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.pszName);
        testbed::ScratchFolder package("ipathline");
        PutFile(package.Path(), "Drivers\\d.inf", kInf);
        EngineFixture engine;
        const std::string root = row.pszRoot != nullptr ? row.pszRoot : package.Path();
        lstrcpyA(engine.sp.szSetupSrcDir, (root + "\\").c_str());
        engine.sp.csIPath = row.pszIPath;
        engine.sp.csCmdLine = row.pszCmdLine;
        INSTALL_PATH_LIST list;
        testbed::ScopedRunLog log;
        engine.install.GetInstallPaths(&engine.sp, &list);
        if (row.pszRoot != nullptr) {
            EXPECT_TRUE(list.IsEmpty());
            EXPECT_TRUE(log.Contains("lies below the network folder"));
        }
        auto Expand = [&](std::string text) {
            const size_t pos = text.find("<pkg>");
            return pos == std::string::npos ? text : text.replace(pos, 5, package.Path());
        };
        EXPECT_EQ(Expand(row.pszExpectedIPath), engine.sp.csIPath.GetString());
        // The blanks a cut switch leaves are no matter to the reader.
        std::string line = engine.sp.csCmdLine.GetString();
        for (size_t pos = line.find("  "); pos != std::string::npos; pos = line.find("  "))
            line.erase(pos, 1);
        EXPECT_EQ(Expand(row.pszExpectedCmdLine), line);
    }
    GetInstallAppServices() = saved;
}

// Restore mode installs from the folder the save run recorded and nothing else: a folder of the
// save run's name that anyone made in the Windows temporary folder is never taken, and the
// recorded one only while nobody but administrators and the system may write to it.
TEST(InstallPaths, RestoreModeTakesOnlyTheAdministratorsOnlyFolderTheSaveRunRecorded)
{
    testbed::TrackedTempSweep sweep;
    testbed::FakeProcessBitness bitness(false);
    char szTemp[MAX_PATH] = {};
    ASSERT_TRUE(GetWindowsTempFolder(szTemp, MAX_PATH, TRUE));
    // What a user made under the save run's name, with a driver of the attacker's.
    const std::string planted = std::string(szTemp) + "PREV";
    const bool bPlantedHere = CreateDirectoryA(planted.c_str(), nullptr) != FALSE;
    PutFile(planted, "evil.inf", kInf);
    // A widened list, as the platform keeps it: everyone may change the folder.
    PSECURITY_DESCRIPTOR pEveryone = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA(
        "D:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;FA;;;WD)", SDDL_REVISION_1, &pEveryone, nullptr));

    enum Record { NONE, SAVED, SAVED_WIDENED, SAVED_FILE_WIDENED, GONE };
    struct Row {
        const char* pszName;
        Record record;
        bool bRestored;
        const char* pszWhy; // in the log when nothing is restored
    };
    const Row rows[] = {
        {"a folder of the save run's name and no record", NONE, false, "no folder recorded by a save run"},
        {"the folder the save run recorded", SAVED, true, ""},
        {"the recorded folder with a widened list", SAVED_WIDENED, false, "is not administrators-only"},
        {"a file of widened list in the recorded folder", SAVED_FILE_WIDENED, false,
         "in the recorded folder is not administrators-only"},
        {"the recorded folder is gone", GONE, false, "is gone"},
    };
    for (const Row& row : rows) {
        testbed::ScopedRunLog log;
        CRegistryKey key(HKEY_LOCAL_MACHINE, GetSavedFilesRecordView());
        key.DeleteValue(SAVED_FILES_RECORD_KEY, SAVED_FILES_RECORD_VALUE);
        CString csSaved;
        if (row.record != NONE) {
            ASSERT_TRUE(CreateFreshTrackedTempFolder("PREV", csSaved)) << row.pszName;
            PutFile(csSaved.GetString(), "a.inf", kInf);
            ASSERT_TRUE(RecordSavedFilesFolder(csSaved)) << row.pszName;
        }
        if (row.record == SAVED_WIDENED)
            ASSERT_TRUE(SetFileSecurityA(csSaved, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                         pEveryone));
        if (row.record == SAVED_FILE_WIDENED)
            ASSERT_TRUE(SetFileSecurityA(csSaved + "\\a.inf",
                                         DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, pEveryone));
        if (row.record == GONE)
            ASSERT_TRUE(testbed::RemoveTree(csSaved.GetString()));

        EngineFixture engine;
        lstrcpyA(engine.sp.szSetupSrcDir, (testbed::ExeFolder() + "\\").c_str());
        engine.sp.dwMode |= RESTORE_MODE;
        INSTALL_PATH_LIST list;
        const int nLocations = engine.install.GetInstallPaths(&engine.sp, &list);
        if (row.bRestored) {
            ASSERT_EQ(1, nLocations) << row.pszName;
            EXPECT_EQ(Upper("0|" + std::string(csSaved) + "\\|NO-FILE"), installtest::LocationTexts(list)[0]);
            // Held while the engine installs from it: it cannot be renamed away and replaced.
            EXPECT_FALSE(MoveFileA(csSaved, csSaved + "-away")) << row.pszName;
        } else {
            EXPECT_EQ(0, nLocations) << row.pszName;
            EXPECT_TRUE(log.Contains("Nothing to restore: ")) << row.pszName;
            EXPECT_TRUE(log.Contains(row.pszWhy)) << row.pszName;
        }
        // A record whose folder is gone is dropped.
        CString csLeft;
        EXPECT_EQ(row.record != NONE && row.record != GONE,
                  key.ReadBoundedString(SAVED_FILES_RECORD_KEY, SAVED_FILES_RECORD_VALUE, MAX_PATH, csLeft) != FALSE)
            << row.pszName;
    }
    CRegistryKey(HKEY_LOCAL_MACHINE, GetSavedFilesRecordView()).DeleteValue(SAVED_FILES_RECORD_KEY, SAVED_FILES_RECORD_VALUE);
    LocalFree(pEveryone);
    if (bPlantedHere)
        testbed::RemoveTree(planted);
    else
        DeleteFileA((planted + "\\evil.inf").c_str());
}

TEST(InstallPaths, A32BitProgramOn64BitWindowsHandsOverToTheSetup64Copy)
{
    struct Row {
        const char* pszName;
        const char* pszSetupAt;
        bool b64BitSetup; // the set-up file is a 64-bit program, else a 32-bit one
        bool b32On64;
        DWORD dwMode;
    };
    const Row rows[] = {
        {"the 64-bit set-up at the root", "SETUP64.EXE", true, true, 0},
        {"the 64-bit set-up in x64", "x64\\SETUP64.EXE", true, true, 0},
        {"a 64-bit program installs itself", "x64\\SETUP64.EXE", true, false, 0},
        {"the application mode never hands over", "x64\\SETUP64.EXE", true, true, APP_MODE},
    };
    std::string program64;
    ASSERT_TRUE(testbed::ReadTextFile(testbed::ProgramOfBitness(true), program64));
    for (const Row& row : rows) {
        testbed::FakeEnginePlatform platform(OS_WIN7_64, true);
        testbed::FakeProcessBitness bitness(row.b32On64);
        testbed::ScratchFolder package("setup64");
        PutFile(package.Path(), row.pszSetupAt, program64);
        PutFile(package.Path(), "WIN7-64\\w.inf", kInf);
        EngineFixture engine;
        lstrcpyA(engine.sp.szSetupSrcDir, (package.Path() + "\\").c_str());
        engine.sp.FileCfgParms.csSetup64FileName = "SETUP64.EXE";
        engine.sp.dwMode |= row.dwMode;
        INSTALL_PATH_LIST list;
        engine.install.GetInstallPaths(&engine.sp, &list);
        const std::vector<std::string> got = installtest::LocationTexts(list);
        ASSERT_FALSE(got.empty()) << row.pszName;
        const bool bHandedOver = row.b32On64 && row.dwMode == 0;
        if (!bHandedOver) {
            EXPECT_EQ(Upper("1|" + package.Path() + "\\WIN7-64\\|NO-FILE"), got[0]) << row.pszName;
            continue;
        }
        const _INSTALL_PATH_DATA& first = list.GetHead();
        const std::string copy = first.csPath.GetString();
        EXPECT_EQ(0u, first.dwFlags) << row.pszName;
        EXPECT_STREQ((copy + "Setup64.exe").c_str(), first.csFile.GetString()) << row.pszName;
        // The copy is the run's package copy of the program's own form, recorded as such: a forced
        // pre-install of the 64-bit set-up names it in its Run value, the uninstall removes it.
        EXPECT_TRUE(IsOwnTempInstallCopy(copy.c_str())) << row.pszName << ": " << copy;
        std::string recorded;
        EXPECT_TRUE(testbed::RawGetString(HKEY_LOCAL_MACHINE, engine.Key(), GetParmsHandOverView(),
                                          PRE_INSTALL_PATH_VALUE, recorded))
            << row.pszName;
        EXPECT_EQ(Upper(copy), Upper(recorded)) << row.pszName;
        std::string text;
        EXPECT_TRUE(testbed::ReadTextFile(copy + "Setup64.exe", text) && text == program64) << row.pszName;
        EXPECT_EQ(0u, engine.sp.nRetVal & RETVAL_FAILURE) << row.pszName;
        // The package's contents land in the copy folder itself, so its OS folder is found there.
        ASSERT_GE(got.size(), 2u) << row.pszName;
        EXPECT_EQ(Upper("1|" + copy + "WIN7-64\\|NO-FILE"), got[1]) << row.pszName;
        EXPECT_EQ(Upper("0|" + package.Path() + "\\WIN7-64\\|NO-FILE"), got.back()) << row.pszName;
        testbed::RemoveTree(copy);
    }
}

// A set-up file that is no 64-bit program would be handed the install it hands on again, copy after
// copy: it is refused before anything is copied, the run fails, and no other location leads a
// hand-over to the same file.
TEST(InstallPaths, ASetup64ThatIsNoSixtyFourBitProgramIsRefused)
{
    std::string program32;
    ASSERT_TRUE(testbed::ReadTextFile(testbed::ProgramOfBitness(false), program32));
    const struct {
        const char* pszName;
        const char* pszSetupAt;
        std::string content;
        const char* pszWhat; // what the log says the file is
    } rows[] = {
        {"a 32-bit program at the root", "SETUP64.EXE", program32, "a 32-bit program (i386)"},
        {"a 32-bit program in x64", "x64\\SETUP64.EXE", program32, "a 32-bit program (i386)"},
        {"a file that is no program", "SETUP64.EXE", "MZ64", "no Windows program"},
    };
    testbed::FakeEnginePlatform platform(OS_WIN7_64, true);
    testbed::FakeProcessBitness bitness(true);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.pszName);
        testbed::ScratchFolder package("setup32");
        const std::string setup = PutFile(package.Path(), row.pszSetupAt, row.content);
        PutFile(package.Path(), "WIN7-64\\w.inf", kInf);
        PutFile(package.Path(), "root.inf", kInf);
        EngineFixture engine;
        lstrcpyA(engine.sp.szSetupSrcDir, (package.Path() + "\\").c_str());
        engine.sp.FileCfgParms.csSetup64FileName = "SETUP64.EXE";
        testbed::ScopedRunLog log;
        const std::set<std::string> copiesBefore = testbed::PackageCopies();
        INSTALL_PATH_LIST list;

        EXPECT_EQ(0, engine.install.GetInstallPaths(&engine.sp, &list));

        EXPECT_EQ(RETVAL_FAILURE, engine.sp.nRetVal & RETVAL_FAILURE);
        EXPECT_TRUE(log.Contains(setup + " is " + row.pszWhat + ", not the package's 64-bit set-up"))
            << log.Path();
        // Nothing was copied: no package copy was made or recorded.
        EXPECT_TRUE(testbed::NewPackageCopies(copiesBefore, testbed::PackageCopies()).empty());
        std::string recorded;
        EXPECT_FALSE(testbed::RawGetString(HKEY_LOCAL_MACHINE, engine.Key(), GetParmsHandOverView(),
                                           PRE_INSTALL_PATH_VALUE, recorded))
            << recorded;
    }
}

TEST(InstallPaths, ADefinedDevicePresentGivesItsInstallPath)
{
    testbed::FakeProcessBitness bitness(false);
    testbed::FakeEnginePlatform platform(OS_WIN10_64, true);
    testbed::DeviceFixture devices;
    std::string id = "TLVRBUS\\DEV_7E2D&" + Upper(testbed::UniqueName("ip"));
    for (char& c : id)
        if (c == '-')
            c = '_';
    ASSERT_FALSE(devices.Add({id}).empty());
    struct Row {
        const char* pszName;
        const char* pszInstallPath;
        const char* pszExpected; // R the root
    };
    const Row rows[] = {
        {"an installer file", "Dev\\DevSetup.exe", "0|R\\DEV\\|R\\DEV\\DEVSETUP.EXE"},
        {"a folder", "Dev", "0|R\\DEV\\|NO-FILE"},
    };
    for (const Row& row : rows) {
        testbed::TrackedTempSweep sweep;
        testbed::ScratchFolder package("devpath");
        PutFile(package.Path(), "Dev\\DevSetup.exe", "MZ");
        PutFile(package.Path(), "setup.ini",
                testbed::IniFolder::Text({{"DEVICE", {"DEVICEID = TLVRBUS\\DEV_NOT_THERE_7E2D", "INSTALL_PATH = Other"}},
                                          {"DEVICE", {"DEVICEID = " + id, std::string("INSTALL_PATH = ") + row.pszInstallPath}}},
                                         true));
        EngineFixture engine;
        lstrcpyA(engine.sp.szSetupSrcDir, (package.Path() + "\\").c_str());
        INSTALL_PATH_LIST list;
        engine.install.GetInstallPaths(&engine.sp, &list);
        const std::vector<std::string> got = installtest::LocationTexts(list);
        ASSERT_EQ(1u, got.size()) << row.pszName;
        EXPECT_EQ(Expand(row.pszExpected, package.Path()), got[0]) << row.pszName;
    }
}

TEST(InstallPaths, TheSubFolderScanPassesOverLinkedFolders)
{
    testbed::FakeProcessBitness bitness(false);
    testbed::FakeEnginePlatform platform(OS_WIN10_64, true);
    testbed::ScratchFolder package("iplink");
    testbed::ScratchFolder outside("ipout");
    PutFile(package.Path(), "A\\a.inf", kInf);
    PutFile(outside.Path(), "o.inf", kInf);
    ASSERT_TRUE(testbed::MakeLink(package / "Linked", outside.Path()));
    EngineFixture engine;
    lstrcpyA(engine.sp.szSetupSrcDir, (package.Path() + "\\").c_str());
    INSTALL_PATH_LIST list;
    engine.install.GetInstallPaths(&engine.sp, &list);
    testbed::RemoveLink(package / "Linked");
    EXPECT_EQ(installtest::Join({Upper("0|" + package.Path() + "\\A\\|NO-FILE")}),
              installtest::Join(installtest::LocationTexts(list)));
}

TEST(InstallPaths, ASelfExtractedPackageIsLookedForInTheExtractionFolder)
{
    testbed::SharedStateLock setupRun("SetupRun");
    const std::string extract = GetSelfExtractFolder().GetString();
    if (testbed::FolderExists(extract))
        GTEST_SKIP() << extract << " is there already and is left alone";
    testbed::FakeProcessBitness bitness(false);
    testbed::FakeEnginePlatform platform(OS_WIN7_32, false);
    struct Row {
        const char* pszName;
        const char* pszInf;
        std::vector<std::string> expected; // R the extraction folder
    };
    const Row rows[] = {
        {"its OS folder", "WIN7-32\\a.inf", {"1|R\\WIN7-32\\|NO-FILE", "0|R\\WIN7-32\\|NO-FILE"}},
        {"without OS data: the folder itself", "Drv\\a.inf", {"0|R\\|NO-FILE", "0|R\\DRV\\|NO-FILE"}},
    };
    for (const Row& row : rows) {
        // The folder and the ones above it are made as the extraction would make them: a fresh
        // machine has none of them.
        for (size_t pos = extract.find('\\', 3); pos != std::string::npos; pos = extract.find('\\', pos + 1))
            CreateDirectoryA(extract.substr(0, pos).c_str(), NULL);
        ASSERT_TRUE(CreateDirectoryA(extract.c_str(), NULL)) << extract;
        PutFile(extract, row.pszInf, kInf);
        EngineFixture engine;
        lstrcpyA(engine.sp.szSetupSrcDir, (extract + "\\").c_str());
        engine.sp.dwMode |= INSTALL_SELF_EXTRACT_MODE;
        INSTALL_PATH_LIST list;
        engine.install.GetInstallPaths(&engine.sp, &list);
        testbed::RemoveTree(extract);
        std::vector<std::string> expected;
        for (const std::string& e : row.expected)
            expected.push_back(Expand(e, extract));
        EXPECT_EQ(installtest::Join(expected), installtest::Join(installtest::LocationTexts(list))) << row.pszName;
    }
}

} // namespace
