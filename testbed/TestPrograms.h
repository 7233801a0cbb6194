// The programs built for the tests (the victim and the version fixtures, see testbed/victim and
// testbed/fixtures): where they are, copies of them, and running them for the length of a test.
#pragma once

#include <windows.h>
#include <string>

namespace testbed {

// A build folder (a Unix path) as Wine shows it ("Z:\work\...").
std::string WineFolder(std::string folder);
// Full path of a test program, e.g. TestProgramPath("Victim.exe").
std::string TestProgramPath(const std::string& fileName);
// The same test program of the x86_64 build (the build beside this one in a 32-bit test build; its
// own in a 64-bit one), for what a 64-bit program started by a 32-bit test loads.
std::string X86_64TestProgramPath(const std::string& fileName);
// Copies a test program to a path of the test's choosing, creating the folders above it.
bool CopyTestProgram(const std::string& fileName, const std::string& destination);
// An upper-case name of letters and digits that no other process of this test run carries
// ("<HINT><pid><counter>"), for program copies that finders match by name.
std::string UniqueProgramName(const std::string& hint);

// One started program. Start appends "-ready <event>" to the arguments and returns once the
// program has set up what its switches ask for (window, held file, ...). A program still running
// when the object goes is terminated with STILL_RUNNING_AT_TEARDOWN.
class RunningProgram {
public:
    static const DWORD STILL_RUNNING_AT_TEARDOWN = 999;

    RunningProgram() = default;
    ~RunningProgram();
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    bool Start(const std::string& exePath, const std::string& args = std::string());
    DWORD Pid() const { return m_pid; }
    HANDLE Process() const { return m_process; }
    bool IsRunning() const;
    // The exit code, or -2 when the program has not ended within the time.
    long WaitForExit(DWORD timeoutMs = 30000);
    // Ends the program now and answers its exit code: STILL_RUNNING_AT_TEARDOWN when nothing ended
    // it before, else the code of whatever did. A "still running" check without a wait.
    long EndAndGetExitCode();

private:
    HANDLE m_process = nullptr;
    DWORD m_pid = 0;
};

// Replaces the started program's access list by one that grants everyone only dwAccess (the
// owner keeps reading and changing the list), so that a test sees which access a finder asks for.
bool RestrictProcessAccess(HANDLE process, DWORD dwAccess);

// TRUE when the test runs in the named prefix (run_tests_on_prefix in testbed/CMakeLists.txt) or
// in one of its numbered siblings ("win64-win10.solo2" for "win64-win10.solo").
bool RunsInPrefix(const std::string& prefixName);

// The private prefix of the tests that need the machine to themselves: they count the program's
// running copies or change machine-wide values that the product reads (tests/CMakeLists.txt). In
// the shared prefix they skip themselves.
inline constexpr const char* SOLO_PREFIX = "win64-win10.solo";
// The private prefix of the application uninstall's tests, which look for the maker's present
// devices: no other test plugs devices into it.
inline constexpr const char* APPS_PREFIX = "win64-win10.apps";

} // namespace testbed
