// The everyday roads through the administrators-only copy of an unpacked package started from a
// folder a user can write: a package built from the folder carries every file of it, the folder
// switches take the package's own folders and administrators' folders (and a user's folder fails
// the run, visibly), and a package whose program is called ZOZE.EXE runs like any other.
#include "foundation/files/AdminOnlyFolder.h"
#include "testbed/RunLog.h"
#include "testbed/SystemFolders.h"
#include "testbed/TestBed.h"
#include "testbed/TestPrograms.h"
#include "tests/endtoend/EndToEnd.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using endtoend::HasText;

// Every kind of file a package folder holds, by path below the folder: its setup INI, a driver's
// INF and a large binary in deep folders, a name with blanks, and the maker's patch library.
const std::map<std::string, std::string> kRoadPayload = {
    {"setup.ini", "[YORSetupCfg]\r\nSilent=1\r\n\r\n[INSTALL_PATH]\r\nWIN10-64=Win10-64\\Setup.exe\r\n"},
    {"Release Notes.txt", "First release.\r\n"},
    {"Win10-64\\tlvrtest.inf", "[Version]\r\nSignature=\"$Windows NT$\"\r\n"},
    {"Win10-64\\deep\\er\\blob.bin", std::string(200000, 'x') + "end"},
};

// The update package's log under a relative name, and its first line.
const char kRoadUpdateLog[] = "Road Update.log";
const char kRoadUpdateLogStart[] = "===============> Update Package application started <===============";

// The run's line for a folder switch it refused, and the run's end for it.
const char kRoadRefused[] = "lies outside an administrators-only tree and this program takes only folders inside one";
const char kRoadRefusedEnd[] = "the run ends without installing anything, and fails";

// Puts the built program at the path given and every file of kRoadPayload below the folder.
bool PutRoadPackage(const std::string& folder, const std::string& program)
{
    bool bPut = CopyFileA(endtoend::BuiltSetupExe().c_str(), program.c_str(), FALSE) != FALSE;
    for (const auto& file : kRoadPayload) {
        for (size_t pos = file.first.find('\\'); pos != std::string::npos; pos = file.first.find('\\', pos + 1))
            CreateDirectoryA((folder + "\\" + file.first.substr(0, pos)).c_str(), nullptr);
        bPut = bPut && testbed::WriteTextFile(folder + "\\" + file.first, file.second);
    }
    return bPut;
}

// An unpacked package in a folder a user can write, its program under the name given.
struct RoadPackage {
    explicit RoadPackage(const std::string& programName = "Setup.exe") : program(folder / programName)
    {
        bReady = PutRoadPackage(folder.Path(), program) &&
                 testbed::CopyTestProgram("StandInPatch.dll", folder / "YORPTCH.DLL");
    }
    testbed::ScratchFolder folder{"road"};
    const std::string program;
    bool bReady = false;
};

// One run of the package's program with the switches, and the run log it leaves.
struct RoadRun {
    long rc = -1;
    std::vector<std::string> lines;
};

RoadRun RunRoad(const RoadPackage& package, const std::string& switches, const std::string& logPath)
{
    RoadRun run;
    endtoend::SetupRunLocks lock;
    DeleteFileA(logPath.c_str());
    run.rc = testbed::RunProgram("\"" + package.program + "\" " + switches, 240000, package.folder.Path());
    endtoend::NoSelfDeletingCopyRunsWithin(120000);
    run.lines = testbed::ReadLogLines(logPath);
    return run;
}

bool SameFileContent(const std::string& first, const std::string& second)
{
    std::string a, b;
    return testbed::ReadTextFile(first, a) && testbed::ReadTextFile(second, b) && a == b;
}

// The stand-in patch library writes its own path into the file this names while it is set.
struct RoadPatchMarker {
    RoadPatchMarker() { SetEnvironmentVariableA("STAND_IN_PATCH_MARKER", path.c_str()); }
    ~RoadPatchMarker() { SetEnvironmentVariableA("STAND_IN_PATCH_MARKER", nullptr); }
    testbed::ScratchFolder folder{"marker"};
    const std::string path = folder / "patch.ran";
};

} // namespace

// "-COMPRESS" from the folder: the package carries every file, the patch library too, which the
// building run does not load; unpacked again, each file is as it was.
TEST(CopyRoads, APackageBuiltFromTheFolderCarriesEveryFileThePatchLibraryToo)
{
    RoadPackage package;
    ASSERT_TRUE(package.bReady);
    RoadPatchMarker marker;
    const RoadRun build =
        RunRoad(package, "-COMPRESS -S", endtoend::RunLogPath(endtoend::kInstallLogName));
    EXPECT_EQ(build.rc, 0) << endtoend::FailureLines(build.lines);
    EXPECT_FALSE(testbed::FileExists(marker.path)) << "the building run loaded the patch library";
    const std::string packed = package.folder / "BIN\\Setup.exe";
    ASSERT_TRUE(testbed::FileExists(packed));

    testbed::ScratchFolder out("roadout");
    const std::string target = out / "Extracted";
    {
        endtoend::SetupRunLocks lock;
        EXPECT_EQ(testbed::RunProgram("\"" + packed + "\" -S -EXTRACT=\"" + target + "\"", 120000, out.Path()), 0);
    }
    for (const auto& file : kRoadPayload)
        EXPECT_TRUE(SameFileContent(package.folder / file.first, target + "\\" + file.first)) << file.first;
    EXPECT_TRUE(SameFileContent(package.folder / "YORPTCH.DLL", target + "\\YORPTCH.DLL"))
        << "the patch library is not in the package";
    EXPECT_FALSE(testbed::FileExists(marker.path)) << "a run loaded the patch library";
}

// The folder switches: a folder inside the package the user started is the copy's same folder,
// an administrators' folder is taken as it is, and a folder a user can write ends the run with a
// failure, its line in the run log, and nothing installed.
TEST(CopyRoads, AFolderSwitchTakesThePackagesOrAnAdministratorsFolderAndFailsVisiblyForAUsersFolder)
{
    RoadPackage package;
    ASSERT_TRUE(package.bReady);
    CString csAdmin;
    char szWindows[MAX_PATH] = {};
    GetWindowsDirectoryA(szWindows, MAX_PATH);
    ASSERT_TRUE(CreateUniqueAdminOnlyFolder((std::string(szWindows) + "\\Temp").c_str(), "RoadDrivers.", csAdmin));
    testbed::ScratchFolder user("roaduser");
    const struct {
        const char* name;
        std::string folder;
        bool bRefused;
    } kinds[] = {
        {"a folder inside the package", package.folder / "Win10-64", false},
        {"an administrators' folder", csAdmin.GetString(), false},
        {"a folder a user can write", user.Path(), true},
    };
    for (const char* pszSwitch : {"IPATH", "PPATH"}) {
        for (const auto& kind : kinds) {
            const std::string row = std::string(pszSwitch) + ", " + kind.name;
            const RoadRun run = RunRoad(package, "-S -" + std::string(pszSwitch) + "=\"" + kind.folder + "\"",
                                        endtoend::RunLogPath(endtoend::kInstallLogName));
            EXPECT_EQ(HasText(run.lines, kRoadRefused), kind.bRefused) << row << endtoend::FailureLines(run.lines);
            EXPECT_EQ(HasText(run.lines, kRoadRefusedEnd), kind.bRefused) << row << endtoend::FailureLines(run.lines);
            if (kind.bRefused) {
                EXPECT_EQ(run.rc, 1) << row;
                EXPECT_FALSE(HasText(run.lines, "CSetupApp::RunModes")) << row << ": the run went on";
            } else {
                EXPECT_TRUE(HasText(run.lines, "CSetupApp::RunModes")) << row << endtoend::FailureLines(run.lines);
            }
        }
    }
    testbed::RemoveTree(csAdmin.GetString());
}

// A package whose program file is called ZOZE.EXE (the name of the uninstall's self-deleting copy)
// runs from its copy like any other: its uninstall runs and logs, it is no silent no-op.
TEST(CopyRoads, APackageWhoseProgramIsCalledZozeExeRunsFromItsCopy)
{
    RoadPackage package("ZOZE.EXE");
    ASSERT_TRUE(package.bReady);
    char szProgramData[MAX_PATH] = {};
    ExpandEnvironmentStringsA("%ProgramData%", szProgramData, MAX_PATH);
    const RoadRun run = RunRoad(package, "-S -U -ITLVR_SAMPLE_AUDIO",
                                std::string(szProgramData) + "\\YOR\\UninstallerLogs\\YOR_UNINSTALL.LOG");
    EXPECT_TRUE(HasText(run.lines, "started as " + package.program + ", which lies in a folder a user can write"))
        << "exit code " << run.rc << endtoend::Lines(run.lines);
}

// An update package's log under a relative name ("-V LOGFILE=..."), in a run that keeps no run log
// (so the name counts from the program's folder, not from ProgramData): it lands beside the program
// the user started, whether that runs from its copy (the package in a folder a user can write; the
// copy's folder goes when the run ends) or in place (the same package in an administrators' folder).
TEST(CopyRoads, ARelativeUpdatePackageLogLandsBesideTheProgramTheUserStarted)
{
    testbed::ScratchFolder user("roadmup");
    const std::string userProgram = user / "Setup.exe";
    ASSERT_TRUE(PutRoadPackage(user.Path(), userProgram));
    CString csAdmin;
    ASSERT_TRUE(CreateUniqueAdminOnlyFolder((testbed::WindowsFolder() + "\\Temp").c_str(),
                                            (testbed::UniqueName("roadmup") + ".").c_str(), csAdmin));
    const std::string admin = csAdmin.GetString();
    ASSERT_TRUE(PutRoadPackage(admin, admin + "\\Setup.exe"));
    const struct {
        const char* name;
        std::string folder;
        std::string program;
    } rows[] = {
        {"a folder a user can write, run from its copy", user.Path(), userProgram},
        {"an administrators' folder, run in place", admin, admin + "\\Setup.exe"},
    };
    for (const auto& row : rows) {
        const std::string log = row.folder + "\\" + kRoadUpdateLog;
        long rc = -1;
        {
            endtoend::SetupRunLocks lock;
            rc = testbed::RunProgram("\"" + row.program + "\" -MUP -S -ZDISABLE_LOGGING=1 -V \"LOGFILE=" +
                                         kRoadUpdateLog + "\"",
                                     240000, row.folder);
            endtoend::NoSelfDeletingCopyRunsWithin(120000);
        }
        ASSERT_TRUE(testbed::FileExists(log)) << row.name << ": exit code " << rc;
        EXPECT_TRUE(HasText(testbed::ReadLogLines(log), kRoadUpdateLogStart)) << row.name;
    }
    testbed::RemoveTree(admin);
}
