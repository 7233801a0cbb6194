// The pipe of a helper service: created as its first and only instance, open to the system and
// administrators alone; each connection's caller is checked, its one message validated, and the
// request carried out.
#pragma once

#include "foundation/helpersvc/HelperServiceProtocol.h"

#include <windows.h>

// Creates the service's pipe (when no other process holds the name) and serves it on a thread of
// its own until hStopEvent is set; the thread's handle, or NULL when the service has no pipe or the
// thread could not start. The pipe exists when this returns, so a client that waited for the
// service's start finds it.
HANDLE StartPipeServer(const HELPER_SERVICE_INFO& service, HANDLE hStopEvent);

// TRUE when the process runs as the system or with the Administrators group.
BOOL IsPrivilegedProcess(DWORD dwProcessId);
