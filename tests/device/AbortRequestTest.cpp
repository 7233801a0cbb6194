// The outside abort request, read from and removed in the real registry by the driver update and
// device uninstall forwarders. The rows share one registry key, so they run in one test, under
// the lock that keeps other tests' forwarder calls away from it.
#include "device/AbortRequest.h"
#include "device/CDynamicApi.h"

#include "testbed/FakeDeviceApi.h"
#include "testbed/TestBed.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using testbed::FakeDeviceApi;

namespace {

const char kRegExeKey[] = "HKLM\\SOFTWARE\\TLVR_YOR_MUTEX";

// The key's two views differ only for a 64-bit process or under WOW64.
bool ViewsDiffer()
{
    BOOL bWow64 = FALSE;
    IsWow64Process(GetCurrentProcess(), &bWow64);
    return sizeof(void*) == 8 || bWow64;
}

void DeleteRequestKey(REGSAM view)
{
    HKEY hKey = NULL;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, ABORT_REQUEST_KEY, 0, KEY_ALL_ACCESS | view, &hKey) ==
        ERROR_SUCCESS) {
        RegDeleteKeyExA(hKey, "Child", view, 0);
        RegCloseKey(hKey);
    }
    RegDeleteKeyExA(HKEY_LOCAL_MACHINE, ABORT_REQUEST_KEY, view, 0);
}

void SetRequestKeyValue(REGSAM view, const char* pszName, DWORD dwType, const std::vector<BYTE>& data)
{
    HKEY hKey = NULL;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, ABORT_REQUEST_KEY, 0, NULL, 0,
                              KEY_ALL_ACCESS | view, NULL, &hKey, NULL),
              ERROR_SUCCESS);
    RegSetValueExA(hKey, pszName, 0, dwType, data.data(), static_cast<DWORD>(data.size()));
    RegCloseKey(hKey);
}

void AddChildKey(REGSAM view)
{
    HKEY hKey = NULL;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, (std::string(ABORT_REQUEST_KEY) + "\\Child").c_str(),
                              0, NULL, 0, KEY_ALL_ACCESS | view, NULL, &hKey, NULL),
              ERROR_SUCCESS);
    RegCloseKey(hKey);
}

// Asked of reg.exe, from outside the program: is the value, or the key, there in that view?
bool RegExeFinds(const std::string& args, const std::string& view)
{
    std::string out;
    return testbed::RegQuery(args, view, out) == 0;
}

std::vector<BYTE> Bytes(size_t n) { return std::vector<BYTE>(n, 'A'); }

enum class Call { Update, UpdateExportMissing, Uninstall };
enum class Around { Nothing, OtherValue, ChildKey, DefaultValue };

struct AbortCase {
    const char* pszName;
    // The request as set before the call (no request when bRequest is false).
    bool bRequest;
    DWORD dwType;
    size_t cbData;
    bool bIn64BitView; // set in the other view, which is not the program's
    Around around;
    // The call and what the faked system function does.
    Call call;
    DWORD dwCallError; // 0: the function succeeds
    // Expected.
    DWORD dwResult;
    bool bRequestLeft;
    bool bKeyLeft;
};

const DWORD kNoSuchDevInst = 0xE000020B; // ERROR_NO_SUCH_DEVINST

const AbortCase kCases[] = {
    {"update succeeds, request set", true, REG_SZ, 4, false, Around::Nothing, Call::Update, 0, ERROR_INSTALL_FAILURE, false, false},
    {"update succeeds, no request", false, 0, 0, false, Around::Nothing, Call::Update, 0, 0, false, false},
    {"update fails, no request", false, 0, 0, false, Around::Nothing, Call::Update, kNoSuchDevInst, kNoSuchDevInst, false, false},
    {"update fails, request set", true, REG_SZ, 4, false, Around::Nothing, Call::Update, kNoSuchDevInst, ERROR_INSTALL_FAILURE, false, false},
    {"update request is a DWORD", true, REG_DWORD, 4, false, Around::Nothing, Call::Update, 0, ERROR_INSTALL_FAILURE, false, false},
    {"update request of 260 bytes", true, REG_BINARY, 260, false, Around::Nothing, Call::Update, 0, ERROR_INSTALL_FAILURE, false, false},
    {"update request of 261 bytes is none", true, REG_BINARY, 261, false, Around::Nothing, Call::Update, 0, 0, true, true},
    {"update empty request is none", true, REG_BINARY, 0, false, Around::Nothing, Call::Update, 0, 0, true, true},
    {"update request beside another value keeps the key", true, REG_SZ, 4, false, Around::OtherValue, Call::Update, 0, ERROR_INSTALL_FAILURE, false, true},
    {"update request beside a sub-key keeps the key", true, REG_SZ, 4, false, Around::ChildKey, Call::Update, 0, ERROR_INSTALL_FAILURE, false, true},
    {"update request beside only a default value removes the key", true, REG_SZ, 4, false, Around::DefaultValue, Call::Update, 0, ERROR_INSTALL_FAILURE, false, false},
    {"update request in the 64-bit view is not the program's", true, REG_SZ, 4, true, Around::Nothing, Call::Update, 0, 0, true, true},
    {"update export missing: no check", true, REG_SZ, 4, false, Around::Nothing, Call::UpdateExportMissing, 0, 1, true, true},
    {"uninstall succeeds, request stays for the next check", true, REG_SZ, 4, false, Around::Nothing, Call::Uninstall, 0, TRUE, true, true},
    {"uninstall fails, request stays for the next check", true, REG_SZ, 4, false, Around::Nothing, Call::Uninstall, kNoSuchDevInst, FALSE, true, true},
    {"uninstall succeeds, no request", false, 0, 0, false, Around::Nothing, Call::Uninstall, 0, TRUE, false, false},
};

} // namespace

TEST(AbortRequest, DriverUpdateHonoursTheOutsideRequestAndDeviceUninstallLeavesIt)
{
    testbed::AbortRequestKeyLock lock;
    const REGSAM kProgramView = KEY_WOW64_32KEY; // the 32-bit program's own view
    for (const AbortCase& row : kCases) {
        SCOPED_TRACE(row.pszName);
        if (row.bIn64BitView && !ViewsDiffer())
            continue;
        REGSAM view = row.bIn64BitView ? KEY_WOW64_64KEY : kProgramView;
        const std::string regView = row.bIn64BitView ? "64" : "32";
        DeleteRequestKey(KEY_WOW64_32KEY);
        DeleteRequestKey(KEY_WOW64_64KEY);
        if (row.bRequest)
            SetRequestKeyValue(view, ABORT_REQUEST_VALUE, row.dwType, Bytes(row.cbData));
        if (row.around == Around::OtherValue)
            SetRequestKeyValue(view, "REBOOT", REG_DWORD, Bytes(4));
        if (row.around == Around::DefaultValue)
            SetRequestKeyValue(view, "", REG_SZ, Bytes(3));
        if (row.around == Around::ChildKey)
            AddChildKey(view);

        FakeDeviceApi fake;
        fake.dwUpdateDriverError = row.dwCallError;
        fake.dwUninstallError = row.dwCallError;
        fake.bUpdateDriverNeedsReboot = TRUE;
        fake.bUninstallNeedsReboot = TRUE;
        BOOL bReboot = FALSE;
        DWORD dwResult = 0;
        SP_DEVINFO_DATA data{};
        data.cbSize = sizeof data;
        data.DevInst = 0x4711;
        switch (row.call) {
        case Call::UpdateExportMissing:
            fake.Table().pfnUpdateDriverForPlugAndPlayDevices = NULL;
            // fall through
        case Call::Update:
            dwResult = GetDynamicApi()->KUpdateDriverForPlugAndPlayDevices(
                NULL, "HDAUDIO\\FUNC_01&VEN_7E2D", "C:\\drv\\tlvr.inf", INSTALLFLAG_FORCE, &bReboot);
            break;
        case Call::Uninstall:
            dwResult = GetDynamicApi()->KDiUninstallDevice(NULL, INVALID_HANDLE_VALUE, &data, 0,
                                                           &bReboot);
            break;
        }
        DWORD dwLastError = GetLastError();

        EXPECT_EQ(dwResult, row.dwResult);
        if (row.call != Call::UpdateExportMissing) {
            // The caller still sees the call's own error, not that of the registry work after it.
            EXPECT_EQ(dwLastError, row.dwCallError);
            // The call's own answers pass through untouched.
            EXPECT_EQ(bReboot, row.dwCallError == 0 ? TRUE : FALSE);
        }
        if (row.call == Call::Update) {
            ASSERT_EQ(fake.updateDriverCalls.size(), 1u);
            EXPECT_EQ(fake.updateDriverCalls[0].hardwareId, "HDAUDIO\\FUNC_01&VEN_7E2D");
            EXPECT_EQ(fake.updateDriverCalls[0].infPath, "C:\\drv\\tlvr.inf");
            EXPECT_EQ(fake.updateDriverCalls[0].dwInstallFlags, (DWORD)INSTALLFLAG_FORCE);
        }
        if (row.call == Call::Uninstall) {
            ASSERT_EQ(fake.uninstallCalls.size(), 1u);
            EXPECT_EQ(fake.uninstallCalls[0], (DEVINST)0x4711);
        }
        EXPECT_EQ(RegExeFinds(std::string(kRegExeKey) + " /v ABORT", regView), row.bRequestLeft);
        EXPECT_EQ(RegExeFinds(kRegExeKey, regView), row.bKeyLeft);
        if (row.around == Around::OtherValue) {
            EXPECT_TRUE(RegExeFinds(std::string(kRegExeKey) + " /v REBOOT", regView));
        }
    }
    DeleteRequestKey(KEY_WOW64_32KEY);
    DeleteRequestKey(KEY_WOW64_64KEY);
}

namespace {
// A failing driver update that leaves no error code behind.
BOOL WINAPI UpdateDriverFailsSilently(HWND, LPCSTR, LPCSTR, DWORD, PBOOL)
{
    SetLastError(ERROR_SUCCESS);
    return FALSE;
}
} // namespace

TEST(AbortRequest, DriverUpdateFailureWithoutErrorCodeIsNotSuccess)
{
    FakeDeviceApi fake;
    fake.Table().pfnUpdateDriverForPlugAndPlayDevices = UpdateDriverFailsSilently;
    DWORD dwResult = GetDynamicApi()->KUpdateDriverForPlugAndPlayDevices(NULL, "X", "x.inf", 0, NULL);
    EXPECT_NE(dwResult, 0u);
    EXPECT_NE(dwResult, (DWORD)ERROR_INSTALL_FAILURE); // not mistaken for an abort either
}
