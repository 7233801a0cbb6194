// The running checks of the maker's audio drivers: for real under Wine (no driver registers the
// interfaces) and through the stand-in interfaces.
#include "device/audio/CInterfaceDriver.h"

#include "device/audio/InterfaceDriverApi.h"
#include "testbed/FakeInterfaceDriver.h"
#include "testbed/RunLog.h"
#include "testbed/TestBed.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using testbed::FakeInterfaceDriver;

namespace {

// Tests how CInterfaceDriver finds a driver's device interface, opens it and decides whether the
// driver is running. The first test uses the real system, where no driver answers; the next two go
// through FakeInterfaceDriver, which says how many members exist and which of them open. The last
// one swaps a single entry of the table that GetInterfaceDriverApi returns and opens a scratch
// file as the device. Both running checks search first; the USB one then also sends a control code
// to the opened handle.
TEST(InterfaceDriver, NoInterfaceOnWineMeansNotRunning)
{
    testbed::ScopedRunLog log;
    CInterfaceDriver driver;
    EXPECT_EQ(driver.FindAuralithInterface(), INVALID_HANDLE_VALUE);
    EXPECT_EQ(driver.FindUSBAudioInterface(), INVALID_HANDLE_VALUE);
    EXPECT_FALSE(driver.IsTelvoricHDAudioDeviceRunning());
    EXPECT_FALSE(driver.IsTelvoricUSBDeviceRunning());
    EXPECT_TRUE(log.Contains("CInterfaceDriver::IsTelvoricHDAudioDeviceRunning : bRetVal 0"));
    EXPECT_TRUE(log.Contains("CInterfaceDriver::IsTelvoricUSBDeviceRunning : bRetVal 0"));
    // The search's own file writes nothing.
    EXPECT_FALSE(log.Contains("is not registered"));
    EXPECT_FALSE(log.Contains("FindInterface"));
}

TEST(InterfaceDriver, RunningChecksThroughStandInInterfaces)
{
    struct Row {
        const char* pszName;
        DWORD dwMembers;
        // Zero-based indexes of the members that can be opened. The search stops at the first
        // success, so with 2 and 3 among five members it tries 0, 1, 2 and never 3.
        std::vector<DWORD> opening;
        BOOL bIoControlSucceeds;
        // The USB check needs a successful call that also returns data: 1 byte is enough, 0 bytes
        // counts as not running.
        DWORD dwIoControlBytes;
        // Expected.
        std::vector<DWORD> tried; // per search
        BOOL bHDAudio;
        BOOL bUSB;
    } rows[] = {
        {"first member opens", 3, {0}, TRUE, 4, {0}, TRUE, TRUE},
        {"third member opens", 5, {2, 3}, TRUE, 4, {0, 1, 2}, TRUE, TRUE},
        {"none opens", 3, {}, TRUE, 4, {0, 1, 2}, FALSE, FALSE},
        {"no member", 0, {}, TRUE, 4, {}, FALSE, FALSE},
        {"only the 32nd of many opens", 40, {31}, TRUE, 4, {}, TRUE, TRUE},
        {"the 33rd is never tried", 40, {32}, TRUE, 4, {}, FALSE, FALSE},
        {"driver refuses the query", 1, {0}, FALSE, 0, {0}, TRUE, FALSE},
        {"driver answers one byte", 1, {0}, TRUE, 1, {0}, TRUE, TRUE},
        {"driver answers nothing", 1, {0}, TRUE, 0, {0}, TRUE, FALSE},
    };
    for (const Row& row : rows) {
        // The enumeration of the real system gives no set for an unknown class without a driver:
        // the set comes from the real call, the members from the stand-in.
        FakeInterfaceDriver fake;
        fake.dwMembers = row.dwMembers;
        fake.openingMembers = row.opening;
        fake.bIoControlSucceeds = row.bIoControlSucceeds;
        fake.dwIoControlBytes = row.dwIoControlBytes;
        CInterfaceDriver driver;

        EXPECT_EQ(driver.IsTelvoricHDAudioDeviceRunning(), row.bHDAudio) << row.pszName;
        std::vector<DWORD> tried = fake.triedMembers;
        // Rows with 40 members leave tried empty and check only the number of attempts. The limit
        // is 32, so index 31 is the last one tried and index 32 is never reached.
        if (row.dwMembers > INTERFACE_SEARCH_MAX_MEMBERS) {
            EXPECT_EQ(tried.size(), INTERFACE_SEARCH_MAX_MEMBERS) << row.pszName;
        } else {
            EXPECT_EQ(tried, row.tried) << row.pszName;
        }
        // The first check is satisfied with an opened handle and sends no control code, so the
        // single code expected further down comes from the USB check.
        EXPECT_TRUE(fake.ioControlCodes.empty()) << row.pszName;

        EXPECT_EQ(driver.IsTelvoricUSBDeviceRunning(), row.bUSB) << row.pszName;
        if (!fake.openedHandles.empty()) {
            ASSERT_EQ(fake.ioControlCodes.size(), 1u) << row.pszName;
            EXPECT_EQ(fake.ioControlCodes[0], IOCTL_TELVORIC_USB_AUDIO_QUERY) << row.pszName;
        }
        // Each check closes the interface its search opened.
        for (HANDLE h : fake.openedHandles)
            EXPECT_FALSE(FakeInterfaceDriver::IsOpen(h)) << row.pszName;
    }
}

TEST(InterfaceDriver, FindGivesTheOpenedHandleToTheCaller)
{
    FakeInterfaceDriver fake;
    fake.dwMembers = 2;
    fake.openingMembers = {1};
    CInterfaceDriver driver;
    HANDLE h = driver.FindAuralithInterface();
    ASSERT_EQ(fake.openedHandles.size(), 1u);
    EXPECT_EQ(h, fake.openedHandles[0]);
    // The handle is still open after the call returns: closing it is up to the caller, whereas the
    // running checks close their own.
    EXPECT_TRUE(FakeInterfaceDriver::IsOpen(h));
}

// The opener over a stand-in detail call that names a scratch file as the device path.
struct DetailAnswer {
    BOOL bSizeQueryFails; // the size query reports an error other than "too small"
    DWORD dwSizeAsked;    // 0: the path's own size
    BOOL bReadFails;
    std::wstring path;
};
// FakeDetail must have the exact signature of the system call and has no parameter for test data,
// so the current row reaches it through this global.
DetailAnswer g_detail;

BOOL WINAPI FakeDetail(HDEVINFO, PSP_DEVICE_INTERFACE_DATA, PSP_DEVICE_INTERFACE_DETAIL_DATA_W pDetail,
                       DWORD dwSize, PDWORD pdwNeeded, PSP_DEVINFO_DATA)
{
    // Bytes up to DevicePath plus the path with its terminator. A path of 10 characters needs 4 +
    // 11 * 2 = 26 bytes.
    DWORD dwOwn = static_cast<DWORD>(offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath) +
                                     (g_detail.path.size() + 1) * sizeof(WCHAR));
    if (pDetail == nullptr) {
        if (pdwNeeded != nullptr)
            *pdwNeeded = g_detail.dwSizeAsked != 0 ? g_detail.dwSizeAsked : dwOwn;
        // As with the real call, a size query returns FALSE even when it works; the error code
        // tells the usual answer from a failure.
        SetLastError(g_detail.bSizeQueryFails ? ERROR_INVALID_PARAMETER : ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    if (g_detail.bReadFails || pDetail->cbSize != sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W) || dwSize < dwOwn) {
        SetLastError(ERROR_INVALID_USER_BUFFER);
        return FALSE;
    }
    memcpy(pDetail->DevicePath, g_detail.path.c_str(), (g_detail.path.size() + 1) * sizeof(WCHAR));
    return TRUE;
}

TEST(InterfaceDriver, OpenDeviceInterfaceReadsThePathAndOpensIt)
{
    testbed::ScratchFolder folder("intf");
    std::string file = folder / "device";
    ASSERT_TRUE(testbed::WriteTextFile(file, "x"));
    std::wstring widePath(file.begin(), file.end());

    struct Row {
        const char* pszName;
        DetailAnswer answer;
        // For the huge size FALSE must come from the opener itself, since FakeDetail would accept
        // so large a buffer and supply a path that opens.
        BOOL bOpens;
    } rows[] = {
        {"path of an existing file", {FALSE, 0, FALSE, widePath}, TRUE},
        {"path of no file", {FALSE, 0, FALSE, widePath + L".missing"}, FALSE},
        {"size query fails", {TRUE, 0, FALSE, widePath}, FALSE},
        {"size query asks for too little", {FALSE, 2, FALSE, widePath}, FALSE},
        {"size query asks for a huge buffer", {FALSE, 0x7FFFFFFF, FALSE, widePath}, FALSE},
        {"detail read fails", {FALSE, 0, TRUE, widePath}, FALSE},
    };
    // A copy of the whole table, put back at the end. The checks in between are EXPECT, not
    // ASSERT, so a failed one cannot skip the line that restores it.
    INTERFACE_DRIVER_API saved = GetInterfaceDriverApi();
    GetInterfaceDriverApi().pfnSetupDiGetDeviceInterfaceDetailW = &FakeDetail;
    for (const Row& row : rows) {
        g_detail = row.answer;
        SP_DEVICE_INTERFACE_DATA data = {sizeof data};
        HANDLE h = INVALID_HANDLE_VALUE;
        EXPECT_EQ(CInterfaceDriver::OpenDeviceInterface(NULL, &data, &h), row.bOpens) << row.pszName;
        EXPECT_EQ(h != INVALID_HANDLE_VALUE, (bool)row.bOpens) << row.pszName;
        if (h != INVALID_HANDLE_VALUE)
            CloseHandle(h);
    }
    HANDLE h = INVALID_HANDLE_VALUE;
    SP_DEVICE_INTERFACE_DATA data = {sizeof data};
    EXPECT_FALSE(CInterfaceDriver::OpenDeviceInterface(NULL, NULL, &h));
    EXPECT_FALSE(CInterfaceDriver::OpenDeviceInterface(NULL, &data, NULL));
    GetInterfaceDriverApi() = saved;
}

} // namespace
