// Extracting the package's driver folders into the update framework's folder tree: the folder
// pairs from the setup INI files, the copies, and the application folders the copies need.
#include "app/updatepackage/SetupMUP.h"

#include "foundation/files/CFileUtils.h"
#include "foundation/files/FileList.h"
#include "foundation/log/LogScope.h"
#include "setupfile/facade/CINIFile.h"

#include <shlobj.h>

#include <vector>

namespace {

// Room for one section of a setup INI file.
constexpr DWORD MUP_SECTION_BUFFER = 32767;
// Values longer than 1023 characters arrive cut short, because GetPrivateProfileStringA keeps the
// last place for the terminating null.
constexpr DWORD MUP_VALUE_BUFFER = 1024;

// One field of an INF-syntax line: trimmed, and without its enclosing double quotes.
CString CleanField(CString csField)
{
    csField.Trim();
    // The length check keeps a lone quote from counting as both the opening and the closing one.
    // Blanks just inside the quotes go in a second trim, so `" Apps "` becomes Apps.
    if (csField.GetLength() >= 2 && csField[0] == '"' && csField[csField.GetLength() - 1] == '"') {
        csField = csField.Mid(1, csField.GetLength() - 2);
        csField.Trim();
    }
    return csField;
}

// Splits "key = field1, field2 ; comment" into fields 0 to 2; FALSE for a line without a key and
// a field 1 (a comment, a bare value).
BOOL SplitSectionLine(const CString& csLine, KStringTriple& triple)
{
    // Quotes stay in csCurrent and are removed by CleanField when a field is complete. For
    // example, `Drv = "a,b", x ; note` gives Drv, then a,b (its comma is quoted), then x, and the
    // scan stops at the semicolon.
    std::vector<CString> fields;
    CString csCurrent;
    bool bQuoted = false;
    bool bKeySeen = false;
    for (int i = 0; i < csLine.GetLength(); ++i) {
        const char ch = csLine[i];
        if (ch == '"')
            bQuoted = !bQuoted;
        if (!bQuoted && ch == ';')
            break;
        // The first unquoted "=" ends the key, and commas separate fields from there on. A comma
        // before it, or a second "=" after it, is ordinary text of the field.
        if (!bQuoted && ((ch == '=' && !bKeySeen) || (ch == ',' && bKeySeen))) {
            bKeySeen = true;
            fields.push_back(CleanField(csCurrent));
            csCurrent.Empty();
            continue;
        }
        csCurrent += ch;
    }
    if (!bKeySeen)
        return FALSE;
    // No separator follows the last field, so it is added after the loop.
    fields.push_back(CleanField(csCurrent));
    if (fields.size() < 2 || fields[1].IsEmpty())
        return FALSE;
    triple.ksField0.Assign(fields[0].GetString());
    triple.ksField1.Assign(fields[1].GetString());
    // A line with two fields gets an empty field 2, and fields after the third are dropped.
    triple.ksField2.Assign(fields.size() > 2 ? fields[2].GetString() : "");
    return TRUE;
}

BOOL AddTriple(KStringTripleList* pList, LPCSTR pszField0, LPCSTR pszField1, LPCSTR pszField2)
{
    KStringTriple triple;
    triple.ksField0.Assign(pszField0);
    triple.ksField1.Assign(pszField1);
    triple.ksField2.Assign(pszField2);
    return pList->Add(triple) != NULL;
}

void ListIniFiles(const CString& csFolder, CStringList& cslFiles)
{
    // Both readers hand these entries to the profile functions, which search the Windows folder
    // for a name without a path, so the entries need their full path.
    GetFileList(cslFiles, csFolder + "\\*.INI", FALSE, TRUE, TRUE);
}

BOOL ExtractDriversOnRecord(SETUP_PARMS* pSetupParms, const CString& csSourceRoot, const CString& csDestRoot,
                            const CString& csProdCode)
{
    // When this short-lived object goes, its destructor runs CleanUpAfterUninstall on the record.
    // That returns at once unless the record is in update-package uninstall mode, is not
    // self-extracting and has a device marked as uninstalled.
    CSetupMUP mup(pSetupParms);
    return mup.ExtractDriversToPaths(csSourceRoot, csDestRoot, csProdCode);
}

BOOL CopyExtractPathsOnRecord(SETUP_PARMS* pSetupParms, const CString& csSourceRoot, const CString& csDestRoot)
{
    CSetupMUP mup(pSetupParms);
    return mup.CopyExtractPaths(csSourceRoot, csDestRoot);
}

void StartLogOnRecord(SETUP_PARMS* pSetupParms)
{
    // StartLog stores the record in the object itself, so no record is passed to the constructor,
    // and the destructor still sees it afterwards.
    CSetupMUP mup;
    mup.StartLog(pSetupParms);
}

// The functions are matched to the members of MUP_EXTRACT_ACCESS by position, so their order here
// must follow that structure.
const MUP_EXTRACT_ACCESS g_MUPExtractAccess = {ExtractDriversOnRecord, CopyExtractPathsOnRecord, StartLogOnRecord};

} // namespace

const MUP_EXTRACT_ACCESS& GetMUPExtractAccess()
{
    return g_MUPExtractAccess;
}

// GetMUPExtractPaths tries the rows in this order for each INI file. The destinations later pass
// through JoinRelativeFolder, so they must stay relative: no colon, no leading slash and no "..".
// The single dot in "Windows8.1-x86" is accepted.
const MUP_OS_FOLDER g_MUPOSFolders[] = {
    {"WINXP", "production\\XP-x86"},
    {"WINXP64", "production\\XP-x64"},
    {"WINVISTA", "production\\Vista-x86"},
    {"WINVISTA64", "production\\Vista-x64"},
    {"WIN7-32", "production\\Windows7-x86"},
    {"WIN7-64", "production\\Windows7-x64"},
    {"WIN8-32", "production\\Windows8-x86"},
    {"WIN8-64", "production\\Windows8-x64"},
    {"WIN81-32", "production\\Windows8.1-x86"},
    {"WIN81-64", "production\\Windows8.1-x64"},
};
// The header declares the array without a size, so other source files can't work out the count
// themselves.
const int g_nMUPOSFolders = sizeof(g_MUPOSFolders) / sizeof(g_MUPOSFolders[0]);

BOOL CSetupMUP::JoinRelativeFolder(const CString& csRoot, const CString& csRelative, CString& csJoined)
{
    LOG_SCOPE("CSetupMUP::JoinRelativeFolder : csRelative = %s", csRelative.GetString());
    CString csPart = csRelative;
    csPart.Trim();
    // The empty test comes first because csPart[0] needs a character. An empty part would
    // otherwise name the root itself. The search for ".." is plain text, so a name such as "a..b"
    // is refused too.
    if (csPart.IsEmpty() || csPart.Find("..") >= 0 || csPart.Find(':') >= 0 || csPart[0] == '\\' ||
        csPart[0] == '/') {
        _log.Failure("CSetupMUP::JoinRelativeFolder : refused: %s", csRelative.GetString());
        return FALSE;
    }
    CString csBase = csRoot;
    // Roots with and without a trailing backslash give the same result: "D:\Out\" and "D:\Out"
    // joined to "Apps" both become "D:\Out\Apps". On refusal csJoined keeps its former value.
    csBase.TrimRight('\\');
    csJoined = csBase + "\\" + csPart;
    _log.Exit("CSetupMUP::JoinRelativeFolder : csJoined = %s", csJoined.GetString());
    return TRUE;
}

BOOL CSetupMUP::GetMUPExtractPaths(const CString& csFolder, KStringTripleList* pkINFSectionDataList)
{
    LOG_SCOPE("CSetupMUP::GetMUPExtractPaths\n");
    CStringList cslFiles;
    ListIniFiles(csFolder, cslFiles);
    CFileUtils fu;
    std::vector<char> value(MUP_VALUE_BUFFER);
    // A default no key can have tells a missing key from an empty one.
    static const char kMissing[] = "\x01";
    for (POSITION pos = cslFiles.GetHeadPosition(); pos != nullptr;) {
        const CString& csIni = cslFiles.GetNext(pos);
        for (const MUP_OS_FOLDER& row : g_MUPOSFolders) {
            // A key that is present but empty still adds a pair. That makes the result TRUE and
            // keeps CopyExtractPaths from its fallback, while JoinRelativeFolder later refuses the
            // empty source.
            GetPrivateProfileStringA(MUP_INSTALL_PATH_SECTION, row.pszInstallPathKey, kMissing, value.data(),
                                     static_cast<DWORD>(value.size()), csIni.GetString());
            if (strcmp(value.data(), kMissing) == 0)
                continue;
            CString csValue(value.data());
            csValue.Trim();
            // The key names the OS's installer; its folder is what gets extracted.
            const int nSlash = csValue.ReverseFind('\\');
            // With an existing file, "Win7\x64\Setup.exe" is cut to "Win7\x64". A value that
            // IsFileExist doesn't find is kept whole as the folder.
            if (nSlash >= 0 && fu.IsFileExist(csFolder + "\\" + csValue))
                csValue = csValue.Left(nSlash);
            AddTriple(pkINFSectionDataList, csValue.GetString(), row.pszDestination, "");
        }
    }
    const BOOL bRetVal = pkINFSectionDataList->GetCount() != 0;
    _log.Exit("CSetupMUP::GetMUPExtractPaths : pkINFSectionDataList->GetCount()=%lu\n",
              pkINFSectionDataList->GetCount());
    return bRetVal;
}

BOOL CSetupMUP::GetMUPExtractPathsFromINI(const CString& csFolder, KStringTripleList* pkINFSectionDataList)
{
    LOG_SCOPE("CSetupMUP::GetMUPExtractPathsFromINI\n");
    CStringList cslFiles;
    ListIniFiles(csFolder, cslFiles);
    std::vector<char> section(MUP_SECTION_BUFFER);
    for (POSITION pos = cslFiles.GetHeadPosition(); pos != nullptr;) {
        const CString& csIni = cslFiles.GetNext(pos);
        const DWORD dwLen = GetPrivateProfileSectionA(MUP_EXTRACT_PATHS_SECTION, section.data(),
                                                      static_cast<DWORD>(section.size()), csIni.GetString());
        // The section comes back as null-terminated strings with one more null at the end, and
        // dwLen leaves out that last null. For "a=b" and "c=d" it is 8, and p stands at 0, 4 and
        // then 8, where the loop ends. A missing section gives 0 and no pass.
        for (const char* p = section.data(); p < section.data() + dwLen && *p; p += strlen(p) + 1) {
            KStringTriple triple;
            if (SplitSectionLine(CString(p), triple))
                AddTriple(pkINFSectionDataList, triple.ksField0, triple.ksField1, triple.ksField2);
        }
        // The list grows across the INI files, so pairs from earlier files are logged again after
        // each later one.
        for (KPOSITION kpos = pkINFSectionDataList->GetHeadPosition(); kpos != NULL;) {
            const KStringTriple* pPair = pkINFSectionDataList->GetNext(kpos);
            _log.Detail("Src: %s, Dst: %s\n", pPair->ksField0.GetText(), pPair->ksField1.GetText());
        }
    }
    const BOOL bRetVal = pkINFSectionDataList->GetCount() != 0;
    _log.Exit("CSetupMUP::GetMUPExtractPathsFromINI : pkINFSectionDataList->GetCount()=%lu\n",
              pkINFSectionDataList->GetCount());
    return bRetVal;
}

BOOL CSetupMUP::ExtractDriversToPaths(const CString& csSourceRoot, const CString& csDestRoot,
                                      const CString& csProdCode)
{
    LOG_SCOPE("CSetupMUP::ExtractDriversToPaths : csDestRoot = %s, csProdCode = %s", csDestRoot.GetString(),
              csProdCode.GetString());
    char szCommonFiles[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathA(NULL, CSIDL_PROGRAM_FILES_COMMONX86, NULL, 0, szCommonFiles))) {
        _log.Failure("CSetupMUP::ExtractDriversToPaths : no common files folder");
        return FALSE;
    }
    // The product code names one folder there; anything else would read another folder's files.
    CString csIniFolder;
    // JoinRelativeFolder allows separators inside a path, so "code\sub" would pass it. The two
    // extra tests hold the product code to a single folder name.
    if (csProdCode.Find('\\') >= 0 || csProdCode.Find('/') >= 0 ||
        !JoinRelativeFolder(szCommonFiles, csProdCode, csIniFolder)) {
        _log.Exit("CSetupMUP::ExtractDriversToPaths : bRetVal = 0 (product code)");
        return FALSE;
    }
    KStringTripleList pairs;
    // The result isn't needed: with no pairs the loop below doesn't run and the method returns
    // FALSE.
    GetMUPExtractPathsFromINI(csIniFolder, &pairs);
    CFileUtils fu;
    BOOL bRetVal = FALSE;
    for (KPOSITION pos = pairs.GetHeadPosition(); pos != NULL;) {
        const KStringTriple* pPair = pairs.GetNext(pos);
        // The source starts as the package root, and for "*" the join is skipped, so the root
        // itself is copied.
        CString csSource = csSourceRoot;
        CString csDest;
        if (_stricmp(pPair->ksField0.GetText(), MUP_WHOLE_PACKAGE_SOURCE) != 0 &&
            !JoinRelativeFolder(csSourceRoot, pPair->ksField0.GetText(), csSource))
            continue;
        if (!JoinRelativeFolder(csDestRoot, pPair->ksField1.GetText(), csDest))
            continue;
        // One successful copy is enough for TRUE; a refused, empty or failed pair doesn't stop the
        // ones after it. The folder's own path is passed here, while CopyExtractPaths passes its
        // contents as "\*.*".
        if (!fu.IsFolderEmpty(csSource.GetString()) && fu.CopyFolderUsingShell(csSource.GetString(), csDest.GetString()))
            bRetVal = TRUE;
    }
    _log.Exit("CSetupMUP::ExtractDriversToPaths : bRetVal = %d", bRetVal);
    return bRetVal;
}

BOOL CSetupMUP::CopyExtractPaths(const CString& csSourceRoot, const CString& csDestRoot)
{
    LOG_SCOPE("CSetupMUP::CopyExtractPaths : csDestRoot = %s", csDestRoot.GetString());
    KStringTripleList pairs;
    // [MUP_EXTRACTDRIVERS_PATHS] is read only when [INSTALL_PATH] gave no pair. Both are read from
    // the package root here, not from the product code's folder under Common Files.
    if (!GetMUPExtractPaths(csSourceRoot, &pairs))
        GetMUPExtractPathsFromINI(csSourceRoot, &pairs);
    CFileUtils fu;
    BOOL bRetVal = FALSE;
    for (KPOSITION pos = pairs.GetHeadPosition(); pos != NULL;) {
        const KStringTriple* pPair = pairs.GetNext(pos);
        CString csSource;
        CString csDest;
        if (!JoinRelativeFolder(csSourceRoot, pPair->ksField0.GetText(), csSource) ||
            !JoinRelativeFolder(csDestRoot, pPair->ksField1.GetText(), csDest))
            continue;
        if (!fu.IsFolderEmpty(csSource.GetString()) &&
            fu.CopyFolderUsingShell((csSource + "\\*.*").GetString(), csDest.GetString())) {
            // This must follow the copy, because it reads and rewrites the INI files in the
            // destination. Its outcome doesn't affect bRetVal.
            CopyFolderFiles(csSource, csDest);
            bRetVal = TRUE;
        }
    }
    _log.Exit("CSetupMUP::CopyExtractPaths : bRetVal = %d", bRetVal);
    return bRetVal;
}

void CSetupMUP::CopyFolderFiles(const CString& csSourceFolder, const CString& csDestFolder)
{
    LOG_SCOPE("CSetupMUP::CopyFolderFiles : csSourceFolder = %s, csDestFolder = %s", csSourceFolder.GetString(),
              csDestFolder.GetString());
    // The copied files' own application lines; an update run reads them even without a type key.
    CList<INSTALL_APP_INFO> lstEntries;
    {
        // The block ends the life of iniFile before CorrectINIFile replaces the INI files; the
        // entries live on in the outer list.
        CINIFile iniFile(m_pSetupParms);
        if (!iniFile.GetAllInstallAppSectionInfo(csDestFolder, &lstEntries) || lstEntries.GetCount() == 0)
            return;
    }
    CFileUtils fu;
    for (POSITION pos = lstEntries.GetHeadPosition(); pos != nullptr;) {
        const INSTALL_APP_INFO& entry = lstEntries.GetNext(pos);
        // The INI file is read anew for each entry, so corrections for several entries of one file
        // add up. If it can't be read or rewritten, or is empty, the application folder isn't
        // copied either.
        if (!CorrectINIFile(&entry))
            continue;
        // Only commands that reach out of the driver folder ("..\Apps\Setup.exe") have a folder
        // to bring along; it lands below the destination under its last name.
        const CString& csTop = entry.csText[INSTALL_APP_INFO_TOP_FOLDER];
        const int nSlash = csTop.ReverseFind('\\');
        if (nSlash < 0)
            continue;
        const CString csName = csTop.Mid(nSlash + 1);
        CString csTarget;
        // For "..\Apps" the name is "Apps", which matches the corrected command "Apps\Setup.exe".
        // JoinRelativeFolder refuses ".." and an empty name but lets "." through, which would make
        // the target the destination folder itself.
        if (csName == "." || !JoinRelativeFolder(csDestFolder, csName, csTarget))
            continue;
        // The source keeps its "..": from "D:\Pkg\Win7" the top folder "..\Apps" leads to
        // "D:\Pkg\Apps", beside the driver folder.
        fu.CopyFolderUsingShell((csSourceFolder + "\\" + csTop + "\\*.*").GetString(), csTarget.GetString());
    }
}
