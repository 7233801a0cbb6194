// The machine-state snapshot as a script uses it (testbed/machinestatetool/): taken into a file
// before a run, compared with the machine after it, with the run's log left out. Machine-wide: runs
// in the solo prefix only.
#include "testbed/MachineSnapshot.h"

#include "foundation/registry/RegistryViews.h"
#include "testbed/RawRegistry.h"
#include "testbed/TestBed.h"
#include "testbed/TestPrograms.h"

#include "tests/setupfile/uninstall/MachineStateParts.h"

#include <gtest/gtest.h>

#include <shlobj.h>

#include <string>

namespace {

std::string Upper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

TEST(MachineStateTool, AFileTakenBeforeTellsWhetherTheMachineIsAsBefore)
{
    SKIP_OUTSIDE_SOLO_PREFIX();
    const std::string tool = "\"" + testbed::TestProgramPath("MachineStateTool.exe") + "\"";
    testbed::ScratchFolder scratch("snapshot");
    const std::string file = scratch / "before.txt";
    char szProgramData[MAX_PATH] = {};
    ASSERT_TRUE(SHGetSpecialFolderPathA(NULL, szProgramData, CSIDL_COMMON_APPDATA, FALSE));
    const std::string logs = std::string(szProgramData) + "\\YOR\\InstallerLogs";
    const std::string leaveOut = " \"FILE " + logs + "\" \"DIR " + logs + "\"";
    // The log folder exists before the run, as the program's earlier runs leave it.
    SHCreateDirectoryExA(NULL, logs.c_str(), NULL);
    std::string output;
    ASSERT_EQ(0, testbed::RunCapture(tool + " take \"" + file + "\"" + leaveOut, output, 600000)) << output;

    // A run's traces: a value of its own in the 32-bit view, a file in ProgramData, and its log.
    const std::string key = "SOFTWARE\\" + testbed::UniqueName("TlvrSnap");
    ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, key, GetProgramOwnView(), "Left", REG_SZ, "behind"));
    const std::string trace = std::string(szProgramData) + "\\" + testbed::UniqueName("TlvrSnap") + ".txt";
    ASSERT_TRUE(testbed::WriteTextFile(trace, "left behind"));
    const std::string log = logs + "\\" + testbed::UniqueName("run") + ".log";
    ASSERT_TRUE(testbed::WriteTextFile(log, "the run's log"));

    EXPECT_EQ(1, testbed::RunCapture(tool + " compare \"" + file + "\"" + leaveOut, output, 600000)) << output;
    EXPECT_NE(std::string::npos, output.find("entries differ")) << output;
    EXPECT_EQ(1, testbed::CountLinesContaining(output, "+ REG HKLM32\\" + Upper(key) + " : LEFT = ")) << output;
    EXPECT_EQ(1, testbed::CountLinesContaining(output, "+ FILE " + Upper(trace) + " = ")) << output;
    EXPECT_EQ(0, testbed::CountLinesContaining(output, "INSTALLERLOGS")) << "the log is left out: " << output;

    testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, key, GetProgramOwnView());
    DeleteFileA(trace.c_str());
    EXPECT_EQ(0, testbed::RunCapture(tool + " compare \"" + file + "\"" + leaveOut, output, 600000)) << output;
    EXPECT_NE(std::string::npos, output.find("machine state: as before")) << output;
    DeleteFileA(log.c_str());
}
