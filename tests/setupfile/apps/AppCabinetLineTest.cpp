// Application lines with a cabinet (field 11): a real cabinet packed by the system's cabarc beside
// this program is extracted into a fresh folder of the Windows temporary folder and the program
// named by field 1 is started there (the tool recorder records where it ran); a member the cabinet
// lacks is skipped; with flag 0x20 field 1 is started as written.
#include "setupfile/facade/CINIFile.h"

#include "testbed/AppPackage.h"
#include "testbed/Cabinets.h"
#include "testbed/RunLog.h"
#include "testbed/TestBed.h"
#include "testbed/TestPrograms.h"
#include "testbed/ToolStandIns.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::string ReadBinary(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The folder of this program, where cabinet lines find their cabinets.
std::string OwnFolder()
{
    char szPath[MAX_PATH] = {};
    const DWORD cch = GetModuleFileNameA(NULL, szPath, MAX_PATH);
    const std::string path(szPath, cch < MAX_PATH ? cch : 0);
    return path.substr(0, path.rfind('\\'));
}

// A cabinet in this program's folder for the life of the object.
struct OwnCabinet {
    OwnCabinet(const std::string& source, const std::vector<testbed::CabMember>& members)
        : name(testbed::UniqueName("Apps") + ".cab"), path(OwnFolder() + "\\" + name)
    {
        ok = testbed::MakeCabinet(path, source, members);
    }
    ~OwnCabinet() { DeleteFileA(path.c_str()); }
    std::string name, path;
    bool ok = false;
};

} // namespace

TEST(AppCabinetLine, TheCabinetsProgramIsExtractedIntoAFreshFolderAndStartedThere)
{
    testbed::AppPackage package;
    testbed::ScratchFolder scratch{"launchcab"};
    const std::string recorder = ReadBinary(testbed::TestProgramPath("ToolRecorder.exe"));
    ASSERT_FALSE(recorder.empty());
    OwnCabinet cabinet(scratch / "src", {{"Tool.exe", recorder}, {"Bin\\Inner.exe", recorder}, {"readme.txt", "r"}});
    ASSERT_TRUE(cabinet.ok);
    char szTemp[MAX_PATH] = {};
    ASSERT_NE(GetWindowsDirectoryA(szTemp, MAX_PATH), 0u);
    const std::string extractStem = std::string(szTemp) + "\\TEMP\\SetupCab";

    struct Row {
        const char* pszRow;
        std::string line;
        std::string started;  // below the extraction folder; empty: nothing started there
        std::string asWritten;  // a recorded command line that is not in the extraction folder
        std::string logged;
    } rows[] = {
        {"a program at the cabinet's top", "InstallApp = Tool.exe,-c,0,,,,,,,," + cabinet.name, "Tool.exe\" -c", "",
         ""},
        {"a program in a folder of the cabinet", "InstallApp = Bin\\Inner.exe,-d,0,,,,,,,," + cabinet.name,
         "Bin\\Inner.exe\" -d", "", ""},
        {"a program the cabinet lacks", "InstallApp = Missing.exe,-m,0,,,,,,,," + cabinet.name, "", "",
         "not found, line skipped: " + extractStem},
        {"flag 0x20: field 1 as written", "InstallApp = " + package.foreign + " -w,-x,0x20,,,,,,,," + cabinet.name, "",
         package.foreign + " -w -x", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pszRow);
        KINIFile engine;
        const size_t nRow = &row - rows;
        ASSERT_TRUE(package.Open(engine, "cab" + std::to_string(nRow) + ".ini", {{"A", {row.line}}}));
        testbed::ToolRecord record(scratch / ("rec" + std::to_string(nRow) + ".txt"));
        testbed::ScopedRunLog log;
        engine.InstallDefinedApps2("A", "InstallApp", 0);
        const std::vector<std::string> lines = record.Lines();

        std::string folder;  // the extraction folder, from the log
        for (const std::string& text : log.Texts()) {
            const size_t at = text.find("pszCabExtractPath = ");
            if (at != std::string::npos)
                folder = text.substr(at + 20);
        }
        if (!folder.empty() && folder.back() == '\\')
            folder.pop_back();
        EXPECT_EQ(folder.compare(0, extractStem.size(), extractStem), 0) << folder;
        if (!row.started.empty()) {
            EXPECT_EQ(lines, std::vector<std::string>{"\"" + folder + "\\" + row.started});
            EXPECT_TRUE(testbed::FileExists(folder + "\\readme.txt")) << "the whole cabinet is extracted";
        } else if (!row.asWritten.empty()) {
            EXPECT_EQ(lines, std::vector<std::string>{row.asWritten});
        } else {
            EXPECT_TRUE(lines.empty());
        }
        if (!row.logged.empty()) {
            EXPECT_TRUE(log.Contains(row.logged));
        }
        if (!folder.empty()) {
            testbed::RemoveTreeWhenFree(folder);
        }
    }
}
