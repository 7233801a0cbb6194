// Named mutexes that mark, between processes, that some work is under way (a root instance, the
// co-installer, a device install, the audio service's own setup). Any user may create an object of
// any name first: a marker is believed only when an account that may install made it.
#pragma once

#include <windows.h>

// Markers are created with this access list: SYSTEM and Administrators full access, everyone else
// may wait on them and read their owner and list, so that every process can verify the genuine one.
#define MARKER_MUTEX_SDDL "D:(A;;0x001F0001;;;SY)(A;;0x001F0001;;;BA)(A;;0x00120000;;;WD)"

// What the object of a name is to this process.
enum MARKER_MUTEX_TRUST {
    MARKER_MUTEX_NOT_FOUND,      // no object of that name
    MARKER_MUTEX_TRUSTED,        // a mutex owned by SYSTEM, Administrators or the owner this process gives
                                 // what it creates
    MARKER_MUTEX_FOREIGN_OWNER,  // a mutex owned by another account
    MARKER_MUTEX_ACCESS_DENIED,  // its access list refuses us its owner
    MARKER_MUTEX_UNREADABLE,     // opened, but its owner could not be read
    MARKER_MUTEX_OTHER_KIND,     // an event, a section or the like holds the name
};

MARKER_MUTEX_TRUST GetMarkerMutexTrust(LPCSTR pszName);

// TRUE only for MARKER_MUTEX_TRUSTED: a marker that cannot be verified marks nothing.
BOOL IsMarkerMutexTrusted(LPCSTR pszName);

// The question every process that looks for a marker asks: TRUE only for a trusted one. A name
// held by anything else is passed over with a failure line in the run log.
BOOL IsMarkerMutexPresent(LPCSTR pszName);

// Why a name is not trusted, in words for a log line ("it is owned by another account"); empty for
// MARKER_MUTEX_NOT_FOUND and MARKER_MUTEX_TRUSTED.
LPCSTR MarkerMutexTrustReason(MARKER_MUTEX_TRUST eTrust);

// The security descriptor of MARKER_MUTEX_SDDL; NULL on failure; free with LocalFree.
PSECURITY_DESCRIPTOR CreateMarkerMutexSecurityDescriptor();

// Creates the named mutex, not owned, with MARKER_MUTEX_SDDL. eFound says what held the name:
// MARKER_MUTEX_NOT_FOUND when the mutex is new; when a mutex of that name existed, its trust, and
// the handle is to that existing mutex (the caller decides whether to keep it); when the name could
// not be created, MARKER_MUTEX_OTHER_KIND or MARKER_MUTEX_ACCESS_DENIED (or MARKER_MUTEX_NOT_FOUND for
// any other error) and NULL.
HANDLE CreateMarkerMutex(LPCSTR pszName, MARKER_MUTEX_TRUST& eFound);
