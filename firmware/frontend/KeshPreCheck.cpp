// The flash codec's pre-check.
#include "firmware/frontend/KeshPreCheck.h"

#include "firmware/core/HidLibTrace.h"
#include "firmware/kesh/IQvAudioHidDevSpimem.h"
#include "firmware/sfs/SfsImageFile.h"
#include "firmware/sfs/SfsUpdatePlan.h"

// Scans the image, prepares the device and reads the flash, each step only if the one before gave
// QVS_OK, then compares the sizes and returns the status of building the plan, which is local and
// dropped.
QvAudioHidDevStatus KeshPreCheck(IQvAudioHidDev* device, const wchar_t* path)
{
    HID_TRACE_SCOPE("KeshPreCheck");
    if (!device || !path)
        return QVS_NULL_POINTER;
    SfsImageInfo image = {};
    QvAudioHidDevSpimemInfo flash = {};
    SfsUpdatePlan plan = {};
    QvAudioHidDevStatus status = HandleImageFile(path, &image);
    if (status == QVS_OK)
        status = device->EepromPrepareForPatch();
    if (status == QVS_OK) {
        // Without this interface the status stays QVS_OK and flash stays zeroed.
        IQvAudioHidDevSpimem* spimem = static_cast<IQvAudioHidDevSpimem*>(device->QueryInterface(QV_IID_SPIMEM));
        if (spimem) {
            status = spimem->SpimemInfo(&flash);
            spimem->Release();
        }
    }
    if (status != QVS_OK)
        return status;
    const LONGLONG flashBytes = device->EepromGetSize();
    // A size of -1 skips the check; the cast comes before the product, so it cannot wrap at 32
    // bits.
    if (flashBytes != -1 && (LONGLONG)image.sfsSize * SFS_BLOCK_BYTES > flashBytes) {
        HidLibTraceF(HIDTRACE_SFS, "The image's SFS of %u blocks does not fit the flash", image.sfsSize);
        return QVS_BRIX_INVALID_FILE_SIZE;
    }
    return BuildSfsUpdatePlan(QV_PATCH_PROGRAM | QV_PATCH_VERIFY, &image, &flash, &plan);
}
