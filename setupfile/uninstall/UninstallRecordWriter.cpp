// Writing the uninstall records: where they are kept (the folder of the package's uninstaller, or
// the maker's folder under Program Files) and the copy of an installed setup INI file in which
// every adding directive is turned into the one that takes it away again.
#include "setupfile/engine/KINIFile.h"

#include "foundation/files/CFileUtils.h"
#include "foundation/files/EncodedText.h"
#include "foundation/files/HeldFileWrites.h"
#include "foundation/files/RemovalGuards.h"
#include "foundation/log/LogScope.h"
#include "foundation/registry/CRegistryKey.h"
#include "foundation/registry/RegistryViews.h"
#include "setupfile/uninstall/UninstallRegistry.h"
#include "foundation/system/SystemFolders.h"

#include <string>

namespace {

#define HKLM_ROOT_NAME "HKLM"
#define DRIVER_INF_PATTERN "*.INF"
#define SETUP_INI_PATTERN "\\*.INI"
#define ALL_DEVICES "ALL"

// The directives that add something, and the ones that take it away again.
struct UNDO_KEY {
    LPCWSTR pszKey;
    LPCWSTR pszUndoKey;
};
const UNDO_KEY kUndoKeys[] = {
    {L"AddReg", L"DelReg"},
    {L"CopyFiles", L"DelFiles"},
    {L"CopyWildFiles", L"DelWildFiles"},
    {L"RegisterDlls", L"UnregisterDlls"},
    {L"CopyAllUsersFiles", L"DelAllUsersFiles"},
};

BOOL IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

// The line with its directive key replaced by the undo key; blanks and the rest stay as written.
std::wstring UndoLine(const std::wstring& line)
{
    const size_t nEquals = line.find(L'=');
    if (nEquals == std::wstring::npos)
        return line;
    size_t nStart = 0;
    while (nStart < nEquals && IsBlank(line[nStart]))
        ++nStart;
    size_t nEnd = nEquals;
    while (nEnd > nStart && IsBlank(line[nEnd - 1]))
        --nEnd;
    const std::wstring key = line.substr(nStart, nEnd - nStart);
    for (const UNDO_KEY& undo : kUndoKeys) {
        if (lstrcmpiW(key.c_str(), undo.pszKey) == 0)
            return line.substr(0, nStart) + undo.pszUndoKey + line.substr(nEnd);
    }
    return line;
}

// The file's text as UTF-16: after a UTF-16LE or UTF-8 byte-order mark in that encoding, else in
// the system's ANSI code page.
BOOL DecodeText(const std::string& bytes, std::wstring& text)
{
    if (HasUnicodeMark(bytes)) {
        text.assign(reinterpret_cast<const wchar_t*>(bytes.data() + 2), (bytes.size() - 2) / sizeof(wchar_t));
        return TRUE;
    }
    UINT uCodePage = CP_ACP;
    size_t nSkip = 0;
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        uCodePage = CP_UTF8;
        nSkip = 3;
    }
    text.clear();
    if (bytes.size() == nSkip)
        return TRUE;
    const int nLength = static_cast<int>(bytes.size() - nSkip);
    int nChars = MultiByteToWideChar(uCodePage, 0, bytes.data() + nSkip, nLength, NULL, 0);
    if (nChars <= 0)
        return FALSE;
    text.resize(nChars);
    MultiByteToWideChar(uCodePage, 0, bytes.data() + nSkip, nLength, &text[0], nChars);
    return TRUE;
}

// The line in the ANSI code page; FALSE when a character has no ANSI form.
BOOL ToAnsi(const std::wstring& line, std::string& ansi)
{
    ansi.clear();
    if (line.empty())
        return TRUE;
    BOOL bDefaultUsed = FALSE;
    int nBytes = WideCharToMultiByte(CP_ACP, 0, line.c_str(), static_cast<int>(line.size()), NULL, 0, NULL,
                                     &bDefaultUsed);
    if (nBytes <= 0 || bDefaultUsed)
        return FALSE;
    ansi.resize(nBytes);
    WideCharToMultiByte(CP_ACP, 0, line.c_str(), static_cast<int>(line.size()), &ansi[0], nBytes, NULL, NULL);
    return TRUE;
}

void AppendWide(std::string& bytes, const std::wstring& text)
{
    bytes.append(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
}

// The folder of an uninstaller command: double quotes dropped, cut at the last backslash.
CString CommandFolder(LPCSTR pszCommand)
{
    CString csCommand(pszCommand);
    csCommand.Remove('"');
    const int nSlash = csCommand.ReverseFind('\\');
    return nSlash > 0 ? csCommand.Left(nSlash) : CString();
}

// The key is there in one of the views the section's lines may have landed in.
BOOL IsSectionKeyPresent(LPCSTR pszSubKey)
{
    for (REGSAM view : GetSectionKeyViews())
        if (CRegistryKey(HKEY_LOCAL_MACHINE, view).IsKeyPresent(pszSubKey))
            return TRUE;
    return FALSE;
}

BOOL IsUninstallStringLine(const KRegEntry& entry)
{
    return lstrcmpiA(entry.ksValueName.GetText(), UNINSTALL_VALUE_STRING) == 0;
}

// The "*.INI" files of the folder (no trailing backslash), upper-cased full paths, no recursion.
void ListINIFiles(LPCSTR pszFolder, CStringList& cslFiles)
{
    WIN32_FIND_DATAA findData;
    HANDLE hFind = FindFirstFileA(CString(pszFolder) + SETUP_INI_PATTERN, &findData);
    if (hFind == INVALID_HANDLE_VALUE)
        return;
    do {
        if (findData.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            continue;
        CString csPath = CString(pszFolder) + "\\" + findData.cFileName;
        csPath.MakeUpper();
        cslFiles.AddTail(csPath);
    } while (FindNextFileA(hFind, &findData));
    FindClose(hFind);
}

// The folder of the first HKLM "UninstallString" line (of the section, or of every install section
// of a driver INF when none is given) whose key exists; TRUE when that folder exists.
BOOL FindUninstallerFolder(CInf& inf, LPCSTR pszInstallSection, CString& csFolder)
{
    KRegEntryList entries;
    if (pszInstallSection != NULL)
        inf.GetAddRegEntries(pszInstallSection, HKLM_ROOT_NAME, &entries);
    else
        inf.GetRegEntriesAllDecorations(ALL_DEVICES, HKLM_ROOT_NAME, &entries, UNINSTALL_VALUE_STRING,
                                        INF_FILTER_VALUE_NAME);
    for (KPOSITION pos = entries.GetHeadPosition(); pos != NULL;) {
        const KRegEntry* pEntry = entries.GetNext(pos);
        if (!IsUninstallStringLine(*pEntry) || !IsSectionKeyPresent(pEntry->ksSubKey.GetText()))
            continue;
        // Only the first such line counts. The records are replayed with administrator rights:
        // they are kept only where only administrators write.
        csFolder = CommandFolder(pEntry->ksData.GetText());
        return !csFolder.IsEmpty() && CFileUtils().IsFolderExist(csFolder) && IsBelowProgramFiles(csFolder);
    }
    return FALSE;
}

// The same over the driver INFs of each folder (ending with a backslash), first found first.
BOOL FindUninstallerFolderInINFs(const CStringList& cslInstallFolders, CString& csFolder)
{
    for (POSITION pos = cslInstallFolders.GetHeadPosition(); pos != NULL;) {
        const CString csInstallFolder = cslInstallFolders.GetNext(pos);
        WIN32_FIND_DATAA findData;
        HANDLE hFind = FindFirstFileA(csInstallFolder + DRIVER_INF_PATTERN, &findData);
        if (hFind == INVALID_HANDLE_VALUE)
            continue;
        BOOL bFound = FALSE;
        do {
            if (findData.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                continue;
            CInf inf;
            bFound = inf.Initialize(csInstallFolder + findData.cFileName, TRUE) &&
                     FindUninstallerFolder(inf, NULL, csFolder);
        } while (!bFound && FindNextFileA(hFind, &findData));
        FindClose(hFind);
        if (bFound)
            return TRUE;
    }
    return FALSE;
}

} // namespace

BOOL KINIFile::GetUninstallerPath(LPCSTR pszINIInstallPath, LPCSTR pszSectionTag)
{
    LOG_SCOPE("KINIFile :: GetUninstallerPath : pszINIInstallPath = %s", pszINIInstallPath);
    const LPCSTR pszTag = pszSectionTag != NULL ? pszSectionTag : INI_SECTION_TAG_TASKS;
    CString csFolder(pszINIInstallPath);
    csFolder.TrimRight('\\');
    CStringList cslFiles;
    ListINIFiles(csFolder, cslFiles);
    BOOL bRetVal = FALSE;
    for (POSITION pos = cslFiles.GetHeadPosition(); pos != NULL && !bRetVal;) {
        const CString csFile = cslFiles.GetNext(pos);
        char szSection[INI_TEXT_SIZE] = {};
        if (!CInf::Initialize(csFile, TRUE))
            continue;
        if (!GetInstallSection(pszTag, szSection))
            GetYORInstallSection(pszTag, szSection);
        KRegEntryList entries;
        GetRegEntries(szSection, HKLM_ROOT_NAME, &entries, FALSE, UNINSTALL_VALUE_STRING, INF_FILTER_VALUE_NAME);
        for (KPOSITION kpos = entries.GetHeadPosition(); kpos != NULL && !bRetVal;) {
            const KRegEntry* pEntry = entries.GetNext(kpos);
            CString csSubKey(pEntry->ksSubKey.GetText());
            csSubKey.MakeUpper();
            if (csSubKey.Find(UNINSTALL_ROOT_TEXT_UPPER) < 0)
                continue;
            CString csData(pEntry->ksData.GetText());
            csData.MakeUpper();
            const int nExe = csData.Find(UNINSTALL_EXE_TEXT " ");
            if (nExe < 0)
                continue;
            const CString csProgram = csData.Left(nExe);
            const int nSlash = csProgram.ReverseFind('\\');
            if (nSlash <= 0)
                continue;
            // The records are replayed with administrator rights: they are kept only where only
            // administrators write.
            if (!IsBelowProgramFiles(csProgram.Left(nSlash))) {
                _log.Failure("%s is not below Program Files, not taken", csProgram.Left(nSlash).GetString());
                continue;
            }
            lstrcpynA(m_szUninstallerPath, csProgram.Left(nSlash), INI_TEXT_SIZE);
            _log.Line("m_szUninstallerPath = %s", m_szUninstallerPath);
            bRetVal = TRUE;
        }
    }
    if (!bRetVal)
        lstrcpynA(m_szUninstallerPath, UNINSTALLER_PATH_NONE, INI_TEXT_SIZE);
    _log.Exit("KINIFile :: GetUninstallerPath : bRetVal = %d", bRetVal);
    return bRetVal;
}

CString KINIFile::GetFallbackUninstallFolder()
{
    LOG_SCOPE("KINIFile::GetFallbackUninstallFolder");
    CString csProgramFiles;
    // The folder of the program's own copy: Program Files as the program's own view names it, so
    // that the 32-bit program and its x86-64 build keep the records beside the same copy.
    CRegistryKey(HKEY_LOCAL_MACHINE, GetProgramOwnView())
        .ReadBoundedString(UNINSTALL_PROGRAM_FILES_KEY, UNINSTALL_PROGRAM_FILES_VALUE, INI_TEXT_SIZE, csProgramFiles);
    CString csMaker = m_pSetupParms != NULL ? m_pSetupParms->FileCfgParms.csProgramFileSubPath : CString();
    if (csMaker.IsEmpty())
        csMaker = UNINSTALL_DEFAULT_MAKER_FOLDER;
    if (csProgramFiles.IsEmpty()) {
        _log.Failure("%s not readable", UNINSTALL_PROGRAM_FILES_VALUE);
        return CString();
    }
    // The records are replayed with administrator rights: a maker folder or device ID that leads
    // out of Program Files gives no folder, as the other two ways to it give none.
    const CString csFolder = csProgramFiles + "\\" + csMaker + "\\" + m_szDeviceID;
    if (!IsBelowProgramFiles(csFolder)) {
        _log.Failure("%s is not below Program Files, not taken", csFolder.GetString());
        return CString();
    }
    return csFolder;
}

BOOL KINIFile::SetUninstallINIFolder(const CString& csFolder, BOOL bCreate)
{
    LOG_SCOPE("KINIFile::SetUninstallINIFolder : %s, bCreate = %d", csFolder.GetString(), bCreate);
    if (csFolder.IsEmpty() || csFolder.GetLength() >= (int)INI_TEXT_SIZE) {
        _log.Failure("no usable folder: %s", csFolder.GetString());
        return FALSE;
    }
    lstrcpynA(m_szUninstallINIPath, csFolder, INI_TEXT_SIZE);
    if (bCreate)
        CFileUtils().CreateParentFolder(csFolder + "\\");
    return TRUE;
}

BOOL KINIFile::GetUninstallerFolder(LPCSTR pszINIFileName, LPCSTR pszInstallSection, BOOL bCreate)
{
    LOG_SCOPE("KINIFile::GetUninstallerFolder : pszINIFileName = %s, pszInstallSection = %s", pszINIFileName,
              pszInstallSection);
    if (m_szUninstallINIPath[0] != '\0') {
        _log.Exit("KINIFile::GetUninstallerFolder : %s", m_szUninstallINIPath);
        return TRUE;
    }
    CString csFolder;
    BOOL bFound = FALSE;
    if (m_pSetupParms != NULL && (m_pSetupParms->dwMode & APP_MODE) != 0) {
        CInf inf;
        bFound = inf.Initialize(pszINIFileName, TRUE) && FindUninstallerFolder(inf, pszInstallSection, csFolder);
    } else {
        const CString csProgram = GetModulePath();
        const int nSlash = csProgram.ReverseFind('\\');
        CStringList cslFolders;
        if (nSlash > 0)
            cslFolders.AddTail(csProgram.Left(nSlash + 1));
        bFound = FindUninstallerFolderInINFs(cslFolders, csFolder);
    }
    BOOL bRetVal = bFound ? SetUninstallINIFolder(csFolder, FALSE)
                          : SetUninstallINIFolder(GetFallbackUninstallFolder(), bCreate);
    _log.Exit("KINIFile::GetUninstallerFolder : m_szUninstallINIPath = %s", m_szUninstallINIPath);
    return bRetVal;
}

BOOL KINIFile::GetUninstallerFolder(const CStringList& cslInstallFolders, CString* pcsFolder)
{
    LOG_SCOPE("KINIFile::GetUninstallerFolder : %d install folders", (int)cslInstallFolders.GetCount());
    BOOL bRetVal = TRUE;
    if (m_szUninstallINIPath[0] == '\0') {
        CString csFolder;
        bRetVal = FindUninstallerFolderInINFs(cslInstallFolders, csFolder)
                      ? SetUninstallINIFolder(csFolder, FALSE)
                      : SetUninstallINIFolder(GetFallbackUninstallFolder(), TRUE);
    }
    if (pcsFolder != NULL)
        *pcsFolder = m_szUninstallINIPath;
    _log.Exit("KINIFile::GetUninstallerFolder : m_szUninstallINIPath = %s", m_szUninstallINIPath);
    return bRetVal;
}

BOOL KINIFile::HasUninstallStringAddReg(LPCSTR pszINIFileName, LPCSTR pszSectionTag)
{
    LOG_SCOPE("KINIFile::HasUninstallStringAddReg : pszINIFileName = %s", pszINIFileName);
    const LPCSTR pszTag = pszSectionTag != NULL ? pszSectionTag : INI_SECTION_TAG_TASKS;
    BOOL bRetVal = FALSE;
    char szSection[INI_TEXT_SIZE] = {};
    DWORD dwFlags = 0;
    if (CInf::Initialize(pszINIFileName, TRUE) && GetINIInfo(pszTag, szSection, &dwFlags, 0)) {
        KRegEntryList entries;
        GetRegEntries(szSection, HKLM_ROOT_NAME, &entries, FALSE, UNINSTALL_VALUE_STRING, INF_FILTER_VALUE_NAME);
        for (KPOSITION pos = entries.GetHeadPosition(); pos != NULL && !bRetVal;) {
            CString csSubKey(entries.GetNext(pos)->ksSubKey.GetText());
            csSubKey.MakeUpper();
            bRetVal = csSubKey.Find(UNINSTALL_ROOT_TEXT_UPPER) >= 0;
        }
    }
    _log.Exit("KINIFile::HasUninstallStringAddReg : bRetVal = %d", bRetVal);
    return bRetVal;
}

void KINIFile::SetupForUninstall(LPCSTR pszINIFileName, LPCSTR pszInstallSection)
{
    LOG_SCOPE("KINIFile::SetupForUninstall");
    _log.Line("pszINIFileName = %s, pszInstallSection = %s", pszINIFileName, pszInstallSection);
    if (lstrcmpA(m_szUninstallerPath, UNINSTALLER_PATH_NONE) != 0)
        lstrcpynA(m_szUninstallINIPath, m_szUninstallerPath, INI_TEXT_SIZE);
    else
        GetUninstallerFolder(pszINIFileName, pszInstallSection, FALSE);

    if (m_szUninstallINIPath[0] == '\0') {
        _log.Exit("KINIFile::SetupForUninstall : no records folder, no record");
        return;
    }
    CString csName(pszINIFileName);
    csName = csName.Mid(csName.ReverseFind('\\') + 1);
    const CString csTarget = CString(m_szUninstallINIPath) + "\\" + csName;
    _log.Line("szUninstallININame = %s", csTarget.GetString());
    if (csTarget.Find(UNINSTALL_NO_RECORD_FOLDER) >= 0) {
        _log.Exit("KINIFile::SetupForUninstall : application install run, no record");
        return;
    }
    CFileUtils().CreateParentFolder(csTarget);
    WriteUndoCopy(pszINIFileName, csTarget);
    // The cabinet record follows also when the copy could not be written.
    SetupUninstallIniDefinedCabs(csTarget);
}

BOOL KINIFile::WriteUndoCopy(LPCSTR pszINIFileName, const CString& csTarget)
{
    LOG_SCOPE("KINIFile::WriteUndoCopy");
    std::string bytes;
    DWORD dwError = 0;
    std::wstring text;
    if (!ReadWholeFileBytes(pszINIFileName, bytes, ENCODED_TEXT_MAX_SIZE, dwError) || !DecodeText(bytes, text)) {
        _log.Failure("Failed to read %s, error %lu: no uninstall record", pszINIFileName, dwError);
        return FALSE;
    }
    std::string output;
    for (size_t nStart = 0; nStart < text.size();) {
        size_t nNewLine = text.find(L'\n', nStart);
        const BOOL bEnded = nNewLine != std::wstring::npos;
        std::wstring line = text.substr(nStart, (bEnded ? nNewLine : text.size()) - nStart);
        nStart = bEnded ? nNewLine + 1 : text.size();
        if (!line.empty() && line.back() == L'\r')
            line.pop_back();
        line = UndoLine(line);
        std::string ansi;
        if (ToAnsi(line, ansi) && !ansi.empty() && IsDisableOnUninstallRegValue(ansi.c_str())) {
            _log.Detail("kept on uninstall: %s", ansi.c_str());
            continue;
        }
        AppendWide(output, line);
        if (bEnded)
            AppendWide(output, L"\r\n");
    }
    // The record is replaced whole; a name taken by something else is not written through.
    HeldDeleteFile(csTarget);
    CEncodedTextWriter writer;
    if (!writer.Create(csTarget, TRUE)) {
        _log.Failure("Failed to create %s, error %lu", csTarget.GetString(), GetLastError());
        return FALSE;
    }
    writer.WriteBytes(output);
    BOOL bRetVal = writer.Close();
    _log.Exit("KINIFile::WriteUndoCopy : bRetVal = %d", bRetVal);
    return bRetVal;
}
