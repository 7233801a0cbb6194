// Reading a DLL's export names from its file, without loading it: a package's DLLs are looked at
// in an elevated process, where loading one would run its start-up code. Every offset and length
// the file gives is checked against the file before it is used.
#pragma once

#include <windows.h>

// A file longer than this is not read.
constexpr DWORD EXPORT_TABLE_FILE_MAX_BYTES = 64 * 1024 * 1024;
// Export names longer than this are not compared.
constexpr DWORD EXPORT_NAME_MAX_CHARS = 256;

// The machine type of the running program's own build (IMAGE_FILE_MACHINE_I386 or _AMD64).
WORD GetOwnMachineType();

// TRUE when the file is a DLL image of the given machine type whose export table names the
// function. FALSE for any other file, a damaged one, or one that cannot be read.
BOOL DllFileExports(LPCSTR pszPath, WORD wMachine, LPCSTR pszFunction);
