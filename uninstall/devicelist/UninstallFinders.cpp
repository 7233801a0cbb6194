// CPrepareUninstall's candidate finders: device IDs and INF identifiers in the INF folder, OEM INF
// names through their driver-store copies, a pre-install's program-folder INFs; and the device test
// the status rule shares.
#include "uninstall/devicelist/CPrepareUninstall.h"

#include "device/devnode/CDevNode.h"
#include "device/difx/DifxLibrary.h"
#include "device/difx/DriverStoreSearch.h"
#include "device/setupfiles/SetupFilesInfo.h"
#include "foundation/files/CFileUtils.h"
#include "foundation/files/ComparableText.h"
#include "foundation/files/FileList.h"
#include "foundation/log/LogScope.h"
#include "foundation/setup/SetupBits.h"
#include "foundation/system/FsRedirection.h"
#include "foundation/setup/SwitchListElements.h"

#include <vector>

namespace {

// Searches INF files for the hardware IDs to uninstall and appends them to one candidate list. An
// "I" element enters through GetUninstallDeviceList, which picks the program folder, the uninstall
// data of the INFs or their hardware IDs; an "OI" name enters through
// FindUninstallDeviceListFromINFName, which starts at the driver store and ends in the INF folder.
// INF contents come from m_infs, and AddCandidate does each append and keeps the limit. The
// finders return TRUE when they added a candidate, not when they merely matched one.
BOOL Contains(const CString& csText, const CString& csPart)
{
    return csText.Find(csPart.GetString()) >= 0;
}

BOOL IsPreInstallUninstall(const SETUP_PARMS* pSetupParms)
{
    // Either of the two bits is enough, and missing parameters count as no pre-install.
    return pSetupParms != NULL &&
           (pSetupParms->dwSetupConfig & (NORMAL_PREINSTALL_UNINSTALL | FORCE_PREINSTALL_UNINSTALL)) != 0;
}

} // namespace

CString CPrepareUninstall::InfFolder()
{
    CString csWindows;
    if (!GetWindowsFolderText(csWindows))
        return CString();
    // Callers append a file pattern directly to the result, so the folder constant has to end in a
    // backslash.
    return csWindows + SETUPFILES_INF_FOLDER;
}

BOOL CPrepareUninstall::AddCandidate(DEVICE_INSTALL_HISTORY_LIST& kList, LPCSTR pszDeviceID, LPCSTR pszINFName,
                                     DWORD dwOrder, DWORD dwFlags)
{
    // The 1500th candidate is still taken and the 1501st is refused. Callers get FALSE and carry
    // on, so their loops run to the end without adding more.
    if (kList.GetCount() >= UNINSTALL_MAX_CANDIDATES) {
        // The message is logged once per collection; CollectUninstallInfo resets the flag.
        if (!m_bCandidatesFullNoted) {
            LOG_SCOPE("CPrepareUninstall::AddCandidate");
            _log.Line("More than %d uninstall candidates: %s of %s and the rest are left out",
                      UNINSTALL_MAX_CANDIDATES, pszDeviceID, pszINFName);
            m_bCandidatesFullNoted = TRUE;
        }
        return FALSE;
    }
    _DEVICE_INSTALL_HISTORY_DATA candidate;
    candidate.csDeviceID = pszDeviceID;
    candidate.csINFName = pszINFName;
    candidate.dwOrder = dwOrder;
    candidate.dwUninstallFlags = dwFlags;
    kList.AddTail(candidate);
    return TRUE;
}

// ID and INF must both match, so one hardware ID listed by two INFs gives two candidates. Case is
// ignored because the finders add IDs partly as written and partly in upper case.
BOOL CPrepareUninstall::FindRecordByNameAndValue(const CString& csDeviceID, const CString& csINFName,
                                                 const DEVICE_INSTALL_HISTORY_LIST& kList)
{
    for (POSITION pos = kList.GetHeadPosition(); pos != NULL;) {
        const _DEVICE_INSTALL_HISTORY_DATA& candidate = kList.GetNext(pos);
        if (candidate.csDeviceID.CompareNoCase(csDeviceID.GetString()) == 0 &&
            candidate.csINFName.CompareNoCase(csINFName.GetString()) == 0)
            return TRUE;
    }
    return FALSE;
}

// A device counts as installed when its node is found and has a description. With bPresentOnly
// FALSE an unplugged device counts too. The class is only logged and does not narrow the lookup.
BOOL CPrepareUninstall::TestIfInstalled(const CString& csClassType, const CString& csDeviceID, BOOL bPresentOnly)
{
    LOG_SCOPE("CPrepareUninstall::TestIfInstalled : csClassType = %s : csDeviceID = %s", csClassType.GetString(),
              csDeviceID.GetString());
    CDevNode node(csDeviceID.GetString(), bPresentOnly, bPresentOnly, NULL);
    CString csDesc;
    BOOL bRetVal = node.IsValid() && node.GetDeviceDesc(csDesc);
    _log.Exit("CPrepareUninstall::TestIfInstalled : bRetVal = %d", bRetVal);
    return bRetVal;
}

BOOL CPrepareUninstall::GetUninstallDeviceList(const CString& csDeviceID, DEVICE_INSTALL_HISTORY_LIST& kList)
{
    LOG_SCOPE("CPrepareUninstall::GetUninstallDeviceList : csDeviceID = %s", csDeviceID.GetString());
    BOOL bRetVal = FALSE;
    const CString csFolder = InfFolder();
    // Comes first, so a pre-install uninstall takes this way even when INF_UNINSTALL is set as
    // well. The element itself is not used: the INFs of the program folder supply the IDs.
    if (IsPreInstallUninstall(m_pSetupParms)) {
        bRetVal = FindUninstallDeviceListFromPreInstall(kList);
    } else if (m_pSetupParms != NULL && (m_pSetupParms->dwSetupConfig & INF_UNINSTALL)) {
        // Here the element is looked for in the uninstall data of the INFs instead of among their
        // hardware IDs.
        bRetVal = FindUninstallDeviceListFromINFID(csFolder + UNINSTALL_OEM_INF_PATTERN, csDeviceID, kList);
        if (!bRetVal)
            bRetVal = FindUninstallDeviceListFromINFID(csFolder + UNINSTALL_ALL_INF_PATTERN, csDeviceID, kList);
    } else if (csDeviceID.CompareNoCase(UNINSTALL_ALL) == 0) {
        // Without the switch the value names no device; as a text it would select any device whose
        // ID holds those letters.
        _log.Line("\"%s\" names no device: no device-ID search", UNINSTALL_ALL);
    } else {
        bRetVal = FindInInfFolder(UNINSTALL_ANY_CLASS, csDeviceID, FALSE, kList);
    }
    _log.Exit("CPrepareUninstall::GetUninstallDeviceList : bRetVal = %d", bRetVal);
    return bRetVal;
}

BOOL CPrepareUninstall::FindInInfFolder(LPCSTR pszClassType, const CString& csDeviceID, BOOL bFromINFName,
                                        DEVICE_INSTALL_HISTORY_LIST& kList)
{
    const CString csFolder = InfFolder();
    // A working copy, because the finder turns the ID it is given into upper case in place.
    CString csID = csDeviceID;
    // Kept apart from the return value: if "I" names the same device twice, the second search adds
    // nothing and returns FALSE, yet bMatched is TRUE and the wider search is rightly not started.
    BOOL bMatched = FALSE;
    BOOL bRetVal = FindUninstallDeviceListFromDeviceID(csFolder + UNINSTALL_OEM_INF_PATTERN, pszClassType, csID,
                                                       bFromINFName, kList, &bMatched);
    // The other INFs only when no OEM INF lists the device, also not one found for an earlier element.
    if (!bMatched)
        bRetVal = FindUninstallDeviceListFromDeviceID(csFolder + UNINSTALL_ALL_INF_PATTERN, pszClassType, csID,
                                                      bFromINFName, kList);
    return bRetVal;
}

BOOL CPrepareUninstall::FindUninstallDeviceListFromINFID(const CString& csTestPath, const CString& csINFID,
                                                         DEVICE_INSTALL_HISTORY_LIST& kList)
{
    LOG_SCOPE("CPrepareUninstall::FindUninstallDeviceListFromINFID : csTestPath = %s, csINFID = %s",
              csTestPath.GetString(), csINFID.GetString());
    BOOL bRetVal = FALSE;
    CString csWanted = csINFID;
    csWanted.MakeUpper();
    // An empty text is contained in every other, so it would select each INF that has uninstall
    // data.
    if (csWanted.IsEmpty())
        return FALSE;
    CFileList files(csTestPath.GetString(), FALSE, TRUE, TRUE);
    for (POSITION pos = files.GetHeadPosition(); pos != NULL;) {
        const CString& csFile = files.GetNext(pos);
        const UNINSTALL_INF_FACTS& facts = m_infs.GetWithUninstallData(csFile);
        for (const CString& csData : facts.uninstallData) {
            if (!Contains(csData, csWanted))
                continue;
            for (const CString& csID : facts.ids) {
                if (!FindRecordByNameAndValue(csID, csFile, kList) &&
                    AddCandidate(kList, csID, csFile, UNINSTALL_ORDER_DEVICE, 0))
                    bRetVal = TRUE;
            }
            // One matching text selects all hardware IDs of the INF, so the remaining texts could
            // add nothing new.
            break;
        }
    }
    _log.Exit("CPrepareUninstall::FindUninstallDeviceListFromINFID : bRetVal = %d", bRetVal);
    return bRetVal;
}

// Adds each model ID that overlaps the wanted ID, from INFs of the wanted class. csDeviceID comes
// back in upper case. pbMatched may be NULL; otherwise it also reports matches that were not added
// because they were already listed or the limit was reached.
BOOL CPrepareUninstall::FindUninstallDeviceListFromDeviceID(const CString& csTestPath, LPCSTR pszClassType,
                                                            CString& csDeviceID, BOOL bFromINFName,
                                                            DEVICE_INSTALL_HISTORY_LIST& kList, BOOL* pbMatched)
{
    LOG_SCOPE("CPrepareUninstall::FindUninstallDeviceListFromDeviceID : csTestPath = %s, pszClassType = %s, "
              "csDeviceID = %s, bFromINFName = %d",
              csTestPath.GetString(), pszClassType, csDeviceID.GetString(), bFromINFName);
    BOOL bRetVal = FALSE;
    BOOL bMatched = FALSE;
    csDeviceID.MakeUpper();
    if (csDeviceID.IsEmpty()) {
        // Every hardware ID contains the empty text.
        _log.Line("An empty device ID names no device");
    } else {
        const BOOL bAnyClass = lstrcmpiA(pszClassType, UNINSTALL_ANY_CLASS) == 0;
        // Candidates reached through an INF name carry 0x1 and 0x2, together 3; those from "I"
        // carry 0.
        const DWORD dwFlags = bFromINFName ? UNINSTALL_FLAGS_STORE_DEVICE : 0;
        CFileList files(csTestPath.GetString(), FALSE, TRUE, TRUE);
        for (POSITION pos = files.GetHeadPosition(); pos != NULL;) {
            const CString& csFile = files.GetNext(pos);
            const UNINSTALL_INF_FACTS& facts = m_infs.Get(csFile);
            if (!facts.IsUsable() || (!bAnyClass && facts.csClass.CompareNoCase(pszClassType) != 0))
                continue;
            for (const CString& csID : facts.upperIds) {
                // The match goes both ways. A wanted "PCI\VEN_1234&DEV_5678" finds a listed ID
                // that continues with "&SUBSYS_0001", and a wanted ID with that ending finds the
                // shorter listed one.
                if (!Contains(csDeviceID, csID) && !Contains(csID, csDeviceID))
                    continue;
                bMatched = TRUE;
                if (!FindRecordByNameAndValue(csID, csFile, kList) &&
                    AddCandidate(kList, csID, csFile, UNINSTALL_ORDER_DEVICE, dwFlags))
                    bRetVal = TRUE;
            }
        }
    }
    if (pbMatched != NULL)
        *pbMatched = bMatched;
    _log.Exit("CPrepareUninstall::FindUninstallDeviceListFromDeviceID : bRetVal = %d", bRetVal);
    return bRetVal;
}

// Looks for the named INF in each driver-store folder and tests which of its hardware IDs have a
// present device. If some do, the INF folder is searched for those IDs. If none do, the OEM INF
// with the same content as the store copy becomes a package-only candidate.
BOOL CPrepareUninstall::FindUninstallDeviceListFromINFName(const CString& csINFName, DWORD dwOrder,
                                                           DEVICE_INSTALL_HISTORY_LIST& kList)
{
    LOG_SCOPE("CPrepareUninstall::FindUninstallDeviceListFromINFName : csINFName = %s, dwOrder = %lu",
              csINFName.GetString(), dwOrder);
    BOOL bRetVal = FALSE;
    CString csStore;
    // The name is pasted into a path below, so it must be a plain file name without a folder.
    if (!IsOEMInfNameElement(csINFName)) {
        _log.Line("\"%s\" is no plain INF file name: skipped", csINFName.GetString());
    } else if (!FindDriverStoreFolder(csStore)) {
        _log.Line("No driver store: nothing found for %s", csINFName.GetString());
    } else {
        std::vector<_DEVICE_DRVSTORE_DATA> present;
        CString csCopy;
        {
            // A 32-bit process on 64-bit Windows is otherwise sent from System32 to SysWOW64,
            // where the store is not found. The block covers both the existence test and the
            // reading of the INF.
            CRedirectionOff redirectionOff;
            CStringList cslFolders;
            GetFolderList(cslFolders, csStore + "\\*.*", TRUE, FALSE);
            CFileUtils files;
            for (POSITION pos = cslFolders.GetHeadPosition(); pos != NULL;) {
                CString csPath = csStore + "\\" + cslFolders.GetNext(pos) + "\\" + csINFName;
                csPath.MakeUpper();
                if (!files.IsFileExist(csPath))
                    continue;
                // Noted before the facts are checked, so a copy without usable facts can still be
                // compared by content. With several copies the last one found is used.
                csCopy = csPath;
                const UNINSTALL_INF_FACTS& facts = m_infs.Get(csPath, TRUE);
                if (!facts.IsUsable())
                    continue;
                for (const CString& csID : facts.ids) {
                    if (TestIfInstalled(facts.csClass, csID, TRUE))
                        present.push_back({csID, facts.csClass});
                }
            }
        }
        if (!present.empty()) {
            for (const _DEVICE_DRVSTORE_DATA& pair : present) {
                // The copy's class narrows the search, so an INF of another class that lists the
                // same ID is passed over. These candidates get UNINSTALL_ORDER_DEVICE, not
                // dwOrder.
                if (FindInInfFolder(pair.csClassType.GetString(), pair.csDeviceID, TRUE, kList))
                    bRetVal = TRUE;
            }
        } else if (!csCopy.IsEmpty()) {
            CComparableText copy;
            {
                CRedirectionOff redirectionOff;
                copy.Read(csCopy.GetString());
            }
            // Windows publishes a package in the INF folder under a name such as oem12.inf, so the
            // given name does not lead to it and the contents are compared.
            CFileList oemInfs(InfFolder() + UNINSTALL_OEM_INF_PATTERN, FALSE, TRUE, TRUE);
            CComparableText oemInf;
            // If the store copy could not be read or is empty, the loop does not start, since
            // there is nothing to compare with.
            for (POSITION pos = oemInfs.GetHeadPosition(); pos != NULL && !copy.IsEmpty();) {
                const CString& csFile = oemInfs.GetNext(pos);
                if (oemInf.Read(csFile.GetString()) && oemInf.SameAs(copy)) {
                    // Only this candidate takes dwOrder, which sets the removal order among the
                    // named packages. The first OEM INF with equal content ends the search.
                    bRetVal = AddCandidate(kList, UNINSTALL_PACKAGE_ONLY_ID, csFile, dwOrder,
                                           UNINSTALL_FLAGS_STORE_PACKAGE);
                    break;
                }
            }
        } else {
            _log.Line("No copy of %s in the driver store", csINFName.GetString());
        }
    }
    _log.Exit("CPrepareUninstall::FindUninstallDeviceListFromINFName : bRetVal = %d", bRetVal);
    return bRetVal;
}

// Takes the hardware IDs of each usable INF in the setup source folder without comparing them with
// the "I" value. AcceptUninstallCandidates can accept them even when no device is found, because
// it checks the same pre-install bits.
BOOL CPrepareUninstall::FindUninstallDeviceListFromPreInstall(DEVICE_INSTALL_HISTORY_LIST& kList)
{
    LOG_SCOPE("CPrepareUninstall::FindUninstallDeviceListFromPreInstall");
    BOOL bRetVal = FALSE;
    if (m_pSetupParms != NULL && m_pSetupParms->szSetupSrcDir[0] != '\0') {
        // The pattern is appended as it stands, so szSetupSrcDir has to end in a backslash.
        CFileList files((CString(m_pSetupParms->szSetupSrcDir) + UNINSTALL_ALL_INF_PATTERN).GetString(), FALSE,
                        TRUE, TRUE);
        for (POSITION pos = files.GetHeadPosition(); pos != NULL;) {
            const CString& csFile = files.GetNext(pos);
            const UNINSTALL_INF_FACTS& facts = m_infs.Get(csFile);
            if (!facts.IsUsable())
                continue;
            for (const CString& csID : facts.ids) {
                if (AddCandidate(kList, csID, csFile, UNINSTALL_ORDER_DEVICE, 0))
                    bRetVal = TRUE;
            }
        }
    }
    _log.Exit("CPrepareUninstall::FindUninstallDeviceListFromPreInstall : bRetVal = %d", bRetVal);
    return bRetVal;
}
