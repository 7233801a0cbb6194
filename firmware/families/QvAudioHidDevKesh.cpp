// The Kesh device: a flash codec whose rules come with its own operations; here it attaches.
#include "firmware/families/QvAudioHidDevFamilies.h"

#include "firmware/core/HidLibTrace.h"

QvAudioHidDevKesh::QvAudioHidDevKesh(LONG deviceType, DWORD, const QvAudioHidDevInfo* info)
{
    HID_TRACE_SCOPE("QvAudioHidDevKesh::QvAudioHidDevKesh");
    Attach(deviceType, info);
}
