// Every library the program loads that is not Windows' own - the patch library, the helper
// library, the WaveRT co-installer and the driver-install framework library - comes only from an
// administrators-only tree, reached without a link: one planted where a user can write, behind a
// link, or in a folder a user made inside such a tree is never loaded, whichever of them asks. In a
// run from the copy of an unpacked package that came from a folder others can change, a library
// the copy carries loads only when it carries the maker's signature.
#include "app/CSetupApp.h"
#include "app/run/CopyRunRules.h"
#include "device/CYORDLL.h"
#include "device/difx/DifxLibrary.h"
#include "foundation/files/PackageLibraryGate.h"
#include "foundation/process/RunLauncher.h"
#include "foundation/system/PlatformBitness.h"
#include "install/workarounds/CVistaWaveRTWA.h"
#include "testbed/AdminOnlyStandIn.h"
#include "testbed/FileLinks.h"
#include "testbed/RunLog.h"
#include "testbed/TestBed.h"
#include "testbed/TestMakerCertificate.h"
#include "testbed/TestPrograms.h"
#include "testbed/TrustedPublishers.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Each of the program's loaders, asked to load its library from a folder: the stand-in it is given
// there and the name it looks for, and whether the library was loaded.
struct Loader {
    const char* what;
    const char* standIn;
    std::string (*name)();
    bool (*loads)(const std::string& folder);
};

bool PatchLoads(const std::string& folder)
{
    CSetupApp app;
    lstrcpynA(app.m_SetupParms.szSetupSrcDir, (folder + "\\").c_str(), sizeof(app.m_SetupParms.szSetupSrcDir));
    const BOOL bTookOver = app.RunPatchCode("-S");
    // The program keeps a patch loaded; the test lets it go so that its folder can.
    if (bTookOver)
        FreeLibrary(GetModuleHandleA((folder + "\\YORPTCH.DLL").c_str()));
    return bTookOver != FALSE;
}

bool HelperLibraryLoads(const std::string& folder)
{
    CYORDLL yordll;
    yordll.Initialize(folder.c_str());
    return yordll.IsLoaded() != FALSE;
}

// The co-installer stand-in writes "attach <name>" into the journal when it is loaded.
bool CoInstallerLoads(const std::string& folder)
{
    testbed::ScratchFolder journalFolder("plibj");
    const std::string journal = journalFolder / "journal.txt";
    SetEnvironmentVariableA("TESTBED_DLL_JOURNAL", journal.c_str());
    SETUP_PARMS sp;
    lstrcpynA(sp.szSetupSrcDir, (folder + "\\").c_str(), sizeof sp.szSetupSrcDir);
    DEVICE_DATA_LIST devices;
    _DEVICE_DATA device;
    device.SetupStatus = DEVICE_NEW_INSTALLED;
    device.csBusTypeAndDeviceID = "HDAUDIO\\FUNC_01&VEN_7E2D&DEV_0002";
    devices.AddTail(device);
    CVistaWaveRTWA().Run(&sp, &devices);
    SetEnvironmentVariableA("TESTBED_DLL_JOURNAL", nullptr);
    for (const std::string& line : testbed::ReadLogLines(journal)) {
        if (line.find("attach") != std::string::npos)
            return true;
    }
    return false;
}

bool DriverInstallLibraryLoads(const std::string& folder)
{
    return CDifxLibrary((folder + "\\DIFXAPI.DLL").c_str()).IsLoaded() != FALSE;
}

const Loader kLoaders[] = {
    {"the patch library", "StandInPatch.dll", [] { return std::string("YORPTCH.DLL"); }, PatchLoads},
    {"the helper library", "StandInYORDLL.dll",
     [] { return std::string(IsOS64Bit() ? YORDLL_FILE_64 : YORDLL_FILE_32); }, HelperLibraryLoads},
    {"the WaveRT co-installer", "StandInCoInstaller.dll", [] { return std::string("COINST.DLL"); },
     CoInstallerLoads},
    {"the driver-install library", "StandInPlainDll.dll", [] { return std::string("DIFXAPI.DLL"); },
     DriverInstallLibraryLoads},
};

} // namespace

TEST(ProductLibraries, EachLoadsOnlyFromAnAdministratorsOnlyTree)
{
    testbed::ScratchFolder tree("plibtree");
    testbed::ScratchFolder user("plibuser");
    ASSERT_TRUE(CreateDirectoryA((tree / "Telvoric").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA((tree / "untrusted").c_str(), nullptr));
    // A folder a user can write to, reached through a link inside the tree.
    ASSERT_TRUE(CreateDirectoryA((user / "target").c_str(), nullptr));
    ASSERT_TRUE(testbed::MakeLink(tree / "Telvoric\\Linked", user / "target"));
    // The tree itself, reached through a link a user made.
    ASSERT_TRUE(testbed::MakeLink(user / "tree", tree / "Telvoric"));
    testbed::AdminOnlyStandIn adminOnly(tree.Path(), tree / "untrusted");

    struct Place {
        const char* what;
        std::string folder;  // where the loader is sent
        std::string planted; // where the library is put (the link's target for a link)
        bool loads;
    };
    const Place places[] = {
        {"a folder a user can write to", user / "plain", user / "plain", false},
        {"a link inside the tree to a user's folder", tree / "Telvoric\\Linked", user / "target", false},
        {"the tree through a user's link to it", user / "tree\\Pkg", tree / "Telvoric\\Pkg", false},
        {"a folder a user made in the tree", tree / "untrusted\\Pkg", tree / "untrusted\\Pkg", false},
        {"a folder of the administrators-only tree", tree / "Telvoric\\Audio", tree / "Telvoric\\Audio", true},
    };
    for (const Loader& loader : kLoaders) {
        for (const Place& place : places) {
            SCOPED_TRACE(std::string(loader.what) + ", " + place.what);
            CreateDirectoryA(place.planted.c_str(), nullptr);
            const std::string library = place.planted + "\\" + loader.name();
            ASSERT_TRUE(testbed::CopyTestProgram(loader.standIn, library));
            testbed::ScopedRunLog log;
            EXPECT_EQ(loader.loads(place.folder), place.loads);
            if (!place.loads) {
                EXPECT_TRUE(log.Contains("not loaded")) << "the refusal is logged";
            }
            EXPECT_TRUE(DeleteFileA(library.c_str())) << "the library is let go again";
        }
    }
    EXPECT_TRUE(testbed::RemoveLink(tree / "Telvoric\\Linked"));
    EXPECT_TRUE(testbed::RemoveLink(user / "tree"));
}

namespace {

// Who signed a library the test plants, and whose certificate the program takes for the maker's.
enum class LibrarySigner { None, TestMaker, Foreign, TestMakerUnderOwnPin };

struct SignedLibrary {
    const char* what;
    const char* file;
    LibrarySigner signer;
};

// The libraries a copied package may carry for each loader: unsigned, and where the test bed has
// one, signed by the stand-in for the maker's key or by another.
struct CopiedLoader {
    const Loader& loader;
    std::vector<SignedLibrary> libraries;
};

// The copy run's rules, taken as a run from the copy takes them, and let go again.
struct CopyRunRulesTaken {
    CopyRunRulesTaken(const std::string& program, BOOL bPacked) { TakeCopyRunRules(program.c_str(), bPacked); }
    ~CopyRunRulesTaken()
    {
        RequireMakerSignatureBelow(nullptr);
        SetRunLauncherProcess(0);
    }
};

} // namespace

// The copy lies in an administrators-only folder, but it carries what anyone put in the folder it
// came from: its libraries load only when the maker signed them - not unsigned, not signed by
// another key, not signed by the test key while the program pins its own certificate - in its
// folder and below. Everywhere else, and in the everyday roads (a packed package's copy, whose
// extraction is its own; a package in an administrators' folder, which runs in place and takes no
// copy rules), every library loads as it did.
TEST(ProductLibraries, ACopiedPackagesLibraryLoadsOnlyWhenTheMakerSignedIt)
{
    testbed::ScratchFolder tree("plibcopy");
    const std::string copy = tree / "Copy";
    const std::string elsewhere = tree / "Telvoric\\Audio";
    ASSERT_TRUE(CreateDirectoryA(copy.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA((tree / "Telvoric").c_str(), nullptr));
    testbed::AdminOnlyStandIn adminOnly(tree.Path());
    const CopiedLoader loaders[] = {
        {kLoaders[1],
         {{"unsigned", "StandInYORDLL.dll", LibrarySigner::None},
          {"signed by the maker", testbed::MAKER_SIGNED_YORDLL, LibrarySigner::TestMaker},
          {"signed by another key", testbed::FOREIGN_SIGNED_YORDLL, LibrarySigner::Foreign},
          {"signed by the test key under the program's own pin", testbed::MAKER_SIGNED_YORDLL,
           LibrarySigner::TestMakerUnderOwnPin}}},
        {kLoaders[2],
         {{"unsigned", "StandInCoInstaller.dll", LibrarySigner::None},
          {"signed by the maker", testbed::MAKER_SIGNED_COINSTALLER, LibrarySigner::TestMaker}}},
        {kLoaders[3], {{"unsigned", "StandInPlainDll.dll", LibrarySigner::None}}},
    };
    struct Road {
        const char* what;
        bool bCopyRules; // the run is a copy of a package from a folder others can change
        BOOL bPacked;
        std::string folder;
        bool bGuarded;
    };
    const Road roads[] = {
        {"the copied package's folder", true, FALSE, copy, true},
        {"a folder inside the copied package", true, FALSE, copy + "\\Win10-64", true},
        {"an administrators' folder outside the copy", true, FALSE, elsewhere, false},
        {"a packed package's copy", true, TRUE, copy, false},
        {"a package in an administrators' folder", false, FALSE, copy, false},
    };
    for (const CopiedLoader& copied : loaders) {
        for (const Road& road : roads) {
            for (const SignedLibrary& library : copied.libraries) {
                SCOPED_TRACE(std::string(copied.loader.what) + ", " + library.what + ", " + road.what);
                CreateDirectoryA(road.folder.c_str(), nullptr);
                const std::string planted = road.folder + "\\" + copied.loader.name();
                ASSERT_TRUE(testbed::CopyTestProgram(library.file, planted));
                std::unique_ptr<testbed::TestMakerCertificate> maker;
                if (library.signer != LibrarySigner::TestMakerUnderOwnPin) {
                    maker.reset(new testbed::TestMakerCertificate);
                    ASSERT_TRUE(maker->IsReady());
                }
                std::unique_ptr<CopyRunRulesTaken> rules;
                if (road.bCopyRules)
                    rules.reset(new CopyRunRulesTaken(copy + "\\Setup.exe", road.bPacked));
                testbed::ScopedRunLog log;
                const bool bLoads = !road.bGuarded || library.signer == LibrarySigner::TestMaker;
                EXPECT_EQ(copied.loader.loads(road.folder), bLoads);
                if (!bLoads) {
                    EXPECT_TRUE(log.Contains(planted + " came with a package copied from a folder others can change "
                                                       "and does not carry the maker's signature: not loaded"))
                        << "the refusal names the library";
                }
                rules.reset();
                EXPECT_TRUE(DeleteFileA(planted.c_str())) << "the library is let go again";
            }
        }
    }
}
