// The Kesh's command protocol: commands as report bytes, replies polled for, the device's error
// codes, report I/O's checks, the Q8.23 values and the reserved operations' codes.
#include "tests/firmware/kesh/KeshFixture.h"

#include <string.h>

using namespace codecsim;

namespace {

// The tests drive a simulated Kesh through a KeshRig: connect, call a device method, then compare
// the raw reports, the decoded commands or the number of polls and waits with what is expected.
// Connecting sends commands itself, so a test clears the log, takes counts beforehand or looks at
// the last report, as LastOutput does; it returns an empty vector when nothing was sent. Faults
// are planted after Connect and name the command they hit. The rows of a table mostly use a rig of
// their own where a fault or a count could carry over.
std::vector<BYTE> LastOutput(const SimKesh& kesh)
{
    std::vector<BYTE> last;
    for (const LoggedReport& report : kesh.Log())
        if (report.output)
            last = report.bytes;
    return last;
}

} // namespace

TEST(KeshCommands, CommandsGoOutAsTheseBytes)
{
    KeshRig rig;
    QvAudioHidDevKesh* device = rig.Connect();
    ASSERT_NE(nullptr, device);
    DWORD value = 0;
    rig.kesh->memoryDwords[0x12345678] = 9;
    // Report byte 0 is 1 and byte 1 is 0; from byte 2 the command's words follow, lowest byte
    // first. In the MemoryReadDword row the first word is 0x01060004, so the command id 0x106 sits
    // in its upper half as bytes 06 01, and the address 0x12345678 goes out as 78 56 34 12.
    struct Row {
        const char* name;
        std::function<QvAudioHidDevStatus()> call;
        std::vector<BYTE> start;  // the report's first bytes; the rest of its 62 are zero
    } rows[] = {
        {"DeviceReset", [&] { return device->DeviceReset(); },
         {0x01, 0x00, 0x00, 0x00, 0xAF, 0x00, 0x00, 0x23, 0x2D, 0xB3}},
        {"streamer reset", [&] { return device->EepromPrepareForPatch(); },
         {0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x33, 0x2D, 0xB7}},
        {"MemoryReadDword", [&] { return device->MemoryReadDword(1, 0x12345678, &value); },
         {0x01, 0x00, 0x04, 0x00, 0x06, 0x01, 0x00, 0x23, 0x2D, 0xB3, 0x01, 0x00, 0x00, 0x00, 0x78, 0x56, 0x34,
          0x12}},
        {"reserved 0x040", [&] { return device->Reserved5(0xA1B2C3D4, 7); },
         {0x01, 0x00, 0x02, 0x00, 0x40, 0x00, 0x2C, 0x63, 0x08, 0xD3, 0xD4, 0xC3, 0xB2, 0xA1, 0x07, 0x00, 0x00,
          0x00}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(QVS_OK, row.call()) << row.name;
        std::vector<BYTE> expected = row.start;
        // Padding to the full report makes the comparison cover the tail as well, so stray bytes
        // after the parameters would fail it.
        expected.resize(62, 0);
        EXPECT_EQ(expected, LastOutput(*rig.kesh)) << row.name;
    }
    EXPECT_EQ(9u, value);
}

TEST(KeshCommands, AnErrorReplyGives48WithTheSignedCodeAndTheReplyCopied)
{
    KeshRig rig;
    QvAudioHidDevKesh* device = rig.Connect();
    ASSERT_NE(nullptr, device);
    // The fault stays on for good, so it meets both the raw SendCommand and the firmware version
    // call further down.
    rig.kesh->AddKeshFault({KeshFaultKind::Error, 0x103, 1, FOREVER, (DWORD)-62});
    IQvAudioHidDevSendCmd* send = static_cast<IQvAudioHidDevSendCmd*>(device->QueryInterface(QV_IID_SENDCMD));
    ASSERT_NE(nullptr, send);
    const QvKeshCommand command = KeshCommand(0x103, nullptr, 0);
    QvKeshCommand reply = {};
    LONG code = 0;
    EXPECT_EQ(QVS_BRIX_COMMAND_ERROR, send->SendCommand(&command, &reply, &code));
    EXPECT_EQ(-62, code);
    // The reply's first word is the top bit for completion, the id 0x103 in the upper half and the
    // code in the lower: -62 is 0xFFC2 in 16 bits. The LONG handed out must be sign-extended from
    // that.
    EXPECT_EQ(0x8103FFC2u, reply.words[0]);
    EXPECT_EQ(KESH_MODULE_APP, reply.words[1]);
    BYTE version[4] = {};
    EXPECT_EQ(QVS_BRIX_COMMAND_ERROR, device->DeviceGetFirmwareVersion(version));
    // A good reply clears the code.
    const QvKeshCommand reset = KeshCommand(0x0AF, nullptr, 0);
    // A null reply pointer is allowed, while a null command, tried below, is not.
    EXPECT_EQ(QVS_OK, send->SendCommand(&reset, nullptr, &code));
    EXPECT_EQ(0, code);
    EXPECT_EQ(QVS_INVALID_PARAMETER, send->SendCommand(nullptr, &reply, &code));
    // Gives back the reference that QueryInterface added.
    send->Release();
}

TEST(KeshCommands, PollsWaitForTheReplyAndGiveUpAtTheLimit)
{
    // A reply that is busy for n polls takes n + 1, so 999 is the most that still succeeds within
    // the limit of 1000. A reply that never completes uses up the limit, but a poll that itself
    // fails ends the call at once.
    struct Row {
        const char* name;
        KeshFaultKind kind;
        DWORD param;
        QvAudioHidDevStatus status;
        DWORD polls;
    } rows[] = {
        {"at once", KeshFaultKind::Busy, 0, QVS_OK, 1},
        {"busy 5 polls", KeshFaultKind::Busy, 5, QVS_OK, 6},
        {"busy to the last poll", KeshFaultKind::Busy, 999, QVS_OK, 1000},
        {"never complete", KeshFaultKind::NeverCompletes, 0, QVS_READ_ERROR, 1000},
        {"polls fail", KeshFaultKind::Silent, 0, QVS_READ_ERROR, 1},
    };
    for (const Row& row : rows) {
        KeshRig rig;
        QvAudioHidDevKesh* device = rig.Connect();
        ASSERT_NE(nullptr, device) << row.name;
        rig.kesh->AddKeshFault({row.kind, 0x0AF, 1, FOREVER, row.param});
        // Connect has already polled, so the counts are taken as differences.
        const DWORD pollsBefore = rig.kesh->Polls();
        const LONG spinsBefore = rig.bench.system.Spins();
        EXPECT_EQ(row.status, device->DeviceReset()) << row.name;
        EXPECT_EQ(row.polls, rig.kesh->Polls() - pollsBefore) << row.name;
        // A busy-wait of 1000 us between two polls, none after the last.
        const LONG spins = rig.bench.system.Spins() - spinsBefore;
        // With 6 polls there are 5 waits, and with a single poll none.
        EXPECT_EQ((LONG)row.polls - 1, spins) << row.name;
        EXPECT_EQ(1000LL * (LONGLONG)rig.bench.system.Spins(), rig.bench.system.SpunMicroseconds()) << row.name;
    }
}

TEST(KeshCommands, ReportIoChecksItsArgumentsAndCutsDataIntoReports)
{
    KeshRig rig;
    QvAudioHidDevKesh* device = rig.Connect();
    ASSERT_NE(nullptr, device);
    BYTE buffer[70] = {};
    EXPECT_EQ(QVS_NULL_BUFFER, device->IoWrite(nullptr, 4));
    EXPECT_EQ(QVS_ZERO_BUFFER_SIZE, device->IoWrite(buffer, 0));
    EXPECT_EQ(QVS_NULL_BUFFER, device->IoRead(nullptr, 60));
    EXPECT_EQ(QVS_ZERO_BUFFER_SIZE, device->IoRead(buffer, 0));
    // A read needs room for the 60 data bytes of one report; 59 is refused.
    EXPECT_EQ(QVS_BUFFER_TOO_SMALL, device->IoRead(buffer, 59));

    // Values from 1 to 70 and never zero, so data can be told from padding and each byte names its
    // place.
    for (DWORD i = 0; i < sizeof(buffer); ++i)
        buffer[i] = (BYTE)(i + 1);
    rig.kesh->ClearCommands();
    ASSERT_EQ(QVS_OK, device->IoWrite(buffer, sizeof(buffer)));
    std::vector<std::vector<BYTE>> reports;
    for (const LoggedReport& report : rig.kesh->Log())
        if (report.output)
            reports.push_back(report.bytes);
    // 70 bytes make 60 in the first report and 10 in the second.
    ASSERT_EQ(2u, reports.size());
    EXPECT_EQ(62u, reports[1].size());
    EXPECT_EQ(1, reports[1][0]);
    // The data starts at report byte 2, so the 61st byte, with value 61, opens the second report
    // and the last, 70, lands at byte 2 + 9 = 11. The rest is zero fill.
    EXPECT_EQ(61, reports[1][2]);
    EXPECT_EQ(70, reports[1][11]);
    EXPECT_EQ(0, reports[1][12]);
    EXPECT_EQ(0, reports[1][61]);

    // A read gives the 60 bytes after the report id and its zero byte: here the reply to a command
    // written as raw bytes.
    const QvKeshCommand command = KeshCommand(0x1AF, nullptr, 0);
    // The 15 words are 60 bytes and fill exactly one report, so the device sees a complete
    // command.
    ASSERT_EQ(QVS_OK, device->IoWrite(reinterpret_cast<const BYTE*>(command.words), 60));
    DWORD reply[15] = {};
    ASSERT_EQ(QVS_OK, device->IoRead(reinterpret_cast<BYTE*>(reply), 60));
    EXPECT_EQ(0x81AF0000u, reply[0]);
    EXPECT_EQ(0xB32D2300u, reply[1]);
}

TEST(KeshCommands, Q823ConversionSaturates)
{
    // A value is scaled by 2^23, so 0.5 becomes 0x00400000. The range is not symmetric: 256.0
    // would be 2^31 and is held at 0x7FFFFFFF, whereas -256.0 fits exactly as 0x80000000 and only
    // values below it are cut.
    struct Row {
        double value;
        DWORD fixed;
    } rows[] = {
        {1.0, 0x00800000}, {-1.0, 0xFF800000}, {0.5, 0x00400000}, {0.0, 0},
        {255.5, 0x7FC00000}, {256.0, 0x7FFFFFFF}, {1e9, 0x7FFFFFFF},
        {-256.0, 0x80000000}, {-256.5, 0x80000000}, {-1e9, 0x80000000},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.fixed, KeshQ823(row.value)) << row.value;

    KeshRig rig;
    QvAudioHidDevKesh* device = rig.Connect();
    ASSERT_NE(nullptr, device);
    const double values[6] = {1.0, -1.0, 300.0, -300.0, 0.25, 0};
    ASSERT_EQ(QVS_OK, device->Reserved6(values));
    ASSERT_EQ(QVS_OK, device->Reserved11(values));
    const std::vector<KeshCommandRecord> sent = rig.Of(0x0C7);
    ASSERT_EQ(2u, sent.size());
    // The first six words are the converted values, with 300 and -300 held at the limits; the two
    // words of 1.0 after them are added by the device class.
    const std::vector<DWORD> eight = {0x00800000, 0xFF800000, 0x7FFFFFFF, 0x80000000, 0x00200000, 0,
                                      0x00800000, 0x00800000};
    EXPECT_EQ(eight, sent[0].params);
    std::vector<DWORD> nine = eight;
    // The second call sends the same eight words and a ninth, 2.
    nine.push_back(2);
    EXPECT_EQ(nine, sent[1].params);
}

TEST(KeshCommands, ReservedOperationsSendTheirCodesAndTheKeywordOneIsNotOffered)
{
    // The last code follows c: 0xBA38B000 when it is true, 0xBE38B000 when it is false. The rows
    // fix the order of the codes as well as their values.
    struct Row {
        BOOL a, b, c;
        std::vector<DWORD> codes;
    } rows[] = {
        {TRUE, TRUE, TRUE, {0x8A69A600, 0xBA38B000}},
        {FALSE, TRUE, FALSE, {0x8A69A600, 0x9AF8A600, 0xBE38B000}},
        {FALSE, FALSE, TRUE, {0x9AF8A600, 0x9AF9A600, 0xBA38B000}},
    };
    for (const Row& row : rows) {
        KeshRig rig;
        QvAudioHidDevKesh* device = rig.Connect();
        ASSERT_NE(nullptr, device);
        rig.kesh->ClearCommands();
        EXPECT_EQ(QVS_OK, device->Reserved10(row.a, row.b, row.c));
        std::vector<DWORD> codes;
        for (const KeshCommandRecord& command : rig.Of(0x004))
            codes.push_back(command.params[0]);
        EXPECT_EQ(row.codes, codes) << row.a << row.b << row.c;
    }
    KeshRig rig;
    QvAudioHidDevKesh* device = rig.Connect();
    ASSERT_NE(nullptr, device);
    rig.kesh->ClearCommands();
    EXPECT_EQ(QVS_INVALID_OPERATION, device->Reserved3());
    // A refusal must come before anything is sent.
    EXPECT_TRUE(rig.kesh->Commands().empty());
    DWORD first = 0, second = 0, value = 0;
    EXPECT_EQ(QVS_OK, device->Reserved4(&first, &second));
    EXPECT_EQ(QVS_OK, device->Reserved2(&value));
    EXPECT_EQ(0x5Au, first);
    EXPECT_EQ(0x5Au, value);
    // Reserved4 takes two commands, 0x0CD twice, and Reserved2 one, 0x1CC.
    EXPECT_EQ((std::vector<DWORD>{0x0CD, 0x0CD, 0x1CC}), rig.Ids());
}

TEST(KeshCommands, LyingOrSilentDevicesFailInBoundedTime)
{
    // The completion bit is the top bit of the reply's first word and so lies in report byte 5; a
    // report cut before it counts as not complete however often it is polled. For the unplugged
    // device the write already fails, hence the other status.
    struct Row {
        const char* name;
        KeshFault fault;
        QvAudioHidDevStatus status;
    } rows[] = {
        {"version claims one word", {KeshFaultKind::LongClaim, 0x103, 1, FOREVER, 1}, QVS_READ_ERROR},
        {"reports cut before the completion bit", {KeshFaultKind::ShortReport, 0x103, 1, FOREVER, 4},
         QVS_READ_ERROR},
        {"unplugged", {KeshFaultKind::Unplugged, 0x103, 1, FOREVER, 0}, QVS_WRITE_ERROR},
        {"never completes", {KeshFaultKind::NeverCompletes, 0x103, 1, FOREVER, 0}, QVS_READ_ERROR},
    };
    for (const Row& row : rows) {
        KeshRig rig;
        QvAudioHidDevKesh* device = rig.Connect();
        ASSERT_NE(nullptr, device) << row.name;
        rig.kesh->AddKeshFault(row.fault);
        BYTE version[4] = {};
        EXPECT_EQ(row.status, device->DeviceGetFirmwareVersion(version)) << row.name;
        // The limit of 1000 polls allows 999 waits, so a call can't hang on a device that never
        // answers properly.
        EXPECT_LE(rig.bench.system.Spins(), 1000) << row.name;
    }
}
