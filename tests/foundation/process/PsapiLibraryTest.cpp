// The executable's name of a process as the process walks read it: the whole path or the file name,
// of this process and of another program running from a folder of its own.
#include "foundation/process/PsapiLibrary.h"

#include "testbed/TestBed.h"
#include "testbed/TestPrograms.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string ImageName(const CPsapiLibrary& psapi, HANDLE hProcess, BOOL bFullPath)
{
    char szName[MAX_PATH] = "left as it was";
    const DWORD cch = psapi.GetImageName(hProcess, bFullPath, szName, MAX_PATH);
    EXPECT_EQ(cch, std::string(szName).size());
    return szName;
}

} // namespace

TEST(PsapiLibrary, ImageNamesAreTheExecutablesPathOrFileName)
{
    CPsapiLibrary psapi;
    ASSERT_TRUE(psapi.Load());
    testbed::ScratchFolder scratch("psapi");
    const std::string other = scratch / "Other Program.exe";
    ASSERT_TRUE(testbed::CopyTestProgram("Victim.exe", other));
    testbed::RunningProgram running;
    ASSERT_TRUE(running.Start(other, "-sleep 60000"));
    char szOwn[MAX_PATH] = {};
    ASSERT_NE(GetModuleFileNameA(nullptr, szOwn, MAX_PATH), 0u);
    const std::string own(szOwn);

    struct Row {
        const char* what;
        HANDLE hProcess;
        BOOL bFullPath;
        std::string expected;
    };
    const Row rows[] = {
        {"own path", GetCurrentProcess(), TRUE, own},
        {"own file name", GetCurrentProcess(), FALSE, own.substr(own.rfind('\\') + 1)},
        {"other path", running.Process(), TRUE, other},
        {"other file name", running.Process(), FALSE, "Other Program.exe"},
    };
    for (const Row& row : rows) {
        EXPECT_STRCASEEQ(ImageName(psapi, row.hProcess, row.bFullPath).c_str(), row.expected.c_str()) << row.what;
    }
}
