// Whether Windows protects a file (Windows File Protection): such a file is never deleted or
// scheduled for deletion by an uninstall, whatever INF listed it. Tests replace the system's
// answer through the setter, as no test prefix protects a file of its own.
#pragma once

#include <windows.h>

typedef BOOL (*SYSTEM_FILE_PROTECTION_QUERY)(LPCSTR pszPath);

// TRUE when the system protects the file (SfcIsFileProtected); FALSE when it cannot say.
BOOL IsSystemProtectedFile(LPCSTR pszPath);

// Replaces the query; answers the previous one. NULL puts the system's back.
SYSTEM_FILE_PROTECTION_QUERY SetSystemFileProtectionQuery(SYSTEM_FILE_PROTECTION_QUERY pfnQuery);
