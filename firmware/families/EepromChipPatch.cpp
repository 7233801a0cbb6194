// The Tarn and Sorb update.
#include "firmware/families/EepromChipPatch.h"

#include "firmware/core/HidLibTrace.h"
#include "firmware/families/PatchHeader.h"
#include "firmware/patch/PatchSource.h"

namespace {

// Updates the EEPROM of a Tarn or Sorb codec from a patch file, or only reports on the file if
// neither programming nor verifying is asked for. The file's address range and target type are
// checked first, and the old header is read before anything overwrites it, because it decides
// whether the serial number is protected. When programming, the validity byte is blanked before
// the pass and set again by the last write, so a failure in between leaves the EEPROM marked
// invalid.
BYTE SizeCode(LONGLONG size)
{
    // Code n stands for 256 << n bytes, and the smallest one that covers the size is taken: 8192
    // gives 5, since 1 << 13 is 8192. The largest code caps the search.
    BYTE code = 0;
    while (code < EE_LARGEST_SIZE_CODE && (1LL << (code + 8)) < size)
        ++code;
    return code;
}

} // namespace

QvAudioHidDevStatus PatchEepromChip(QvAudioHidDevice* device, const QvEepromChipRules& rules, DWORD options,
                                    const wchar_t* path, QvAudioHidDevTransferResult* result)
{
    HID_TRACE_SCOPE("PatchEepromChip");
    QvAudioHidDevPatchFileInfo file;
    QvPatchSource source;
    QvAudioHidDevStatus status = OpenAndCheckPatch(device, path, 0, FALSE, &source, &file);
    const BOOL program = (options & QV_PATCH_PROGRAM) != 0;
    const BOOL verify = (options & QV_PATCH_VERIFY) != 0;
    // The file details are copied even if the check failed; the status tells the caller which it
    // was.
    if (!program && !verify) {
        CopyFileInfo(file, result);
        return status;
    }
    if (status != QVS_OK)
        return status;

    if (rules.tarn && program && (status = device->EepromPrepareForPatch()) != QVS_OK)
        return status;
    const LONGLONG size = device->EepromGetSize();
    // highestAddress is itself used, so it must be below the size: 8192 bytes allow 8191 at most.
    if (size == -1 || file.highestAddress >= size || file.highestAddress >= rules.endLimit) {
        HidLibTraceF(HIDTRACE_S37, "Patch reaches 0x%lX, past the EEPROM", file.highestAddress);
        return QVS_PATCH_EEPROM_SIZE;
    }
    if (file.targetDeviceType != rules.deviceType)
        return QVS_PATCH_WRONG_DEVICE;

    QvPatchHeader header;
    if ((status = ReadPatchHeader(device, &header)) != QVS_OK)
        return status;
    QvAudioHidDevInfo identity = {};
    if ((status = device->DeviceGetInfo(&identity)) != QVS_OK)
        return status;
    const BYTE eepromLayoutVersion = header.signature == 's' ? header.version : 0;
    const bool headerLayout = IsLayoutSignature(header.signature) && eepromLayoutVersion != 0;
    BOOL protectSerial = headerLayout && FileHasLayout(file) && header.serialAddress != 0 &&
                         identity.vendorId == file.vendorId;
    // Tarn also needs a serial marked as programmed and a matching product id.
    if (rules.tarn)
        protectSerial = protectSerial && (header.applicationStatus & APP_STATUS_SERIAL) &&
                        identity.productId == file.productId;
    // The file brings a layout to an EEPROM that had none, so the old status byte has no meaning
    // and is zeroed after the pass.
    const BOOL initApplicationStatus =
        program && FileHasLayout(file) && !(header.signature == 's' && header.version != 0);
    // The reverse case: the file has no layout, so the old signature and version are cleared.
    const BOOL initLayoutSignature = program && headerLayout && !FileHasLayout(file);

    // Invalid from here until the image is in and verified.
    if (program && (status = WriteEepromByte(device, EE_VALIDITY, EE_BLANK)) != QVS_OK)
        return status;
    if (initLayoutSignature && ((status = WriteEepromByte(device, EE_HEADER + HDR_LAYOUT_SIGNATURE, 0)) != QVS_OK ||
                                (status = WriteEepromByte(device, EE_HEADER + HDR_LAYOUT_VERSION, 0)) != QVS_OK))
        return status;
    const DWORD passOptions = (options & (QV_PATCH_PROGRAM | QV_PATCH_VERIFY)) |
                              (protectSerial ? (DWORD)QV_PATCH_HONOUR_IGNORE : 0);
    status = ApplyPatchSource(device, QV_MEMORY_EEPROM, passOptions, source, result);
    // A failed pass leaves the EEPROM invalid: nothing more is written.
    if (status != QVS_OK)
        return status;
    if (rules.tarn && program && (status = WriteEepromByte(device, EE_SIZE_CODE, SizeCode(size))) != QVS_OK)
        return status;
    if (initApplicationStatus && (status = WriteEepromByte(device, EE_APPLICATION_STATUS, 0)) != QVS_OK)
        return status;
    // A verify-only run leaves the validity byte as it was.
    if (program)
        status = WriteEepromByte(device, EE_VALIDITY, EE_VALID_MARK);
    return status;
}
