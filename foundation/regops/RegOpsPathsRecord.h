// The record of the registry-described operation lists an install ran: HKLM
// "Software\YOR\<identifier>\RegOpsPaths", one REG_SZ value per list root (name and data both the
// root), in the view RegistryViews.h names. The install engine writes it in each of its passes; the
// uninstall engine reads it, runs the same roots in its own passes and deletes roots and record.
// Both sides take the key, the view and the rule which roots may be run from here.
#pragma once

#include "framework/CString.h"

#include <windows.h>

// The record of an identifier: REGOPS_RECORD_ROOT + identifier + REGOPS_RECORD_KEY.
#define REGOPS_RECORD_ROOT "Software\\YOR\\"
#define REGOPS_RECORD_KEY "\\RegOpsPaths"

// The record's key of an identifier (below HKLM).
CString RegOpsPathsRecordKey(const CString& csIdentifier);

// TRUE when the identifier's record key may be written and deleted: it names a key of its own below
// "Software\YOR\" (not empty, no empty part), as IsDeletableSoftwareKey decides.
BOOL IsRegOpsRecordIdentifier(const CString& csIdentifier);

// A list root as a package's "REG_OPS_PATH" value gives it, as it is run and recorded: upper case,
// with "Software\" put before unless it begins with "SOFTWARE\".
CString RegOpsPathFromPackageValue(LPCSTR pszValue);

// TRUE when a list root may be run, recorded and, after the uninstall, deleted: a product's key
// below "SOFTWARE" (IsDeletableSoftwareKey, so never a shared or system tree) that fits a pass's
// record (REGOPS_PATH_SIZE, terminator included) without being cut.
BOOL IsRunnableRegOpsPath(const CString& csPath);

// Creates the identifier's record when missing and writes the root into it (overwriting); FALSE,
// with a failure line, when the identifier or the root is refused or the write failed.
BOOL WriteRegOpsPathsRecord(const CString& csIdentifier, const CString& csPath);
