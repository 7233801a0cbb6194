// The common configuration step: detect and size the EEPROM, cache its header, check that the
// chip knows the EEPROM's size, note whether a patch is present and whether the device can reset.
#include "firmware/core/HidLibTrace.h"
#include "firmware/core/QvAudioHidDevice.h"
#include "firmware/eeprom/EepromLayout.h"

#include <wchar.h>

// Works out what EEPROM the codec has and leaves the answer in the object's fields. The first two
// bytes decide: blank ones on a writable EEPROM are settled by a write test, and a valid mark
// leads on to the sizes and the header. The patch flag and the reset ability follow whether or not
// an EEPROM was found. A failed device access ends the step with its error and keeps the fields
// set so far, except that an unreadable options string still counts as success.
QvAudioHidDevStatus QvAudioHidDevice::AutoConfigure()
{
    HID_TRACE_SCOPE("QvAudioHidDevice::AutoConfigure");
    m_registers[QV_REG_EEPROM_DETECTED] = 0;
    m_registers[QV_REG_EEPROM_VALID] = 0;
    m_eepromSize = -1;
    m_storageSize = -1;
    m_storageAddress = -1;
    m_headerCached = FALSE;
    BYTE start[2] = {};
    QvAudioHidDevStatus status = EepromRead(EE_VALIDITY, 2, start, 2, nullptr);
    if (status != QVS_OK)
        return status;

    // Two 0xFF bytes may come from a blank EEPROM or from none at all. Only a byte that can be
    // written and read back tells the two apart.
    if (start[0] == EE_BLANK && start[1] == EE_BLANK && IsMemoryWritable(QV_MEMORY_EEPROM)) {
        BYTE first = 0, back = 0, test = EE_TEST_BYTE;
        status = EepromRead(EE_APPLICATION_STATUS, 1, &first, 1, nullptr);
        if (status == QVS_OK)
            status = EepromWrite(EE_APPLICATION_STATUS, 1, &test, 1, nullptr);
        if (status == QVS_OK)
            status = EepromRead(EE_APPLICATION_STATUS, 1, &back, 1, nullptr);
        if (status != QVS_OK)
            return status;
        if (back == EE_TEST_BYTE) {
            m_registers[QV_REG_EEPROM_DETECTED] = 1;
            HidLibTrace(HIDTRACE_CON, "EEPROM test succeeded");
        }
        // Nothing needs restoring when the write had no effect or the byte was 'T' already.
        if (back != first && (status = EepromWrite(EE_APPLICATION_STATUS, 1, &first, 1, nullptr)) != QVS_OK)
            return status;
        if ((status = EepromRead(EE_VALIDITY, 2, start, 2, nullptr)) != QVS_OK)
            return status;
    }
    m_validity = start[0];
    m_sizeCode = start[1];

    // A blank EEPROM that passed the write test lands here too, but its detected flag stays 1.
    BOOL none = (start[0] == 0xFF && (start[1] == 0xFF || start[1] == 0x00)) ||
                (start[0] == 0x00 && start[1] == 0x00);
    if (none) {
        HidLibTraceF(HIDTRACE_CON, "No EEPROM: %02X %02X", start[0], start[1]);
    } else {
        m_registers[QV_REG_EEPROM_DETECTED] = 1;
        HidLibTrace(HIDTRACE_CON, "EEPROM is detected");
        if (start[0] == EE_VALID_MARK) {
            HidLibTrace(HIDTRACE_CON, "EEPROM is valid");
            m_registers[QV_REG_EEPROM_VALID] = 1;
            // Code 7 gives 1 << 15, or 32768 bytes. The 64-bit constant is needed for code 23,
            // whose 2^31 does not fit a signed 32-bit value.
            m_eepromSize = start[1] > EE_LARGEST_SIZE_CODE ? 0 : (1LL << (start[1] + 8));
            if (m_deviceType != 0) {
                BYTE bytes[2] = {};
                if ((status = EepromRead(EE_STORAGE_SIZE, 2, bytes, 2, nullptr)) != QVS_OK)
                    return status;
                m_storageSize = bytes[0] | (bytes[1] << 8);
                // With 32768 bytes and a stored 00 04, the size is 1024 and the area starts at
                // 31740, ending four bytes before the EEPROM does.
                if (m_storageSize < m_eepromSize - 4)
                    m_storageAddress = m_eepromSize - m_storageSize - 4;
            } else {
                m_storageSize = 0;
            }
        }
    }

    if (m_registers[QV_REG_EEPROM_VALID] == 1) {
        if ((status = EepromRead(EE_HEADER, QV_EEPROM_HEADER_BYTES, m_header, sizeof(m_header), nullptr)) != QVS_OK)
            return status;
        m_headerCached = TRUE;
    }

    if (m_registers[QV_REG_EEPROM_DETECTED] == 1 && m_registers[QV_REG_EEPROM_SIZE_CODE] != -1) {
        BYTE chipCode = 0;
        if ((status = RegisterReadByte((DWORD)m_registers[QV_REG_EEPROM_SIZE_CODE], &chipCode)) != QVS_OK)
            return status;
        if (chipCode != m_sizeCode) {
            m_memoryMap[QV_MEMORY_EEPROM].maxData = 1;
            m_registers[QV_REG_EEPROM_AWARE] = 0;
            HidLibTrace(HIDTRACE_WARN, "Changing EEPROM payload size to 1 (device is unaware about EEPROM size)");
        }
    }

    BYTE version[4] = {};
    if ((status = DeviceGetPatchVersion(version)) != QVS_OK)
        return status;
    // The fourth version byte does not count: 0, 0, 0, 5 means no patch.
    m_registers[QV_REG_PATCH_PRESENT] = (version[0] || version[1] || version[2]) ? 1 : 0;

    wchar_t options[QV_HID_STRING_CHARS + 1] = {};
    if (ReadHidString(HID_STRING_INDEXED, QV_STRING_OPTIONS, options, QV_HID_STRING_CHARS + 1) != QVS_OK)
        return QVS_OK;
    // Cuts the string in place at each semicolon and ignores case, so "A;reset" matches on its
    // second part.
    for (wchar_t* part = options; part;) {
        wchar_t* next = wcschr(part, L';');
        if (next)
            *next++ = 0;
        if (_wcsicmp(part, L"RESET") == 0)
            m_resetCapable = TRUE;
        part = next;
    }
    return QVS_OK;
}
