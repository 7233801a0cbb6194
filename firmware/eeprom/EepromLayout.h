// Where the EEPROM items lie (addresses in bytes, 16-bit values little-endian), and the marks and
// codes found there.
#pragma once

#include <windows.h>

const DWORD EE_VALIDITY = 0;
const DWORD EE_SIZE_CODE = 1;
const DWORD EE_STORAGE_SIZE = 5;
const DWORD EE_PATCH_MARKER = 20;          // "P" and a 16-bit value: a patch is in place
const DWORD EE_HEADER = 32;
const DWORD EE_APPLICATION_STATUS = 43;    // also the byte of the EEPROM write test
const DWORD EE_TEST_MARK = 188;
const DWORD EE_MUNE_SECOND_SERIAL = 200;

// Offsets inside the cached header.
const DWORD HDR_LAYOUT_SIGNATURE = 41 - EE_HEADER;
const DWORD HDR_LAYOUT_VERSION = 42 - EE_HEADER;
const DWORD HDR_APPLICATION_STATUS = 43 - EE_HEADER;
const DWORD HDR_SERIAL_ADDRESS = 56 - EE_HEADER;

const BYTE EE_VALID_MARK = 0x4C;
const BYTE EE_TEST_BYTE = 'T';
const BYTE EE_PATCH_MARK = 'P';
const BYTE EE_BLANK = 0xFF;
const BYTE APP_STATUS_SERIAL = 0x01;
const BYTE USB_STRING_DESCRIPTOR = 3;
// Size codes above this give size 0; the largest gives 2^31 bytes.
const BYTE EE_LARGEST_SIZE_CODE = 23;

const DWORD QV_SERIAL_MAX_CHARS = 126;
const DWORD QV_DEVICE_TEXT_MAX_CHARS = 100;
const DWORD QV_HID_STRING_CHARS = 127;
