// A file's SHA-256 digest: what an install records of a file it made, so that a later uninstall
// can tell that very file from another one that came to lie under the same name.
#pragma once

#include "framework/CString.h"

#include <windows.h>

#include <cstddef>

// The digest of the bytes as 64 lower-case hexadecimal digits.
CString DigestOfBytes(const void* pData, size_t cbData);

// The digest of the file's bytes into csDigest (64 lower-case hexadecimal digits); FALSE, and
// csDigest empty, when the file cannot be opened or read to its end.
BOOL FileDigest(LPCSTR pszPath, CString& csDigest);
