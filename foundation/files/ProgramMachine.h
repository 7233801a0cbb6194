// The machine a program file is built for, read from its PE headers through a handle the caller
// holds: the file checked is the file the caller goes on to copy or start, whatever is put at its
// path meanwhile.
#pragma once

#include "framework/CString.h"

#include <windows.h>

// The machine field of the file's PE header (IMAGE_FILE_MACHINE_I386, _AMD64, _ARM64, ...), read
// from the start of the file whatever the handle's file pointer. IMAGE_FILE_MACHINE_UNKNOWN when
// the file is no Windows program: no "MZ" header, no "PE" signature where it points, no optional
// header of a 32-bit or 64-bit image, a file cut short before any of them, or no readable handle.
WORD ReadProgramMachine(HANDLE hFile);

// TRUE for the machines of 64-bit Windows programs (AMD64, ARM64).
BOOL Is64BitProgramMachine(WORD wMachine);

// What a file of that machine is, for the log: "a 64-bit program (AMD64)", "a 32-bit program
// (i386)", "a program for machine 0x1C4", "no Windows program".
CString DescribeProgramMachine(WORD wMachine);
