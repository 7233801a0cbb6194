// The fixed texts of the library's status codes.
#include "firmware/core/HidStatus.h"

#include "firmware/core/HidLibTrace.h"

namespace {

// The status code itself is the index, so the order here must match the enum: 0 gives "OK", 1
// gives "Operation aborted by user" and 11 gives "Invalid operation". The bound QVS_LAST + 1 makes
// one text too many a compile error, but one too few only leaves a null pointer in the last slot,
// so a new status needs its text added at the same position.
const wchar_t* const s_texts[QVS_LAST + 1] = {
    L"OK",
    L"Operation aborted by user",
    L"System (OS) error",
    L"Device not found",
    L"Device not ready",
    L"Insufficient memory",
    L"Feature not implemented",
    L"Invalid (null) pointer",
    L"Invalid handle",
    L"Invalid interface",
    L"Invalid device type",
    L"Invalid operation",
    L"Invalid parameter",
    L"Invalid configuration",
    L"Invalid memory type",
    L"Invalid memory access",
    L"Invalid memory address",
    L"Invalid (null) buffer",
    L"Invalid (zero) buffer size",
    L"Insufficient (too small) buffer size",
    L"Invalid bit field",
    L"Invalid bit field value",
    L"Invalid length of USB string",
    L"Invalid descriptor of USB string",
    L"Device read error",
    L"Device write error",
    L"File open error",
    L"File read error",
    L"File write error",
    L"File close error",
    L"Invalid patch file",
    L"Incompatible patch file (conflict with EEPROM size)",
    L"Incompatible patch file (wrong device)",
    L"Incompatible patch file (wrong FW version)",
    L"Incompatible patch file (unsafe contents)",
    L"Patch verification failed",
    L"Memory is not patchable",
    L"Serial number is not supported",
    L"Serial number is not programmed",
    L"Serial number is already programmed",
    L"Serial number is too long",
    L"Serial number is too short",
    L"Serial number template is undefined",
    L"Invalid serial number",
    L"EEPROM not detected",
    L"EEPROM size is unknown",
    L"EEPROM storage area is not supported",
    L"OTP already programmed",
    L"BRIX: Firmware command returned with error",
    L"BRIX: Invalid Firmware image file",
    L"BRIX: Invalid Firmware upgrade type",
    L"BRIX: SPI memory write failure",
    L"BRIX: SPI memory invalidate failure",
    L"BRIX: SPI memory validate failure",
    L"BRIX: Corrupted file system",
    L"BRIX: Invalid location in file system",
    L"BRIX: Invalid size of file",
    L"BRIX: Invalid index of file",
    L"BRIX: Invalid name of file",
    L"BRIX: file is already open",
    L"BRIX: file not found",
    L"BRIX: file system is full",
    L"BRIX: file system table is full",
    L"BRIX: Attempt to read/write beyond file",
};

} // namespace

// The result points to a literal that lives as long as the program, so the caller frees nothing.
// The text is fixed per code: for a system error it does not carry the Windows error number.
const wchar_t* QvAudioHidDevStatusText(QvAudioHidDevStatus status)
{
    HID_TRACE_SCOPE("QvAudioHidDevStatusText");
    // A code past the last one would index beyond the table, so it gets a text of its own;
    // QVS_LAST itself is still a valid index.
    if (status > QVS_LAST)
        return L"Invalid status";
    return s_texts[status];
}
