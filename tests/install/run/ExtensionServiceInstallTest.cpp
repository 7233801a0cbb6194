// The extension service: its program from the resources into the native system folder, its keys,
// and its registration and start through the system's real service manager.
#include "tests/install/engine/EngineFixture.h"

#include "foundation/registry/RegistryViews.h"
#include "foundation/services/ExtensionService.h"
#include "testbed/RawRegistry.h"
#include "testbed/RunLog.h"
#include "testbed/TestServices.h"
#include "testbed/ToolStandIns.h"

#include <gtest/gtest.h>

namespace {

using installtest::EngineFixture;
using installtest::SampleDevice;

const std::string kDeviceInfoKey = EXT_SERVICE_DEVICE_INFO_KEY;

std::string ExtServiceFile()
{
    return testbed::NativeSystemFolder() + "\\" EXT_SERVICE_FILE;
}

// The machine type of a program file's PE header; 0 when it cannot be read.
WORD ProgramMachine(const std::string& path)
{
    // The file is read whole as bytes; 0x40 is the size of the DOS header, whose last field, at
    // 0x3C, holds the offset of the PE header.
    std::string bytes;
    if (!testbed::ReadTextFile(path, bytes) || bytes.size() < 0x40)
        return 0;
    const DWORD dwPeOffset = *reinterpret_cast<const DWORD*>(bytes.data() + 0x3C);
    // The six bytes are the four of the signature and the two of the machine type: with the header
    // at 0x80, the file must have at least 0x86 bytes. The explicit length 4 keeps the two zero
    // bytes in the compared string, which would otherwise end after "PE".
    if (dwPeOffset + 6 > bytes.size() || bytes.compare(dwPeOffset, 4, std::string("PE\0\0", 4)) != 0)
        return 0;
    return *reinterpret_cast<const WORD*>(bytes.data() + dwPeOffset + 4);
}

// Whatever a test installed goes again: service, program and keys.
struct ExtServiceCleanUp {
    // Cleaning up at the start clears what an interrupted run left; the destructor also runs when
    // an ASSERT leaves the test early. The tests declare this object first, so it is destroyed
    // after their fixtures.
    ExtServiceCleanUp() { Remove(); }
    ~ExtServiceCleanUp() { Remove(); }
    static void Remove()
    {
        // The service goes before its program, because Windows does not delete the file of a
        // running program.
        testbed::RawRemoveService(EXT_SERVICE_NAME);
        DeleteFileA(ExtServiceFile().c_str());
        testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, EXT_SERVICE_KEY, GetProgramOwnView());
    }
};

std::string ExtDeviceInfo(const std::string& id)
{
    std::string text;
    // The text "(none)" for a missing value lets a check expect absence by plain comparison, as is
    // done for P1 when E1 is written.
    return testbed::RawGetString(HKEY_LOCAL_MACHINE, kDeviceInfoKey, GetProgramOwnView(), id, text) ? text : "(none)";
}

TEST(ExtensionServiceInstall, NothingWithoutTheConfigurationWord)
{
    ExtServiceCleanUp cleanUp;
    EngineFixture f;
    f.sp.dwZbYORExtSvc = 0;
    // A device is listed so that the zero word is what holds the install back, not an empty list.
    f.install.m_kAllPosDeviceDataList.AddTail(SampleDevice("A1"));
    f.install.InstallZbYORExtSvc(FALSE);
    EXPECT_FALSE(testbed::RawServiceExists(EXT_SERVICE_NAME));
    EXPECT_FALSE(testbed::FileExists(ExtServiceFile()));
    EXPECT_FALSE(testbed::RawKeyExists(HKEY_LOCAL_MACHINE, EXT_SERVICE_KEY, GetProgramOwnView()));
}

TEST(ExtensionServiceInstall, TheSystemsBuildRunsUnderTheServiceManagerWithItsKeys)
{
    ExtServiceCleanUp cleanUp;
    testbed::ScopedRunLog log;
    EngineFixture f;
    f.sp.dwZbYORExtSvc = 5;
    // E1 stands in the INF list and P1 in the list of possible devices, so the two checks of the
    // device info below tell which list was written.
    f.install.m_kEnumINFDeviceDataList.AddTail(SampleDevice("E1"));
    f.install.m_kAllPosDeviceDataList.AddTail(SampleDevice("P1"));
    f.install.m_kAllPosDeviceDataList.AddTail(SampleDevice("P2"));
    f.install.InstallZbYORExtSvc(FALSE);

    ASSERT_TRUE(testbed::WaitForServiceState(EXT_SERVICE_NAME, SERVICE_RUNNING));
    EXPECT_TRUE(log.Contains("CInstall::InstallZbYORExtSvc (STARTED)"));
    std::string imagePath;
    std::string displayName;
    ASSERT_TRUE(testbed::RawServiceConfig(EXT_SERVICE_NAME, imagePath, displayName));
    EXPECT_EQ(imagePath, "\"" + testbed::SystemFolderName() + "\\" EXT_SERVICE_FILE "\"");
    EXPECT_EQ(displayName, EXT_SERVICE_DISPLAY_NAME);
    EXPECT_EQ(testbed::RawServiceDescription(EXT_SERVICE_NAME), EXT_SERVICE_DESCRIPTION);
    DWORD dwStart = 0;
    EXPECT_TRUE(testbed::RawGetDword(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\" EXT_SERVICE_NAME,
                                     KEY_WOW64_64KEY, "Start", dwStart));
    EXPECT_EQ(dwStart, static_cast<DWORD>(SERVICE_AUTO_START));
    // The program of the running Windows: the 64-bit build on 64-bit Windows.
    SYSTEM_INFO info = {};
    // GetSystemInfo would report x86 to a 32-bit process on 64-bit Windows; the native call names
    // the real processor.
    GetNativeSystemInfo(&info);
    EXPECT_EQ(ProgramMachine(ExtServiceFile()), info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64
                                                    ? IMAGE_FILE_MACHINE_AMD64
                                                    : IMAGE_FILE_MACHINE_I386);
    DWORD dwConfig = 0;
    EXPECT_TRUE(testbed::RawGetDword(HKEY_LOCAL_MACHINE, EXT_SERVICE_KEY, GetProgramOwnView(), EXT_SERVICE_CONFIG_VALUE,
                                     dwConfig));
    EXPECT_EQ(dwConfig, 5u);
    // The devices of the package's INFs when there are any, not every possible one.
    EXPECT_EQ(ExtDeviceInfo("FUNC_01&VEN_7E2D&DEV_E1"), "Telvoric Audio E1");
    EXPECT_EQ(ExtDeviceInfo("FUNC_01&VEN_7E2D&DEV_P1"), "(none)");

    // The service stops when asked, as the uninstall asks it.
    SC_HANDLE hManager = OpenSCManagerA(NULL, NULL, SC_MANAGER_CONNECT);
    SC_HANDLE hService = OpenServiceA(hManager, EXT_SERVICE_NAME, SERVICE_STOP);
    SERVICE_STATUS status = {};
    // ControlService returns once the service has taken the request, which may be before it has
    // stopped, hence the wait at the end.
    EXPECT_TRUE(ControlService(hService, SERVICE_CONTROL_STOP, &status));
    CloseServiceHandle(hService);
    CloseServiceHandle(hManager);
    EXPECT_TRUE(testbed::WaitForServiceState(EXT_SERVICE_NAME, SERVICE_STOPPED));
}

TEST(ExtensionServiceInstall, ANextInstallReplacesTheRunningServiceAndKeepsEarlierDevices)
{
    ExtServiceCleanUp cleanUp;
    {
        EngineFixture f;
        f.sp.dwZbYORExtSvc = 1;
        f.install.m_kAllPosDeviceDataList.AddTail(SampleDevice("P1"));
        f.install.InstallZbYORExtSvc(TRUE);
    }
    ASSERT_TRUE(testbed::WaitForServiceState(EXT_SERVICE_NAME, SERVICE_RUNNING));
    // The process ID tells a replaced service from one left running, as both would be in the
    // running state.
    const DWORD dwFirstPid = testbed::RawServicePid(EXT_SERVICE_NAME);

    EngineFixture f;
    f.sp.dwZbYORExtSvc = 9;
    _DEVICE_DATA again = SampleDevice("P2");
    // Both entries get the same hardware ID and differ in description, so the value shows which of
    // two duplicates is kept: the later one in the list.
    _DEVICE_DATA later = SampleDevice("P2");
    later.csDeviceDesc = "Telvoric Audio P2 later";
    f.install.m_kAllPosDeviceDataList.AddTail(again);
    f.install.m_kAllPosDeviceDataList.AddTail(later);
    f.install.InstallZbYORExtSvc(FALSE);

    ASSERT_TRUE(testbed::WaitForServiceState(EXT_SERVICE_NAME, SERVICE_RUNNING));
    EXPECT_NE(testbed::RawServicePid(EXT_SERVICE_NAME), dwFirstPid);
    DWORD dwConfig = 0;
    testbed::RawGetDword(HKEY_LOCAL_MACHINE, EXT_SERVICE_KEY, GetProgramOwnView(), EXT_SERVICE_CONFIG_VALUE, dwConfig);
    EXPECT_EQ(dwConfig, 9u);
    // P1 is not in the second run's list, so its value must come from the first install: the key
    // is added to, not rebuilt.
    EXPECT_EQ(ExtDeviceInfo("FUNC_01&VEN_7E2D&DEV_P1"), "Telvoric Audio P1");
    EXPECT_EQ(ExtDeviceInfo("FUNC_01&VEN_7E2D&DEV_P2"), "Telvoric Audio P2 later");
}

} // namespace
