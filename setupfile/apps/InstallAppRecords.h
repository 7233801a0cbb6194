// The records by which the setup-file engine describes application lines of setup INI files to
// its callers: the lines of one install section, one line with its file and folder, and the
// folders a line's command reaches up and down.
#pragma once

#include "framework/CList.h"
#include "framework/CString.h"

#include <windows.h>

// One application line of an install section: its command, arguments and launch flags.
struct INSTALLAPP_SECTION_INFO {
    CString csInstallCmd;      // field 1, trimmed at both ends
    CString csInstallArg;      // field 2, trimmed at both ends
    DWORD dwInstallFlags = 0;  // field 3 as a number; 0 when absent
};

// One application line of a setup INI file with where it stands: five texts.
enum : int {
    INSTALL_APP_INFO_INI_PATH = 0,    // full path of the INI file that holds the line
    INSTALL_APP_INFO_SECTION = 1,     // the install-app section that holds the line
    INSTALL_APP_INFO_LINE_TEXT = 2,   // the line's fields joined by commas, as the INF reader returns them
    INSTALL_APP_INFO_COMMAND = 3,     // field 1: the command, such as ..\Apps\Setup.exe
    INSTALL_APP_INFO_TOP_FOLDER = 4,  // the command's leading folder with its ..\ steps; one blank without a backslash
    INSTALL_APP_INFO_TEXT_COUNT = 5,
};

struct INSTALL_APP_INFO {
    CString csText[INSTALL_APP_INFO_TEXT_COUNT];
};

// How far a line's command reaches: the number of "..\" steps it climbs, and the folder it names
// below them (the command without those steps and without its file name, trimmed).
struct INSTALL_APP_FOLDER_INFO {
    DWORD dwDepth = 0;
    CString csFolder;
};

// The top folder of a command that has none.
#define INSTALL_APP_NO_TOP_FOLDER " "
