// The temporary package copies that pre-install and continuation runs work from, as a recorded
// "PreInstallPath" names them: the one shape of folder such a record may make the program delete.
#pragma once

#include "framework/CString.h"

#include <windows.h>

// The saved-info value naming the current temporary package copy (or the OS folder inside it).
#define PRE_INSTALL_PATH_VALUE "PreInstallPath"
// "PreInstallPath" is read through a buffer of this many bytes.
constexpr DWORD PRE_INSTALL_PATH_BUFFER_SIZE = 500;
// The temporary package copies lie in this folder of the Windows folder, each named
// "setup<seconds><milliseconds>xyz" (upper-case hexadecimal).
#define TEMP_INSTALL_COPY_FOLDER "\\Tlvr\\"
#define TEMP_INSTALL_COPY_PREFIX "setup"
#define TEMP_INSTALL_COPY_SUFFIX "xyz"

// The Windows folder as the system gives it; empty when it cannot be read.
CString GetWindowsFolderPath();
// The full form of a path (GetFullPathName); empty when it cannot be made or is MAX_PATH or longer.
CString GetFullPathText(const CString& csPath);

// TRUE when the path, canonicalised, is one folder "<Windows>\Tlvr\setup<hex>xyz" (a trailing
// backslash allowed): only such a folder may a recorded "PreInstallPath" make us delete.
BOOL IsOwnTempInstallCopy(const CString& csPath);

// The copy's root in a recorded path: the text up to and including the first "xyz\" (any case).
// FALSE when the text holds none.
BOOL GetTempInstallCopyRoot(const CString& csRecordedPath, CString& csCopyRoot);
