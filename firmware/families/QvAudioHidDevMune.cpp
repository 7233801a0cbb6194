// The Mune codec: a second serial-number string at the address EEPROM 200 holds, the customer
// report of Kormat devices, and the copy of its USB strings an update puts back in place.
#include "firmware/families/FamilyRegisters.h"
#include "firmware/families/QvAudioHidDevFamilies.h"

#include "firmware/core/HidLibTrace.h"

#include <string.h>

namespace {

// Follows 16-bit pointers held in the EEPROM to USB strings, and falls back to the base class for
// manufacturer and product when a pointer is unset. Around an update, BeforeProgramming keeps the
// second serial string in a member and AfterProgramming hands it to UsbStringsRelocate, so both
// must run in that order on one object. The device text taken at construction decides whether the
// customer report may be sent.
const DWORD MUNE_BASE_NUMBER = 93696;
const BYTE CUSTOMER_REPORT_ID = 16;
const WORD UNSET_POINTER = 0xFFFF;
// The relocated strings: manufacturer and product descriptors, and the version shown for them.
const DWORD EE_MANUFACTURER_COPY = 196;
const DWORD EE_PRODUCT_COPY = 198;
const DWORD EE_VERSION_COPY = 192;

// Both 0 and 0xFFFF count as no pointer. EepromWord gives 0 when a read fails, so such a failure
// looks unset too and the string getters take their fallback.
bool IsSet(WORD pointer)
{
    return pointer != 0 && pointer != UNSET_POINTER;
}

} // namespace

QvAudioHidDevMune::QvAudioHidDevMune(LONG deviceType, DWORD, const QvAudioHidDevInfo* info)
{
    HID_TRACE_SCOPE("QvAudioHidDevMune::QvAudioHidDevMune");
    if (Attach(deviceType, info) != QVS_OK)
        return;
    ConfigureLaterChip(TRUE);
    // Taken once here so that SendCustomerReport can compare it without asking the device again.
    DeviceGetDeviceString(m_deviceText, sizeof(m_deviceText));
}

BOOL QvAudioHidDevMune::TakesFileType(DWORD fileType)
{
    return fileType == QV_FILE_MUNE;
}

QvAudioHidDevStatus QvAudioHidDevMune::DeviceGetChipNumber(DWORD* number)
{
    HID_TRACE_SCOPE("QvAudioHidDevMune::DeviceGetChipNumber");
    if (!number)
        return QVS_NULL_POINTER;
    *number = MUNE_BASE_NUMBER + ChipRevision(0);
    return QVS_OK;
}

WORD QvAudioHidDevMune::EepromWord(DWORD address)
{
    BYTE bytes[2] = {};
    if (EepromRead(address, 2, bytes, 2, nullptr) != QVS_OK)
        return 0;
    // The low byte comes first: bytes 34 12 give 0x1234.
    return (WORD)(bytes[0] | (bytes[1] << 8));
}

QvAudioHidDevStatus QvAudioHidDevMune::DeviceGetInfoByIndex(DWORD index, QvAudioHidDevInfo* info)
{
    HID_TRACE_SCOPE("QvAudioHidDevMune::DeviceGetInfoByIndex");
    QvAudioHidDevStatus status = QvAudioHidDevice::DeviceGetInfoByIndex(index, info);
    // A set product pointer is the sign that relocated strings are in use; without it the base
    // class's version number stands.
    if (status != QVS_OK || !IsSet(EepromWord(EE_PRODUCT_COPY)))
        return status;
    const WORD version = EepromWord(EE_VERSION_COPY);
    if (version != UNSET_POINTER)
        info->versionNumber = version;
    return status;
}

QvAudioHidDevStatus QvAudioHidDevMune::DeviceGetManufacturerString(wchar_t* buffer, DWORD count)
{
    HID_TRACE_SCOPE("QvAudioHidDevMune::DeviceGetManufacturerString");
    const WORD pointer = EepromWord(EE_MANUFACTURER_COPY);
    return IsSet(pointer) ? UsbStringRead(pointer, buffer, count)
                          : QvAudioHidDevice::DeviceGetManufacturerString(buffer, count);
}

QvAudioHidDevStatus QvAudioHidDevMune::DeviceGetProductString(wchar_t* buffer, DWORD count)
{
    HID_TRACE_SCOPE("QvAudioHidDevMune::DeviceGetProductString");
    const WORD pointer = EepromWord(EE_PRODUCT_COPY);
    return IsSet(pointer) ? UsbStringRead(pointer, buffer, count)
                          : QvAudioHidDevice::DeviceGetProductString(buffer, count);
}

QvAudioHidDevStatus QvAudioHidDevMune::SerialNumberGetTemplate(wchar_t* buffer, DWORD count)
{
    HID_TRACE_SCOPE("QvAudioHidDevMune::SerialNumberGetTemplate");
    BYTE pointer[2] = {};
    // Read directly rather than through EepromWord, so that a failed read returns its own status
    // and is not mistaken for a missing template.
    QvAudioHidDevStatus status = EepromRead(EE_MUNE_SECOND_SERIAL, 2, pointer, 2, nullptr);
    if (status != QVS_OK)
        return status;
    const WORD address = (WORD)(pointer[0] | (pointer[1] << 8));
    if (!IsSet(address))
        return QVS_SERIAL_NO_TEMPLATE;
    return UsbStringRead(address, buffer, count);
}

// On this chip the serial number and its template are the same string.
QvAudioHidDevStatus QvAudioHidDevMune::SerialNumberRead(wchar_t* buffer, DWORD count)
{
    return SerialNumberGetTemplate(buffer, count);
}

QvAudioHidDevStatus QvAudioHidDevMune::SendCustomerReport(DWORD flag)
{
    HID_TRACE_SCOPE("QvAudioHidDevMune::SendCustomerReport");
    // Only the leading characters are compared, so the device text may go on after them.
    if (strncmp(m_deviceText, QV_KORMAT_TEXT, strlen(QV_KORMAT_TEXT)) != 0)
        return QVS_INVALID_OPERATION;
    const DWORD length = m_channelCount ? m_channels[0].outputLength : 0;
    // Two bytes are filled below and the buffer holds QV_MAX_REPORT_BYTES. A device without
    // channels gets length 0 and is refused here as well.
    if (length < 2 || length > QV_MAX_REPORT_BYTES)
        return QVS_INVALID_CONFIGURATION;
    QvAudioHidDevStatus status = LockDevice();
    if (status != QVS_OK)
        return status;
    BYTE report[QV_MAX_REPORT_BYTES] = {};
    report[0] = CUSTOMER_REPORT_ID;
    // The flag is sent inverted: 1 goes out as 0, and 0 or 2 goes out as 1.
    report[1] = flag != 1 ? 1 : 0;
    DWORD written = 0;
    status = WriteReportOn(0, report, length, &written, 0);
    // The lock is released even when the write failed; the write's error then takes precedence
    // over the unlock's.
    QvAudioHidDevStatus unlocked = UnlockDevice();
    return status != QVS_OK ? status : unlocked;
}

// The second serial string is kept before programming and put back after it.
QvAudioHidDevStatus QvAudioHidDevMune::BeforeProgramming()
{
    // Any failure just means there is no string to put back, so programming still goes ahead.
    m_serialSaved = SerialNumberGetTemplate(m_savedSerial, QV_SERIAL_MAX_CHARS + 1) == QVS_OK;
    if (!m_serialSaved)
        HidLibTrace(HIDTRACE_S37, "No second serial string to keep");
    return QVS_OK;
}

QvAudioHidDevStatus QvAudioHidDevMune::AfterProgramming()
{
    // A null pointer with length 0 stands for no saved serial.
    return UsbStringsRelocate(m_serialSaved ? m_savedSerial : nullptr, m_serialSaved ? wcslen(m_savedSerial) : 0);
}
