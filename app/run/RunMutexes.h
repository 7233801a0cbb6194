// The named mutexes by which the instances of one setup tell the root from its children. They
// only mark presence: nobody waits on them.
#pragma once

#include "framework/CString.h"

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

// Opens or creates the mutexes. The first instance creates the root mutex and becomes the root;
// an instance that finds it is a child, unless the existing object cannot be verified as made by a
// trusted account (SYSTEM, Administrators or this process's user): then nothing tells a real root
// from a squatter, the instance is the root and its start-up message says "Untrusted Mutex" and why.
void OpenRunMutexes(const RUN_MUTEX_NAMES& names, RUN_MUTEX_STATE* pState);

// Mutexes are created with this access list: SYSTEM and Administrators full access, everyone else
// may wait on them and read their owner. NULL on failure; free with LocalFree.
PSECURITY_DESCRIPTOR CreateRunMutexSecurityDescriptor();

// What the object of the name is to this instance.
enum RUN_MUTEX_TRUST {
    RUN_MUTEX_NOT_FOUND,      // no object of that name
    RUN_MUTEX_TRUSTED,        // a mutex owned by SYSTEM, Administrators or this process's user
    RUN_MUTEX_FOREIGN_OWNER,  // a mutex owned by another account
    RUN_MUTEX_ACCESS_DENIED,  // its access list refuses us its owner
    RUN_MUTEX_UNREADABLE,     // opened, but its owner could not be read
    RUN_MUTEX_OTHER_KIND,     // an event, a section or the like holds the name
};
RUN_MUTEX_TRUST GetRunMutexTrust(LPCSTR pszName);

// TRUE only for RUN_MUTEX_TRUSTED: what cannot be verified is not trusted.
BOOL IsRunMutexTrusted(LPCSTR pszName);
