// The layout table: per device type, where each EEPROM item and chip register lies (-1: not
// present), and the flags configuration sets. Each device object works on its own copy.
#pragma once

#include <windows.h>

const DWORD QV_REGISTER_ENTRIES = 43;

enum : DWORD {
    QV_REG_PARTITION1_MARKER = 0,
    QV_REG_DEVICE_TEXT_POINTER = 1,
    QV_REG_PATCH_VERSION = 2,
    QV_REG_TEXT_SIGNATURE = 19,     // computed once
    QV_REG_PARTITION2_MARKER = 20,
    QV_REG_PARTITION2_TEXT = 21,
    QV_REG_PARTITION2_VERSION = 22,
    QV_REG_PARTITION3_MARKER = 23,
    QV_REG_PARTITION3_TEXT = 24,
    QV_REG_PARTITION3_VERSION = 25,
    QV_REG_EEPROM_SIZE_CODE = 26,
    QV_REG_PATCH_STATE = 27,
    QV_REG_FIRMWARE_VERSION = 28,
    QV_REG_CHIP_REVISION = 29,
    QV_REG_RAM_VARIANT = 38,
    QV_REG_EEPROM_DETECTED = 39,
    QV_REG_EEPROM_VALID = 40,
    QV_REG_EEPROM_AWARE = 41,
    QV_REG_PATCH_PRESENT = 42,
};

extern const LONG QV_REGISTER_TABLE[9][QV_REGISTER_ENTRIES];
