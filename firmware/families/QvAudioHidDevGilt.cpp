// The Gilt codec: two revision series with numbers of their own.
#include "firmware/families/QvAudioHidDevFamilies.h"

#include "firmware/core/HidLibTrace.h"

// Attaches the device and, when that works, applies the shared later-chip setup with reset
// allowed. The chip number is built on demand from the revision register, whose value picks one of
// three bases.
QvAudioHidDevGilt::QvAudioHidDevGilt(LONG deviceType, DWORD, const QvAudioHidDevInfo* info)
{
    HID_TRACE_SCOPE("QvAudioHidDevGilt::QvAudioHidDevGilt");
    if (Attach(deviceType, info) == QVS_OK)
        ConfigureLaterChip(TRUE);
}

BOOL QvAudioHidDevGilt::TakesFileType(DWORD fileType)
{
    return fileType == QV_FILE_GILT;
}

QvAudioHidDevStatus QvAudioHidDevGilt::DeviceGetChipNumber(DWORD* number)
{
    HID_TRACE_SCOPE("QvAudioHidDevGilt::DeviceGetChipNumber");
    if (!number)
        return QVS_NULL_POINTER;
    const LONG revision = ChipRevision(0);
    // Revision 18 gives 76628 and 146 gives 76966. An unreadable revision counts as 0 and ends at
    // the base number.
    if (revision >= 18 && revision <= 24)
        *number = 76610 + revision;
    else if (revision >= 146 && revision <= 153)
        *number = 76820 + revision;
    else
        *number = QV_GILT_BASE_NUMBER + revision;
    return QVS_OK;
}
