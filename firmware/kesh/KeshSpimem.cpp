// The Kesh's SPI flash and SFS file interfaces. Their operations are not built yet: each answers
// that it did nothing (and says so in the trace), never success.
#include "firmware/kesh/QvAudioHidDevKesh.h"

#include "firmware/core/HidLibTrace.h"

namespace {
QvAudioHidDevStatus NotBuilt(const char* operation)
{
    HidLibTraceF(HIDTRACE_SFS, "%s: not built; nothing done", operation);
    return QVS_INVALID_OPERATION;
}
} // namespace

QvAudioHidDevStatus QvAudioHidDevKesh::SpimemOpen(DWORD*, DWORD) { return NotBuilt("SpimemOpen"); }
QvAudioHidDevStatus QvAudioHidDevKesh::SpimemClose()
{
    m_spiOpen = FALSE;
    return NotBuilt("SpimemClose");
}
QvAudioHidDevStatus QvAudioHidDevKesh::SpimemRead(DWORD, DWORD, BYTE*, DWORD, QvAudioHidDevTransferResult*)
{
    return NotBuilt("SpimemRead");
}
QvAudioHidDevStatus QvAudioHidDevKesh::SpimemWrite(DWORD, DWORD, const BYTE*, DWORD, QvAudioHidDevTransferResult*)
{
    return NotBuilt("SpimemWrite");
}
QvAudioHidDevStatus QvAudioHidDevKesh::SpimemWriteBlock(DWORD, const BYTE*, DWORD, QvAudioHidDevTransferResult*)
{
    return NotBuilt("SpimemWriteBlock");
}
QvAudioHidDevStatus QvAudioHidDevKesh::SpimemEraseBlock(DWORD) { return NotBuilt("SpimemEraseBlock"); }
QvAudioHidDevStatus QvAudioHidDevKesh::SpimemProtect(DWORD) { return NotBuilt("SpimemProtect"); }
LONGLONG QvAudioHidDevKesh::SpimemSize()
{
    NotBuilt("SpimemSize");
    return -1;
}
QvAudioHidDevStatus QvAudioHidDevKesh::SpimemInfo(QvAudioHidDevSpimemInfo*) { return NotBuilt("SpimemInfo"); }
QvAudioHidDevStatus QvAudioHidDevKesh::SfsCreate(DWORD, DWORD, DWORD, DWORD*) { return NotBuilt("SfsCreate"); }
QvAudioHidDevStatus QvAudioHidDevKesh::SfsOpen(DWORD, DWORD, DWORD*) { return NotBuilt("SfsOpen"); }
QvAudioHidDevStatus QvAudioHidDevKesh::SfsWrite(DWORD, const BYTE*, DWORD, DWORD*) { return NotBuilt("SfsWrite"); }
QvAudioHidDevStatus QvAudioHidDevKesh::SfsRead(DWORD, BYTE*, DWORD, DWORD*) { return NotBuilt("SfsRead"); }
QvAudioHidDevStatus QvAudioHidDevKesh::SfsClose(DWORD) { return NotBuilt("SfsClose"); }
// The reserved places of the file interface.
QvAudioHidDevStatus QvAudioHidDevKesh::SfsReserved1() { return QVS_NOT_IMPLEMENTED; }
QvAudioHidDevStatus QvAudioHidDevKesh::SfsReserved2() { return QVS_NOT_IMPLEMENTED; }
QvAudioHidDevStatus QvAudioHidDevKesh::SfsReserved3() { return QVS_NOT_IMPLEMENTED; }
