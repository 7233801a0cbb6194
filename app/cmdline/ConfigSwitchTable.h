// The configuration switches in the order they are read: one row per switch, naming its value
// form, the run modes it is read in, and what an accepted occurrence sets. Rows whose effect is
// more than bits and a text name a function that does the rest.
#pragma once

#include "foundation/setup/SetupParms.h"
#include "framework/CString.h"

#include <windows.h>

class CSetupApp;

// Which runs read a switch; in the others it stays in the line.
enum CONFIG_SWITCH_BLOCK {
    SWITCH_BLOCK_ALL,
    SWITCH_BLOCK_INSTALL,    // dwMode has INSTALL_MODE
    SWITCH_BLOCK_UNINSTALL,  // dwMode has UNINSTALL_MODE
    SWITCH_BLOCK_NOT_COPY,   // not the self-deleting uninstaller copy
};

// How the occurrences are read.
enum CONFIG_SWITCH_READ {
    SWITCH_READ_ALL,         // every occurrence is cut, the last one's value counts
    SWITCH_READ_EACH_FIRST,  // first occurrence after first occurrence, each applied on its own
};

// The further effect of an accepted value.
typedef void (*PFN_CONFIG_SWITCH_APPLY)(CSetupApp& app, CString& csCmdLine, const CString& csValue);
// A row that reads the line its own way (defaults when absent, passes, several switches).
typedef void (*PFN_CONFIG_SWITCH_READ)(CSetupApp& app, CString& csCmdLine);

struct CONFIG_SWITCH {
    LPCSTR pszName;                  // NULL: a step without a switch of its own (pfnRead)
    LPCSTR pszElseName;              // read when pszName is not given ("FR", else "R")
    int nForm;                       // value form of CCmdLineParser::GetSwitchValue
    CONFIG_SWITCH_BLOCK eBlock;
    CONFIG_SWITCH_READ eRead;
    DWORD dwModeBits;                // set in dwMode
    ULONGLONG ullConfigBits;         // set in dwSetupConfig
    ULONGLONG ullConfig3Bits;        // set in dwSetupConfig3
    CString SETUP_PARMS::*pText;     // receives the value
    PFN_CONFIG_SWITCH_APPLY pfnApply;
    PFN_CONFIG_SWITCH_READ pfnRead;  // replaces the reading above
};

// The table and its length.
const CONFIG_SWITCH* GetConfigSwitches(int* pnCount);
