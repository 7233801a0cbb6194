// A connected codec whose EEPROM carries a serial-number layout: header at 32 with layout "S",
// version 1, the serial descriptor at 0x180 with a template of eight characters.
#pragma once

#include "testbed/codecsim/CodecBench.h"

#include <memory>

inline void PutBytes(codecsim::SimCodec& codec, DWORD address, std::initializer_list<BYTE> bytes)
{
    for (BYTE b : bytes)
        codec.eeprom[address++] = b;
}

inline void PutDescriptor(codecsim::SimCodec& codec, DWORD address, const wchar_t* text)
{
    size_t chars = wcslen(text);
    codec.eeprom[address] = (BYTE)(2 + 2 * chars);
    codec.eeprom[address + 1] = 3;
    for (size_t i = 0; i < chars; ++i) {
        codec.eeprom[address + 2 + 2 * i] = (BYTE)text[i];
        codec.eeprom[address + 3 + 2 * i] = 0;
    }
}

inline std::unique_ptr<codecsim::CodecBench> SerialBench(int type, BYTE sizeCode = 1)
{
    std::unique_ptr<codecsim::CodecBench> bench(new codecsim::CodecBench(type, sizeCode));
    codecsim::SimCodec& codec = *bench->codec;
    codec.eeprom[41] = 'S';
    codec.eeprom[42] = 1;
    codec.eeprom[43] = 0;
    PutBytes(codec, 56, {0x80, 0x01});
    PutDescriptor(codec, 0x180, L"00000000");
    return bench;
}
