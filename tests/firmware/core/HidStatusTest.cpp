// The status texts, and codes past the last.
#include "firmware/core/HidStatus.h"

#include <gtest/gtest.h>

TEST(HidStatus, TextsByCode)
{
    const struct {
        QvAudioHidDevStatus code;
        const wchar_t* text;
    } rows[] = {
        {0, L"OK"},
        {3, L"Device not found"},
        {19, L"Insufficient (too small) buffer size"},
        {24, L"Device read error"},
        {32, L"Incompatible patch file (wrong device)"},
        {47, L"OTP already programmed"},
        {48, L"BRIX: Firmware command returned with error"},
        {52, L"BRIX: SPI memory invalidate failure"},
        // The front end's line for an image larger than the flash.
        {56, L"BRIX: Invalid size of file"},
        {63, L"BRIX: Attempt to read/write beyond file"},
        {64, L"Invalid status"},
        {0xFFFFFFFF, L"Invalid status"},
    };
    for (const auto& row : rows)
        EXPECT_STREQ(row.text, QvAudioHidDevStatusText(row.code)) << "code " << row.code;
}
