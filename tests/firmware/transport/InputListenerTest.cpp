// The input listener of the Prow family: handlers get their reports, ids above 15 are refused, a
// stop while the thread is blocked in its read returns and leaves no thread behind.
#include "firmware/families/QvAudioHidDevFamilies.h"
#include "testbed/codecsim/CodecBench.h"
#include "testbed/WaitScale.h"

#include <gtest/gtest.h>

using namespace codecsim;

namespace {

// The handler takes no user argument, so what it hears goes into statics, which outlive one test.
// The event is set after the fields are stored, so a test that has waited on it reads a whole
// report.
struct Heard {
    static HANDLE s_event;
    static std::vector<BYTE> s_data;
    static BYTE s_id;
    static DWORD s_bytes;
    static void Handler(BYTE id, BYTE, const BYTE* data, DWORD bytes)
    {
        s_id = id;
        s_bytes = bytes;
        s_data.assign(data, data + bytes);
        SetEvent(s_event);
    }
};
HANDLE Heard::s_event;
std::vector<BYTE> Heard::s_data;
BYTE Heard::s_id;
DWORD Heard::s_bytes;

// Opens the listener's start with any report id to the test.
class ListenerProbe : public QvAudioHidDevProw {
public:
    using QvAudioHidDevProw::QvAudioHidDevProw;
    using QvAudioHidDevice::StartListener;
    DWORD ThreadId() const { return m_listenerThreadId; }
};

// A channel record of the bench's codec with handles of its own, for an object the test builds.
QvAudioHidDevInfo OwnChannel(CodecBench& bench)
{
    // The path gets its own array with one more character for the terminator. The tests close none
    // of these handles themselves: the last Release of the object built on the record does, and
    // two of them check that by expecting no open handles.
    const std::wstring& path = bench.port.interfaces[0].path;
    DWORD error = 0;
    QvAudioHidDevInfo info = {};
    info.deviceType = bench.codec->Type();
    info.inputLength = bench.codec->InputLength();
    info.outputLength = bench.codec->OutputLength();
    info.devicePath = new wchar_t[path.size() + 1];
    wcscpy(info.devicePath, path.c_str());
    info.hDevice = bench.port.Open(path.c_str(), HID_OPEN_QUERY, &error);
    info.hWrite = bench.port.Open(path.c_str(), HID_OPEN_WRITE_OVERLAPPED, &error);
    info.hRead = bench.port.Open(path.c_str(), HID_OPEN_READ_OVERLAPPED, &error);
    info.hEvent = bench.port.CreateIoEvent();
    info.hMutex = CreateMutexW(nullptr, FALSE, nullptr);
    return info;
}

} // namespace

TEST(InputListener, HandlerGetsItsReports)
{
    CodecBench bench(7);
    IQvAudioHidDev* device = bench.Connect();
    ASSERT_NE(nullptr, device);
    // Auto-reset and unsignalled, so one report satisfies one wait.
    Heard::s_event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    ASSERT_EQ(QVS_OK, device->StartInputListener(Heard::Handler));
    // Pushed first on purpose: a listener that stopped at an id without a handler would never
    // reach the second report, and the wait below would time out.
    bench.port.PushInput(0, {0x09, 0xEE});  // no handler for id 9: passed over
    bench.port.PushInput(0, {0x01, 0xAB, 0xCD});
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(Heard::s_event, testbed::ScaledWait(20000)));
    EXPECT_EQ(1, Heard::s_id);
    EXPECT_EQ(2u, Heard::s_bytes) << "the count of the data after the id byte";
    EXPECT_EQ((std::vector<BYTE>{0xAB, 0xCD}), Heard::s_data);
    // Stop before closing the event, since the handler sets it from the listener's thread.
    EXPECT_EQ(QVS_OK, device->StopInputListener());
    CloseHandle(Heard::s_event);
}

TEST(InputListener, ReportIdsAboveFifteenAreRefused)
{
    CodecBench bench(7);
    QvAudioHidDevInfo channel = OwnChannel(bench);
    auto* probe = new ListenerProbe(7, 0, &channel);
    // 16 is the first value past the limit. The refusal has to come before a thread is started, so
    // the thread id stays 0.
    EXPECT_EQ(QVS_INVALID_PARAMETER, probe->StartListener(0, 16, Heard::Handler));
    EXPECT_EQ(0u, probe->ThreadId());
    EXPECT_EQ(0, probe->Release());
    EXPECT_EQ(0, bench.port.OpenHandles());
}

TEST(InputListener, StopWhileBlockedEndsTheThread)
{
    CodecBench bench(6);
    QvAudioHidDevInfo channel = OwnChannel(bench);
    auto* probe = new ListenerProbe(6, 0, &channel);
    ASSERT_EQ(QVS_OK, probe->StartListener(0, 1, Heard::Handler));
    // A handle of the test's own stays waitable after the listener has let go of its thread.
    // SYNCHRONIZE is the right a wait needs.
    HANDLE thread = OpenThread(SYNCHRONIZE, FALSE, probe->ThreadId());
    ASSERT_NE(nullptr, thread);
    // Nothing to read: the thread waits in its read until the stop.
    EXPECT_EQ((DWORD)WAIT_TIMEOUT, WaitForSingleObject(thread, 0));
    EXPECT_EQ(QVS_OK, probe->StopInputListener());
    // A timeout of 0: the thread must have ended by the time the stop returns, not some time
    // later.
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 0));
    EXPECT_EQ(0u, probe->ThreadId());
    CloseHandle(thread);
    EXPECT_EQ(0, probe->Release());
    EXPECT_EQ(0, bench.port.OpenHandles());
}

TEST(InputListener, DeviceGoneEndsTheThread)
{
    CodecBench bench(7);
    QvAudioHidDevInfo channel = OwnChannel(bench);
    auto* probe = new ListenerProbe(7, 0, &channel);
    // The fault holds from the next report onwards. The register read below runs into it, so the
    // device is already gone when the listener starts.
    bench.codec->AddFault({FaultKind::Gone, bench.codec->ReportsStarted() + 1, FOREVER, 0});
    BYTE byte = 0;
    EXPECT_NE(QVS_OK, probe->RegisterReadByte(0x10, &byte));
    ASSERT_EQ(QVS_OK, probe->StartListener(0, 1, Heard::Handler));
    HANDLE thread = OpenThread(SYNCHRONIZE, FALSE, probe->ThreadId());
    ASSERT_NE(nullptr, thread);
    // No stop has been asked for yet: the thread must end by itself once its read fails. The stop
    // that follows still returns QVS_OK.
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, testbed::ScaledWait(20000)));
    CloseHandle(thread);
    EXPECT_EQ(QVS_OK, probe->StopInputListener());
    EXPECT_EQ(0, probe->Release());
}
