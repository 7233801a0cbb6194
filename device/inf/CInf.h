// CInf: the reader of INF-syntax files (driver INFs and the program's own setup INI files). It
// opens one file through SetupAPI and offers section, line and field access, localized strings,
// the driver version, the models section chosen for the running Windows, and the registry
// entries and file lists that the file's sections name.
//
// Fields are numbered as SetupAPI numbers them (0 the key, 1 and up the values); every field is
// read into INF_FIELD_SIZE bytes and a longer one counts as absent, except in a registry line, which
// a field too long to read refuses whole. Keys, fields and section names compare without regard to
// case. Readers of a closed file find nothing.
//
// The member functions live in files by concern: InfReader.cpp (open, close, lines and fields),
// InfStrings.cpp (localized strings, the wide reader), InfFacts.cpp (driver version, architecture,
// models), InfDecoration.cpp and InfScan.cpp (section choice), InfRegEntries.cpp and
// InfRegValues.cpp (registry lines), InfDevice.cpp (uninstall, tasks, children), InfCopyFiles.cpp
// and InfLists.cpp (file lists and other lists).
#pragma once

#include "device/inf/InfCodes.h"
#include "foundation/core/KRecords.h"
#include "foundation/core/KString.h"
#include "foundation/core/KStringList.h"
#include "foundation/setup/PreinstallUninstallInfo.h"
#include "framework/CList.h"
#include "framework/CString.h"
#include "framework/CStringList.h"

#include <windows.h>
#include <setupapi.h>

#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

// One WaveRT directive of a section: its key ("AddRegWaveRT" or "DelRegWaveRT") and the section
// that holds its lines.
struct _WAVERT_SECTION_TAGS {
    CString csSectionType;
    CString csSectionName;
};

class CInf {
public:
    CInf();
    explicit CInf(LPCSTR pszINFFileName);
    explicit CInf(const CString& csINFFileName);
    virtual ~CInf();
    CInf(const CInf&) = delete;
    CInf& operator=(const CInf&) = delete;

    // ---- Opening and closing (InfReader.cpp) ----
    // Opens the file (a file already open is closed first); with bDecoration the models section
    // and decoration are chosen from [Manufacturer]. TRUE when the file is open.
    BOOL Initialize(LPCSTR pszINFFileName, BOOL bDecoration);
    void CloseInf();
    BOOL IsOpen() const { return m_hInf != INVALID_HANDLE_VALUE; }
    LPCSTR GetINFFilePath() const { return m_ksINFFolder.GetText(); }
    LPCSTR GetINFFileName() const { return m_ksINFFileName.GetText(); }
    LPCSTR GetInstallSectionTag() const { return m_szInstallSectionTag; }
    LPCSTR GetDecorationTag() const { return m_szDecorationTag; }
    BOOL IsEnumINF();

    // ---- Lines and fields (InfReader.cpp); out buffers hold INF_FIELD_SIZE bytes ----
    BOOL FindFirstLine(LPCSTR pszSection);
    BOOL SectionHasLines(LPCSTR pszSection);
    // Also finds a section without lines.
    BOOL IsSectionPresent(LPCSTR pszSection);
    BOOL GetLineField(LPCSTR pszSection, LPSTR pszOut, DWORD dwField, DWORD dwLine);
    BOOL GetLineFieldWhere(LPCSTR pszSection, LPCSTR pszText, DWORD dwFieldA, LPSTR pszOut,
                           DWORD dwFieldB, DWORD dwOccurrence);
    BOOL GetLineTextWhere(LPCSTR pszSection, LPCSTR pszText, DWORD dwField, LPSTR pszOut,
                          DWORD dwOutSize);
    // nField -1: the fields of the key's last line joined without separator.
    BOOL GetKeyValue(LPCSTR pszSection, LPCSTR pszKey, LPSTR pszOut, int nField);
    BOOL GetKeyValueEx(LPCSTR pszSection, LPCSTR pszKey, LPSTR pszOut, int nField, BOOL bUpper);

    // ---- Strings (InfStrings.cpp) ----
    // The translation of a value in the user's locale section, in place (INF_FIELD_SIZE bytes).
    void ResolveStringToken(LPSTR pszText);
    // GetLineFieldWhere in wide characters on a second handle; pszOut holds INF_WIDE_FIELD_CHARS.
    BOOL GetLineFieldFromFileW(LPCSTR pszSection, LPCSTR pszKey, DWORD dwFieldA, LPWSTR pszOut,
                               DWORD dwFieldB, DWORD dwOccurrence);

    // ---- File facts and models (InfFacts.cpp) ----
    BOOL GetDriverVer(DWORD adwVersion[4]);
    BOOL GetArchitecture(LPSTR pszOut);
    DWORD GetModelHardwareIDs(KStringList* pList);
    int GetModelHardwareIDList(CStringList& cslIDs);
    BOOL GetModelKeyForHardwareID(LPCSTR pszHardwareID, LPSTR pszOut);
    BOOL GetModelKeyForHardwareID(const CString& csHardwareID, CString& csOut);
    BOOL GetFirstModelHardwareID(LPSTR pszOut);

    // ---- Section choice (InfDecoration.cpp, InfScan.cpp); names in INF_NAME_SIZE buffers ----
    BOOL SetupForDecorationA(const CStringList& cslDecorations, LPCSTR pszBase, LPSTR pszSection,
                             LPSTR pszDecoration);
    void SetupForManufacturerDecoration();
    BOOL SetupForDecorationA(LPSTR pszSectionTag);
    BOOL FindDecoratedSection(LPCSTR pszBase, LPSTR pszOut);
    BOOL ScanForDecoration(LPCSTR pszBase, LPCSTR pszArchitecture, DWORD dwMajor, DWORD dwMinor,
                           DWORD dwBuild, LPSTR pszOut);
    BOOL TryDecoratedSection(LPCSTR pszBase, LPCSTR pszSuffix, DWORD dwMajor, DWORD dwMinor,
                             DWORD dwBuild, LPSTR pszOut);
    BOOL SetupForDeviceTagDecoration(LPSTR pszDeviceTag);
    BOOL SetupForHardwareID(LPCSTR pszHardwareID, LPSTR pszOut);

    // ---- Registry lines (InfRegEntries.cpp, InfRegValues.cpp) ----
    BOOL GetRegEntries(LPCSTR pszSection, LPCSTR pszRoot, KRegEntryList* pList, BOOL bDelReg,
                       LPCSTR pszFilter, DWORD dwFilterFlags);
    BOOL GetAddRegEntries(LPCSTR pszSection, LPCSTR pszRoot, KRegEntryList* pList);
    DWORD GetRegEntriesByFlags(LPCSTR pszSection, LPCSTR pszRoot, DWORD dwFlags,
                               KRegEntryList* pList, LPCSTR pszValueName);
    DWORD GetRegEntriesForDevice(LPCSTR pszDecoration, LPCSTR pszDeviceID, LPCSTR pszRoot,
                                 KRegEntryList* pList, LPCSTR pszFilter, DWORD dwFilterFlags);
    DWORD GetRegEntriesAllDecorations(LPCSTR pszDeviceID, LPCSTR pszRoot, KRegEntryList* pList,
                                      LPCSTR pszFilter, DWORD dwFilterFlags);
    DWORD GetINIVistaWaveRTRegData(const _WAVERT_SECTION_TAGS& tags, KRegEntryList* pList);
    // The registry type the program writes for an AddReg flag text.
    static DWORD ConvertRegFlagToType(LPCSTR pszFlags);
    // Applies one DelReg entry: deletes its value, and its key when that is left empty (never the
    // Run and RunOnce keys). The uninstall engine calls it for the entries it removes itself.
    static void ApplyDelRegEntry(const KRegEntry& entry);
    // The same in the registry view given.
    static void ApplyDelRegEntry(const KRegEntry& entry, REGSAM samView);

    BOOL FindAddRegValueBySubkey(LPCSTR pszInstallSection, LPCSTR pszSubKey, LPCSTR pszValueName,
                                 LPSTR pszData, LPSTR pszFoundSubKey);
    BOOL HasAddRegValueBySubkey(LPCSTR pszInstallSection, LPCSTR pszSubKey, LPCSTR pszValueName,
                                LPSTR pszData);
    BOOL GetRegValueData0(LPCSTR pszDecoration, LPCSTR pszDeviceID, LPCSTR pszSubKey,
                          LPCSTR pszValueName, LPSTR pszData, KStringList* pList,
                          LPSTR pszFoundSubKey);
    BOOL GetRegValueData(LPCSTR pszDeviceID, LPCSTR pszSubKey, LPCSTR pszValueName, LPSTR pszData,
                         KStringList* pList, LPSTR pszFoundSubKey);
    BOOL GetAddRegData(LPCSTR pszAddRegSection, LPCSTR pszSubKey, LPCSTR pszValueName,
                       LPBYTE pBuffer, DWORD dwBufferSize);
    BOOL GetAddRegLineTexts(LPCSTR pszInstallSection, KStringList* pList);
    BOOL GetWaveHardwareID(LPCSTR pszDeviceID, LPSTR pszOut);

    // ---- Device information (InfDevice.cpp) ----
    BOOL IsSetUninstallString(const CString& csDeviceID, CString& csUninstall, CString& csSubKey);
    BOOL GetUninstallerFile(const CString& csDeviceID, CString& csFile);
    BOOL GetUninstallerInfo(PREINSTALL_UNINSTALL_INFO* pInfo);
    BOOL GetTasksInfo(const CString& csName, CString& csVersion);
    DWORD GetKillAppsList(KStringList* pList);
    BOOL GetWaveRTSectionTags(LPCSTR pszSection, CList<_WAVERT_SECTION_TAGS>& tags);
    BOOL GetChildHardwareID(LPCSTR pszInstallSection, LPSTR pszOut, LPCSTR pszSubKeyFilter);
    BOOL GetChildHardwareIDForDevice(LPCSTR pszHardwareID, LPSTR pszOut);
    BOOL GetChildHardwareIDs(const CString& csHardwareID, int nCount, CStringList& cslIDs);

    // ---- File lists (InfCopyFiles.cpp, InfLists.cpp) ----
    BOOL GetDestinationPath(LPCSTR pszFileSection, LPCSTR pszFileName, KString& ksOut);
    BOOL GetSourceFilePath(LPCSTR pszFileName, KString& ksOut);
    static DWORD ConvertDestFlagToNum(LPCSTR pszText);
    DWORD GetCopyFilesFromSection(LPCSTR pszInstallSection, KCopyFileList* pList, BOOL bDelFiles);
    DWORD GetCopyFilesInfo(LPCSTR pszInstallSection, BOOL bDelFiles, KCopyFileList* pList);
    DWORD GetCopyFilesFromFileSection(LPCSTR pszFileSection, KCopyFileList* pList);
    DWORD GetCopyFilesInfo1(LPCSTR pszDecoration, LPCSTR pszDeviceID, KCopyFileList* pList);
    DWORD GetCopyFilesInfo1(LPCSTR pszDecoration, KCopyFileList* pList);
    DWORD GetCopyFilesInfoAllDecorations(LPCSTR pszDeviceID, KCopyFileList* pList);
    DWORD GetCopyFilesInfoAllDecorations(KCopyFileList* pList);
    DWORD GetServiceNames(LPCSTR pszDeviceID, KStringList* pList);
    BOOL GetComponentIDs(LPCSTR pszHardwareID, LPSTR pszOut);
    BOOL GetUWPPackagePath(LPCSTR pszSection, CString& csPath);
    BOOL GetSourceDisksFilesList(CStringList& cslFiles);
    BOOL HasIntelAudioBusFile(int eINFType);
    BOOL IsEmptyINIFile(LPCSTR pszInstallSection);
    BOOL GetSectionTriples(LPCSTR pszSection, KStringTripleList* pList);

    // ---- Applying sections (InfInstall.cpp, InfPendingRenames.cpp; flags in InfInstallCodes.h) ----
    // The section's registry entries and files, by SetupAPI or, as the flags ask, by the program
    // itself; 0 when the file is closed, else INF_INSTALL_DONE, with INF_INSTALL_RESTART when the
    // program's own file pass needs a restart.
    DWORD InstallRegistryAndFiles(LPCSTR pszInstallSection, HKEY hRelativeKeyRoot, DWORD dwFlags);
    BOOL InstallINFRegisterDLLsSection(LPCSTR pszInstallSection);
    // Takes the pending restart-time deletions of the listed files off the system's list.
    void ResetDeleteOnRebootList(KCopyFileList* pList);

protected:
    // A line of a section: TRUE from the visitor stops the walk.
    typedef std::function<bool(INFCONTEXT&)> LINE_VISITOR;
    // A section named by a directive: TRUE stops the walk.
    typedef std::function<bool(LPCSTR)> SECTION_VISITOR;

    // Field n of a line into INF_FIELD_SIZE bytes; FALSE when absent or too long.
    BOOL ReadField(INFCONTEXT& context, DWORD dwField, LPSTR pszOut);
    // Field n compared with a text, ignoring case.
    BOOL FieldEquals(INFCONTEXT& context, DWORD dwField, LPCSTR pszText);
    // Each line of the section in order. FALSE when the file is closed or the section has no lines.
    BOOL ForEachLine(LPCSTR pszSection, const LINE_VISITOR& visit);
    // Each field (1 and up) of each line of the section whose key is pszKey.
    void ForEachNamedSection(LPCSTR pszSection, LPCSTR pszKey, const SECTION_VISITOR& visit);
    // A name has lines: SetupFindFirstLineA finds one (a direct call).
    BOOL HasLines(LPCSTR pszSection);
    // The file's section names, upper-cased, read once per open; the same names as the file
    // writes them, in the file's order.
    const std::unordered_set<std::string>& SectionNames();
    const std::vector<std::string>& SectionNamesAsWritten();
    // Runs an attempt with the chosen decoration, its cut-backs, ".NT" and no decoration, until
    // one finds something.
    BOOL ForEachDecorationAttempt(const std::function<BOOL(LPCSTR)>& attempt);
    // The models lines whose field 2 equals the ID ("ALL": every line) and that have a field 1, in
    // order; the visitor gets the install section and answers true to stop.
    void ForEachModelLine(LPCSTR pszDeviceID, const std::function<bool(LPCSTR)>& visit);

private:
    void Reset();
    // The decoration search (list form) reading the builds of the decorations and section names.
    BOOL ChooseByListedBuilds(const CStringList& cslDecorations, LPCSTR pszBase, LPCSTR pszArch,
                              DWORD dwMajor, DWORD dwMinor, DWORD dwBuild, LPSTR pszSection,
                              LPSTR pszDecoration);
    BOOL ChooseBySectionBuilds(LPCSTR pszBase, LPCSTR pszArch, DWORD dwBuild, LPSTR pszSection,
                               LPSTR pszDecoration);
    BOOL ChooseByVersionWalk(LPCSTR pszBase, LPCSTR pszArch, DWORD dwMajor, DWORD dwMinor,
                             LPSTR pszSection, LPSTR pszDecoration);
    // The [Manufacturer] decorations of one line, or of every line, upper-cased "base.decoration".
    BOOL ReadManufacturerDecorations(BOOL bAllLines, CStringList& cslDecorations, LPSTR pszBase);
    // One entry read from a registry line: bFullData joins fields 5 and up with commas; without
    // bEmptyMarks an absent field stays empty instead of "EMPTY". 0, or the number of the first
    // field too long to be read (INF_FIELD_SIZE): then the entry is incomplete.
    DWORD ReadRegLine(INFCONTEXT& context, KRegEntry& entry, BOOL bFullData, BOOL bEmptyMarks);
    // The registry lines with that root in the sections that the section's AddReg (and, with
    // dwLineKinds' DelReg bit, DelReg) lines name, in line order; each passing entry goes to
    // the visitor with TRUE for a DelReg line. The visitor answers true to stop. A line with a
    // field too long to be read is refused with a failure line: no visitor sees it.
    void ForEachRegLine(LPCSTR pszSection, LPCSTR pszRoot, DWORD dwLineKinds, BOOL bFullData,
                        BOOL bEmptyMarks, const std::function<bool(const KRegEntry&, BOOL)>& visit);
    BOOL PassesFilter(const KRegEntry& entry, LPCSTR pszFilter, DWORD dwFilterFlags);
    BOOL LookupInSectionFamily(LPCSTR pszSection, LPCSTR pszDecoration, LPCSTR pszSubKey,
                               LPCSTR pszValueName, LPSTR pszData, LPSTR pszFoundSubKey);
    BOOL CollectUninstallValues(LPCSTR pszDeviceID, KStringList& kslValues, LPSTR pszSubKey);
    BOOL ReadCopyFileLine(INFCONTEXT& context, LPCSTR pszFileSection, DWORD dwOperation,
                          BOOL bKeepUnlocated, KCopyFile& file);
    void ReadDeviceCopyFiles(LPCSTR pszInstallSection, LPCSTR pszDecoration, KCopyFileList* pList);
    BOOL FindChildIDInSection(LPCSTR pszInstallSection, LPSTR pszOut, LPCSTR pszSubKeyFilter);

    KString m_ksINFFolder;
    KString m_ksINFFileName;
    UINT m_uErrorLine;
    HINF m_hInf;
    char m_szInstallSectionTag[INF_NAME_SIZE];
    char m_szDecorationTag[INF_NAME_SIZE];
    std::unordered_set<std::string> m_sectionNames;
    std::vector<std::string> m_sectionNamesAsWritten;
    BOOL m_bSectionNamesRead;
};

// Appends to a K list; a full list logs once per note object that further entries are dropped.
class CInfListNote {
public:
    explicit CInfListNote(LPCSTR pszReader) : m_pszReader(pszReader), m_bNoted(FALSE) {}
    // FALSE when the list was full.
    template <class TList, class TArg>
    BOOL Add(TList* pList, const TArg& element)
    {
        if (pList->Add(element) != NULL) {
            return TRUE;
        }
        NoteFull(pList->GetCount());
        return FALSE;
    }

private:
    void NoteFull(DWORD dwCount);
    LPCSTR m_pszReader;
    BOOL m_bNoted;
};
