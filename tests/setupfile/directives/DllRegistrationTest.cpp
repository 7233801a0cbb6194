// The DLL registration directive: Wine's INF installer registers the stand-in DLL in this process,
// and regsvr32.exe (another process) registers it a second time only when the DLL left no
// registration trace; unregistering mirrors it. The stand-in's journal names the process of each
// call.
#include "setupfile/engine/KINIFile.h"

#include "testbed/FakeDeviceApi.h"
#include "testbed/IniFolder.h"
#include "testbed/RawRegistry.h"
#include "testbed/RunLog.h"
#include "testbed/TestBed.h"
#include "testbed/TestPrograms.h"

#include <gtest/gtest.h>
#include <shlobj.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using testbed::IniSection;

// A uniquely named copy of the stand-in DLL in a scratch folder, its journal and its trace key.
class StandInDll {
public:
    // The settings travel as environment variables because that reaches code loaded into this
    // process and also a child process that inherits the environment. Both must be set before the
    // engine runs.
    explicit StandInDll(const char* pszAppIdMode) : m_folder("regdll"), m_name(testbed::UniqueName("RegDll") + ".dll")
    {
        EXPECT_TRUE(testbed::CopyTestProgram("StandInRegDll.dll", m_folder / m_name));
        SetEnvironmentVariableA("TESTBED_REGDLL_JOURNAL", (m_folder / "journal.txt").c_str());
        SetEnvironmentVariableA("TESTBED_REGDLL_APPID", pszAppIdMode);
        // Starts without a trace, so HasTrace reports only what SetTrace or the DLL wrote since. A
        // test that needs an earlier trace must call SetTrace after construction.
        testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, TraceKey(), 0);
    }
    ~StandInDll()
    {
        // NULL deletes a variable rather than emptying it, so a later test does not inherit this
        // journal path or mode. The body runs before m_folder is destroyed.
        SetEnvironmentVariableA("TESTBED_REGDLL_JOURNAL", NULL);
        SetEnvironmentVariableA("TESTBED_REGDLL_APPID", NULL);
        testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, TraceKey(), 0);
    }
    const std::string& Name() const { return m_name; }
    // The key is named after the DLL file, so the unique file name also keeps the traces of two
    // instances apart.
    std::string TraceKey() const { return "SOFTWARE\\Classes\\AppID\\" + m_name; }
    // Only the presence of the "AppID" string value counts; the text read is dropped.
    bool HasTrace() const
    {
        std::string text;
        return testbed::RawGetString(HKEY_LOCAL_MACHINE, TraceKey(), 0, "AppID", text);
    }
    void SetTrace() const { testbed::RawSetValue(HKEY_LOCAL_MACHINE, TraceKey(), 0, "AppID", REG_SZ, "{7E2D}"); }
    // The folder as a registration line names it: below the Windows folder (id 10).
    std::string SubFolder() const { return "..\\" + m_folder.Path().substr(3); }

    // "in-process" or "other process" for each journal line of that call.
    std::vector<std::string> Calls(const std::string& call) const
    {
        std::string text;
        testbed::ReadTextFile(m_folder / "journal.txt", text);
        std::vector<std::string> calls;
        std::istringstream lines(text);
        std::string name;
        unsigned long pid = 0;
        // Reads pairs of a name and a process id separated by white space, and ends at the first
        // pair that does not parse. Matches keep the journal's order, which the expected lists
        // rely on.
        while (lines >> name >> pid) {
            if (name == call) {
                // The id of the running test decides: an equal id means the DLL was called from
                // here, a different one that another process loaded it.
                calls.push_back(pid == GetCurrentProcessId() ? "in-process" : "other process");
            }
        }
        return calls;
    }

private:
    testbed::ScratchFolder m_folder;
    std::string m_name;
};

// Gives a key line that points to DllSection and one registration line of directory id,
// sub-folder, file and flags. The sub-folder is quoted because a scratch path may hold spaces.
// SubFolder cuts three characters, so the scratch folder must have a drive-letter path, on the
// drive of the Windows folder.
std::vector<IniSection> RegistrationIni(const char* pszKey, const StandInDll& dll)
{
    return {{"TASKS", {std::string(pszKey) + " = DllSection"}},
            {"DllSection", {"10, \"" + dll.SubFolder() + "\", " + dll.Name() + ", 1"}}};
}

} // namespace

// Every row expects the in-process call first. The second call depends on the trace afterwards:
// registering wants it present, unregistering wants it gone. With no trace at all, unregistering
// is therefore content after one call.
TEST(DllRegistration, RegsvrRunsOnlyWhereTheRegistrationLeftNoTrace)
{
    struct Row {
        const char* pszRow;
        DWORD dwFlags;
        const char* pszAppIdMode; // what the DLL does with its trace
        bool bTraceBefore;
        std::vector<std::string> expected; // the journal's calls of the kind
        bool bTraceAfter;
    } rows[] = {
        {"register, the DLL writes its trace", REGISTER_DLLS_REGISTER, "write", false, {"in-process"}, true},
        {"register, no trace", REGISTER_DLLS_REGISTER, "", false, {"in-process", "other process"}, false},
        {"unregister, the DLL removes its trace", REGISTER_DLLS_UNREGISTER, "write", true, {"in-process"}, false},
        {"unregister, the trace stays", REGISTER_DLLS_UNREGISTER, "keep", true, {"in-process", "other process"}, true},
        {"unregister, no trace at all", REGISTER_DLLS_UNREGISTER, "", false, {"in-process"}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pszRow);
        // A new DLL per row brings a new file name, journal and trace key, so no row sees the
        // calls of the one before.
        StandInDll dll(row.pszAppIdMode);
        if (row.bTraceBefore) {
            dll.SetTrace();
        }
        const bool bRegister = row.dwFlags == REGISTER_DLLS_REGISTER;
        testbed::IniFolder folder;
        const std::string ini =
            folder.Add("setup.ini", RegistrationIni(bRegister ? "RegisterDLLs" : "UnregisterDlls", dll));
        testbed::ScopedRunLog log;
        KINIFile engine;
        // The qualified call picks the Initialize of CInf itself, whatever KINIFile declares under
        // that name.
        ASSERT_TRUE(engine.CInf::Initialize(ini.c_str(), TRUE));
        // Zero is expected in every row, including those where the second process had to run.
        EXPECT_EQ(engine.InstallINFRegisterDLLsSection("TASKS", row.dwFlags), 0u);
        EXPECT_EQ(dll.Calls(bRegister ? "register" : "unregister"), row.expected);
        // The opposite entry point must stay untouched in both processes.
        EXPECT_TRUE(dll.Calls(bRegister ? "unregister" : "register").empty());
        EXPECT_EQ(dll.HasTrace(), row.bTraceAfter);
        EXPECT_TRUE(log.Contains("szSection = DllSection"));
        // The first expected call is the in-process one, so the rest are regsvr32 runs: two
        // expected calls give 2 - 1 = 1 log line, one gives 0.
        EXPECT_EQ(log.CountContaining("Doing alternate Regsvr32..."), (int)row.expected.size() - 1);
    }
}

// The DLL named here is never created by the test; what counts is the logged command line, not a
// registration.
TEST(DllRegistration, TheDirectoryIdAndSubFolderGiveTheQuotedPathOfTheOwnBitnessRegsvr)
{
    char szWindows[MAX_PATH];
    GetWindowsDirectoryA(szWindows, MAX_PATH);
    char szProgramFiles[MAX_PATH];
    // Needed by the row with id 16422. In an INF, ids from 16384 on stand for shell folders, and
    // 16422 - 16384 = 38 is the value of CSIDL_PROGRAM_FILES.
    ASSERT_TRUE(SUCCEEDED(SHGetFolderPathA(NULL, CSIDL_PROGRAM_FILES, NULL, SHGFP_TYPE_CURRENT, szProgramFiles)));
    // A DLL loads only into a process of its own bitness, so the expected program is the
    // regsvr32.exe that matches this test's build.
    const std::string regsvr = testbed::OwnBitnessSystemFolder() + "\\regsvr32.exe";
    struct Row {
        const char* pszRow;
        const char* pszLine;
        std::string expected; // the regsvr32 arguments, empty when none is started
        // Read only when expected is empty, so the rows that start regsvr32 can leave it NULL. In
        // the last row the doubled quote inside a quoted field stands for one literal quote, which
        // would end the quoted argument early.
        const char* pszFailure;
    } rows[] = {
        {"system folder, no sub-folder", "11, , absent7e2d.dll, 1",
         "/s \"" + testbed::SystemFolderName() + "\\absent7e2d.dll\"", NULL},
        {"a shell folder with a sub-folder", "16422, Telvoric\\Dlls, absent7e2d.dll, 1",
         std::string("/s \"") + szProgramFiles + "\\Telvoric\\Dlls\\absent7e2d.dll\"", NULL},
        {"the Windows folder", "10, Sub Dir, absent7e2d.dll, 1",
         std::string("/s \"") + szWindows + "\\Sub Dir\\absent7e2d.dll\"", NULL},
        {"an id that names no folder", "99, , absent7e2d.dll, 1", "", "names no folder"},
        {"a double quote in the name", "11, , \"absent\"\"7e2d.dll\", 1", "", "cannot be quoted"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pszRow);
        testbed::IniFolder folder;
        const std::string ini = folder.Add("setup.ini", {{"TASKS", {"RegisterDLLs = DllSection"}}, {"DllSection", {row.pszLine}}});
        testbed::ScopedRunLog log;
        KINIFile engine;
        ASSERT_TRUE(engine.CInf::Initialize(ini.c_str(), TRUE));
        engine.InstallINFRegisterDLLsSection("TASKS", REGISTER_DLLS_REGISTER);
        if (row.expected.empty()) {
            // For a refused line the absence of any start matters as much as the logged reason.
            EXPECT_FALSE(log.Contains("KINIFile::StartAnApp"));
            EXPECT_TRUE(log.Contains(row.pszFailure));
        } else {
            EXPECT_TRUE(log.Contains("pszExeName = " + regsvr + ", pszCmdline = " + row.expected + ", dwFlags = 256"))
                << row.expected;
        }
    }
}

TEST(DllRegistration, AFailingINFInstallerStopsBeforeAnyCheck)
{
    StandInDll dll("");
    testbed::IniFolder folder;
    const std::string ini = folder.Add("setup.ini", RegistrationIni("RegisterDLLs", dll));
    testbed::FakeDeviceApi api;
    // Takes the section installer out of the function table before the engine runs, so the first
    // step of the directive cannot succeed.
    api.Table().pfnSetupInstallFromInfSection = NULL;
    testbed::ScopedRunLog log;
    KINIFile engine;
    ASSERT_TRUE(engine.CInf::Initialize(ini.c_str(), TRUE));
    engine.InstallINFRegisterDLLsSection("TASKS", REGISTER_DLLS_REGISTER);
    // The DLL was copied and its line is valid, so an empty journal means that neither this
    // process nor regsvr32 called it.
    EXPECT_TRUE(dll.Calls("register").empty());
    // No trace key is looked up either: a failed installer must not be mistaken for a DLL that
    // left no trace, which would start regsvr32.
    EXPECT_FALSE(log.Contains("szRegKey = "));
    EXPECT_TRUE(log.Contains("[***FAILURE***]: the system's INF installer did not run the section"));
}

TEST(DllRegistration, WithoutADirectiveLineNothingRuns)
{
    StandInDll dll("");
    testbed::IniFolder folder;
    // The other direction's key does not count.
    const std::string ini = folder.Add("setup.ini", RegistrationIni("UnregisterDlls", dll));
    testbed::ScopedRunLog log;
    KINIFile engine;
    ASSERT_TRUE(engine.CInf::Initialize(ini.c_str(), TRUE));
    engine.InstallINFRegisterDLLsSection("TASKS", REGISTER_DLLS_REGISTER);
    // The INI file names a real DLL under the unregister key, so both journals would show a
    // directive that ignored the direction asked for.
    EXPECT_TRUE(dll.Calls("register").empty());
    EXPECT_TRUE(dll.Calls("unregister").empty());
    EXPECT_FALSE(log.Contains("CInf :: InstallINFRegisterDLLsSection"));
}
