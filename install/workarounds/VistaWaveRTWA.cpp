// The WaveRT call into the package's co-installer library.
#include "install/workarounds/CVistaWaveRTWA.h"

#include "foundation/core/OwnedHandles.h"
#include "foundation/files/AdminOnlyLibrary.h"
#include "foundation/files/PathText.h"
#include "foundation/log/LogScope.h"
#include "install/workarounds/ExportTableReader.h"

#include <algorithm>
#include <string>
#include <vector>

// Finds the first library, by name, in the setup source folder that has a marker export, then
// calls another of its exports for each device that this run has installed. FindCoInstallerLibrary
// picks the path and Run loads that one library, so candidates that sort later are never tried,
// even if the chosen one fails to load. Run returns nothing: it gives up when the folder, the
// match, the load or the call export is missing.
BOOL CVistaWaveRTWA::FindCoInstallerLibrary(LPCSTR pszFolder, CString& csLibrary)
{
    LOG_SCOPE("CVistaWaveRTWA::FindCoInstallerLibrary : %s", pszFolder != NULL ? pszFolder : "");
    CString csFolder(pszFolder != NULL ? pszFolder : "");
    if (csFolder.IsEmpty())
        return FALSE;
    if (csFolder[csFolder.GetLength() - 1] != '\\')
        csFolder += '\\';
    // In name order, so that "the first" does not depend on the file system's order.
    std::vector<std::string> names;
    WIN32_FIND_DATAA findData = {};
    CFindHandle hFind(FindFirstFileA(csFolder + WAVERT_DLL_PATTERN, &findData));
    if (hFind.IsValid()) {
        do {
            // A link could lead anywhere: only the folder's own files count.
            if (!IsFolderEntry(findData) && !(findData.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
                names.push_back(findData.cFileName);
        } while (FindNextFileA(hFind.Get(), &findData));
    }
    // Upper case makes the order ignore letter case: by bytes "b.dll" sorts after "C.dll", as
    // "B.DLL" before it. The unsigned cast matters because toupper is undefined for negative char
    // values.
    for (std::string& name : names)
        std::transform(name.begin(), name.end(), name.begin(), [](char ch) { return static_cast<char>(toupper(static_cast<unsigned char>(ch))); });
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const CString csPath = csFolder + name.c_str();
        // The machine type must match because a process cannot load a library of the other
        // bitness.
        if (DllFileExports(csPath, GetOwnMachineType(), WAVERT_MARK_EXPORT)) {
            csLibrary = csPath;
            _log.Exit("CVistaWaveRTWA::FindCoInstallerLibrary : %s", csLibrary.GetString());
            return TRUE;
        }
    }
    return FALSE;
}

void CVistaWaveRTWA::Run(SETUP_PARMS* pSetupParms, DEVICE_DATA_LIST* pDevices)
{
    LOG_SCOPE("CVistaWaveRTWA::Run");
    CString csLibrary;
    if (pSetupParms == NULL || pDevices == NULL || !FindCoInstallerLibrary(pSetupParms->szSetupSrcDir, csLibrary))
        return;
    CLibraryHandle hLibrary(LoadAdminOnlyLibrary(csLibrary));
    if (!hLibrary.IsValid()) {
        _log.Failure("LoadLibrary(%s) : GetLastError() = %lu", csLibrary.GetString(), GetLastError());
        return;
    }
    PFN_VISTAWAVERTWA pfnVistaWaveRTWA =
        reinterpret_cast<PFN_VISTAWAVERTWA>(GetProcAddress(hLibrary.Get(), WAVERT_CALL_EXPORT));
    if (pfnVistaWaveRTWA == NULL) {
        _log.Detail("%s has no %s", csLibrary.GetString(), WAVERT_CALL_EXPORT);
        return;
    }
    for (POSITION pos = pDevices->GetHeadPosition(); pos != NULL;) {
        // GetNext moves pos on before the status test, so the continue below cannot stay on the
        // same device.
        const _DEVICE_DATA& device = pDevices->GetNext(pos);
        if (device.SetupStatus != DEVICE_INSTALLED_BY_RUN && device.SetupStatus != DEVICE_NEW_INSTALLED)
            continue;
        _log.Detail("%s(%s)", WAVERT_CALL_EXPORT, device.csBusTypeAndDeviceID.GetString());
        pfnVistaWaveRTWA(device.csBusTypeAndDeviceID.GetString());
    }
}
