// The follow-up of a UWP package install against Wine's real services and both registry views:
// the test service plays the support service (answering the install request in one view) and the
// package's two services, under their fixed names.
#include "setupfile/engine/KINIFile.h"

#include "foundation/services/ServiceCodes.h"
#include "testbed/FakeClock.h"
#include "testbed/RawRegistry.h"
#include "testbed/RunLog.h"
#include "testbed/SharedStateLock.h"
#include "testbed/TestBed.h"
#include "testbed/TestServices.h"
#include "testbed/WindowShots.h"

#include <gtest/gtest.h>

#include <string>

namespace {

#define STATE_KEY "SOFTWARE\\QvYORSvc"
#define NAME_KEY "Software\\Telvoric"
#define NAME_VALUE "UninstallFriendlyNameDCHU"

const char* const kSupport = "QvYORSvc";
const char* const kAudio = "QvAudioSvc";
const char* const kZuVedeVar = "ZuVedeVar";

// The fixed-name services and values of the follow-up, made and removed under one lock.
class UwpMachine {
public:
    UwpMachine() : m_exe(m_folder / "TestService.exe")
    {
        m_copied = CopyFileA(testbed::TestServiceProgram().c_str(), m_exe.c_str(), FALSE) != FALSE;
        Clear();
    }
    ~UwpMachine() { Clear(); }

    bool Copied() const { return m_copied; }
    // Registers the service with the test service's mode; running when asked.
    bool Add(const char* pszName, const std::string& mode, bool running)
    {
        if (!testbed::RawCreateService(pszName, "\"" + m_exe + "\" " + mode))
            return false;
        return !running ||
               (testbed::RawStartService(pszName) && testbed::WaitForServiceState(pszName, SERVICE_RUNNING));
    }
    void Clear()
    {
        for (const char* pszName : {kSupport, kAudio, kZuVedeVar})
            testbed::RawRemoveService(pszName);
        for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY})
            testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, STATE_KEY, view);
        testbed::RawDeleteValue(HKEY_LOCAL_MACHINE, NAME_KEY, 0, NAME_VALUE);
    }

private:
    testbed::SharedStateLock m_lock{"QvYORSvc"};
    testbed::ScratchFolder m_folder{"uwp"};
    std::string m_exe;
    bool m_copied = false;
};

// "SvcState" in one view as the test sees it: "none", "sz" (not a DWORD) or the number.
std::string StateIn(REGSAM view)
{
    DWORD type = 0;
    std::string data;
    if (!testbed::RawGetValue(HKEY_LOCAL_MACHINE, STATE_KEY, view, "SvcState", type, data))
        return "none";
    if (type != REG_DWORD || data.size() != 4)
        return "sz";
    return std::to_string(*reinterpret_cast<const DWORD*>(data.data()));
}

void SetState(REGSAM view, const std::string& state)
{
    if (state == "none")
        return;
    if (state == "sz") {
        ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, STATE_KEY, view, "SvcState", REG_SZ, "0"));
    } else {
        ASSERT_TRUE(testbed::RawSetDword(HKEY_LOCAL_MACHINE, STATE_KEY, view, "SvcState", std::stoul(state)));
    }
}

// The waits pass at once, except the service operations' own polls; a request that the support
// service is to answer is waited for in real time at the first poll.
void RealWaitsWhereTheServicesAct(testbed::FakeClock& clock, REGSAM answerView)
{
    clock.onSleep = [answerView](int, DWORD ms) {
        if (ms == SERVICE_POLL_MS)
            Sleep(ms);
        if (ms == 1000 && answerView != 0)
            testbed::WaitUntil([answerView] { return StateIn(answerView) != "2"; }, 10000);
    };
}

} // namespace

TEST(UWPFollowUp, TheInstallRequestIsAnsweredInEitherViewOrTheLookupTakesOver)
{
    UwpMachine machine;
    ASSERT_TRUE(machine.Copied());
    const REGSAM v32 = KEY_WOW64_32KEY;
    const REGSAM v64 = KEY_WOW64_64KEY;
    struct Row {
        const char* pszRow;
        const char* pszSupportMode;   // NULL: no support service
        bool bSupportRunning;
        std::string before32, before64;
        REGSAM answerView;            // where the support service answers; 0: nowhere
        bool bRequested;              // "UWP Install using REG=2"
        bool bLookup;                 // "UWP Install using QvInstall"
        std::string after32, after64;
        const char* pszFriendlyName;  // the run's FNAME; NULL: no setup parameters
        const char* pszLine;          // a line the row gives
    } rows[] = {
        {"32-bit view only", "answer32", true, "0", "none", v32, true, false, "7", "none", "Telvoric Audio",
         "Set32 SvcState = 2 (1)"},
        {"64-bit view only, the support service started first", "answer64", false, "none", "0", v64, true, false,
         "none", "7", "Telvoric Audio", "Set64 SvcState = 2 (1)"},
        {"both views, answered in the 64-bit one", "answer64", true, "0", "5", v64, true, false, "2", "7", "",
         "Get64 SvcState = 7"},
        {"neither view", "answer64", true, "none", "none", 0, false, true, "none", "none", NULL,
         "CINIFile::QvInstallUWP : dwRetVal = 0"},
        {"a request nobody answers", "normal", true, "none", "0", 0, true, true, "none", "2", "Telvoric Audio",
         "dwUWPCheck(1) = 61"},
        {"a state that is no DWORD", "answer64", true, "none", "sz", 0, false, true, "none", "sz", "Telvoric Audio",
         "UWP Install using QvInstall"},
        {"no support service", NULL, false, "none", "0", 0, false, false, "none", "0", "Telvoric Audio",
         "[***FAILURE***]: QvYORSvc does not run"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pszRow);
        machine.Clear();
        if (row.pszSupportMode != NULL) {
            ASSERT_TRUE(machine.Add(kSupport, row.pszSupportMode, row.bSupportRunning));
        }
        ASSERT_TRUE(machine.Add(kAudio, "normal", true));
        ASSERT_TRUE(machine.Add(kZuVedeVar, "normal", true));
        SetState(v32, row.before32);
        SetState(v64, row.before64);
        SETUP_PARMS parms;
        if (row.pszFriendlyName != NULL)
            parms.csFriendlyName = row.pszFriendlyName;

        testbed::ScopedRunLog log;
        {
            testbed::FakeClock clock;
            RealWaitsWhereTheServicesAct(clock, row.answerView);
            KINIFile engine;
            engine.m_pSetupParms = row.pszFriendlyName != NULL ? &parms : NULL;
            engine.RunUWPInstallFollowUp();
        }
        EXPECT_EQ(StateIn(v32), row.after32) << row.pszRow;
        EXPECT_EQ(StateIn(v64), row.after64) << row.pszRow;
        EXPECT_EQ(log.Contains("UWP Install using REG=2"), row.bRequested) << row.pszRow;
        EXPECT_EQ(log.Contains("UWP Install using QvInstall"), row.bLookup) << row.pszRow;
        EXPECT_TRUE(log.Contains(row.pszLine)) << row.pszRow;
        // A view without the value as a DWORD gets no request.
        const bool bRuns = row.pszSupportMode != NULL;
        EXPECT_EQ(log.Contains("Set32 SvcState = 2"), bRuns && row.before32 == "0") << row.pszRow;
        EXPECT_EQ(log.Contains("Set64 SvcState = 2"), bRuns && (row.before64 == "0" || row.before64 == "5"))
            << row.pszRow;
        if (row.pszSupportMode != NULL) {
            EXPECT_EQ(testbed::RawServiceState(kSupport), (DWORD)SERVICE_RUNNING) << row.pszRow;
            EXPECT_TRUE(log.Contains("bGotQvAudioSvc/bGotZuVedeVar")) << row.pszRow;
            EXPECT_FALSE(log.Contains("dwUWPCheck(2)")) << row.pszRow;
        }
        // The friendly name is recorded in every case, empty without a FNAME.
        std::string name = "<missing>";
        testbed::RawGetString(HKEY_LOCAL_MACHINE, NAME_KEY, 0, NAME_VALUE, name);
        EXPECT_EQ(name, row.pszFriendlyName != NULL ? row.pszFriendlyName : "") << row.pszRow;
    }
}

TEST(UWPFollowUp, ThePackageServicesMustRunAndNeitherRunningRestartsTheSupportService)
{
    UwpMachine machine;
    ASSERT_TRUE(machine.Copied());
    struct Row {
        const char* pszRow;
        bool bAudio, bZuVedeVar;   // running before
        bool bStartOnRestart;      // both start once the support service was restarted
        bool bRestart;             // "UWP Install using Disable/Enable"
        const char* pszLine;       // the line that ends the check
        bool bAudioAfter, bZuVedeVarAfter;
        int nPolls;                // how often the services were looked at
    } rows[] = {
        {"both run", true, true, false, false, "bGotQvAudioSvc/bGotZuVedeVar", true, true, 1},
        {"only one runs", true, false, false, false, "dwUWPCheck(2) = 61", true, false, 61},
        {"neither runs until the support service restarts", false, false, true, true, "bGotQvAudioSvc/bGotZuVedeVar",
         true, true, 62},
        {"neither ever runs", false, false, false, true, "dwUWPCheck(3) = 61", false, false, 122},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pszRow);
        machine.Clear();
        ASSERT_TRUE(machine.Add(kSupport, "normal", true));
        ASSERT_TRUE(machine.Add(kAudio, "normal", row.bAudio));
        ASSERT_TRUE(machine.Add(kZuVedeVar, "normal", row.bZuVedeVar));
        const DWORD dwSupportPid = testbed::RawServicePid(kSupport);
        ASSERT_NE(dwSupportPid, 0u);

        testbed::ScopedRunLog log;
        {
            testbed::FakeClock clock;
            bool bStarted = false;
            clock.onSleep = [&](int, DWORD ms) {
                if (ms == SERVICE_POLL_MS)
                    Sleep(ms);
                const DWORD dwPid = testbed::RawServicePid(kSupport);
                if (row.bStartOnRestart && !bStarted && dwPid != 0 && dwPid != dwSupportPid) {
                    bStarted = true;
                    testbed::RawStartService(kAudio);
                    testbed::RawStartService(kZuVedeVar);
                    testbed::WaitForServiceState(kAudio, SERVICE_RUNNING);
                    testbed::WaitForServiceState(kZuVedeVar, SERVICE_RUNNING);
                }
            };
            KINIFile engine;
            engine.RunUWPInstallFollowUp();
        }
        EXPECT_TRUE(log.Contains(row.pszLine)) << row.pszRow;
        EXPECT_EQ(log.CountContaining("CService::IsServiceRunning : lpszServiceName = ZuVedeVar"), row.nPolls)
            << row.pszRow;
        EXPECT_EQ(log.Contains("UWP Install using Disable/Enable"), row.bRestart) << row.pszRow;
        EXPECT_EQ(testbed::RawServiceState(kSupport), (DWORD)SERVICE_RUNNING) << row.pszRow;
        // The support service was restarted exactly when neither package service ran.
        EXPECT_EQ(testbed::RawServicePid(kSupport) != dwSupportPid, row.bRestart) << row.pszRow;
        EXPECT_EQ(testbed::RawServiceState(kAudio) == SERVICE_RUNNING, row.bAudioAfter) << row.pszRow;
        EXPECT_EQ(testbed::RawServiceState(kZuVedeVar) == SERVICE_RUNNING, row.bZuVedeVarAfter) << row.pszRow;
    }
}
