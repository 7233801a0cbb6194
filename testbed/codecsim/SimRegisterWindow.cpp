// The simulated companion register window.
#include "testbed/codecsim/SimRegisterWindow.h"

namespace codecsim {

namespace {
// First of three address bytes, lowest first: 0x34, 0x12, 0x01 in 764 to 766 give 0x11234.
const DWORD ADDRESS = 764;
// Holds the count less one: 0 moves 1 byte, 255 moves 256, which fill registers 768 to 1023, just
// below the command register.
const DWORD COUNT = 767;
const DWORD DATA = 768;
const DWORD COMMAND = 1024;
const DWORD MEMORY_BYTES = 0x20000;
} // namespace

SimRegisterWindow::SimRegisterWindow() : m_registers(2048, 0)
{
    for (DWORD kind : {0u, 1u, 3u})
        memory[kind].assign(MEMORY_BYTES, 0xFF);
}

QvAudioHidDevStatus SimRegisterWindow::RegRead(DWORD reg, BYTE* value)
{
    if (reg >= m_registers.size())
        return QVS_INVALID_MEMORY_ADDRESS;
    // The count drops before the value is read: with busyPolls = 3, two polls see the busy bit and
    // the third finds it clear.
    if (reg == COMMAND && m_pollsLeft != FOREVER && m_pollsLeft > 0 && --m_pollsLeft == 0)
        m_registers[COMMAND] &= 0x7F;
    *value = m_registers[reg];
    return QVS_OK;
}

QvAudioHidDevStatus SimRegisterWindow::RegWrite(DWORD reg, BYTE value)
{
    if (reg >= m_registers.size())
        return QVS_INVALID_MEMORY_ADDRESS;
    m_registers[reg] = value;
    if (reg == COMMAND)
        Execute(value);
    return QVS_OK;
}

QvAudioHidDevStatus SimRegisterWindow::RegReadBlock(DWORD reg, DWORD count, BYTE* buffer)
{
    for (DWORD i = 0; i < count; ++i)
        if (QvAudioHidDevStatus status = RegRead(reg + i, buffer + i))
            return status;
    return QVS_OK;
}

QvAudioHidDevStatus SimRegisterWindow::RegWriteBlock(DWORD reg, DWORD count, const BYTE* buffer)
{
    // One register at a time, so a block that covers 1024 runs the command with the registers
    // written before it.
    for (DWORD i = 0; i < count; ++i)
        if (QvAudioHidDevStatus status = RegWrite(reg + i, buffer[i]))
            return status;
    return QVS_OK;
}

void SimRegisterWindow::Execute(BYTE command)
{
    commands.push_back(command);
    // Bit 2 wins over bit 1: 0x05 writes kind 3, 0x03 kind 0 and 0x01 kind 1.
    const DWORD kind = (command & 0x04) ? 3 : (command & 0x02) ? 0 : 1;
    const DWORD count = m_registers[COUNT] + 1u;
    DWORD address = m_registers[ADDRESS] | (m_registers[ADDRESS + 1] << 8) | (m_registers[ADDRESS + 2] << 16);
    if (command & 0x08)
        address = m_cursor;  // a later piece of kind 3 continues
    std::vector<BYTE>& bytes = memory[kind];
    for (DWORD i = 0; i < count; ++i) {
        BYTE& cell = bytes[(address + i) % bytes.size()];
        if (command & 0x01)
            cell = (address + i == corruptAt) ? (BYTE)~m_registers[DATA + i] : m_registers[DATA + i];
        else
            m_registers[DATA + i] = cell;
    }
    m_cursor = address + count;
    // The bytes have already moved by now; the busy bit only makes the caller poll.
    m_pollsLeft = busyPolls;
    if (busyPolls != 0)
        m_registers[COMMAND] |= 0x80;
    else
        m_registers[COMMAND] &= 0x7F;
}

} // namespace codecsim
