// Chip registers and marks more than one family file uses.
#pragma once

#include <windows.h>

const DWORD QV_CHIP_REVISION_REGISTER = 0x1005;
// Bit 7: the Velm branch's EEPROM write mode.
const DWORD QV_WRITE_MODE_REGISTER = 0x1000;
const DWORD QV_WRITE_MODE_BIT = 7;
// The device text that marks a Kormat device.
const char QV_KORMAT_TEXT[] = "Kormat";
