// Building a package from a prepared folder and extracting the running one.
#include "install/package/SelfExtractModes.h"

#include "foundation/files/HeldFileWrites.h"
#include "foundation/log/LogScope.h"
#include "foundation/setup/RetValBits.h"

#include "foundation/files/CFileUtils.h"
#include "foundation/files/FileList.h"
#include "foundation/files/FileOperationCodes.h"
#include "foundation/files/HeldPath.h"
#include "foundation/files/RemovalGuards.h"
#include "foundation/system/SystemFolders.h"
#include "setupfile/facade/CINIFile.h"

#include <vector>

namespace {

CString FileNameOf(const CString& csPath)
{
    return csPath.Mid(csPath.ReverseFind('\\') + 1);
}

// The {source, destination} lines of a section in every *.INI of the folder, in file-system order.
BOOL ReadIniPairs(const CString& csFolder, LPCSTR pszSection, KStringPairList* pList)
{
    LOG_SCOPE("CInstall::ReadIniPairs : pszSection = %s", pszSection);
    CStringList cslIniFiles;
    GetFileList(cslIniFiles, csFolder + "\\*.INI", FALSE, TRUE, TRUE);
    std::vector<char> section(INI_SECTION_BUFFER);
    BOOL bFound = FALSE;
    for (POSITION pos = cslIniFiles.GetHeadPosition(); pos != nullptr;) {
        const CString& csIni = cslIniFiles.GetNext(pos);
        DWORD dwLen = GetPrivateProfileSectionA(pszSection, section.data(), static_cast<DWORD>(section.size()),
                                                csIni.GetString());
        for (const char* p = section.data(); p < section.data() + dwLen && *p; p += strlen(p) + 1) {
            CString csLine(p);
            int nEq = csLine.Find('=');
            if (nEq <= 0)
                continue;
            CString csSrc = csLine.Left(nEq);
            CString csDst = csLine.Mid(nEq + 1);
            csSrc.Trim();
            csDst.Trim();
            _log.Detail("Src: %s, Dst: %s", csSrc.GetString(), csDst.GetString());
            KStringPair pair;
            pair.ksKey.Assign(csSrc.GetString());
            pair.ksValue.Assign(csDst.GetString());
            if (pList->Add(pair) != NULL)
                bFound = TRUE;
        }
    }
    return bFound;
}

// The joined path in its canonical form when it lies strictly below the folder; empty (and the
// refusal logged) when "..", a drive or a short name would carry it anywhere else.
CString PathBelowFolder(CLogScope& log, const CString& csFolder, const CString& csRelative)
{
    CString csFullFolder, csFullPath;
    if (!GetCanonicalPath(csFolder.GetString(), csFullFolder) ||
        !GetCanonicalPath((csFolder + "\\" + csRelative).GetString(), csFullPath) ||
        !IsPathBelow(csFullPath, csFullFolder)) {
        log.Failure("refused %s: not below %s", csRelative.GetString(), csFolder.GetString());
        return CString();
    }
    return csFullPath;
}

// FALSE (and the failure bit set) when nothing reached the target.
BOOL ExtractOnly(SETUP_PARMS& sp, const CString& csExtractFolder)
{
    LOG_SCOPE("CInstall::ExtractOnly : csExtractDriversPath = %s", sp.csExtractDriversPath.GetString());
    CFileUtils fu;
    const CString& csTarget = sp.csExtractDriversPath;
    BOOL bCopied = FALSE;
    if (sp.dwSetupConfig3 & EXTRACT_RAW) {
        bCopied = fu.CopyFolderUsingShell(csExtractFolder.GetString(), csTarget.GetString());
        if (bCopied) {
            CString csSigned = csTarget + "\\" SIGNED_SETUP_NAME;
            if (fu.IsFileExist(csSigned) &&
                HeldCopyFile(csSigned.GetString(), (csTarget + "\\" PLAIN_SETUP_NAME).GetString(), FALSE))
                fu.DeleteAFile(csSigned, 0);
            DeleteINIExceptPaths(csExtractFolder, csTarget);
        }
    } else {
        bCopied = CopyINIExtractPaths(csExtractFolder, sp.szSetupSrcDir);
        if (!bCopied)
            bCopied = fu.CopyFolderUsingShell(csExtractFolder.GetString(), csTarget.GetString());
    }
    if (bCopied) {
        sp.nRetVal = RETVAL_SUCCESS;
    } else {
        _log.Failure("nothing was copied to %s", csTarget.GetString());
        sp.nRetVal |= RETVAL_FAILURE;
    }
    _log.Exit("CInstall::ExtractOnly : bCopied = %d", bCopied);
    return bCopied;
}

// The update framework's "EXTRACTDRIVERS": its own named folders, else the package's per-OS
// folders. Nothing copied is a failure the framework hears of.
void ExtractForUpdateFramework(SETUP_PARMS& sp, const CString& csExtractFolder, const MUP_EXTRACT_ACCESS* pMUP)
{
    LOG_SCOPE("CInstall::ExtractForUpdateFramework : csExtractDriversPath = %s", sp.csExtractDriversPath.GetString());
    if (pMUP == nullptr) {
        _log.Failure("no update-package extraction was handed over, no drivers extracted");
        sp.nRetVal |= RETVAL_FAILURE;
        return;
    }
    BOOL bCopied = pMUP->pfnExtractDriversToPaths(&sp, csExtractFolder, sp.csExtractDriversPath, sp.csProdCode);
    if (!bCopied)
        bCopied = pMUP->pfnCopyExtractPaths(&sp, csExtractFolder, sp.csExtractDriversPath);
    pMUP->pfnStartLog(&sp);
    if (bCopied) {
        sp.nRetVal = RETVAL_SUCCESS;
    } else {
        _log.Failure("no driver folder was copied to %s", sp.csExtractDriversPath.GetString());
        sp.nRetVal |= RETVAL_FAILURE;
    }
}

} // namespace

CString GetSelfExtractFolder()
{
    char szWindows[MAX_PATH] = {};
    GetWindowsDirectoryA(szWindows, MAX_PATH);
    CString csFolder(szWindows);
    csFolder.TrimRight('\\');
    return csFolder + SELF_EXTRACT_FOLDER_TAIL;
}

BOOL GetExtractPathsFromINI(const CString& csFolder, KStringPairList* pList)
{
    LOG_SCOPE("CInstall::GetExtractPathsFromINI : csFolder = %s", csFolder.GetString());
    BOOL bRetVal = ReadIniPairs(csFolder, EXTRACT_PATHS_SECTION, pList);
    _log.Exit("CInstall::GetExtractPathsFromINI : bRetVal = %d", bRetVal);
    return bRetVal;
}

BOOL GetExtractExceptPathsFromINI(const CString& csFolder, KStringPairList* pList)
{
    LOG_SCOPE("CInstall::GetExtractExceptPathsFromINI : csFolder = %s", csFolder.GetString());
    BOOL bRetVal = ReadIniPairs(csFolder, EXTRACT_EXCEPT_PATHS_SECTION, pList);
    _log.Exit("CInstall::GetExtractExceptPathsFromINI : bRetVal = %d", bRetVal);
    return bRetVal;
}

BOOL CopyINIExtractPaths(const CString& csExtractFolder, const CString& csTarget)
{
    LOG_SCOPE("CInstall::CopyINIExtractPaths : csTarget = %s", csTarget.GetString());
    KStringPairList pairs;
    CFileUtils fu;
    BOOL bRetVal = FALSE;
    if (GetExtractPathsFromINI(csExtractFolder, &pairs)) {
        for (KPOSITION pos = pairs.GetHeadPosition(); pos != NULL;) {
            const KStringPair* pPair = pairs.GetNext(pos);
            // The destination may climb out of the target ("..\\drivers"); the source is always a
            // folder of the package.
            CString csSource = PathBelowFolder(_log, csExtractFolder, pPair->ksKey.GetText());
            CString csDest = csTarget + pPair->ksValue.GetText();
            if (!csSource.IsEmpty() && !fu.IsFolderEmpty(csSource.GetString()) &&
                fu.CopyFolderUsingShell(csSource.GetString(), csDest.GetString()))
                bRetVal = TRUE;
        }
    }
    _log.Exit("CInstall::CopyINIExtractPaths : bRetVal = %d", bRetVal);
    return bRetVal;
}

BOOL DeleteINIExceptPaths(const CString& csExtractFolder, const CString& csTarget)
{
    LOG_SCOPE("CInstall::DeleteINIExceptPaths : csTarget = %s", csTarget.GetString());
    KStringPairList pairs;
    CFileUtils fu;
    BOOL bRetVal = GetExtractExceptPathsFromINI(csExtractFolder, &pairs);
    for (KPOSITION pos = pairs.GetHeadPosition(); pos != NULL;) {
        // Only what lies below the target goes, whatever the package's INI says.
        CString csFolder = PathBelowFolder(_log, csTarget, pairs.GetNext(pos)->ksValue.GetText());
        if (!csFolder.IsEmpty())
            fu.DeleteFolder(csFolder, 0);
    }
    _log.Exit("CInstall::DeleteINIExceptPaths : bRetVal = %d", bRetVal);
    return bRetVal;
}

namespace {

// Puts the built package into the folder (a folder anyone may write to), through its folders held
// from the drive down: a link on the way or at the package's name is refused, never written
// through, and a file there goes first.
BOOL HandOverPackage(CLogScope& log, const CString& csBuilt, const CString& csTargetFolder)
{
    const CString csName = FileNameOf(csBuilt);
    CHeldPath target;
    if (!target.Hold(CString(csTargetFolder).TrimRight('\\'), HELD_PATH_CREATE_INHERITED)) {
        log.Failure("%s cannot be written through: refused at %s, error = %lu", csTargetFolder.GetString(),
                    target.GetRefusedLevel().GetString(), target.GetError());
        return FALSE;
    }
    if (!target.DeleteInside(csName) && GetLastError() != ERROR_FILE_NOT_FOUND) {
        log.Failure("%s%s cannot be replaced, error = %lu", csTargetFolder.GetString(), csName.GetString(),
                    GetLastError());
        return FALSE;
    }
    if (!target.CopyInto(csBuilt, csName)) {
        log.Failure("%s%s cannot be written, error = %lu", csTargetFolder.GetString(), csName.GetString(),
                    GetLastError());
        return FALSE;
    }
    log.Line("the package is %s%s", csTargetFolder.GetString(), csName.GetString());
    return TRUE;
}

} // namespace

BOOL SelfExtractCreateMode(SETUP_PARMS* pSetupParms, ISelfExtractArchive* pArchive)
{
    LOG_SCOPE("CInstall::SelfExtractCreateMode : szSetupSrcDir = %s", pSetupParms->szSetupSrcDir);
    SETUP_PARMS& sp = *pSetupParms;
    CFileUtils fu;
    const CString csProgram = GetModulePath();
    const CString csFolder(sp.szSetupSrcDir);
    const CString csOutput = csFolder + SELF_EXTRACT_OUTPUT_FOLDER + FileNameOf(csProgram);

    fu.DeleteAFile(csOutput, 0);
    fu.CreateParentFolder(csOutput.GetString());

    CStringList cslFiles;
    GetFileList(cslFiles, csFolder + "*.*", TRUE, FALSE, TRUE);
    for (POSITION pos = cslFiles.GetHeadPosition(); pos != nullptr;) {
        const CString& csFile = cslFiles.GetNext(pos);
        if (!pArchive->AddFile(csFile.GetString(), csFolder.GetString()))
            _log.Failure("not added: %s", csFile.GetString());
    }
    DWORD dwResult = 0;
    BOOL bRetVal = pArchive->Create(csProgram.GetString(), csOutput.GetString(), &dwResult);
    // Built in the copy's own folder, the package goes beside the program the user started: the
    // copy's folder goes when the run ends.
    if (bRetVal && !sp.csStartedFromFolder.IsEmpty())
        bRetVal = HandOverPackage(_log, csOutput, sp.csStartedFromFolder + SELF_EXTRACT_OUTPUT_FOLDER);
    if (bRetVal) {
        sp.nRetVal = RETVAL_SUCCESS;
    } else {
        _log.Failure("the package %s was not written, result = %lu", csOutput.GetString(), dwResult);
        sp.nRetVal |= RETVAL_FAILURE;
    }
    _log.Exit("CInstall::SelfExtractCreateMode : bRetVal = %d", bRetVal);
    return bRetVal;
}

BOOL SelfExtractExtractMode(SETUP_PARMS* pSetupParms, ISelfExtractArchive* pArchive, const MUP_EXTRACT_ACCESS* pMUP)
{
    LOG_SCOPE("CInstall::SelfExtractExtractMode : dwSFXTrailerDistance = %lu", pSetupParms->dwSFXTrailerDistance);
    SETUP_PARMS& sp = *pSetupParms;
    CFileUtils fu;
    const CString csExtractFolder = GetSelfExtractFolder();
    fu.DeleteFolder(csExtractFolder, 0);
    // What an earlier package left there would mix with this one's files.
    if (fu.IsFolderExist(csExtractFolder)) {
        _log.Failure("the extraction folder %s could not be emptied", csExtractFolder.GetString());
        _log.Exit("CInstall::SelfExtractExtractMode : bRetVal = 0");
        return FALSE;
    }
    fu.CreateParentFolder((csExtractFolder + "\\").GetString());

    DWORD dwResult = 0;
    if (!pArchive->Extract(csExtractFolder.GetString(), sp.dwSFXTrailerDistance, &dwResult)) {
        _log.Failure("extraction into %s failed, result = %lu", csExtractFolder.GetString(), dwResult);
        sp.nRetVal |= RETVAL_FAILURE;
        if ((sp.dwSetupConfig & MUP_EXTRACT) && pMUP != nullptr)
            pMUP->pfnStartLog(&sp);
        _log.Exit("CInstall::SelfExtractExtractMode : bRetVal = 0");
        return FALSE;
    }
    if (sp.dwSetupConfig & EXTRACT_ONLY) {
        ExtractOnly(sp, csExtractFolder);
    } else if (sp.dwSetupConfig & MUP_EXTRACT) {
        ExtractForUpdateFramework(sp, csExtractFolder, pMUP);
    } else {
        // The inner installer is looked for here.
        sp.csExtractDriversPath = csExtractFolder;
    }
    // The extraction folder is the run's setup folder from here on.
    CString csSetupSrcDir = csExtractFolder + "\\";
    if (csSetupSrcDir.GetLength() < static_cast<int>(sizeof(sp.szSetupSrcDir)))
        lstrcpynA(sp.szSetupSrcDir, csSetupSrcDir.GetString(), sizeof(sp.szSetupSrcDir));
    {
        // The package names itself only in its own INI files, which are closed again here.
        CINIFile iniFile(csSetupSrcDir);
        iniFile.GetFriendlyName(csSetupSrcDir.GetString(), &sp);
        iniFile.GetYORName(csSetupSrcDir.GetString(), &sp);
    }
    _log.Exit("CInstall::SelfExtractExtractMode : bRetVal = 1");
    return TRUE;
}
