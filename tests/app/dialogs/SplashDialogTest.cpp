// The splash screen: which pictures it collects (from the package's splash cabinet or folder), in
// which order, and how long each stays, and its first tick that runs the setup while the picture
// shows, centred and sized to the picture.
#include "app/dialogs/SetupDlg.h"
#include "app/dialogs/SetupResources.h"
#include "app/engines/SetupEngines.h"
#include "foundation/setup/SetupBits.h"
#include "foundation/system/SystemFolders.h"
#include "testbed/Cabinets.h"
#include "testbed/SharedStateLock.h"
#include "testbed/StandInEngines.h"
#include "testbed/TestBed.h"
#include "testbed/TrackedTempSweep.h"
#include "tests/app/dialogs/DialogRunner.h"
#include "tests/app/dialogs/SplashPicture.h"

#include <fstream>
#include <gtest/gtest.h>
#include <vector>

using splashtest::WritePicture;

namespace {

std::vector<std::string> Pictures(const SETUP_PARMS& sp)
{
    std::vector<std::string> pictures;
    for (POSITION pos = sp.SplashCfg.lstSplashPictures.GetHeadPosition(); pos != NULL;)
        pictures.push_back(sp.SplashCfg.lstSplashPictures.GetNext(pos).GetString());
    return pictures;
}

// Folder scans are expected to give upper-case paths, while the scratch paths keep their own case,
// so expected paths go through here. The cast to unsigned char matters because toupper is
// undefined for negative char values.
std::string Upper(std::string text)
{
    for (char& ch : text)
        ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
    return text;
}

// The splash folder's INI files are setup files like the package's others: SetupAPI opens them.
#define SPLASH_INI_SIGNATURE "[Version]\r\nSignature=\"$Windows NT$\"\r\n"

// One package layout and the show it should give. An empty files list leaves the package folder
// empty, without even a Splash folder.
struct PictureCase {
    const char* name;
    std::vector<std::string> files;   // below the package folder
    const char* pszIni;               // Splash\SPLASH.INI, when given
    bool bNamedPicture;               // [FileCfg] SplashScreenFile names Named.jpg
    std::vector<std::string> expected;
    // Milliseconds for one picture, not for the whole show; 0 when there is nothing to show.
    DWORD dwPictureTime;
};

} // namespace

TEST(SplashDialog, CollectsThePackagesPicturesInOrderAndSharesTheTimeOut)
{
    // The total time is divided by the number of pictures. Without an INI file the total is 60000,
    // giving 60000, 30000 and 20000 for one, two and three pictures. A configured 30 seconds over
    // three pictures gives 10000, and 8 seconds over two gives 4000, where the uninstall value of
    // 2 in the same file must not be picked up. The first two rows also place a picture in Splash
    // that must lose to a better source.
    const PictureCase cases[] = {
        {"named picture wins", {"Splash\\A.jpg", "Named.jpg"}, nullptr, true, {"Named.jpg"}, 60000},
        {"install folder, sorted", {"Splash\\Install\\B.png", "Splash\\Install\\A.jpg", "Splash\\C.jpg"}, nullptr,
         false, {"SPLASH\\INSTALL\\A.JPG", "SPLASH\\INSTALL\\B.PNG"}, 30000},
        {"splash folder, three pictures", {"Splash\\c.jpg", "Splash\\a.jpg", "Splash\\b.png"}, nullptr, false,
         {"SPLASH\\A.JPG", "SPLASH\\B.PNG", "SPLASH\\C.JPG"}, 20000},
        {"configured time-out", {"Splash\\a.jpg", "Splash\\b.jpg", "Splash\\c.jpg"},
         SPLASH_INI_SIGNATURE "[SplashScreenCfg]\r\nDISPLAY_INSTALL_TIME_OUT=30\r\n", false,
         {"SPLASH\\A.JPG", "SPLASH\\B.JPG", "SPLASH\\C.JPG"}, 10000},
        {"time-out key in any case", {"Splash\\a.jpg", "Splash\\b.jpg"},
         SPLASH_INI_SIGNATURE "[SplashScreenCfg]\r\ndisplay_install_time_out=8\r\nDISPLAY_UNINSTALL_TIME_OUT=2\r\n",
         false,
         {"SPLASH\\A.JPG", "SPLASH\\B.JPG"}, 4000},
        {"no pictures", {}, nullptr, false, {}, 0},
    };
    for (const PictureCase& c : cases) {
        testbed::ScratchFolder folder("spl");
        for (const std::string& file : c.files) {
            // The call simply fails when an earlier file of the case already made the folder,
            // which does no harm here.
            CreateDirectoryA((folder / "Splash").c_str(), NULL);
            if (file.find("Install") != std::string::npos)
                CreateDirectoryA((folder / "Splash\\Install").c_str(), NULL);
            WritePicture(folder / file);
        }
        if (c.pszIni != nullptr) {
            std::ofstream ini(folder / "Splash\\SPLASH.INI", std::ios::binary);
            ini << c.pszIni;
        }
        SETUP_PARMS sp;
        sp.dwMode = INSTALL_MODE;
        // The source folder is passed with a trailing backslash, as the setup parameters hold it
        // in these tests.
        snprintf(sp.szSetupSrcDir, sizeof(sp.szSetupSrcDir), "%s\\", folder.Path().c_str());
        if (c.bNamedPicture)
            sp.FileCfgParms.csSplashScreenFile = (folder / "Named.jpg").c_str();
        CSetupDlg dlg(&sp, nullptr);
        std::vector<std::string> expected;
        // A picture named by the configuration keeps the spelling it was given, whereas scanned
        // ones are compared in upper case.
        for (const std::string& name : c.expected)
            expected.push_back(c.bNamedPicture ? folder / name : Upper(folder / name));
        EXPECT_EQ(Pictures(sp), expected) << c.name;
        EXPECT_EQ(sp.SplashCfg.bSplashShown, expected.empty() ? 0u : 1u) << c.name;
        EXPECT_EQ(sp.SplashCfg.dwPictureTime, c.dwPictureTime) << c.name;
        // This value is expected in each case, including the one that finds no picture.
        EXPECT_EQ(std::string(sp.SplashCfg.csSplashPicture.GetString()), "SSFile") << c.name;
        if (!expected.empty()) {
            EXPECT_EQ(std::string(dlg.m_csPictureFile.GetString()), expected.front()) << c.name;
            // The show starts on the first picture, so as many steps as there are pictures must
            // lead back to it: with three, the steps go to the second, the third and the first
            // again. A single picture follows itself.
            for (size_t i = 1; i <= expected.size(); ++i)
                dlg.NextSplashPicture();
            EXPECT_EQ(std::string(dlg.m_csPictureFile.GetString()), expected.front()) << c.name << ": the show starts again";
        }
    }
}

TEST(SplashDialog, FirstTickRunsTheSetupWhileThePictureShowsCentred)
{
    testbed::ScratchFolder folder("spl");
    CreateDirectoryA((folder / "Splash").c_str(), NULL);
    WritePicture(folder / "Splash\\Banner.jpg");
    // The setup's steps write the machine's one progress record.
    testbed::SharedStateLock progBarLock("ProgBar");
    testbed::StandInInstallEngine install;
    // The engine is registered globally, so it has to be in place before the dialog's first tick
    // looks for it.
    SetInstallEngine(&install);
    SETUP_PARMS sp;
    sp.hResInstance = GetModuleHandleA(NULL);
    sp.dwMode = INSTALL_MODE | SILENT_MODE;
    snprintf(sp.szSetupSrcDir, sizeof(sp.szSetupSrcDir), "%s\\", folder.Path().c_str());
    {
        CSetupDlg dlg(&sp, nullptr);
        // The block is set before the dialog runs; set later, the setup could pass this step and
        // close the splash before it is measured.
        install.Block("SetupInstallEnviroment");
        dialogtest::ModalRunner run(&dlg);
        // Whatever fails below, the held step is let go before the dialog is waited for.
        struct ReleaseAtEnd {
            testbed::StandInInstallEngine& engine;
            ~ReleaseAtEnd() { engine.Release(); }
        } releaseAtEnd{install};
        ASSERT_TRUE(run.WaitShown());
        ASSERT_TRUE(install.WaitEntered(20000)) << "the first tick starts the setup";
        RECT rc = {};
        GetWindowRect(run.Hwnd(), &rc);
        RECT work = {};
        SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
        EXPECT_EQ(rc.right - rc.left, 120) << "sized to the picture";
        EXPECT_EQ(rc.bottom - rc.top, 300);
        // Half the picture's width of 120 is 60, so on a work area ending at 1920 the left edge
        // should be 900.
        EXPECT_EQ(rc.left, work.right / 2 - 60) << "centred";
        testbed::SaveWindowShot(run.Hwnd(), "splash");
        install.Release();
        ASSERT_TRUE(run.WaitEnded());
        EXPECT_EQ(run.result, IDOK);
    }
    std::vector<std::string> expected = {"SetupInstallEnviroment", "Install", "DoGyorDeferInstallApp"};
    EXPECT_EQ(install.Calls(), expected);
    // The registration must go before the local engine it points to is destroyed.
    SetInstallEngine(nullptr);
}

TEST(SplashDialog, CabinetPicturesAreExtractedIntoAFreshFolderOfTheirOwn)
{
    struct Case {
        const char* name;
        std::vector<testbed::CabMember> members;  // empty: Splash.cab is no cabinet at all
        // Planting a folder under the expected name shows that the dialog neither reuses it nor
        // clears it out.
        bool bPlantFolder;                         // a "SplashScreenImage" folder exists before the run
        std::vector<std::string> expected;         // below the fresh folder, or below the package folder
        bool bFromCabinet;
    };
    // The first cabinet stores b before a, yet the pictures must come out sorted. Its member in a
    // subfolder is not expected in the show, and x.jpg from the splash folder must not appear
    // beside the cabinet's pictures.
    const Case cases[] = {
        {"the cabinet wins over the splash folder",
         {{"b.jpg", "picture b"}, {"a.jpg", "picture a"}, {"sub\\c.jpg", "c"}},
         false, {"A.JPG", "B.JPG"}, true},
        {"a folder of that name made by someone else is left alone", {{"a.jpg", "picture a"}}, true, {"A.JPG"}, true},
        {"a damaged cabinet falls back to the splash folder", {}, false, {"SPLASH\\X.JPG"}, false},
    };
    char szWindowsTemp[MAX_PATH] = "";
    ASSERT_TRUE(GetWindowsTempFolder(szWindowsTemp, MAX_PATH, TRUE));
    // The name is appended without a separator, so the temp path has to end in a backslash.
    const std::string planted = std::string(szWindowsTemp) + "SplashScreenImage";
    for (const Case& c : cases) {
        // The sweep is created before the dialog so that folders the constructor makes can be told
        // from those already there.
        testbed::TrackedTempSweep sweep;
        testbed::ScratchFolder folder("splc");
        CreateDirectoryA((folder / "Splash").c_str(), NULL);
        WritePicture(folder / "Splash\\x.jpg");
        if (c.members.empty()) {
            // The text starts with a cabinet's signature but lacks the rest of the header, so a
            // check of the first four bytes alone would accept it.
            std::ofstream(folder / "Splash.cab", std::ios::binary) << "MSCF but nothing else";
        } else {
            ASSERT_TRUE(testbed::MakeCabinet(folder / "Splash.cab", folder / "src", c.members)) << c.name;
        }
        // This stays false when the folder already exists, and then neither the checks nor the
        // cleanup below touch a folder this test did not make.
        const bool bPlanted = c.bPlantFolder && CreateDirectoryA(planted.c_str(), NULL);
        if (bPlanted)
            std::ofstream(planted + "\\PLANTED.JPG", std::ios::binary) << "not the package's";

        SETUP_PARMS sp;
        sp.dwMode = INSTALL_MODE;
        snprintf(sp.szSetupSrcDir, sizeof(sp.szSetupSrcDir), "%s\\", folder.Path().c_str());
        // Construction alone extracts and collects the pictures; the dialog is not shown in this
        // test.
        CSetupDlg dlg(&sp, nullptr);

        const std::vector<std::string> made = sweep.NewFolders();
        std::vector<std::string> expected;
        if (c.bFromCabinet) {
            ASSERT_EQ(made.size(), 1u) << c.name << ": one fresh folder for the pictures";
            if (bPlanted)
                EXPECT_NE(Upper(made[0]), Upper(planted)) << c.name;
            for (const std::string& name : c.expected)
                expected.push_back(Upper(made[0] + "\\" + name));
            std::string text;
            // The content is compared too, because a correct list of names would not reveal an
            // empty or wrong extracted file.
            EXPECT_TRUE(testbed::ReadTextFile(made[0] + "\\a.jpg", text) && text == "picture a") << c.name;
        } else {
            for (const std::string& name : c.expected)
                expected.push_back(Upper(folder / name));
        }
        EXPECT_EQ(Pictures(sp), expected) << c.name;
        EXPECT_EQ(sp.SplashCfg.bSplashShown, 1u) << c.name;
        if (bPlanted) {
            EXPECT_NE(GetFileAttributesA((planted + "\\PLANTED.JPG").c_str()), INVALID_FILE_ATTRIBUTES)
                << c.name << ": the other folder is not emptied";
            // The file goes first, since RemoveDirectory fails on a folder that is not empty.
            DeleteFileA((planted + "\\PLANTED.JPG").c_str());
            RemoveDirectoryA(planted.c_str());
        }
    }
}
