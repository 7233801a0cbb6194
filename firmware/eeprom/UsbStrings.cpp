// USB string descriptors and plain texts in the EEPROM, and the HID strings of the device. Every
// length a device gives is bounded by the caller's buffer and the EEPROM's size.
#include "firmware/core/HidLibTrace.h"
#include "firmware/core/QvAudioHidDevice.h"
#include "firmware/eeprom/EepromLayout.h"

#include <string.h>
#include <vector>
#include <wchar.h>

// Reads and writes USB string descriptors and zero-terminated texts in the EEPROM, and fetches the
// strings the device reports over HID. A string is reached in two steps: a two-byte pointer, low
// byte first, gives the address, and the descriptor there starts with its length and type. Reads
// from the EEPROM need a known m_eepromSize and check each address against it before the access.
// The HID getters all go through ReadHidString, which uses the first open channel and not the
// EEPROM.
QvAudioHidDevStatus QvAudioHidDevice::UsbStringGetPointer(DWORD address, DWORD* pointer)
{
    HID_TRACE_SCOPE("QvAudioHidDevice::UsbStringGetPointer");
    if (!pointer)
        return QVS_NULL_POINTER;
    BYTE bytes[2] = {};
    QvAudioHidDevStatus status = EepromRead(address, 2, bytes, 2, nullptr);
    *pointer = status == QVS_OK ? (DWORD)(bytes[0] | (bytes[1] << 8)) : 0;
    return status;
}

QvAudioHidDevStatus QvAudioHidDevice::UsbStringRead(DWORD address, wchar_t* buffer, DWORD count)
{
    HID_TRACE_SCOPE("QvAudioHidDevice::UsbStringRead");
    if (!buffer)
        return QVS_NULL_BUFFER;
    if (count < 2)
        return QVS_ZERO_BUFFER_SIZE;
    if (address == 0)
        return QVS_INVALID_MEMORY_ADDRESS;
    if (m_eepromSize == -1)
        return QVS_EEPROM_SIZE_UNKNOWN;
    // The two head bytes must lie inside the EEPROM before they are read. The 64-bit sum keeps a
    // large address from wrapping round to a small one.
    if ((LONGLONG)address + 2 > m_eepromSize)
        return QVS_INVALID_MEMORY_ADDRESS;
    BYTE head[2] = {};
    QvAudioHidDevStatus status = EepromRead(address, 2, head, 2, nullptr);
    if (status != QVS_OK)
        return status;
    const DWORD length = head[0];
    if (head[1] != USB_STRING_DESCRIPTOR)
        return QVS_INVALID_STRING_DESCRIPTOR;
    // The length includes the head and two bytes per character, so an odd value or one below 2
    // cannot describe whole characters.
    if (length < 2 || (length & 1))
        return QVS_INVALID_STRING_LENGTH;
    if ((LONGLONG)address + length > m_eepromSize)
        return QVS_INVALID_MEMORY_ADDRESS;
    const DWORD chars = (length - 2) / 2;
    // The buffer must have room for the text and two more characters. If it does not, its first
    // element receives the raw head: a 12-character string gives 0x031A, whose low byte, 26, tells
    // the caller the length.
    if (count < chars + 2) {
        buffer[0] = (wchar_t)(head[0] | (head[1] << 8));
        return QVS_BUFFER_TOO_SMALL;
    }
    if (chars > 0) {
        // The largest even length a byte can hold is 254, so at most 252 bytes of text arrive
        // here.
        BYTE bytes[256];
        if ((status = EepromRead(address + 2, length - 2, bytes, sizeof(bytes), nullptr)) != QVS_OK)
            return status;
        for (DWORD i = 0; i < chars; ++i)
            buffer[i] = (wchar_t)(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    }
    buffer[chars] = 0;
    return QVS_OK;
}

QvAudioHidDevStatus QvAudioHidDevice::UsbStringReadByIndex(DWORD pointerAddress, wchar_t* buffer, DWORD count)
{
    HID_TRACE_SCOPE("QvAudioHidDevice::UsbStringReadByIndex");
    DWORD pointer = 0;
    QvAudioHidDevStatus status = UsbStringGetPointer(pointerAddress, &pointer);
    // A pointer of 0 is refused by UsbStringRead as an invalid address.
    return status != QVS_OK ? status : UsbStringRead(pointer, buffer, count);
}

QvAudioHidDevStatus QvAudioHidDevice::UsbStringWrite(DWORD pointerAddress, DWORD stringAddress, const wchar_t* text)
{
    HID_TRACE_SCOPE("QvAudioHidDevice::UsbStringWrite");
    if (pointerAddress == 0)
        return QVS_INVALID_MEMORY_ADDRESS;
    if (!text)
        return QVS_NULL_BUFFER;
    const size_t chars = wcslen(text);
    // The descriptor's length is one byte.
    if (chars * 2 + 2 > 0xFE)
        return QVS_INVALID_STRING_LENGTH;
    // At most 126 characters get here: 126 * 2 + 2 = 254, while 127 would need 256.
    const DWORD length = (DWORD)chars * 2 + 2;
    if (m_eepromSize != -1 && ((LONGLONG)stringAddress + length > m_eepromSize ||
                               (LONGLONG)pointerAddress + 2 > m_eepromSize || stringAddress > 0xFFFF))
        return QVS_INVALID_MEMORY_ADDRESS;
    BYTE bytes[256];
    bytes[0] = (BYTE)length;
    bytes[1] = USB_STRING_DESCRIPTOR;
    for (size_t i = 0; i < chars; ++i) {
        bytes[2 + 2 * i] = (BYTE)(text[i] & 0xFF);
        bytes[3 + 2 * i] = (BYTE)(text[i] >> 8);
    }
    // The string goes in before its pointer, so if this write fails the pointer still names the
    // old place.
    QvAudioHidDevStatus status = EepromWrite(stringAddress, length, bytes, length, nullptr);
    if (status != QVS_OK)
        return status;
    BYTE pointer[2] = {(BYTE)(stringAddress & 0xFF), (BYTE)(stringAddress >> 8)};
    return EepromWrite(pointerAddress, 2, pointer, 2, nullptr);
}

QvAudioHidDevStatus QvAudioHidDevice::EepromReadText(DWORD address, char* buffer, DWORD size)
{
    HID_TRACE_SCOPE("QvAudioHidDevice::EepromReadText");
    if (!buffer)
        return QVS_NULL_BUFFER;
    if (size == 0)
        return QVS_ZERO_BUFFER_SIZE;
    if (m_eepromSize == -1)
        return QVS_EEPROM_SIZE_UNKNOWN;
    buffer[0] = 0;
    // These pointer values count as "no text": the caller gets an empty string and success.
    if (address == 0 || address == 0xFF || address == 0xFFFF)
        return QVS_OK;
    // The last element is kept for the terminator, so a text longer than the buffer is cut and
    // still returns QVS_OK. With size 1 nothing is read.
    for (DWORD i = 0; i + 1 < size; ++i) {
        if ((LONGLONG)address + i >= m_eepromSize) {
            buffer[i] = 0;
            return QVS_INVALID_MEMORY_ADDRESS;
        }
        BYTE c = 0;
        QvAudioHidDevStatus status = EepromRead(address + i, 1, &c, 1, nullptr);
        // A failed read ends the text at this point; the characters already fetched stay in the
        // buffer.
        if (status != QVS_OK) {
            buffer[i] = 0;
            return status;
        }
        buffer[i] = (char)c;
        // Terminating after each character keeps the buffer a valid string however the loop ends.
        buffer[i + 1] = 0;
        if (c == 0)
            break;
    }
    return QVS_OK;
}

QvAudioHidDevStatus QvAudioHidDevice::ReadHidString(HidStringKind kind, ULONG index, wchar_t* buffer, DWORD count)
{
    HID_TRACE_SCOPE("QvAudioHidDevice::ReadHidString");
    if (!buffer)
        return QVS_NULL_BUFFER;
    if (count == 0)
        return QVS_ZERO_BUFFER_SIZE;
    if (m_channelCount == 0)
        return QVS_SYSTEM_ERROR;
    // The extra element stays outside the size given to the port, leaving room for a terminator
    // after a full-length answer.
    wchar_t text[QV_HID_STRING_CHARS + 1] = {};
    if (!m_port->String(m_channels[0].hDevice, kind, index, text, QV_HID_STRING_CHARS * sizeof(wchar_t)))
        return QVS_SYSTEM_ERROR;
    text[QV_HID_STRING_CHARS] = 0;
    // 0x0409 is the USB language id for US English, as found in the language list of string
    // descriptor 0. A serial that starts with it is reported as empty.
    if (kind == HID_STRING_SERIAL && text[0] == 0x0409)
        text[0] = 0;
    DWORD chars = (DWORD)wcslen(text);
    // A longer string is cut to fit, without an error: count 5 gives four characters and the
    // terminator.
    if (chars > count - 1)
        chars = count - 1;
    memcpy(buffer, text, chars * sizeof(wchar_t));
    buffer[chars] = 0;
    return QVS_OK;
}

QvAudioHidDevStatus QvAudioHidDevice::DeviceGetManufacturerString(wchar_t* buffer, DWORD count)
{
    return ReadHidString(HID_STRING_MANUFACTURER, 0, buffer, count);
}

QvAudioHidDevStatus QvAudioHidDevice::DeviceGetProductString(wchar_t* buffer, DWORD count)
{
    return ReadHidString(HID_STRING_PRODUCT, 0, buffer, count);
}

QvAudioHidDevStatus QvAudioHidDevice::DeviceGetSerialNumberString(wchar_t* buffer, DWORD count)
{
    return ReadHidString(HID_STRING_SERIAL, 0, buffer, count);
}

QvAudioHidDevStatus QvAudioHidDevice::DeviceGetIndexedString(DWORD index, wchar_t* buffer, DWORD count)
{
    return ReadHidString(HID_STRING_INDEXED, index, buffer, count);
}
