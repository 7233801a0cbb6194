// The choice of family class by device type.
#include "firmware/families/QvAudioHidDevFamilies.h"

#include "firmware/core/HidLibTrace.h"
#include "firmware/kesh/QvAudioHidDevKesh.h"

// Turns a numeric device type into a new object of the matching family class, handing type, flags
// and info on to its constructor. An unlisted type yields null, so the caller has to test the
// result before use. Constructors return no status, so a non-null object does not prove that
// attaching worked.
QvAudioHidDevice* QvAudioHidDevCreate(LONG deviceType, DWORD channelFlags, const QvAudioHidDevInfo* info)
{
    HID_TRACE_SCOPE("QvAudioHidDevCreate");
    switch (deviceType) {
    case QV_TYPE_TARN: return new QvAudioHidDevTarn(deviceType, channelFlags, info);
    case QV_TYPE_VELM: return new QvAudioHidDevVelm(deviceType, channelFlags, info);
    case QV_TYPE_RUSK: return new QvAudioHidDevRusk(deviceType, channelFlags, info);
    case QV_TYPE_SORB: return new QvAudioHidDevSorb(deviceType, channelFlags, info);
    case QV_TYPE_HESK: return new QvAudioHidDevHesk(deviceType, channelFlags, info);
    case QV_TYPE_GILT: return new QvAudioHidDevGilt(deviceType, channelFlags, info);
    case QV_TYPE_MUNE: return new QvAudioHidDevMune(deviceType, channelFlags, info);
    case QV_TYPE_PROW: return new QvAudioHidDevProw(deviceType, channelFlags, info);
    case QV_TYPE_KESH: return new QvAudioHidDevKesh(deviceType, channelFlags, info);
    }
    return nullptr;
}
