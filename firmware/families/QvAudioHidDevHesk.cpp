// The Hesk codec, and the configuration the later chips share.
#include "firmware/families/QvAudioHidDevFamilies.h"

#include "firmware/core/HidLibTrace.h"

namespace {
// Attaches a Hesk and defines ConfigureLaterChip, which the Gilt, Prow and Mune constructors also
// run after a successful attach.
const DWORD HESK_BASE_NUMBER = 73500;
} // namespace

QvAudioHidDevHesk::QvAudioHidDevHesk(LONG deviceType, DWORD, const QvAudioHidDevInfo* info)
{
    HID_TRACE_SCOPE("QvAudioHidDevHesk::QvAudioHidDevHesk");
    if (Attach(deviceType, info) == QVS_OK)
        ConfigureLaterChip(FALSE);
}

void QvAudioHidDevHesk::ConfigureLaterChip(BOOL canReset)
{
    // A failed configuration leaves the EEPROM payload size as it was.
    if (AutoConfigure() == QVS_OK)
        WidenEepromPayload();
    // FALSE leaves the flag as it stands rather than clearing it.
    if (canReset)
        m_resetCapable = TRUE;
}

BOOL QvAudioHidDevHesk::TakesFileType(DWORD fileType)
{
    return fileType == QV_FILE_HESK;
}

QvAudioHidDevStatus QvAudioHidDevHesk::DeviceGetChipNumber(DWORD* number)
{
    HID_TRACE_SCOPE("QvAudioHidDevHesk::DeviceGetChipNumber");
    // Revision 3 gives 73503; an unreadable one gives 73500.
    if (!number)
        return QVS_NULL_POINTER;
    *number = HESK_BASE_NUMBER + ChipRevision(0);
    return QVS_OK;
}
