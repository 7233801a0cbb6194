// The Prow codec: it can reset and hears input report 1 on channel 0.
#include "firmware/families/QvAudioHidDevFamilies.h"

#include "firmware/core/HidLibTrace.h"

namespace {
// Ties the inherited listener to one report and one channel, so callers supply just a handler;
// Mune inherits both listener methods. The constructor attaches first and then runs the shared
// later-chip setup with reset allowed.
const BYTE PROW_LISTENER_REPORT = 1;
const DWORD PROW_LISTENER_CHANNEL = 0;
const DWORD PROW_BASE_NUMBER = 73600;
} // namespace

QvAudioHidDevProw::QvAudioHidDevProw(LONG deviceType, DWORD, const QvAudioHidDevInfo* info)
{
    HID_TRACE_SCOPE("QvAudioHidDevProw::QvAudioHidDevProw");
    if (Attach(deviceType, info) == QVS_OK)
        ConfigureLaterChip(TRUE);
}

BOOL QvAudioHidDevProw::TakesFileType(DWORD fileType)
{
    return fileType == QV_FILE_PROW;
}

QvAudioHidDevStatus QvAudioHidDevProw::DeviceGetChipNumber(DWORD* number)
{
    HID_TRACE_SCOPE("QvAudioHidDevProw::DeviceGetChipNumber");
    // Revision 5 gives 73605. An unreadable revision gives 73600 and still QVS_OK.
    if (!number)
        return QVS_NULL_POINTER;
    *number = PROW_BASE_NUMBER + ChipRevision(0);
    return QVS_OK;
}

QvAudioHidDevStatus QvAudioHidDevProw::StartInputListener(QvInputReportHandler handler)
{
    HID_TRACE_SCOPE("QvAudioHidDevProw::StartInputListener");
    // The status of the start goes back to the caller, unlike that of the stop, which reports
    // QVS_OK.
    return StartListener(PROW_LISTENER_CHANNEL, PROW_LISTENER_REPORT, handler);
}

QvAudioHidDevStatus QvAudioHidDevProw::StopInputListener()
{
    HID_TRACE_SCOPE("QvAudioHidDevProw::StopInputListener");
    StopListenerThread();
    return QVS_OK;
}
