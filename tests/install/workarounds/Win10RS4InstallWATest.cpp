// The earlier generation's co-installer and companion applications before a third-generation
// package: when the package carries it, which co-installer values lead to a deletion, a move aside
// or nothing, and what the applications' removal leaves on the machine.
#include "install/workarounds/CWin10RS4InstallWA.h"

#include "foundation/process/ProcessControl.h"
#include "testbed/DeviceFixture.h"
#include "testbed/FakeDeviceApi.h"
#include "testbed/RawRegistry.h"
#include "testbed/RecordingWindow.h"
#include "testbed/RunLog.h"
#include "testbed/SharedStateLock.h"
#include "testbed/TestBed.h"
#include "testbed/TestPrograms.h"
#include "testbed/TestServices.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

struct CaseRow {
    const char* pszName;
    const char* pszFile;   // made in the package folder, or nullptr
    const char* pszFolder; // made in the package folder, or nullptr
    BOOL bExpected;
};

TEST(Win10RS4InstallWA, IsCaseWhenThePackageCarriesTheThirdGeneration)
{
    const CaseRow rows[] = {
        {"the cabinet", RS4_AL3_CABINET, nullptr, TRUE},
        {"the unpacked folder", nullptr, RS4_AL3_FOLDER, TRUE},
        {"neither", "OTHER.CAB", "Other", FALSE},
        {"a file named like the folder", RS4_AL3_FOLDER, nullptr, FALSE},
        {"a folder named like the cabinet", nullptr, RS4_AL3_CABINET, FALSE},
    };
    for (const CaseRow& row : rows) {
        SCOPED_TRACE(row.pszName);
        testbed::ScratchFolder package("rs4");
        if (row.pszFile != nullptr) {
            ASSERT_TRUE(testbed::WriteTextFile(package / row.pszFile, "x"));
        }
        if (row.pszFolder != nullptr) {
            ASSERT_TRUE(CreateDirectoryA((package / row.pszFolder).c_str(), nullptr));
        }
        _DEVICE_DATA device;
        device.csInstallPath = package.Path().c_str();
        EXPECT_EQ(CWin10RS4InstallWA().IsCase(device), row.bExpected);
    }
}

// A co-installer file in the native system folder (where the device installer takes co-installers
// from), removed (with its ".bak") when the test ends.
class SystemFolderFile {
public:
    SystemFolderFile(const std::string& fixture, bool bReadOnly)
        : m_name(testbed::UniqueProgramName("RS4CO") + ".dll"), m_path(testbed::NativeSystemFolder() + "\\" + m_name)
    {
        m_bPlaced = testbed::CopyTestProgram(fixture, m_path) &&
                    (!bReadOnly || SetFileAttributesA(m_path.c_str(), FILE_ATTRIBUTE_READONLY));
    }
    ~SystemFolderFile()
    {
        for (const std::string& path : {m_path, m_path + RS4_MOVED_ASIDE_EXTENSION}) {
            SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileA(path.c_str());
        }
    }
    bool Placed() const { return m_bPlaced; }
    const std::string& Name() const { return m_name; }
    bool Exists() const { return testbed::FileExists(m_path); }
    bool MovedAside() const { return testbed::FileExists(m_path + RS4_MOVED_ASIDE_EXTENSION); }

private:
    std::string m_name;
    std::string m_path;
    bool m_bPlaced = false;
};

enum class FileFate { Deleted, MovedAside, Left };

struct CoInstallerRow {
    const char* pszName;
    const char* pszFixture; // the version fixture copied into the system folder
    bool bReadOnly;         // a file that cannot be deleted, only renamed
    DWORD dwType;
    std::string valueBefore; // the value's text before the file name ...
    std::string valueAfter;  // ... and after it
    FileFate outcome;
};

TEST(Win10RS4InstallWA, TheFirstCoInstallerGoesOnlyWhenItIsTheMakersInTheSystemFolder)
{
    const std::string kEntry = ",CoDeviceInstall";
    const std::string kSecond = std::string("\0other.dll,Entry\0\0", 18);
    const CoInstallerRow rows[] = {
        {"the maker's co-installer", "CoInstaller7.exe", false, REG_MULTI_SZ, "", kEntry + kSecond, FileFate::Deleted},
        {"blanks around the name", "CoInstaller7.exe", false, REG_MULTI_SZ, "  ", " " + kEntry + kSecond,
         FileFate::Deleted},
        {"a plain text value", "CoInstaller7.exe", false, REG_SZ, "", kEntry + std::string(1, '\0'), FileFate::Deleted},
        {"a file that cannot be deleted", "CoInstaller7.exe", true, REG_MULTI_SZ, "", kEntry + kSecond,
         FileFate::MovedAside},
        {"no comma", "CoInstaller7.exe", false, REG_MULTI_SZ, "", kSecond, FileFate::Left},
        {"a path with folder parts", "CoInstaller7.exe", false, REG_MULTI_SZ, "..\\system32\\", kEntry + kSecond,  // text, no folder
         FileFate::Left},
        {"a full path", "CoInstaller7.exe", false, REG_MULTI_SZ, testbed::SystemFolderName() + "\\", kEntry + kSecond,
         FileFate::Left},
        {"the earlier generation's co-installer", "CoInstaller6.exe", false, REG_MULTI_SZ, "", kEntry + kSecond,
         FileFate::Left},
        {"another maker's file", "Foreign7_10.exe", false, REG_MULTI_SZ, "", kEntry + kSecond, FileFate::Left},
    };
    for (const CoInstallerRow& row : rows) {
        SCOPED_TRACE(row.pszName);
        SystemFolderFile file(row.pszFixture, row.bReadOnly);
        ASSERT_TRUE(file.Placed());
        testbed::DeviceFixture devices;
        testbed::FakeDeviceApi api;
        const std::string id = "HDAUDIO\\FUNC_01&VEN_7E2D&DEV_5113&SUBSYS_7E2D0001";
        const std::string instance = devices.Add({id});
        ASSERT_FALSE(instance.empty());
        ASSERT_TRUE(testbed::DeviceFixture::SetDriverValue(instance, RS4_COINSTALLERS_VALUE, row.dwType,
                                                           row.valueBefore + file.Name() + row.valueAfter));
        const BOOL bRemoved = CWin10RS4InstallWA().DeletePreviousRQIFile(id.c_str());
        EXPECT_EQ(bRemoved, row.outcome != FileFate::Left ? TRUE : FALSE);
        EXPECT_EQ(file.Exists(), row.outcome == FileFate::Left);
        EXPECT_EQ(file.MovedAside(), row.outcome == FileFate::MovedAside);
    }
}

TEST(Win10RS4InstallWA, NoDeviceOrNoValueRemovesNothing)
{
    testbed::DeviceFixture devices;
    testbed::FakeDeviceApi api;
    const std::string id = "HDAUDIO\\FUNC_01&VEN_7E2D&DEV_5114";
    ASSERT_FALSE(devices.Add({id}).empty());
    EXPECT_FALSE(CWin10RS4InstallWA().DeletePreviousRQIFile(id.c_str()));
    EXPECT_FALSE(CWin10RS4InstallWA().DeletePreviousRQIFile("HDAUDIO\\FUNC_01&VEN_7E2D&DEV_51FF"));
}

const char* const kEarlierServices[] = {"RuDazOvu", "QvAudioSvc", "ZuVedeVar"};

// What a pass of the run's test registers on the machine goes when the pass ends, a failed one
// too: a retry then finds the machine as the first try did and runs.
class EarlierGenerationLeftovers {
public:
    ~EarlierGenerationLeftovers()
    {
        if (!m_maker.empty())
            testbed::RemoveTree(m_maker);
        testbed::RawDeleteValue(HKEY_LOCAL_MACHINE, CLOSE_MONITOR_KEY, KEY_WOW64_64KEY, RS4_TRAY_SYNC_VALUE);
        for (const char* pszName : kEarlierServices)
            testbed::RawRemoveService(pszName);
    }
    void SetMakerFolder(const std::string& maker) { m_maker = maker; }

private:
    std::string m_maker;
};

// The earlier generation on the machine: its services, its applications (one showing the
// companion window, the tray watching its "Sync" value) and its folders.
TEST(Win10RS4InstallWA, RunRemovesTheEarlierGenerationWhenItsCoInstallerWent)
{
    testbed::SharedStateLock servicesLock("QvYORSvc");
    const auto& kServices = kEarlierServices;
    for (const char* pszName : kServices)
        if (testbed::RawServiceExists(pszName))
            GTEST_SKIP() << pszName << " is registered here already";
    for (const bool bCoInstallerGoes : {false, true}) {
        SCOPED_TRACE(bCoInstallerGoes ? "the co-installer goes" : "a value without a comma");
        // Declared first, so it goes last: after the programs that use the services and folders.
        EarlierGenerationLeftovers leftovers;
        testbed::ScratchFolder folder("rs4run");
        const std::string serviceExe = folder / "TestService.exe";
        ASSERT_TRUE(CopyFileA(testbed::TestServiceProgram().c_str(), serviceExe.c_str(), FALSE));
        for (const char* pszName : kServices) {
            ASSERT_TRUE(testbed::RawCreateService(pszName, "\"" + serviceExe + "\" normal")) << pszName;
            ASSERT_TRUE(testbed::RawStartService(pszName) && testbed::WaitForServiceState(pszName, SERVICE_RUNNING));
        }
        std::vector<std::unique_ptr<testbed::RunningProgram>> apps;
        for (const char* pszExe : {"MicPerch.exe", "MicPerch64.exe", "Auralith3.exe", "EddyTray.exe", "AppShadow.exe"}) {
            apps.emplace_back(new testbed::RunningProgram);
            ASSERT_TRUE(testbed::CopyTestProgram("Victim.exe", folder / pszExe));
            ASSERT_TRUE(apps.back()->Start(folder / pszExe)) << pszExe;
        }
        testbed::RecordingWindow companion(RS4_COMPANION_WINDOW_TITLE);
        ASSERT_TRUE(companion.Started());
        ASSERT_TRUE(testbed::RawCreateKey(HKEY_LOCAL_MACHINE, CLOSE_MONITOR_KEY, KEY_WOW64_64KEY));
        testbed::RawDeleteValue(HKEY_LOCAL_MACHINE, CLOSE_MONITOR_KEY, KEY_WOW64_64KEY, RS4_TRAY_SYNC_VALUE);
        testbed::RunningProgram tray;
        ASSERT_TRUE(testbed::CopyTestProgram("Victim.exe", folder / RS4_TRAY_APPLICATION));
        ASSERT_TRUE(tray.Start(folder / RS4_TRAY_APPLICATION, "-watch UtilStatus -bit 4"));
        std::string programFiles;
        ASSERT_TRUE(testbed::RawGetString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion",
                                          KEY_WOW64_64KEY, "ProgramFilesDir", programFiles));
        const std::string maker = programFiles + "\\Telvoric";
        leftovers.SetMakerFolder(maker);
        for (const char* pszSub : {"AL3", "Eddy", "MicPerch", "Keep"}) {
            CreateDirectoryA(maker.c_str(), nullptr);
            CreateDirectoryA((maker + "\\" + pszSub).c_str(), nullptr);
            ASSERT_TRUE(testbed::WriteTextFile(maker + "\\" + pszSub + "\\file.txt", "x"));
        }

        SystemFolderFile file("CoInstaller7.exe", false);
        ASSERT_TRUE(file.Placed());
        testbed::DeviceFixture devices;
        testbed::FakeDeviceApi api;
        const std::string id = "HDAUDIO\\FUNC_01&VEN_7E2D&DEV_5115";
        const std::string instance = devices.Add({id});
        ASSERT_FALSE(instance.empty());
        const std::string value = file.Name() + (bCoInstallerGoes ? ",CoDeviceInstall" : "") + std::string(2, '\0');
        ASSERT_TRUE(testbed::DeviceFixture::SetDriverValue(instance, RS4_COINSTALLERS_VALUE, REG_MULTI_SZ, value));
        testbed::ScratchFolder package("rs4pkg");
        ASSERT_TRUE(testbed::WriteTextFile(package / RS4_AL3_CABINET, "x"));
        _DEVICE_DATA device;
        device.csInstallPath = package.Path().c_str();
        device.csDeviceID = id.c_str();

        EXPECT_EQ(CWin10RS4InstallWA().Run(device), bCoInstallerGoes ? TRUE : FALSE);

        const bool bGone = bCoInstallerGoes;
        for (const char* pszName : kServices)
            EXPECT_EQ(testbed::RawServiceExists(pszName), !bGone) << pszName;
        for (auto& app : apps)
            EXPECT_EQ(bGone ? app->WaitForExit(10000) != -2 : app->IsRunning(), true);
        EXPECT_EQ(companion.Program().IsRunning(), !bGone);
        // The tray ends by itself (exit code 0) once it sees its bit, before anything would end it.
        if (bGone) {
            EXPECT_EQ(tray.WaitForExit(10000), 0);
        } else {
            EXPECT_TRUE(tray.IsRunning());
        }
        DWORD dwSync = 0;
        EXPECT_EQ(testbed::RawGetDword(HKEY_LOCAL_MACHINE, CLOSE_MONITOR_KEY, KEY_WOW64_64KEY, RS4_TRAY_SYNC_VALUE,
                                       dwSync) &&
                      (dwSync & RS4_TRAY_SYNC_BIT) != 0,
                  bGone);
        for (const char* pszSub : {"AL3", "Eddy", "MicPerch"})
            EXPECT_EQ(testbed::FolderExists(maker + "\\" + pszSub), !bGone) << pszSub;
        EXPECT_TRUE(testbed::FolderExists(maker + "\\Keep")) << "only the three applications' folders go";
    }
}

} // namespace
