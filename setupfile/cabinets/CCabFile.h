// CCabFile: the cabinet files that setup INI files name, extracted through the system's cabinet
// iterator, the record of what was extracted for a later uninstall, and the cabinet-only install
// folder unpacked into a temporary folder. One of the engine object's bases; also used as a local
// object by the components that unpack one cabinet.
#pragma once

#include "foundation/core/KRecords.h"
#include "framework/CString.h"
#include "framework/CStringList.h"

#include <windows.h>
#include <setupapi.h>

#include <string>
#include <unordered_map>
#include <vector>

// ---- Cabinet files ----
// Flag of a "CABFILE" line (field 3): field 2 names a file-list section instead of a folder.
constexpr DWORD CABFILE_FLAG_FILE_LIST = 0x2;
// The copy flags of a file-list record that keep an existing destination that is as new or newer.
constexpr DWORD CABFILE_COPY_KEEP_NEWER = 0x20 | 0x40;
// The start of the name of the temporary extract folder of a cabinet-only install folder (random
// digits follow).
#define CABFILE_TEMP_EXTRACT_FOLDER "YOR_CAB_EXTRACT"
// The section and key of the uninstall record.
#define CABFILE_UNINSTALL_SECTION "CABFILE.UNINSTALL"
#define CABFILE_UNINSTALL_SECTION_W L"CABFILE.UNINSTALL"
#define CABFILE_SECTION "CABFILE"

class CCabFile {
public:
    CCabFile();
    ~CCabFile();
    CCabFile(const CCabFile&) = delete;
    CCabFile& operator=(const CCabFile&) = delete;

    // Extracts the cabinet: without a table every member below the folder (ending with a
    // backslash), keeping its sub-folders; with one, each member the table names to its record's
    // destination. Members with unsafe names are skipped. TRUE when the iterator succeeded.
    BOOL ExtractCabFile(LPCSTR pszCabFile, LPCSTR pszCabExtractPath, KCopyFileList* pList);
    // The cabinets of [CABFILE] when it has a "CABFILE" key, else of the sections that the install
    // section's first "CABFILE" line names; paths relative to pszFolder. TRUE when any section
    // extracted a cabinet.
    BOOL InstallIniDefinedCabs(LPCSTR pszINIFileName, LPCSTR pszInstallSection, LPCSTR pszFolder,
                               DWORD dwUnused);
    // The "CABFILE" lines of one cabinet section; TRUE when a cabinet of it was extracted.
    BOOL InstallIniCabSection(LPCSTR pszINIFileName, LPCSTR pszCabSection, LPCSTR pszFolder,
                              DWORD dwUnused);
    // Appends the files extracted since the last call to the uninstall INI file (UTF-16), cancels
    // pending restart-time deletions of those paths and empties the list.
    void SetupUninstallIniDefinedCabs(LPCSTR pszUninstallINIFile);
    // Deletes the files the uninstall INI file's record lists; TRUE when one needs a restart.
    BOOL UninstallIniDefinedCabs(LPCSTR pszINIFileName);
    // TRUE when the folder (no trailing backslash) holds a .CAB file and an .INI file.
    BOOL IsCabinetFileInstall(LPCSTR pszFolder);
    // A folder (ending with a backslash) holding a cabinet and no INF: the cabinet is extracted
    // into a fresh temporary folder, which the object removes when it goes; TRUE with its path.
    BOOL IsCabinetFileInstall(LPCSTR pszFolder, CString& csTargetPath);

    // The files extracted since the list was last emptied, in extraction order.
    const CStringList& GetExtractedFiles() const { return m_cslExtractedFiles; }

protected:
    // The iterator's notifications: chooses destinations and records extracted files.
    static UINT CALLBACK CabinetCallback(PVOID pContext, UINT uNotification, UINT_PTR uParam1,
                                         UINT_PTR uParam2);
    // The destination of one member; FALSE when the member is to be skipped.
    BOOL ChooseMemberTarget(const FILE_IN_CABINET_INFO_A* pInfo, CString& csTarget);
    // With a table: the first record naming the member whose destination is not protected by
    // newer-file flags, looked up in the index BuildTableIndex made of it; FALSE when none qualifies.
    BOOL FindCabFileTarget(const FILE_IN_CABINET_INFO_A* pInfo, KCopyFileList* pList, CString& csTarget);
    void BuildTableIndex(KCopyFileList* pList);
    // Removes the temporary extract folder when one was made.
    void CleanUpCabinetFiles();

    CString m_csCabExtractPath;
    // m_csCabExtractPath as a full path, ending with a backslash.
    CString m_csFullExtractPath;
    KCopyFileList* m_pCopyFileList;
    // The table's records by upper-cased source name, in table order, so that a cabinet of many
    // members is matched in one pass.
    std::unordered_map<std::string, std::vector<KCopyFile*>> m_tableIndex;
    CStringList m_cslExtractedFiles;
    char m_szTempExtractPath[MAX_PATH];
    BOOL m_bTempExtract;
};

// A cabinet member name that may be joined to a folder: relative, without a drive or colon, not
// starting with a backslash or slash, and without "." or ".." parts.
BOOL IsSafeCabinetMemberName(LPCSTR pszName);
