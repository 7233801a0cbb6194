// A companion chip's register window for tests: address registers 764-766, a count register 767,
// data registers from 768 and a command register 1024 whose busy bit clears after a number of
// polls (FOREVER: never). A command moves bytes between the data registers and the chip's memory
// of its kind; a later piece of kind 3 goes on where the last one ended.
#pragma once

#include "firmware/families/IQvDevRegIO.h"
#include "testbed/codecsim/SimCodec.h"

#include <map>
#include <vector>

namespace codecsim {

class SimRegisterWindow : public IQvDevRegIO {
public:
    SimRegisterWindow();

    void* QueryInterface(const char*) override { return nullptr; }
    LONG AddRef() override { return 1; }
    LONG Release() override { return 1; }
    QvAudioHidDevStatus RegRead(DWORD reg, BYTE* value) override;
    QvAudioHidDevStatus RegWrite(DWORD reg, BYTE value) override;
    QvAudioHidDevStatus RegReadBlock(DWORD reg, DWORD count, BYTE* buffer) override;
    QvAudioHidDevStatus RegWriteBlock(DWORD reg, DWORD count, const BYTE* buffer) override;

    DWORD busyPolls = 0;
    // A byte written to memory arrives changed at this address (none: FOREVER).
    DWORD corruptAt = FOREVER;
    std::map<DWORD, std::vector<BYTE>> memory;  // by kind (0, 1, 3)
    std::vector<BYTE> commands;                  // every command written, in order

private:
    void Execute(BYTE command);

    std::vector<BYTE> m_registers;
    DWORD m_pollsLeft = 0;
    DWORD m_cursor = 0;
};

} // namespace codecsim
