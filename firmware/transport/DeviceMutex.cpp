// The device mutex: one memory transfer, or one family operation with its own reports, at a time.
#include "firmware/core/HidLibTrace.h"
#include "firmware/core/HidSystem.h"
#include "firmware/core/QvAudioHidDevice.h"

QvAudioHidDevStatus QvAudioHidDevice::LockDevice()
{
    HID_TRACE_SCOPE("QvAudioHidDevice::LockDevice");
    if (m_channelCount == 0 || !m_channels[0].hMutex)
        return QVS_SYSTEM_ERROR;
    DWORD wait = HidSystem().WaitObject(m_channels[0].hMutex, QV_DEVICE_MUTEX_WAIT_MS);
    // An abandoned mutex is owned all the same: its last holder ended inside a transfer.
    if (wait != WAIT_OBJECT_0 && wait != WAIT_ABANDONED) {
        HidLibTraceF(HIDTRACE_WARN, "Device mutex not taken: %lu", wait);
        return QVS_SYSTEM_ERROR;
    }
    return QVS_OK;
}

QvAudioHidDevStatus QvAudioHidDevice::UnlockDevice()
{
    HID_TRACE_SCOPE("QvAudioHidDevice::UnlockDevice");
    if (m_channelCount == 0 || !m_channels[0].hMutex || !ReleaseMutex(m_channels[0].hMutex))
        return QVS_SYSTEM_ERROR;
    return QVS_OK;
}
