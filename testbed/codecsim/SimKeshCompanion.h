// A companion chip on the simulated Kesh's I2C bus: identity and version registers at their
// 16-bit addresses, and the register window (SimRegisterWindow) through which its memories move;
// its EEPROM is the window's memory of kind 0.
#pragma once

#include "testbed/codecsim/SimRegisterWindow.h"

#include <map>

namespace codecsim {

class SimKeshCompanion {
public:
    // A chip that identifies itself as a companion (0x1000 = 3, 0x1001 = 2, 0x1002 = 5, 0x1005 = 4).
    SimKeshCompanion();

    BYTE Read(DWORD reg);
    void Write(DWORD reg, BYTE value);
    std::vector<BYTE>& Eeprom() { return window.memory[0]; }

    // Registers outside the window (identity, versions); absent ones read 0.
    std::map<DWORD, BYTE> registers;
    SimRegisterWindow window;
};

} // namespace codecsim
