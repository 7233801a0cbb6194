// The WaveRT call: which DLL of the setup folder is the co-installer library (found by reading the
// files, never by loading them), and which devices it is called for.
#include "install/workarounds/CVistaWaveRTWA.h"

#include "install/workarounds/ExportTableReader.h"
#include "testbed/AdminOnlyStandIn.h"
#include "testbed/RunLog.h"
#include "testbed/TestBed.h"
#include "testbed/TestPrograms.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

const char kCoInstaller[] = "StandInCoInstaller.dll";   // both exports
const char kMarkOnly[] = "StandInCoInstallerMark.dll";  // "GetCoInstID" only
const char kPlain[] = "StandInPlainDll.dll";            // neither
const char kOtherMachine[] = "<other machine>";         // the co-installer built for the other machine type

// Copies the co-installer stand-in with its header's machine type changed to the other one.
bool PlaceOtherMachineCopy(const std::string& destination)
{
    std::string data;
    if (!testbed::ReadTextFile(testbed::TestProgramPath(kCoInstaller), data) || data.size() < 0x40)
        return false;
    DWORD dwPe = 0;
    memcpy(&dwPe, data.data() + 0x3C, sizeof dwPe);
    if (dwPe + 6 > data.size())
        return false;
    const WORD wOther = GetOwnMachineType() == IMAGE_FILE_MACHINE_AMD64 ? IMAGE_FILE_MACHINE_I386 : IMAGE_FILE_MACHINE_AMD64;
    memcpy(&data[dwPe + 4], &wOther, sizeof wOther);
    return testbed::WriteTextFile(destination, data);
}

// The journal of the stand-ins' loads and calls, through TESTBED_DLL_JOURNAL.
class DllJournal {
public:
    explicit DllJournal(const std::string& path) : m_path(path)
    {
        SetEnvironmentVariableA("TESTBED_DLL_JOURNAL", path.c_str());
    }
    ~DllJournal() { SetEnvironmentVariableA("TESTBED_DLL_JOURNAL", nullptr); }
    // The stand-ins end each line with CR LF.
    std::vector<std::string> Lines() const { return testbed::ReadLogLines(m_path); }

private:
    std::string m_path;
};

struct WaveRTRow {
    const char* pszName;
    std::vector<std::pair<std::string, std::string>> files; // name in the setup folder, stand-in
    std::vector<std::string> journal;                       // loads and calls, in order
};

TEST(VistaWaveRTWA, OnlyTheFirstCoInstallerLibraryIsLoadedAndCalledForEachInstalledDevice)
{
    const std::vector<std::string> kCalls = {"call HDAUDIO\\FUNC_01&VEN_7E2D&DEV_0002",
                                             "call HDAUDIO\\FUNC_01&VEN_7E2D&DEV_0005"};
    auto Loaded = [&](const std::string& name) {
        std::vector<std::string> lines = {"attach " + name};
        lines.insert(lines.end(), kCalls.begin(), kCalls.end());
        return lines;
    };
    const WaveRTRow rows[] = {
        {"the co-installer among others", {{"A.DLL", kPlain}, {"B.DLL", kCoInstaller}, {"C.DLL", kMarkOnly}},
         Loaded("B.DLL")},
        {"the first marked library lacks the call", {{"A.DLL", kMarkOnly}, {"B.DLL", kCoInstaller}}, {"attach A.DLL"}},
        {"another machine type is passed over", {{"A.DLL", kOtherMachine}, {"B.DLL", kCoInstaller}}, Loaded("B.DLL")},
        {"name order decides, not the order of the files", {{"Z.DLL", kCoInstaller}, {"M.DLL", kCoInstaller}},
         Loaded("M.DLL")},
        {"no co-installer: nothing is loaded", {{"A.DLL", kPlain}, {"B.TXT", kCoInstaller}}, {}},
        {"no DLL at all", {}, {}},
    };
    for (const WaveRTRow& row : rows) {
        SCOPED_TRACE(row.pszName);
        testbed::ScratchFolder setup("wavert");
        testbed::AdminOnlyStandIn adminOnly(setup.Path());
        testbed::ScratchFolder journalFolder("wavertj");
        DllJournal journal(journalFolder / "journal.txt");
        for (const auto& file : row.files) {
            const std::string destination = setup / file.first;
            ASSERT_TRUE(file.second == kOtherMachine ? PlaceOtherMachineCopy(destination)
                                                     : testbed::CopyTestProgram(file.second, destination));
        }
        SETUP_PARMS sp;
        lstrcpynA(sp.szSetupSrcDir, (setup.Path() + "\\").c_str(), sizeof sp.szSetupSrcDir);
        DEVICE_DATA_LIST devices;
        for (DWORD dwStatus : {DWORD{2}, DWORD{0}, DWORD{5}, DWORD{3}}) {
            _DEVICE_DATA d;
            d.SetupStatus = dwStatus;
            d.csBusTypeAndDeviceID.Format("HDAUDIO\\FUNC_01&VEN_7E2D&DEV_%04lu", dwStatus);
            devices.AddTail(d);
        }
        CVistaWaveRTWA().Run(&sp, &devices);
        EXPECT_EQ(journal.Lines(), row.journal);
    }
}

TEST(VistaWaveRTWA, ExportNamesAreReadFromTheFile)
{
    const WORD wOwn = GetOwnMachineType();
    testbed::ScratchFolder folder("exports");
    ASSERT_TRUE(testbed::WriteTextFile(folder / "text.dll", "MZ not really a library"));
    ASSERT_TRUE(PlaceOtherMachineCopy(folder / "other.dll"));
    std::string truncated;
    ASSERT_TRUE(testbed::ReadTextFile(testbed::TestProgramPath(kCoInstaller), truncated));
    ASSERT_TRUE(testbed::WriteTextFile(folder / "cut.dll", truncated.substr(0, 1024)));
    const struct {
        std::string path;
        const char* pszExport;
        BOOL bExpected;
    } rows[] = {
        {testbed::TestProgramPath(kCoInstaller), WAVERT_MARK_EXPORT, TRUE},
        {testbed::TestProgramPath(kCoInstaller), WAVERT_CALL_EXPORT, TRUE},
        {testbed::TestProgramPath(kMarkOnly), WAVERT_CALL_EXPORT, FALSE},
        {testbed::TestProgramPath(kPlain), WAVERT_MARK_EXPORT, FALSE},
        {testbed::TestProgramPath(kCoInstaller), "GetCoInst", FALSE},
        {testbed::TestProgramPath("Victim.exe"), WAVERT_MARK_EXPORT, FALSE},
        {folder / "other.dll", WAVERT_MARK_EXPORT, FALSE},
        {folder / "text.dll", WAVERT_MARK_EXPORT, FALSE},
        {folder / "cut.dll", WAVERT_MARK_EXPORT, FALSE},
        {folder / "missing.dll", WAVERT_MARK_EXPORT, FALSE},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path + " " + row.pszExport);
        EXPECT_EQ(DllFileExports(row.path.c_str(), wOwn, row.pszExport), row.bExpected);
    }
}

} // namespace
