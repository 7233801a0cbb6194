// Root and child instances through named mutexes with an explicit access list.
#include "app/run/RunMutexes.h"

#include "foundation/core/OwnedHandles.h"

namespace {

const RUN_MUTEX_NAMES kRunMutexNames = {ROOT_MUTEX_NAME, ROOT_NO_RQI_MUTEX_NAME, COINST_MUTEX_NAME};

// The name without its "Global\\" namespace, as the start-up messages name it.
CString ShortName(LPCSTR pszName)
{
    CString csName(pszName);
    int nSlash = csName.ReverseFind('\\');
    return csName.Mid(nSlash + 1);
}

CString UntrustedMessage(LPCSTR pszName, MARKER_MUTEX_TRUST eTrust)
{
    return "Untrusted Mutex - " + ShortName(pszName) + " : " + MarkerMutexTrustReason(eTrust);
}

// The instance's own marker when the name is held by someone it cannot trust and cannot open for
// waiting: an unnamed mutex, so that the instance still knows itself the root.
HANDLE CreateOwnMarker()
{
    return CreateMutexA(NULL, FALSE, NULL);
}

// Creates the named mutex. When the name turns out to be held by another object (someone made it
// between our look and our create, or an object of another kind holds it), the handle is kept only
// when that object is not trusted, and eTrust says why.
HANDLE CreateRunMutex(LPCSTR pszName, MARKER_MUTEX_TRUST& eTrust)
{
    HANDLE hMutex = CreateMarkerMutex(pszName, eTrust);
    if (hMutex == NULL)
        return eTrust == MARKER_MUTEX_NOT_FOUND ? NULL : CreateOwnMarker();
    if (eTrust == MARKER_MUTEX_TRUSTED) {
        CloseHandle(hMutex);
        hMutex = NULL;
    }
    return hMutex;
}

} // namespace

const RUN_MUTEX_NAMES& GetRunMutexNames()
{
    return kRunMutexNames;
}

void OpenRunMutexes(const RUN_MUTEX_NAMES& names, RUN_MUTEX_STATE* pState)
{
    MARKER_MUTEX_TRUST eRoot = GetMarkerMutexTrust(names.pszRoot);
    if (eRoot == MARKER_MUTEX_NOT_FOUND) {
        pState->hRootMutex = CreateRunMutex(names.pszRoot, eRoot);
        pState->csRootMessage = eRoot == MARKER_MUTEX_NOT_FOUND ? "CreateMutex - " + ShortName(names.pszRoot)
                                                                : UntrustedMessage(names.pszRoot, eRoot);
    } else if (eRoot != MARKER_MUTEX_TRUSTED) {
        // A squatter: this instance is the root all the same, marked by the squatter's object when
        // it can wait on it, else by a marker of its own.
        pState->csRootMessage = UntrustedMessage(names.pszRoot, eRoot);
        HANDLE hExisting = OpenMutexA(SYNCHRONIZE, FALSE, names.pszRoot);
        pState->hRootMutex = hExisting != NULL ? hExisting : CreateOwnMarker();
    }

    // The co-installer's mutex is only looked at, never created; one that anybody could have made
    // does not make this run the co-installer's.
    const MARKER_MUTEX_TRUST eCoInst = GetMarkerMutexTrust(names.pszCoInst);
    if (eCoInst == MARKER_MUTEX_TRUSTED) {
        pState->csCoInstMessage = "Found Mutex - " + ShortName(names.pszCoInst);
        pState->bCoInstRunning = TRUE;
        return;
    }
    if (eCoInst != MARKER_MUTEX_NOT_FOUND)
        pState->csCoInstMessage = UntrustedMessage(names.pszCoInst, eCoInst);
    if (pState->hRootMutex != NULL) {
        MARKER_MUTEX_TRUST eNoRQI = MARKER_MUTEX_NOT_FOUND;
        pState->hRootNoRQIMutex = CreateRunMutex(names.pszRootNoRQI, eNoRQI);
        pState->csNoRQIMessage = eNoRQI == MARKER_MUTEX_NOT_FOUND ? "CreateMutex - " + ShortName(names.pszRootNoRQI)
                                                                  : UntrustedMessage(names.pszRootNoRQI, eNoRQI);
    }
}
