// A forced pre-install across its stages, each a run of the program as Windows starts it: the
// continued stage ("-PRE_CONT_FLAG=force") without the device leaves the Run value; the runs after
// a restart come from that value's command through the package's launcher (our stand-in, which
// reads the value's layout and marker from the writer's own header): without the device the value
// stays, once the device is there its install succeeds and the value goes.
#include "tests/endtoend/EndToEnd.h"

#include "install/handover/PreInstallRunFormat.h"
#include "testbed/DeviceFixture.h"
#include "testbed/RawRegistry.h"
#include "testbed/SharedStateLock.h"
#include "testbed/TestBed.h"
#include "testbed/TestPrograms.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace {

using endtoend::BuiltSetupExe;

const GUID kForcedMediaClass = {0x4d36e96c, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};
const char kForcedDeviceDesc[] = "Telvoric Forced Pre-install Device";
const char kForcedRunKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
const char kForcedRunValue[] = "PreInstall" PREINSTALL_RUN_ID;
// What the launcher stand-in answers for a text it does not take.
const long kLauncherRefused = 0x7E2D0001;

// The Run value is the program's own view: the 32-bit view in either build.
const REGSAM kForcedRunView = KEY_WOW64_32KEY;

std::string ForcedRunText()
{
    std::string text;
    testbed::RawGetString(HKEY_LOCAL_MACHINE, kForcedRunKey, kForcedRunView, kForcedRunValue, text);
    return text;
}

std::string ForcedProgramFiles()
{
    std::string folder;
    testbed::RawGetString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion", 0, "ProgramFilesDir",
                          folder);
    return folder;
}

// The package below Program Files: the program, the launcher, one driver for the test's hardware ID.
struct ForcedPackage {
    ForcedPackage()
    {
        tag = testbed::UniqueName("FPI").substr(0, 12);
        id = "TLVRBUS\\VEN_7E2D&DEV_" + tag;
        CreateDirectoryA((ForcedProgramFiles() + "\\Telvoric").c_str(), nullptr);
        folder = ForcedProgramFiles() + "\\Telvoric\\" + tag;
        infName = "tlvrfpi" + tag + ".inf";
        const std::string models = "%Desc%=Fpi_Install," + id + "\r\n";
        const std::string inf = std::string("[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=MEDIA\r\n"
                                            "ClassGuid={4d36e96c-e325-11ce-bfc1-08002be10318}\r\nProvider=%Telvoric%\r\n"
                                            "DriverVer=05/01/2026,7.240.3.12\r\n\r\n"
                                            "[Manufacturer]\r\n%Telvoric%=Telvoric,NTx86,NTamd64\r\n\r\n[Telvoric.NTx86]\r\n") +
                                models + "\r\n[Telvoric.NTamd64]\r\n" + models +
                                "\r\n[Fpi_Install]\r\nAddReg=Fpi_AddReg\r\n\r\n[Fpi_Install.Services]\r\n"
                                "AddService=,0x00000002\r\n\r\n[Fpi_AddReg]\r\nHKR,,FixtureBuild,,\"" + tag +
                                "\"\r\n\r\n[Strings]\r\nTelvoric=\"Telvoric\"\r\nDesc=\"" + kForcedDeviceDesc + "\"\r\n";
        const std::string setupIni = std::string("[Version]\r\nSignature=\"$Windows NT$\"\r\nDEVTYPE_YOR_INI_FILE=1\r\n\r\n"
                                                 "[YORSetupCfg]\r\nFriendlyName=\"") +
                                     kForcedDeviceDesc + "\"\r\nYORNAME=\"Telvoric Forced\"\r\nDisplayEULA=0\r\n";
        bReady = !ForcedProgramFiles().empty() && CreateDirectoryA(folder.c_str(), nullptr) &&
                 CopyFileA(BuiltSetupExe().c_str(), (folder + "\\Setup.exe").c_str(), FALSE) &&
                 testbed::CopyTestProgram(PREINSTALL_LAUNCHER_FILE, folder + "\\" PREINSTALL_LAUNCHER_FILE) &&
                 testbed::WriteTextFile(folder + "\\" + infName, inf) &&
                 testbed::WriteTextFile(folder + "\\setup.ini", setupIni);
    }
    ~ForcedPackage()
    {
        testbed::RawDeleteValue(HKEY_LOCAL_MACHINE, kForcedRunKey, kForcedRunView, kForcedRunValue);
        const std::string inf = testbed::WindowsFolder() + "\\inf\\" + infName;
        DeleteFileA(inf.c_str());
        DeleteFileA((inf.substr(0, inf.size() - 4) + ".pnf").c_str());
        for (const char* pszFile : {"Setup.exe", PREINSTALL_LAUNCHER_FILE, "setup.ini"})
            DeleteFileA((folder + "\\" + pszFile).c_str());
        DeleteFileA((folder + "\\" + infName).c_str());
        RemoveDirectoryA(folder.c_str());
    }
    std::string tag;
    std::string id;
    std::string folder;
    std::string infName;
    bool bReady = false;
};

std::string ForcedDriverValue(const std::string& instanceId, const std::string& name)
{
    std::string driver;
    std::string text;
    if (testbed::RawGetString(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Enum\\" + instanceId, KEY_WOW64_64KEY,
                              "Driver", driver) &&
        !driver.empty())
        testbed::RawGetString(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Control\\Class\\" + driver,
                              KEY_WOW64_64KEY, name, text);
    return text;
}

TEST(ForcedPreInstallRuns, TheRunValueStaysUntilTheDeviceIsInstalled)
{
    endtoend::SetupRunLocks locks;
    testbed::SharedStateLock runValue{"PreInstallRunValue"};
    testbed::SharedStateLock infFolder{"InfFolder"};
    testbed::RawDeleteValue(HKEY_LOCAL_MACHINE, kForcedRunKey, kForcedRunView, kForcedRunValue);
    ForcedPackage package;
    ASSERT_TRUE(package.bReady) << package.folder;

    // The continued stage, as the root hands it on: no device, so the install fails and the value
    // is left for the log-ons after the restart.
    const long rcContinued =
        testbed::RunProgram("\"" + package.folder + "\\Setup.exe\" -S -PRE_CONT_FLAG=force", 180000, package.folder);
    EXPECT_NE(rcContinued, 0);
    const std::string text = ForcedRunText();
    if (text.empty()) {
        std::string log;
        testbed::ReadTextFile(endtoend::RunLogPath(endtoend::kInstallLogName), log);
        ADD_FAILURE() << "no Run value; the continued stage's log:\n" << log.substr(log.size() > 20000 ? log.size() - 20000 : 0);
    }
    const std::string head = "\"" + package.folder + "\\" PREINSTALL_LAUNCHER_FILE "\" " + package.folder + "\\Setup.exe#";
    ASSERT_EQ(text.compare(0, head.size(), head), 0) << text;
    const std::string tail = " -" PREINSTALL_RUN_MARKER;
    ASSERT_GT(text.size(), head.size() + tail.size()) << text;
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << text;
    std::string upper = text;
    for (char& c : upper)
        c = (char)toupper((unsigned char)c);
    EXPECT_NE(upper.find("-PREINSTALL_FORCE_POST_REGRUN=FORCE"), std::string::npos) << text;
    EXPECT_EQ(upper.find("PRE_CONT_FLAG"), std::string::npos) << text;

    // A launcher text without the marker starts nothing.
    EXPECT_EQ(testbed::RunProgram(text.substr(0, text.size() - tail.size()) + " -NOTTHEMARKER1", 60000),
              kLauncherRefused);

    // After a restart, still without the device: the run fails and the value stays as it was.
    const long rcWithout = testbed::RunProgram(text, 240000);
    EXPECT_NE(rcWithout, kLauncherRefused);
    EXPECT_NE(rcWithout, -2);
    EXPECT_EQ(ForcedRunText(), text);

    // The device is plugged in: the next log-on's run installs it and takes the value away.
    testbed::DeviceFixture devices;
    const std::string instance = devices.Add({package.id}, {}, kForcedMediaClass, kForcedDeviceDesc);
    ASSERT_FALSE(instance.empty());
    const long rcWith = testbed::RunProgram(text, 240000);
    EXPECT_EQ(rcWith, 0);
    EXPECT_EQ(ForcedDriverValue(instance, "FixtureBuild"), package.tag);
    std::string left;
    EXPECT_FALSE(testbed::RawGetString(HKEY_LOCAL_MACHINE, kForcedRunKey, kForcedRunView, kForcedRunValue, left)) << left;
}

} // namespace
