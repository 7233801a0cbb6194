// Register I/O of a companion chip: single registers and runs of them. The Velm branch moves the
// companion's memory through it (RegIoTransfer); the Kesh device implements it over I2C.
#pragma once

#include "firmware/core/HidStatus.h"
#include "firmware/core/IQvAudioBase.h"

class IQvDevRegIO : public IQvAudioBase {
public:
    virtual QvAudioHidDevStatus RegRead(DWORD reg, BYTE* value) = 0;
    virtual QvAudioHidDevStatus RegWrite(DWORD reg, BYTE value) = 0;
    virtual QvAudioHidDevStatus RegReadBlock(DWORD reg, DWORD count, BYTE* buffer) = 0;
    virtual QvAudioHidDevStatus RegWriteBlock(DWORD reg, DWORD count, const BYTE* buffer) = 0;
};
