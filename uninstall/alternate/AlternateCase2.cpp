// CUninstall: the alternate uninstaller beside the package: another copy of this program in the
// setup folder (or a folder its INI files' applications are started from) whose INFs install a
// device that is present.
#include "uninstall/run/CUninstall.h"

#include "device/devnode/CDevNode.h"
#include "device/inf/CInf.h"
#include "device/inf/InfCodes.h"
#include "foundation/core/OwnedHandles.h"
#include "foundation/log/LogScope.h"
#include "foundation/setup/UninstallerRecords.h"
#include "setupfile/facade/CINIFile.h"
#include "uninstall/alternate/UninstallEntryWalk.h"

#include <vector>

namespace {

// The provider of a package that another installer of the same device family ships; its folder
// holds no copy of this program's package.
#define FOREIGN_INF_PROVIDER "INTEL"

// Gives "C:\Setup" and "C:\Setup\" the same form, "C:\Setup\", so that callers can append a
// pattern directly. An empty name stays empty: IsAlternateUninstallerFileCase2 reads that as "no
// folder found", while a lone backslash would name the root of the current drive.
CString WithBackslash(CString csFolder)
{
    if (!csFolder.IsEmpty() && csFolder.Right(1) != "\\")
        csFolder += "\\";
    return csFolder;
}

// The full paths of the folder's files that match the pattern, upper case, in listing order.
std::vector<CString> FilesOf(const CString& csFolder, LPCSTR pszPattern)
{
    std::vector<CString> files;
    WIN32_FIND_DATAA found;
    // The pattern is joined on without a separator, so the folder must already end in a backslash:
    // "C:\Setup" would search for "C:\Setup*.INF" instead. Callers pass the folder through
    // WithBackslash first.
    CFindHandle hFind(FindFirstFileA(csFolder + pszPattern, &found));
    if (!hFind.IsValid())
        return files;
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            continue;
        CString csPath = csFolder + found.cFileName;
        // Callers search these paths with the case-sensitive Find for text they have put in upper
        // case, so the paths must be upper case too.
        csPath.MakeUpper();
        files.push_back(csPath);
    } while (FindNextFileA(hFind.Get(), &found));
    return files;
}

} // namespace

// One INF is enough to accept the folder: the first whose Provider can be read and does not
// contain FOREIGN_INF_PROVIDER. An INF that cannot be opened or has no Provider counts neither
// way, so a folder with no readable INF is refused.
BOOL CUninstall::IsValidAlternateUninstallerFileCase2Path(const CString& csFolder)
{
    LOG_SCOPE("CUninstall :: IsValidAlternateUninstallerFileCase2Path");
    _log.Line("csPossibleInstallPath = %s", csFolder.GetString());
    BOOL bRetVal = FALSE;
    for (const CString& csInf : FilesOf(WithBackslash(csFolder), "*.INF")) {
        CInf inf;
        char szProvider[INF_FIELD_SIZE] = {};
        if (!inf.Initialize(csInf.GetString(), FALSE) || !inf.GetKeyValue("Version", "Provider", szProvider, 1))
            continue;
        // Provider is often written as a %token% that stands for a text in the INF's strings
        // section. The comparison below needs that text, not the token's name.
        inf.ResolveStringToken(szProvider);
        CString csProvider = szProvider;
        csProvider.MakeUpper();
        if (csProvider.Find(FOREIGN_INF_PROVIDER) < 0) {
            bRetVal = TRUE;
            break;
        }
    }
    _log.Exit("CUninstall :: IsValidAlternateUninstallerFileCase2Path : bRetVal = %d", bRetVal);
    return bRetVal;
}

// Tells whether one INF fits a present device and, if so, which ID and name to use. Both output
// strings are written only on the way to TRUE. An INF that cannot be read leaves the ID list
// empty, the loop does not run and the result is FALSE.
BOOL CUninstall::GetAlternateUninstallerInfo(const CString& csInfPath, const CString& csIDFilter, CString& csDeviceID,
                                             CString& csDeviceName)
{
    LOG_SCOPE("CUninstall :: GetAlternateUninstallerInfo : %s, %s", csInfPath.GetString(), csIDFilter.GetString());
    BOOL bRetVal = FALSE;
    // The filter may be shorter or longer than the INF's ID, so the loop accepts containment
    // either way. "VEN_1234&DEV_5678" fits "PCI\VEN_1234&DEV_5678", and
    // "PCI\VEN_1234&DEV_5678&REV_01" fits it as well. An empty filter accepts the first present
    // device.
    CString csFilter = csIDFilter;
    csFilter.Trim();
    csFilter.MakeUpper();
    CInf inf;
    CStringList cslIDs;
    if (inf.Initialize(csInfPath.GetString(), TRUE))
        inf.GetModelHardwareIDList(cslIDs);
    for (POSITION pos = cslIDs.GetHeadPosition(); pos != NULL;) {
        CString csID = cslIDs.GetNext(pos);
        csID.Trim();
        csID.MakeUpper();
        CDevNode node;
        if (csID.IsEmpty() || !node.FindDevice(csID.GetString(), TRUE, TRUE, NULL))
            continue;
        // The INF's first present device decides: one of another device refuses the whole INF.
        if (!csFilter.IsEmpty() && csID.Find(csFilter) < 0 && csFilter.Find(csID) < 0) {
            _log.Line("the first present device is not the one asked for, INF refused : %s", csID.GetString());
            break;
        }
        // The bus prefix is cut off, since the caller puts this ID behind "-I":
        // "PCI\VEN_1234&DEV_5678" gives "VEN_1234&DEV_5678". An ID without a backslash is used
        // whole.
        const int iSlash = csID.Find('\\');
        csDeviceID = iSlash >= 0 ? csID.Mid(iSlash + 1) : csID;
        csDeviceID.Trim();
        node.GetDeviceDesc(csDeviceName);
        bRetVal = TRUE;
        break;
    }
    _log.Exit("CUninstall :: GetAlternateUninstallerInfo : bRetVal = %d", bRetVal);
    return bRetVal;
}

// Works in two steps: settle on one folder, then look there for an acceptable EXE together with an
// INF that fits a present device. The setup parameters are written only when both are found.
BOOL CUninstall::IsAlternateUninstallerFileCase2()
{
    LOG_SCOPE("CUninstall :: IsAlternateUninstallerFileCase2");
    SETUP_PARMS* sp = m_pSetupParms;
    const CString csSetupFolder = WithBackslash(sp->szSetupSrcDir);
    CString csFolder;
    CINIFile ini(sp);
    CStringList cslRedirects;
    // Without redirects the setup folder is taken unchecked. With redirects it goes to the head of
    // the list and must pass the INF provider check like the others.
    if (!ini.GetInstallAppRedirect(sp, csSetupFolder.GetString(), &cslRedirects)) {
        csFolder = csSetupFolder;
    } else {
        cslRedirects.AddHead(csSetupFolder);
        // Each candidate is tried as it stands, then by the OS install path the INI file gives for
        // it. The first folder accepted fills csFolder, which ends the loop.
        for (POSITION pos = cslRedirects.GetHeadPosition(); pos != NULL && csFolder.IsEmpty();) {
            const CString csCandidate = cslRedirects.GetNext(pos);
            CString csOSPath;
            if (IsValidAlternateUninstallerFileCase2Path(csCandidate))
                csFolder = csCandidate;
            else if (ini.GetOSInstallPath(sp, csCandidate.GetString(), &csOSPath) &&
                     IsValidAlternateUninstallerFileCase2Path(csOSPath))
                csFolder = csOSPath;
        }
    }
    csFolder = WithBackslash(csFolder);
    CString csI = sp->csUninstallDeviceID;
    csI.Trim();
    csI.MakeUpper();
    // "I" can hold an INF file name instead of a device ID. Then it selects among the INF paths
    // below, and the device filter is passed empty, because a file name would match no hardware
    // ID.
    const BOOL bInfName = csI.Find(".INF") >= 0;
    BOOL bRetVal = FALSE;
    for (const CString& csExe : csFolder.IsEmpty() ? std::vector<CString>() : FilesOf(csFolder, "*.EXE")) {
        _log.Line("csAltUninstallerFilePath(EXE) : %s", csExe.GetString());
        if (!IsAcceptableAltUninstaller(_log, csExe))
            continue;
        for (const CString& csInf : FilesOf(csFolder, "*.INF")) {
            _log.Line("csTestFile(INF) : %s", csInf.GetString());
            if (bInfName && csInf.Find(csI) < 0)
                continue;
            CString csDeviceID;
            CString csDeviceName;
            if (!GetAlternateUninstallerInfo(csInf, bInfName ? CString() : csI, csDeviceID, csDeviceName))
                continue;
            ALT_UNINSTALLER_FILE_PARMS& alt = sp->sAltUninstallerFileParms;
            alt.csAltUninstallerFilePath = csExe;
            // The ID follows "-I" without a space, so the command ends like "-U
            // -IVEN_1234&DEV_5678".
            alt.csAltUninstallerCmdLine = CString(UNINSTALL_SILENT_PREFIX) + "-U -I" + csDeviceID;
            alt.csAltUninstallerFriendlyName = csDeviceName;
            bRetVal = TRUE;
            break;
        }
        if (bRetVal)
            break;
    }
    _log.Exit("CUninstall :: IsAlternateUninstallerFileCase2 : bRetVal = %d", bRetVal);
    return bRetVal;
}
