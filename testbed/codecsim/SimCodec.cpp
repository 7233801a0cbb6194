// The simulated codec: the report protocol read from the codecs' own description (command byte,
// address header, data offsets, checksum), independent of the library's tables.
#include "testbed/codecsim/SimCodec.h"

#include <algorithm>

namespace codecsim {

namespace {

// Plays the codec's side of the report exchange. Receive is the entry: it numbers and logs a
// report, lets the test's callback act, applies planted faults, and passes I2C requests to I2C.
// Other reports go through Decode, which turns the bytes into a space, address and count, and
// Cell, which maps these onto a memory. The constructor fixes the report format per type, so
// Decode needs no type checks. Register writes and reads also drive the boot patch state, on which
// EEPROM writes of type 0 depend.
enum { SPACE_EEPROM = 0, SPACE_REGISTERS = 1, SPACE_OPTION3 = 3, SPACE_OPTION4 = 4, SPACE_OTP = 5 };

const DWORD REGISTER_BYTES = 0x20000;
const BYTE FOREIGN_ID = 0x0E;
// The Velm chip variant register: 3 and above a ROM part.
const DWORD VELM_VARIANT_REGISTER = 1208;
const BYTE VELM_ROM_VARIANT = 3;
// Where the Tarn's boot patch hooks in, its run flag and its ready marker.
const DWORD BOOT_HOOK_FIRST = 0x15E1;
const DWORD BOOT_HOOK_LAST = 0x166B;
const BYTE BOOT_JUMP = 0x4C;
const DWORD BOOT_RUN_FLAG = 0x1671;
const DWORD BOOT_READY = 0x166E;
// I2C pass-through reports of the Velm branch.
const BYTE I2C_REQUEST_ID = 6;
const BYTE I2C_REPLY_ID = 7;

} // namespace

SimCodec::SimCodec(int type) : m_type(type)
{
    // Tarn and Sorb: 6-byte commands with a 13-bit address, each answered, each checksummed.
    // The others: a counted header with a 17-bit address; only reads are answered.
    const bool shortReports = type == 0 || type == 3;
    m_outId = shortReports ? 8 : 4;
    m_inId = shortReports ? 9 : 5;
    m_counted = !shortReports;
    m_alwaysReply = shortReports;
    m_checksum = shortReports;
    m_writeBit = shortReports ? 0x80 : 0x40;
    m_space3Bit = shortReports ? 0x40 : 0x80;
    m_eepromBit = 0x20;
    // Zero means the type has no OTP space; Decode checks for that before testing the command.
    m_otpBit = (type == 6 || type == 7) ? 0x08 : 0x00;
    // The lengths follow from the layouts Decode reads: 6 is id, command, address, an unread byte,
    // data and checksum; 37 is a 5-byte header and 32 data bytes; 39 carries 34. Input reports
    // hold the same data after one id byte, or after id and address in the short form.
    if (shortReports) {
        m_outLength = 6;
        m_inLength = 3;
    } else if (type <= 4) {
        m_outLength = 37;
        m_inLength = 33;
    } else {
        m_outLength = 39;
        m_inLength = 35;
    }
    registers.assign(REGISTER_BYTES, 0);
    otp.assign(0x2000, 0);
    optionSpace3.assign(16, 0);
    optionSpace4.assign(16, 0);
    BlankEeprom(0x8000);
    if (type == 1)
        registers[VELM_VARIANT_REGISTER] = VELM_ROM_VARIANT;
}

void SimCodec::ValidEeprom(BYTE sizeCode)
{
    // Code 7 gives 32768 bytes and 9 gives 131072; anything above 9, 0xFF included, also gives
    // 131072.
    DWORD bytes = sizeCode > 9 ? 0x20000 : (1u << (sizeCode + 8));
    BlankEeprom(bytes);
    eeprom[0] = 0x4C;
    eeprom[1] = sizeCode;
    bootSizeCode = sizeCode;
    eeprom[5] = 0;
    eeprom[6] = 0;
    // The chip keeps the size code of its EEPROM in a register of its own.
    static const int sizeCodeRegister[8] = {-1, 4755, 4667, 5275, 4739, 4747, 4747, 4747};
    if (m_type >= 0 && m_type < 8 && sizeCodeRegister[m_type] >= 0)
        registers[sizeCodeRegister[m_type]] = sizeCode;
}

void SimCodec::BlankEeprom(DWORD bytes)
{
    eeprom.assign(bytes, 0xFF);
}

void SimCodec::Replug()
{
    m_faults.clear();
    m_powerLossAfter = FOREVER;
    m_gone = false;
    // Report numbers start again at 1, so faults planted after this call count from the replug.
    m_started = 0;
    m_memoryWrites = 0;
    // The chip's RAM starts over: a boot patch must be loaded again.
    m_bootRunning = false;
    m_bootPolls = 0;
}

void SimCodec::BootPatchWrite(DWORD address)
{
    // Only the write to the last hook starts the patch, and both jumps must stand by then, so the
    // first hook has to be written earlier.
    if (m_type != 0 || address != BOOT_HOOK_LAST || registers[BOOT_HOOK_LAST] != BOOT_JUMP ||
        registers[BOOT_HOOK_FIRST] != BOOT_JUMP)
        return;
    m_bootRunning = true;
    m_bootPolls = 0;
    if (bootPatchRuns)
        registers[BOOT_RUN_FLAG] = 0x01;
}

void SimCodec::BootPatchRead(DWORD address)
{
    if (m_type != 0 || !m_bootRunning || address != BOOT_READY || bootReadyAfterPolls == FOREVER)
        return;
    // With bootReadyAfterPolls at 0 the first poll already sees the marker, with 3 the fourth
    // does. Receive calls this before it builds the reply, so that same read returns the new
    // bytes.
    if (++m_bootPolls > bootReadyAfterPolls) {
        registers[BOOT_READY] = 'L';
        registers[BOOT_READY + 1] = 'L';
        registers[BOOT_READY + 2] = bootSizeCode;
    }
}

void SimCodec::I2C(const BYTE* report, DWORD length, std::deque<Reply>* replies)
{
    if (length < 5)
        return;
    const DWORD count = report[1] & 0x3F;
    // The low bit is the direction: A0 writes to and A1 reads from the chip at 0x50.
    const BYTE address = (BYTE)(report[2] >> 1);
    const bool read = (report[2] & 1) != 0;
    const DWORD reg = (report[3] << 8) | report[4];
    auto target = i2cTargets.find(address);
    // Skipping an empty memory also keeps the modulo below from dividing by zero.
    if (target == i2cTargets.end() || target->second.empty())
        return;  // nobody on the bus answers
    std::vector<BYTE>& memory = target->second;
    if (!read) {
        for (DWORD i = 0; i < count && 5 + i < length; ++i)
            memory[(reg + i) % memory.size()] = report[5 + i];
        return;
    }
    // A read of 40 bytes with 33-byte input reports makes two replies, of 32 and 8 data bytes, the
    // second padded with zeros.
    const DWORD perReply = m_inLength - 1u;
    for (DWORD done = 0; done < count; done += perReply) {
        Reply reply{std::vector<BYTE>(m_inLength, 0), m_inLength};
        reply.bytes[0] = I2C_REPLY_ID;
        for (DWORD i = 0; i < perReply && done + i < count; ++i)
            reply.bytes[1 + i] = memory[(reg + done + i) % memory.size()];
        replies->push_back(reply);
    }
}

const Fault* SimCodec::FaultFor(DWORD report) const
{
    // Where ranges overlap, the fault added first wins.
    for (const Fault& fault : m_faults)
        if (report >= fault.first && report <= fault.last)
            return &fault;
    return nullptr;
}

BYTE* SimCodec::Cell(int space, DWORD address)
{
    std::vector<BYTE>* memory = nullptr;
    switch (space) {
    case SPACE_EEPROM: memory = &eeprom; break;
    case SPACE_REGISTERS: memory = &registers; break;
    case SPACE_OPTION3: memory = &optionSpace3; break;
    case SPACE_OPTION4: memory = &optionSpace4; break;
    case SPACE_OTP: memory = &otp; break;
    }
    // Null stands for an unknown space or an empty memory; callers skip the write or read 0.
    // Otherwise addresses wrap: in a 64 KB EEPROM 0x18000 is the cell 0x8000.
    if (!memory || memory->empty())
        return nullptr;
    return &(*memory)[address % memory->size()];
}

bool SimCodec::Decode(const BYTE* report, DWORD length, bool* write, int* space, DWORD* address, DWORD* count,
                      DWORD* outOffset, DWORD* inOffset)
{
    // The length check comes first because the header bytes below are read without further tests.
    // On false the output values may be partly set and must not be used.
    if (length < m_outLength || report[0] != m_outId)
        return false;
    const BYTE command = report[1];
    *write = (command & m_writeBit) != 0;
    // Short form: the command's low five bits top the address, so B5 42 is a write to EEPROM
    // address 0x1542.
    if (!m_counted) {
        *address = ((command & 0x1F) << 8) | report[2];
        if (command & m_space3Bit) {
            *space = SPACE_OPTION3;
            *count = 2;
            *outOffset = 3;
            *inOffset = 1;
        } else {
            *space = (command & m_eepromBit) ? SPACE_EEPROM : SPACE_REGISTERS;
            *count = 1;
            *outOffset = 4;
            *inOffset = 2;
        }
    } else if (command & m_space3Bit) {
        *space = SPACE_OPTION3;
        *address = 0;
        *count = 2;
        *outOffset = 4;
        *inOffset = 1;
    } else if (report[2] == 0) {
        *space = SPACE_OPTION4;
        *address = 0;
        *count = 2;
        *outOffset = 4;
        *inOffset = 1;
    } else {
        *address = ((command & 0x10) ? 0x10000 : 0) | (report[3] << 8) | report[4];
        *count = report[2];
        *outOffset = 5;
        *inOffset = 1;
        if (command & m_eepromBit)
            *space = SPACE_EEPROM;
        else if (m_otpBit && (command & m_otpBit))
            *space = SPACE_OTP;
        else
            *space = SPACE_REGISTERS;
    }
    // The count comes from the report, so this bounds the checksum loop and Receive's copies both
    // ways. In a 37-byte report 32 data bytes fit after the 5-byte header and 33 do not.
    if (*outOffset + *count + (m_checksum ? 1 : 0) > length || *inOffset + *count > m_inLength)
        return false;
    // The checksum adds the inverted bytes after the id: for 08 B5 42 00 5A these are 4A, BD, FF
    // and A5, whose sum ends in AB.
    if (m_checksum) {
        BYTE sum = 0;
        for (DWORD i = 1; i < *outOffset + *count; ++i)
            sum = (BYTE)(sum + (BYTE)~report[i]);
        if (sum != report[*outOffset + *count])
            return false;
    }
    return true;
}

DWORD SimCodec::Arrive(int channel, const BYTE* report, DWORD length)
{
    const DWORD number = ++m_started;
    // The log is locked because a test may read it while a rig's server thread adds to it.
    std::lock_guard<std::mutex> lock(m_logLock);
    m_log.push_back({channel, true, std::vector<BYTE>(report, report + length)});
    return number;
}

DWORD SimCodec::Receive(int channel, const BYTE* report, DWORD length, std::deque<Reply>* replies)
{
    const DWORD number = Arrive(channel, report, length);
    if (onReport)
        onReport(number);
    // Looked up after the callback, so a fault planted there hits this very report and the pointer
    // is not left dangling by a growing list.
    const Fault* fault = FaultFor(number);
    if (m_gone || (fault && fault->kind == FaultKind::Gone)) {
        m_gone = true;
        return ERROR_DEVICE_NOT_CONNECTED;
    }
    // This and the next fault return before decoding, so the memories stay unchanged.
    if (fault && fault->kind == FaultKind::NeverCompletes)
        return ERROR_IO_PENDING;
    if (fault && fault->kind == FaultKind::GenFailure)
        return ERROR_GEN_FAILURE;

    // Faults that fail the write already applied above; those that alter or drop a reply do not
    // reach I2C traffic.
    if (m_counted && length > 0 && report[0] == I2C_REQUEST_ID) {
        I2C(report, length, replies);
        return ERROR_SUCCESS;
    }
    bool write = false;
    int space = 0;
    DWORD address = 0, count = 0, outOffset = 0, inOffset = 0;
    // A report this codec cannot read is dropped: these codecs have no negative answer.
    if (!Decode(report, length, &write, &space, &address, &count, &outOffset, &inOffset))
        return ERROR_SUCCESS;
    // A Tarn writes its EEPROM only while its boot patch runs.
    const bool dropped = write && m_type == 0 && space == SPACE_EEPROM && !m_bootRunning;
    // A dropped write is still answered, with the old byte, so the host can tell from the
    // read-back that it did not take.
    if (write && !dropped) {
        for (DWORD i = 0; i < count; ++i)
            if (BYTE* cell = Cell(space, address + i))
                *cell = report[outOffset + i];
        if (space == SPACE_REGISTERS)
            BootPatchWrite(address);
        // Counts reports, not bytes. With a limit of 3 the third write lands but gets no reply,
        // and the fourth report fails as not connected.
        if (++m_memoryWrites >= m_powerLossAfter)
            m_gone = true;
    }
    if (!write && space == SPACE_REGISTERS)
        BootPatchRead(address);
    if ((write && !m_alwaysReply) || (fault && fault->kind == FaultKind::NoReply) || m_gone)
        return ERROR_SUCCESS;

    Reply reply;
    reply.bytes.assign(m_inLength, 0);
    reply.bytes[0] = m_inId;
    if (inOffset == 2)
        reply.bytes[1] = (BYTE)(address & 0xFF);
    // The data is read from memory for writes too, so the answer shows what the cell holds now.
    for (DWORD i = 0; i < count; ++i) {
        BYTE* cell = Cell(space, address + i);
        BYTE value = cell ? *cell : 0;
        if (fault && fault->kind == FaultKind::WrongReadBack)
            value = (BYTE)~value;
        reply.bytes[inOffset + i] = value;
    }
    reply.claimed = (DWORD)reply.bytes.size();
    if (fault && fault->kind == FaultKind::ShortReply) {
        // The minimum lets the fault only shorten a reply; a param of 0 leaves an empty one.
        reply.bytes.resize(std::min<size_t>(reply.bytes.size(), fault->param));
        reply.claimed = (DWORD)reply.bytes.size();
    }
    if (fault && fault->kind == FaultKind::LongClaim)
        reply.claimed = fault->param;
    if (fault && fault->kind == FaultKind::ForeignIds) {
        for (DWORD i = 0; i < fault->param; ++i) {
            Reply foreign{std::vector<BYTE>(m_inLength, 0), m_inLength};
            foreign.bytes[0] = FOREIGN_ID;
            replies->push_back(foreign);
        }
    }
    replies->push_back(reply);
    return ERROR_SUCCESS;
}

void SimCodec::LogInput(int channel, const Reply& reply)
{
    // Receive queues replies without logging them; the caller logs each one as it passes it on, as
    // PipeCodecRig does.
    std::lock_guard<std::mutex> lock(m_logLock);
    m_log.push_back({channel, false, reply.bytes});
}

std::vector<LoggedReport> SimCodec::Log() const
{
    // The caller gets a copy made under the lock and can walk it while reports still arrive.
    std::lock_guard<std::mutex> lock(m_logLock);
    return m_log;
}

void SimCodec::ClearLog()
{
    std::lock_guard<std::mutex> lock(m_logLock);
    m_log.clear();
}

} // namespace codecsim
