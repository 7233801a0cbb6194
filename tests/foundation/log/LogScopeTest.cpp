/*
 * Runs small nested functions under LOG_SCOPE and compares the captured log texts line by line.
 * Opening a scope writes an ENTRY line and indents what follows by two blanks; leaving it writes
 * the EXIT line and takes the indent back. The tests also cover what keeps lines out: the detail
 * flag, the global switch and a module deny list.
 */
#include "foundation/log/LogScope.h"

#include "foundation/log/Logger.h"
#include "testbed/RunLog.h"

#include <gtest/gtest.h>

namespace {

int Innermost()
{
    LOG_SCOPE("CInner::Work : n = %d", 3);
    _log.Detail("value = %s", "seen");
    // An explicit exit line with the result replaces the one the scope would write itself; the
    // expected lines hold a single EXIT for CInner::Work.
    _log.Exit("CInner::Work : bRetVal = %d", 1);
    return 1;
}

void Middle()
{
    LOG_SCOPE("CMiddle::Step");
    Innermost();
}

void Outer()
{
    // The automatic EXIT line keeps the title up to the first " : ", so "Outer : pszName = abc"
    // closes as plain "Outer".
    LOG_SCOPE("Outer : pszName = %s", "abc");
    Middle();
    _log.Failure("CreateFile failed, error = %lu", 5ul);
    _log.Reboot("a restart is needed");
}

} // namespace

TEST(LogScope, NestedFunctionsIndentTwoBlanksPerLevelAndCloseEveryScope)
{
    testbed::ScopedRunLog runLog;
    Outer();
    const std::vector<std::string> expected = {
        "  ENTRY: Outer : pszName = abc",
        "    ENTRY: CMiddle::Step",
        "      ENTRY: CInner::Work : n = 3",
        "      value = seen",
        "      EXIT:  CInner::Work : bRetVal = 1",
        "    EXIT:  CMiddle::Step",
        "  [***FAILURE***]: CreateFile failed, error = 5",
        "  [***REBOOT***]: a restart is needed",
        "  EXIT:  Outer",
    };
    EXPECT_EQ(runLog.Texts(), expected);
    // Depth is shared by later tests, so a scope left open here would shift their indents.
    EXPECT_EQ(GetLogger()->GetDepth(), 0u);
}

TEST(LogScope, DetailLinesNeedTheDetailFlagButFailuresDoNot)
{
    // false turns detail lines off; ENTRY, EXIT and failure lines are still expected.
    testbed::ScopedRunLog runLog(false);
    {
        LOG_SCOPE("CQuiet::Run");
        _log.Detail("hidden detail");
        _log.Failure("shown failure");
    }
    const std::vector<std::string> expected = {
        "  ENTRY: CQuiet::Run",
        "  [***FAILURE***]: shown failure",
        "  EXIT:  CQuiet::Run",
    };
    EXPECT_EQ(runLog.Texts(), expected);
}

TEST(LogScope, NothingIsWrittenWhileLoggingIsOff)
{
    testbed::ScopedRunLog runLog;
    DisableLogging();
    {
        LOG_SCOPE("COff::Run");
        _log.Failure("not written");
    }
    // Switched on again after the scope has closed, so its EXIT line is suppressed too and the
    // depth still has to come back to 0.
    EnableLogging();
    EXPECT_TRUE(runLog.Texts().empty());
    EXPECT_EQ(GetLogger()->GetDepth(), 0u);
}

TEST(LogScope, ModulesOnTheDenyListNeverLog)
{
    testbed::ScopedRunLog runLog;
    {
        // Built without the macro so that the source path can be chosen: the module name taken
        // from it, not the function's title, decides whether the scope logs.
        CLogScope scope("C:\\src\\setupfile\\INIService.cpp", "CINIService::Create");
        scope.Failure("not written");
        CLogScope allowed("/src/setupfile/facade/INIFile.cpp", "CINIFile::Run");
    }
    const std::vector<std::string> expected = {
        "  ENTRY: CINIFile::Run",
        "  EXIT:  CINIFile::Run",
    };
    EXPECT_EQ(runLog.Texts(), expected);
}

TEST(LogScope, ModuleNameDropsFolderAndExtension)
{
    struct Row { const char* path; const char* name; };
    // The cut is at the last slash or backslash and then at the last dot of the file name:
    // "dir.v2/File.name.cpp" gives "File.name", and the dot in the folder does not count.
    const Row rows[] = {
        {"C:\\src\\INIService.cpp", "INIService"},
        {"/work/main/foundation/Logger.cpp", "Logger"},
        {"Plain", "Plain"},
        {"dir.v2/File.name.cpp", "File.name"},
    };
    for (const Row& row : rows)
        EXPECT_STREQ(LogModuleName(row.path), row.name) << row.path;
}
