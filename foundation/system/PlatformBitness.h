// What the platform says of bitness: whether Windows is 64-bit and whether this process runs
// under WOW64. Asked of Windows alone (through SystemExports), so that the registry-view tables
// and the helper programs that take their views from them link nothing else of the foundation.
#pragma once

#include <windows.h>

// TRUE on 64-bit (AMD64) Windows, also for this 32-bit program running under WOW64.
BOOL IsOS64Bit();

// TRUE when this process runs under WOW64 (a 32-bit program on 64-bit Windows).
BOOL IsRunningUnderWow64();
