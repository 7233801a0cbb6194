// CPrepareUninstall: what a device record names besides its device: the uninstaller its INF
// registers in Add/Remove Programs, and the extension INFs that install its software components.
#include "uninstall/devicelist/CPrepareUninstall.h"

#include "device/inf/CInf.h"
#include "device/swdevice/SoftwareDevice.h"
#include "foundation/files/FileList.h"
#include "foundation/log/LogScope.h"
#include "foundation/registry/CRegistryKey.h"
#include "foundation/registry/RegistryViews.h"

// Completes a device record from INF contents. One method reads the registry entries that the
// record's INF declares and takes the uninstall program from them; the other takes the component
// IDs of an extension INF and looks for OEM INFs that list them, using the facts held in m_infs.
// Both write straight into the record they are given, so its INF path and hardware ID must be set
// first.
void CPrepareUninstall::GetUninstallerFileName(_DEVICE_DATA* pDevice)
{
    LOG_SCOPE("CPrepareUninstall::GetUninstallerFileName : csEnumFileName = %s", pDevice->csEnumFileName.GetString());
    // Set before anything can fail, so a record whose INF does not open or names no program
    // carries these markers.
    pDevice->csUninstallerFileName = DEVICE_DATA_NO_FILE;
    pDevice->csUninstallerFilePath = DEVICE_DATA_NO_FOLDER;
    CInf inf;
    if (!inf.Initialize(pDevice->csEnumFileName.GetString(), TRUE))
        return;
    KRegEntryList entries;
    inf.GetRegEntriesAllDecorations(pDevice->csBusTypeAndDeviceID.GetString(), "HKLM", &entries,
                                    UNINSTALL_VALUE_STRING, INF_FILTER_VALUE_NAME);
    for (KPOSITION pos = entries.GetHeadPosition(); pos != NULL;) {
        const KRegEntry* pEntry = entries.GetNext(pos);
        CString csKey = pEntry->ksSubKey.GetText();
        csKey.MakeUpper();
        if (csKey.Find(UNINSTALL_ROOT_TEXT_UPPER) < 0 || lstrcmpiA(pEntry->ksValueName, UNINSTALL_VALUE_STRING) != 0)
            continue;
        CString csData = pEntry->ksData.GetText();
        csData.MakeUpper();
        // For "C:\APP\SETUP.EXE" /U with its quotes, .EXE is found at 13, and the first 17
        // characters are kept. Trimming the quote leaves C:\APP\SETUP.EXE, and the folder becomes
        // C:\APP. Arguments after the program are lost on purpose of the cut.
        int iExe = csData.Find(UNINSTALL_EXE_TEXT);
        if (iExe < 0)
            continue;
        // A quoted program path keeps no quote of its own.
        CString csProgram = csData.Left(iExe + lstrlenA(UNINSTALL_EXE_TEXT));
        csProgram.Trim(" \t\"");
        pDevice->csUninstallerFileName = csProgram;
        int iSlash = csProgram.ReverseFind('\\');
        if (iSlash >= 0)
            pDevice->csUninstallerFilePath = csProgram.Left(iSlash);
        // The install writes its Add/Remove entries in the program's own view.
        CRegistryKey key(HKEY_LOCAL_MACHINE, GetProgramOwnView());
        key.ReadString(csKey.GetString(), UNINSTALL_FORCED_FRIENDLY_NAME_VALUE, pDevice->csForcedUninstallFriendlyName);
        _log.Line("csUninstallerFileName = %s, csForcedUninstallFriendlyName = %s", csProgram.GetString(),
                  pDevice->csForcedUninstallFriendlyName.GetString());
        // The first entry that names a program ends the search; entries without .EXE were passed
        // over above.
        return;
    }
}

// Returns the number of ExtensionINF slots filled, which the caller stores as the record's count.
// Zero means that the INF names no component or that no OEM INF lists it.
DWORD CPrepareUninstall::FindExtentionDeviceInfo(LPCSTR pszEnumFileName, LPCSTR pszBusTypeAndDeviceID,
                                                 _DEVICE_DATA* pDevice)
{
    LOG_SCOPE("CPrepareUninstall::FindExtentionDeviceInfo : pszEnumFileName = %s, pszBusTypeAndDeviceID = %s",
              pszEnumFileName, pszBusTypeAndDeviceID);
    DWORD dwCount = 0;
    char szComponent[INF_FIELD_SIZE] = {};
    {
        // This CInf lives only in the inner block, so it is gone before the scan of the OEM INFs
        // begins.
        CInf inf;
        CString csID = pszBusTypeAndDeviceID;
        csID.MakeUpper();
        if (!inf.Initialize(pszEnumFileName, TRUE) || !inf.GetComponentIDs(csID.GetString(), szComponent) ||
            szComponent[0] == '\0') {
            _log.Exit("CPrepareUninstall::FindExtentionDeviceInfo : no component");
            return 0;
        }
    }
    CString csComponent = szComponent;
    csComponent.MakeUpper();
    CFileList files((InfFolder() + UNINSTALL_OEM_INF_PATTERN).GetString(), FALSE, TRUE, TRUE);
    for (POSITION pos = files.GetHeadPosition(); pos != NULL;) {
        const CString& csFile = files.GetNext(pos);
        const UNINSTALL_INF_FACTS& facts = m_infs.Get(csFile);
        if (facts.csClass.CompareNoCase(SWDEVICE_CLASS_NAME) != 0 &&
            facts.csClass.CompareNoCase(UNINSTALL_CLASS_SOFTWARE_COMPONENT) != 0)
            continue;
        for (const CString& csID : facts.upperIds) {
            // Either text may hold the other. Component "VEN_1&PID_2" matches a listed
            // "SWC\VEN_1&PID_2", and component "SWC\VEN_1&PID_2&REV_3" matches it as well.
            if (csComponent.Find(csID.GetString()) < 0 && csID.Find(csComponent.GetString()) < 0)
                continue;
            // Guards the fixed array. Further INFs are logged but not counted, so the result stays
            // within the slots.
            if (dwCount < DEVICE_DATA_EXTENSION_SLOTS) {
                pDevice->ExtensionINF[dwCount].csExtensionINFFileName = csFile;
                pDevice->ExtensionINF[dwCount].csComponentID = csComponent;
                ++dwCount;
            } else {
                _log.Line("More than %d INFs install %s: %s is left out", DEVICE_DATA_EXTENSION_SLOTS,
                          csComponent.GetString(), csFile.GetString());
            }
            // One matching ID is enough; going on would give the same INF a second slot.
            break;
        }
    }
    _log.Exit("CPrepareUninstall::FindExtentionDeviceInfo : dwCount = %lu", dwCount);
    return dwCount;
}
