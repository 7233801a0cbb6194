// The setup INI files' "CABFILE" directive and the uninstall record of the files it extracted:
// which cabinets a file names, where their members go, and how an uninstall removes them again.
#include "setupfile/cabinets/CCabFile.h"

#include "device/inf/CInf.h"
#include "foundation/core/CAnsiToWide.h"
#include "foundation/core/Conversions.h"
#include "foundation/files/CFileUtils.h"
#include "foundation/files/FileOperationCodes.h"
#include "foundation/files/RemovalGuards.h"
#include "foundation/log/LogScope.h"

#include <stdio.h>

namespace {

// The INF reader with its line walk open to the cabinet lines' reading.
class CCabSectionReader : public CInf {
public:
    using CInf::FieldEquals;
    using CInf::ForEachLine;
    using CInf::ReadField;
};

// A destination or cabinet named relative to the INI file's folder must stay below it.
BOOL JoinBelowFolder(LPCSTR pszFolder, LPCSTR pszRelative, CString& csPath)
{
    // The joined text, not the canonical form, goes back to the caller; csPath stays untouched
    // when the check fails.
    CString csJoined = CString(pszFolder) + "\\" + pszRelative;
    CString csFullPath, csFullFolder;
    // Both paths are made canonical first, because a plain prefix test would accept "..": with the
    // folder C:\Drv, "..\a.cab" becomes C:\a.cab and is refused.
    if (!GetCanonicalPath(csJoined, csFullPath) || !GetCanonicalPath(pszFolder, csFullFolder) ||
        !IsPathBelow(csFullPath, csFullFolder))
        return FALSE;
    csPath = csJoined;
    return TRUE;
}

// One line of the uninstall record; a path with a character the INF syntax reads as a separator
// is written in double quotes, so that the record names exactly that path.
std::wstring UninstallRecordLine(const CString& csPath)
{
    std::wstring wsLine = L"CABFILE.UNINSTALL = ";
    CAnsiToWide wsPath(csPath);
    // In INF syntax a comma starts the next field and a semicolon starts a comment, so an unquoted
    // "C:\a,b.dll" would be read back as "C:\a".
    BOOL bQuote = csPath.FindOneOf(",;") >= 0;
    if (bQuote)
        wsLine += L'"';
    wsLine += wsPath.Get();
    if (bQuote)
        wsLine += L'"';
    wsLine += L'\n';
    return wsLine;
}

} // namespace

BOOL CCabFile::InstallIniDefinedCabs(LPCSTR pszINIFileName, LPCSTR pszInstallSection, LPCSTR pszFolder,
                                     DWORD dwUnused)
{
    LOG_SCOPE("CCabFile::InstallIniDefinedCabs : pszINIFileName = %s, pszInstallSection = %s",
              pszINIFileName != NULL ? pszINIFileName : "", pszInstallSection != NULL ? pszInstallSection : "");
    BOOL bRetVal = FALSE;
    CCabSectionReader inf;
    if (pszINIFileName != NULL && inf.Initialize(pszINIFileName, TRUE)) {
        BOOL bOwnSection = FALSE;
        // bOwnSection is overwritten for each line visited, so the callback has to return true at
        // the first match to end the walk with that result.
        inf.ForEachLine(CABFILE_SECTION, [&](INFCONTEXT& line) {
            bOwnSection = inf.FieldEquals(line, 0, CABFILE_SECTION);
            return bOwnSection == TRUE;
        });
        // A CABFILE section of the file's own takes precedence; the install section is then not
        // consulted at all.
        if (bOwnSection) {
            bRetVal = InstallIniCabSection(pszINIFileName, CABFILE_SECTION, pszFolder, dwUnused);
        } else if (pszInstallSection != NULL) {
            // The names are collected first and installed after the walk. "CABFILE = A, B" puts A
            // and then B in the list, and the sections are handled in that order.
            CStringList cslSections;
            inf.ForEachLine(pszInstallSection, [&](INFCONTEXT& line) {
                if (!inf.FieldEquals(line, 0, CABFILE_SECTION))
                    return false;
                char szSection[INF_FIELD_SIZE];
                // Field 0 is the key left of the equals sign, so values start at 1; the first
                // field that cannot be read ends the list.
                for (DWORD n = 1; inf.ReadField(line, n, szSection); ++n)
                    cslSections.AddTail(CString(szSection));
                return true;
            });
            POSITION pos = cslSections.GetHeadPosition();
            while (pos != NULL) {
                // One section that extracts something makes the result TRUE; a failed section does
                // not keep the later ones from being tried.
                if (InstallIniCabSection(pszINIFileName, cslSections.GetNext(pos), pszFolder, dwUnused))
                    bRetVal = TRUE;
            }
        }
    }
    _log.Exit("CCabFile::InstallIniDefinedCabs : bRetVal = %d", bRetVal);
    return bRetVal;
}

BOOL CCabFile::InstallIniCabSection(LPCSTR pszINIFileName, LPCSTR pszCabSection, LPCSTR pszFolder, DWORD)
{
    LOG_SCOPE("CCabFile::InstallIniCabSection : pszINIFileName = %s, pszCabSection = %s",
              pszINIFileName != NULL ? pszINIFileName : "", pszCabSection != NULL ? pszCabSection : "");
    BOOL bRetVal = FALSE;
    CCabSectionReader inf;
    // A NULL folder becomes empty text, which also keeps NULL out of the %s arguments of the
    // messages below.
    LPCSTR pszBase = pszFolder != NULL ? pszFolder : "";
    if (pszINIFileName != NULL && pszCabSection != NULL && inf.Initialize(pszINIFileName, TRUE)) {
        inf.ForEachLine(pszCabSection, [&](INFCONTEXT& line) {
            if (!inf.FieldEquals(line, 0, CABFILE_SECTION))
                return false;
            // The fields are cabinet, target and flags. The target is a section name when the file
            // list flag is set and a destination folder otherwise.
            char szCabinet[INF_FIELD_SIZE], szTarget[INF_FIELD_SIZE], szFlags[INF_FIELD_SIZE];
            if (!inf.ReadField(line, 1, szCabinet))
                return true;
            if (!inf.ReadField(line, 2, szTarget))
                return false;
            // A line without a third field gets flags 0 and is therefore handled as a folder
            // extraction.
            DWORD dwFlags = inf.ReadField(line, 3, szFlags) ? ConvertStrToNum(szFlags) : 0;
            CString csCabinet;
            if (!JoinBelowFolder(pszBase, szCabinet, csCabinet)) {
                _log.Failure("Refused cabinet %s: it is not below %s", szCabinet, pszBase);
                return false;
            }
            BOOL bExtracted = FALSE;
            if ((dwFlags & CABFILE_FLAG_FILE_LIST) != 0) {
                KCopyFileList list;
                // The list comes from a reader of its own, so the walk that inf is in the middle
                // of is not disturbed.
                CInf listReader;
                if (listReader.Initialize(pszINIFileName, TRUE))
                    listReader.GetCopyFilesFromFileSection(szTarget, &list);
                // The list is also empty when the second opening of the INI file failed. The line
                // is passed over then, since the call with NULL below is the form used without a
                // list.
                if (list.GetCount() == 0)
                    return false;
                bExtracted = ExtractCabFile(csCabinet, szTarget, &list);
            } else {
                CString csTarget;
                // A target containing ":\", such as "C:\Tools", is taken as written; "Tools" is
                // placed below the base folder instead.
                if (strstr(szTarget, ":\\") != NULL) {
                    csTarget = szTarget;
                } else if (!JoinBelowFolder(pszBase, szTarget, csTarget)) {
                    _log.Failure("Refused destination %s: it is not below %s", szTarget, pszBase);
                    return false;
                }
                // The closing backslash marks the whole text as a folder, so that its last part is
                // not taken for a file name. The empty test has to come first, as the index would
                // otherwise be -1.
                if (csTarget.IsEmpty() || csTarget[csTarget.GetLength() - 1] != '\\')
                    csTarget += "\\";
                CFileUtils fileUtils;
                fileUtils.CreateParentFolder(csTarget);
                bExtracted = ExtractCabFile(csCabinet, csTarget, NULL);
            }
            if (bExtracted)
                bRetVal = TRUE;
            return false;
        });
    }
    _log.Exit("CCabFile::InstallIniCabSection : bRetVal = %d", bRetVal);
    return bRetVal;
}

void CCabFile::SetupUninstallIniDefinedCabs(LPCSTR pszUninstallINIFile)
{
    LOG_SCOPE("CCabFile::SetupUninstallIniDefinedCabs : pszUninstallINIFile = %s",
              pszUninstallINIFile != NULL ? pszUninstallINIFile : "");
    // Leaving here keeps an install without extracted files from adding an empty section to the
    // uninstall file.
    if (m_cslExtractedFiles.IsEmpty())
        return;
    CAnsiToWide wsFile(pszUninstallINIFile);
    // A UTF-16 stream takes wide writes only: a narrow write reports success and writes nothing.
    FILE* pFile = pszUninstallINIFile != NULL ? _wfopen(wsFile, L"a, ccs=UNICODE") : NULL;
    if (pFile == NULL) {
        _log.Failure("Cannot open %s for appending, errno = %d", pszUninstallINIFile != NULL ? pszUninstallINIFile : "",
                     errno);
    } else {
        // The leading line break keeps the header on a line of its own even when the existing file
        // does not end with one.
        BOOL bWritten = fputws(L"\n[" CABFILE_UNINSTALL_SECTION_W L"]\n", pFile) >= 0;
        POSITION pos = m_cslExtractedFiles.GetHeadPosition();
        // The write stands left of the && so that the remaining paths are still written after one
        // has failed.
        while (pos != NULL)
            bWritten = fputws(UninstallRecordLine(m_cslExtractedFiles.GetNext(pos)).c_str(), pFile) >= 0 && bWritten;
        // fclose comes first in the condition because the stream must be closed in either case,
        // and because buffered text may reach the disk, and fail, only at this point.
        if (fclose(pFile) != 0 || !bWritten)
            _log.Failure("Writing the record to %s failed", pszUninstallINIFile);
    }
    // An earlier deletion of a file in use at one of these paths may still wait for the restart:
    // it would take this install's file.
    CFileUtils fileUtils;
    // This runs even when the record could not be written, and it needs the list before it is
    // emptied.
    fileUtils.ResetDeleteOnRebootList(m_cslExtractedFiles);
    // Emptying the list keeps a second call from recording the same files again.
    m_cslExtractedFiles.RemoveAll();
}

BOOL CCabFile::UninstallIniDefinedCabs(LPCSTR pszINIFileName)
{
    LOG_SCOPE("CCabFile::UninstallIniDefinedCabs : pszINIFileName = %s", pszINIFileName != NULL ? pszINIFileName : "");
    // TRUE means that at least one file needs a restart to be removed, not that the uninstall
    // succeeded; a missing or unreadable INI file gives FALSE.
    BOOL bRetVal = FALSE;
    CCabSectionReader inf;
    if (pszINIFileName != NULL && inf.Initialize(pszINIFileName, TRUE)) {
        CFileUtils fileUtils;
        inf.ForEachLine(CABFILE_UNINSTALL_SECTION, [&](INFCONTEXT& line) {
            if (!inf.FieldEquals(line, 0, CABFILE_UNINSTALL_SECTION))
                return false;
            char szPath[INF_FIELD_SIZE];
            if (!inf.ReadField(line, 1, szPath))
                return true;
            // The result is a set of bits, so the restart bit is tested by itself. The walk
            // continues whatever the outcome of one deletion.
            if ((fileUtils.DeleteAFile(szPath, DELETE_UPPER_FOLDERS) & DELETE_FILE_REBOOT_REQUIRED) != 0)
                bRetVal = TRUE;
            return false;
        });
    }
    _log.Exit("CCabFile::UninstallIniDefinedCabs : bRetVal = %d", bRetVal);
    return bRetVal;
}
