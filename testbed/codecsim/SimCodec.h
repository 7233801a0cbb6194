// A simulated codec of types 0 to 7 behind the simulated HID port: its memories (EEPROM, register
// space, OTP, the option spaces), its own reading of the report protocol (not the library's
// tables), the faults a test plants, and a log of every report byte for byte.
#pragma once

#include <windows.h>

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

namespace codecsim {

struct LoggedReport {
    int channel;
    bool output;  // true: host to codec
    std::vector<BYTE> bytes;
};

enum class FaultKind {
    NeverCompletes,  // the write stays pending
    GenFailure,      // the write fails with ERROR_GEN_FAILURE
    NoReply,         // the report is taken but nothing comes back
    ForeignIds,      // param reports of another id come first
    ShortReply,      // the reply is cut to param bytes
    LongClaim,       // the reply claims param bytes
    WrongReadBack,   // the reply's data bytes are inverted
    Gone,            // the device is unplugged
};

// A fault on output reports first..last (1-based, counted over every write the host starts).
struct Fault {
    FaultKind kind;
    DWORD first;
    DWORD last;
    DWORD param;
};

const DWORD FOREVER = 0xFFFFFFFF;

// One reply on its way to the host: the bytes and the count the device claims.
struct Reply {
    std::vector<BYTE> bytes;
    DWORD claimed;
};

class SimCodec {
public:
    explicit SimCodec(int type);
    virtual ~SimCodec() {}

    int Type() const { return m_type; }
    USHORT OutputLength() const { return m_outLength; }
    USHORT InputLength() const { return m_inLength; }

    // EEPROM contents; addresses beyond the chip wrap (a 64 KB part mirrors its upper half).
    std::vector<BYTE> eeprom;
    std::vector<BYTE> registers;
    std::vector<BYTE> otp;
    std::vector<BYTE> optionSpace3;
    std::vector<BYTE> optionSpace4;

    // The Tarn's boot patch: once its hooks are written the chip changes the run flag (unless
    // told not to) and, after this many polls of the ready marker (FOREVER: never), shows the
    // marker with this size code. Until it runs the Tarn drops EEPROM writes.
    bool bootPatchRuns = true;
    DWORD bootReadyAfterPolls = 0;
    BYTE bootSizeCode = 1;
    bool BootPatchRunning() const { return m_bootRunning; }

    // Called with each output report's number as it arrives (a test acts mid-update).
    std::function<void(DWORD report)> onReport;

    // Chips on the I2C bus of a Velm-branch codec, by 7-bit address: their register bytes.
    std::map<BYTE, std::vector<BYTE>> i2cTargets;

    // A valid EEPROM of 2^(code+8) bytes (no larger than 128 KB), blank (0xFF) past byte 1.
    void ValidEeprom(BYTE sizeCode);
    void BlankEeprom(DWORD bytes);

    void AddFault(const Fault& fault) { m_faults.push_back(fault); }
    // After this many writes reached memory the codec loses power: later reports find it gone.
    void PowerLossAfterWrites(DWORD writes) { m_powerLossAfter = writes; }
    // Plugged in again: the same memories, a fresh device with no faults.
    virtual void Replug();

    // The host starts writing an output report on a channel: the write's outcome and the
    // replies it makes. Returns the Windows error the write ends with (ERROR_IO_PENDING: never).
    virtual DWORD Receive(int channel, const BYTE* report, DWORD length, std::deque<Reply>* replies);
    // A get-input-report the host makes with nothing queued: codecs that answer polls fill the
    // report; false fails the request.
    virtual bool AnswerPoll(int /*channel*/, BYTE* /*report*/, DWORD /*length*/) { return false; }
    bool IsGone() const { return m_gone; }
    // Reports pushed by the test (unsolicited input, as a listener hears it).
    void LogInput(int channel, const Reply& reply);

    std::vector<LoggedReport> Log() const;
    void ClearLog();
    DWORD MemoryWrites() const { return m_memoryWrites; }
    DWORD ReportsStarted() const { return m_started; }

protected:
    // Counts and logs an output report; its number.
    DWORD Arrive(int channel, const BYTE* report, DWORD length);

    USHORT m_outLength, m_inLength;
    bool m_gone = false;
    mutable std::mutex m_logLock;
    std::vector<LoggedReport> m_log;

private:
    const Fault* FaultFor(DWORD report) const;
    BYTE* Cell(int space, DWORD address);
    void I2C(const BYTE* report, DWORD length, std::deque<Reply>* replies);
    void BootPatchWrite(DWORD address);
    void BootPatchRead(DWORD address);
    bool Decode(const BYTE* report, DWORD length, bool* write, int* space, DWORD* address, DWORD* count,
                DWORD* outOffset, DWORD* inOffset);

    int m_type;
    // The protocol as this codec's datasheet gives it.
    BYTE m_outId, m_inId;
    bool m_counted, m_alwaysReply, m_checksum;
    BYTE m_writeBit, m_space3Bit, m_eepromBit, m_otpBit;

    std::vector<Fault> m_faults;
    DWORD m_started = 0;
    DWORD m_memoryWrites = 0;
    DWORD m_powerLossAfter = FOREVER;
    bool m_bootRunning = false;
    DWORD m_bootPolls = 0;
};

} // namespace codecsim
