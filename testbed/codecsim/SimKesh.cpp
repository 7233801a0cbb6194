// The simulated Kesh: commands read by this device's own table and answered on the host's polls.
#include "testbed/codecsim/SimKesh.h"

#include <algorithm>
#include <string.h>

namespace codecsim {

namespace {

// Plays a codec that takes a command per output report and answers only when polled. Receive
// unpacks the words, looks for a fault, checks the command against TABLE, runs it through Execute
// and leaves the outcome in m_pending; AnswerPoll builds a report from that single slot, so a new
// command replaces an unread answer. I2C transfers keep state between commands: 0x008 sets up a
// channel, 0x009 loads a word, 0x00A runs the transfer and 0x109 fetches the byte read. Flash
// commands go on to the virtual FlashCommand.
const BYTE REPORT_ID = 1;
// Two bytes ahead of the words, the first being the report id, then 15 words of 4 bytes: 2 + 60 =
// 62.
const DWORD REPORT_BYTES = 62;
const DWORD WORDS = 15;
const DWORD MAX_PARAMS = 13;
const DWORD DONE = 0x80000000;
const DWORD ERROR_FLAG = 0x8000;
const DWORD APP = 0xB32D2300;
const DWORD STREAMER = 0xB72D3300;
const DWORD MODULE_040 = 0xD308632C;

// This device's own error codes.
const LONG E_UNKNOWN = -1;
const LONG E_MODULE = -2;
const LONG E_COUNT = -3;
const LONG E_ADDRESS = -4;
const LONG E_NAK = -6;
const LONG E_SEQUENCE = -7;
const LONG E_RANGE = -8;

// The commands this firmware knows: id, module, the word counts it takes (bit n: n words).
struct CommandRow {
    DWORD id;
    DWORD module;
    DWORD counts;
};
const DWORD ANY_COUNT = 0xFFFF;
// Execute and I2CCommand index parameters on the strength of these counts: 0x008 may read p[6]
// because its row allows only 0 or 8 words and 0 is handled first. Check the matching case before
// widening a row.
const CommandRow TABLE[] = {
    {0x001, STREAMER, 1u << 0},
    {0x004, APP, 1u << 1},
    {0x008, APP, (1u << 0) | (1u << 8)},
    {0x009, APP, 1u << 4},
    {0x109, APP, 1u << 3},
    {0x00A, APP, 1u << 1},
    {0x00C, APP, (1u << 0) | (1u << 5)},
    {0x00D, APP, ANY_COUNT},
    {0x10D, APP, ANY_COUNT},
    {0x00E, APP, 1u << 3},
    {0x10E, APP, 1u << 3},
    {0x00F, APP, 1u << 2},
    {0x010, APP, 1u << 2},
    {0x10B, APP, 1u << 2},
    {0x03A, APP, 0x3FF8},  // 3 to 13
    {0x13A, APP, 1u << 3},
    {0x040, MODULE_040, 1u << 2},
    {0x103, APP, 1u << 4},
    {0x106, APP, 1u << 4},
    {0x0C7, APP, (1u << 8) | (1u << 9)},
    {0x0C8, APP, 1u << 5},
    {0x0C9, APP, 0x3FFE},  // 1 to 13
    {0x0CA, APP, 1u << 0},
    {0x0CB, APP, 1u << 1},
    {0x0CC, APP, 1u << 4},
    {0x1CC, APP, 1u << 1},
    {0x0CD, APP, 1u << 1},
    {0x0CE, APP, 1u << 1},
    {0x0AF, APP, 1u << 0},
    {0x1AF, APP, 1u << 0},
};

bool IsFlashCommand(DWORD id)
{
    switch (id) {
    case 0x00D: case 0x10D: case 0x00E: case 0x10E: case 0x00F: case 0x010: case 0x10B: return true;
    }
    return false;
}

} // namespace

SimKesh::SimKesh() : SimCodec(8), serialDescriptor(256, 0)
{
    m_outLength = REPORT_BYTES;
    m_inLength = REPORT_BYTES;
}

// Arrival counts are kept, so a fault's first and last go on counting from the device's creation.
void SimKesh::ClearCommands()
{
    m_commands.clear();
    m_i2cLog.clear();
    ClearLog();
}

// The fault added first wins when several match. First 2 and last 3 hit the second and third
// arrival, counted per id or, for KESH_ANY_COMMAND, over all commands.
const KeshFault* SimKesh::FaultFor(DWORD id, DWORD nth, DWORD overall) const
{
    for (const KeshFault& fault : m_keshFaults) {
        const DWORD count = fault.command == KESH_ANY_COMMAND ? overall : nth;
        if ((fault.command == KESH_ANY_COMMAND || fault.command == id) && count >= fault.first && count <= fault.last)
            return &fault;
    }
    return nullptr;
}

LONG SimKesh::Check(const KeshCommandRecord& command) const
{
    for (const CommandRow& row : TABLE) {
        if (row.id != command.id)
            continue;
        if (row.module != command.module)
            return E_MODULE;
        const size_t count = command.params.size();
        // The bound on count keeps the shift in range. 0x00C has the mask 0x21, so 0 and 5 words
        // pass, while 4 gives 0x21 & 0x10 = 0 and E_COUNT.
        return count < 16 && (row.counts & (1u << count)) ? 0 : E_COUNT;
    }
    return E_UNKNOWN;
}

DWORD SimKesh::Receive(int channel, const BYTE* report, DWORD length, std::deque<Reply>*)
{
    Arrive(channel, report, length);
    if (m_gone)
        return ERROR_DEVICE_NOT_CONNECTED;
    // Only output report 1 of full length carries a command; anything else is dropped.
    if (length < REPORT_BYTES || report[0] != REPORT_ID)
        return ERROR_SUCCESS;
    DWORD words[WORDS];
    memcpy(words, report + 2, sizeof(words));
    // Word 0 holds the count in its low half and the id in bits 16 to 30: 0x01060004 is id 0x106
    // with 4 parameters.
    KeshCommandRecord command = {(words[0] >> 16) & 0x7FFF, words[1], {}, 0};
    // A count of 14 is cut to 13, so the copy stays within words, and is answered with E_COUNT
    // unless an Error fault comes first.
    const DWORD count = std::min<DWORD>(words[0] & 0xFFFF, MAX_PARAMS);
    command.params.assign(words + 2, words + 2 + count);
    const LONG countError = (words[0] & 0xFFFF) > MAX_PARAMS ? E_COUNT : 0;

    // Counted before the checks, so refused commands are arrivals too; the reports dropped above
    // are not.
    const DWORD nth = ++m_arrivals[command.id];
    const KeshFault* fault = FaultFor(command.id, nth, ++m_arrivalsAll);
    if (fault && fault->kind == KeshFaultKind::Unplugged) {
        m_gone = true;
        return ERROR_DEVICE_NOT_CONNECTED;
    }
    m_pending = Pending();
    m_pending.active = true;
    m_pending.id = command.id;
    m_pending.module = command.module;
    // An injected error comes first and leaves the command undone. Then come the count and the
    // table, and only a command that passes both reaches Execute.
    if (fault && fault->kind == KeshFaultKind::Error)
        command.answer = (LONG)fault->param;
    else if (countError)
        command.answer = countError;
    else if (LONG error = Check(command))
        command.answer = error;
    else
        command.answer = Execute(command, &m_pending.reply);
    m_pending.error = command.answer;
    // These faults spoil only the answer: the command has already been handled, so its effects
    // stay even if the host never sees a reply.
    if (fault) {
        switch (fault->kind) {
        case KeshFaultKind::Busy: m_pending.busyPolls = fault->param; break;
        case KeshFaultKind::NeverCompletes: m_pending.never = true; break;
        case KeshFaultKind::ShortReport: m_pending.shortBytes = fault->param; break;
        case KeshFaultKind::LongClaim: m_pending.claim = fault->param; break;
        case KeshFaultKind::Silent: m_pending.silent = true; break;
        default: break;
        }
    }
    m_commands.push_back(command);
    return ERROR_SUCCESS;
}

bool SimKesh::AnswerPoll(int channel, BYTE* report, DWORD length)
{
    ++m_polls;
    if (m_gone || m_pending.silent || length == 0)
        return false;
    BYTE bytes[REPORT_BYTES] = {};
    bytes[0] = REPORT_ID;
    DWORD words[WORDS] = {};
    // Polling does not use the answer up; it is repeated until another command replaces it. Before
    // the first command the words are all zero, without DONE.
    if (m_pending.active) {
        words[0] = m_pending.id << 16;
        words[1] = m_pending.module;
        // With busyPolls at 2, two polls echo id and module without DONE and the third carries the
        // reply.
        if (m_pending.busyPolls > 0) {
            --m_pending.busyPolls;
        } else if (!m_pending.never) {
            words[0] |= DONE;
            // An error takes the place of the word count: E_ADDRESS, -4, for command 0x106 makes
            // word 0 0x8106FFFC.
            if (m_pending.error)
                words[0] |= (DWORD)m_pending.error & 0xFFFF;
            else
                words[0] |= m_pending.claim ? m_pending.claim : (DWORD)m_pending.reply.size();
            for (size_t i = 0; i < m_pending.reply.size() && i < MAX_PARAMS; ++i)
                words[2 + i] = m_pending.reply[i];
        }
    }
    memcpy(bytes + 2, words, sizeof(words));
    DWORD copy = std::min<DWORD>(length, REPORT_BYTES);
    if (m_pending.shortBytes && m_pending.shortBytes < copy)
        copy = m_pending.shortBytes;
    memcpy(report, bytes, copy);
    LogInput(channel, {std::vector<BYTE>(bytes, bytes + copy), copy});
    return true;
}

bool SimKesh::FlashCommand(const KeshCommandRecord&, std::vector<DWORD>*, LONG*)
{
    return false;
}

LONG SimKesh::I2CCommand(const KeshCommandRecord& command, std::vector<DWORD>* reply)
{
    const std::vector<DWORD>& p = command.params;
    switch (command.id) {
    case 0x008: {
        if (p.empty())
            return 0;
        if (p[0] > 1 || p[6] < 1 || p[6] > 3)
            return E_RANGE;
        I2CChannel& channel = m_channels[p[0]];
        channel.set = true;
        channel.address = p[4];
        channel.width = p[6];
        return 0;
    }
    case 0x009:
        // The direction doubles as the channel number: 0 reads, 1 writes, and each needs its own
        // 0x008 first.
        if (p[0] > 1 || !m_channels[p[0]].set)
            return E_SEQUENCE;
        m_transferDirection = p[0];
        m_transferWord = p[3];
        return 0;
    case 0x00A: {
        if (p[0] != m_transferDirection)
            return E_SEQUENCE;
        const I2CChannel& channel = m_channels[p[0]];
        auto chip = i2cBus.find((BYTE)channel.address);
        if (chip == i2cBus.end() || !chip->second)
            return E_NAK;
        // The word from 0x009 holds the register in its low width bytes and the data byte right
        // above. With width 2, 0x00AB3412 gives 0x3412, swapped to register 0x1234, and data 0xAB.
        const DWORD registerMask = channel.width >= 4 ? 0xFFFFFFFF : (1u << (8 * channel.width)) - 1;
        DWORD reg = m_transferWord & registerMask;
        if (channel.width == 2)
            reg = ((reg & 0xFF) << 8) | (reg >> 8);
        const bool write = p[0] == 1;
        if (write) {
            const BYTE data = (BYTE)(channel.width >= 4 ? 0 : m_transferWord >> (8 * channel.width));
            chip->second->Write(reg, data);
            m_i2cLog.push_back({(BYTE)channel.address, true, reg, data});
        } else {
            m_readByte = chip->second->Read(reg);
            m_i2cLog.push_back({(BYTE)channel.address, false, reg, m_readByte});
        }
        return 0;
    }
    case 0x109:
        reply->push_back(m_readByte);
        return 0;
    }
    return E_UNKNOWN;
}

LONG SimKesh::Execute(const KeshCommandRecord& command, std::vector<DWORD>* reply)
{
    const std::vector<DWORD>& p = command.params;
    switch (command.id) {
    case 0x008: case 0x009: case 0x00A: case 0x109:
        return i2cTunnel ? I2CCommand(command, reply) : E_UNKNOWN;
    case 0x00C:
        if (!spiFlash)
            return E_UNKNOWN;
        if (p.empty())
            return 0;
        break;
    case 0x03A: {
        if (p[0] != 3)
            return E_RANGE;
        // p[1] counts words, not bytes: in the 256-byte descriptor, four data words at 60 fill
        // bytes 240 to 255, while at 61 they would end at 260 and give E_RANGE.
        const DWORD at = p[1] * 4;
        if (at + (p.size() - 2) * 4 > serialDescriptor.size())
            return E_RANGE;
        memcpy(&serialDescriptor[at], &p[2], (p.size() - 2) * 4);
        return 0;
    }
    case 0x13A: {
        const DWORD at = p[1] * 4;
        // p[2] is a byte count rounded up to words: 10 asks for 3 words, 0 still gives 1, and 256
        // is held to 13, the most a reply carries.
        const DWORD words = p[2] == 0 ? 1 : std::min<DWORD>((p[2] + 3) / 4, MAX_PARAMS);
        if (p[0] != 3 || at + words * 4 > serialDescriptor.size())
            return E_RANGE;
        reply->resize(words);
        memcpy(reply->data(), &serialDescriptor[at], words * 4);
        return 0;
    }
    case 0x103:
        reply->assign(firmwareVersion, firmwareVersion + 4);
        return 0;
    case 0x106: {
        auto it = memoryDwords.find(p[1]);
        if (p[0] != 1 || it == memoryDwords.end())
            return E_ADDRESS;
        reply->push_back(it->second);
        return 0;
    }
    case 0x0C8:
        hid = KeshHidStream();
        hid.started = true;
        hid.header = p;
        return 0;
    case 0x0C9:
        if (!hid.started || hid.ended)
            return E_SEQUENCE;
        hid.words.insert(hid.words.end(), p.begin(), p.end());
        ++hid.dataCommands;
        return 0;
    case 0x0CA:
        if (!hid.started)
            return E_SEQUENCE;
        hid.ended = true;
        return 0;
    case 0x0CB:
        serialPhases.push_back(p[0]);
        return 0;
    case 0x1CC: case 0x0CD:
        reply->push_back(reservedAnswer);
        return 0;
    case 0x1AF:
        return canReset ? 0 : E_UNKNOWN;
    case 0x001: case 0x004: case 0x040: case 0x0C7: case 0x0CC: case 0x0CE: case 0x0AF:
        return 0;
    }
    // Reached by 0x00C with parameters and by ids without a case above. A non-flash row added to
    // TABLE but not to the switch is answered with E_UNKNOWN.
    if (command.id == 0x00C || IsFlashCommand(command.id)) {
        LONG error = 0;
        return FlashCommand(command, reply, &error) ? error : E_UNKNOWN;
    }
    return E_UNKNOWN;
}

} // namespace codecsim
