// The serial number (a USB string descriptor whose address the header holds) and the test mark.
// A text that does not fit its template is refused before any byte is written, on every family.
#include "firmware/core/HidLibTrace.h"
#include "firmware/core/QvAudioHidDevice.h"
#include "firmware/eeprom/EepromLayout.h"

#include <string.h>
#include <wchar.h>

namespace {


// Reads and programs the serial number through the 16-bit descriptor address in the EEPROM header,
// and reads and writes the test mark. The read paths rely on the cached m_header and stop if it
// shows no serial layout; programming may take its layout from a header the caller passes.
// Programming first checks the text against the descriptor already stored, then clears the serial
// bit in the application status, writes the text and sets the bit again as its last step.
bool SerialLayout(const BYTE* header)
{
    return (header[HDR_LAYOUT_SIGNATURE] == 's' || header[HDR_LAYOUT_SIGNATURE] == 'S') &&
           header[HDR_LAYOUT_VERSION] != 0;
}

// The address is stored low byte first: bytes 0x42 0x00 give 0x0042. The callers treat 0 as no
// serial string.
DWORD SerialAddress(const BYTE* header)
{
    return header[HDR_SERIAL_ADDRESS] | (header[HDR_SERIAL_ADDRESS + 1] << 8);
}

} // namespace

QvAudioHidDevStatus QvAudioHidDevice::SerialNumberRead(wchar_t* buffer, DWORD count)
{
    HID_TRACE_SCOPE("QvAudioHidDevice::SerialNumberRead");
    if (m_eepromSize == -1 || !SerialLayout(m_header))
        return QVS_SERIAL_NOT_SUPPORTED;
    DWORD address = SerialAddress(m_header);
    if (address == 0)
        return QVS_SERIAL_NOT_PROGRAMMED;
    return UsbStringRead(address, buffer, count);
}

QvAudioHidDevStatus QvAudioHidDevice::SerialNumberIsProgrammed(wchar_t* buffer, DWORD count)
{
    HID_TRACE_SCOPE("QvAudioHidDevice::SerialNumberIsProgrammed");
    // The result is 1 or 0 here, not a status code, so any read failure ends up as 0. The buffer
    // receives the text as well.
    return SerialNumberRead(buffer, count) == QVS_OK ? 1 : 0;
}

QvAudioHidDevStatus QvAudioHidDevice::SerialNumberProgram(const wchar_t* text, DWORD byteCount, const BYTE* header)
{
    HID_TRACE_SCOPE("QvAudioHidDevice::SerialNumberProgram");
    // byteCount is in bytes, so 24 allows 12 characters; a terminator before that ends the text
    // earlier. A null text counts as empty and is refused below.
    const DWORD chars = text ? (DWORD)wcsnlen(text, byteCount / sizeof(wchar_t)) : 0;
    if (chars < 1 || chars > QV_SERIAL_MAX_CHARS)
        return QVS_SERIAL_INVALID;
    // Everything let through fits in one byte, which the narrowing copy into bytes further down
    // depends on.
    for (DWORD i = 0; i < chars; ++i)
        if (text[i] < 0x20 || text[i] > 0x7F || text[i] == L',')
            return QVS_SERIAL_INVALID;
    if (m_registers[QV_REG_EEPROM_DETECTED] != 1 || m_registers[QV_REG_EEPROM_VALID] != 1)
        return QVS_EEPROM_NOT_DETECTED;
    const BYTE* layout = header;
    // A caller's header takes the place of the cached one, which counts as usable only once the
    // EEPROM size is known.
    if (!layout) {
        if (m_eepromSize == -1)
            return QVS_SERIAL_NOT_SUPPORTED;
        layout = m_header;
    }
    if (!SerialLayout(layout))
        return QVS_SERIAL_NOT_SUPPORTED;
    const DWORD address = SerialAddress(layout);
    if (address == 0)
        return QVS_SERIAL_NO_TEMPLATE;

    // The template: the descriptor already at the address. Its length must stay inside the EEPROM.
    BYTE length = 0;
    QvAudioHidDevStatus status = EepromRead(address, 1, &length, 1, nullptr);
    if (status != QVS_OK)
        return status;
    if (length < 2 || (m_eepromSize != -1 && (LONGLONG)address + length > m_eepromSize))
        return QVS_INVALID_STRING_LENGTH;
    // The length byte counts the two head bytes and two bytes per character: 26 leaves room for
    // (26 - 2) / 2 = 12 characters.
    const DWORD templateChars = (length - 2u) / 2;
    // On the other device types the text must fill the template exactly.
    const bool acceptsShorter = m_deviceType == QV_TYPE_PROW || m_deviceType == QV_TYPE_MUNE;
    if (chars > templateChars)
        return QVS_SERIAL_TOO_LONG;
    if (chars < templateChars && !acceptsShorter)
        return QVS_SERIAL_TOO_SHORT;

    // Mune: the second serial string must hold the text too, checked before anything is written.
    DWORD secondAddress = 0;
    BOOL relocate = FALSE;
    if (m_deviceType == QV_TYPE_MUNE) {
        if ((status = UsbStringGetPointer(EE_MUNE_SECOND_SERIAL, &secondAddress)) != QVS_OK)
            return status;
        // Either value means there is no second string yet, so there is no length to check;
        // UsbStringsRelocate runs later instead.
        relocate = secondAddress == 0 || secondAddress == 0xFFFF;
        if (!relocate && !header) {
            BYTE secondLength = 0;
            if ((status = EepromRead(secondAddress, 1, &secondLength, 1, nullptr)) != QVS_OK)
                return status;
            if (secondLength < 2 || (m_eepromSize != -1 && (LONGLONG)secondAddress + secondLength > m_eepromSize))
                return QVS_INVALID_STRING_LENGTH;
            if (chars > (secondLength - 2u) / 2)
                return QVS_SERIAL_TOO_LONG;
        }
    }

    BYTE appStatus = 0;
    if ((status = EepromRead(EE_APPLICATION_STATUS, 1, &appStatus, 1, nullptr)) != QVS_OK)
        return status;
    // The bit goes off before the text changes, so a write that fails midway does not leave a
    // partial serial marked as programmed.
    if (appStatus & APP_STATUS_SERIAL) {
        BYTE cleared = appStatus & ~APP_STATUS_SERIAL;
        if ((status = EepromWrite(EE_APPLICATION_STATUS, 1, &cleared, 1, nullptr)) != QVS_OK)
            return status;
    }
    BYTE bytes[2 * QV_SERIAL_MAX_CHARS + 2] = {};
    if (templateChars > 0 &&
        (status = EepromWrite(address + 2, templateChars * 2, bytes, templateChars * 2, nullptr)) != QVS_OK)
        return status;
    // Only the low bytes are set; the high bytes stay zero from the initialisation, which gives
    // UTF-16 in little-endian order.
    for (DWORD i = 0; i < chars; ++i)
        bytes[2 * i] = (BYTE)text[i];
    if ((status = EepromWrite(address + 2, chars * 2, bytes, chars * 2, nullptr)) != QVS_OK)
        return status;
    if (m_deviceType == QV_TYPE_MUNE) {
        // Relocation must follow the write above, because it copies the string block as it stands
        // at that moment. The null argument means there is no saved serial to put back.
        if (relocate)
            status = UsbStringsRelocate(nullptr, 0);
        else if (!header)
            status = EepromWrite(secondAddress + 2, chars * 2, bytes, chars * 2, nullptr);
        if (status != QVS_OK)
            return status;
    }

    // Keeps the cached header in step, so a following SerialNumberRead uses this address even if
    // the layout came from the caller.
    m_header[HDR_SERIAL_ADDRESS] = (BYTE)(address & 0xFF);
    m_header[HDR_SERIAL_ADDRESS + 1] = (BYTE)(address >> 8);
    appStatus |= APP_STATUS_SERIAL;
    m_header[HDR_APPLICATION_STATUS] = appStatus;
    return EepromWrite(EE_APPLICATION_STATUS, 1, &appStatus, 1, nullptr);
}

QvAudioHidDevStatus QvAudioHidDevice::SerialNumberProgramAndCheck(const wchar_t* text, DWORD count)
{
    HID_TRACE_SCOPE("QvAudioHidDevice::SerialNumberProgramAndCheck");
    QvAudioHidDevStatus status = SerialNumberProgram(text, count, nullptr);
    // A failed programming returns its status; past this point the result is 1 for a match and 0
    // for a mismatch or a failed read.
    if (status != QVS_OK)
        return status;
    wchar_t back[QV_SERIAL_MAX_CHARS + 2] = {};
    if (SerialNumberRead(back, QV_SERIAL_MAX_CHARS + 2) != QVS_OK)
        return 0;
    // The length test catches what the bounded compare cannot: with count 4 and text "AB", a
    // stored "ABC" matches in two characters but has length 3.
    return wcsncmp(back, text, count / sizeof(wchar_t)) == 0 && wcslen(back) == wcsnlen(text, count / sizeof(wchar_t))
               ? 1
               : 0;
}

QvAudioHidDevStatus QvAudioHidDevice::TestMarkRead(BYTE* buffer, DWORD count)
{
    HID_TRACE_SCOPE("QvAudioHidDevice::TestMarkRead");
    if (m_eepromSize == -1 || !SerialLayout(m_header))
        return QVS_SERIAL_NOT_SUPPORTED;
    // The mark has its own fixed place; the serial address is only a condition here and is not
    // used for the read.
    if (SerialAddress(m_header) == 0)
        return QVS_SERIAL_NOT_PROGRAMMED;
    return EepromRead(EE_TEST_MARK, count, buffer, count, nullptr);
}

QvAudioHidDevStatus QvAudioHidDevice::TestMarkWrite(const BYTE* buffer, DWORD count)
{
    HID_TRACE_SCOPE("QvAudioHidDevice::TestMarkWrite");
    if (m_registers[QV_REG_EEPROM_DETECTED] != 1 || m_registers[QV_REG_EEPROM_VALID] != 1)
        return QVS_EEPROM_NOT_DETECTED;
    return EepromWrite(EE_TEST_MARK, count, buffer, count, nullptr);
}
