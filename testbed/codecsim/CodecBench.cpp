// A connected simulated codec for tests.
#include "testbed/codecsim/CodecBench.h"

namespace codecsim {

// Registers a simulated codec with a port under the signature of its type and connects to it as a
// device. The bench keeps one connection, which Connect replaces and the destructor ends.
const wchar_t* SignatureOf(int type)
{
    static const wchar_t* const signatures[9] = {L"QOX_V033 sim", L"PLIM_sim", L"QOXK_sim", L"YARB_sim",
                                                 L"BOLTARE_sim", L"PEVRIN_sim", L"GOSLIND_V03 sim",
                                                 L"GOSLIND_sim", L"BRIX sim"};
    return type >= 0 && type < 9 ? signatures[type] : L"";
}

CodecBench::CodecBench(int type, BYTE sizeCode) : codec(std::make_shared<SimCodec>(type))
{
    // 0xFF leaves the EEPROM as SimCodec made it.
    if (sizeCode != 0xFF)
        codec->ValidEeprom(sizeCode);
    port.AddCodecInterface(codec, SignatureOf(type));
}

CodecBench::CodecBench(const std::shared_ptr<SimCodec>& made) : codec(made)
{
    port.AddCodecInterface(codec, SignatureOf(codec->Type()));
}

CodecBench::~CodecBench()
{
    Release();
}

IQvAudioHidDev* CodecBench::Connect(QvAudioHidDevStatus* status)
{
    // Ends an earlier connection first, since device holds only one.
    Release();
    device = connector.Connect(QV_TYPE_ANY, 0, 0, status);
    return device;
}

void CodecBench::Release()
{
    if (device) {
        device->Release();
        device->Release();
        // Null marks that nothing is held, so a repeated Release does nothing.
        device = nullptr;
    }
}

} // namespace codecsim
