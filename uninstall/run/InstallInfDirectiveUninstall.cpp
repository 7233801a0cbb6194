// CUninstall: the removal of the driver packages that setup INI files installed through their
// InstallInf directive. The record (HKLM "Software\Telvoric\InstallInf", the program's own view)
// names each INF; an entry's value goes only when its package is gone, and the record with its
// "IINF" Add/Remove entry only when no entry is left, so a failed removal can be tried again. An
// entry's OEM INF goes only as the record of the OEM INFs shows it ours by identity (and with it an
// earlier version's copy of another text that its plain value names, when that is the one copy of
// the maker's package), or as the one candidate of its text that the record names by no identity
// (no value, or an earlier install's path alone); that record loses the values of the packages
// that are gone.
#include "uninstall/run/CUninstall.h"

#include "device/devnode/CDevNode.h"
#include "device/difx/DifxLibrary.h"
#include "device/difx/DriverStoreSearch.h"
#include "device/inf/CInf.h"
#include "foundation/files/CFileUtils.h"
#include "foundation/files/FileList.h"
#include "foundation/launch/SpawnAppCodes.h"
#include "foundation/log/LogScope.h"
#include "foundation/registry/CRegistryKey.h"
#include "foundation/registry/RegistryViews.h"
#include "foundation/services/CService.h"
#include "foundation/system/FsRedirection.h"
#include "foundation/system/SystemFolders.h"
#include "foundation/system/SystemTools.h"
#include "setupfile/directives/DirectiveCodes.h"
#include "uninstall/run/InstallInfEntries.h"
#include "uninstall/run/OemInfRecord.h"
#include "uninstall/run/PnPUtilRemoval.h"
#include "uninstall/removal/MakerPackage.h"

#include <memory>

namespace {

#define PNPUTIL_DELETE_ARGUMENTS "-f -d "

// The run's fields that the directive pass describes an entry with; put back as they were found.
struct DIRECTIVE_FIELDS {
    explicit DIRECTIVE_FIELDS(const SETUP_PARMS& sp)
        : dwDirectiveBit(sp.dwMode & INSTALL_INF_DIRECTIVE_MODE), csClass(sp.csUninstallClassType),
          csBus(sp.csUninstallBusType), csDeviceIDs(sp.csUninstallDeviceID), csInfNames(sp.csOEMInfList)
    {
    }
    void RestoreInto(SETUP_PARMS& sp) const
    {
        sp.dwMode = (sp.dwMode & ~INSTALL_INF_DIRECTIVE_MODE) | dwDirectiveBit;
        sp.csUninstallClassType = csClass;
        sp.csUninstallBusType = csBus;
        sp.csUninstallDeviceID = csDeviceIDs;
        sp.csOEMInfList = csInfNames;
    }
    DWORD dwDirectiveBit;
    CString csClass;
    CString csBus;
    CString csDeviceIDs;
    CString csInfNames;
};

BOOL IsDeviceClassText(const CString& csClass)
{
    return csClass.CompareNoCase(INSTALL_INF_CLASS_SYSTEM) == 0 || csClass.CompareNoCase(INSTALL_INF_CLASS_MEDIA) == 0;
}

BOOL FileExistsNatively(const CString& csPath)
{
    CRedirectionOff redirectionOff;
    return GetFileAttributesA(csPath.GetString()) != INVALID_FILE_ATTRIBUTES;
}

} // namespace

int CUninstall::UninstallInstallInfDirective()
{
    LOG_SCOPE("CUninstall :: UninstallInstallInfDirective");
    SETUP_PARMS* sp = m_pSetupParms;
    CRegistryKey record(HKEY_LOCAL_MACHINE, GetInstallInfRecordView());
    // The list is large (its capacity is fixed): it lives on the heap.
    std::unique_ptr<KRegValueList> pEntries(new KRegValueList);
    KRegValueList& entries = *pEntries;
    if (record.EnumValues(INSTALL_INF_RECORD_KEY, &entries) == 0) {
        _log.Exit("CUninstall :: UninstallInstallInfDirective : bRetVal = 0 (no record)");
        return 0;
    }
    {
        CDevNode node;
        char szDeviceID[DEVNODE_ID_SIZE] = "";
        if (!node.FindInstalledTlvrDevice(szDeviceID, FALSE)) {
            _log.Failure("the maker's HD Audio device is not installed: the record stays");
            _log.Exit("CUninstall :: UninstallInstallInfDirective : bRetVal = 0");
            return 0;
        }
        sp->csTlvrHDAudioDeviceID = szDeviceID;
    }
    SortInstallInfEntries(&entries);

    const DIRECTIVE_FIELDS saved(*sp);
    int nRetVal = 0;
    CUninstall directive;
    for (BOOL bExtensionPass : {FALSE, TRUE}) {
        for (KPOSITION pos = entries.GetHeadPosition(); pos != NULL;) {
            const KRegValue* pEntry = entries.GetNext(pos);
            const LPCSTR pszName = pEntry->ksName.GetText();
            const long lNumber = InstallInfEntryNumber(*pEntry);
            CString csInfName;
            if (lNumber == 0 || !InstallInfEntryInfName(pszName, csInfName)) {
                if (!bExtensionPass)
                    _log.Failure("entry left in place, its number or INF name is not one the install writes : %s = %s",
                                 pszName, pEntry->ksData.GetText());
                continue;
            }
            if ((lNumber >= INSTALL_INF_EXTENSION_PASS_FROM) != (bExtensionPass != FALSE))
                continue;
            sp->dwMode |= INSTALL_INF_DIRECTIVE_MODE;
            sp->csUninstallBusType = INSTALL_INF_BUS_FILTER;
            sp->csUninstallDeviceID.Empty();
            sp->csOEMInfList = csInfName;
            sp->csUninstallClassType = bExtensionPass ? INSTALL_INF_PASS_CLASS_EXTENSION : INSTALL_INF_PASS_CLASS_MEDIA;
            _log.Line("entry %ld : %s (%s)", lNumber, pszName, sp->csUninstallClassType.GetString());
            directive.Initialize(sp);
            if (directive.DoInstallInfDirectiveUninstall(sp) == 0) {
                _log.Failure("not removed, its entry stays : %s", pszName);
                continue;
            }
            nRetVal = 1;
            if (!record.DeleteValue(INSTALL_INF_RECORD_KEY, pszName))
                _log.Failure("FAILED DeleteValue : %s", pszName);
        }
    }
    saved.RestoreInto(*sp);
    if (nRetVal == 1)
        ForgetGoneOemInfs();

    CStringList cslLeft;
    record.GetValueNameList(INSTALL_INF_RECORD_KEY, cslLeft);
    if (nRetVal == 1 && cslLeft.IsEmpty()) {
        record.DeleteKeyTree(INSTALL_INF_RECORD_KEY, TRUE, FALSE, TRUE);
        DeleteInstallInfAddRemoveEntry();
    } else if (!cslLeft.IsEmpty()) {
        _log.Line("%d entries are left: the record and its Add/Remove entry stay", static_cast<int>(cslLeft.GetCount()));
    }
    _log.Exit("CUninstall :: UninstallInstallInfDirective : bRetVal = %d", nRetVal);
    return nRetVal;
}

void CUninstall::DeleteInstallInfAddRemoveEntry()
{
    LOG_SCOPE("CUninstall :: DeleteInstallInfAddRemoveEntry");
    // The package's own registry lines write the entry, in the view they land in (this program's
    // INF installer's, or the 64-bit installer's after a hand-over); the record's view is looked at
    // too. The Add/Remove key above it stays, whatever it holds besides.
    std::vector<REGSAM> views = GetSetupFileLinesViews();
    views.push_back(GetInstallInfRecordView());
    for (const REGSAM view : views) {
        CRegistryKey entry(HKEY_LOCAL_MACHINE, view);
        if (entry.IsKeyPresent(INSTALL_INF_ADD_REMOVE_KEY) &&
            !entry.DeleteKeyTree(INSTALL_INF_ADD_REMOVE_KEY, FALSE, FALSE, TRUE))
            _log.Failure("FAILED to delete the entry %s", INSTALL_INF_ADD_REMOVE_KEY);
    }
}

int CUninstall::DoInstallInfDirectiveUninstall(SETUP_PARMS* pSetupParms)
{
    LOG_SCOPE("CUninstall :: DoInstallInfDirectiveUninstall : %s (%s)", pSetupParms->csOEMInfList.GetString(),
              pSetupParms->csUninstallClassType.GetString());
    m_pSetupParms = pSetupParms;
    int nRetVal = 0;
    if (IsDeviceClassText(pSetupParms->csUninstallClassType)) {
        nRetVal = Uninstall(pSetupParms) ? 1 : 0;
        if (nRetVal != 0) {
            _log.Exit("CUninstall :: DoInstallInfDirectiveUninstall : bRetVal = %d (device run)", nRetVal);
            return nRetVal;
        }
    }
    CString csInfName;
    CString csStore;
    if (!InstallInfEntryInfName(pSetupParms->csOEMInfList.GetString(), csInfName)) {
        _log.Failure("no plain INF name, nothing looked for : %s", pSetupParms->csOEMInfList.GetString());
    } else if (!FindDriverStoreFolder(csStore)) {
        _log.Failure("the driver store folder was not found");
    } else {
        nRetVal = RemoveStoreInstalledInf(csStore, csInfName);
    }
    _log.Exit("CUninstall :: DoInstallInfDirectiveUninstall : bRetVal = %d", nRetVal);
    return nRetVal;
}

int CUninstall::RemoveStoreInstalledInf(const CString& csStore, const CString& csInfName)
{
    LOG_SCOPE("CUninstall :: RemoveStoreInstalledInf : %s", csInfName.GetString());
    CStringList cslFolders;
    {
        CRedirectionOff redirectionOff;
        GetFolderList(cslFolders, csStore + "\\*.*", TRUE, FALSE);
    }
    CString csWindows;
    if (!GetWindowsFolderText(csWindows)) {
        _log.Failure("the Windows folder could not be read");
        return 0;
    }
    CStringList cslOemInfs;
    GetFileList(cslOemInfs, csWindows + INSTALL_INF_OEM_PATTERN, FALSE, TRUE, TRUE);
    // The candidates: the published OEM INFs of a store package's text under this INF's name. The
    // same text can be published more than once, and a name the install recorded can hold another
    // package by now: the record's identity decides, else a candidate that is the only one.
    CStringList cslStoreInfs;
    for (POSITION pos = cslFolders.GetHeadPosition(); pos != NULL;) {
        const CString csStoreInf = csStore + "\\" + cslFolders.GetNext(pos) + "\\" + csInfName;
        if (FileExistsNatively(csStoreInf))
            cslStoreInfs.AddTail(csStoreInf);
    }
    CStringList cslCandidates;
    CFileUtils files;
    for (POSITION posOem = cslOemInfs.GetHeadPosition(); posOem != NULL;) {
        const CString& csOemInf = cslOemInfs.GetNext(posOem);
        for (POSITION pos = cslStoreInfs.GetHeadPosition(); pos != NULL;) {
            const CString& csStoreInf = cslStoreInfs.GetNext(pos);
            BOOL bSame = FALSE;
            {
                CRedirectionOff redirectionOff;
                bSame = files.IsSameTextFile(csOemInf.GetString(), csStoreInf.GetString());
            }
            if (bSame) {
                _log.Line("an OEM INF of %s : %s", csStoreInf.GetString(), csOemInf.GetString());
                cslCandidates.AddTail(csOemInf);
                break;
            }
        }
    }
    CStringList cslOurs;
    CStringList cslEarlier;  // candidates an earlier version's plain value names
    BOOL bEarlierKept = FALSE;
    int nUnrecorded = 0;
    CString csUnrecorded;
    for (POSITION pos = cslCandidates.GetHeadPosition(); pos != NULL;) {
        const CString& csOemInf = cslCandidates.GetNext(pos);
        OEM_INF_IDENTITY recorded;
        // An earlier install's value names the path alone: it proves no more than no value does,
        // and no less.
        const BOOL bRecorded = FindOemInfRecord(csOemInf, recorded);
        if (!bRecorded || !recorded.HasIdentity()) {
            ++nUnrecorded;
            csUnrecorded = csOemInf;
            if (bRecorded)
                cslEarlier.AddTail(csOemInf);
            continue;
        }
        recorded.csPath = csOemInf;
        CString csWhy;
        if (JudgeRecordedOemInf(recorded, csWhy) == OEM_INF_OURS)
            cslOurs.AddTail(csOemInf);
        else
            _log.Failure("%s is kept: %s", csOemInf.GetString(), csWhy.GetString());
    }
    if (!cslOurs.IsEmpty()) {
        // An upgrade to another text of the INF published a new copy beside the one an earlier
        // version recorded by its path: that one goes too when it is the one published copy of
        // the maker's package of its own text.
        CStringList cslOurInfNames;
        cslOurInfNames.AddTail(csInfName);
        for (POSITION pos = cslEarlier.GetHeadPosition(); pos != NULL;) {
            const CString& csOemInf = cslEarlier.GetNext(pos);
            CString csWhy;
            if (IsSoleCopyOfMakerPackage(csOemInf, cslOurInfNames, csWhy)) {
                _log.Line("an earlier version's copy of another text of it : %s", csOemInf.GetString());
                cslOurs.AddTail(csOemInf);
            } else {
                _log.Failure("%s is kept: its record holds no identity, and %s", csOemInf.GetString(), csWhy.GetString());
                bEarlierKept = TRUE;
            }
        }
    } else if (nUnrecorded == 1 && cslCandidates.GetCount() == 1 && IsMakerPackageInf(csUnrecorded.GetString())) {
        _log.Line("the one OEM INF of its text, which the record names by no identity : %s", csUnrecorded.GetString());
        cslOurs.AddTail(csUnrecorded);
    } else if (nUnrecorded == 1 && cslCandidates.GetCount() == 1) {
        // A store package under the INF's own name that is not the maker's came from someone else:
        // nothing but its name ties it to this run's record.
        _log.Failure("%s is kept: its record holds no identity, and its package is not the maker's",
                     csUnrecorded.GetString());
        _log.Exit("CUninstall :: RemoveStoreInstalledInf : nRetVal = 0");
        return 0;
    } else {
        if (nUnrecorded > 0)
            _log.Failure("%d OEM INFs of its text, none the record shows ours: every one is kept",
                         static_cast<int>(cslCandidates.GetCount()));
        _log.Exit("CUninstall :: RemoveStoreInstalledInf : no OEM INF of it, nRetVal = 0");
        return 0;
    }
    // The entry goes only when every OEM INF of it went: a later run tries what stayed, an
    // earlier version's copy that was kept too (its plain value stays, with nothing else to name it).
    int nRetVal = bEarlierKept ? 0 : 1;
    for (POSITION pos = cslOurs.GetHeadPosition(); pos != NULL;) {
        const CString& csOurs = cslOurs.GetNext(pos);
        _log.Line("the OEM INF of %s : %s", csInfName.GetString(), csOurs.GetString());
        CString csDeviceID;
        if (!RemoveOemInfDevicePart(csOurs, csDeviceID) || DeleteOemInfByPnPUtil(csOurs) == 0)
            nRetVal = 0;
    }
    _log.Exit("CUninstall :: RemoveStoreInstalledInf : nRetVal = %d", nRetVal);
    return nRetVal;
}

BOOL CUninstall::RemoveOemInfDevicePart(const CString& csOemInf, CString& csDeviceID)
{
    LOG_SCOPE("CUninstall :: RemoveOemInfDevicePart : %s", csOemInf.GetString());
    CInf inf;
    if (!inf.Initialize(csOemInf.GetString(), TRUE)) {
        _log.Failure("the OEM INF does not open");
        return FALSE;
    }
    if (m_pSetupParms->csUninstallClassType.CompareNoCase(INSTALL_INF_PASS_CLASS_EXTENSION) == 0) {
        csDeviceID = m_pSetupParms->csTlvrHDAudioDeviceID;
    } else {
        char szID[INF_FIELD_SIZE] = "";
        if (inf.GetFirstModelHardwareID(szID))
            csDeviceID = szID;
    }
    csDeviceID.MakeUpper();
    csDeviceID.Trim();
    if (csDeviceID.IsEmpty()) {
        _log.Failure("no device ID for the OEM INF: passed over");
        return FALSE;
    }
    _log.Line("csDeviceID = %s", csDeviceID.GetString());

    std::unique_ptr<KStringList> pServices(new KStringList);
    KStringList& kslServices = *pServices;
    inf.GetServiceNames(csDeviceID.GetString(), &kslServices);
    CService service;
    for (KPOSITION pos = kslServices.GetHeadPosition(); pos != NULL;) {
        const LPCSTR pszService = kslServices.GetNext(pos);
        // A null service ("AddService=,0x2") names none.
        if (pszService == NULL || *pszService == '\0')
            continue;
        if (!service.StopAService(pszService, TRUE))
            _log.Failure("FAILED to stop and delete the service %s", pszService);
    }

    std::unique_ptr<KCopyFileList> pFiles(new KCopyFileList);
    KCopyFileList& kclFiles = *pFiles;
    inf.GetCopyFilesInfoAllDecorations(csDeviceID.GetString(), &kclFiles);
    m_cslFilesToDelete.RemoveAll();
    AddRemovedPackageInf(csOemInf);
    for (KPOSITION pos = kclFiles.GetHeadPosition(); pos != NULL;) {
        const CString csTarget = kclFiles.GetNext(pos)->ksDestPath.GetText();
        if (!csTarget.IsEmpty())
            m_cslFilesToDelete.AddTail(csTarget);
    }
    BOOL bReboot = FALSE;
    DeleteInstalledFiles(&bReboot);
    m_cslFilesToDelete.RemoveAll();
    if (bReboot)
        m_pSetupParms->dwSetupConfig |= REBOOT_REQUIRED;

    for (LPCSTR pszRoot : {"HKLM", "HKCR", "HKCU"}) {
        std::unique_ptr<KRegEntryList> pEntries(new KRegEntryList);
        KRegEntryList& klEntries = *pEntries;
        inf.GetRegEntriesAllDecorations(csDeviceID.GetString(), pszRoot, &klEntries, NULL, 0);
        // The system's INF installer wrote them in its own view, where they are deleted.
        for (KPOSITION pos = klEntries.GetHeadPosition(); pos != NULL;)
            CInf::ApplyDelRegEntry(*klEntries.GetNext(pos));
    }
    return TRUE;
}

int CUninstall::DeleteOemInfByPnPUtil(const CString& csOemInf)
{
    LOG_SCOPE("CUninstall :: DeleteOemInfByPnPUtil : %s", csOemInf.GetString());
    const CString csName = csOemInf.Mid(csOemInf.ReverseFind('\\') + 1);
    CString csInfName;
    if (!InstallInfEntryInfName(csName.GetString(), csInfName)) {
        _log.Failure("the OEM INF's name is no plain file name: pnputil.exe not run");
        return 0;
    }
    BOOL bReboot = FALSE;
    if (!RemovePackageByPnPUtil(csOemInf, CString(), PNPUTIL_DELETE_ARGUMENTS, &bReboot))
        return 0;
    if (bReboot)
        m_pSetupParms->dwSetupConfig |= REBOOT_REQUIRED;
    CFileUtils files;
    CString csPnf = csOemInf;
    csPnf.MakeUpper();
    csPnf = csPnf.Left(csPnf.GetLength() - 4) + ".PNF";
    if (FileExistsNatively(csPnf) && !(files.DeleteAFile(csPnf, DELETE_FILE_NO_FORCE) & DELETE_FILE_DONE))
        _log.Failure("FAILED to delete %s", csPnf.GetString());
    return 1;
}
