// CUninstall: the alternate uninstaller of a driver package that the "I" value names by its INF
// file name: an entry registered for one of the models of that INF's copy in the driver store.
#include "uninstall/run/CUninstall.h"

#include "device/difx/DriverStoreSearch.h"
#include "device/inf/CInf.h"
#include "foundation/core/OwnedHandles.h"
#include "foundation/log/LogScope.h"
#include "foundation/setup/UninstallerRecords.h"
#include "foundation/system/FsRedirection.h"
#include "uninstall/alternate/UninstallEntryWalk.h"
#include "foundation/setup/SwitchListElements.h"

// Resolves an INF file name to a registered uninstaller by way of the driver store. Each package
// folder in the store is tested for an INF of that name, and the hardware IDs of its models,
// without their bus prefix, are looked up among the uninstall entries. FindAltUninstallerInfo does
// one such lookup in one registry value and fills the caller's structure from the first entry that
// holds the ID and whose program is acceptable. A hit stops both the model loop and the folder
// loop, and only then are the setup parameters written.
BOOL CUninstall::FindAltUninstallerInfo(LPCSTR pszValueName, const CString& csText, ALT_UNINSTALLER_FILE_PARMS* pParms)
{
    LOG_SCOPE("CUninstall :: FindAltUninstallerInfo : %s, %s", pszValueName, csText.GetString());
    const BOOL bCommand = lstrcmpiA(pszValueName, ENTRY_UNINSTALL_STRING) == 0;
    BOOL bRetVal = FALSE;
    for (const UNINSTALL_ENTRY_REF& entry : ListUninstallEntries()) {
        // Whichever value is searched, the entry also needs an uninstall command that can be split
        // and works by ID, because that command supplies the program to start.
        const CString csValue = ReadEntryValue(entry, pszValueName);
        UNINSTALL_COMMAND command;
        if (csValue.IsEmpty() ||
            !SplitUninstallCommand(bCommand ? csValue : ReadEntryValue(entry, ENTRY_UNINSTALL_STRING), command) ||
            !IsUninstallByIDCommand(command))
            continue;
        // A command names its devices in its "-I" list, a device list value in its elements.
        if (!DeviceListHoldsID(bCommand ? GetCommandIDList(command.csArgs) : csValue, csText, TRUE))
            continue;
        _log.Line("csUninstallString = %s", command.csSquashed.GetString());
        // A refused program does not end the search: a later entry may hold the same ID with an
        // acceptable one.
        if (!IsAcceptableAltUninstaller(_log, command.csProgram))
            continue;
        FillAltUninstaller(_log, entry, command, pParms);
        bRetVal = TRUE;
        break;
    }
    _log.Exit("CUninstall :: FindAltUninstallerInfo : bRetVal = %d", bRetVal);
    return bRetVal;
}

BOOL CUninstall::IsAlternateUninstallerFileCase3()
{
    LOG_SCOPE("CUninstall :: IsAlternateUninstallerFileCase3");
    CString csInfName = m_pSetupParms->csUninstallDeviceID;
    csInfName.Trim();
    // The name is joined into a path inside every store folder.
    if (!IsOEMInfNameElement(csInfName)) {
        _log.Line("\"I\" is no plain INF file name : %s", csInfName.GetString());
        _log.Exit("CUninstall :: IsAlternateUninstallerFileCase3 : bRetVal = %d", 0);
        return FALSE;
    }
    CString csStore;
    BOOL bRetVal = FALSE;
    // Created before the first look at the store and kept until the function returns, so the
    // folder listing, the INF reads and the entry lookups all run within its lifetime. Moving it
    // into a narrower scope would leave some of them outside.
    CRedirectionOff redirectionOff;
    WIN32_FIND_DATAA package;
    // If the store folder is not found, the handle is invalid and the loop does not run, so the
    // unfilled find data is not read.
    CFindHandle hPackages(FindDriverStoreFolder(csStore) ? FindFirstFileA(csStore + "\\*.*", &package)
                                                         : INVALID_HANDLE_VALUE);
    ALT_UNINSTALLER_FILE_PARMS found;
    while (hPackages.IsValid() && !bRetVal) {
        const CString csName = package.cFileName;
        if ((package.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && csName != "." && csName != "..") {
            const CString csInf = csStore + "\\" + csName + "\\" + csInfName;
            CInf inf;
            CStringList cslIDs;
            // A package without this INF leaves the ID list empty, and the model loop below has
            // nothing to do.
            if (GetFileAttributesA(csInf.GetString()) != INVALID_FILE_ATTRIBUTES) {
                _log.Line("csDriverStoreInfFile = %s", csInf.GetString());
                if (inf.Initialize(csInf.GetString(), TRUE))
                    inf.GetModelHardwareIDList(cslIDs);
            }
            for (POSITION pos = cslIDs.GetHeadPosition(); pos != NULL && !bRetVal;) {
                CString csID = cslIDs.GetNext(pos);
                csID.MakeUpper();
                // Entries are searched by the ID without its bus: "PCI\VEN_1234&DEV_5678" is
                // looked up as "VEN_1234&DEV_5678".
                const int iSlash = csID.Find('\\');
                if (iSlash >= 0)
                    csID = csID.Mid(iSlash + 1);
                csID.Trim();
                // The IDs in the uninstall commands are tried first; the preinstall device ID
                // value is read only if no command gave a hit for this model.
                bRetVal = FindAltUninstallerInfo(ENTRY_UNINSTALL_STRING, csID, &found) ||
                          FindAltUninstallerInfo(ENTRY_PREINSTALL_DEVICE_ID, csID, &found);
            }
        }
        // The first folder came from FindFirstFileA, so the next is fetched only after the current
        // one has been handled.
        if (!bRetVal && !FindNextFileA(hPackages.Get(), &package))
            break;
    }
    if (bRetVal)
        m_pSetupParms->sAltUninstallerFileParms = found;
    _log.Exit("CUninstall :: IsAlternateUninstallerFileCase3 : bRetVal = %d", bRetVal);
    return bRetVal;
}
