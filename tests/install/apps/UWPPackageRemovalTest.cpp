// The removal of the maker's earlier UWP control-panel application before an application install:
// when the package installs one, the companions' scheduled tasks go and the package is removed by
// PowerShell and DISM, each started by full path with the package full name as one literal; a name
// that is no package full name stops everything. Wine's PowerShell, DISM and schtasks only pretend,
// so the recorder stands in for them in a prefix of their own; AppX packages cannot exist under
// Wine, so only the commands are checked.
#include "foundation/registry/RegistryViews.h"
#include "foundation/system/UWPPackageCommands.h"
#include "install/engine/CInstall.h"
#include "foundation/system/SystemTools.h"
#include "testbed/FakeWow64Folders.h"
#include "testbed/RawRegistry.h"
#include "testbed/RunLog.h"
#include "testbed/TestBed.h"
#include "testbed/TestPrograms.h"
#include "testbed/ToolStandIns.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const char* const kUWPDevice = "HDAUDIO\\FUNC_01&VEN_7E2D&DEV_0B66";
const char* const kPackage = "TelvoricAudioConsole_1.0.7.0_x64__m4x8r2kw7tnpd";

// A package folder whose extension INF adds the UWP application for the device: its package file
// is there (or not).
struct UWPPackage {
    explicit UWPPackage(bool bPackageFile)
    {
        testbed::WriteTextFile(folder / "ext.inf",
                               "[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=Extension\r\n\r\n"
                               "[Manufacturer]\r\nTelvoric=Models\r\n\r\n[Models]\r\n\"Telvoric console\"=Inst," +
                                   std::string(kUWPDevice) +
                                   "\r\n\r\n[Inst]\r\nInstallApp=Inst.App\r\n\r\n[Inst.App]\r\n"
                                   "InstallApp=powershell.exe,\"Add-AppxPackage -Path Apps\\Console.appx\"\r\n");
        CreateDirectoryA((folder / "Apps").c_str(), NULL);
        if (bPackageFile)
            testbed::WriteTextFile(folder / "Apps\\Console.appx", "appx");
        lstrcpyA(sp.szSetupSrcDir, (folder.Path() + "\\").c_str());
        sp.csPNPIDFromRQI = kUWPDevice;
        sp.dwMode = INSTALL_MODE | INSTALL_INI_FILE_MODE | APP_MODE | SILENT_MODE;
        install.Initialize(&sp);
    }
    testbed::ScratchFolder folder{"uwp"};
    SETUP_PARMS sp;
    CInstall install;
};

// The support service's record of the installed application, in the program's own view.
class ConsoleRecord {
public:
    explicit ConsoleRecord(const std::string& path)
    {
        testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, "SOFTWARE\\QvYORSvc", GetProgramOwnView());
        if (!path.empty())
            testbed::RawSetValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\QvYORSvc", GetProgramOwnView(), "AL3", REG_SZ, path);
    }
    ~ConsoleRecord() { testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, "SOFTWARE\\QvYORSvc", GetProgramOwnView()); }
};

// The recorded command lines without the program's folder: "<tool> <arguments>".
std::vector<std::string> Commands(const testbed::ToolRecord& record)
{
    std::vector<std::string> commands;
    const std::string system = testbed::NativeSystemFolder();
    for (const std::string& line : record.Lines()) {
        std::string command = line;
        const std::string quoted = "\"" + system + "\\";
        if (command.compare(0, quoted.size(), quoted) == 0) {
            command = command.substr(quoted.size());
            command.erase(command.find('"'), 1);
        } else {
            command = "?" + command;
        }
        commands.push_back(command);
    }
    return commands;
}

TEST(UWPPackageRemoval, TheCommandsInOrderByFullPath)
{
    if (!testbed::RunsInPrefix(testbed::TOOLS_PREFIX))
        GTEST_SKIP() << "replaces system tools: runs in " << testbed::TOOLS_PREFIX << " only";
    testbed::ScopedToolReplacement replaced({"schtasks.exe", "dism.exe", UWP_POWERSHELL_TOOL});
    ASSERT_TRUE(replaced.Ready());
    UWPPackage package(true);
    ConsoleRecord record("C:\\Program Files\\WindowsApps\\" + std::string(kPackage) + "\\QvYORExe.exe");
    testbed::ScratchFolder scratch("uwprec");
    testbed::ToolRecord tools(scratch / "tools.txt");
    testbed::ScopedRunLog log;
    EXPECT_TRUE(package.install.UninstallUWPPackage());
    const std::string name = kPackage;
    EXPECT_EQ(Commands(tools),
              (std::vector<std::string>{
                  "schtasks.exe /delete /tn \\Microsoft\\Windows\\Telvoric\\MicPerch /f",
                  "schtasks.exe /delete /tn \\Microsoft\\Windows\\Telvoric /f",
                  "schtasks.exe /delete /tn \\Microsoft\\Windows\\Telvoric\\AL2 /f",
                  "schtasks.exe /delete /tn \\Microsoft\\Windows\\Telvoric /f",
                  std::string(UWP_POWERSHELL_TOOL) + " -NoProfile -NonInteractive -Command \"Remove-AppxPackage -Package '" +
                      name + "'\"",
                  "dism.exe /online /remove-provisionedappxpackage /packagename:" + name,
              }));
    EXPECT_TRUE(log.Contains("csAppId = " + name));
}

// Under WOW64 the companion programs' files go from the native system folder, where they are
// installed and a 64-bit system runs them from; the folder of the program's own bitness (SysWOW64)
// holds nothing of theirs and keeps what lies there under their names.
TEST(UWPPackageRemoval, UnderWow64TheCompanionFilesGoFromTheNativeSystemFolder)
{
    if (!testbed::RunsInPrefix(testbed::TOOLS_PREFIX))
        GTEST_SKIP() << "replaces system tools: runs in " << testbed::TOOLS_PREFIX << " only";
    testbed::ScopedToolReplacement replaced({"schtasks.exe", "dism.exe", UWP_POWERSHELL_TOOL});
    ASSERT_TRUE(replaced.Ready());
    testbed::FakeWow64Folders wow64(true);
    CString csOwnBitness;
    ASSERT_TRUE(GetOwnBitnessSystemFolder(csOwnBitness));
    const std::string native = testbed::NativeSystemFolder();
    const std::string ownBitness = csOwnBitness.GetString();
    ASSERT_NE(csOwnBitness.CompareNoCase(native.c_str()), 0) << ownBitness;
    ASSERT_TRUE(testbed::FolderExists(ownBitness)) << ownBitness;
    const char* const apszFiles[] = {"MicPerch.xml", "MicPerch64.exe", "ALSrv.exe"};
    for (const char* pszFile : apszFiles)
        for (const std::string& folder : {native, ownBitness})
            ASSERT_TRUE(testbed::WriteTextFile(folder + "\\" + pszFile, "companion")) << folder << pszFile;
    UWPPackage package(true);
    ConsoleRecord record("C:\\Program Files\\WindowsApps\\" + std::string(kPackage) + "\\QvYORExe.exe");
    testbed::ScratchFolder scratch("uwprec");
    testbed::ToolRecord tools(scratch / "tools.txt");
    package.install.UninstallUWPPackage();
    for (const char* pszFile : apszFiles) {
        EXPECT_FALSE(testbed::FileExists(native + "\\" + pszFile)) << pszFile;
        EXPECT_TRUE(testbed::FileExists(ownBitness + "\\" + pszFile)) << pszFile;
        for (const std::string& folder : {native, ownBitness})
            DeleteFileA((folder + "\\" + pszFile).c_str());
    }
}

TEST(UWPPackageRemoval, NothingRunsWithoutAPackageFullNameOrAUWPInstall)
{
    if (!testbed::RunsInPrefix(testbed::TOOLS_PREFIX))
        GTEST_SKIP() << "replaces system tools: runs in " << testbed::TOOLS_PREFIX << " only";
    testbed::ScopedToolReplacement replaced({"schtasks.exe", "dism.exe", UWP_POWERSHELL_TOOL});
    ASSERT_TRUE(replaced.Ready());
    const struct {
        const char* pszName;
        bool bPackageFile;
        std::string record;
    } rows[] = {
        {"the package installs no UWP application", false,
         "C:\\Program Files\\WindowsApps\\" + std::string(kPackage) + "\\QvYORExe.exe"},
        {"a quote in the folder name", true, "C:\\Program Files\\WindowsApps\\Evil';Stop-Computer;'\\QvYORExe.exe"},
        {"a blank in the folder name", true, "C:\\Program Files\\WindowsApps\\Two Words\\QvYORExe.exe"},
        {"no folder in the path", true, "QvYORExe.exe"},
    };
    for (const auto& row : rows) {
        UWPPackage package(row.bPackageFile);
        ConsoleRecord record(row.record);
        testbed::ScratchFolder scratch("uwprec");
        testbed::ToolRecord tools(scratch / "tools.txt");
        EXPECT_FALSE(package.install.UninstallUWPPackage()) << row.pszName;
        EXPECT_TRUE(tools.Lines().empty()) << row.pszName << ": " << (tools.Lines().empty() ? "" : tools.Lines()[0]);
    }
}

} // namespace
