// The exit codes that computer makers' update frameworks expect, translated from this program's
// result bits, and the update log's result text of each. The table only grows: a code, once
// shipped, never changes meaning.
#pragma once

#include <windows.h>

// The framework's codes.
constexpr int MUP_EXIT_SUCCESS = 0;
constexpr int MUP_EXIT_ERROR = 1603;
constexpr int MUP_EXIT_DOWNGRADE_REFUSED = 3;
constexpr int MUP_EXIT_HARD_ERROR = 4;
constexpr int MUP_EXIT_PLATFORM_UNSUPPORTED = 1633;
constexpr int MUP_EXIT_REBOOTING = 1641;
constexpr int MUP_EXIT_PASSWORD_REQUIRED = 7;
constexpr int MUP_EXIT_NO_DOWNGRADE = 8;
constexpr int MUP_EXIT_REBOOT_PENDING = 9;
constexpr int MUP_EXIT_UNKNOWN_PRODUCT = 1605;
constexpr int MUP_EXIT_UNKNOWN_OPTION = 1608;
constexpr int MUP_EXIT_REBOOT_REQUIRED = 3010;

// One row: a whole result word, the framework's code, and the update log's text for that code.
struct MUP_EXIT_CODE_ROW {
    int nRetVal;
    int nExitCode;
    const char* pszLogText;
};

// The rows, in the order the update log's texts are looked up.
extern const MUP_EXIT_CODE_ROW g_MUPExitCodes[];
extern const int g_nMUPExitCodes;

// The text for every code the table does not list.
#define MUP_LOG_OTHER_ERROR "Execution Error\n"

// The framework's code of a result word: only a word equal to a listed one is translated; every
// other word (also two listed bits together) is returned as it is. Translating twice equals
// translating once.
int TranslateMUPRetVal(int nRetVal);
// The same for the application's exit-code hook.
DWORD TranslateMUPRetValWord(DWORD nRetVal);
// The update log's result text of a translated code.
const char* GetMUPResultText(int nExitCode);
