// The simulated companion chip's registers.
#include "testbed/codecsim/SimKeshCompanion.h"

namespace codecsim {

namespace {
// Registers 0 to 2047 go to the window, which holds 2048 of them; the rest live in the map.
const DWORD WINDOW_REGISTERS = 2048;
} // namespace

SimKeshCompanion::SimKeshCompanion()
{
    registers[0x1000] = 3;
    registers[0x1001] = 2;
    registers[0x1002] = 5;
    registers[0x1005] = 4;
}

BYTE SimKeshCompanion::Read(DWORD reg)
{
    BYTE value = 0;
    if (reg < WINDOW_REGISTERS) {
        window.RegRead(reg, &value);
        return value;
    }
    // Looked up with find, not operator[], so that reading an absent register adds no entry to the
    // map.
    auto it = registers.find(reg);
    return it == registers.end() ? 0 : it->second;
}

void SimKeshCompanion::Write(DWORD reg, BYTE value)
{
    if (reg < WINDOW_REGISTERS)
        window.RegWrite(reg, value);
    else
        registers[reg] = value;
}

} // namespace codecsim
