// The install-app sections of a setup INI file: which sections an install section's application
// lines stand in, running them for one file or a folder, and listing their lines for queries.
#include "setupfile/engine/KINIFile.h"

#include "foundation/core/Conversions.h"
#include "foundation/log/LogScope.h"
#include "setupfile/apps/AppLaunchCodes.h"

namespace {

// Without setup parameters nothing can ask for an abort, so NULL counts as "go on".
BOOL IsAborted(const SETUP_PARMS* pSetupParms)
{
    return pSetupParms != NULL && pSetupParms->dwAppInstallState == APP_INSTALL_STATE_ABORT;
}

} // namespace

// Asks for field 1 of the first "InstallApp" line; the text itself is not used. The section is
// looked up in the file OpenINIFileTasks opened last.
BOOL KINIFile::HasInstallAppLine(LPCSTR pszSection)
{
    char szField[INF_FIELD_SIZE] = {};
    return GetLineFieldWhere(pszSection, INSTALL_APP_KEY, 0, szField, 1, 0);
}

// Finds the sections in three steps: names listed in the install section's own "InstallApp" lines
// come first, then the fixed section for TASKS, then the section's own or the shared one. Names
// are appended as they stand, so a section listed twice is visited twice.
void KINIFile::CollectInstallAppSections(LPCSTR pszInstallSection, CStringList& sections, BOOL bTasksOnly)
{
    LOG_SCOPE("KINIFile::CollectInstallAppSections : pszInstallSection = %s", pszInstallSection);
    if (HasInstallAppLine(pszInstallSection)) {
        char szName[INF_FIELD_SIZE] = {};
        // The outer call only tests whether line i exists; the inner loop reads its fields again
        // from 1. The lines "InstallApp = A, B" and "InstallApp = C" give A, B, C in that order.
        for (DWORD i = 0; GetLineFieldWhere(pszInstallSection, INSTALL_APP_KEY, 0, szName, 1, i); ++i) {
            for (DWORD c = 1; GetLineFieldWhere(pszInstallSection, INSTALL_APP_KEY, 0, szName, c, i); ++c) {
                sections.AddTail(szName);
            }
        }
        return;
    }
    if (lstrcmpiA(pszInstallSection, INI_SECTION_TAG_TASKS) == 0) {
        sections.AddTail(INSTALL_APP_KEY);
        return;
    }
    if (bTasksOnly) {
        return;
    }
    // For a section called Setup, "Setup.InstallApp" is used if it has application lines, else the
    // shared "InstallApp". The shared section is added without a test, so it may turn out to be
    // empty or absent.
    const CString csOwn = CString(pszInstallSection) + "." INSTALL_APP_KEY;
    sections.AddTail(HasInstallAppLine(csOwn) ? csOwn : CString(INSTALL_APP_KEY));
}

// Makes a file the engine's current one and finds its install section. Methods that read sections
// depend on this call having succeeded, and the next call replaces the current file.
// pszInstallSection must be a writable buffer; callers here pass INI_TEXT_SIZE characters.
BOOL KINIFile::OpenINIFileTasks(LPCSTR pszINIFileName, DWORD dwMode, LPSTR pszInstallSection, DWORD* pdwFlags,
                                LPCSTR pszSectionTag)
{
    LOG_SCOPE("KINIFile::OpenINIFileTasks : pszINIFileName = %s, dwMode = %lX", pszINIFileName, dwMode);
    *pdwFlags = 0;
    // Both outputs are cleared first, so after a failed open the caller sees an empty section and
    // no flags, not leftovers from a previous file.
    pszInstallSection[0] = '\0';
    // An empty tag is treated like NULL: both stand for the TASKS tag.
    const LPCSTR pszTag = pszSectionTag != NULL && *pszSectionTag != '\0' ? pszSectionTag : INI_SECTION_TAG_TASKS;
    return CInf::Initialize(pszINIFileName, TRUE) && GetINIInfo(pszTag, pszInstallSection, pdwFlags, dwMode);
}

// Calls onCommand for each application line with its section, its index and its command. The
// callback can read more fields of the line by that index, but it must not open another INI file,
// because the loop goes on reading from the current one.
void KINIFile::ForEachInstallAppCommand(const CStringList& sections, const INSTALL_APP_VISIT& onCommand)
{
    for (POSITION pos = sections.GetHeadPosition(); pos != NULL;) {
        const CString csSection = sections.GetNext(pos);
        char szCommand[INF_FIELD_SIZE] = {};
        // A line with an empty command ends the walk of its section; later lines there are not
        // visited, but the next section is.
        for (DWORD k = 0; GetLineFieldWhere(csSection, INSTALL_APP_KEY, 0, szCommand, APP_FIELD_COMMAND, k) &&
                          szCommand[0] != '\0';
             ++k) {
            onCommand(csSection, k, szCommand);
        }
    }
}

// Opens the file and walks all its commands. A file that cannot be opened simply gives no calls,
// and IsValidINIFile is not asked, so a caller that needs that check must make it itself.
void KINIFile::ForEachInstallAppCommand(LPCSTR pszINIFileName, DWORD dwMode, const INSTALL_APP_VISIT& onCommand)
{
    char szSection[INI_TEXT_SIZE] = {};
    DWORD dwFlags = 0;
    if (OpenINIFileTasks(pszINIFileName, dwMode, szSection, &dwFlags)) {
        CStringList sections;
        CollectInstallAppSections(szSection, sections);
        ForEachInstallAppCommand(sections, onCommand);
    }
}

DWORD KINIFile::InstallDefinedApps(LPCSTR pszInstallSection, LPCSTR pszInstallTag, DWORD dwPassMode)
{
    LOG_SCOPE("KINIFile::InstallDefinedApps");
    _log.Line("KINIFile::InstallDefinedApps : pszInstallSection = %s, pszInstallTag = %s", pszInstallSection,
              pszInstallTag);
    // The member is reset for each run, so a result left by an earlier section does not carry over
    // into this one.
    m_dwInstallAppRetVal = 0;
    DWORD dwRetVal = 0;
    CStringList sections;
    CollectInstallAppSections(pszInstallSection, sections);
    // The abort state is looked at before each section, so an abort raised while one section runs
    // keeps the following ones from starting. Results are combined with OR: 1 from one section and
    // 4 from another give 5.
    for (POSITION pos = sections.GetHeadPosition(); pos != NULL && !IsAborted(m_pSetupParms);) {
        dwRetVal |= InstallDefinedApps2(sections.GetNext(pos), pszInstallTag, dwPassMode);
    }
    _log.Exit("KINIFile::InstallDefinedApps : dwRetVal = %d", (int)dwRetVal);
    return dwRetVal;
}

void KINIFile::UpdateProgBarAppIndex(int nProgBarAppIndex)
{
    if (m_pProgressIcons == NULL) {
        return;
    }
    LOG_SCOPE("KINIFile::UpdateProgBarAppIndex");
    _log.Line("KINIFile::UpdateProgBarAppIndex : nProgBarAppIndex = %d", nProgBarAppIndex);
    m_pProgressIcons->nProgBarAppIndex = (DWORD)nProgBarAppIndex;
}

// Returns 0 when the section was found and run and 1 when it was not. The result of
// InstallDefinedApps is not passed on, so 0 does not say that the applications themselves
// succeeded.
DWORD KINIFile::DoInstallAppSectionOnly(LPCSTR pszINIFileName, DWORD dwPassMode, LPCSTR pszSectionTag)
{
    LOG_SCOPE("KINIFile::DoInstallAppSectionOnly : pszINIFileName = %s, dwPassMode = %lX, pszSectionTag = %s",
              pszINIFileName, dwPassMode, pszSectionTag != NULL ? pszSectionTag : "");
    DWORD dwRetVal = 1;
    char szSection[INI_TEXT_SIZE] = {};
    DWORD dwFlags = 0;
    if (!m_bInitialized) {
        _log.Failure("the engine is not initialised");
    } else if (OpenINIFileTasks(pszINIFileName, 0, szSection, &dwFlags, pszSectionTag) &&
               IsValidINIFile(dwFlags, pszINIFileName)) {
        // The top bit of dwPassMode selects the uninstall lines: 0x80000000 is negative as an int,
        // while 0 or 1 selects the install lines.
        InstallDefinedApps(szSection, (int)dwPassMode < 0 ? UNINSTALL_APP_KEY : INSTALL_APP_KEY, dwPassMode);
        dwRetVal = 0;
    }
    _log.Exit("KINIFile::DoInstallAppSectionOnly : dwRetVal = %d", (int)dwRetVal);
    return dwRetVal;
}

void KINIFile::DoPreDeviceInstallINIFiles(LPCSTR pszDeviceID, LPCSTR pszLocalPath)
{
    LOG_SCOPE("KINIFile::DoPreDeviceInstallINIFiles");
    _log.Line("pszDeviceID=%s . pszLocalPath=%s", pszDeviceID, pszLocalPath);
    // The device ID is kept only if FindDevice finds the device; otherwise m_szDeviceID stays as
    // it was. The files are run in both cases.
    if (FindDevice(pszDeviceID, TRUE, TRUE, NULL)) {
        lstrcpynA(m_szDeviceID, pszDeviceID, INI_TEXT_SIZE);
    }
    KStringList files;
    LocateINIFileNames(pszLocalPath, &files);
    for (KPOSITION pos = files.GetHeadPosition(); pos != NULL;) {
        LPCSTR pszFile = files.GetNext(pos);
        char szSection[INI_TEXT_SIZE] = {};
        DWORD dwFlags = 0;
        // The pre-install mode goes to GetINIInfo, which decides whether the file has a section
        // for this stage; files without one are skipped.
        if (OpenINIFileTasks(pszFile, INI_INFO_PRE_DEVICE_INSTALL, szSection, &dwFlags) &&
            IsValidINIFile(dwFlags, pszFile)) {
            InstallDefinedApps(szSection, INSTALL_APP_KEY, 0);
        }
    }
}

void KINIFile::InstallINIFileInstallSection(LPCSTR pszINIFileName)
{
    LOG_SCOPE("KINIFile::InstallINIFileInstallSection : pszINIFileName = %s", pszINIFileName);
    char szSection[INI_TEXT_SIZE] = {};
    DWORD dwFlags = 0;
    if (OpenINIFileTasks(pszINIFileName, 0, szSection, &dwFlags) && IsValidINIFile(dwFlags, pszINIFileName)) {
        InstallDefinedApps(szSection, INSTALL_APP_KEY, 0);
    }
}

void KINIFile::InstallINIFilesInstallSection(LPCSTR pszFolder)
{
    LOG_SCOPE("KINIFile::InstallINIFilesInstallSection : pszFolder = %s", pszFolder);
    KStringList files;
    LocateINIFileNames(pszFolder, &files);
    for (KPOSITION pos = files.GetHeadPosition(); pos != NULL;) {
        InstallINIFileInstallSection(files.GetNext(pos));
    }
}

// Appends one record per line of the tag. Unlike ForEachInstallAppCommand it does not stop at an
// empty command, so records with an empty csInstallCmd can occur.
BOOL KINIFile::GetInstallAppSectionInfo2(LPCSTR pszInstallAppSection, LPCSTR pszInstallTag,
                                         CList<INSTALLAPP_SECTION_INFO>* pList)
{
    LOG_SCOPE("KINIFile::GetInstallAppSectionInfo2 : pszInstallAppSection = %s", pszInstallAppSection);
    char szCommand[INF_FIELD_SIZE] = {};
    BOOL bRetVal = FALSE;
    for (DWORD k = 0; GetLineFieldWhere(pszInstallAppSection, pszInstallTag, 0, szCommand, 1, k); ++k) {
        char szField[INF_FIELD_SIZE] = {};
        INSTALLAPP_SECTION_INFO info;
        info.csInstallCmd = szCommand;
        info.csInstallCmd.Trim();
        // Arguments and flags are optional: if a field is missing, the record keeps its empty text
        // or its 0.
        if (GetLineFieldWhere(pszInstallAppSection, pszInstallTag, 0, szField, APP_FIELD_ARGUMENTS, k)) {
            info.csInstallArg = szField;
            info.csInstallArg.Trim();
        }
        if (GetLineFieldWhere(pszInstallAppSection, pszInstallTag, 0, szField, APP_FIELD_FLAGS, k)) {
            info.dwInstallFlags = ConvertStrToNum(szField);
        }
        _log.Detail("InstallAppSectionInfo.csInstallCmd = %s", info.csInstallCmd.GetString());
        _log.Detail("InstallAppSectionInfo.csInstallArg = %s", info.csInstallArg.GetString());
        _log.Detail("InstallAppSectionInfo.dwInstallFlags = %lX", info.dwInstallFlags);
        pList->AddTail(info);
        bRetVal = TRUE;
    }
    _log.Exit("KINIFile::GetInstallAppSectionInfo2 : bRetVal = %d", bRetVal);
    return bRetVal;
}

BOOL KINIFile::GetInstallAppSectionInfo(LPCSTR pszInstallSection, LPCSTR pszInstallTag,
                                        CList<INSTALLAPP_SECTION_INFO>* pList)
{
    LOG_SCOPE("KINIFile::GetInstallAppSectionInfo");
    _log.Line("pszInstallSection = %s, pszInstallTag = %s", pszInstallSection, pszInstallTag);
    CStringList sections;
    // A query on "TASKS" reads that section itself (the launcher would read "InstallApp").
    if (lstrcmpiA(pszInstallSection, INI_SECTION_TAG_TASKS) == 0 && !HasInstallAppLine(pszInstallSection)) {
        sections.AddTail(pszInstallSection);
    } else {
        // The sections are chosen by their "InstallApp" lines even when another tag is asked for;
        // pszInstallTag only selects the lines read from them.
        CollectInstallAppSections(pszInstallSection, sections);
    }
    BOOL bRetVal = FALSE;
    for (POSITION pos = sections.GetHeadPosition(); pos != NULL;) {
        // The |= has no short circuit, so every section is read and adds its lines even after one
        // has already given TRUE.
        bRetVal |= GetInstallAppSectionInfo2(sections.GetNext(pos), pszInstallTag, pList);
    }
    // As a last resort the section named like the tag itself is read, but only if none of the
    // chosen sections had a line, so its lines do not mix with theirs.
    if (!bRetVal) {
        bRetVal = GetInstallAppSectionInfo2(pszInstallTag, pszInstallTag, pList);
    }
    _log.Exit("KINIFile::GetInstallAppSectionInfo : bRetVal = %d", bRetVal);
    return bRetVal;
}
