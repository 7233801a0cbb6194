// The record of one HID channel of a codec: what discovery found and the handles it opened.
#pragma once

#include <windows.h>

struct QvAudioHidDevInfo {
    LONG deviceType;
    DWORD channelFlags;      // QV_CHANNEL_FLAG_FORCED_TYPE when discovery forced the type
    wchar_t* devicePath;     // owned by the record
    USHORT vendorId;
    USHORT productId;
    USHORT versionNumber;
    USHORT usagePage;
    USHORT usage;
    USHORT featureLength;
    USHORT inputLength;
    USHORT outputLength;
    USHORT capsCounts[10];   // link collection nodes, then input, output, feature button caps,
                             // value caps and data indices, in the order Windows gives them
    HANDLE hDevice;
    HANDLE hWrite;
    HANDLE hRead;
    HANDLE hEvent;
    HANDLE hMutex;           // the device mutex; 0 on a further channel
};

#ifndef _WIN64
static_assert(sizeof(QvAudioHidDevInfo) == 68, "the channel record keeps its size");
#endif
