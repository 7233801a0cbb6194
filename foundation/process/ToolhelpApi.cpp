// The Toolhelp table and its stand-in entries for a program that has no loader.
#include "foundation/process/ToolhelpApi.h"

namespace {
HANDLE MissingCreateSnapshot(DWORD, DWORD) { return INVALID_HANDLE_VALUE; }
BOOL MissingProcessEntry(HANDLE, LPPROCESSENTRY32) { return FALSE; }
BOOL MissingModuleEntry(HANDLE, LPMODULEENTRY32) { return FALSE; }

// Constant-initialised, so it is in place before any start-up code fills or reads it.
const TOOLHELP_API_TABLE g_missingToolhelp = {MissingCreateSnapshot, MissingProcessEntry,
                                              MissingProcessEntry, MissingModuleEntry,
                                              MissingModuleEntry};
TOOLHELP_API_TABLE g_toolhelp = {MissingCreateSnapshot, MissingProcessEntry, MissingProcessEntry,
                                 MissingModuleEntry, MissingModuleEntry};
} // namespace

TOOLHELP_API_TABLE& GetToolhelpApi() { return g_toolhelp; }
const TOOLHELP_API_TABLE& GetMissingToolhelpApi() { return g_missingToolhelp; }
