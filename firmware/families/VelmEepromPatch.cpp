// The update of the Velm branch (Velm, Rusk, Hesk, Gilt, Prow, Mune): the file must suit the chip,
// the EEPROM goes into write mode, the serial number and on Kormat devices the test mark are kept,
// and write mode ends on every way out once it began.
#include "firmware/families/FamilyRegisters.h"
#include "firmware/families/PatchHeader.h"
#include "firmware/families/QvAudioHidDevFamilies.h"

#include "firmware/core/HidLibTrace.h"
#include "firmware/patch/PatchSource.h"
#include "firmware/patch/QvPatchState.h"

#include <string.h>

namespace {

// Runs an EEPROM update or a verification from a patch file. EepromPatch wraps PatchSteps and
// clears the write mode bit afterwards if the steps asked for it. PatchSteps checks the file, sets
// up the ranges to ignore, compares file and chip, and only then prepares the EEPROM and hands the
// source to ApplyPatchSource. The refusals for file type, size and header thus come before the
// first write. The ignored ranges and the test mark flag live outside these methods, in state
// shared with the patch code.
const DWORD DEVICE_TEXT_CHARS = 120;
// Kormat devices from this patch version on keep their test mark.
const BYTE KORMAT_MARK_VERSION[3] = {68, 136, 37};
const DWORD EE_PATCH_LIMIT = 15;  // the RAM variant: where a patch must end

// A stretch given by its start and length, not by its end: {4096, 4096} means 4096 to 8191.
struct RangeSpec {
    DWORD first;
    DWORD length;
};
// The ranges a verification without programming may pass over, by option.
const RangeSpec DEVICE_BYTES[] = {{20, 1}, {32, 2}, {367, 10}, {4096, 4096}};
const RangeSpec PARTITIONS[] = {{1, 4156}, {8192, 4096}};
const RangeSpec FIRST_PAGE[] = {{1, 8192}};
// Every range this family may have left behind (removed before each update).
const RangeSpec FAMILY_RANGES[] = {{20, 1}, {32, 2}, {367, 10}, {4096, 4096}, {0, 4156}, {8192, 4096}};

// Taking the array by reference lets N follow from the table, so a table can grow without a count
// to maintain. The family tag is the one PatchSteps names when it removes ranges.
template <size_t N>
void AddRanges(const RangeSpec (&ranges)[N])
{
    for (const RangeSpec& range : ranges)
        IgnoreRange(range.first, range.length, QV_IGNORE_TAG_FAMILY);
}

// The first byte that differs decides, the most significant coming first: {1, 5, 0} is above {1,
// 4, 9}. Equal versions give false.
bool Above(const BYTE version[3], const BYTE mark[3])
{
    for (int i = 0; i < 3; ++i)
        if (version[i] != mark[i])
            return version[i] > mark[i];
    return false;
}

} // namespace

// The plain patch type suits the whole branch; the image type is taken only when the RAM variant
// register reads 1.
BOOL QvAudioHidDevVelm::TakesFileType(DWORD fileType)
{
    if (fileType == QV_FILE_VELM_PATCH)
        return TRUE;
    return m_registers[QV_REG_RAM_VARIANT] == 1 && fileType == QV_FILE_VELM_IMAGE;
}

QvAudioHidDevStatus QvAudioHidDevVelm::EepromPatch(DWORD options, const wchar_t* path,
                                                   QvAudioHidDevTransferResult* result)
{
    HID_TRACE_SCOPE("QvAudioHidDevVelm::EepromPatch");
    BOOL endWriteMode = FALSE;
    QvAudioHidDevStatus status = PatchSteps(options, path, result, &endWriteMode);
    if (endWriteMode) {
        // The bit is cleared after a failure too, but the status of the clearing is returned only
        // if the steps succeeded, so the first error is not hidden.
        QvAudioHidDevStatus ended = RegisterClearBit(QV_WRITE_MODE_REGISTER, QV_WRITE_MODE_BIT);
        if (status == QVS_OK)
            status = ended;
    }
    return status;
}

QvAudioHidDevStatus QvAudioHidDevVelm::PatchSteps(DWORD options, const wchar_t* path,
                                                  QvAudioHidDevTransferResult* result, BOOL* endWriteMode)
{
    char text[DEVICE_TEXT_CHARS] = {};
    QvAudioHidDevStatus status = QVS_OK;
    // A device string that cannot be read just means no Kormat handling, whereas a patch version
    // that cannot be read ends the update.
    if (DeviceGetDeviceString(text, sizeof(text)) == QVS_OK && strncmp(text, QV_KORMAT_TEXT, strlen(QV_KORMAT_TEXT)) == 0) {
        BYTE version[4] = {};
        if ((status = DeviceGetPatchVersion(version)) != QVS_OK)
            return status;
        if (Above(version, KORMAT_MARK_VERSION)) {
            HidLibTrace(HIDTRACE_S37, "Kormat device: the test mark is protected");
            // The flag is picked up again below, where it makes the pass honour the ignored
            // ranges.
            PatchState().protectTestMark = TRUE;
        }
    }

    QvAudioHidDevPatchFileInfo file;
    QvPatchSource source;
    status = OpenAndCheckPatch(this, path, options, TRUE, &source, &file);
    const BOOL program = (options & QV_PATCH_PROGRAM) != 0;
    const BOOL verify = (options & QV_PATCH_VERIFY) != 0;
    // With neither option set the call only reports on the file, so the file information is copied
    // even if the check failed, and the status of the check is returned with it.
    if (!program && !verify) {
        CopyFileInfo(file, result);
        return status;
    }
    if (status != QVS_OK)
        return status;

    // Removal must come before the additions below: the tables share ranges, and removing later
    // would take out what this call had just added.
    for (const RangeSpec& range : FAMILY_RANGES)
        RemoveIgnoreRange(range.first, range.length, QV_IGNORE_TAG_FAMILY);
    // The three skip options add ranges only when nothing is programmed.
    const BOOL verifyOnly = verify && !program;
    if (verifyOnly && (options & QV_PATCH_SKIP_DEVICE_BYTES))
        AddRanges(DEVICE_BYTES);
    if (verifyOnly && (options & QV_PATCH_SKIP_PARTITIONS))
        AddRanges(PARTITIONS);
    if (verifyOnly && (options & QV_PATCH_SKIP_FIRST_PAGE))
        AddRanges(FIRST_PAGE);

    if (!TakesFileType(file.fileType)) {
        HidLibTrace(HIDTRACE_S37, m_registers[QV_REG_RAM_VARIANT] == 1
                                      ? "EepromPatch(QVVelm): Incompatible patch file type"
                                      : "EepromPatch(QVVelm-21Z): Incompatible patch file type");
        return QVS_PATCH_WRONG_DEVICE;
    }
    const LONGLONG size = EepromGetSize();
    // A size of -1 is refused outright. The highest address must lie below both limits: with 32768
    // bytes, 32767 is the last one accepted.
    if (size == -1 || file.highestAddress >= size || file.highestAddress >= m_memoryMap[QV_MEMORY_EEPROM].endLimit)
        return QVS_PATCH_EEPROM_SIZE;

    QvPatchHeader header;
    if ((status = ReadPatchHeader(this, &header)) != QVS_OK)
        return status;
    // On the RAM variant a plain patch needs an EEPROM that already has an 'S' header of version 2
    // or later, and it must end below the limit stored there.
    if (m_registers[QV_REG_RAM_VARIANT] == 1 && file.fileType == QV_FILE_VELM_PATCH) {
        if (!(header.signature == 'S' && header.version > 1))
            return QVS_PATCH_WRONG_VERSION;
        BYTE limit[2] = {};
        if ((status = EepromRead(EE_PATCH_LIMIT, 2, limit, 2, nullptr)) != QVS_OK)
            return status;
        // The limit is stored low byte first and is exclusive: bytes 00 40 give 0x4000, so a patch
        // ending at 0x3FFF passes and one reaching 0x4000 is refused.
        if ((DWORD)(limit[0] | (limit[1] << 8)) <= file.highestAddress)
            return QVS_PATCH_EEPROM_SIZE;
    }

    // The version byte counts only under the signature 'S'; with another signature it is taken as
    // 0, which makes headerLayout false.
    const BYTE eepromLayoutVersion = header.signature == 'S' ? header.version : 0;
    const bool headerLayout = IsLayoutSignature(header.signature) && eepromLayoutVersion != 0;
    // The serial number is kept only if EEPROM and file both have a layout, the header points to a
    // serial number and the vendor ids agree.
    BOOL protectSerial = headerLayout && FileHasLayout(file) && header.serialAddress != 0 &&
                         m_channels[0].vendorId == file.vendorId;
    // On this type the byte at the serial address is read as a length and must equal the file's,
    // or the protection is dropped.
    if (protectSerial && m_deviceType == QV_TYPE_PROW) {
        BYTE length = 0;
        if ((status = EepromRead(header.serialAddress, 1, &length, 1, nullptr)) != QVS_OK)
            return status;
        protectSerial = length == file.serialLength;
    }
    // This is the case of an image without a layout going over an EEPROM that has one.
    const BOOL initLayoutSignature =
        program && file.fileType == QV_FILE_VELM_IMAGE && file.layoutVersion == 0 && headerLayout;

    if (program) {
        *endWriteMode = TRUE;
        // The end flag is already set here, so a preparation that fails halfway still has its
        // write mode bit cleared by EepromPatch.
        if ((status = EepromPrepareForPatch()) != QVS_OK)
            return status;
        // The old signature and version are zeroed before the pass, so the EEPROM does not go on
        // claiming a layout the image lacks.
        if (initLayoutSignature &&
            ((status = WriteEepromByte(this, EE_HEADER + HDR_LAYOUT_SIGNATURE, 0)) != QVS_OK ||
             (status = WriteEepromByte(this, EE_HEADER + HDR_LAYOUT_VERSION, 0)) != QVS_OK))
            return status;
        if ((status = BeforeProgramming()) != QVS_OK)
            return status;
    }

    const BOOL honour = PatchState().protectTestMark || protectSerial ||
                        (verifyOnly && (options & (QV_PATCH_SKIP_PARTITIONS | QV_PATCH_SKIP_FIRST_PAGE)));
    // Of the caller's options only program and verify go on to the pass; the honour bit is decided
    // here.
    const DWORD passOptions = (options & (QV_PATCH_PROGRAM | QV_PATCH_VERIFY)) | (honour ? (DWORD)QV_PATCH_HONOUR_IGNORE : 0);
    status = ApplyPatchSource(this, QV_MEMORY_EEPROM, passOptions, source, result);
    *endWriteMode = TRUE;
    // After a failed pass nothing more is written: a verify-only pass finds what is missing.
    if (status != QVS_OK || !program)
        return status;

    // An image leaves an older patch marker invalid: if its first byte still holds the mark, all
    // three bytes are zeroed.
    if (file.fileType == QV_FILE_VELM_IMAGE) {
        BYTE marker[3] = {};
        if ((status = EepromRead(EE_PATCH_MARKER, 3, marker, 3, nullptr)) != QVS_OK)
            return status;
        if (marker[0] == EE_PATCH_MARK) {
            const BYTE zeros[3] = {};
            if ((status = EepromWrite(EE_PATCH_MARKER, 3, zeros, 3, nullptr)) != QVS_OK)
                return status;
            HidLibTrace(HIDTRACE_S37, "Invalidated old FW patch for QVVelm (RAM) device");
        }
    }
    // Reached only after a programming pass that succeeded.
    return AfterProgramming();
}
