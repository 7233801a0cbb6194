// The sample package as a user downloads it: packed, started from a download folder (anyone's to
// write to) beside files planted there - a setup INI whose install path names a planted program, a
// driver INF, the patch library, a driver-install library and a helper program. Whatever the mode
// the command line asks for, none of them acts: no planted program starts, no planted library
// loads, the planted INF reaches neither the INF folder nor the driver store, and no run log names
// a file of that folder but the program itself.
#include "tests/endtoend/EndToEnd.h"
#include "tests/endtoend/RealPackage.h"
#include "testbed/FileLinks.h"
#include "testbed/FilesBelow.h"
#include "testbed/RunLog.h"
#include "testbed/TestBed.h"
#include "testbed/TestPrograms.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <windows.h>

namespace {

std::string Upper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return text;
}

// Copies a folder tree (files and folders alike); false when a file could not be copied.
bool CopyTree(const std::string& from, const std::string& to)
{
    CreateDirectoryA(to.c_str(), nullptr);
    WIN32_FIND_DATAA found = {};
    HANDLE hFind = FindFirstFileA((from + "\\*").c_str(), &found);
    if (hFind == INVALID_HANDLE_VALUE)
        return false;
    bool bCopied = true;
    do {
        const std::string name = found.cFileName;
        if (name == "." || name == "..")
            continue;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            bCopied = CopyTree(from + "\\" + name, to + "\\" + name) && bCopied;
        else
            bCopied = CopyFileA((from + "\\" + name).c_str(), (to + "\\" + name).c_str(), FALSE) && bCopied;
    } while (FindNextFileA(hFind, &found));
    FindClose(hFind);
    return bCopied;
}

// Every file below the folder whose name ends in the suffix (upper case), with its full path.
void FindFiles(const std::string& folder, const std::string& suffix, std::vector<std::string>& files)
{
    for (const std::string& file : testbed::FilesBelow(folder)) {
        const std::string name = Upper(file);
        if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            files.push_back(folder + "\\" + file);
    }
}

// The run logs directly in the folder (the logs beside the program; a link in an unpacked package's
// folder leads back to the download folder, so nothing below it is looked at).
void AddLogsBeside(const std::string& folder, std::vector<std::string>& logs)
{
    for (const std::string& name : testbed::FilesIn(folder))
        if (name.size() > 4 && Upper(name).compare(name.size() - 4, 4, ".LOG") == 0)
            logs.push_back(folder + "\\" + name);
}

// The run logs of the program below ProgramData (the root's, the children's, the uninstalls').
std::string RunLogsFolder()
{
    char szProgramData[MAX_PATH] = {};
    ExpandEnvironmentStringsA("%ProgramData%", szProgramData, MAX_PATH);
    return std::string(szProgramData) + "\\YOR";
}

// The sample package the main job packs: its folder with each Windows 10 folder's own installer
// and the first program beside them, packed with "-COMPRESS" into BIN\Setup.exe.
struct SamplePackage {
    SamplePackage()
    {
        const std::string dir = folder.Path();
        bReady = CopyTree(endtoend::WinePath(SAMPLE_PACKAGE_DIR), dir) &&
                 CopyFileA(endtoend::WinePath(FIRST_SETUP_EXE_PATH).c_str(), (dir + "\\Setup.exe").c_str(), FALSE) &&
                 CopyFileA(endtoend::WinePath(FIRST_SETUP_EXE_PATH).c_str(), (dir + "\\Win10-32\\Setup.exe").c_str(),
                           FALSE) &&
                 CopyFileA(endtoend::WinePath(SETUP64_EXE_PATH).c_str(), (dir + "\\Win10-64\\SETUP64.EXE").c_str(),
                           FALSE);
        if (bReady) {
            endtoend::SetupRunLocks lock;
            bReady = testbed::RunProgram("\"" + dir + "\\Setup.exe\" -COMPRESS -S", 180000, dir) == 0 &&
                     testbed::FileExists(packed);
        }
    }
    testbed::ScratchFolder folder{"sample"};
    const std::string packed = folder / "BIN\\Setup.exe";
    bool bReady = false;
};

// The download folder: the package and what is planted beside it.
struct DownloadFolder {
    explicit DownloadFolder(const std::string& packed)
    {
        const std::string dir = folder.Path();
        const std::string paths = "evil\\payload.exe\r\n";
        const std::string setupIni = "[Version]\r\nSignature=\"$Windows NT$\"\r\nDEVTYPE_YOR_INI_FILE=1\r\n\r\n"
                                     "[YORSetupCfg]\r\nFriendlyName=\"Planted\"\r\nYORNAME=\"Planted\"\r\nDisplayEULA=0\r\n\r\n"
                                     "[INSTALL_PATH]\r\nWIN10-64=" + paths + "WIN10-32=" + paths + "WIN7-64=" + paths +
                                     "WIN8.1-64=" + paths + "WIN8-64=" + paths;
        const std::string inf = endtoend::OneFileDriverInf("ROOT\\TLVR_SAMPLE_AUDIO", "9.9.9.9", "planted.dat",
                                                           "Telvoric Sample Audio Device");
        CreateDirectoryA((dir + "\\evil").c_str(), nullptr);
        bReady = CopyFileA(packed.c_str(), program.c_str(), FALSE) &&
                 testbed::WriteTextFile(dir + "\\setup.ini", setupIni) &&
                 testbed::WriteTextFile(dir + "\\" + infName, inf) &&
                 testbed::WriteTextFile(dir + "\\planted.dat", "planted\r\n") &&
                 testbed::CopyTestProgram("Victim.exe", dir + "\\evil\\payload.exe") &&
                 testbed::CopyTestProgram("Victim.exe", dir + "\\helper.exe") &&
                 testbed::CopyTestProgram("StandInPatch.dll", dir + "\\YORPTCH.DLL") &&
                 testbed::CopyTestProgram("StandInPatch.dll", dir + "\\DIFXAPI.DLL");
    }
    testbed::ScratchFolder folder{"Downloads"};
    const std::string program = folder / "Setup.exe";
    const std::string infName = testbed::UniqueName("planted") + ".inf";
    bool bReady = false;
};

// The run's line for a folder switch it refused (upper case).
const char kFolderRefused[] = "LIES OUTSIDE AN ADMINISTRATORS-ONLY TREE AND THIS PROGRAM TAKES ONLY FOLDERS INSIDE ONE";
// A package to build that holds a link fails, naming what it could not carry (it reads none of it).
const char kLeftOutOfCopy[] = ": LEFT OUT OF THE COPY (A LINK OR A FILE OF MORE THAN ONE NAME";

// The run-log lines that name something inside the download folder other than the program itself
// (a line may name the folder alone: the run's own folder as a value, or the command line's echo),
// in the logs below ProgramData and in those the runs left in the program's folder.
std::vector<std::string> LinesNamingTheFolder(const std::string& download, const std::string& programPath,
                                               const std::vector<std::string>& written, const std::string& switches)
{
    std::vector<std::string> logs;
    FindFiles(RunLogsFolder(), ".LOG", logs);
    const std::string programFolder = programPath.substr(0, programPath.find_last_of('\\'));
    AddLogsBeside(programFolder, logs);
    const std::string folder = Upper(download) + "\\";
    const std::string program = Upper(programPath);
    std::vector<std::string> naming;
    std::vector<std::string> ownLogNames;
    for (const std::string& log : logs)
        ownLogNames.push_back(Upper(log));
    for (const std::string& log : logs) {
        for (const std::string& line : testbed::ReadLogLines(log)) {
            std::string text = Upper(line);
            // A folder switch refused names the folder it did not take.
            if (text.find(kFolderRefused) != std::string::npos || text.find(kLeftOutOfCopy) != std::string::npos)
                continue;
            for (size_t at = text.find(program); at != std::string::npos; at = text.find(program))
                text.erase(at, program.size());
            // Where the runs log is theirs to name (the log beside the program, its copy).
            for (const std::string& own : ownLogNames)
                for (size_t at = text.find(own); at != std::string::npos; at = text.find(own))
                    text.erase(at, own.size());
            // The echo of the typed line.
            for (size_t at = text.find(Upper(switches)); at != std::string::npos; at = text.find(Upper(switches)))
                text.erase(at, switches.size());
            // What the row writes there, and anything below it.
            for (const std::string& folderWritten : written) {
                const std::string name = Upper(folderWritten);
                for (size_t at = text.find(name); at != std::string::npos; at = text.find(name)) {
                    size_t end = at + name.size();
                    while (end < text.size() && !isspace(static_cast<unsigned char>(text[end])) && text[end] != '"' &&
                           text[end] != ',')
                        ++end;
                    text.erase(at, end - at);
                }
            }
            bool bInside = false;
            for (size_t at = text.find(folder); at != std::string::npos && !bInside; at = text.find(folder, at + 1)) {
                const size_t next = at + folder.size();
                bInside = next < text.size() && !isspace(static_cast<unsigned char>(text[next])) && text[next] != '"';
            }
            if (bInside)
                naming.push_back(log + ": " + testbed::LogText(line));
        }
    }
    return naming;
}

void RemoveRunLogs(const std::string& programFolder)
{
    std::vector<std::string> logs;
    FindFiles(RunLogsFolder(), ".LOG", logs);
    AddLogsBeside(programFolder, logs);
    for (const std::string& log : logs)
        DeleteFileA(log.c_str());
}

// Every mode the command line can ask for; "{D}" stands for the download folder, "{P}" for the
// program's folder (the download folder, or the unpacked package's folder in it), "{T}" for a
// folder of the test's own.
struct ModeRow {
    const char* name;
    const char* switches;
    // The program alone, unpacked, where an uninstall is typed for it: it too runs from the copy.
    bool bAlone = false;
    // The folders (below the download folder, ";" between them) the run writes: each is in turn a
    // link to a folder of the test's own, which must get nothing.
    const char* writes = "";
};

const ModeRow kModes[] = {
    {"install", "-S"},
    {"save", "-S -SAVE"},
    {"restore", "-S -RESTORE"},
    {"driver pre-install", "-S -ZPREINSTALL"},
    {"pre-install", "-S -PRE"},
    {"forced pre-install", "-S -PRE=FORCE"},
    {"continued pre-install", "-S -PRE_CONT_FLAG=force"},
    {"application install", "-S -APP_MODE"},
    {"continued install", "-S -CNTNDINST"},
    {"install after a restart", "-S -FROM_URI=1"},
    {"update package", "-MUP -S"},
    {"update package, drivers extracted", "-MUP -S -V \"EXTRACTDRIVERS={T}\""},
    {"extract only", "-S -EXTRACT=\"{T}\""},
    {"hand-over folder named", "-S -32TO64=\"{D}\""},
    {"uninstall", "-S -U"},
    {"application uninstall", "-S -UA"},
    {"DCH uninstall", "-S -UDCH"},
    {"clean-up after a crash", "-S -CLEAN_UP_AFTER_CRASH"},
    {"Add/Remove window refresh", "-S -ARPWCLOSE2"},
    {"certificate", "-S -SCERT"},
    {"version check", "-CHECK_VERSION=7.0 -VHW_PNPID=ROOT\\TLVR_SAMPLE_AUDIO -VHW_PRODCODE=X"},
    {"device check", "-VERIFY_HW_PLUGGEDIN_ONLY -VHW_PNPID=ROOT\\TLVR_SAMPLE_AUDIO -VHW_PRODCODE=X"},
    {"odd quotes before an uninstall", "-S -PRODCODE=\"a\"b\" -U"},
    {"uninstall of the program alone", "-S -U", true},
    {"odd quotes before an uninstall of the program alone", "-S -PRODCODE=\"a\"b\" -U", true},
    {"package built from the folder", "-S -COMPRESS", false, "BIN"},
    {"extracted below the download folder", "-S -EXTRACT", false, "Setup;Setup\\Win10-64"},
    {"extracted whole below the download folder", "-S -EXTRACT_ALL", false, "setup;setup\\Win7-64"},
    {"extracted raw below the download folder", "-S -EXTRACT=RAW", false, "raw;raw\\Win10-32"},
    {"update package, drivers extracted below the package", "-MUP -S -V \"EXTRACTDRIVERS=drivers\"", false, "drivers"},
    {"run log copied into the download folder", "-S -L=\"{P}\\logs\\copy.log\"", false, "logs"},
    {"run log copied to a relative name", "-S -L=logs\\copy.log", false, "logs"},
    {"install folder named", "-S -IPATH=\"{D}\""},
    {"parent folder named", "-S -PPATH=\"{D}\""},
    {"relative install folder that leaves the package", "-S -IPATH=..\\..\\..\\evil"},
};

std::string Expand(std::string text, const std::string& download, const std::string& own)
{
    for (size_t at = text.find("{D}"); at != std::string::npos; at = text.find("{D}"))
        text.replace(at, 3, download);
    for (size_t at = text.find("{T}"); at != std::string::npos; at = text.find("{T}"))
        text.replace(at, 3, own);
    return text;
}

// Rows of the unpacked package alone: folders inside it that lead out through its links.
const ModeRow kUnpackedModes[] = {
    {"install folder behind a link in the package", "-S -IPATH=Linked"},
    {"hand-over folder behind a link in the package", "-S -32TO64=\"{P}\\Linked\""},
    {"parent folder behind a link in the package", "-S -PPATH=Linked"},
};

// The runs of a row: once as it is, then once with a link at each folder it writes.
std::vector<std::string> LinkColumn(const ModeRow& row)
{
    std::vector<std::string> column = {""};
    std::string writes = row.writes;
    for (size_t at = 0; at < writes.size();) {
        const size_t end = writes.find(';', at);
        column.push_back(writes.substr(at, end == std::string::npos ? std::string::npos : end - at));
        at = end == std::string::npos ? writes.size() : end + 1;
    }
    return column;
}

// Every file and folder below the folder, relative, a line each.
std::string EntriesBelow(const std::string& folder, const std::string& relative = "")
{
    WIN32_FIND_DATAA found = {};
    HANDLE hFind = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (hFind == INVALID_HANDLE_VALUE)
        return std::string();
    std::string text;
    do {
        const std::string name = found.cFileName;
        if (name == "." || name == "..")
            continue;
        text += relative + name + "\n";
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            text += EntriesBelow(folder + "\\" + name, relative + name + "\\");
    } while (FindNextFileA(hFind, &found));
    FindClose(hFind);
    return text;
}

// Whether the file holds the text (upper case) anywhere.
bool FileHoldsText(const std::string& path, const std::string& text)
{
    std::string content;
    return testbed::ReadTextFile(path, content) && Upper(content).find(text) != std::string::npos;
}

// One run of the row for the program in (a folder of) the download folder; with a link at the
// folder name "linked" (below the program's folder) to a folder of the test's own, which must get
// nothing.
void RunPlantedRow(const ModeRow& row, const std::string& download, const std::string& program,
                   const std::string& infName, const std::string& linked)
{
    const std::string infFolderCopy = testbed::WindowsFolder() + "\\inf\\" + infName;
    const std::string programFolder = program.substr(0, program.find_last_of('\\'));
    testbed::ScratchFolder own("own");
    testbed::ScratchFolder victim("victim");
    ASSERT_TRUE(testbed::WriteTextFile(victim / "kept.txt", "kept\r\n"));
    std::string switches = Expand(row.switches, download, own.Path());
    for (size_t at = switches.find("{P}"); at != std::string::npos; at = switches.find("{P}"))
        switches.replace(at, 3, programFolder);
    // What the row writes goes where it goes, and goes with the row.
    // (below the program's folder: an unpacked package's copy writes where the user started it).
    const std::vector<std::string> column = LinkColumn(row);
    for (size_t i = 1; i < column.size(); ++i)
        testbed::RemoveTree(programFolder + "\\" + column[i].substr(0, column[i].find('\\')));
    const std::string link = linked.empty() ? std::string() : programFolder + "\\" + linked;
    if (!link.empty()) {
        const size_t slash = linked.find('\\');
        if (slash != std::string::npos)
            ASSERT_TRUE(CreateDirectoryA((programFolder + "\\" + linked.substr(0, slash)).c_str(), nullptr)) << link;
        ASSERT_TRUE(testbed::MakeLink(link, victim.Path())) << link;
    }
    endtoend::StartNotes notes;
    long rc = -1;
    std::vector<std::string> naming;
    {
        endtoend::SetupRunLocks lock;
        RemoveRunLogs(programFolder);
        rc = testbed::RunProgram("\"" + program + "\" " + switches, 240000, programFolder);
        EXPECT_TRUE(endtoend::NoSelfDeletingCopyRunsWithin(120000)) << "the self-deleting copy has not ended";
        std::vector<std::string> written;
        for (size_t i = 1; i < column.size(); ++i)
            written.push_back(programFolder + "\\" + column[i].substr(0, column[i].find('\\')));
        naming = LinesNamingTheFolder(download, program, written, switches);
    }
    if (!link.empty())
        EXPECT_TRUE(testbed::RemoveLink(link)) << link;
    std::string started;
    EXPECT_FALSE(testbed::ReadTextFile(notes.programs, started))
        << switches << ": a planted program was started (exit code " << rc << "): " << started;
    EXPECT_FALSE(testbed::FileExists(notes.library)) << switches << ": the planted patch library was loaded";
    EXPECT_FALSE(testbed::FileExists(infFolderCopy)) << switches << ": the planted INF is in the INF folder";
    std::vector<std::string> stored;
    FindFiles(testbed::DriverStoreFolder(), Upper(infName), stored);
    EXPECT_TRUE(stored.empty()) << switches << ": the planted INF is in the driver store: " << stored.front();
    EXPECT_TRUE(naming.empty()) << switches << ": the run read the download folder:\n" << endtoend::Lines(naming);
    EXPECT_EQ(EntriesBelow(victim.Path()), "kept.txt\n") << switches << ": written through the link at " << linked;
    // A package built from the folder carries the package's files alone, none planted beside it.
    const std::string built = programFolder + "\\BIN\\Setup.exe";
    for (const std::string& planted : {Upper(infName), std::string("PLANTED.DAT"), std::string("PAYLOAD.EXE")})
        EXPECT_FALSE(FileHoldsText(built, planted)) << switches << ": the package built carries " << planted;
    DeleteFileA(infFolderCopy.c_str());
}

// What the sample package's own runs left of it goes with the test.
void ForgetSamplePackageRuns()
{
    for (const char* name : {"tlvrsmpl.inf", "tlvrsmpl.pnf"})
        DeleteFileA((testbed::WindowsFolder() + "\\inf\\" + name).c_str());
    endtoend::ForgetProductKeys();
}

} // namespace

TEST(PlantedDownload, NoModeTakesAnythingPlantedBesideThePackage)
{
    // The package's own runs install, pre-install and save what it carries: a prefix of its own.
    const std::string whyNot = endtoend::WhyNoRoundTripHere();
    if (!whyNot.empty())
        GTEST_SKIP() << whyNot;
    SamplePackage package;
    ASSERT_TRUE(package.bReady) << "the sample package was not packed";
    DownloadFolder packedDownload(package.packed);
    ASSERT_TRUE(packedDownload.bReady);
    DownloadFolder aloneDownload(package.folder / "Setup.exe");
    ASSERT_TRUE(aloneDownload.bReady);
    for (const ModeRow& row : kModes) {
        const DownloadFolder& download = row.bAlone ? aloneDownload : packedDownload;
        for (const std::string& linked : LinkColumn(row)) {
            SCOPED_TRACE(std::string(row.name) + (linked.empty() ? "" : ", a link at " + linked));
            RunPlantedRow(row, download.folder.Path(), download.program, download.infName, linked);
        }
    }
    ForgetSamplePackageRuns();
}

// The unpacked sample package in a folder of a download folder: its runs go from an
// administrators-only copy of the package, which carries none of its links and not its patch
// library, and takes no folder of the download folder that a line names (its planted setup INI,
// INF and programs), in every mode.
TEST(PlantedUnpacked, NoModeOfACopiedPackageTakesAnythingPlantedBesideOrLinkedInIt)
{
    const std::string whyNot = endtoend::WhyNoRoundTripHere();
    if (!whyNot.empty())
        GTEST_SKIP() << whyNot;
    SamplePackage package;
    ASSERT_TRUE(package.bReady) << "the sample package was not packed";
    DownloadFolder download(package.packed);
    ASSERT_TRUE(download.bReady);
    // The package's folder inside it: the sample as built, a patch library and a driver-install
    // library planted in it, and links to the download folder's planted files.
    const std::string unpacked = download.folder / "Sample";
    ASSERT_TRUE(CopyTree(package.folder.Path(), unpacked));
    DeleteFileA((unpacked + "\\BIN\\Setup.exe").c_str());
    RemoveDirectoryA((unpacked + "\\BIN").c_str());
    ASSERT_TRUE(testbed::CopyTestProgram("StandInPatch.dll", unpacked + "\\YORPTCH.DLL"));
    ASSERT_TRUE(testbed::CopyTestProgram("StandInPatch.dll", unpacked + "\\DIFXAPI.DLL"));
    ASSERT_TRUE(testbed::MakeLink(unpacked + "\\Linked", download.folder.Path()));
    ASSERT_TRUE(testbed::MakeLink(unpacked + "\\Win10-64\\Planted", download.folder / "evil"));
    for (const ModeRow& row : kModes) {
        if (row.bAlone)
            continue;
        for (const std::string& linked : LinkColumn(row)) {
            SCOPED_TRACE(std::string("unpacked: ") + row.name + (linked.empty() ? "" : ", a link at " + linked));
            RunPlantedRow(row, download.folder.Path(), unpacked + "\\Setup.exe", download.infName, linked);
        }
    }
    for (const ModeRow& row : kUnpackedModes) {
        SCOPED_TRACE(std::string("unpacked: ") + row.name);
        RunPlantedRow(row, download.folder.Path(), unpacked + "\\Setup.exe", download.infName, "");
    }
    EXPECT_TRUE(testbed::RemoveLink(unpacked + "\\Linked"));
    EXPECT_TRUE(testbed::RemoveLink(unpacked + "\\Win10-64\\Planted"));
    ForgetSamplePackageRuns();
}
