// The codec family classes. Here they are shells: each constructor attaches the channel and, for
// the EEPROM families (types 0 to 7), runs the common configuration step; the family rules come
// with their own operations.
//
//   QvAudioHidDevice
//     Tarn (0), Sorb (3), Kesh (8)
//     Velm (1) < Rusk (2) < Hesk (4) < Gilt (5), Prow (7) < Mune (6)
#pragma once

#include "firmware/core/QvAudioHidDevice.h"

class QvAudioHidDevTarn : public QvAudioHidDevice {
public:
    QvAudioHidDevTarn(LONG deviceType, DWORD channelFlags, const QvAudioHidDevInfo* info);
};

class QvAudioHidDevSorb : public QvAudioHidDevice {
public:
    QvAudioHidDevSorb(LONG deviceType, DWORD channelFlags, const QvAudioHidDevInfo* info);
};

class QvAudioHidDevVelm : public QvAudioHidDevice {
public:
    QvAudioHidDevVelm(LONG deviceType, DWORD channelFlags, const QvAudioHidDevInfo* info);

protected:
    QvAudioHidDevVelm() {}
};

class QvAudioHidDevRusk : public QvAudioHidDevVelm {
public:
    QvAudioHidDevRusk(LONG deviceType, DWORD channelFlags, const QvAudioHidDevInfo* info);

protected:
    QvAudioHidDevRusk() {}
};

class QvAudioHidDevHesk : public QvAudioHidDevRusk {
public:
    QvAudioHidDevHesk(LONG deviceType, DWORD channelFlags, const QvAudioHidDevInfo* info);

protected:
    QvAudioHidDevHesk() {}
};

class QvAudioHidDevGilt : public QvAudioHidDevHesk {
public:
    QvAudioHidDevGilt(LONG deviceType, DWORD channelFlags, const QvAudioHidDevInfo* info);
};

// Prow and Mune hear input report 1 on channel 0.
class QvAudioHidDevProw : public QvAudioHidDevHesk {
public:
    QvAudioHidDevProw(LONG deviceType, DWORD channelFlags, const QvAudioHidDevInfo* info);
    QvAudioHidDevStatus StartInputListener(QvInputReportHandler handler) override;
    QvAudioHidDevStatus StopInputListener() override;

protected:
    QvAudioHidDevProw() {}
};

class QvAudioHidDevMune : public QvAudioHidDevProw {
public:
    QvAudioHidDevMune(LONG deviceType, DWORD channelFlags, const QvAudioHidDevInfo* info);
};

class QvAudioHidDevKesh : public QvAudioHidDevice {
public:
    QvAudioHidDevKesh(LONG deviceType, DWORD channelFlags, const QvAudioHidDevInfo* info);
};

// The object of a channel's type (0 to 8) built on its first channel, or null for another type.
QvAudioHidDevice* QvAudioHidDevCreate(LONG deviceType, DWORD channelFlags, const QvAudioHidDevInfo* info);
