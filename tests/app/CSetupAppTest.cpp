// The end of a run as the application object performs it: the restart it decided on goes through
// the restart table (never the real one), and the exit code stays the one the run computed.
#include "app/CSetupApp.h"
#include "app/restart/RestartApi.h"
#include "foundation/setup/RetValBits.h"
#include "testbed/RunLog.h"
#include "testbed/TestBed.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Records each restart call; the real table is back afterwards.
struct RecordingRestart {
    // The stubs capture nothing, so whatever they record goes into static members, and the
    // constructor has to reset those or the counts of one table row would run into the next. The
    // table and the counters are shared by the whole program, so only one of these objects may be
    // alive at a time.
    explicit RecordingRestart(int nPromptResult)
    {
        s_exitCalls = s_promptCalls = s_spawnCalls = 0;
        s_spawnedProgram.clear();
        s_promptResult = nPromptResult;
        GetRestartApi().pfnEnableShutdownPrivilege = [] { return TRUE; };
        GetRestartApi().pfnExitWindowsEx = [](UINT, DWORD) {
            ++s_exitCalls;
            return TRUE;
        };
        GetRestartApi().pfnSetupPromptReboot = [](HWND) {
            ++s_promptCalls;
            return s_promptResult;
        };
        GetRestartApi().pfnSpawnRestartQuestion = [](LPCSTR pszProgramPath) -> DWORD {
            ++s_spawnCalls;
            s_spawnedProgram = pszProgramPath;
            // This answer must not show up in the exit code: the test expects ExitInstance to
            // return exactly RETVAL_REBOOT_REQUIRED even when the program was started for the
            // question.
            return RETVAL_SPAWNAPP_SUCCESS | RETVAL_FAILURE;
        };
    }
    // The whole table is copied back, not just the four entries replaced above, so a stub added
    // later is undone as well.
    ~RecordingRestart() { GetRestartApi() = GetRealRestartApi(); }
    static int s_exitCalls, s_promptCalls, s_spawnCalls, s_promptResult;
    static std::string s_spawnedProgram;
};
int RecordingRestart::s_exitCalls = 0;
int RecordingRestart::s_promptCalls = 0;
int RecordingRestart::s_spawnCalls = 0;
int RecordingRestart::s_promptResult = 0;
std::string RecordingRestart::s_spawnedProgram;

std::string OwnPath()
{
    char szModule[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, szModule, MAX_PATH);
    return szModule;
}

// One row of the test: the flags and the config bits that lead to the decision, the answer of the
// prompt stub, and how often each of the three restart calls must then be seen.
struct ExitCase {
    const char* name;
    BOOL bForce, bNeeded, bNameGiven;
    ULONGLONG ullConfig;
    int nPromptResult;
    int nExits, nPrompts, nSpawns;
};

} // namespace

TEST(CSetupAppExit, RestartAtExitFollowsTheDecisionAndKeepsTheExitCode)
{
    // In "question fails" the prompt is called once and returns PROMPT_REBOOT_FAILED, and just
    // then one spawn must follow; in "question" the same prompt returns 0 and nothing follows it.
    const ExitCase cases[] = {
        {"forced", TRUE, TRUE, FALSE, 0, 0, 1, 0, 0},
        {"question", FALSE, TRUE, FALSE, 0, 0, 0, 1, 0},
        {"question fails", FALSE, TRUE, FALSE, 0, PROMPT_REBOOT_FAILED, 0, 1, 1},
        {"name given", FALSE, TRUE, TRUE, 0, 0, 0, 0, 0},
        {"not needed", FALSE, FALSE, FALSE, 0, 0, 0, 0, 0},
        {"refresh run", TRUE, TRUE, FALSE, FROM_IS_REFRESH, 0, 0, 0, 0},
    };
    for (const ExitCase& c : cases) {
        SCOPED_TRACE(c.name);
        testbed::ScratchRegKey parms(KEY_WOW64_64KEY);
        testbed::ScopedRunLog log;
        RecordingRestart restart(c.nPromptResult);
        // Declared after the recording table and the log, so it is destroyed before them and its
        // destructor still sees the stubs.
        CSetupApp app;
        lstrcpynA(app.m_SetupParms.szParmsRegKey, parms.SubKey().c_str(), sizeof(app.m_SetupParms.szParmsRegKey));
        app.m_SetupParms.dwMode = INSTALL_MODE;
        app.m_SetupParms.dwSetupConfig |= c.ullConfig;
        app.m_SetupParms.bYORNameGiven = c.bNameGiven;
        app.m_SetupParms.nRetVal = RETVAL_REBOOT_REQUIRED;
        app.m_Reboot.m_bForceReboot = c.bForce;
        app.m_Reboot.m_bRebootNeeded = c.bNeeded;

        EXPECT_EQ(app.ExitInstance(), static_cast<int>(RETVAL_REBOOT_REQUIRED));
        EXPECT_EQ(RecordingRestart::s_exitCalls, c.nExits);
        EXPECT_EQ(RecordingRestart::s_promptCalls, c.nPrompts);
        EXPECT_EQ(RecordingRestart::s_spawnCalls, c.nSpawns);
        if (c.nSpawns != 0) {
            EXPECT_EQ(RecordingRestart::s_spawnedProgram, OwnPath());
            // The log was closed before the restart; the fresh instance's start still reaches it.
            EXPECT_TRUE(log.Contains("the restart question failed; started the program with -DOREBOOT: 9"));
        }
    }
}
