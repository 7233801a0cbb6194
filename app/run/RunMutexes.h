// The named mutexes by which the instances of one setup tell the root from its children. They
// only mark presence: nobody waits on them.
#pragma once

#include "framework/CString.h"
#include "foundation/system/MarkerMutexes.h"

#include <windows.h>

#define ROOT_MUTEX_NAME "Global\\I_AM_THE_ROOT_YOR"
#define ROOT_NO_RQI_MUTEX_NAME "Global\\I_AM_THE_ROOT_YOR_WITH_NO_RQI_RUNNING"
#define COINST_MUTEX_NAME "Global\\TLVR_COINST_RUNNING"

// The names a run uses (tests give names of their own).
struct RUN_MUTEX_NAMES {
    LPCSTR pszRoot;
    LPCSTR pszRootNoRQI;
    LPCSTR pszCoInst;
};
const RUN_MUTEX_NAMES& GetRunMutexNames();

// What the start-up found out.
struct RUN_MUTEX_STATE {
    HANDLE hRootMutex = NULL;         // set in the root instance
    HANDLE hRootNoRQIMutex = NULL;    // set in a root started without the co-installer
    BOOL bCoInstRunning = FALSE;
    // The start-up messages, logged once logging is set up; empty when not produced.
    CString csRootMessage;
    CString csNoRQIMessage;
    CString csCoInstMessage;
};

// Opens or creates the mutexes (marker mutexes, foundation/system/MarkerMutexes.h). The first
// instance creates the root mutex and becomes the root; an instance that finds it is a child, unless
// the existing object cannot be verified as made by a trusted account: then nothing tells a real
// root from a squatter, the instance is the root and its start-up message says "Untrusted Mutex"
// and why. The co-installer counts as running only when its mutex is trusted too.
void OpenRunMutexes(const RUN_MUTEX_NAMES& names, RUN_MUTEX_STATE* pState);

