// Files in the Kesh flash's SFS areas (1 the files area, 2 the storage area).
#pragma once

#include "firmware/core/HidStatus.h"
#include "firmware/core/IQvAudioBase.h"

// Files are worked through an index: SfsCreate and SfsOpen take a location and file id and have an
// index to fill in, which SfsWrite, SfsRead and SfsClose then take.
class IQvAudioHidDevSfs : public IQvAudioBase {
public:
    virtual QvAudioHidDevStatus SfsCreate(DWORD location, DWORD fileId, DWORD blocks, DWORD* index) = 0;
    virtual QvAudioHidDevStatus SfsOpen(DWORD location, DWORD fileId, DWORD* index) = 0;
    virtual QvAudioHidDevStatus SfsWrite(DWORD index, const BYTE* data, DWORD size, DWORD* count) = 0;
    virtual QvAudioHidDevStatus SfsRead(DWORD index, BYTE* buffer, DWORD size, DWORD* count) = 0;
    // The reserved methods take no arguments but hold places in the virtual table, so moving one
    // would shift the entries after it.
    virtual QvAudioHidDevStatus SfsReserved1() = 0;
    virtual QvAudioHidDevStatus SfsClose(DWORD index) = 0;
    virtual QvAudioHidDevStatus SfsReserved2() = 0;
    virtual QvAudioHidDevStatus SfsReserved3() = 0;
};

#define QV_IID_SFS "IQvAudioHidDevSfs"
