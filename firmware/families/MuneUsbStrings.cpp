// The Mune's relocated USB strings: the string pointers at 52, 54 and 56 get their places (from
// the copy's pointers, or the defaults), the kept serial goes back, and the block from 48 to the
// end of the product string is copied to 192 with pointers at 196, 198 and 200 to the copy.
#include "firmware/families/QvAudioHidDevFamilies.h"

#include "firmware/core/HidLibTrace.h"

#include <vector>

namespace {

const DWORD EE_POINTERS[3] = {52, 54, 56};              // manufacturer, product, serial
const DWORD EE_COPY_POINTERS[3] = {196, 198, 200};
const WORD DEFAULT_PLACES[3] = {100, 122, 66};
const DWORD EE_BLOCK = 48;
const DWORD EE_COPY = 192;
const WORD COPY_OFFSET = EE_COPY - EE_BLOCK;            // 144
const DWORD POINTER_PRODUCT = 1;
const DWORD POINTER_SERIAL = 2;

bool Unset(WORD value)
{
    return value == 0 || value == 0xFF || value == 0xFFFF;
}

} // namespace

QvAudioHidDevStatus QvAudioHidDevMune::UsbStringsRelocate(const wchar_t* savedSerial, DWORD)
{
    HID_TRACE_SCOPE("QvAudioHidDevMune::UsbStringsRelocate");
    const LONGLONG size = EepromGetSize();
    if (size <= (LONGLONG)EE_COPY)
        return QVS_INVALID_MEMORY_ADDRESS;
    BYTE bytes[EE_COPY_POINTERS[2] + 2] = {};
    QvAudioHidDevStatus status = EepromRead(0, sizeof(bytes), bytes, sizeof(bytes), nullptr);
    if (status != QVS_OK)
        return status;
    WORD places[3];
    bool rewrite[3];
    for (int i = 0; i < 3; ++i) {
        places[i] = (WORD)(bytes[EE_POINTERS[i]] | (bytes[EE_POINTERS[i] + 1] << 8));
        rewrite[i] = Unset(places[i]);
        if (rewrite[i]) {
            const WORD copy = (WORD)(bytes[EE_COPY_POINTERS[i]] | (bytes[EE_COPY_POINTERS[i] + 1] << 8));
            places[i] = !Unset(copy) && copy > COPY_OFFSET ? (WORD)(copy - COPY_OFFSET) : DEFAULT_PLACES[i];
        }
    }

    // The block ends with the product string: its place and its descriptor length.
    BYTE productLength = 0;
    const DWORD productAt = places[POINTER_PRODUCT] & 0xFF;
    if ((LONGLONG)productAt >= size || (status = EepromRead(productAt, 1, &productLength, 1, nullptr)) != QVS_OK)
        return status != QVS_OK ? status : QVS_INVALID_MEMORY_ADDRESS;
    const LONGLONG length = (LONGLONG)productAt + productLength - EE_BLOCK;
    if (length <= 0 || EE_COPY + length > size) {
        HidTraceValue(HIDTRACE_WARN, "USB strings block cannot be relocated, length", (LONG)length);
        return QVS_INVALID_MEMORY_ADDRESS;
    }

    for (int i = 0; i < 3 && status == QVS_OK; ++i) {
        if (!rewrite[i])
            continue;
        const BYTE value[2] = {(BYTE)places[i], (BYTE)(places[i] >> 8)};
        status = EepromWrite(EE_POINTERS[i], 2, value, 2, nullptr);
    }
    if (status == QVS_OK && savedSerial)
        status = UsbStringWrite(EE_POINTERS[POINTER_SERIAL], places[POINTER_SERIAL], savedSerial);
    if (status != QVS_OK)
        return status;

    std::vector<BYTE> block((size_t)length);
    if ((status = EepromRead(EE_BLOCK, (DWORD)length, block.data(), (DWORD)length, nullptr)) != QVS_OK ||
        (status = EepromWrite(EE_COPY, (DWORD)length, block.data(), (DWORD)length, nullptr)) != QVS_OK)
        return status;
    for (int i = 0; i < 3 && status == QVS_OK; ++i) {
        const WORD copy = (WORD)(places[i] + COPY_OFFSET);
        const BYTE value[2] = {(BYTE)copy, (BYTE)(copy >> 8)};
        status = EepromWrite(EE_COPY_POINTERS[i], 2, value, 2, nullptr);
    }
    return status;
}
