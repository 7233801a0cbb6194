// A simulated Kesh flash codec: output report 1 carries a command of fifteen 32-bit words, which
// this device reads by its own table (ids, module words, word counts) and answers when the host
// polls with a get-input-report. Faults per command or from the Nth on: busy for some polls, an
// error code in the reply, no completion, a short report, a reply claiming more words than it
// carries, a device that stops answering. Behind it: an I2C bus with companion chips, the serial
// descriptor, the firmware version words and a ".hid" receiver. Flash commands go to FlashCommand,
// which a flash model overrides.
#pragma once

#include "testbed/codecsim/SimCodec.h"
#include "testbed/codecsim/SimKeshCompanion.h"

#include <memory>

namespace codecsim {

const DWORD KESH_ANY_COMMAND = 0xFFFFFFFF;

// One command as the device read it, and what it answered (0 or its negative error code).
struct KeshCommandRecord {
    DWORD id;
    DWORD module;
    std::vector<DWORD> params;
    LONG answer;
};

enum class KeshFaultKind {
    Busy,            // param polls answer "not complete" before the reply
    Error,           // the reply carries the error code param (negative); the command is not done
    NeverCompletes,  // every poll answers "not complete"
    ShortReport,     // a poll fills only param bytes of the report
    LongClaim,       // the reply claims param words
    Silent,          // the command is taken, every poll fails
    Unplugged,       // the device is gone from this command on
};

// A fault on the first..last arrivals of a command id (KESH_ANY_COMMAND: counted over all).
struct KeshFault {
    KeshFaultKind kind;
    DWORD command;
    DWORD first;
    DWORD last;
    DWORD param;
};

struct KeshI2CTransfer {
    BYTE address;
    bool write;
    DWORD reg;
    BYTE data;
};

// What the ".hid" receiver took: the start command's header words, the data words, the end.
struct KeshHidStream {
    bool started = false;
    std::vector<DWORD> header;
    std::vector<DWORD> words;
    DWORD dataCommands = 0;
    bool ended = false;
};

class SimKesh : public SimCodec {
public:
    SimKesh();

    bool i2cTunnel = true;   // the I2C channel probe answers
    bool spiFlash = false;   // the flash probe answers
    DWORD firmwareVersion[4] = {2, 1, 7, 3};
    // Words MemoryReadDword answers (operation 1), by address; other addresses give an error.
    std::map<DWORD, DWORD> memoryDwords;
    bool canReset = true;
    // Chips on the I2C bus by 7-bit address.
    std::map<BYTE, std::shared_ptr<SimKeshCompanion>> i2cBus;
    std::vector<BYTE> serialDescriptor;  // 256 bytes
    std::vector<DWORD> serialPhases;     // the phases of command 0x0CB, in order
    KeshHidStream hid;
    DWORD reservedAnswer = 0x5A;         // parameter word 1 of 0x1CC and 0x0CD

    void AddKeshFault(const KeshFault& fault) { m_keshFaults.push_back(fault); }
    std::vector<KeshCommandRecord> Commands() const { return m_commands; }
    std::vector<KeshI2CTransfer> I2CLog() const { return m_i2cLog; }
    void ClearCommands();
    DWORD Polls() const { return m_polls; }

    DWORD Receive(int channel, const BYTE* report, DWORD length, std::deque<Reply>* replies) override;
    bool AnswerPoll(int channel, BYTE* report, DWORD length) override;

protected:
    // A flash command (ids 0x00C with parameters, 0x00D to 0x010 and their get forms, 0x10B):
    // false while no flash model answers it; otherwise the reply words or the error code.
    virtual bool FlashCommand(const KeshCommandRecord& command, std::vector<DWORD>* reply, LONG* error);

private:
    struct I2CChannel {
        bool set = false;
        DWORD address = 0;
        DWORD width = 0;
    };
    struct Pending {
        bool active = false;
        DWORD id = 0;
        DWORD module = 0;
        std::vector<DWORD> reply;
        LONG error = 0;
        DWORD busyPolls = 0;
        bool never = false;
        bool silent = false;
        DWORD shortBytes = 0;
        DWORD claim = 0;
    };

    const KeshFault* FaultFor(DWORD id, DWORD nth, DWORD overall) const;
    LONG Check(const KeshCommandRecord& command) const;
    LONG Execute(const KeshCommandRecord& command, std::vector<DWORD>* reply);
    LONG I2CCommand(const KeshCommandRecord& command, std::vector<DWORD>* reply);

    std::vector<KeshFault> m_keshFaults;
    std::vector<KeshCommandRecord> m_commands;
    std::vector<KeshI2CTransfer> m_i2cLog;
    std::map<DWORD, DWORD> m_arrivals;
    DWORD m_arrivalsAll = 0;
    DWORD m_polls = 0;
    Pending m_pending;
    I2CChannel m_channels[2];
    DWORD m_transferWord = 0;
    DWORD m_transferDirection = 0;
    BYTE m_readByte = 0;
};

} // namespace codecsim
