// The check before bytes go into one-time-programmable memory: a programmed byte is never
// written again, except 0xFF into the few places that may be cleared to all ones.
#pragma once

#include "firmware/core/IQvAudioHidDev.h"

// Up to four bytes at address; a count of 0 or above 4 passes. 47 when a byte is programmed.
QvAudioHidDevStatus OtpWriteCheck(IQvAudioHidDev* device, DWORD address, const BYTE* data, DWORD count);
