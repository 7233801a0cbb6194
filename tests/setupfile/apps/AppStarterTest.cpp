// The engine's program start: the launch flags give the arguments (the device's matching ID or
// not), the wait and the result word; the recorder proves what command line the program got.
#include "setupfile/engine/KINIFile.h"

#include "foundation/files/CFileUtils.h"
#include "foundation/launch/SpawnAppCodes.h"
#include "testbed/DeviceFixture.h"
#include "testbed/RunLog.h"
#include "testbed/TestBed.h"
#include "testbed/TestPrograms.h"
#include "testbed/ToolStandIns.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The size check has to come first: the sizes are unsigned, so a tail longer than the text would
// make the difference wrap round to a huge offset. An empty tail matches any text.
bool EndsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

} // namespace

TEST(AppStarter, FlagsAndTheMatchingIdGiveTheArgumentsAndTheResult)
{
    testbed::ScratchFolder scratch{"starter"};
    testbed::DeviceFixture devices;
    // The device gets a name made for this run, while the rows store the plain ID as
    // "MatchingDeviceId". The argument the recorder sees must therefore come from the stored
    // value, not from the ID given to Initialize.
    const std::string hardwareId = testbed::UniqueName("HDAUDIO\\FUNC_01&VEN_7E2D&DEV_0A01");
    ASSERT_FALSE(devices.Add({hardwareId}).empty());
    ASSERT_TRUE(testbed::InstallDriver(hardwareId, testbed::WriteDriverInf(scratch / "t.inf", {hardwareId}, {})));
    KINIFile engine;
    engine.Initialize(NULL, hardwareId.c_str(), 0, NULL);
    ASSERT_TRUE(engine.IsValid());

    // A folder with a blank: an unquoted start would split the path.
    ASSERT_TRUE(CreateDirectoryA((scratch / "App Dir").c_str(), NULL));
    const std::string program = scratch / "App Dir\\Rec.exe";
    ASSERT_TRUE(testbed::CopyTestProgram("ToolRecorder.exe", program));
    const std::string quoted = "\"" + program + "\"";
    const char* ID = "HDAUDIO\\FUNC_01&VEN_7E2D&DEV_0A01";
    // The leading blank is part of the expected text, so the tail check also proves that the ID is
    // separated from "-a".
    const std::string idArgument = std::string(" -PNPID_FROM_RQI=\"") + ID + "\"";
    const std::string quoteId = "HDAUDIO\\FUNC_01\" -X \"";
    const DWORD dwNumber = 7;

    struct Row {
        const char* pszRow;
        DWORD dwFlags;
        const std::string* pProgram;  // the program text handed over
        DWORD dwType;                 // the stored "MatchingDeviceId"
        const void* pData;
        DWORD cbData;
        std::string argTail;          // how the recorded command line ends
        bool bFailureLogged;
    } rows[] = {
        {"no flags", 0, &program, REG_SZ, ID, (DWORD)strlen(ID) + 1, " -a", false},
        {"the device's ID", 0x800, &program, REG_SZ, ID, (DWORD)strlen(ID) + 1, " -a" + idArgument, false},
        {"an MSI line", 0x800 | 0x1000, &program, REG_SZ, ID, (DWORD)strlen(ID) + 1, " -a", false},
        {"a foreign program", 0x800 | 0x10000000, &program, REG_SZ, ID, (DWORD)strlen(ID) + 1, " -a", false},
        {"hidden, already quoted", 0x800 | 0x100, &quoted, REG_SZ, ID, (DWORD)strlen(ID) + 1, " -a" + idArgument,
         false},
        {"the text as written", 0x20, &quoted, REG_SZ, ID, (DWORD)strlen(ID) + 1, " -a", false},
        {"an ID with a double quote", 0x800, &program, REG_SZ, quoteId.c_str(), (DWORD)quoteId.size() + 1, " -a",
         true},
        {"an ID that is a number", 0x800, &program, REG_DWORD, &dwNumber, sizeof dwNumber, " -a", true},
    };
    // The recorder's exit code is set to 5 for all rows, and the result word is expected to carry
    // it next to SPAWNAPP_STARTED.
    testbed::ScopedToolExit exitCode("5");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pszRow);
        // One engine serves all the rows, so the value is written again in each turn, with its
        // type. Without that, a row would see the ID or the number the row before it left.
        ASSERT_TRUE(engine.SetDevRegValue("MatchingDeviceId", row.dwType, static_cast<const BYTE*>(row.pData),
                                          row.cbData));
        // The loop runs by reference, so the address difference is the row's index, and the files
        // are record0.txt to record7.txt. Lines of one row can't be counted in the next.
        testbed::ToolRecord record(scratch / (std::string("record") + std::to_string(&row - rows) + ".txt"));
        testbed::ScopedRunLog log;
        DWORD dwResult = engine.StartAnApp(row.pProgram->c_str(), "-a", row.dwFlags, 60000, NULL);
        EXPECT_EQ(dwResult, SPAWNAPP_STARTED | 5) << row.pszRow;
        // Fatal on purpose, since the next line takes element 0.
        ASSERT_EQ(record.Lines().size(), 1u) << row.pszRow;
        const std::string line = record.Lines()[0];
        // A search limited to position 0 is a "starts with" test. The program must come out in
        // exactly one pair of quotes, whether it was handed over bare or already quoted.
        EXPECT_EQ(line.rfind(quoted, 0), 0u) << row.pszRow << ": " << line;
        EXPECT_TRUE(EndsWith(line, row.argTail)) << row.pszRow << ": " << line;
        // Both sides are yes or no. A line can end in " -a" and still hold the ID further left,
        // which the tail check alone would let through.
        EXPECT_EQ(line.find("PNPID") != std::string::npos, row.argTail.find("PNPID") != std::string::npos)
            << row.pszRow << ": " << line;
        // The two unusable IDs, one with a double quote and one stored as a number, still start
        // the program but must log a failure. Rows whose flags merely leave the ID out must not
        // log one.
        EXPECT_EQ(log.Contains("[***FAILURE***]: MatchingDeviceId"), row.bFailureLogged) << row.pszRow;
    }
}

TEST(AppStarter, AStartThatIsNotWaitedForReturnsWhileTheProgramRuns)
{
    testbed::ScratchFolder scratch{"starter"};
    const std::string victim = scratch / "Victim.exe";
    ASSERT_TRUE(testbed::CopyTestProgram("Victim.exe", victim));
    CFileUtils fileUtils;
    struct Row {
        const char* pszRow;
        DWORD dwFlags;
    } rows[] = {{"do not wait", 0x4}, {"asynchronous install", 0x2000000}};
    for (const Row& row : rows) {
        KINIFile engine;
        // The victim is told to sleep so that it is still alive when the call returns. A start
        // that waited for the end would give the program's exit code instead of STILL_ACTIVE.
        DWORD dwResult = engine.StartAnApp(victim.c_str(), "-sleep 20000", row.dwFlags | 0x100, 60000, NULL);
        EXPECT_EQ(dwResult, SPAWNAPP_STARTED | STILL_ACTIVE) << row.pszRow;
        EXPECT_TRUE(fileUtils.IsProcessRunning(victim.c_str())) << row.pszRow;
        // Both rows use the same file, so a victim left running would satisfy the next row's
        // IsProcessRunning check even if nothing had been started.
        fileUtils.TerminateApp(victim.c_str());
    }
}

TEST(AppStarter, WithoutTheRunningHDAudioDeviceNothingIsStarted)
{
    testbed::ScratchFolder scratch{"starter"};
    const std::string program = scratch / "Rec.exe";
    ASSERT_TRUE(testbed::CopyTestProgram("ToolRecorder.exe", program));
    testbed::ToolRecord record(scratch / "record.txt");
    testbed::ScopedRunLog log;
    KINIFile engine;
    // No device is set up and the engine is not initialized with one. With flag 0x8000 the start
    // is refused, and the result is a plain 0, without the SPAWNAPP_STARTED bit.
    EXPECT_EQ(engine.StartAnApp(program.c_str(), "-a", 0x8000, 60000, NULL), 0u);
    EXPECT_TRUE(record.Lines().empty());
    EXPECT_TRUE(log.Contains("KINIAudio::IsTelvoricHDAudioDeviceRunning() == FALSE"));
}
