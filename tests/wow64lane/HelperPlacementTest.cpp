// Where a 32-bit program on 64-bit Windows puts the helper programs, as the 64-bit service manager
// sees it: in SysWOW64 (the program's "system32"), never in the native system folder, and the
// service manager starts the helper from there. The helper-service tests check the rest of the
// load and unload; under emulation their real-time waits are too short for it.
#include "foundation/helpersvc/CYORServiceIF.h"
#include "foundation/helpersvc/HelperServiceCodes.h"

#include "testbed/HelperPrograms.h"
#include "testbed/TestBed.h"
#include "testbed/TestServices.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Lower(std::string text)
{
    CharLowerBuffA(&text[0], static_cast<DWORD>(text.size()));
    return text;
}

} // namespace

TEST(HelperPlacementUnderWow64, TheServiceManagerStartsTheHelperFromSysWow64)
{
    BOOL bWow64 = FALSE;
    ASSERT_TRUE(IsWow64Process(GetCurrentProcess(), &bWow64) && bWow64) << "not a 32-bit process under WOW64";
    char szWow64[MAX_PATH] = "";
    ASSERT_GT(GetSystemWow64DirectoryA(szWow64, MAX_PATH), 0u);
    const std::string inWow64 = std::string(szWow64) + "\\YORMPSrv.exe";
    const std::string inNative = testbed::WindowsFolder() + "\\Sysnative\\YORMPSrv.exe";

    testbed::RemoveHelperServices();
    CYORServiceIF().LoadYORService(0, YOR_SERVICE_TYPE_MP);
    // A 32-bit program start under emulation takes about a minute.
    bool running = testbed::WaitForServiceState("yormpservice", SERVICE_RUNNING, 180000);
    std::string imagePath, displayName;
    bool registered = testbed::RawServiceConfig("yormpservice", imagePath, displayName);
    bool inWow64Folder = testbed::FileExists(inWow64);
    bool inNativeFolder = testbed::FileExists(inNative);
    testbed::RemoveHelperServices();

    ASSERT_TRUE(registered);
    EXPECT_EQ(Lower(imagePath), Lower("\"" + inWow64 + "\""));
    EXPECT_TRUE(inWow64Folder);
    EXPECT_FALSE(inNativeFolder) << inNative;
    EXPECT_TRUE(running) << "the service manager did not start " << imagePath;
}
