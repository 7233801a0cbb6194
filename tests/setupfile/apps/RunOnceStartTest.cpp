// The start at the next log-on: the copy, the record's three values and the RunOnce value that
// starts the copy; a failed copy records nothing.
#include "setupfile/engine/KINIFile.h"

#include "foundation/registry/RegistryView.h"
#include "setupfile/apps/AppLaunchCodes.h"
#include "testbed/PlantedName.h"
#include "testbed/RawRegistry.h"
#include "testbed/RunLog.h"
#include "testbed/RunOnceRecords.h"
#include "testbed/SharedStateLock.h"
#include "testbed/TestBed.h"

#include <gtest/gtest.h>

#include <string>

namespace {

#define RECORD_KEY "SOFTWARE\\YORRO"
#define RUNONCE_KEY "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce"

// Removes what one recorded start left.
void RemoveRecord(const std::string& id, const std::string& copy)
{
    for (const char* pszPrefix : {"ID_", "EXE_", "ARG_"})
        testbed::RawDeleteValue(HKEY_LOCAL_MACHINE, RECORD_KEY, 0, pszPrefix + id);
    testbed::RawDeleteValue(HKEY_LOCAL_MACHINE, RUNONCE_KEY, GetSystemKeyView(), id);
    DeleteFileA(copy.c_str());
    RemoveDirectoryA(copy.substr(0, copy.rfind('\\')).c_str());
}

} // namespace

TEST(RunOnceStart, TheCopyTheRecordAndTheRunOnceValue)
{
    testbed::SharedStateLock lock("RunOnceRecord");
    const std::string program = "\"C:\\Program Files\\" + testbed::UniqueName("Tlvr") + "\\App.exe\"";
    KINIFile engine;
    engine.SetupRunOnceApp(program.c_str(), "-x 1");
    const std::string id = testbed::FindRunOnceRecord(program);
    ASSERT_EQ(id.rfind("YORRO", 0), 0u) << id;
    std::string text;
    EXPECT_TRUE(testbed::RawGetString(HKEY_LOCAL_MACHINE, RECORD_KEY, 0, "ID_" + id, text) && text == id) << text;
    EXPECT_TRUE(testbed::RawGetString(HKEY_LOCAL_MACHINE, RECORD_KEY, 0, "ARG_" + id, text) && text == "-x 1")
        << text;
    std::string command;
    ASSERT_TRUE(testbed::RawGetString(HKEY_LOCAL_MACHINE, RUNONCE_KEY, GetSystemKeyView(), id, command));
    const std::string tail = "\\YOR.EXE\" -DO_RUN_ONCE";
    ASSERT_GT(command.size(), tail.size() + 1);
    EXPECT_EQ(command.front(), '"') << command;
    EXPECT_EQ(command.substr(command.size() - tail.size()), tail) << command;
    const std::string copy = command.substr(1, command.size() - tail.size() + 8 - 1);
    // A fresh folder of a random name, which also names the record: no one could take it first.
    const std::string folder = copy.substr(0, copy.rfind('\\'));
    EXPECT_TRUE(testbed::IsRandomWorkFolder(folder, RUN_ONCE_FOLDER_PREFIX)) << copy;
    EXPECT_EQ(id, RUN_ONCE_ID_PREFIX + folder.substr(folder.size() - 16)) << copy;
    EXPECT_NE(GetFileAttributesA(copy.c_str()), INVALID_FILE_ATTRIBUTES) << copy;
    RemoveRecord(id, copy);
}

TEST(RunOnceStart, AFailedCopyRecordsNothing)
{
    testbed::SharedStateLock lock("RunOnceRecord");
    testbed::ScratchFolder empty{"runonce"};
    const std::string program = "C:\\" + testbed::UniqueName("Tlvr") + ".exe";
    KINIFile engine;
    // The local folder does not hold this program.
    lstrcpynA(engine.m_szLocalPath, (empty / "").c_str(), INI_TEXT_SIZE);
    testbed::ScopedRunLog log;
    engine.SetupRunOnceApp(program.c_str(), "");
    EXPECT_EQ(testbed::FindRunOnceRecord(program), "");
    EXPECT_TRUE(log.Contains("[***FAILURE***]: copy of " + (empty / "")));
}
