// The library's fixed numbers: the maker's identities the build is configured with, the limits of
// report I/O and the bounds it puts on what a device may answer. Named once, here.
#pragma once

#include <windows.h>

// The maker's USB vendor id, and the product id whose type-0 codecs are driven as Velm codecs.
const USHORT QV_USB_VENDOR_ID = 0x7E2D;
const USHORT QV_FORCED_VELM_PRODUCT_ID = 0x0A11;
// The model number the Tarn chip's code text names, and the base of the Gilt family's numbers for
// revisions without one of their own.
const DWORD QV_TARN_MODEL_NUMBER = 73100;
const DWORD QV_GILT_BASE_NUMBER = 76600;
// The Kesh chip's model number (its firmware does not say one).
const DWORD QV_KESH_MODEL_NUMBER = 78400;

// Device types (the rows of the signature table); -1 asks for any, 9 walks every device.
const LONG QV_TYPE_ANY = -1;
const LONG QV_TYPE_ENUMERATE = 9;
const LONG QV_TYPE_COUNT = 9;
enum : LONG {
    QV_TYPE_TARN = 0,
    QV_TYPE_VELM = 1,
    QV_TYPE_RUSK = 2,
    QV_TYPE_SORB = 3,
    QV_TYPE_HESK = 4,
    QV_TYPE_GILT = 5,
    QV_TYPE_MUNE = 6,
    QV_TYPE_PROW = 7,
    QV_TYPE_KESH = 8,
};

const DWORD QV_MAX_CHANNELS = 4;
const DWORD QV_CHANNEL_FLAG_FORCED_TYPE = 0x40;

// HID strings the discovery and configuration read, and the buffer they are read into (bytes).
const ULONG QV_STRING_SIGNATURE = 41;
const ULONG QV_STRING_OPTIONS = 50;
const ULONG QV_HID_STRING_BYTES = 254;

// The connector remembers this many paths handed out by enumeration, each this many characters.
const DWORD QV_CONNECTOR_PATHS = 50;
const DWORD QV_CONNECTOR_PATH_CHARS = 512;

// Report I/O defaults of every device object.
const DWORD QV_READ_ATTEMPT_LIMIT = 1000;
const DWORD QV_READ_WAIT_MS = 100;
const DWORD QV_WRITE_WAIT_MS = 100;
const DWORD QV_WRITE_RETRY_LIMIT = 5;
const DWORD QV_RETRY_PAUSE_MS = 1;
// A report is issued at most this many times after time-outs or unexplained read failures; a
// device that never completes one must not hold the caller for ever.
const DWORD QV_REPORT_ISSUE_LIMIT = 10;
const DWORD QV_DEVICE_MUTEX_WAIT_MS = 5000;
// The listener's pause on its stop event before it reads again after a read that failed at once.
const DWORD QV_LISTENER_RETRY_MS = 100;
const DWORD QV_LISTENER_REPORT_BYTES = 62;
const DWORD QV_LISTENER_HANDLERS = 16;
const DWORD QV_LISTENER_STACK = 256 * 1024;

// The largest report any codec uses, and the data a transfer record keeps of one report.
const DWORD QV_MAX_REPORT_BYTES = 64;
const DWORD QV_REPORT_DATA_BYTES = 60;
