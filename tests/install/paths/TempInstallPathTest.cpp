// The temporary package copy of pre-install and continuation runs: its layout with the
// application folders the package's InstallApp lines reach, "PreInstallPath" naming it, the
// previous copy removed only when it is one of ours, and the OS folder inside the copy.
#include "tests/install/engine/EngineFixture.h"

#include "foundation/system/OSPlatform.h"
#include "testbed/FakeEnginePlatform.h"
#include "testbed/FakeProcessBitness.h"
#include "testbed/IniFolder.h"
#include "testbed/RawRegistry.h"
#include "testbed/RunLog.h"
#include "tests/install/package/PackageTree.h"

#include <gtest/gtest.h>

namespace {

using installtest::EngineFixture;
using installtest::PutFile;
using installtest::Upper;

// Reads the value through the same view, GetParmsHandOverView(), that WritePreInstallPath writes
// to. The result of the call is dropped: callers compare the text with the expected path, and that
// comparison is the check.
std::string ReadPreInstallPath(const EngineFixture& engine)
{
    std::string text;
    testbed::RawGetString(HKEY_LOCAL_MACHINE, engine.Key(), GetParmsHandOverView(), PRE_INSTALL_PATH_VALUE, text);
    return text;
}

void WritePreInstallPath(const EngineFixture& engine, const std::string& text)
{
    // std::string's length leaves out its terminator, so one '\0' is added to make the stored
    // REG_SZ data end with it.
    testbed::RawSetValue(HKEY_LOCAL_MACHINE, engine.Key(), GetParmsHandOverView(), PRE_INSTALL_PATH_VALUE, REG_SZ,
                         text + std::string(1, '\0'));
}

// The copy root of a package copy folder: up to and including "xyz\".
std::string CopyRoot(const std::string& copy)
{
    // The search runs on an upper-case copy, but the cut is made in the original text, so the
    // casing survives. "C:\Windows\Tlvr\setup1Axyz\Folder0\" gives "C:\Windows\Tlvr\setup1Axyz\":
    // the 4 covers "xyz" and its backslash.
    const size_t pos = Upper(copy).find("XYZ\\");
    return pos == std::string::npos ? std::string() : copy.substr(0, pos + 4);
}

// A folder "<Windows>\Tlvr\setup<hex>xyz" of a name no other test uses.
std::string MakeOwnPatternCopy()
{
    char szName[64];
    // The mask keeps the random part to four hex digits, so the name is at most 5 + 8 + 4 + 3 = 20
    // characters and fits the buffer.
    wsprintfA(szName, "setup%08X%04Xxyz", GetTickCount() ^ (GetCurrentProcessId() << 12), (unsigned)(rand() & 0xFFFF));
    const std::string folder = testbed::WindowsFolder() + "\\Tlvr\\" + szName;
    // Writing a file inside "WIN7-32" gives the old copy its OS folder. The returned path stops at
    // the setup folder, with no trailing backslash, because that is the level whose removal is
    // checked.
    PutFile(testbed::WindowsFolder(), std::string("Tlvr\\") + szName + "\\WIN7-32\\old.inf");
    return folder;
}

TEST(TempInstallPath, APackageWithoutApplicationFoldersLandsInTheCopyRoot)
{
    testbed::ScratchFolder package("tmpcopy");
    PutFile(package.Path(), "a.inf", "[Version]");
    PutFile(package.Path(), "Sub\\b.txt", "b");
    EngineFixture engine;
    char szCopy[MAX_PATH] = {};
    ASSERT_TRUE(engine.install.SetupTempInstallPath(package.Path().c_str(), szCopy));
    const std::string copy = szCopy;
    EXPECT_STREQ(copy.c_str(), engine.install.m_csTempInstallPath.GetString());
    // CopyRoot cuts right behind "xyz\", so the two are equal only if no folder follows it. It
    // also proves the trailing backslash that the file checks below rely on when they append
    // names.
    EXPECT_EQ(CopyRoot(copy), copy) << "depth 0: the package lies in the copy root itself";
    EXPECT_TRUE(IsOwnTempInstallCopy(copy.c_str()));
    EXPECT_TRUE(testbed::FileExists(copy + "a.inf"));
    EXPECT_TRUE(testbed::FileExists(copy + "Sub\\b.txt"));
    EXPECT_EQ(copy, ReadPreInstallPath(engine));
    testbed::RemoveTree(CopyRoot(copy));
}

TEST(TempInstallPath, ApplicationFoldersAboveThePackageKeepTheirPlaces)
{
    testbed::ScratchFolder top("tmpapps");
    // Two levels below the scratch folder, so that "..\..\" from the package still ends inside it:
    // "..\Apps1" is "Mid\Apps1" and "..\..\Apps2" is "Apps2".
    const std::string pkg = "Mid\\Pkg";
    PutFile(top.Path(), pkg + "\\a.inf", "[Version]");
    PutFile(top.Path(), "Mid\\Apps1\\app1.exe", "one");
    PutFile(top.Path(), "Apps2\\Tool\\app2.exe", "two");
    PutFile(top.Path(), pkg + "\\apps.ini",
            testbed::IniFolder::Text({{"TASKS", {"CopyFiles = x"}},
                                      {"InstallApp", {"InstallApp = ..\\Apps1\\app1.exe", "InstallApp = ..\\..\\Apps2\\Tool\\app2.exe"}}},
                                     true));
    {
        // The depth the copy's layout follows: the deepest line reaches two folders up.
        KINIFile probe;
        CList<INSTALL_APP_FOLDER_INFO> list;
        ASSERT_EQ(probe.GetInstallAppCopyDepthInfo((top / pkg).c_str(), &list), 2u);
    }
    EngineFixture engine;
    char szCopy[MAX_PATH] = {};
    ASSERT_TRUE(engine.install.SetupTempInstallPath((top / pkg).c_str(), szCopy));
    const std::string copy = szCopy;
    const std::string root = CopyRoot(copy);
    // Depth 2 puts the package two folders below the root, with Folder0 in the place of "Mid" and
    // Folder1 in that of "Pkg". The InstallApp lines then still resolve from the copy: "..\Apps1"
    // reaches Folder0\Apps1 and "..\..\Apps2" reaches Apps2 in the root.
    EXPECT_EQ(Upper(root + "Folder0\\Folder1\\"), Upper(copy));
    EXPECT_TRUE(testbed::FileExists(copy + "a.inf"));
    EXPECT_TRUE(testbed::FileExists(root + "Folder0\\Apps1\\app1.exe")) << "one level above the package copy";
    EXPECT_TRUE(testbed::FileExists(root + "Apps2\\Tool\\app2.exe")) << "two levels above the package copy";
    testbed::RemoveTree(root);
}

TEST(TempInstallPath, OnlyAPreviousCopyOfOursIsRemoved)
{
    struct Row {
        const char* pszName;
        int nKind; // 0 ours, 1 a scratch folder named like ours, 2 no "xyz\", 3 ours after "..\" steps elsewhere
        bool bRemoved;
    };
    const Row rows[] = {
        {"our copy, named with its OS folder", 0, true},
        {"a folder elsewhere with \"xyz\\\"", 1, false},
        {"a value without \"xyz\\\"", 2, false},
        {"steps up out of the copies' folder", 3, false},
    };
    for (const Row& row : rows) {
        testbed::ScratchFolder package("tmpprev");
        testbed::ScratchFolder elsewhere("tmpelse");
        PutFile(package.Path(), "a.inf", "[Version]");
        std::string folder;
        std::string value;
        switch (row.nKind) {
        case 0:
            folder = MakeOwnPatternCopy();
            // The value points one level deeper than the folder that has to go, so the removal
            // must climb to the setup folder and not stop at "WIN7-32".
            value = folder + "\\WIN7-32\\";
            break;
        case 1:
            // The name fits the pattern but the folder lies outside "<Windows>\Tlvr", so the name
            // alone must not be enough for a removal.
            folder = elsewhere / "setup1234xyz";
            PutFile(elsewhere.Path(), "setup1234xyz\\keep.txt");
            value = folder + "\\";
            break;
        case 2:
            folder = elsewhere.Path();
            PutFile(elsewhere.Path(), "keep.txt");
            value = folder + "\\";
            break;
        default:
            folder = elsewhere / "setup5678xyz";
            PutFile(elsewhere.Path(), "setup5678xyz\\keep.txt");
            // The text begins like one of our copies, yet the steps lead from Tlvr up to the drive
            // root, where a surplus step stays. substr(3) drops the "C:\" of the scratch path, so
            // both folders have to be on the same drive. A check of the unresolved prefix would
            // delete the wrong folder.
            value = testbed::WindowsFolder() + "\\Tlvr\\..\\..\\..\\" + folder.substr(3) + "\\";
            break;
        }
        EngineFixture engine;
        // Written after the engine exists, since its key is needed, and before the call that looks
        // for a previous copy.
        WritePreInstallPath(engine, value);
        char szCopy[MAX_PATH] = {};
        ASSERT_TRUE(engine.install.SetupTempInstallPath(package.Path().c_str(), szCopy)) << row.pszName;
        EXPECT_EQ(!row.bRemoved, testbed::FolderExists(folder)) << row.pszName;
        // The value must name the new copy in every row, also where the old folder was kept.
        EXPECT_EQ(std::string(szCopy), ReadPreInstallPath(engine)) << row.pszName;
        testbed::RemoveTree(CopyRoot(szCopy));
        // This folder lies under the Windows folder and not in a scratch folder, so it is removed
        // here in case the engine left it.
        if (row.nKind == 0)
            testbed::RemoveTree(folder);
    }
}

TEST(TempInstallPath, APreInstallRunWorksFromTheOSFolderInsideTheCopy)
{
    // Windows 7, 32-bit, is the system that the package's only folder, "WIN7-32", is meant for.
    testbed::FakeEnginePlatform platform(OS_WIN7_32, false);
    testbed::FakeProcessBitness bitness(false);
    testbed::ScratchFolder package("tmpos");
    PutFile(package.Path(), "WIN7-32\\a.inf", "[Version]");
    EngineFixture engine;
    lstrcpyA(engine.sp.szSetupSrcDir, (package.Path() + "\\").c_str());
    HANDLE hRoot = CreateEventA(NULL, TRUE, FALSE, NULL);
    // A plain event supplies a real handle for this field. It is taken out again before the handle
    // is closed, so the parameters do not keep a dead one.
    engine.sp.hRootMutex = hRoot;
    engine.sp.dwSetupConfig |= CFG_FCTI;
    INSTALL_PATH_LIST list;
    ASSERT_EQ(1, engine.install.GetInstallPaths(&engine.sp, &list));
    const std::string copy = engine.install.m_csTempInstallPath.GetString();
    EXPECT_EQ(Upper("0|" + copy + "WIN7-32\\|NO-FILE"), installtest::LocationTexts(list)[0]);
    // The member keeps the copy folder itself, while the registry value goes one level deeper, to
    // the OS folder. In the package without OS folders above, the two are equal.
    EXPECT_EQ(Upper(copy + "WIN7-32\\"), Upper(ReadPreInstallPath(engine)));
    EXPECT_TRUE(testbed::FileExists(copy + "WIN7-32\\a.inf"));
    engine.sp.hRootMutex = NULL;
    CloseHandle(hRoot);
    testbed::RemoveTree(CopyRoot(copy));
}

} // namespace
