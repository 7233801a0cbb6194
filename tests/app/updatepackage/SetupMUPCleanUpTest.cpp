// The clean-up after an update-package uninstall: the framework's default log of the package and
// the maker's emptied folder in Program Files go, and only after such an uninstall.
#include "app/updatepackage/SetupMUP.h"

#include "testbed/FileLinks.h"
#include "testbed/PendingRenamesValue.h"
#include "testbed/SharedStateLock.h"
#include "testbed/TestBed.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string ProgramName()
{
    char szPath[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, szPath, MAX_PATH);
    std::string path(szPath);
    return path.substr(path.rfind('\\') + 1);
}

std::string ProgramFilesX86()
{
    char szFolder[MAX_PATH] = {};
    DWORD dwSize = sizeof(szFolder);
    RegGetValueA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir", RRF_RT_REG_SZ,
                 nullptr, szFolder, &dwSize);
    return szFolder;
}

} // namespace

struct CleanUpCase {
    const char* name;
    DWORD dwMode;
    DWORD bDeviceUninstalled;
    bool bCleaned;
};

TEST(MUPCleanUp, AfterAnUpdatePackageUninstallTheDefaultLogAndTheEmptiedMakerFolderGo)
{
    testbed::SharedStateLock lock("MUPCleanUp");
    const std::string logFolder = testbed::WindowsFolder().substr(0, 3) + "Maro\\UpdatePackage\\log";
    const std::string log = logFolder + "\\" + ProgramName() + ".log";
    const std::string makerName = testbed::UniqueName("TVMaker");
    const std::string makerFolder = ProgramFilesX86() + "\\" + makerName;
    const std::string fullName = testbed::UniqueName("TVMaker");
    const std::string fullFolder = ProgramFilesX86() + "\\" + fullName;

    const DWORD kUninstall = UNINSTALL_MODE | MUP_MODE;
    const CleanUpCase cases[] = {
        {"update-package uninstall that removed a device", kUninstall, 1, true},
        {"nothing was removed", kUninstall, 0, false},
        {"an install run", INSTALL_MODE | MUP_MODE, 1, false},
        {"not in update-package mode", UNINSTALL_MODE, 1, false},
        {"the archive-extraction run", kUninstall | INSTALL_SELF_EXTRACT_MODE, 1, false},
    };
    for (const CleanUpCase& c : cases) {
        CreateDirectoryA(testbed::WindowsFolder().substr(0, 3).append("Maro").c_str(), nullptr);
        CreateDirectoryA(testbed::WindowsFolder().substr(0, 3).append("Maro\\UpdatePackage").c_str(), nullptr);
        CreateDirectoryA(logFolder.c_str(), nullptr);
        ASSERT_TRUE(testbed::WriteTextFile(log, "update log\r\n")) << c.name;
        CreateDirectoryA(makerFolder.c_str(), nullptr);
        CreateDirectoryA(fullFolder.c_str(), nullptr);
        ASSERT_TRUE(testbed::WriteTextFile(fullFolder + "\\kept.txt", "kept")) << c.name;
        {
            SETUP_PARMS sp;
            sp.dwMode = c.dwMode;
            sp.bDeviceUninstalled = c.bDeviceUninstalled;
            sp.FileCfgParms.csProgramFileSubPath = makerName.c_str();
            CSetupMUP mup(&sp);
        }
        EXPECT_EQ(!c.bCleaned, testbed::FileExists(log)) << c.name;
        EXPECT_EQ(!c.bCleaned, testbed::FolderExists(logFolder)) << c.name;
        EXPECT_EQ(!c.bCleaned, testbed::FolderExists(makerFolder)) << c.name;
        {
            // A maker folder that still holds something stays.
            SETUP_PARMS sp;
            sp.dwMode = c.dwMode;
            sp.bDeviceUninstalled = c.bDeviceUninstalled;
            sp.FileCfgParms.csProgramFileSubPath = fullName.c_str();
            CSetupMUP mup(&sp);
        }
        EXPECT_TRUE(testbed::FileExists(fullFolder + "\\kept.txt")) << c.name;
    }
    testbed::RemoveTree(makerFolder);
    testbed::RemoveTree(fullFolder);
    testbed::RemoveTree(logFolder);
}

// The default log lies in folders at the top of the drive, which users may create: a link among
// them, or a log someone holds open, must not make the clean-up delete another file, take
// ownership or leave a deletion for the next restart.
TEST(MUPCleanUp, TheDefaultLogGoesOnlyThroughRealFoldersAndNeverAtTheNextRestart)
{
    testbed::SharedStateLock lock("MUPCleanUp");
    const std::string maro = testbed::WindowsFolder().substr(0, 3) + "Maro";
    const std::string updatePackage = maro + "\\UpdatePackage";
    const std::string logName = ProgramName() + ".log";
    testbed::ScratchFolder victim("victim");
    struct Row {
        const char* what;
        bool link;  // UpdatePackage is a link to the victim's folder; else the log is held open
    };
    for (const Row& row : {Row{"a link on the way", true}, Row{"a log held open", false}}) {
        // What an earlier test or run left of the maker's folder goes first (a link as a link).
        testbed::RemoveLink(updatePackage);
        testbed::RemoveTree(maro);
        CreateDirectoryA(maro.c_str(), nullptr);
        std::string log = updatePackage + "\\log\\" + logName;
        if (row.link) {
            ASSERT_TRUE(CreateDirectoryA((victim / "log").c_str(), nullptr) || testbed::FolderExists(victim / "log"));
            ASSERT_TRUE(testbed::WriteTextFile(victim / "log\\" + logName, "the victim's"));
            ASSERT_TRUE(testbed::MakeLink(updatePackage, victim.Path())) << row.what;
        } else {
            CreateDirectoryA(updatePackage.c_str(), nullptr);
            CreateDirectoryA((updatePackage + "\\log").c_str(), nullptr);
            ASSERT_TRUE(testbed::WriteTextFile(log, "update log\r\n"));
        }
        HANDLE hHeld = row.link ? INVALID_HANDLE_VALUE
                                : CreateFileA(log.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        {
            SETUP_PARMS sp;
            sp.dwMode = UNINSTALL_MODE | MUP_MODE;
            sp.bDeviceUninstalled = 1;
            CSetupMUP mup(&sp);
        }
        if (hHeld != INVALID_HANDLE_VALUE)
            CloseHandle(hHeld);
        const std::string pending = testbed::GetPendingRenames();
        std::wstring wideName(logName.begin(), logName.end());
        EXPECT_EQ(pending.find(std::string(reinterpret_cast<const char*>(wideName.c_str()), wideName.size() * 2)),
                  std::string::npos) << row.what << ": nothing is left for the next restart";
        if (row.link) {
            EXPECT_TRUE(testbed::FileExists(victim / "log\\" + logName)) << row.what;
            EXPECT_TRUE(testbed::RemoveLink(updatePackage));
        } else {
            EXPECT_TRUE(testbed::FileExists(log)) << row.what;
        }
        testbed::RemoveTree(maro);
    }
}
