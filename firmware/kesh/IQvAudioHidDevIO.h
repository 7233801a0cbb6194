// Raw report I/O of the Kesh: command bytes out as output report 1, replies in by get-input-report.
#pragma once

#include "firmware/core/HidStatus.h"
#include "firmware/core/IQvAudioBase.h"

class IQvAudioHidDevIO : public IQvAudioBase {
public:
    // The data in pieces of at most 60 bytes, each an output report 1 padded with zeros.
    virtual QvAudioHidDevStatus IoWrite(const BYTE* data, DWORD length) = 0;
    // One input report 1; its 60 bytes after the id and a zero byte (the buffer holds at least 60).
    virtual QvAudioHidDevStatus IoRead(BYTE* buffer, DWORD length) = 0;
};

#define QV_IID_IO "IQvAudioHidDevIO"
