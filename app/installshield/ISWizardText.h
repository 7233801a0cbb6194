// The texts of one InstallShield-look wizard page, in the order the page shows them; the caller
// owns the record and sets the module whose pictures the page draws.
#pragma once

#include "framework/CString.h"

#include <windows.h>

struct ISWizardText {
    CString csTitle;
    CString csHeading;
    CString csText1;
    CString csText2;
    CString csText3;
    CString csText4;
    CString csText5;
    CString csButton1; // ends the page with IDOK; hidden when empty
    CString csButton2; // ends the page with IDCANCEL; hidden when empty
    HMODULE hResModule = NULL;
};
