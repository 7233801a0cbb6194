// Building a package from a prepared folder and extracting the running one.
#include "install/SelfExtractModes.h"

#include "foundation/LogScope.h"
#include "foundation/RetValBits.h"

#include <shellapi.h>

namespace {

// The buffer starts zeroed, so a failed call gives an empty string instead of stray characters.
// The null module handle asks for the executable of the running process.
CString ProgramPath()
{
    char szModule[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, szModule, MAX_PATH);
    return CString(szModule);
}

// Without a backslash ReverseFind gives -1, so Mid starts at 0 and the whole text comes back. For
// "C:\a\Setup.exe" the last backslash is at 4 and Mid(5) gives "Setup.exe".
CString FileNameOf(const CString& csPath)
{
    return csPath.Mid(csPath.ReverseFind('\\') + 1);
}

// Every file below the folder (which ends in a backslash), with full paths, folders depth first.
void ListFilesRecursive(const CString& csFolder, CStringList& cslFiles)
{
    WIN32_FIND_DATAA fd;
    HANDLE hFind = FindFirstFileA((csFolder + "*.*").GetString(), &fd);
    if (hFind == INVALID_HANDLE_VALUE)
        return;
    do {
        CString csName(fd.cFileName);
        // Both entries must be passed over: following "." would recurse into the same folder
        // without end, and ".." would climb out of it. The continue still goes through the loop's
        // condition, so the next entry is fetched.
        if (csName == "." || csName == "..")
            continue;
        // The backslash added for the subfolder keeps the rule that the folder argument ends in
        // one. Each level keeps its own find handle open until its subfolders are listed.
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            ListFilesRecursive(csFolder + csName + "\\", cslFiles);
        else
            cslFiles.AddTail(csFolder + csName);
    } while (FindNextFileA(hFind, &fd));
    FindClose(hFind);
}

// Creates the folder together with its missing parents and returns TRUE when it exists at the end.
// A plain file of that name gives FALSE. For "C:\a\b" with nothing there, the recursion goes to
// "C:\a" and then to "C:", which exists, and the folders are made on the way back.
BOOL CreateFolderPath(const CString& csFolder)
{
    CString csPath = csFolder;
    csPath.TrimRight('\\');
    if (csPath.IsEmpty())
        return FALSE;
    DWORD dwAttributes = GetFileAttributesA(csPath.GetString());
    if (dwAttributes != INVALID_FILE_ATTRIBUTES)
        return (dwAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    int nSlash = csPath.ReverseFind('\\');
    // The parent's result is not needed: if the parent could not be made, CreateDirectoryA below
    // fails for the child as well. Position 0 or -1 means there is no parent left to create, which
    // ends the recursion.
    if (nSlash > 0)
        CreateFolderPath(csPath.Left(nSlash));
    // ERROR_ALREADY_EXISTS covers a folder that another process made between the attribute test
    // above and this call.
    return CreateDirectoryA(csPath.GetString(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

// The shell's file operation on one source pattern; the lists end in a double NUL.
BOOL ShellFileOp(UINT wFunc, const CString& csFrom, const CString& csTo)
{
    // The pushed NUL ends the one path, and the terminator that c_str() supplies is the second NUL
    // that ends the list. Without it the shell would read on past the string as further paths.
    std::string from(csFrom.GetString());
    from.push_back('\0');
    std::string to(csTo.GetString());
    to.push_back('\0');
    SHFILEOPSTRUCTA op = {};
    op.wFunc = wFunc;
    op.pFrom = from.c_str();
    // A deletion has no target and passes an empty csTo, which becomes a null pointer here.
    op.pTo = csTo.IsEmpty() ? nullptr : to.c_str();
    op.fFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI | FOF_NOCONFIRMMKDIR;
    // The shell can return 0 although part of the work was aborted, so both signs are needed for
    // success.
    return SHFileOperationA(&op) == 0 && !op.fAnyOperationsAborted;
}

// A folder that is not there counts as deleted, so callers can use this to clear a place without
// testing it first. The backslash is trimmed because the shell is given the folder itself and not
// a pattern inside it.
BOOL DeleteFolderTree(const CString& csFolder)
{
    CString csPath = csFolder;
    csPath.TrimRight('\\');
    if (GetFileAttributesA(csPath.GetString()) == INVALID_FILE_ATTRIBUTES)
        return TRUE;
    return ShellFileOp(FO_DELETE, csPath, CString());
}

// Copies the folder's content (not the folder itself) into the target, which is created.
BOOL CopyFolderContent(const CString& csSource, const CString& csTarget)
{
    CString csFrom = csSource;
    csFrom.TrimRight('\\');
    CString csTo = csTarget;
    csTo.TrimRight('\\');
    if (!CreateFolderPath(csTo))
        return FALSE;
    // The "\*" pattern is what makes the shell copy the content; the bare folder name would place
    // the folder itself inside the target.
    return ShellFileOp(FO_COPY, csFrom + "\\*", csTo);
}

// Only files count, at whatever depth: a tree of empty subfolders is empty, and so is a folder
// that does not exist. The argument comes without its closing backslash, which is added here for
// ListFilesRecursive.
BOOL IsFolderEmpty(const CString& csFolder)
{
    CStringList cslFiles;
    ListFilesRecursive(csFolder + "\\", cslFiles);
    return cslFiles.IsEmpty();
}

// The {source, destination} lines of a section in every *.INI of the folder.
BOOL ReadIniPairs(const CString& csFolder, LPCSTR pszSection, CStringList& cslSources, CStringList& cslTargets)
{
    LOG_SCOPE("CInstall::GetExtractPathsFromINI : pszSection = %s", pszSection);
    WIN32_FIND_DATAA fd;
    HANDLE hFind = FindFirstFileA((csFolder + "\\*.INI").GetString(), &fd);
    if (hFind == INVALID_HANDLE_VALUE)
        return FALSE;
    BOOL bFound = FALSE;
    do {
        // The INI is named by its full path because the profile functions look for a bare file
        // name in the Windows folder.
        CString csIni = csFolder + "\\" + fd.cFileName;
        csIni.MakeUpper();
        char szSection[32767] = {};
        DWORD dwLen = GetPrivateProfileSectionA(pszSection, szSection, sizeof(szSection), csIni.GetString());
        // The section arrives as NUL-terminated lines one after the other, closed by an empty one.
        // Each step jumps over a line and its NUL, and the loop ends at the empty line or at the
        // returned length.
        for (const char* p = szSection; p < szSection + dwLen && *p; p += strlen(p) + 1) {
            CString csLine(p);
            // Lines without '=' or with nothing before it are skipped. In "Bin = \Drv" the sign is
            // at 4, so Left(4) and Mid(5) give "Bin" and "\Drv" after trimming.
            int nEq = csLine.Find('=');
            if (nEq <= 0)
                continue;
            CString csSrc = csLine.Left(nEq);
            CString csDst = csLine.Mid(nEq + 1);
            csSrc.Trim();
            csDst.Trim();
            _log.Detail("Src: %s, Dst: %s", csSrc.GetString(), csDst.GetString());
            // Source and target are added together, so the two lists keep the same length and the
            // same position in both belongs to one line.
            cslSources.AddTail(csSrc);
            cslTargets.AddTail(csDst);
            bFound = TRUE;
        }
    } while (FindNextFileA(hFind, &fd));
    FindClose(hFind);
    return bFound;
}

// Returns TRUE as soon as one pair was copied; a pair that fails does not stop the others.
// ExtractOnly relies on FALSE to fall back to copying the whole folder.
BOOL CopyINIExtractPaths(const CString& csExtractFolder, const CString& csTarget)
{
    LOG_SCOPE("CInstall::CopyINIExtractPaths : csTarget = %s", csTarget.GetString());
    CStringList cslSources, cslTargets;
    BOOL bRetVal = FALSE;
    if (ReadIniPairs(csExtractFolder, EXTRACT_PATHS_SECTION, cslSources, cslTargets)) {
        POSITION posSrc = cslSources.GetHeadPosition();
        POSITION posDst = cslTargets.GetHeadPosition();
        while (posSrc != nullptr && posDst != nullptr) {
            CString csSource = csExtractFolder + "\\" + cslSources.GetNext(posSrc);
            // No separator is added here, so either csTarget ends in a backslash or the INI's
            // destination begins with one.
            CString csDest = csTarget + cslTargets.GetNext(posDst);
            // A missing or empty source is passed over, so it neither creates a target folder nor
            // counts as copied.
            if (!IsFolderEmpty(csSource) && CopyFolderContent(csSource, csDest))
                bRetVal = TRUE;
        }
    }
    _log.Exit("CInstall::CopyINIExtractPaths : bRetVal = %d", bRetVal);
    return bRetVal;
}

// Only the right-hand side of each line is used, as a path below the target. The return value
// tells whether the section had lines, not whether the deletions worked.
BOOL DeleteINIExceptPaths(const CString& csExtractFolder, const CString& csTarget)
{
    LOG_SCOPE("CInstall::DeleteINIExceptPaths : csTarget = %s", csTarget.GetString());
    CStringList cslSources, cslTargets;
    BOOL bRetVal = ReadIniPairs(csExtractFolder, EXTRACT_EXCEPT_PATHS_SECTION, cslSources, cslTargets);
    for (POSITION pos = cslTargets.GetHeadPosition(); pos != nullptr;)
        DeleteFolderTree(csTarget + "\\" + cslTargets.GetNext(pos));
    return bRetVal;
}

// The result goes to nRetVal, which is changed only on success; a failed copy leaves the caller's
// earlier value.
void ExtractOnly(SETUP_PARMS& sp, const CString& csExtractFolder)
{
    LOG_SCOPE("CInstall::ExtractOnly : csExtractDriversPath = %s", sp.csExtractDriversPath.GetString());
    if (sp.dwSetupConfig3 & EXTRACT_RAW) {
        if (CopyFolderContent(csExtractFolder, sp.csExtractDriversPath)) {
            // A signed program in the copied tree takes the place of Setup.exe. It is deleted only
            // after the overwriting copy succeeded, so a failed copy leaves both files as they
            // were.
            CString csSigned = sp.csExtractDriversPath + "\\Setup_Signed.exe";
            if (GetFileAttributesA(csSigned.GetString()) != INVALID_FILE_ATTRIBUTES &&
                CopyFileA(csSigned.GetString(), (sp.csExtractDriversPath + "\\Setup.exe").GetString(), FALSE))
                DeleteFileA(csSigned.GetString());
            // This has to follow the copy, since it prunes the listed paths out of the tree that
            // was just written.
            DeleteINIExceptPaths(csExtractFolder, sp.csExtractDriversPath);
            sp.nRetVal = RETVAL_SUCCESS;
        }
        return;
    }
    // At this point szSetupSrcDir still holds the folder the run was started with;
    // SelfExtractExtractMode points it at the extraction folder only after this function returns.
    BOOL bCopied = CopyINIExtractPaths(csExtractFolder, sp.szSetupSrcDir);
    if (!bCopied)
        bCopied = CopyFolderContent(csExtractFolder, sp.csExtractDriversPath);
    if (bCopied)
        sp.nRetVal = RETVAL_SUCCESS;
    else
        _log.Failure("nothing was copied to %s", sp.csExtractDriversPath.GetString());
}

} // namespace

// The tail is appended with no separator added, and callers add their own backslash when they need
// a path inside the folder.
CString GetSelfExtractFolder()
{
    char szWindows[MAX_PATH] = {};
    GetWindowsDirectoryA(szWindows, MAX_PATH);
    CString csFolder(szWindows);
    csFolder.TrimRight('\\');
    return csFolder + SELF_EXTRACT_FOLDER_TAIL;
}

// Packs the whole setup folder into a new package that takes the running program's file name. The
// return value and nRetVal follow Create alone: a file that could not be added is logged and the
// package is still written.
BOOL SelfExtractCreateMode(SETUP_PARMS* pSetupParms, ISelfExtractArchive* pArchive)
{
    LOG_SCOPE("CInstall::SelfExtractCreateMode : szSetupSrcDir = %s", pSetupParms->szSetupSrcDir);
    SETUP_PARMS& sp = *pSetupParms;
    const CString csProgram = ProgramPath();
    const CString csFolder(sp.szSetupSrcDir);
    const CString csOutput = csFolder + SELF_EXTRACT_OUTPUT_FOLDER + FileNameOf(csProgram);

    // The output folder lies below the folder that is listed next. An earlier package left there
    // would be picked up by ListFilesRecursive and packed into the new one.
    DeleteFileA(csOutput.GetString());
    CreateFolderPath(csFolder + SELF_EXTRACT_OUTPUT_FOLDER);

    CStringList cslFiles;
    ListFilesRecursive(csFolder, cslFiles);
    for (POSITION pos = cslFiles.GetHeadPosition(); pos != nullptr;) {
        const CString& csFile = cslFiles.GetNext(pos);
        if (!pArchive->AddFile(csFile.GetString(), csFolder.GetString()))
            _log.Failure("not added: %s", csFile.GetString());
    }
    DWORD dwResult = 0;
    BOOL bRetVal = pArchive->Create(csProgram.GetString(), csOutput.GetString(), &dwResult);
    if (bRetVal)
        sp.nRetVal = RETVAL_SUCCESS;
    else
        _log.Failure("the package %s was not written, result = %lu", csOutput.GetString(), dwResult);
    _log.Exit("CInstall::SelfExtractCreateMode : bRetVal = %d", bRetVal);
    return bRetVal;
}

// TRUE means that the archive was unpacked, not that the requested mode succeeded; the outcome of
// the mode is in nRetVal. When the archive cannot be extracted, the function leaves before
// szSetupSrcDir is changed.
BOOL SelfExtractExtractMode(SETUP_PARMS* pSetupParms, ISelfExtractArchive* pArchive)
{
    LOG_SCOPE("CInstall::SelfExtractExtractMode : dwSFXTrailerDistance = %lu", pSetupParms->dwSFXTrailerDistance);
    SETUP_PARMS& sp = *pSetupParms;
    const CString csExtractFolder = GetSelfExtractFolder();
    // The folder has the same name in each run, so it is cleared first to keep files of an earlier
    // extraction out of this one.
    DeleteFolderTree(csExtractFolder);
    CreateFolderPath(csExtractFolder);

    DWORD dwResult = 0;
    if (!pArchive->Extract(csExtractFolder.GetString(), sp.dwSFXTrailerDistance, &dwResult)) {
        _log.Failure("extraction into %s failed, result = %lu", csExtractFolder.GetString(), dwResult);
        _log.Exit("CInstall::SelfExtractExtractMode : bRetVal = 0");
        return FALSE;
    }
    // EXTRACT_ONLY is tested first and wins when both bits are set.
    if (sp.dwSetupConfig & EXTRACT_ONLY) {
        ExtractOnly(sp, csExtractFolder);
    } else if (sp.dwSetupConfig & MUP_EXTRACT) {
        _log.Failure("update-package driver extraction is not available in this build");
        sp.nRetVal |= RETVAL_FAILURE;
    }
    // The extraction folder is the run's setup folder from here on.
    CString csSetupSrcDir = csExtractFolder + "\\";
    // The strict comparison leaves room for the terminating NUL. A path that does not fit is not
    // cut short: szSetupSrcDir then keeps its earlier folder. The closing backslash matters
    // because file names are appended to this folder directly.
    if (csSetupSrcDir.GetLength() < static_cast<int>(sizeof(sp.szSetupSrcDir)))
        lstrcpynA(sp.szSetupSrcDir, csSetupSrcDir.GetString(), sizeof(sp.szSetupSrcDir));
    _log.Exit("CInstall::SelfExtractExtractMode : bRetVal = 1");
    return TRUE;
}
