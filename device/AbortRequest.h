// The outside request to stop a running driver install: another program (an outside installer or
// a controlling process) leaves the value "ABORT" under HKLM "SOFTWARE\TLVR_YOR_MUTEX"; this program
// never writes it. It is looked for right after a driver install call and removed when found.
#pragma once

#include <windows.h>

const char ABORT_REQUEST_KEY[] = "SOFTWARE\\TLVR_YOR_MUTEX";
const char ABORT_REQUEST_VALUE[] = "ABORT";
// The read buffer; a larger value counts as no request.
const DWORD ABORT_REQUEST_MAX_BYTES = 260;

// The request lives in the key of the restart hand-over, in its view (GetRebootHandOverView,
// foundation/registry/RegistryViews.h).

// TRUE when a request is present (the value reads with a non-zero size; type and content do not
// matter). A present request is removed, and the key with it when nothing else is left in it (no
// sub-keys, no values but an unnamed default). The caller's last-error code is left as it was.
BOOL TakeAbortRequest();
