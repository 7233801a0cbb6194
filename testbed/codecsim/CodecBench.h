// One simulated codec connected for a test: the fake system table, the simulated port with the
// codec's first interface, and the device the connector built on it (released when the bench
// goes, before the port).
#pragma once

#include "firmware/hid/QvAudioHidDevConnector.h"
#include "testbed/codecsim/FakeHidSystem.h"
#include "testbed/codecsim/SimHidPort.h"

#include <memory>

namespace codecsim {

// The start of HID string 41 that codecs of a type show.
const wchar_t* SignatureOf(int type);

class CodecBench {
public:
    // A codec of the type with a valid EEPROM of the size code (0xFF: blank) and one interface.
    explicit CodecBench(int type, BYTE sizeCode = 9);
    // A codec the test made (a Kesh, say), behind one interface with its type's string 41.
    explicit CodecBench(const std::shared_ptr<SimCodec>& made);
    ~CodecBench();
    CodecBench(const CodecBench&) = delete;
    CodecBench& operator=(const CodecBench&) = delete;

    // Connects (type any); the device stays the bench's.
    IQvAudioHidDev* Connect(QvAudioHidDevStatus* status = nullptr);
    // Gives back every reference the connection made.
    void Release();

    FakeHidSystem system;
    SimHidPort port;
    std::shared_ptr<SimCodec> codec;
    QvAudioHidDevConnector connector;
    IQvAudioHidDev* device = nullptr;
};

} // namespace codecsim
