/*
 * Copies the running test executable into a given folder, runs one test there through RunCapture
 * and judges it by exit code and output together.
 */
#include "testbed/TestInCopy.h"

#include "testbed/TestBed.h"

#include <windows.h>

namespace testbed {

bool RunTestInCopy(const std::string& folder, const std::string& copyName, const std::string& fullTestName,
                   std::string& output)
{
    char szSelf[MAX_PATH] = "";
    if (GetModuleFileNameA(nullptr, szSelf, MAX_PATH) == 0)
        return false;
    const std::string copy = folder + "\\" + copyName;
    if (!CopyFileA(szSelf, copy.c_str(), TRUE)) {
        output = "the program could not be copied to " + copy;
        return false;
    }
    const long exitCode =
        RunCapture("\"" + copy + "\" --gtest_filter=" + fullTestName + " --gtest_also_run_disabled_tests", output);
    // Google Test also exits with 0 when the filter matches nothing or the test skips itself, so
    // the OK line is required too.
    return exitCode == 0 && output.find("[       OK ] " + fullTestName) != std::string::npos;
}

} // namespace testbed
