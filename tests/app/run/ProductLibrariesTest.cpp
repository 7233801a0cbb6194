// Every library the program loads that is not Windows' own - the patch library, the helper
// library, the WaveRT co-installer and the driver-install framework library - comes only from an
// administrators-only tree, reached without a link: one planted where a user can write, behind a
// link, or in a folder a user made inside such a tree is never loaded, whichever of them asks.
#include "app/CSetupApp.h"
#include "device/CYORDLL.h"
#include "device/difx/DifxLibrary.h"
#include "foundation/system/PlatformBitness.h"
#include "install/workarounds/CVistaWaveRTWA.h"
#include "testbed/AdminOnlyStandIn.h"
#include "testbed/FileLinks.h"
#include "testbed/RunLog.h"
#include "testbed/TestBed.h"
#include "testbed/TestPrograms.h"

#include <gtest/gtest.h>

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
