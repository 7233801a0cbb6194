// The package road: a prepared folder packed with "-COMPRESS" into BIN\Setup.exe (silently, or by a
// person who closes the result page), and that package started as a user would, to extract itself
// or to run.
#include "app/dialogs/SetupResources.h"
#include "testbed/IniFolder.h"
#include "testbed/RunLog.h"
#include "testbed/TestBed.h"
#include "testbed/TestPrograms.h"
#include "testbed/WindowShots.h"
#include "tests/endtoend/EndToEnd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <string>

namespace {

using endtoend::BuiltSetupExe;
using endtoend::HasText;

// The payload beside the program, by path below the folder.
const std::map<std::string, std::string> kPayload = {
    {"setup.ini", "[YORSetupCfg]\r\nSilent=1\r\n\r\n[INSTALL_PATH]\r\nWIN10-64=Win10-64\\Setup.exe\r\n"},
    {"Release Notes.txt", "First release.\r\n"},
    {"Win10-64\\tlvrtest.inf", "[Version]\r\nSignature=\"$Windows NT$\"\r\n"},
    {"Win10-64\\deep\\er\\blob.bin", std::string(200000, 'x') + "end"},
};

// Setup.exe and the payload in the folder, with the payload's folders.
void PreparePackageFolder(const testbed::ScratchFolder& folder,
                          const std::map<std::string, std::string>& payload = kPayload)
{
    CopyFileA(BuiltSetupExe().c_str(), (folder / "Setup.exe").c_str(), FALSE);
    for (const auto& file : payload) {
        for (size_t pos = file.first.find('\\'); pos != std::string::npos; pos = file.first.find('\\', pos + 1))
            CreateDirectoryA((folder / file.first.substr(0, pos)).c_str(), nullptr);
        testbed::WriteTextFile(folder / file.first, file.second);
    }
}

// A folder holding Setup.exe and the payload, packed with -COMPRESS; the package's path.
std::string BuildPackage(const testbed::ScratchFolder& folder, long& rc,
                         std::vector<std::string>* pBuildLog = nullptr,
                         const std::map<std::string, std::string>& payload = kPayload)
{
    PreparePackageFolder(folder, payload);
    endtoend::SetupRunLocks lock;
    rc = testbed::RunProgram("\"" + (folder / "Setup.exe") + "\" -COMPRESS -S", 120000, folder.Path());
    if (pBuildLog)
        *pBuildLog = testbed::ReadLogLines(endtoend::RunLogPath(endtoend::kInstallLogName));
    return folder / "BIN\\Setup.exe";
}

std::string ExtractionFolder()
{
    char szWindows[MAX_PATH] = {};
    GetWindowsDirectoryA(szWindows, MAX_PATH);
    return std::string(szWindows) + "\\Tlvr\\yor_self_extract_path";
}

void ExpectPayloadIn(const std::string& folder)
{
    for (const auto& file : kPayload) {
        std::string text;
        EXPECT_TRUE(testbed::ReadTextFile(folder + "\\" + file.first, text)) << file.first;
        EXPECT_EQ(text, file.second) << file.first;
    }
    EXPECT_TRUE(testbed::FileExists(folder + "\\Setup.exe"));
}

struct DialogSearch {
    DWORD dwProcessId;
    HWND hDlg;
};

BOOL CALLBACK FindProgressDialog(HWND hWnd, LPARAM lParam)
{
    DialogSearch* p = reinterpret_cast<DialogSearch*>(lParam);
    DWORD dwProcessId = 0;
    GetWindowThreadProcessId(hWnd, &dwProcessId);
    // An unpacked package runs from its administrators-only copy: the dialog is that process's.
    if (!endtoend::DescendsFrom(dwProcessId, p->dwProcessId) || GetDlgItem(hWnd, IDC_STATUS_DEVICES) == NULL)
        return TRUE;
    p->hDlg = hWnd;
    return FALSE;
}

// The stand-in patch library writes its own path into the file this names while it is set.
struct PatchMarker {
    PatchMarker() { SetEnvironmentVariableA("STAND_IN_PATCH_MARKER", path.c_str()); }
    ~PatchMarker() { SetEnvironmentVariableA("STAND_IN_PATCH_MARKER", nullptr); }
    testbed::ScratchFolder folder{"marker"};
    const std::string path = folder / "patch.ran";
};

bool HasZoneMark(const std::string& path)
{
    return GetFileAttributesA((path + ":Zone.Identifier").c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string Upper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

// One silent start of the package, with its root's and its extracted installer's run logs.
struct SilentStart {
    long rc = -1;
    std::vector<std::string> rootLines;
    std::vector<std::string> childLines;
};

SilentStart StartSilently(const std::string& package)
{
    SilentStart start;
    endtoend::SetupRunLocks lock;
    const std::string rootLog = endtoend::RunLogPath(endtoend::kInstallLogName);
    const std::string childLog = endtoend::RunLogPath(endtoend::kInstallLogName, ExtractionFolder());
    DeleteFileA(rootLog.c_str());
    DeleteFileA(childLog.c_str());
    const std::string folder = package.substr(0, package.find_last_of('\\'));
    start.rc = testbed::RunProgram("\"" + package + "\" -S", 120000, folder);
    start.rootLines = testbed::ReadLogLines(rootLog);
    start.childLines = testbed::ReadLogLines(childLog);
    return start;
}

} // namespace

// Built by a person, the package's result page stays until they click OK.
TEST(Package, InteractiveBuildShowsItsResultPageUntilOK)
{
    testbed::ScratchFolder folder("pkg");
    PreparePackageFolder(folder);
    std::wstring title, body;
    bool bWaitedForOK = false;
    DWORD dwExitCode = 999;
    {
        endtoend::SetupRunLocks lock;
        endtoend::StartedProgram program;
        ASSERT_TRUE(program.Start("\"" + (folder / "Setup.exe") + "\" -COMPRESS", folder.Path()));
        DialogSearch search = {program.pi.dwProcessId, NULL};
        ASSERT_TRUE(testbed::WaitUntil(
            [&] {
                search.hDlg = NULL;
                EnumWindows(FindProgressDialog, reinterpret_cast<LPARAM>(&search));
                // The OK button of the dialog's first moments, before the work page hides it, is
                // not the result page's: that one comes with its texts.
                return search.hDlg != NULL && testbed::ControlShown(search.hDlg, IDOK) &&
                       !testbed::ControlText(search.hDlg, IDC_STATUS_BODY).empty();
            },
            120000))
            << "the result page with its OK button and texts";
        title = testbed::ControlText(search.hDlg, IDC_STATUS_TITLE);
        body = testbed::ControlText(search.hDlg, IDC_STATUS_BODY);
        testbed::SaveWindowShot(search.hDlg, "package-interactive-result");
        bWaitedForOK = !program.Ended(1500);
        PostMessageW(search.hDlg, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(search.hDlg, IDOK)));
        ASSERT_TRUE(program.Ended(30000)) << "OK ends the run";
        GetExitCodeProcess(program.pi.hProcess, &dwExitCode);
    }
    EXPECT_EQ(title, L"Package Compression Complete.");
    EXPECT_EQ(body, L"Package Compression Result.");
    EXPECT_TRUE(bWaitedForOK);
    EXPECT_EQ(dwExitCode, 0u);
    EXPECT_TRUE(testbed::FileExists(folder / "BIN\\Setup.exe"));
}

TEST(Package, CompressPacksTheFolderAndExtractSwitchUnpacksItWhereAsked)
{
    testbed::ScratchFolder folder("pkg");
    long rc = -1;
    std::vector<std::string> buildLog;
    std::string package = BuildPackage(folder, rc, &buildLog);
    EXPECT_EQ(rc, 0);
    ASSERT_TRUE(testbed::FileExists(package));
    EXPECT_TRUE(HasText(buildLog, "EXIT:  CSelfExtractor::Create : SUCCESS"));

    // A copy elsewhere, started the way a user would; the target has a blank in its name.
    testbed::ScratchFolder run("pkgrun");
    ASSERT_TRUE(CopyFileA(package.c_str(), (run / "Setup.exe").c_str(), FALSE));
    std::string target = run / "Out Folder";
    std::vector<std::string> lines;
    {
        endtoend::SetupRunLocks lock;
        rc = testbed::RunProgram("\"" + (run / "Setup.exe") + "\" -S -EXTRACT=\"" + target + "\"", 120000,
                                 run.Path());
        lines = testbed::ReadLogLines(endtoend::RunLogPath(endtoend::kInstallLogName));
    }
    EXPECT_EQ(rc, 0);
    ExpectPayloadIn(target);
    EXPECT_FALSE(testbed::FolderExists(target + "\\BIN")) << "the package must not carry its own output";
    EXPECT_TRUE(HasText(lines, "EXIT:  CInstall::SelfExtractExtractMode : bRetVal = 1"));
    EXPECT_FALSE(HasText(lines, "no install engine is registered")) << "extract-only installs nothing";
}

// The package names no installer for this Windows that it carries, so the configured setup name
// ("Setup.exe", the packed program itself) is the inner installer; it finds no device.
TEST(Package, SilentStartHandsOverToTheInnerInstallerAndRemovesTheExtraction)
{
    testbed::ScratchFolder folder("pkg");
    long rc = -1;
    std::string package = BuildPackage(folder, rc);
    ASSERT_TRUE(testbed::FileExists(package));
    std::vector<std::string> lines;
    std::vector<std::string> childLines;
    {
        endtoend::SetupRunLocks lock;
        rc = testbed::RunProgram("\"" + package + "\" -S", 120000, folder / "BIN");
        lines = testbed::ReadLogLines(endtoend::RunLogPath(endtoend::kInstallLogName));
        childLines = testbed::ReadLogLines(endtoend::RunLogPath(endtoend::kInstallLogName, ExtractionFolder()));
    }
    EXPECT_NE(rc, 0) << "an install that found no device must not report success";
    EXPECT_TRUE(HasText(lines, "EXIT:  CInstall::SelfExtractExtractMode : bRetVal = 1"));
    EXPECT_TRUE(HasText(lines, "yor_self_extract_path\\SETUP.EXE, bFoundFile = 1"));
    EXPECT_TRUE(HasText(lines, "EXIT:  CInstall :: InstallExtractInstall : bRetVal = 1"));
    EXPECT_TRUE(HasText(childLines, "CSetupApp::GetSetupModeInfo : csCmdLine =")) << "the inner installer ran";
    EXPECT_FALSE(testbed::FileExists(ExtractionFolder() + "\\setup.ini")) << "the extraction goes after the hand-over";
}

TEST(Package, DamagedPackageFailsAndCopiesNothing)
{
    testbed::ScratchFolder folder("pkg");
    long rc = -1;
    std::string package = BuildPackage(folder, rc);
    ASSERT_TRUE(testbed::FileExists(package));

    // Flip bytes in the compressed streams, just past the program image.
    WIN32_FILE_ATTRIBUTE_DATA program = {};
    ASSERT_TRUE(GetFileAttributesExA((folder / "Setup.exe").c_str(), GetFileExInfoStandard, &program));
    {
        std::fstream file(package, std::ios::in | std::ios::out | std::ios::binary);
        ASSERT_TRUE(file.good());
        for (std::streamoff offset : {40, 400, 4000, 40000}) {
            file.seekg(program.nFileSizeLow + offset);
            char byte = 0;
            file.read(&byte, 1);
            file.seekp(program.nFileSizeLow + offset);
            byte = static_cast<char>(byte ^ 0x5A);
            file.write(&byte, 1);
        }
    }
    std::string target = folder / "Out";
    std::vector<std::string> lines;
    {
        endtoend::SetupRunLocks lock;
        rc = testbed::RunProgram("\"" + package + "\" -S -EXTRACT=\"" + target + "\"", 120000, folder / "BIN");
        lines = testbed::ReadLogLines(endtoend::RunLogPath(endtoend::kInstallLogName));
    }
    EXPECT_EQ(rc, 1);
    EXPECT_FALSE(testbed::FolderExists(target)) << "a failed extraction copies nothing on";
    EXPECT_TRUE(HasText(lines, "EXIT:  CInstall::SelfExtractExtractMode : bRetVal = 0"));
}

// A package is downloaded into a folder that others write to as well: whatever lies there beside
// it takes no part in its run. Each row plants one kind of file beside the built package and
// starts it; the package itself extracts and hands over each time.
TEST(Package, FilesBesideAPackedPackageTakeNoPartInItsRun)
{
    testbed::ScratchFolder folder("pkg");
    long rc = -1;
    const std::string package = BuildPackage(folder, rc);
    ASSERT_TRUE(testbed::FileExists(package));
    const std::string bin = folder / "BIN";
    testbed::ScratchFolder elsewhere("victim");
    const std::string victim = elsewhere / "victim.txt";
    const std::string kVictimText = "a file the run has no business with\r\n";

    enum Plant { PATCH_LIBRARY, SETUP_INI, MARKED_PROGRAMS };
    const struct {
        const char* name;
        Plant plant;
    } rows[] = {
        {"a library of the patch's name", PATCH_LIBRARY},
        {"a setup INI naming a log copy over another file", SETUP_INI},
        {"downloaded programs in the folder and below it", MARKED_PROGRAMS},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(testbed::WriteTextFile(victim, kVictimText));
        PatchMarker marker;
        const std::string sub = bin + "\\Sub";
        const std::string marked[] = {bin + "\\Other.exe", sub + "\\Tool.exe"};
        if (row.plant == PATCH_LIBRARY) {
            ASSERT_TRUE(testbed::CopyTestProgram("StandInPatch.dll", bin + "\\YORPTCH.DLL"));
        } else if (row.plant == SETUP_INI) {
            ASSERT_TRUE(testbed::WriteTextFile(bin + "\\setup.ini",
                                               "[Version]\r\nSignature = \"$CHICAGO$\"\r\n\r\n[YORSetupCfg]\r\n"
                                               "COMMAND_LINE = -L=" + victim + "\r\n"));
        } else {
            ASSERT_TRUE(CreateDirectoryA(sub.c_str(), nullptr));
            for (const std::string& program : marked) {
                ASSERT_TRUE(testbed::WriteTextFile(program, "MZ"));
                ASSERT_TRUE(testbed::WriteTextFile(program + ":Zone.Identifier", "[ZoneTransfer]\r\nZoneId=3\r\n"));
            }
        }

        const SilentStart start = StartSilently(package);

        EXPECT_TRUE(HasText(start.rootLines, "EXIT:  CInstall::SelfExtractExtractMode : bRetVal = 1"))
            << "the package ran as its own";
        EXPECT_TRUE(HasText(start.childLines, "CSetupApp::GetSetupModeInfo : csCmdLine ="))
            << "the extracted installer ran";
        EXPECT_FALSE(testbed::FileExists(marker.path)) << "the library beside the package was loaded";
        EXPECT_LT(start.rc, 7000) << "the library beside the package took the run over";
        std::string text;
        EXPECT_TRUE(testbed::ReadTextFile(victim, text));
        EXPECT_EQ(text, kVictimText) << "the planted INI's log copy reached the file";
        EXPECT_FALSE(HasText(start.rootLines, Upper(victim))) << "the planted INI's switch reached the run";
        EXPECT_FALSE(HasText(start.childLines, Upper(victim))) << "the planted INI's switch was handed on";
        if (row.plant == MARKED_PROGRAMS) {
            for (const std::string& program : marked)
                EXPECT_TRUE(HasZoneMark(program)) << program;
        }
        DeleteFileA((bin + "\\YORPTCH.DLL").c_str());
        DeleteFileA((bin + "\\setup.ini").c_str());
    }
}

// An update framework extracts the package's driver folder into its own tree: the folder lands
// where the package's INI names it, the application folder its setup INI file reaches beside it
// comes along, and that file's line is corrected to find it there.
TEST(Package, UpdateFrameworkExtractionBringsTheApplicationFolderAndCorrectsItsLine)
{
    const auto appsIni = [](const std::string& command) {
        return testbed::IniFolder::Text({{"TASKS", {"InstallApp = Apps"}}, {"Apps", {"InstallApp = " + command + ", -s"}}},
                                        false);
    };
    const std::map<std::string, std::string> payload = {
        {"setup.ini", "[Version]\r\nSignature=\"$Windows NT$\"\r\n\r\n[YORSetupCfg]\r\nSilent=1\r\n\r\n"
                      "[MUP_EXTRACTDRIVERS_PATHS]\r\nDrivers = production\\Windows10-x64\r\n"},
        {"Drivers\\tlvrtest.inf", "[Version]\r\nSignature=\"$Windows NT$\"\r\n"},
        {"Drivers\\TVAPPS.INI", appsIni("..\\Apps\\TvApp.exe")},
        {"Apps\\TvApp.exe", "MZ"},
        {"Apps\\Data\\tv.dat", "application data"},
    };
    testbed::ScratchFolder folder("mup");
    long rc = -1;
    const std::string package = BuildPackage(folder, rc, nullptr, payload);
    ASSERT_TRUE(testbed::FileExists(package));
    const std::string target = folder / "Framework";
    std::vector<std::string> lines;
    {
        endtoend::SetupRunLocks lock;
        rc = testbed::RunProgram("\"" + package + "\" -MUP -S -V \"EXTRACTDRIVERS=" + target + "\"", 120000,
                                 folder / "BIN");
        lines = testbed::ReadLogLines(endtoend::RunLogPath(endtoend::kInstallLogName));
    }
    EXPECT_EQ(rc, 0);
    const std::string drivers = target + "\\production\\Windows10-x64";
    EXPECT_TRUE(testbed::FileExists(drivers + "\\tlvrtest.inf"));
    std::string text;
    EXPECT_TRUE(testbed::ReadTextFile(drivers + "\\TVAPPS.INI", text));
    EXPECT_EQ(text, appsIni("Apps\\TvApp.exe"));
    EXPECT_TRUE(testbed::ReadTextFile(drivers + "\\Apps\\Data\\tv.dat", text));
    EXPECT_EQ(text, "application data");
    EXPECT_TRUE(testbed::FileExists(drivers + "\\Apps\\TvApp.exe"));
    EXPECT_FALSE(testbed::FolderExists(target + "\\Apps")) << "the application folder belongs below the driver folder";
    EXPECT_FALSE(HasText(lines, "not available in this build"));
}
