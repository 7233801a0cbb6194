// The update frameworks' exit codes and result texts in one table.
#include "app/updatepackage/MUPExitCodes.h"

// Two linear searches share this table: a result word is looked up in the first column for its
// exit code, and that code in the second for its log text. Only 0 and 3010 stand in both columns,
// each mapped to itself; another overlap could make a second translation change the code.
const MUP_EXIT_CODE_ROW g_MUPExitCodes[] = {
    {0, MUP_EXIT_SUCCESS, "Execution Successfull\n"},
    {0x1, MUP_EXIT_ERROR, "Execution Error\n"},
    {0x100, MUP_EXIT_DOWNGRADE_REFUSED, "Execution Error\n"},
    {0x200, MUP_EXIT_HARD_ERROR, "Execution Error: Hard Error\n"},
    {0x800, MUP_EXIT_PLATFORM_UNSUPPORTED, "Execution Error: Install Platform Unsupported\n"},
    {0x1000, MUP_EXIT_REBOOTING, "System Rebooting\n"},
    {0x2000, MUP_EXIT_PASSWORD_REQUIRED, "Execution Error: Password Required\n"},
    {0x4000, MUP_EXIT_NO_DOWNGRADE, "Execution Error: No Downgrade\n"},
    {0x8000, MUP_EXIT_REBOOT_PENDING, "Reboot Update Pending\n"},
    {0x10000, MUP_EXIT_UNKNOWN_PRODUCT, "Execution Error: Unknown Product\n"},
    {0x20000, MUP_EXIT_UNKNOWN_OPTION, "Execution Error: Unknown Option\n"},
    {MUP_EXIT_REBOOT_REQUIRED, MUP_EXIT_REBOOT_REQUIRED, "Reboot Required\n"},
};
// Counted here because the header declares the array without a size.
const int g_nMUPExitCodes = sizeof(g_MUPExitCodes) / sizeof(g_MUPExitCodes[0]);

int TranslateMUPRetVal(int nRetVal)
{
    for (const MUP_EXIT_CODE_ROW& row : g_MUPExitCodes) {
        // 0x1000 gives 1641, but 0x1001 equals no row.
        if (row.nRetVal == nRetVal)
            return row.nExitCode;
    }
    return nRetVal;
}

// A word with the top bit set turns negative, matches no row and returns with its bits unchanged.
DWORD TranslateMUPRetValWord(DWORD nRetVal)
{
    return static_cast<DWORD>(TranslateMUPRetVal(static_cast<int>(nRetVal)));
}

const char* GetMUPResultText(int nExitCode)
{
    for (const MUP_EXIT_CODE_ROW& row : g_MUPExitCodes) {
        // Compares translated codes: 1641 finds its text, the raw word 0x1000 would not.
        if (row.nExitCode == nExitCode)
            return row.pszLogText;
    }
    return MUP_LOG_OTHER_ERROR;
}
