// One application line of a setup INI file as the setup-file engine describes it to the
// update-package correction: five texts, of which the correction reads four.
#pragma once

#include "framework/CString.h"

enum : int {
    INSTALL_APP_INFO_INI_PATH = 0,    // full path of the INI file that holds the line
    INSTALL_APP_INFO_SECTION = 1,     // the section (not used by the correction)
    INSTALL_APP_INFO_LINE_TEXT = 2,   // the line's fields joined by commas, as the INF reader returns them
    INSTALL_APP_INFO_COMMAND = 3,     // field 1: the command, such as ..\Apps\Setup.exe
    INSTALL_APP_INFO_TOP_FOLDER = 4,  // the command's leading folder with its ..\ steps; one blank without a backslash
    INSTALL_APP_INFO_TEXT_COUNT = 5,
};

struct INSTALL_APP_INFO {
    CString csText[INSTALL_APP_INFO_TEXT_COUNT];
};
