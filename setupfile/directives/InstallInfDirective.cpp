// The INF install directive: INFs that a setup INI file names besides the package's own are
// installed through the install engine, device-class INFs first, and recorded under the maker's
// keys so that the uninstall engine can remove them again: the INF by its directive name, and the
// OEM INF copy that Windows made of it, or gave back when it was published before, with its
// identity (OemInfIdentity.h).
#include "setupfile/engine/KINIFile.h"

#include "device/difx/DriverStoreSearch.h"
#include "foundation/core/Conversions.h"
#include "foundation/files/CFileUtils.h"
#include "foundation/files/FileList.h"
#include "foundation/log/LogScope.h"
#include "foundation/registry/CRegistryKey.h"
#include "foundation/registry/RegistryViews.h"
#include "setupfile/directives/OemInfIdentity.h"
#include "setupfile/engine/EngineServices.h"

namespace {

// "System" and "Media" INFs are installed in the first pass and numbered below the offset.
BOOL IsDeviceClass(const CString& csClass)
{
    return csClass.CompareNoCase(INSTALL_INF_CLASS_SYSTEM) == 0 || csClass.CompareNoCase(INSTALL_INF_CLASS_MEDIA) == 0;
}

BOOL IsInList(const CStringList& cslList, const CString& csText)
{
    for (POSITION pos = cslList.GetHeadPosition(); pos != NULL;) {
        if (cslList.GetNext(pos).CompareNoCase(csText) == 0) {
            return TRUE;
        }
    }
    return FALSE;
}

// Records the OEM INF with its identity: its published name alone may name another package by
// the time the uninstall comes. The value is named by the path, as an earlier install named its
// plain value: it replaces that one.
void RecordOemInfIdentity(const CString& csOemInf, CLogScope& log)
{
    OEM_INF_IDENTITY identity;
    if (!ReadOemInfIdentityNow(csOemInf, identity))
        log.Failure("the OEM INF could not be read: it is recorded without its digest");
    CRegistryKey key(HKEY_LOCAL_MACHINE, GetInstallInfRecordView());
    key.CreateKey(INSTALL_INF_OEM_RECORD_KEY);
    WriteOemInfRecordValue(key, INSTALL_INF_OEM_RECORD_KEY, identity);
    log.Line("OEM INF of this install: %s (package %s, SHA-256 %s)", csOemInf.GetString(),
             identity.csPackage.GetString(), identity.csDigest.GetString());
}

} // namespace

BOOL KINIFile::InstallDirectiveInstallInf(LPCSTR pszInstallSection)
{
    LOG_SCOPE("KINIFile::InstallDirectiveInstallInf : pszInstallSection = %s", pszInstallSection);
    if (m_pSetupParms == NULL) {
        _log.Failure("no setup parameters, nothing done");
        return FALSE;
    }
    INSTALLINF_INFO_LIST list(10);
    m_pSetupParms->nInstallInfCount = 0;
    ForEachDirectiveSection(pszInstallSection, DIRECTIVE_KEY_INSTALL_INF, DIRECTIVE_FALLBACK_FULL,
                            [&](LPCSTR pszSection) { InstallDirectiveInstallInf1(pszSection, &list); });
    if (list.IsEmpty()) {
        _log.Exit("KINIFile::InstallDirectiveInstallInf : bRetVal = 0");
        return FALSE;
    }
    if (!m_bInstallInfDone) {
        // The OEM INF files that exist now are never this object's own. The records of earlier
        // engine objects and of the installed version stay: they are merged, never wiped.
        m_bInstallInfDone = TRUE;
        CStringList cslFiles(10);
        ListOEMInfFiles(cslFiles);
        m_InstallInfList.AddTail(&cslFiles);
        _log.Line("OEM INF files before the first install: %d", m_InstallInfList.GetCount());
    }
    CDevNode devNode;
    char szDeviceID[DEVNODE_ID_SIZE] = "";
    if (devNode.FindInstalledTlvrDevice(szDeviceID, FALSE)) {
        m_pSetupParms->csTlvrHDAudioDeviceID = szDeviceID;
    }
    BOOL bRetVal = FALSE;
    for (BOOL bDeviceInstall : {TRUE, FALSE}) {
        for (POSITION pos = list.GetHeadPosition(); pos != NULL;) {
            if (InstallDirectiveInstallInf2(list.GetNext(pos), bDeviceInstall) == 1) {
                bRetVal = TRUE;
            }
        }
    }
    _log.Exit("KINIFile::InstallDirectiveInstallInf : bRetVal = %d", bRetVal);
    return bRetVal;
}

void KINIFile::InstallDirectiveInstallInf1(LPCSTR pszInstallInfSection, INSTALLINF_INFO_LIST* pList)
{
    LOG_SCOPE("KINIFile::InstallDirectiveInstallInf1 : pszInstallInfSection = %s", pszInstallInfSection);
    char szLocalPath[INI_TEXT_SIZE];
    GetLocalPath(szLocalPath, 0);
    ForEachDirectiveLine(pszInstallInfSection, DIRECTIVE_KEY_INSTALL_INF, [&](INFCONTEXT& line) {
        char szField[INF_FIELD_SIZE];
        ReadField(line, 1, szField);
        if (HasParentStep(szField)) {
            _log.Failure("the INF must stay in the setup folder, line skipped: %s", szField);
            return;
        }
        _INSTALLINF_INFO info;
        info.csINFFilePath = CString(szLocalPath) + szField;
        _log.Line("szINFFilePath = %s", info.csINFFilePath.GetString());
        int nSlash = info.csINFFilePath.ReverseFind('\\');
        info.csINFFile = nSlash >= 0 ? info.csINFFilePath.Mid(nSlash + 1) : info.csINFFilePath;
        _log.Line("csINFFile(1) = %s", info.csINFFile.GetString());
        if (ReadField(line, 2, szField)) {
            info.dwFlags = ConvertStrToNum(szField);
        }
        _log.Line("dwFlags = %X", (unsigned)info.dwFlags);
        if (ReadField(line, 3, szField) && szField[0] != '\0') {
            info.csINFFile = CString(szField) + "," + info.csINFFile;
            _log.Line("csINFFile(2) = %s", info.csINFFile.GetString());
        }
        pList->AddTail(info);
    });
}

DWORD KINIFile::InstallDirectiveInstallInf2(const _INSTALLINF_INFO& info, BOOL bDeviceInstall)
{
    LOG_SCOPE("KINIFile::InstallDirectiveInstallInf2 : csINFFile = %s, bDeviceInstall = %d", info.csINFFile.GetString(),
              bDeviceInstall);
    if (m_pSetupParms == NULL) {
        _log.Failure("no setup parameters, nothing done");
        return 0;
    }
    char szClass[INF_FIELD_SIZE] = "";
    {
        CInf inf;
        if (!inf.Initialize(info.csINFFilePath.GetString(), TRUE) ||
            !inf.GetKeyValueEx("Version", "Class", szClass, 1, TRUE)) {
            szClass[0] = '\0';
        }
    }
    const CString csClass = szClass;
    if (IsDeviceClass(csClass) != (bDeviceInstall ? TRUE : FALSE)) {
        _log.Exit("KINIFile::InstallDirectiveInstallInf2 : dwRetVal = 0");
        return 0;
    }
    m_pSetupParms->dwMode |= INSTALL_INF_DIRECTIVE_MODE;
    m_pSetupParms->csUninstallBusType = INSTALL_INF_BUS_FILTER;
    m_pSetupParms->csUninstallDeviceID = m_pSetupParms->csTlvrHDAudioDeviceID;
    m_pSetupParms->csOEMInfList = info.csINFFile;
    m_pSetupParms->csInstallInfDirective = info.csINFFilePath;
    m_pSetupParms->csUninstallClassType = csClass;
    WaitForPreviousInstallInfToComplete(csClass);

    DWORD dwRetVal = InstallInfDirectiveThroughEngine(m_pSetupParms) ? 1 : 0;

    // Written whatever the install's result: the uninstall engine orders by the number.
    ++m_pSetupParms->nInstallInfCount;
    DWORD dwNumber = m_pSetupParms->nInstallInfCount + (IsDeviceClass(csClass) ? 0 : INSTALL_INF_OTHER_CLASS_OFFSET);
    CString csNumber;
    csNumber.Format("%lu", dwNumber);
    CRegistryKey key(HKEY_LOCAL_MACHINE, GetInstallInfRecordView());
    key.CreateKey(INSTALL_INF_RECORD_KEY);
    key.WriteString(CString(INSTALL_INF_RECORD_KEY), info.csINFFile, csNumber);

    RecordOEMInfCopy(info);
    _log.Exit("KINIFile::InstallDirectiveInstallInf2 : dwRetVal = %lu", dwRetVal);
    return dwRetVal;
}

void KINIFile::ListOEMInfFiles(CStringList& cslFiles)
{
    char szWindows[MAX_PATH];
    UINT cch = GetWindowsDirectoryA(szWindows, MAX_PATH);
    if (cch == 0 || cch >= MAX_PATH) {
        return;
    }
    GetFileList(cslFiles, CString(szWindows) + INSTALL_INF_OEM_PATTERN, FALSE, TRUE, TRUE);
}

void KINIFile::RecordOEMInfCopy(const _INSTALLINF_INFO& info)
{
    LOG_SCOPE("KINIFile::RecordOEMInfCopy : csINFFilePath = %s", info.csINFFilePath.GetString());
    CStringList cslFiles(10);
    ListOEMInfFiles(cslFiles);
    CFileUtils fileUtils;
    BOOL bRecorded = FALSE;
    for (POSITION pos = cslFiles.GetHeadPosition(); pos != NULL;) {
        const CString& csFile = cslFiles.GetNext(pos);
        if (IsInList(m_InstallInfList, csFile)) {
            continue;
        }
        // Every new file becomes known, so that none is looked at twice; only a copy of this INF
        // is recorded: the uninstall deletes what is recorded, and a file that appeared through
        // another install at the same time is not ours.
        m_InstallInfList.AddTail(csFile);
        if (bRecorded || !fileUtils.IsSameFileContent(csFile.GetString(), info.csINFFilePath.GetString())) {
            _log.Line("new OEM INF is not a copy of this INF, left alone: %s", csFile.GetString());
            continue;
        }
        RecordOemInfIdentity(csFile, _log);
        bRecorded = TRUE;
    }
    // An INF already published (an upgrade over an earlier install, or a second run) gets no new
    // copy: Windows gives back the one it has. The one copy of its text is this install's, and
    // its record takes the identity an earlier version's record lacked.
    CString csPublished;
    if (!bRecorded && FindOemCopyOfPackageInf(info.csINFFilePath.GetString(), csPublished)) {
        _log.Line("the INF was published before, as %s", csPublished.GetString());
        RecordOemInfIdentity(csPublished, _log);
        bRecorded = TRUE;
    }
    _log.Exit("KINIFile::RecordOEMInfCopy : bRecorded = %d", bRecorded);
}
