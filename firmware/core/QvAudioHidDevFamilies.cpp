// The family shells' constructors and the choice of class by device type.
#include "firmware/core/QvAudioHidDevFamilies.h"

#include "firmware/core/HidLibTrace.h"

namespace {
// The report id and channel of the Prow family's input reports.
const BYTE PROW_LISTENER_REPORT = 1;
// StartInputListener below passes both values to StartListener, channel first and report second.
const DWORD PROW_LISTENER_CHANNEL = 0;
} // namespace

// The channel flags are accepted but not used. Configuration runs only after a successful Attach.
// A constructor returns no status, so after a failure the object still exists, merely
// unconfigured; with a null info its GetChannelCount gives 0.
QvAudioHidDevTarn::QvAudioHidDevTarn(LONG deviceType, DWORD, const QvAudioHidDevInfo* info)
{
    HID_TRACE_SCOPE("QvAudioHidDevTarn::QvAudioHidDevTarn");
    if (Attach(deviceType, info) == QVS_OK)
        AutoConfigure();
}

QvAudioHidDevSorb::QvAudioHidDevSorb(LONG deviceType, DWORD, const QvAudioHidDevInfo* info)
{
    HID_TRACE_SCOPE("QvAudioHidDevSorb::QvAudioHidDevSorb");
    if (Attach(deviceType, info) == QVS_OK)
        AutoConfigure();
}

QvAudioHidDevVelm::QvAudioHidDevVelm(LONG deviceType, DWORD, const QvAudioHidDevInfo* info)
{
    HID_TRACE_SCOPE("QvAudioHidDevVelm::QvAudioHidDevVelm");
    if (Attach(deviceType, info) == QVS_OK)
        AutoConfigure();
}

// The base part is built by Velm's protected default constructor, which attaches nothing. The
// channel is thus attached once, by the class actually being created, and virtual calls made from
// here reach Rusk's versions. Hesk, Gilt, Prow and Mune follow the same pattern; calling the
// base's public constructor instead would attach the channel twice.
QvAudioHidDevRusk::QvAudioHidDevRusk(LONG deviceType, DWORD, const QvAudioHidDevInfo* info)
{
    HID_TRACE_SCOPE("QvAudioHidDevRusk::QvAudioHidDevRusk");
    if (Attach(deviceType, info) == QVS_OK)
        AutoConfigure();
}

QvAudioHidDevHesk::QvAudioHidDevHesk(LONG deviceType, DWORD, const QvAudioHidDevInfo* info)
{
    HID_TRACE_SCOPE("QvAudioHidDevHesk::QvAudioHidDevHesk");
    if (Attach(deviceType, info) == QVS_OK)
        AutoConfigure();
}

QvAudioHidDevGilt::QvAudioHidDevGilt(LONG deviceType, DWORD, const QvAudioHidDevInfo* info)
{
    HID_TRACE_SCOPE("QvAudioHidDevGilt::QvAudioHidDevGilt");
    if (Attach(deviceType, info) == QVS_OK)
        AutoConfigure();
}

QvAudioHidDevProw::QvAudioHidDevProw(LONG deviceType, DWORD, const QvAudioHidDevInfo* info)
{
    HID_TRACE_SCOPE("QvAudioHidDevProw::QvAudioHidDevProw");
    if (Attach(deviceType, info) == QVS_OK)
        AutoConfigure();
}

// Hands back StartListener's status, so a failed start reaches the caller.
QvAudioHidDevStatus QvAudioHidDevProw::StartInputListener(QvInputReportHandler handler)
{
    HID_TRACE_SCOPE("QvAudioHidDevProw::StartInputListener");
    return StartListener(PROW_LISTENER_CHANNEL, PROW_LISTENER_REPORT, handler);
}

QvAudioHidDevStatus QvAudioHidDevProw::StopInputListener()
{
    HID_TRACE_SCOPE("QvAudioHidDevProw::StopInputListener");
    StopListenerThread();
    return QVS_OK;
}

// Built on Prow's default constructor, so it also inherits Prow's two listener methods.
QvAudioHidDevMune::QvAudioHidDevMune(LONG deviceType, DWORD, const QvAudioHidDevInfo* info)
{
    HID_TRACE_SCOPE("QvAudioHidDevMune::QvAudioHidDevMune");
    if (Attach(deviceType, info) == QVS_OK)
        AutoConfigure();
}

// Attaches only: the configuration step belongs to the EEPROM families, types 0 to 7.
QvAudioHidDevKesh::QvAudioHidDevKesh(LONG deviceType, DWORD, const QvAudioHidDevInfo* info)
{
    HID_TRACE_SCOPE("QvAudioHidDevKesh::QvAudioHidDevKesh");
    Attach(deviceType, info);
}

// The new object starts with one reference, which the caller gives back with Release. For a type
// outside 0 to 8 nothing is built, and the channel stays with the caller. A non-null result does
// not prove that the channel was attached.
QvAudioHidDevice* QvAudioHidDevCreate(LONG deviceType, DWORD channelFlags, const QvAudioHidDevInfo* info)
{
    HID_TRACE_SCOPE("QvAudioHidDevCreate");
    switch (deviceType) {
    // The numbers follow the device types, not the class tree: 3 is Sorb, 6 is Mune and 7 is Prow,
    // although Mune derives from Prow.
    case 0: return new QvAudioHidDevTarn(deviceType, channelFlags, info);
    case 1: return new QvAudioHidDevVelm(deviceType, channelFlags, info);
    case 2: return new QvAudioHidDevRusk(deviceType, channelFlags, info);
    case 3: return new QvAudioHidDevSorb(deviceType, channelFlags, info);
    case 4: return new QvAudioHidDevHesk(deviceType, channelFlags, info);
    case 5: return new QvAudioHidDevGilt(deviceType, channelFlags, info);
    case 6: return new QvAudioHidDevMune(deviceType, channelFlags, info);
    case 7: return new QvAudioHidDevProw(deviceType, channelFlags, info);
    case 8: return new QvAudioHidDevKesh(deviceType, channelFlags, info);
    }
    return nullptr;
}
