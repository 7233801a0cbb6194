// What the run-time loader's forwarders answer when their library or export is missing, and the
// results of its two own-convention forwarders. Every other forwarder returns its function's own
// result unchanged.
#pragma once

#include <windows.h>
#include <cfgmgr32.h>

// Configuration Manager missing: a failure code, so that a root re-enumeration or a status read
// never reads as done when nothing was done.
const CONFIGRET DYNAMIC_API_CR_MISSING = CR_CALL_NOT_IMPLEMENTED;
// CMP_WaitNoPendingInstallEvents missing: neither "nothing pending" (WAIT_OBJECT_0) nor "busy"
// (WAIT_TIMEOUT), the answer the function itself gives when it cannot wait.
const DWORD DYNAMIC_API_WAIT_MISSING = WAIT_FAILED;

// KUpdateDriverForPlugAndPlayDevices: 0 when the driver was updated, otherwise the system error of
// the call, or one of these.
const DWORD UPDATE_DRIVER_SUCCESS = 0;
const DWORD UPDATE_DRIVER_MISSING = 1; // NEWDEV.DLL or its export missing
const DWORD UPDATE_DRIVER_ABORTED = ERROR_INSTALL_FAILURE; // 1603: an outside abort request
// The call failed but left no error code; reported so that it cannot read as success.
const DWORD UPDATE_DRIVER_FAILED_WITHOUT_CODE = ERROR_GEN_FAILURE;
