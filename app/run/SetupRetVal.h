// The end of every run: the result word nRetVal becomes the process exit code. A root instance
// reports only a few plain values to the person or script that started it; a child reports its raw
// bits to the parent that waits for it; update-package callers get their own translation.
#pragma once

#include "foundation/setup/SetupParms.h"

// The update-package translation of a root instance's result word.
typedef DWORD (*PFN_TRANSLATE_RETVAL)(DWORD nRetVal);

// CSetupApp::SetupRetVal: computes the exit code from the record (the instance is the root when
// hRootMutex is set), stores it in nRetVal and returns it. Without a translation, an
// update-package root keeps its word as it is.
int ComputeSetupRetVal(SETUP_PARMS* pSetupParms, PFN_TRANSLATE_RETVAL pfnTranslateMUP);
