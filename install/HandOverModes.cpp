// The self-extract and hand-over modes: the package built and extracted, the install handed to the
// inner, OS-folder or 64-bit installer.
#include "install/CInstall.h"

#include "foundation/launch/SpawnAnotherYOR.h"
#include "foundation/log/LogScope.h"
#include "foundation/registry/CRegistryKey.h"
#include "foundation/registry/RegistryViews.h"
#include "foundation/setup/RetValBits.h"
#include "install/SelfExtractModes.h"

#include <memory>

namespace {

// A child that scheduled its continuation after a restart keeps the extraction folder.
constexpr DWORD CHILD_SETUP_FOR_RUNONCE = 0x10;
// Read from the child's result and turned into REBOOT_REQUIRED in this run's own setup
// configuration.
constexpr DWORD CHILD_REBOOT_REQUIRED = 0x400;

// A folder of the same name does not count as a file, and neither does a path whose attributes
// cannot be read.
BOOL FileExists(const CString& csPath)
{
    const DWORD dwAttributes = GetFileAttributesA(csPath.GetString());
    return dwAttributes != INVALID_FILE_ATTRIBUTES && !(dwAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The extracted package's installer for the running Windows: its [INSTALL_PATH] entry, else the
// configured 64-bit (also in "x64") or 32-bit setup. The package's INI files are closed again
// when this returns, so that the folder can be removed.
BOOL FindInnerInstaller(SETUP_PARMS* sp, const CString& csExtractPath, CString& csYORFile, CLogScope& _log)
{
    _INSTALL_PATH_DATA location;
    CINIFile iniFile(csExtractPath);
    // The placeholder name INSTALL_PATH_NO_FILE, in any letter case, leaves csYORFile as the
    // caller passed it.
    if (iniFile.GetOSInstallPath(sp, csExtractPath.GetString(), &location) &&
        location.csFile.CompareNoCase(INSTALL_PATH_NO_FILE) != 0)
        csYORFile = location.csFile;
    _log.Detail("csYORFile = %s", csYORFile.GetString());
    // An entry that names a file not on disk is no failure yet; the search goes on with the
    // configured names.
    if (!csYORFile.IsEmpty() && FileExists(csYORFile))
        return TRUE;
    iniFile.GetFileCfgParms(&sp->FileCfgParms);
    CStringList cslCandidates;
    const CString& cs64 = sp->FileCfgParms.csSetup64FileName;
    const CString& cs32 = sp->FileCfgParms.csSetup32FileName;
    // List order is preference. On 64-bit Windows with folder C:\P and the names a64.exe and
    // a32.exe, the tries are C:\P\a64.exe, C:\P\x64\a64.exe, then C:\P\a32.exe; 32-bit Windows
    // tries only the last.
    if (sp->b64BitOS && !cs64.IsEmpty()) {
        cslCandidates.AddTail(csExtractPath + "\\" + cs64);
        cslCandidates.AddTail(csExtractPath + "\\x64\\" + cs64);
    }
    if (!cs32.IsEmpty())
        cslCandidates.AddTail(csExtractPath + "\\" + cs32);
    for (POSITION pos = cslCandidates.GetHeadPosition(); pos != nullptr;) {
        csYORFile = cslCandidates.GetNext(pos);
        // A configured name stays inside the package.
        if (csYORFile.Find("..") < 0 && FileExists(csYORFile))
            return TRUE;
    }
    // csYORFile may still hold the last candidate tried here, so callers must go by the return
    // value and not by whether the string is filled.
    return FALSE;
}

} // namespace

// Call this before the create and extract modes: without a creator function both end in
// NotInThisBuild. Only the access pointer is stored, so what it points to must outlive its use by
// the extract mode.
void CInstall::SetPackageAccess(ISelfExtractArchive* (*pfnCreateArchive)(), const MUP_EXTRACT_ACCESS* pMUPAccess)
{
    m_pfnCreateArchive = pfnCreateArchive;
    m_pMUPAccess = pMUPAccess;
}

BOOL CInstall::SelfExtractCreateMode(SETUP_PARMS* pSetupParms)
{
    m_pSetupParms = pSetupParms;
    // The archive is made afresh for each call and owned here, so it is destroyed on return. A
    // creator that returns null is treated like no creator at all.
    std::unique_ptr<ISelfExtractArchive> pArchive(m_pfnCreateArchive != nullptr ? m_pfnCreateArchive() : nullptr);
    if (!pArchive)
        return NotInThisBuild("SelfExtractCreateMode");
    // The leading :: selects the free function; the bare name would find this member instead.
    return ::SelfExtractCreateMode(pSetupParms, pArchive.get());
}

BOOL CInstall::SelfExtractExtractMode(SETUP_PARMS* pSetupParms)
{
    m_pSetupParms = pSetupParms;
    std::unique_ptr<ISelfExtractArchive> pArchive(m_pfnCreateArchive != nullptr ? m_pfnCreateArchive() : nullptr);
    if (!pArchive)
        return NotInThisBuild("SelfExtractExtractMode");
    return ::SelfExtractExtractMode(pSetupParms, pArchive.get(), m_pMUPAccess);
}

// Works on the parameters an earlier entry point stored in m_pSetupParms, starts the package's
// inner installer and folds its result into this run. TRUE means that the child was started;
// whether its install went well is told by nRetVal and dwHWRetVal.
BOOL CInstall::InstallExtractInstall()
{
    LOG_SCOPE("CInstall :: InstallExtractInstall");
    SETUP_PARMS* sp = m_pSetupParms;
    // Both mode bits are needed, and an extract-only or MUP extraction is refused. This return
    // comes before the clean-up below, so the extracted files stay.
    if (sp == nullptr || !(sp->dwMode & INSTALL_MODE) || !(sp->dwMode & INSTALL_SELF_EXTRACT_MODE) ||
        (sp->dwSetupConfig & (EXTRACT_ONLY | MUP_EXTRACT))) {
        _log.Exit("CInstall :: InstallExtractInstall : not an extracted package's install, bRetVal = 0");
        return FALSE;
    }
    const CString csExtractPath = sp->csExtractDriversPath;
    CRegistryKey registry(HKEY_LOCAL_MACHINE, GetParmsHandOverView());
    registry.CreateKey(sp->szParmsRegKey);

    CString csYORFile;
    const BOOL bFoundFile = FindInnerInstaller(sp, csExtractPath, csYORFile, _log);
    _log.Detail("csYORFile = %s, bFoundFile = %d", csYORFile.GetString(), bFoundFile);

    BOOL bRetVal = FALSE;
    // Stays FALSE when no installer is found or the start fails, so those paths remove the
    // extraction folder too.
    BOOL bKeepFolder = FALSE;
    if (bFoundFile) {
        CString csArgs;
        // A run that is not silent puts -S before the forwarded command line; a silent one puts
        // only a blank there.
        csArgs.Format("%s%s", (sp->dwMode & SILENT_MODE) ? " " : "  -S ", sp->csCmdLine.GetString());
        const DWORD dwChild = SpawnAnotherYOR(csYORFile.GetString(), csArgs.GetString(), TRUE);
        // The success bit is stripped first, then the two child flags are taken out. A remaining
        // 0x411 sets bKeepFolder (0x10) and REBOOT_REQUIRED (0x400), and only 0x001 reaches
        // nRetVal.
        if (dwChild & RETVAL_SPAWNAPP_SUCCESS) {
            sp->dwSetupConfig &= ~INSTALL_RUN;
            DWORD dwResult = dwChild & ~RETVAL_SPAWNAPP_SUCCESS;
            if (dwResult & CHILD_SETUP_FOR_RUNONCE) {
                dwResult &= ~CHILD_SETUP_FOR_RUNONCE;
                bKeepFolder = TRUE;
            }
            if (dwResult & CHILD_REBOOT_REQUIRED) {
                dwResult &= ~CHILD_REBOOT_REQUIRED;
                sp->dwSetupConfig |= REBOOT_REQUIRED;
            }
            // The hardware result is replaced by the one read back, while nRetVal only gains bits,
            // so failures recorded earlier in this run survive.
            sp->dwHWRetVal = ReadRegHWRetVal();
            sp->nRetVal |= dwResult;
            sp->dwSetupConfig |= ENGINE_FLAG_43;
            bRetVal = TRUE;
        } else {
            _log.Failure("FAILED to start %s", csYORFile.GetString());
        }
    }
    // Only the package's own extraction folder is ever removed here.
    if (!(sp->dwSetupConfig & SETUP_FOR_RUNONCE) && !bKeepFolder &&
        csExtractPath.CompareNoCase(GetSelfExtractFolder().GetString()) == 0)
        DeleteFolder(csExtractPath, 1);
    _log.Exit("CInstall :: InstallExtractInstall : bRetVal = %d", bRetVal);
    return bRetVal;
}

BOOL CInstall::InstallContinued32BitOn64BitMode()
{
    return NotInThisBuild("InstallContinued32BitOn64BitMode");
}

// Stores the parameters like the other modes before it reports failure, so later members see this
// run's parameters.
BOOL CInstall::InstallViaOSFolderSetup(SETUP_PARMS* pSetupParms)
{
    m_pSetupParms = pSetupParms;
    return NotInThisBuild("InstallViaOSFolderSetup");
}
