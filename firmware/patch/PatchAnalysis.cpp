// Telling what a patch file is from the bytes it puts at the EEPROM layout's places.
#include "firmware/patch/PatchAnalysis.h"

#include "firmware/core/HidConstants.h"
#include "firmware/core/HidLibTrace.h"
#include "firmware/eeprom/EepromLayout.h"
#include "firmware/patch/QvPatchState.h"

#include <string.h>

namespace {

const char IMAGE_COPYRIGHT[] = "(C) TELVORIC";
const DWORD IMAGE_COPYRIGHT_AT = 2;
const DWORD EE_LAYOUT_SIGNATURE = 41;
const DWORD EE_LAYOUT_VERSION = 42;
const DWORD EE_VENDOR_ID = 44;
const DWORD EE_PRODUCT_ID = 46;
const DWORD EE_REVISION_ID = 48;
const DWORD EE_SERIAL_POINTER = 56;
const DWORD EE_BOOT_BYTES = 3;
const DWORD EE_TEST_MARK_BYTES = 2;
const DWORD EE_MUNE_SERIAL_COPY = 210;
const BYTE NO_SIGNATURE = 0xFF;

// Maps the character after "QV" to the file type and device type it stands for.
struct SignatureRow {
    char character;
    DWORD fileType;
    LONG deviceType;
};
const SignatureRow SIGNATURES[] = {
    {'1', QV_FILE_DEFAULT, 0}, {'2', QV_FILE_VELM_PATCH, 1}, {'4', QV_FILE_VELM_PATCH, 1},
    {'6', QV_FILE_VELM_PATCH, 1}, {'3', QV_FILE_RUSK, 2}, {'5', QV_FILE_SORB, 3},
    {'7', QV_FILE_HESK, 4}, {'8', QV_FILE_GILT, 5}, {'9', QV_FILE_PROW, 7},
    {'A', QV_FILE_MUNE, 6},
};

// Reads a little-endian word: the bytes 0x34, 0x12 give 0x1234. The byte at at + 1 must lie inside
// the mirror as well.
WORD Word(const BYTE* mirror, DWORD at)
{
    return (WORD)(mirror[at] | (mirror[at + 1] << 8));
}

// The signature's third character, or NO_SIGNATURE when neither record starts with "QV".
BYTE SignatureCharacter(const QvPatchSignature& signature)
{
    // The last record is preferred over the one before it. The length test is needed because Note
    // leaves older bytes in place when a record is shorter than three.
    if (signature.lastLength >= 3 && signature.last[0] == 'Q' && signature.last[1] == 'V')
        return signature.last[2];
    if (signature.beforeLength >= 3 && signature.before[0] == 'Q' && signature.before[1] == 'V')
        return signature.before[2];
    return NO_SIGNATURE;
}

} // namespace

void QvPatchSignature::Note(const BYTE* data, DWORD length)
{
    // The old last record must move to before ahead of being overwritten. After records A, B and
    // C, last holds C and before holds B.
    memcpy(before, last, sizeof(before));
    beforeLength = lastLength;
    lastLength = length;
    // At most three bytes are kept, although lastLength holds the record's full length.
    memcpy(last, data, length < sizeof(last) ? length : sizeof(last));
}

// Makes a first guess from marks in the mirror, lets a "QV" signature override it, then reads the
// layout fields and finally adds the ranges. The caller must have zeroed info, because the fields
// of a file without a layout are not touched.
void AnalysePatchMirror(const QvPatchSignature& signature, QvAudioHidDevPatchFileInfo* info, BOOL addRanges)
{
    HID_TRACE_SCOPE("AnalysePatchMirror");
    QvPatchState& state = PatchState();
    const BYTE* mirror = state.mirror;
    const DWORD copyrightChars = sizeof(IMAGE_COPYRIGHT) - 1;
    info->layoutVersion = 0;
    info->fileType = QV_FILE_DEFAULT;
    info->targetDeviceType = 0;
    // The zero after the text is required, so a longer text with the same beginning does not
    // match. The tests run from the most specific mark to the weakest, and the last one finds a
    // layout without naming a device.
    if (memcmp(mirror + IMAGE_COPYRIGHT_AT, IMAGE_COPYRIGHT, copyrightChars) == 0 &&
        mirror[IMAGE_COPYRIGHT_AT + copyrightChars] == 0) {
        info->fileType = QV_FILE_VELM_IMAGE;
        info->targetDeviceType = 1;
        info->layoutVersion = mirror[EE_LAYOUT_VERSION];
    } else if (mirror[EE_PATCH_MARKER] == EE_PATCH_MARK) {
        info->fileType = QV_FILE_VELM_PATCH;
        info->targetDeviceType = 1;
    } else if (mirror[EE_LAYOUT_SIGNATURE] == 's' && mirror[EE_LAYOUT_VERSION] != 0) {
        info->layoutVersion = mirror[EE_LAYOUT_VERSION];
    }

    const BYTE character = SignatureCharacter(signature);
    if (character != NO_SIGNATURE) {
        // A character without a row leaves the guess from the mirror standing.
        for (const SignatureRow& row : SIGNATURES) {
            if ((BYTE)row.character == character) {
                info->fileType = row.fileType;
                info->targetDeviceType = row.deviceType;
                info->layoutVersion = mirror[EE_LAYOUT_VERSION];
                break;
            }
        }
    }
    HidLibTraceF(HIDTRACE_S37, "Patch file type %lu, device type %ld", info->fileType, info->targetDeviceType);

    // Version 0 means the file carries no layout. serialAddress then stays 0, which also keeps the
    // serial number ranges below from being added.
    if (info->layoutVersion != 0) {
        info->layoutSignature = mirror[EE_LAYOUT_SIGNATURE];
        info->vendorId = Word(mirror, EE_VENDOR_ID);
        info->productId = Word(mirror, EE_PRODUCT_ID);
        info->revisionId = Word(mirror, EE_REVISION_ID);
        info->serialAddress = Word(mirror, EE_SERIAL_POINTER);
        // The first byte at the serial's address is its length. The address comes from the file,
        // so it is checked before it is used as an index into the mirror.
        if (info->serialAddress >= 1 && info->serialAddress < QV_MIRROR_BYTES)
            info->serialLength = mirror[info->serialAddress];
    }
    if (!addRanges)
        return;
    state.Add(EE_APPLICATION_STATUS, 1, 0);
    if (info->serialAddress != 0) {
        // The pointer is protected together with the serial it leads to, since a changed pointer
        // would make the device's own serial unreachable.
        state.Add(EE_SERIAL_POINTER, 2, 0);
        state.Add(info->serialAddress, info->serialLength, 0);
        if (info->targetDeviceType == QV_TYPE_MUNE) {
            state.Add(EE_MUNE_SECOND_SERIAL, 2, 0);
            state.Add(EE_MUNE_SERIAL_COPY, info->serialLength, 0);
        }
    }
    state.Add(EE_VALIDITY, EE_BOOT_BYTES, 0);
    if (state.protectTestMark) {
        HidLibTrace(HIDTRACE_S37, "protect the Test Mark");
        state.Add(EE_TEST_MARK, EE_TEST_MARK_BYTES, 0);
    }
}
