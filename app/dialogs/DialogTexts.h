// The dialogs' texts from the string tables in the run's language.
#pragma once

#include "foundation/setup/SetupParms.h"

#include <string>
#include <windows.h>

// String uID in the record's language; empty when that language's table lacks it.
std::wstring LoadDialogText(const SETUP_PARMS* pSetupParms, UINT uID);
// Application mode picks the second of two texts.
std::wstring LoadModeText(const SETUP_PARMS* pSetupParms, UINT uID, UINT uAppModeID);
// Every occurrence of pszFind in text replaced by the replacement.
std::wstring ReplaceAll(std::wstring text, const wchar_t* pszFind, const std::wstring& replacement);
// ANSI text of the thread's code page as UTF-16.
std::wstring AnsiToWide(const char* pszText);
