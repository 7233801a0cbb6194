// The Velm codec and the configuration, reset, write mode and chip rules its branch shares.
#include "firmware/families/FamilyRegisters.h"
#include "firmware/families/QvAudioHidDevFamilies.h"

#include "firmware/core/HidLibTrace.h"
#include "firmware/core/HidSystem.h"
#include "firmware/transport/MemoryMap.h"

#include <stdio.h>
#include <string.h>

namespace {

// Configures a Velm in stages: attach, optionally take on the Tarn report shapes, then read the
// variant, configure, choose EEPROM delays and settle the EEPROM size. The order matters because
// later stages adjust the map rows and read the header that earlier ones leave behind. Reset and
// chip code later consult the RAM variant entry stored on the way. Derived families use the
// default constructor and so skip these stages, but they share ChipRevision, WidenEepromPayload
// and the write mode step.
const DWORD CHIP_VARIANT_REGISTER = 1208;     // below 3: the RAM variant
const BYTE FIRST_ROM_VARIANT = 3;
const DWORD RESET_REGISTER = 0x400;
const BYTE RESET_COMMAND = 0x40;
const BYTE RESET_COMMAND_RAM = 0x42;
const DWORD WRITE_MODE_SETTLE_MS = 10;
const DWORD VELM_BASE_NUMBER = 73200;

// The delays of an EEPROM whose chip cannot say how fast it is.
const DWORD SLOW_WRITE_DELAY_MS = 20;
const DWORD SLOW_READ_DELAY_MS = 6;
const DWORD PATCH_9_WRITE_DELAY_MS = 14;
const BYTE MIN_FAST_LAYOUT_VERSION = 3;
const BYTE LAYOUT_SIGNATURE_UPPER = 'S';

const LONGLONG EEPROM_64K = 0x10000;
const LONGLONG EEPROM_128K = 0x20000;
const DWORD SIZE_PROBE_BYTES = 32;

} // namespace

QvAudioHidDevVelm::QvAudioHidDevVelm(LONG deviceType, DWORD channelFlags, const QvAudioHidDevInfo* info)
{
    HID_TRACE_SCOPE("QvAudioHidDevVelm::QvAudioHidDevVelm");
    if (Attach(deviceType, info) != QVS_OK)
        return;
    // Done before ConfigureVelm, so that its register and EEPROM access already runs with the
    // short reports.
    if (channelFlags & QV_CHANNEL_FLAG_FORCED_TYPE)
        TakeTarnReportShapes();
    m_i2cFlag80 = FALSE;
    m_i2cFlag40 = FALSE;
    ConfigureVelm();
}

// A Velm that shows itself as a Tarn sends the Tarn's short reports: their lengths and flags, and
// in each row the Tarn's end limit, data bytes per report and data offsets. The rest stays the
// Velm's own: report ids, address ranges, access (the EEPROM written as well as read) and command
// bits. Its OTP row goes: a Tarn report has no room for it.
void QvAudioHidDevVelm::TakeTarnReportShapes()
{
    HidLibTrace(HIDTRACE_CON, "QVVelm with QVTarn report shapes");
    const QvHidDeviceSignature& tarn = QV_SIGNATURES[QV_TYPE_TARN];
    for (DWORD type = 0; type < QV_MEMORY_TYPES; ++type) {
        QvMemoryMapRow& row = m_memoryMap[type];
        const QvMemoryMapRow& shape = tarn.memoryMap[type];
        row.endLimit = shape.endLimit;
        row.further = shape.further;
        row.maxData = shape.maxData;
        row.outputDataOffset = shape.outputDataOffset;
        row.inputDataOffset = shape.inputDataOffset;
    }
    m_memoryMap[QV_MEMORY_EEPROM].access |= QV_ACCESS_READ | QV_ACCESS_WRITE;
    // Zeroing the row also wipes its type, so the type is put back to keep the row identifiable.
    memset(&m_memoryMap[QV_MEMORY_OTP], 0, sizeof(m_memoryMap[QV_MEMORY_OTP]));
    m_memoryMap[QV_MEMORY_OTP].memoryType = QV_MEMORY_OTP;
    // The flags replace the Velm's own instead of being added to them.
    m_signature.protocolFlags = tarn.protocolFlags | QV_PROTOCOL_FORCED_TYPE;
    m_channels[0].inputLength = tarn.inputLength;
    m_channels[0].outputLength = tarn.outputLength;
}

void QvAudioHidDevVelm::ConfigureVelm()
{
    QvMemoryMapRow& eeprom = m_memoryMap[QV_MEMORY_EEPROM];
    BOOL slow = FALSE;
    BYTE variant = 0;
    // An unreadable variant leaves the RAM entry unset here, so this step only adds the slow
    // delays.
    if (RegisterReadByte(CHIP_VARIANT_REGISTER, &variant) != QVS_OK) {
        slow = TRUE;
    } else if (variant < FIRST_ROM_VARIANT) {
        HidLibTrace(HIDTRACE_CON, "QVVelm RAM variant");
        // This entry later selects the reset command and the chip code text, skips the patch 9
        // delay and settles the size question without a probe.
        m_registers[QV_REG_RAM_VARIANT] = 1;
        m_registers[13] = -1;
        m_registers[QV_REG_EEPROM_SIZE_CODE] = -1;
        m_registers[QV_REG_PATCH_STATE] = -1;
    }
    // Fast delays need a successful configuration, a capital S and layout version 3 or more. A
    // lower-case s or version 2 is slow. The header is looked at only once configuration has
    // succeeded.
    if (AutoConfigure() != QVS_OK || m_header[HDR_LAYOUT_SIGNATURE] != LAYOUT_SIGNATURE_UPPER ||
        m_header[HDR_LAYOUT_VERSION] < MIN_FAST_LAYOUT_VERSION)
        slow = TRUE;
    if (slow) {
        eeprom.writeDelayMs = SLOW_WRITE_DELAY_MS;
        eeprom.readDelayMs = SLOW_READ_DELAY_MS;
    }
    // A patch version that is unreadable or starts with 9 needs at least 14 ms after a write. The
    // delay is only ever raised: 5 becomes 14, while the slow 20 set above stays. That is why this
    // comes after the slow step.
    if (m_registers[QV_REG_RAM_VARIANT] != 1) {
        BYTE version[4] = {};
        if ((DeviceGetPatchVersion(version) != QVS_OK || version[0] == 9) &&
            eeprom.writeDelayMs < PATCH_9_WRITE_DELAY_MS) {
            HidLibTrace(HIDTRACE_CON, "forcing delay after write operation");
            eeprom.writeDelayMs = PATCH_9_WRITE_DELAY_MS;
        }
    }
    // Layout versions 0 and 1 leave the device without reset, and DeviceReset then answers
    // QVS_NOT_IMPLEMENTED.
    m_resetCapable = m_header[HDR_LAYOUT_VERSION] > 1;

    // A 64 KB code may stand for a 128 KB part: its upper half then holds data of its own.
    if (m_eepromSize != EEPROM_64K)
        return;
    if (m_registers[QV_REG_RAM_VARIANT] == 1) {
        m_eepromSize = EEPROM_128K;
        return;
    }
    BYTE upper[SIZE_PROBE_BYTES], lower[SIZE_PROBE_BYTES];
    // A part that cannot be read beyond 64 KB keeps the smaller size.
    if (EepromRead((DWORD)EEPROM_64K, sizeof(upper), upper, sizeof(upper), nullptr) != QVS_OK)
        return;
    // An upper half that reads blank proves nothing either way, so the size stays at 64 KB.
    BOOL blank = TRUE;
    for (BYTE b : upper)
        blank = blank && b == EE_BLANK;
    if (blank || EepromRead(0, sizeof(lower), lower, sizeof(lower), nullptr) != QVS_OK)
        return;
    // On a 64 KB part the address may wrap, so that reading 0x10000 returns the bytes at 0. Equal
    // data is therefore no proof; only a difference shows a second half.
    if (memcmp(upper, lower, sizeof(upper)) != 0) {
        HidLibTrace(HIDTRACE_CON, "EEPROM taken as 128 KB");
        m_eepromSize = EEPROM_128K;
    }
}

void* QvAudioHidDevVelm::QueryInterface(const char* name)
{
    HID_TRACE_SCOPE("QvAudioHidDevVelm::QueryInterface");
    // The name is compared without regard to case. The reference added here belongs to the caller,
    // who must release it.
    if (name && lstrcmpiA(name, QV_IID_I2C) == 0) {
        AddRef();
        // The cast matters: the interface is a second base at its own offset, and a plain this
        // turned into void* would point to the wrong part of the object.
        return static_cast<IQvAudioHidDevI2C*>(this);
    }
    return QvAudioHidDevice::QueryInterface(name);
}

QvAudioHidDevStatus QvAudioHidDevVelm::DeviceReset()
{
    HID_TRACE_SCOPE("QvAudioHidDevVelm::DeviceReset");
    if (!m_resetCapable)
        return QVS_NOT_IMPLEMENTED;
    return RegisterWriteByte(RESET_REGISTER,
                             m_registers[QV_REG_RAM_VARIANT] == 1 ? RESET_COMMAND_RAM : RESET_COMMAND);
}

QvAudioHidDevStatus QvAudioHidDevVelm::EepromPrepareForPatch()
{
    HID_TRACE_SCOPE("QvAudioHidDevVelm::EepromPrepareForPatch");
    QvAudioHidDevStatus status = RegisterSetBit(QV_WRITE_MODE_REGISTER, QV_WRITE_MODE_BIT);
    // The wait happens even when setting the bit failed; the status is returned afterwards.
    HidSystem().Sleep(WRITE_MODE_SETTLE_MS);
    return status;
}

void QvAudioHidDevVelm::WidenEepromPayload()
{
    HidLibTrace(HIDTRACE_CON, "EEPROM I/O maximal payload size 32");
    m_memoryMap[QV_MEMORY_EEPROM].maxData = 32;
}

// The chip revision, or the fallback when it cannot be read (the number is then the base one).
LONG QvAudioHidDevVelm::ChipRevision(LONG fallback)
{
    BYTE revision = 0;
    // Callers cannot tell a fallback from a real revision, so each picks one that leads to its
    // base number.
    return RegisterReadByte(QV_CHIP_REVISION_REGISTER, &revision) == QVS_OK ? revision : fallback;
}

QvAudioHidDevStatus QvAudioHidDevVelm::DeviceGetChipNumber(DWORD* number)
{
    HID_TRACE_SCOPE("QvAudioHidDevVelm::DeviceGetChipNumber");
    if (!number)
        return QVS_NULL_POINTER;
    // Revisions 1 to 9 give 73201 to 73209; 0, 10 and above, or an unreadable one give 73200.
    const LONG revision = ChipRevision(0);
    *number = VELM_BASE_NUMBER + (revision >= 1 && revision <= 9 ? revision : 0);
    return QVS_OK;
}

QvAudioHidDevStatus QvAudioHidDevVelm::DeviceGetChipCodeString(char* buffer, DWORD size)
{
    HID_TRACE_SCOPE("QvAudioHidDevVelm::DeviceGetChipCodeString");
    // The RAM variant takes the base class's text, without the suffix added below.
    if (m_registers[QV_REG_RAM_VARIANT] == 1)
        return QvAudioHidDevice::DeviceGetChipCodeString(buffer, size);
    if (!buffer)
        return QVS_NULL_BUFFER;
    if (size == 0)
        return QVS_ZERO_BUFFER_SIZE;
    DWORD number = 0;
    QvAudioHidDevStatus status = DeviceGetChipNumber(&number);
    if (status != QVS_OK)
        return status;
    int written = snprintf(buffer, size, "QV%05lu-%s", number, "21Z");
    // snprintf returns the length the whole text needs, so a result of size or more means it was
    // cut. A number such as 73205 makes 11 characters and needs 12 bytes.
    return written < 0 || (DWORD)written >= size ? QVS_BUFFER_TOO_SMALL : QVS_OK;
}

QvAudioHidDevStatus QvAudioHidDevVelm::DeviceGetChipVersion(DWORD* version)
{
    HID_TRACE_SCOPE("QvAudioHidDevVelm::DeviceGetChipVersion");
    if (!version)
        return QVS_NULL_POINTER;
    BYTE value = 0;
    QvAudioHidDevStatus status = RegisterReadByte(CHIP_VARIANT_REGISTER, &value);
    if (status != QVS_OK)
        return status;
    // Raw 1 and 2 become 0xA0 and 0xA1, and 3 to 9 become 0xB0 to 0xB6. Other values, 0 included,
    // are passed on unchanged.
    if (value == 1 || value == 2)
        *version = 0xA0 + value - 1;
    else if (value >= 3 && value <= 9)
        *version = 0xB0 + value - 3;
    else
        *version = value;
    return QVS_OK;
}
