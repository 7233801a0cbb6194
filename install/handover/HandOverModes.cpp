// The self-extract and hand-over modes: the package built and extracted, the install handed to the
// inner, OS-folder or 64-bit installer.
#include "install/engine/CInstall.h"

#include "foundation/files/RemovalGuards.h"
#include "foundation/files/SameFile.h"
#include "foundation/launch/SpawnAnotherYOR.h"
#include "foundation/log/LogScope.h"
#include "foundation/registry/CRegistryKey.h"
#include "foundation/registry/RegistryViews.h"
#include "foundation/setup/RetValBits.h"
#include "foundation/system/ProcessBitness.h"
#include "foundation/system/SystemFolders.h"
#include "install/package/SelfExtractModes.h"
#include "setupfile/engine/INIFileCodes.h"

#include <memory>

namespace {

// The arguments the 64-bit build gets for an application install: the package folder it works
// from, silent, then the run's own command line. Only this program reads them.
#define TO_64_BIT_ARGS_FORMAT "-32TO64=%c%s%c -S %s"
// What a child's exit code says of an application install: it failed, or a prerequisite did.
constexpr DWORD CHILD_APP_FAILURE_BITS = RETVAL_FAILURE | APP_RESULT_DOTNET_FAILED | APP_RESULT_DIRECTX_FAILED;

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
    if (iniFile.GetOSInstallPath(sp, csExtractPath.GetString(), &location) &&
        location.csFile.CompareNoCase(INSTALL_PATH_NO_FILE) != 0)
        csYORFile = location.csFile;
    _log.Detail("csYORFile = %s", csYORFile.GetString());
    // The package's own entry wins only when its file is really there; otherwise the configured
    // names below are tried.
    if (!csYORFile.IsEmpty() && FileExists(csYORFile))
        return TRUE;
    iniFile.GetFileCfgParms(&sp->FileCfgParms);
    CStringList cslCandidates;
    const CString& cs64 = sp->FileCfgParms.csSetup64FileName;
    const CString& cs32 = sp->FileCfgParms.csSetup32FileName;
    // The order of the list is the order of preference: on 64-bit Windows the 64-bit name in the
    // package root, then under the x64 folder, then the 32-bit name. On 32-bit Windows only the
    // 32-bit name is listed.
    if (sp->b64BitOS && !cs64.IsEmpty()) {
        cslCandidates.AddTail(csExtractPath + "\\" + cs64);
        cslCandidates.AddTail(csExtractPath + "\\" X64_SETUP_FOLDER + cs64);
    }
    if (!cs32.IsEmpty())
        cslCandidates.AddTail(csExtractPath + "\\" + cs32);
    // When no candidate passes, csYORFile is left holding the last one tried, so the caller must
    // go by the return value.
    for (POSITION pos = cslCandidates.GetHeadPosition(); pos != nullptr;) {
        csYORFile = cslCandidates.GetNext(pos);
        // A configured name stays inside the package.
        if (csYORFile.Find("..") < 0 && FileExists(csYORFile))
            return TRUE;
    }
    return FALSE;
}

} // namespace

// Must be called before the two self-extract modes: without a factory they end in NoArchiveReader.
// The access data is kept as a pointer, so it has to outlive the extraction.
void CInstall::SetPackageAccess(ISelfExtractArchive* (*pfnCreateArchive)(), const MUP_EXTRACT_ACCESS* pMUPAccess)
{
    m_pfnCreateArchive = pfnCreateArchive;
    m_pMUPAccess = pMUPAccess;
}

BOOL CInstall::SelfExtractCreateMode(SETUP_PARMS* pSetupParms)
{
    m_pSetupParms = pSetupParms;
    // The factory's archive belongs to this call and is deleted on return; the free function of
    // the same name only borrows it.
    std::unique_ptr<ISelfExtractArchive> pArchive(m_pfnCreateArchive != nullptr ? m_pfnCreateArchive() : nullptr);
    if (!pArchive)
        return NoArchiveReader("SelfExtractCreateMode");
    return ::SelfExtractCreateMode(pSetupParms, pArchive.get());
}

BOOL CInstall::SelfExtractExtractMode(SETUP_PARMS* pSetupParms)
{
    m_pSetupParms = pSetupParms;
    std::unique_ptr<ISelfExtractArchive> pArchive(m_pfnCreateArchive != nullptr ? m_pfnCreateArchive() : nullptr);
    if (!pArchive)
        return NoArchiveReader("SelfExtractExtractMode");
    return ::SelfExtractExtractMode(pSetupParms, pArchive.get(), m_pMUPAccess);
}

// Runs the extracted package's inner installer as a child and takes over its results. TRUE means
// that the child was started, not that its install succeeded: failures travel in nRetVal and
// dwHWRetVal. The cleanup at the end is reached even when no installer was found or started, but
// the folder stays when the run or the child has set up a run-once continuation.
BOOL CInstall::InstallExtractInstall()
{
    LOG_SCOPE("CInstall :: InstallExtractInstall");
    SETUP_PARMS* sp = m_pSetupParms;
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
    BOOL bKeepFolder = FALSE;
    if (bFoundFile) {
        CString csArgs;
        csArgs.Format("%s%s", (sp->dwMode & SILENT_MODE) ? " " : "  -S ", sp->csCmdLine.GetString());
        const DWORD dwChild = SpawnAnotherYOR(csYORFile.GetString(), csArgs.GetString(), TRUE);
        if (dwChild & RETVAL_SPAWNAPP_SUCCESS) {
            const DWORD dwResult = TakeChildResult(dwChild, &bKeepFolder);
            // Read only after a child that started; the read also removes the value, so that a
            // later child's result is not mixed with this one.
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

// Splits a child's exit code into what the run keeps as settings and what it keeps as result. The
// start, run-once and reboot bits are taken out, and the rest is returned for the caller to OR
// into nRetVal. For example, start, reboot and failure together set REBOOT_REQUIRED in
// dwSetupConfig, clear INSTALL_RUN and return the failure bit alone.
DWORD CInstall::TakeChildResult(DWORD dwChild, BOOL* pbKeepFolder)
{
    SETUP_PARMS* sp = m_pSetupParms;
    if (dwChild & RETVAL_SPAWNAPP_SUCCESS)
        sp->dwSetupConfig &= ~INSTALL_RUN;
    DWORD dwResult = dwChild & ~RETVAL_SPAWNAPP_SUCCESS;
    // The bit is dropped even when the caller passes no pointer, so it does not reach the run's
    // own result.
    if (dwResult & RETVAL_SETUP_FOR_RUNONCE) {
        dwResult &= ~RETVAL_SETUP_FOR_RUNONCE;
        if (pbKeepFolder != nullptr)
            *pbKeepFolder = TRUE;
    }
    if (dwResult & RETVAL_REBOOT_REQUIRED) {
        dwResult &= ~RETVAL_REBOOT_REQUIRED;
        sp->dwSetupConfig |= REBOOT_REQUIRED;
    }
    return dwResult;
}

// Keeps a hand-over from starting the running program again, which could then hand over to itself
// in turn. A match is logged here; skipping the start and setting a result is left to the caller.
BOOL CInstall::IsOwnProgramFile(const CString& csInstaller, CLogScope& log)
{
    if (!IsSameFile(GetModulePath().GetString(), csInstaller.GetString()))
        return FALSE;
    log.Failure("%s is this program itself, not started", csInstaller.GetString());
    return TRUE;
}

// Hands the install to the package's 64-bit installer and folds the child's result into the run's.
// TRUE means that a child was started; its failures are then in nRetVal. When nothing starts,
// RETVAL_FAILURE is set, so a run without a child does not pass as a success.
BOOL CInstall::InstallContinued32BitOn64BitMode()
{
    LOG_SCOPE("CInstall::InstallContinued32BitOn64BitMode");
    SETUP_PARMS* sp = m_pSetupParms;
    if (sp == nullptr) {
        _log.Exit("CInstall::InstallContinued32BitOn64BitMode : no run, bRetVal = 0");
        return FALSE;
    }
    // Names are joined to this folder without a separator, so szSetupSrcDir has to end in a
    // backslash.
    const CString csSetupSrcDir(sp->szSetupSrcDir);
    const CString& csName = sp->FileCfgParms.csSetup64FileName;
    CString csFound;
    // The 64-bit installer comes from the package: a configured name that climbs out of it or
    // names a drive is not used.
    if (!csName.IsEmpty() && CINIFile::IsPackageRelativePath("Setup64FileName", csName)) {
        if (FileExists(csSetupSrcDir + csName))
            csFound = csSetupSrcDir + csName;
        else if (FileExists(csSetupSrcDir + X64_SETUP_FOLDER + csName))
            csFound = csSetupSrcDir + X64_SETUP_FOLDER + csName;
    }
    _log.Detail("csSetup64 = %s", csFound.GetString());
    CString csStart = csFound;
    const int nSlash = csName.ReverseFind('\\');
    // For sub\Setup64.exe the slash is at 3, so Mid(4) gives Setup64.exe and the copy goes to the
    // package folder itself. A name without a slash starts where it was found, be it in the x64
    // folder.
    if (!csFound.IsEmpty() && nSlash >= 0) {
        // A name with a folder part: the installer starts from the setup folder under its own
        // file name, never in place of the running program.
        const CString csCopy = csSetupSrcDir + csName.Mid(nSlash + 1);
        // The test comes before the copy, because the target may be the running program's own
        // file, which must not be overwritten. Emptying csStart leads to the failure branch below.
        if (IsOwnProgramFile(csCopy, _log) || !CopyAFile(csFound, csCopy, 0)) {
            _log.Failure("FAILED to copy %s to %s", csFound.GetString(), csCopy.GetString());
            csStart.Empty();
        } else {
            csStart = csCopy;
        }
    }
    DWORD dwChild = 0;
    if (!csStart.IsEmpty() && !IsOwnProgramFile(csStart, _log))
        dwChild = SpawnAnotherYOR(csStart.GetString(), sp->csCmdLine.GetString(), TRUE);
    BOOL bRetVal = FALSE;
    if (dwChild & RETVAL_SPAWNAPP_SUCCESS) {
        sp->nRetVal |= TakeChildResult(dwChild, nullptr);
        bRetVal = TRUE;
    } else {
        _log.Failure("no 64-bit installer was started (%s)", csStart.IsEmpty() ? "none found" : csStart.GetString());
        sp->nRetVal |= RETVAL_FAILURE;
    }
    _log.Exit("CInstall::InstallContinued32BitOn64BitMode : bRetVal = %d, nRetVal = %lX", bRetVal, sp->nRetVal);
    return bRetVal;
}

// Hands an application install from a 32-bit process to the 64-bit installer. FALSE means that no
// child ran and the status bits are unchanged, so the install is still to be done; TRUE means that
// one ran, and *pdwStatus tells how it went. Bits are only added, so the caller has to set a
// starting value.
BOOL CInstall::SpawnToYOR64IfNeeded(DWORD* pdwStatus)
{
    LOG_SCOPE("CInstall::SpawnToYOR64IfNeeded");
    SETUP_PARMS* sp = m_pSetupParms;
    if (!Is32BitProcessOn64BitWindows()) {
        _log.Exit("CInstall::SpawnToYOR64IfNeeded : installs in this process, bRetVal = 0");
        return FALSE;
    }
    const CString csSetupSrcDir(sp->szSetupSrcDir);
    const CString& csName = sp->FileCfgParms.csSetup64FileName;
    const CString csSetupExe = csSetupSrcDir + csName;
    if (csName.IsEmpty() || !CINIFile::IsPackageRelativePath("Setup64FileName", csName) || !FileExists(csSetupExe) ||
        IsOwnProgramFile(csSetupExe, _log)) {
        _log.Exit("CInstall::SpawnToYOR64IfNeeded : no 64-bit installer %s, bRetVal = 0", csSetupExe.GetString());
        return FALSE;
    }
    CString csArgs;
    csArgs.Format(TO_64_BIT_ARGS_FORMAT, '"', csSetupSrcDir.GetString(), '"', sp->csCmdLine.GetString());
    const DWORD dwChild = SpawnAnotherYOR(csSetupExe.GetString(), csArgs.GetString(), TRUE);
    BOOL bRetVal = FALSE;
    // A child that never ran reported nothing: its missing failure bits are no success.
    if (dwChild & RETVAL_SPAWNAPP_SUCCESS) {
        sp->dwSetupConfig &= ~INSTALL_RUN;
        bRetVal = TRUE;
        // Installed means here that none of the failure bits is set. A child that reports only
        // start and reboot thus gives INI_FILES_INSTALLED and INI_FILES_REBOOT together.
        if (!(dwChild & CHILD_APP_FAILURE_BITS))
            *pdwStatus |= INI_FILES_INSTALLED;
        if (dwChild & RETVAL_REBOOT_REQUIRED) {
            sp->dwSetupConfig |= REBOOT_REQUIRED;
            *pdwStatus |= INI_FILES_REBOOT;
        }
        if (dwChild & APP_RESULT_DOTNET_FAILED)
            sp->nInstallAppResultCode = APP_RESULT_DOTNET_FAILED;
        // The result code holds a single value: when both bits are set, the DirectX failure
        // replaces the .NET one.
        if (dwChild & APP_RESULT_DIRECTX_FAILED)
            sp->nInstallAppResultCode = APP_RESULT_DIRECTX_FAILED;
    } else {
        _log.Failure("FAILED to start %s", csSetupExe.GetString());
    }
    // This also runs after a failed start; with no value in the registry the result becomes 0.
    sp->dwHWRetVal = ReadRegHWRetVal();
    _log.Line("*pdwStatus = %d", (int)*pdwStatus);
    _log.Exit("CInstall::SpawnToYOR64IfNeeded : bRetVal = %d", bRetVal);
    return bRetVal;
}
