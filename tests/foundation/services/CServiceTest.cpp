// CService against Wine's real service control manager, with the test service program
// registered under names no other test uses.
#include "foundation/services/CService.h"

#include "foundation/services/ServiceCodes.h"
#include "testbed/FakeClock.h"
#include "testbed/RunLog.h"
#include "testbed/TestBed.h"
#include "testbed/TestServices.h"

#include <gtest/gtest.h>

namespace {

// A copy of the test service program in a scratch folder, and its image path with a mode.
struct ServiceProgram {
    // exe is built from folder, which works because folder is declared before it and is therefore
    // constructed first, whatever the order written here.
    explicit ServiceProgram(const std::string& subFolder = "bin") : exe(folder / (subFolder + "\\TestService.exe"))
    {
        // The subfolder must exist before the copy, since CopyFile creates no folders. Its result
        // is not checked here: a missing folder makes the copy fail, and that shows in copied.
        CreateDirectoryA((folder / subFolder).c_str(), nullptr);
        copied = CopyFileA(testbed::TestServiceProgram().c_str(), exe.c_str(), FALSE) != FALSE;
    }
    // The path is quoted here already, so the mode after it stays a separate argument even if the
    // folder name has a blank.
    std::string ImagePath(const std::string& mode) const { return "\"" + exe + "\" " + mode; }

    testbed::ScratchFolder folder{"svc"};
    std::string exe;
    bool copied = false;
};

// Fills a record the way the set-up would hand it over. Demand start keeps the service from
// running until a test starts it; fields not set here keep the record's defaults, and tests add
// what they need.
_SERVICE_INI_DATA Record(const std::string& name, const std::string& imagePath)
{
    _SERVICE_INI_DATA data;
    data.csServiceName = name.c_str();
    data.csServiceDisplayName = (name + " display").c_str();
    data.csServiceFileName = imagePath.c_str();
    data.dwServiceStartType = SERVICE_DEMAND_START;
    return data;
}


} // namespace

// The raw helpers check the manager's own view after each step, so a wrong answer from CService
// cannot confirm itself.
TEST(CService, CreateStartStopDeleteRoundTripThroughTheServiceManager)
{
    ServiceProgram program;
    ASSERT_TRUE(program.copied);
    testbed::ScratchService service;
    _SERVICE_INI_DATA data = Record(service.Name(), program.ImagePath("normal"));
    data.csServiceDescription = "Telvoric test service";
    CService cservice;

    ASSERT_TRUE(cservice.CreateAService(data));
    std::string imagePath, displayName;
    ASSERT_TRUE(testbed::RawServiceConfig(service.Name(), imagePath, displayName));
    // The path was already quoted and has an argument after it, so it must be registered
    // unchanged, without a second pair of quotes.
    EXPECT_EQ(imagePath, program.ImagePath("normal"));
    EXPECT_EQ(displayName, service.Name() + " display");
    EXPECT_EQ(testbed::RawServiceDescription(service.Name()), "Telvoric test service");
    EXPECT_FALSE(cservice.IsServiceRunning(service.Name().c_str()));

    ASSERT_TRUE(cservice.StartAService(service.Name().c_str()));
    // Read once without waiting: StartAService may return TRUE only when the service has reached
    // SERVICE_RUNNING, not while the start is pending.
    EXPECT_EQ(testbed::RawServiceState(service.Name()), (DWORD)SERVICE_RUNNING);
    EXPECT_TRUE(cservice.IsServiceRunning(service.Name().c_str()));

    // TRUE asks for deletion after the stop, so this one call does the last two steps of the round
    // trip.
    EXPECT_TRUE(cservice.StopAService(service.Name().c_str(), TRUE));
    // State 0 is none of the SERVICE_ states, which begin at 1; it stands for a service that is no
    // longer registered. The wait allows for a deletion that completes only after the last handle
    // is closed.
    EXPECT_TRUE(testbed::WaitForServiceState(service.Name(), 0)) << "the service is still registered";
}

// The service is registered with the raw helper first, so the refusal comes from the manager and
// not from anything CService remembers.
TEST(CService, CreateRefusesAnExistingNameAndKeepsTheErrorForTheCaller)
{
    ServiceProgram program;
    testbed::ScratchService service;
    ASSERT_TRUE(testbed::RawCreateService(service.Name(), program.ImagePath("normal")));
    testbed::ScopedRunLog log;

    EXPECT_FALSE(CService().CreateAService(Record(service.Name(), program.ImagePath("normal"))));
    // Must be read right after the call. CreateAService logs the failure and the temporaries of
    // the line above are destroyed before this, and none of that may overwrite the error code.
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_SERVICE_EXISTS);
    // 1073 is ERROR_SERVICE_EXISTS, the same code the caller gets.
    EXPECT_TRUE(log.Contains("[***FAILURE***]: Failed CreateService : GetLastError() = 1073"));
}

TEST(CService, ImagePathWithABlankIsRegisteredQuotedAndTheServiceStarts)
{
    // The folder name puts a blank into the image path.
    ServiceProgram program("Program Files");
    ASSERT_TRUE(program.copied);
    // Without a blank the path would need no quotes and the rest of the test would show nothing.
    ASSERT_NE(program.exe.find(' '), std::string::npos);
    testbed::ScratchService service;
    // Passes the bare path instead of ImagePath(), which would have quoted it already.
    _SERVICE_INI_DATA data = Record(service.Name(), program.exe);
    // A record without a display name is still created (Windows then shows the key name).
    data.csServiceDisplayName.Empty();
    CService cservice;

    ASSERT_TRUE(cservice.CreateAService(data));
    std::string imagePath, displayName;
    ASSERT_TRUE(testbed::RawServiceConfig(service.Name(), imagePath, displayName));
    // The quotes go around the whole path. Unquoted, Windows would try the text up to the blank as
    // a program first.
    EXPECT_EQ(imagePath, "\"" + program.exe + "\"");
    EXPECT_TRUE(cservice.StartAService(service.Name().c_str()));
    EXPECT_TRUE(cservice.StopAService(service.Name().c_str(), TRUE));
}

// A path that begins with a quote stays as it is, arguments included, so running the function on
// its own result adds nothing. An empty path stays empty instead of becoming a pair of quotes.
TEST(CService, QuoteServiceImagePathQuotesOnlyUnquotedPathsWithABlank)
{
    struct Row {
        const char* in;
        const char* out;
    } rows[] = {
        {"C:\\Program Files\\x\\svc.exe", "\"C:\\Program Files\\x\\svc.exe\""},
        {"\"C:\\Program Files\\x\\svc.exe\" -run", "\"C:\\Program Files\\x\\svc.exe\" -run"},
        {"C:\\Windows\\svc.exe", "C:\\Windows\\svc.exe"},
        {"", ""},
    };
    for (const Row& row : rows)
        EXPECT_STREQ(QuoteServiceImagePath(row.in).GetString(), row.out) << "row " << row.in;
}

// A start trigger is an extra: when the manager refuses it, the service must still be created, and
// the call must still answer TRUE.
TEST(CService, StartTriggerThatTheManagerRefusesIsLoggedAndTheServiceStillWorks)
{
    ServiceProgram program;
    testbed::ScratchService service;
    _SERVICE_INI_DATA data = Record(service.Name(), program.ImagePath("normal"));
    // The hardware ID and the interface class below together describe the device whose arrival
    // would start the service.
    data.szHWID = "USB\\VID_7E2D&PID_5678";
    data.szGuidClass = "4d36e96c,e325,11ce,bf,c1,8,0,2b,e1,3,18";
    testbed::ScopedRunLog log;
    CService cservice;

    ASSERT_TRUE(cservice.CreateAService(data));
    // Wine has no trigger support (Windows 7 and later take the same call).
    EXPECT_TRUE(log.Contains("[***FAILURE***]: ChangeServiceConfig2(SERVICE_CONFIG_TRIGGER_INFO) failed : GetLastError() = "));
    // The first field of szGuidClass in upper-case hexadecimal, which shows that the text was
    // converted before the manager was asked.
    EXPECT_TRUE(log.Contains("pguidClass->Data1 = 4D36E96C"));
    EXPECT_TRUE(log.Contains("CService::CreateAService : bRetVal = 1"));
    EXPECT_TRUE(cservice.StartAService(service.Name().c_str()));
    EXPECT_TRUE(cservice.StopAService(service.Name().c_str(), TRUE));
}

TEST(CService, StartingARunningServiceAnswersFalse)
{
    ServiceProgram program;
    testbed::ScratchService service;
    ASSERT_TRUE(testbed::RawCreateService(service.Name(), program.ImagePath("normal")));
    // Started with the raw helper, so the CService call below is the second start and not the
    // first.
    ASSERT_TRUE(testbed::RawStartService(service.Name()));
    ASSERT_TRUE(testbed::WaitForServiceState(service.Name(), SERVICE_RUNNING));
    testbed::ScopedRunLog log;

    EXPECT_FALSE(CService().StartAService(service.Name().c_str()));
    // 1056 is ERROR_SERVICE_ALREADY_RUNNING. The caller gets FALSE even though the service runs,
    // so FALSE from StartAService does not mean that it is stopped.
    EXPECT_TRUE(log.Contains("[***FAILURE***]: ERROR: StartService() : GetLastError() = 1056"));
}

// A service that is already stopped counts as a successful stop, so the flag alone decides whether
// it stays registered.
TEST(CService, StoppingAServiceThatDoesNotRunDeletesItWhenAsked)
{
    ServiceProgram program;
    testbed::ScratchService service;
    ASSERT_TRUE(testbed::RawCreateService(service.Name(), program.ImagePath("normal")));
    CService cservice;

    // The call without deletion has to come first: after the one with TRUE there is no service
    // left to try it on.
    EXPECT_TRUE(cservice.StopAService(service.Name().c_str(), FALSE));
    EXPECT_TRUE(testbed::RawServiceExists(service.Name()));
    EXPECT_TRUE(cservice.StopAService(service.Name().c_str(), TRUE));
    // Read without waiting, since the service has no running process that could hold back its
    // deletion.
    EXPECT_FALSE(testbed::RawServiceExists(service.Name()));
}

TEST(CService, StoppingARunningServiceWithoutDeletionKeepsItRegistered)
{
    ServiceProgram program;
    testbed::ScratchService service;
    ASSERT_TRUE(testbed::RawCreateService(service.Name(), program.ImagePath("normal")));
    ASSERT_TRUE(testbed::RawStartService(service.Name()));
    ASSERT_TRUE(testbed::WaitForServiceState(service.Name(), SERVICE_RUNNING));

    EXPECT_TRUE(CService().StopAService(service.Name().c_str(), FALSE));
    // Read once: StopAService must return only after the state is SERVICE_STOPPED, not while the
    // stop is pending.
    EXPECT_EQ(testbed::RawServiceState(service.Name()), (DWORD)SERVICE_STOPPED);
}

// The service runs in a mode that does not accept a stop. Without deletion that is a failure; with
// deletion the call succeeds once the manager has accepted the deletion, even though the process
// still runs.
TEST(CService, ARefusedStopFailsUnlessTheServiceCouldBeDeleted)
{
    ServiceProgram program;
    testbed::ScratchService service;
    ASSERT_TRUE(testbed::RawCreateService(service.Name(), program.ImagePath("nostop")));
    ASSERT_TRUE(testbed::RawStartService(service.Name()));
    ASSERT_TRUE(testbed::WaitForServiceState(service.Name(), SERVICE_RUNNING));
    testbed::ScopedRunLog log;
    CService cservice;

    EXPECT_FALSE(cservice.StopAService(service.Name().c_str(), FALSE));
    EXPECT_TRUE(log.Contains("[***FAILURE***]: FAILED to stop service -> Setting for Reboot"));
    // Still running after the refusal, which the second call needs: it has to meet the same
    // refusal and then delete.
    EXPECT_EQ(testbed::RawServiceState(service.Name()), (DWORD)SERVICE_RUNNING);

    EXPECT_TRUE(cservice.StopAService(service.Name().c_str(), TRUE));
    // Marked for deletion: it goes once its process ends.
    testbed::RawRemoveService(service.Name());
    EXPECT_FALSE(testbed::RawServiceExists(service.Name()));
}

// Unlike a refused stop, a stop that was accepted but never finishes fails even with deletion
// asked for, and the service is not deleted.
TEST(CService, AStopThatNeverCompletesTimesOutAndLeavesTheServiceRegistered)
{
    ServiceProgram program;
    testbed::ScratchService service;
    ASSERT_TRUE(testbed::RawCreateService(service.Name(), program.ImagePath("slowstop")));
    ASSERT_TRUE(testbed::RawStartService(service.Name()));
    ASSERT_TRUE(testbed::WaitForServiceState(service.Name(), SERVICE_RUNNING));
    testbed::ScopedRunLog log;
    // Put in place after the wait above, so that setting up the service runs on the real clock and
    // only the time-out under test uses the fake one.
    testbed::FakeClock clock;

    EXPECT_FALSE(CService().StopAService(service.Name().c_str(), TRUE));
    // State 3 is SERVICE_STOP_PENDING: the service took the stop request and then stayed there.
    EXPECT_TRUE(log.Contains("[***FAILURE***]: ERROR: TimeOut : dwCurrentState=3"));
    EXPECT_TRUE(log.Contains("[***FAILURE***]: ERROR: Failed to completely stop service"));
    EXPECT_TRUE(testbed::RawServiceExists(service.Name()));
}

TEST(CService, AStartThatStaysPendingTimesOut)
{
    ServiceProgram program;
    testbed::ScratchService service;
    // Only registered, not started here: the start that hangs has to be the one StartAService
    // makes.
    ASSERT_TRUE(testbed::RawCreateService(service.Name(), program.ImagePath("slowstart")));
    testbed::ScopedRunLog log;
    testbed::FakeClock clock;

    EXPECT_FALSE(CService().StartAService(service.Name().c_str()));
    EXPECT_TRUE(log.Contains("[***FAILURE***]: ERROR: Time Out"));
    // The time-out only ends the waiting; the service is left in its pending start and is not
    // stopped.
    EXPECT_EQ(testbed::RawServiceState(service.Name()), (DWORD)SERVICE_START_PENDING);
}

// One missing name goes through all three calls, each of which has to open the service first and
// fail there.
TEST(CService, OperationsOnAMissingServiceFail)
{
    const std::string name = testbed::UniqueName("absent");
    testbed::ScopedRunLog log;
    CService cservice;

    EXPECT_FALSE(cservice.StopAService(name.c_str(), TRUE));
    EXPECT_FALSE(cservice.StartAService(name.c_str()));
    EXPECT_FALSE(cservice.IsServiceRunning(name.c_str()));
    int failures = 0;
    // Each comparison adds 0 or 1, so this counts the matching lines. 1060 is
    // ERROR_SERVICE_DOES_NOT_EXIST.
    for (const std::string& text : log.Texts())
        failures += text.find("[***FAILURE***]: ERROR: OpenServiceA() : GetLastError() = 1060") != std::string::npos;
    // Exactly one line for each call. For IsServiceRunning the log is what tells a missing service
    // from a stopped one, since both answer FALSE.
    EXPECT_EQ(failures, 3);
}
