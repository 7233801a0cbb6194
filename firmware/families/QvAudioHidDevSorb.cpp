// The Sorb codec: a writable EEPROM from the start, chip numbers and versions by revision, and
// the Tarn-style update.
#include "firmware/families/EepromChipPatch.h"
#include "firmware/families/FamilyRegisters.h"
#include "firmware/families/QvAudioHidDevFamilies.h"

#include "firmware/core/HidLibTrace.h"

namespace {

// Opens the EEPROM for writing in the object's own memory map before configuring it, and sends
// updates through PatchEepromChip. Version and number come from chip registers, with different
// answers to a failed read: the version call returns the error, while the number call keeps a
// default and reports success.
const DWORD CHIP_VERSION_REGISTER = 0x1002;
const DWORD VARIANT_REGISTER = 7;
const DWORD SORB_BASE_NUMBER = 97180;

} // namespace

QvAudioHidDevSorb::QvAudioHidDevSorb(LONG deviceType, DWORD, const QvAudioHidDevInfo* info)
{
    HID_TRACE_SCOPE("QvAudioHidDevSorb::QvAudioHidDevSorb");
    if (Attach(deviceType, info) != QVS_OK)
        return;
    m_memoryMap[QV_MEMORY_EEPROM].access |= QV_ACCESS_WRITE;
    AutoConfigure();
}

QvAudioHidDevStatus QvAudioHidDevSorb::EepromPatch(DWORD options, const wchar_t* path,
                                                   QvAudioHidDevTransferResult* result)
{
    HID_TRACE_SCOPE("QvAudioHidDevSorb::EepromPatch");
    // The end limit is taken from the map at each call, so it follows the current configuration.
    const QvEepromChipRules rules = {QV_TYPE_SORB, FALSE, m_memoryMap[QV_MEMORY_EEPROM].endLimit};
    return PatchEepromChip(this, rules, options, path, result);
}

QvAudioHidDevStatus QvAudioHidDevSorb::DeviceGetChipVersion(DWORD* version)
{
    HID_TRACE_SCOPE("QvAudioHidDevSorb::DeviceGetChipVersion");
    if (!version)
        return QVS_NULL_POINTER;
    BYTE value = 0;
    QvAudioHidDevStatus status = RegisterReadByte(CHIP_VERSION_REGISTER, &value);
    if (status != QVS_OK)
        return status;
    // Values 0, 1 and 2 index the table; the bound keeps larger ones out and gives them 0xFF with
    // QVS_OK.
    static const DWORD versions[] = {0xA0, 0xB1, 0xB2};
    *version = value < 3 ? versions[value] : 0xFF;
    return QVS_OK;
}

QvAudioHidDevStatus QvAudioHidDevSorb::DeviceGetChipNumber(DWORD* number)
{
    HID_TRACE_SCOPE("QvAudioHidDevSorb::DeviceGetChipNumber");
    if (!number)
        return QVS_NULL_POINTER;
    *number = SORB_BASE_NUMBER;
    BYTE revision = 0;
    // The base number is already stored, so it stands as the answer here.
    if (RegisterReadByte(QV_CHIP_REVISION_REGISTER, &revision) != QVS_OK)
        return QVS_OK;
    // Revisions 1 to 4 give 97183 when the variant bit is set, and 97182 when it is clear or
    // unreadable. From 5 on the base number 97180 stays.
    if (revision == 0) {
        *number = 97185;
    } else if (revision <= 4) {
        BYTE variant = 0;
        *number = RegisterReadBit(VARIANT_REGISTER, 0, &variant) == QVS_OK && variant ? 97183 : 97182;
    }
    return QVS_OK;
}
