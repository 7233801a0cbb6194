// Report I/O under scripted device behaviour: each outcome gives its status after a bounded number
// of attempts and cancels; a device that stops answering, floods other reports or lies about
// lengths never gets success and never overflows a buffer.
#include "firmware/core/HidConstants.h"
#include "testbed/codecsim/CodecBench.h"

#include <gtest/gtest.h>

using namespace codecsim;

namespace {

struct Outcome {
    const char* name;
    int type;
    // A first report number of 0 means that the row scripts no fault at all.
    Fault fault;  // report numbers counted from the first report of the operation
    DWORD direction;
    QvAudioHidDevStatus status;
    DWORD writes;   // writes started
    DWORD cancels;
    LONG pauses;    // retry pauses slept
};

} // namespace

TEST(ReportIo, ScriptedOutcomes)
{
    const DWORD L = QV_REPORT_ISSUE_LIMIT;
    // Four general failures are followed by a fifth write that succeeds, with a pause before each
    // retry: 5 writes and 4 pauses. A fifth failure ends the operation with the same counts,
    // because no pause follows the last attempt. A write that never completes is cancelled on each
    // attempt, hence L writes and L cancels. Once a write has gone through, a missing or unusable
    // reply does not cause a second write, so those rows expect exactly one.
    const Outcome rows[] = {
        {"answered read", 1, {FaultKind::NoReply, 0, 0, 0}, 0, QVS_OK, 1, 0, 0},
        {"write pending once", 1, {FaultKind::NeverCompletes, 1, 1, 0}, 0, QVS_OK, 2, 1, 0},
        {"write never completes", 1, {FaultKind::NeverCompletes, 1, FOREVER, 0}, 0, QVS_WRITE_ERROR, L, L, 0},
        {"general failure four times", 1, {FaultKind::GenFailure, 1, 4, 0}, 1, QVS_OK, 5, 0, 4},
        {"general failure five times", 1, {FaultKind::GenFailure, 1, 5, 0}, 1, QVS_WRITE_ERROR, 5, 0, 4},
        {"no reply", 1, {FaultKind::NoReply, 1, 1, 0}, 0, QVS_READ_ERROR, 1, 1, 0},
        {"no reply to a checked write", 0, {FaultKind::NoReply, 1, 1, 0}, 1, QVS_READ_ERROR, 1, 1, 0},
        {"foreign reports up to the limit", 1, {FaultKind::ForeignIds, 1, 1, QV_READ_ATTEMPT_LIMIT}, 0, QVS_OK, 1, 0, 0},
        {"foreign reports past the limit", 1, {FaultKind::ForeignIds, 1, 1, QV_READ_ATTEMPT_LIMIT + 1}, 0,
         QVS_READ_ERROR, 1, 0, 0},
        {"reply without its data", 1, {FaultKind::ShortReply, 1, 1, 1}, 0, QVS_READ_ERROR, 1, 0, 0},
        {"reply claims more than it can hold", 1, {FaultKind::LongClaim, 1, 1, 4000}, 0, QVS_OK, 1, 0, 0},
        {"device gone", 1, {FaultKind::Gone, 1, FOREVER, 0}, 0, QVS_WRITE_ERROR, 1, 0, 0},
    };
    for (const Outcome& row : rows) {
        // Each row gets its own bench, so neither a fault nor a register value leaks into the next
        // row.
        CodecBench bench(row.type);
        IQvAudioHidDev* device = bench.Connect();
        ASSERT_NE(nullptr, device) << row.name;
        Fault fault = row.fault;
        DWORD base = bench.codec->ReportsStarted();
        // Reports started before the operation must not use up the fault, so its range is moved
        // behind them: with a base of 3, a fault on report 1 hits report 4. FOREVER is a marker
        // rather than a count and stays unshifted.
        if (fault.first) {
            fault.first += base;
            fault.last = fault.last == FOREVER ? FOREVER : fault.last + base;
            bench.codec->AddFault(fault);
        }
        bench.codec->registers[0x10] = 0x3C;
        // The bench counts from its creation, so the row's figures are compared with the
        // difference from these starting values.
        DWORD writesBefore = bench.port.WritesStarted();
        DWORD cancelsBefore = bench.port.Cancels();
        LONG sleepsBefore = bench.system.Sleeps();
        // A byte read, or written, through the register row; the buffer has room for just it.
        BYTE value[2] = {0x00, 0xA5};
        // A read may fill only value[0], and a write takes its byte from value[1]. Either way
        // value[1] has to remain 0xA5.
        QvAudioHidDevStatus status = row.direction == 0 ? device->RegisterRead(0x10, 1, value, 1, nullptr)
                                                        : device->RegisterWrite(0x10, 1, value + 1, 1, nullptr);
        EXPECT_EQ(row.status, status) << row.name;
        EXPECT_EQ(row.writes, bench.port.WritesStarted() - writesBefore) << row.name;
        EXPECT_EQ(row.cancels, bench.port.Cancels() - cancelsBefore) << row.name;
        EXPECT_EQ(row.pauses, bench.system.Sleeps() - sleepsBefore) << row.name;
        if (row.direction == 0 && status == QVS_OK) {
            EXPECT_EQ(0x3C, value[0]) << row.name;
        }
        // This byte lies directly behind the one-byte read buffer, so a reply that claims 4000
        // bytes would show here if the claim were believed.
        EXPECT_EQ(0xA5, value[1]) << row.name;
    }
}

TEST(ReportIo, ReadArgumentsAndGetInputReport)
{
    CodecBench bench(7);
    IQvAudioHidDev* device = bench.Connect();
    ASSERT_NE(nullptr, device);
    BYTE report[64] = {};
    // The count starts at 5 so that the check for 0 proves a failed read resets it.
    DWORD got = 5;
    EXPECT_EQ(QVS_READ_ERROR, device->ReadInputReport(4, 5, report, sizeof(report), &got));
    EXPECT_EQ(0u, got);
    EXPECT_EQ(QVS_READ_ERROR, device->ReadInputReport(1, 5, report, sizeof(report), &got));

    // The report comes back whole with its ID as the first byte, so the count is 3 and the last
    // data byte is at index 2.
    bench.port.PushInput(0, {0x05, 0x21, 0x22});
    EXPECT_EQ(QVS_OK, device->ReadReport(5, report, sizeof(report), &got));
    EXPECT_EQ(3u, got);
    EXPECT_EQ(0x22, report[2]);

    QvAudioHidDevInfo info = {};
    device->DeviceGetInfo(&info);
    EXPECT_EQ(QVS_INVALID_OPERATION, device->GetInputReport(nullptr, report, 8));
    EXPECT_EQ(QVS_INVALID_OPERATION, device->GetInputReport(INVALID_HANDLE_VALUE, report, 8));
    EXPECT_EQ(QVS_INVALID_OPERATION, device->GetInputReport(info.hDevice, report, 0));
    // The handle and length are valid this time, but no input is waiting, so the status is a read
    // error instead of an invalid operation.
    EXPECT_EQ(QVS_READ_ERROR, device->GetInputReport(info.hDevice, report, 8));
    bench.port.PushInput(0, {0x07, 0x01});
    EXPECT_EQ(QVS_OK, device->GetInputReport(info.hDevice, report, 8));
    EXPECT_EQ(0x07, report[0]);
}

TEST(ReportIo, WriteReportAsAnOperation)
{
    CodecBench bench(1);
    IQvAudioHidDev* device = bench.Connect();
    ASSERT_NE(nullptr, device);
    // Anything logged while connecting is dropped, so the log must hold exactly the one report
    // written below.
    bench.codec->ClearLog();
    // The bytes not listed are zero, and the full 37 bytes must reach the codec unchanged.
    BYTE report[37] = {0x04, 0x40, 0x01, 0x00, 0x20, 0x9E};
    DWORD written = 0;
    ASSERT_EQ(QVS_OK, device->WriteReport(report, sizeof(report), &written, 0));
    EXPECT_EQ(37u, written);
    EXPECT_EQ(0x9E, bench.codec->registers[0x20]);
    ASSERT_EQ(1u, bench.codec->Log().size());
    EXPECT_EQ(std::vector<BYTE>(report, report + 37), bench.codec->Log()[0].bytes);
    EXPECT_EQ(0, bench.codec->Log()[0].channel);
}
