// CInf: applying an install section: its registry entries and files through SetupAPI or, as the
// caller's flags ask, with the program's own registry and file operations, and registering the
// DLLs a section names.
#include "device/inf/CInf.h"

#include "device/CDynamicApi.h"
#include "device/inf/InfAddRegWriter.h"
#include "device/inf/InfInstallCodes.h"
#include "foundation/core/SystemClock.h"
#include "foundation/files/CFileUtils.h"
#include "foundation/log/LogScope.h"
#include "foundation/system/OSVersion.h"
#include "foundation/registry/RegistryView.h"

namespace {

// The section's HKLM lines land in the native view: the 64-bit one on 64-bit Windows.
REGSAM OwnRegistryView() { return GetSystemKeyView(); }

// Copies and deletes the listed files; TRUE when one of them needs a restart.
BOOL RunOwnFilePass(KCopyFileList& files)
{
    CFileUtils fileUtils;
    BOOL bRestart = FALSE;
    KPOSITION pos = files.GetHeadPosition();
    while (pos != NULL) {
        const KCopyFile* pFile = files.GetNext(pos);
        // Starting from 0 for each file means that an entry with neither operation cannot ask for
        // a restart.
        DWORD dwResult = 0;
        if (pFile->dwOperation == INF_FILE_OPERATION_COPY) {
            dwResult = fileUtils.CopyAFile(pFile->ksSourcePath.GetText(), pFile->ksDestPath.GetText(),
                                           pFile->dwCopyFlags);
        } else if (pFile->dwOperation == INF_FILE_OPERATION_DELETE) {
            // The in-use value 0x22 is the plain 0x2 with bit 0x20 added.
            DWORD dwDeleteFlags =
                (pFile->dwCopyFlags & DELFLG_IN_USE1) ? INF_DELFILES_IN_USE_FLAGS : INF_DELFILES_FLAGS;
            dwResult = fileUtils.DeleteAFile(pFile->ksDestPath.GetText(), dwDeleteFlags);
        }
        // One file that needs a restart decides the result, and the pass still goes on to the end
        // of the list.
        if (dwResult & INF_INSTALL_RESTART) {
            bRestart = TRUE;
        }
    }
    return bRestart;
}

} // namespace

DWORD CInf::InstallRegistryAndFiles(LPCSTR pszInstallSection, HKEY hRelativeKeyRoot, DWORD dwFlags)
{
    LOG_SCOPE("CInf::InstallRegistryAndFiles : pszInstallSection = %s, dwFlags = 0x%lX", pszInstallSection,
              static_cast<unsigned long>(dwFlags));
    // A result of 0 lacks INF_INSTALL_DONE, so a caller can tell a file that is not open from a
    // finished run.
    if (!IsOpen()) {
        _log.Exit("CInf::InstallRegistryAndFiles : dwRetVal = 0");
        return 0;
    }
    CDynamicApi* pApi = GetDynamicApi();
    // The context is created on every path past the open check, because the matching release at
    // the end runs on every path as well.
    PVOID pContext = pApi->KSetupInitDefaultQueueCallback(NULL);

    // GetRegEntries is called below for its INF_FILTER_APPLY_DELREG effect; the entries it puts
    // into this list are not used.
    KRegEntryList discarded;
    if (dwFlags & INF_INSTALL_OWN_REGISTRY) {
        KRegEntryList entries;
        GetAddRegEntries(pszInstallSection, "HKLM", &entries);
        KPOSITION pos = entries.GetHeadPosition();
        while (pos != NULL) {
            WriteAddRegEntry(*entries.GetNext(pos), OwnRegistryView());
        }
        GetRegEntries(pszInstallSection, "HKLM", &discarded, TRUE, NULL, INF_FILTER_APPLY_DELREG);
    } else {
        if (dwFlags & INF_INSTALL_OWN_DELREG) {
            GetRegEntries(pszInstallSection, "HKLM", &discarded, TRUE, NULL, INF_FILTER_APPLY_DELREG);
        }
        // SPINST_REGISTRY limits this call to the registry part of the section. hRelativeKeyRoot,
        // the root for HKR lines, matters only on this branch.
        pApi->KSetupInstallFromInfSection(NULL, m_hInf, pszInstallSection, SPINST_REGISTRY, hRelativeKeyRoot, NULL,
                                          0, NULL, NULL, NULL, NULL);
    }

    // Both file passes need this step first: a deletion still pending for one of these names would
    // remove the newly placed file at the next restart.
    KCopyFileList files;
    GetCopyFilesInfo(pszInstallSection, TRUE, &files);
    if (files.GetCount() != 0) {
        ResetDeleteOnRebootList(&files);
    }
    // Only the program's own file pass can add the restart bit, which gives 0x1 | 0x2 = 3.
    DWORD dwRetVal = INF_INSTALL_DONE;
    if (dwFlags & INF_INSTALL_OWN_FILES) {
        if (RunOwnFilePass(files)) {
            dwRetVal |= INF_INSTALL_RESTART;
        }
    } else {
        // The INF's folder is the source root, so SetupAPI looks for the section's files from
        // there. The default callback works on pContext, which therefore has to stay alive until
        // this call returns.
        pApi->KSetupInstallFromInfSection(NULL, m_hInf, pszInstallSection, SPINST_FILES, NULL,
                                          m_ksINFFolder.GetText(), INF_INSTALL_COPY_STYLE,
                                          pApi->KSetupDefaultQueueCallbackAddress(), pContext, NULL, NULL);
    }
    pApi->KSetupTermDefaultQueueCallback(pContext);
    _log.Exit("CInf::InstallRegistryAndFiles : dwRetVal = %lu", static_cast<unsigned long>(dwRetVal));
    return dwRetVal;
}

BOOL CInf::InstallINFRegisterDLLsSection(LPCSTR pszInstallSection)
{
    LOG_SCOPE("CInf :: InstallINFRegisterDLLsSection : pszInstallSection = %s", pszInstallSection);
    BOOL bRetVal = FALSE;
    // IsOpen comes first, so SetupAPI is not called with an invalid handle. The two flags limit
    // the call to registering and unregistering DLLs.
    if (IsOpen() && GetDynamicApi()->KSetupInstallFromInfSection(NULL, m_hInf, pszInstallSection,
                                                                 SPINST_REGSVR | SPINST_UNREGSVR, NULL, NULL, 0,
                                                                 NULL, NULL, NULL, NULL)) {
        ClockSleep(INF_REGISTER_DLLS_PAUSE_MS);
        bRetVal = TRUE;
    }
    _log.Exit("CInf :: InstallINFRegisterDLLsSection : bRetVal = %d", bRetVal);
    return bRetVal;
}
