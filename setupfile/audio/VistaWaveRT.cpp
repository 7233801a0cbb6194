// The WaveRT endpoint edits: finding the device's endpoints under the multimedia-device tree,
// turning the file's WaveRT lines into AddReg and DelReg lines for them, and applying those.
#include "setupfile/audio/CVistaWaveRT.h"

#include "device/devnode/CDevNode.h"
#include "device/inf/InfCodes.h"
#include "foundation/core/Conversions.h"
#include "foundation/core/SystemClock.h"
#include "foundation/files/FileList.h"
#include "foundation/files/RunWorkFolder.h"
#include "foundation/log/LogScope.h"
#include "foundation/registry/CRegistryKey.h"
#include "foundation/registry/RegistryViews.h"

#include <stdlib.h>

namespace {

// Applies endpoint-specific registry edits by generating two small INI files and installing them.
// The folder overload of ProcessINIFile picks an install section for each file; the file overload
// collects the WaveRT sections, waits for matching endpoints and appends lines for each one found.
// Those lines gather in two member strings, which SetupTempINIFile must start before anything is
// appended. ProcessWriteSectionDataThroughINI then writes and installs both texts and clears the
// ready flag, so each file needs a new setup. Qualifier entries only select endpoints and are
// never written out.
const char* const WAVERT_INI_HEADER = "[Version]\nSignature\t    = $CHICAGO$\n[TASKS]\n";

// The type field is compared as text without regard to case, so the same number spelled
// differently is not taken for a qualifier.
BOOL IsQualifier(const KRegEntry& entry)
{
    return lstrcmpiA(entry.ksFlags, WAVERT_QUALIFIER_TYPE) == 0;
}

// The endpoint key a data line writes to by its kFlag; NULL for a line to ignore.
LPCSTR ChooseEndpointKey(LPCSTR pszFlag, const KStringTriple& paths)
{
    // Flags are compared as exact text: "0" and "2" give the Properties key, "1" and "3" the
    // FxProperties key, "4" and "5" the endpoint key itself. The fields are filled in that
    // arrangement by DetermineWinVistaRegPaths, so both places must change together.
    if (lstrcmpA(pszFlag, "0") == 0 || lstrcmpA(pszFlag, "2") == 0)
        return paths.ksField1;
    if (lstrcmpA(pszFlag, "1") == 0 || lstrcmpA(pszFlag, "3") == 0)
        return paths.ksField2;
    if (lstrcmpA(pszFlag, "4") == 0 || lstrcmpA(pszFlag, "5") == 0)
        return paths.ksField0;
    return NULL;
}

} // namespace

CVistaWaveRT::CVistaWaveRT() : m_bTempFilesReady(FALSE) {}

CVistaWaveRT::~CVistaWaveRT() = default;

int CVistaWaveRT::LocateRTWaveINIFiles(LPCSTR pszINIFilePath, CStringList* pcslINIFileList)
{
    // The folder and the pattern are joined without adding a separator. A NULL folder leaves a
    // bare "*.INI", which is relative to the current directory.
    CString csPattern = CString(pszINIFilePath != NULL ? pszINIFilePath : "") + "*.INI";
    LOG_SCOPE("CVistaWaveRT::LocateRTWaveINIFiles : csINIFilePath = %s", csPattern.GetString());
    GetFileList(*pcslINIFileList, csPattern, FALSE, TRUE, TRUE);
    _log.Exit("CVistaWaveRT::LocateRTWaveINIFiles : pcslINIFileList->GetCount() = %d", pcslINIFileList->GetCount());
    return pcslINIFileList->GetCount();
}

BOOL CVistaWaveRT::ProcessINIFile(LPCSTR pszINIFilePath, LPCSTR pszDeviceID)
{
    LOG_SCOPE("CVistaWaveRT::ProcessINIFile : csINIFilePath = %s, csDeviceID = %s",
              pszINIFilePath != NULL ? pszINIFilePath : "", pszDeviceID != NULL ? pszDeviceID : "");
    BOOL bRetVal = FALSE;
    CStringList cslFiles;
    // A NULL device ID ends the call with FALSE before any folder is searched.
    if (pszDeviceID != NULL && LocateRTWaveINIFiles(pszINIFilePath, &cslFiles) != 0) {
        CStringList cslDeviceIDs;
        cslDeviceIDs.AddTail(CString(pszDeviceID));
        POSITION pos = cslFiles.GetHeadPosition();
        while (pos != NULL) {
            const CString& csFile = cslFiles.GetNext(pos);
            char szSection[INF_NAME_SIZE] = "";
            // A file without a suitable install section is passed over. The result is only ever
            // raised to TRUE, so one file that fails does not hide another that succeeded.
            if (GetInstallSection(csFile, pszDeviceID, szSection) &&
                ProcessINIFile(csFile, szSection, &cslDeviceIDs))
                bRetVal = TRUE;
        }
    }
    _log.Exit("CVistaWaveRT::ProcessINIFile : bRetVal = %d", bRetVal);
    return bRetVal;
}

// Tries three sources in turn, each only when the one before gave nothing: the given device's own
// instance ID, then the model IDs listed in the file that FindDevice can find, then a decorated
// "TASKS" section. The buffer must hold a terminated string on entry, because it is logged even
// when the file cannot be opened.
BOOL CVistaWaveRT::GetInstallSection(LPCSTR pszINIFileName, LPCSTR pszDeviceID, LPSTR pszInstallSection)
{
    LOG_SCOPE("CVistaWaveRT::GetInstallSection : pszINIFileName = %s", pszINIFileName);
    BOOL bRetVal = FALSE;
    CInf inf;
    if (inf.Initialize(pszINIFileName, TRUE)) {
        CDevNode device;
        char szInstanceId[DEVNODE_ID_SIZE] = "";
        if (device.FindDevice(pszDeviceID, FALSE, TRUE, NULL) && device.GetInstanceIDWithoutRev(szInstanceId))
            bRetVal = inf.SetupForHardwareID(szInstanceId, pszInstallSection);
        if (!bRetVal) {
            CStringList cslModelIds;
            inf.GetModelHardwareIDList(cslModelIds);
            // The loop stops at the first model ID that both belongs to a device found and yields
            // a section, so the order of the list decides between several.
            for (POSITION pos = cslModelIds.GetHeadPosition(); pos != NULL && !bRetVal;) {
                const CString& csId = cslModelIds.GetNext(pos);
                CDevNode test;
                bRetVal = test.FindDevice(csId, FALSE, TRUE, NULL) && inf.SetupForHardwareID(csId, pszInstallSection);
            }
        }
        if (!bRetVal) {
            char szSection[INF_NAME_SIZE] = "TASKS";
            // SetupForDecorationA works on szSection in place. If the name is still "TASKS"
            // afterwards, no decorated section was chosen and the result is FALSE.
            bRetVal = inf.SetupForDecorationA(szSection) && lstrcmpiA(szSection, "TASKS") != 0;
            // The name is copied out even on failure, so callers must go by the return value and
            // not by whether the buffer is filled.
            lstrcpynA(pszInstallSection, szSection, INF_NAME_SIZE);
        }
    }
    _log.Exit("CVistaWaveRT::GetInstallSection : pszInstallSection = %s", pszInstallSection);
    return bRetVal;
}

// The first choice for finding WaveRT sections: those the install section itself refers to.
// ProcessINIFile turns to GetINIWaveRTSectionTags1 only when this returns FALSE.
BOOL CVistaWaveRT::GetINIWaveRTSectionTags2(LPCSTR pszINIFileName, LPCSTR pszInstallSection,
                                            CList<_WAVERT_SECTION_TAGS>& tags)
{
    CInf inf;
    return inf.Initialize(pszINIFileName, FALSE) && inf.GetWaveRTSectionTags(pszInstallSection, tags);
}

// The fallback, which ignores the install section and looks for sections by their numbered names.
// With VistaWaveRTEdit1, VistaWaveRTEdit2 and VistaWaveRTEdit4 in the file, only the first two are
// collected.
BOOL CVistaWaveRT::GetINIWaveRTSectionTags1(LPCSTR pszINIFileName, CList<_WAVERT_SECTION_TAGS>& tags)
{
    CInf inf;
    if (!inf.Initialize(pszINIFileName, FALSE))
        return FALSE;
    // Numbered sections count from 1; the first gap ends them.
    for (int n = 1;; ++n) {
        CString csName;
        csName.Format("%s%d", WAVERT_NUMBERED_SECTION, n);
        if (!inf.SectionHasLines(csName))
            break;
        _WAVERT_SECTION_TAGS tag;
        tag.csSectionType = WAVERT_ADDREG_KEY;
        tag.csSectionName = csName;
        tags.AddTail(tag);
    }
    return !tags.IsEmpty();
}

BOOL CVistaWaveRT::ProcessINIFile(LPCSTR pszINIFileName, LPCSTR pszInstallSection, CStringList* pDeviceIDs)
{
    LOG_SCOPE("CVistaWaveRT::ProcessINIFile : pszINIFileName = %s , szInstallSection = %s",
              pszINIFileName != NULL ? pszINIFileName : "", pszInstallSection != NULL ? pszInstallSection : "");
    CList<_WAVERT_SECTION_TAGS> tags;
    // The NULL tests come first, so neither tag reader is called with a missing name, and the
    // numbered sections are read only after the install section gave no tags.
    if (pszINIFileName == NULL || pszInstallSection == NULL || pDeviceIDs == NULL ||
        (!GetINIWaveRTSectionTags2(pszINIFileName, pszInstallSection, tags) &&
         !GetINIWaveRTSectionTags1(pszINIFileName, tags))) {
        _log.Exit("CVistaWaveRT::ProcessINIFile : bRetVal = 0");
        return FALSE;
    }
    CInf inf;
    inf.Initialize(pszINIFileName, FALSE);
    // Must come before the loop: it discards the texts of a previous file and writes the headers
    // that the appended lines need above them.
    SetupTempINIFile();
    POSITION pos = tags.GetHeadPosition();
    while (pos != NULL) {
        const _WAVERT_SECTION_TAGS& tag = tags.GetNext(pos);
        _log.Line("Processing szWaveRTSectionTag: %s, %s", tag.csSectionType.GetString(), tag.csSectionName.GetString());
        KRegEntryList entries;
        // A section without entries is left at once, so it costs none of the waiting below.
        if (inf.GetINIVistaWaveRTRegData(tag, &entries) == 0)
            continue;
        // Each section gets up to 10 rounds with a 1000 ms pause before each, so one whose
        // endpoints never appear takes about 10 seconds. If they appear in round 3, the section is
        // done after about 3 seconds.
        for (int nRound = 1; nRound <= WAVERT_FIND_ROUNDS; ++nRound) {
            // Windows builds the endpoints of a freshly installed device some time after the install.
            ClockSleep(WAVERT_FIND_PAUSE_MS);
            KStringTripleList paths;
            if (!DetermineWinVistaRegPaths(pDeviceIDs, &entries, &paths)) {
                _log.Line("DetermineRegPaths(FALSE) waittime = %d", nRound * (int)WAVERT_FIND_PAUSE_MS);
                continue;
            }
            KPOSITION pathPos = paths.GetHeadPosition();
            while (pathPos != NULL) {
                const KStringTriple* pPaths = paths.GetNext(pathPos);
                // Both calls walk the same entries; each takes only those whose directive matches,
                // so add and delete lines end up in separate texts.
                RegWriteSectionDataThroughINI(WAVERT_ADDREG_KEY, m_csAddRegText, &entries, *pPaths);
                RegWriteSectionDataThroughINI(WAVERT_DELREG_KEY, m_csDelRegText, &entries, *pPaths);
            }
            // The first round that finds an endpoint is the last for this section; endpoints that
            // appear later are not picked up.
            break;
        }
    }
    // Runs once after all sections, and also when no endpoint was found. The two files then hold
    // just their headers and an empty section, and the result tells how installing those went.
    BOOL bRetVal = ProcessWriteSectionDataThroughINI();
    _log.Exit("CVistaWaveRT::ProcessINIFile : bRetVal = %d", bRetVal);
    return bRetVal;
}

// Works in two stages: the qualifiers choose the render or the capture tree, then each endpoint
// below it is matched by PnP ID and by VerifyRegWinVistaPath. A triple is added for every matching
// pair of property value and device ID, so an endpoint that matches twice is listed twice.
BOOL CVistaWaveRT::DetermineWinVistaRegPaths(CStringList* pDeviceIDs, KRegEntryList* pEntries,
                                             KStringTripleList* pPaths)
{
    LOG_SCOPE("CVistaWaveRT::DetermineWinVistaRegPaths");
    LPCSTR pszRoot = NULL;
    KPOSITION pos = pEntries->GetHeadPosition();
    while (pos != NULL) {
        const KRegEntry* pEntry = pEntries->GetNext(pos);
        // The loop does not stop at a hit, so the last qualifier decides the tree: subkey "0"
        // means render, any other text capture.
        if (IsQualifier(*pEntry))
            pszRoot = lstrcmpA(pEntry->ksSubKey, "0") == 0 ? WAVERT_RENDER_ROOT : WAVERT_CAPTURE_ROOT;
    }
    // Without a qualifier there is no tree to search, so such a section produces no edits.
    if (pszRoot == NULL) {
        _log.Failure("Fail kEndpointQualifierInfoList.GetCount() == 0");
        _log.Exit("CVistaWaveRT::DetermineWinVistaRegPaths : bRetVal = 0");
        return FALSE;
    }
    CRegistryKey registry(HKEY_LOCAL_MACHINE, GetRunningProgramView());
    KStringList kslEnumKeys;
    if (registry.EnumSubKeys(pszRoot, &kslEnumKeys) == 0) {
        _log.Failure("Fail kslEnumKeys.GetCount() == 0");
        _log.Exit("CVistaWaveRT::DetermineWinVistaRegPaths : bRetVal = 0");
        return FALSE;
    }
    BOOL bRetVal = FALSE;
    // All endpoints are tried with the first property value, then all again with the second. An
    // endpoint that lacks a value is skipped for that pass only.
    for (LPCSTR pszPnpValue : {WAVERT_PNPID_VALUE_1, WAVERT_PNPID_VALUE_2}) {
        KPOSITION keyPos = kslEnumKeys.GetHeadPosition();
        while (keyPos != NULL) {
            CString csEndpoint = CString(pszRoot) + "\\" + kslEnumKeys.GetNext(keyPos);
            CString csRegKey = csEndpoint + "\\Properties";
            _log.Detail("ksRegKey = %s", csRegKey.GetString());
            CString csPnpId;
            if (!registry.ReadBoundedString(csRegKey, pszPnpValue, WAVERT_PNPID_VALUE_SIZE, csPnpId))
                continue;
            // Both sides are upper-cased because the device ID is searched as part of the stored
            // text: "usb\vid_1234" matches a value containing "USB\VID_1234&PID_0001".
            csPnpId.MakeUpper();
            _log.Detail("Check PNP ID: kBuffer (%s) = %s", pszPnpValue, csPnpId.GetString());
            POSITION idPos = pDeviceIDs->GetHeadPosition();
            while (idPos != NULL) {
                CString csDeviceID = pDeviceIDs->GetNext(idPos);
                csDeviceID.MakeUpper();
                _log.Detail("kHWDeviceID = %s", csDeviceID.GetString());
                // The order matters: an empty ID is dropped before the search, and the qualifier
                // check, which reads the registry again, runs only for an endpoint whose PnP ID
                // matches.
                if (csDeviceID.IsEmpty() || csPnpId.Find(csDeviceID) < 0 || !VerifyRegWinVistaPath(csRegKey, pEntries))
                    continue;
                KStringTriple paths;
                paths.ksField0.Assign(csEndpoint);
                paths.ksField1.Assign(csRegKey);
                paths.ksField2.Assign(csEndpoint + "\\FxProperties");
                _log.Line("RegVistaWaveRTPaths.kRegRootPath = %s", paths.ksField0.GetText());
                _log.Line("RegVistaWaveRTPaths.kRegAudioEndPointPath = %s", paths.ksField1.GetText());
                _log.Line("RegVistaWaveRTPaths.kRegEndPointPath = %s", paths.ksField2.GetText());
                pPaths->Add(paths);
                bRetVal = TRUE;
            }
        }
    }
    _log.Exit("CVistaWaveRT::DetermineWinVistaRegPaths : bRetVal = %d", bRetVal);
    return bRetVal;
}

// One matching qualifier is enough; the loop ends at the first. With no qualifier among the
// entries, or none of the named values readable, the answer is FALSE.
BOOL CVistaWaveRT::VerifyRegWinVistaPath(LPCSTR pszRegKey, KRegEntryList* pEntries)
{
    LOG_SCOPE("CVistaWaveRT::VerifyRegWinVistaPath : pszRegKey = %s", pszRegKey);
    CRegistryKey registry(HKEY_LOCAL_MACHINE, GetRunningProgramView());
    BOOL bRetVal = FALSE;
    KPOSITION pos = pEntries->GetHeadPosition();
    while (pos != NULL && !bRetVal) {
        const KRegEntry* pEntry = pEntries->GetNext(pos);
        if (!IsQualifier(*pEntry))
            continue;
        _log.Detail("pVistaWaveRTInfo->kValue = %s", pEntry->ksValueName.GetText());
        _log.Detail("pVistaWaveRTInfo->kValueData = %s", pEntry->ksData.GetText());
        CString csText;
        DWORD dwValue = 0;
        // The value is tried as text first, and as a number only if that read fails. Text that was
        // read but differs is therefore not compared again as a number.
        if (registry.ReadBoundedString(pszRegKey, pEntry->ksValueName, WAVERT_PNPID_VALUE_SIZE, csText)) {
            _log.Detail("Qualifier Data = %s", csText.GetString());
            bRetVal = csText.CompareNoCase(pEntry->ksData) == 0;
        } else if (registry.ReadDword(pszRegKey, pEntry->ksValueName, dwValue)) {
            DWORD dwValueData = ConvertStrToNum(pEntry->ksData);
            _log.Detail("Qualifier Data = %X", (unsigned)dwValue);
            _log.Detail("dwValueData = %X", (unsigned)dwValueData);
            bRetVal = dwValue == dwValueData;
        }
    }
    _log.Exit("CVistaWaveRT::VerifyRegWinVistaPath : bRetVal = %d", bRetVal);
    return bRetVal;
}

// The shared header ends inside [TASKS], so the directive line added next belongs to that section.
// The section opened after it stays last in the text, which lets later lines simply be appended.
BOOL CVistaWaveRT::SetupTempINIFile()
{
    LOG_SCOPE("CVistaWaveRT::SetupTempINIFile");
    m_csAddRegText = WAVERT_INI_HEADER;
    m_csAddRegText += "AddReg = AddRegWaveRT\n[AddRegWaveRT]\n";
    m_csDelRegText = WAVERT_INI_HEADER;
    m_csDelRegText += "DelReg = DelRegWaveRT\n[DelRegWaveRT]\n";
    // Allows ProcessWriteSectionDataThroughINI to run; without it that method installs nothing and
    // returns FALSE.
    m_bTempFilesReady = TRUE;
    _log.Exit("CVistaWaveRT::SetupTempINIFile : bRetVal = %d", m_bTempFilesReady);
    return m_bTempFilesReady;
}

// Here an entry's ksRoot holds the directive and its ksSubKey the flag for ChooseEndpointKey;
// neither is a registry path. TRUE means at least one line was added.
BOOL CVistaWaveRT::RegWriteSectionDataThroughINI(LPCSTR pszDirective, CString& csFileText, KRegEntryList* pEntries,
                                                 const KStringTriple& paths)
{
    LOG_SCOPE("CVistaWaveRT::RegWriteSectionDataThroughINI : pszDirective = %s", pszDirective);
    BOOL bRetVal = FALSE;
    KPOSITION pos = pEntries->GetHeadPosition();
    while (pos != NULL) {
        const KRegEntry* pEntry = pEntries->GetNext(pos);
        if (IsQualifier(*pEntry) || lstrcmpiA(pEntry->ksRoot, pszDirective) != 0)
            continue;
        LPCSTR pszKey = ChooseEndpointKey(pEntry->ksSubKey, paths);
        if (pszKey == NULL)
            continue;
        CString csLine;
        // The quotes are needed because endpoint value names contain a comma: unquoted,
        // "{83da6326-97a6-4088-9453-a1923f573b29},3" would be split into two INF fields. The
        // result has the form HKLM,key,"name",flags,data.
        csLine.Format("HKLM,%s,%c%s%c,%s,%s\n", pszKey, '"', pEntry->ksValueName.GetText(), '"',
                      pEntry->ksFlags.GetText(), pEntry->ksData.GetText());
        csFileText += csLine;
        _log.Detail("szINILine = %s", csLine.GetString());
        bRetVal = TRUE;
    }
    _log.Exit("CVistaWaveRT::RegWriteSectionDataThroughINI : bRetVal = %d", bRetVal);
    return bRetVal;
}

BOOL CVistaWaveRT::ProcessWriteSectionDataThroughINI()
{
    LOG_SCOPE("CVistaWaveRT::ProcessWriteSectionDataThroughINI");
    BOOL bRetVal = FALSE;
    if (m_bTempFilesReady) {
        // The engine reads the files by name: they lie in a folder only this run can create names in.
        CRunWorkFolder work(WAVERT_WORK_FOLDER_PREFIX);
        BOOL abApplied[2] = {FALSE, FALSE};
        LPCSTR apszNames[2] = {WAVERT_ADDREG_INI, WAVERT_DELREG_INI};
        const CString* apTexts[2] = {&m_csAddRegText, &m_csDelRegText};
        // The add file is installed before the delete file, so a value named in both ends up
        // deleted. A failure of the first does not keep the second from being tried.
        for (int i = 0; i < 2; ++i) {
            const CString csFile = work.PathOf(apszNames[i]);
            _log.Detail("szIniFile = %s", csFile.GetString());
            CInf inf;
            // Each step depends on the one before: the file must be written before it can be
            // opened, and opened before its "TASKS" section is installed.
            abApplied[i] = work.WriteFile(apszNames[i], *apTexts[i]) && inf.Initialize(csFile, FALSE) &&
                           inf.InstallRegistryAndFiles("TASKS", NULL, 0) != 0;
        }
        bRetVal = abApplied[0] && abApplied[1];
    }
    // Cleared on every path, so the same texts cannot be applied a second time without a new
    // SetupTempINIFile.
    m_bTempFilesReady = FALSE;
    _log.Exit("CVistaWaveRT::ProcessWriteSectionDataThroughINI : bRetVal = %d", bRetVal);
    return bRetVal;
}
