// The custom preprocessing of a setup INI file: the joined and rewritten copy the pipeline applies
// instead of the file, the after-install bit-field edits, and the keep-on-uninstall answers.
#include "setupfile/custom/CINICustomFile.h"

#include "device/inf/CInf.h"
#include "foundation/core/SystemClock.h"
#include "foundation/files/CFileUtils.h"
#include "foundation/files/FileOperationCodes.h"
#include "foundation/files/HeldFileWrites.h"
#include "foundation/files/RunWorkFolder.h"
#include "foundation/files/TrackedTempFolders.h"
#include "foundation/log/LogScope.h"

#include <stdio.h>

#include <string>

namespace {

// The working file beside the copy in the private folder.
#define CUSTOM_WORK_FILE "~CustomINI.work"

// The cleaned text of a line: cut at its first ";" outside double quotes, without line ends and
// tabs, trimmed.
CString CleanLine(const std::string& line)
{
    CString csText;
    BOOL bQuoted = FALSE;
    for (char ch : line) {
        // A doubled quote "" flips the state twice, so it leaves the quoting as it was.
        if (ch == '"')
            bQuoted = !bQuoted;
        if (ch == ';' && !bQuoted)
            break;
        // Tabs are dropped even inside quotes. The line HKR,,A,1,"x;y" ; note comes out as
        // HKR,,A,1,"x;y": the first semicolon is quoted and stays, the second ends the text, and
        // the trim takes the space before it.
        if (ch != '\r' && ch != '\n' && ch != '\t')
            csText += ch;
    }
    csText.Trim(' ');
    return csText;
}

// The prefix of the private folder of the rewritten copy, and of the one of a bit-field edit file.
#define CUSTOM_FOLDER_PREFIX "CustomINI"
#define CUSTOM_BIT_EDIT_FOLDER_PREFIX "BM"

// Appends to text without clearing it, so the caller passes an empty string. Binary mode keeps the
// line ends as they are for the caller to split. After a read error the result is FALSE, though
// text may already hold part of the file.
BOOL ReadWholeFile(LPCSTR pszPath, std::string& text)
{
    FILE* pFile = fopen(pszPath, "rb");
    if (pFile == NULL)
        return FALSE;
    char buffer[4096];
    size_t nRead;
    while ((nRead = fread(buffer, 1, sizeof buffer, pFile)) > 0)
        text.append(buffer, nRead);
    // fread gives 0 both at the end of the file and on an error; ferror tells them apart and has
    // to be asked before the stream is closed.
    BOOL bRetVal = ferror(pFile) == 0;
    fclose(pFile);
    return bRetVal;
}

} // namespace

CINICustomFile::CINICustomFile()
{
    m_szINIFileName[0] = '\0';
}

CINICustomFile::~CINICustomFile()
{
    m_kslDisableOnUninstall.RemoveAll();
}

// TRUE means that pszINIFileName, a buffer of at least MAX_PATH characters, now holds the path of
// the rewritten copy. FALSE leaves the name as it was, and covers a file that needs no rewriting
// as well as a failure. pbBitMapped may be NULL; it is set to TRUE but not cleared here, so the
// caller initializes it.
BOOL CINICustomFile::SetupInstallINIFile(LPSTR pszINIFileName, HDEVINFO hDevInfo, PSP_DEVINFO_DATA pDevInfoData,
                                         BOOL* pbBitMapped, LPCSTR pszInstallSection)
{
    LOG_SCOPE("CINICustomFile::SetupInstallINIFile : pszINIFileName = %s", pszINIFileName != NULL ? pszINIFileName : "");
    m_kslDisableOnUninstall.RemoveAll();
    m_DevNode.Attach(hDevInfo, pDevInfoData);
    std::string source;
    CString csFolder;
    // The folder comes last in the condition, so a file that cannot be read leaves no empty folder
    // behind.
    if (pszINIFileName == NULL || !ReadWholeFile(pszINIFileName, source) ||
        !CreateFreshTrackedTempFolder(CUSTOM_FOLDER_PREFIX, csFolder)) {
        _log.Exit("CINICustomFile::SetupInstallINIFile : bRetVal = 0");
        return FALSE;
    }
    // Keeps the name of the source file, because the caller's buffer names the copy after a
    // success.
    lstrcpynA(m_szINIFileName, pszINIFileName, MAX_PATH);
    const char* pszName = strrchr(pszINIFileName, '\\');
    pszName = pszName != NULL ? pszName + 1 : pszINIFileName;
    CString csCopy = csFolder + "\\" + pszName;
    CString csWork = csFolder + "\\" CUSTOM_WORK_FILE;
    _log.Detail("szTempINIFileName = %s", csCopy.GetString());
    _log.Detail("szTempTempINIFileName = %s", csWork.GetString());

    // Whole lines, however long; continued lines are joined before they are looked at.
    std::string output;
    CString csPending;
    BOOL bChanged = FALSE;
    size_t nStart = 0;
    while (nStart < source.size()) {
        size_t nEnd = source.find('\n', nStart);
        std::string line = source.substr(nStart, nEnd == std::string::npos ? std::string::npos : nEnd - nStart);
        // The text "a\r\nb" gives "a" with nStart = 3, then "b" with nStart = 4, which is the size
        // and ends the loop. A last line without a line end is handled like the others.
        nStart = nEnd == std::string::npos ? source.size() : nEnd + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        CString csClean = CleanLine(line);
        if (csClean.IsEmpty()) {
            // Blank and comment-only lines are copied as written and leave csPending alone, so one
            // between the parts of a continued line lands ahead of the joined line.
            output += line + "\r\n";
            continue;
        }
        if (csClean[csClean.GetLength() - 1] == '\\') {
            csPending += csClean.Left(csClean.GetLength() - 1);
            continue;
        }
        csPending += csClean;
        CStringList cslOutput;
        // csPending goes in by reference and may come back edited. That is why it is what gets
        // written below when the call produced no replacement lines.
        DWORD dwResult = CheckForCustomBitMappedRegValue(csPending, &cslOutput);
        if ((dwResult & CUSTOM_LINE_CHANGED) != 0)
            bChanged = TRUE;
        if ((dwResult & CUSTOM_LINE_BIT_FIELD) != 0 && pbBitMapped != NULL)
            *pbBitMapped = TRUE;
        if (cslOutput.IsEmpty()) {
            output += std::string(csPending.GetString()) + "\r\n";
        } else {
            for (POSITION pos = cslOutput.GetHeadPosition(); pos != NULL;)
                output += std::string(cslOutput.GetNext(pos).GetString()) + "\r\n";
        }
        csPending.Empty();
    }
    // Joining lines and dropping comments do not count as a change: without a custom line the
    // package's own file stays in use.
    if (!bChanged) {
        HeldRemoveFolder(csFolder);
        _log.Exit("CINICustomFile::SetupInstallINIFile : bRetVal = 0");
        return FALSE;
    }
    CFileUtils fileUtils;
    BOOL bRetVal = FALSE;
    FILE* pWork = fopen(csWork, "wb");
    if (pWork == NULL) {
        _log.Failure("Cannot create %s", csWork.GetString());
    } else {
        BOOL bWritten = fwrite(output.data(), 1, output.size(), pWork) == output.size();
        // fclose stands first so that it runs even after a short write. Buffered data may be
        // flushed only here, so its result counts as well.
        bWritten = fclose(pWork) == 0 && bWritten;
        CInf inf;
        if (bWritten && inf.Initialize(csWork, TRUE) && pszInstallSection != NULL && !inf.IsEmptyINIFile(pszInstallSection)) {
            // The copy finds the package's files beside it.
            CString csSourceFolder = CString(pszINIFileName).Left(CString(pszINIFileName).ReverseFind('\\'));
            fileUtils.CopyFolder(csSourceFolder, csFolder, pszINIFileName);
        }
        inf.CloseInf();
        // The rewritten text takes the setup file's own name only after the folder copy above, and
        // the caller's buffer changes only once that copy exists.
        if (bWritten && fileUtils.CopyAFile(csWork, csCopy, 0) != 0) {
            lstrcpynA(pszINIFileName, csCopy, MAX_PATH);
            bRetVal = TRUE;
        } else {
            _log.Failure("The rewritten copy %s could not be made", csCopy.GetString());
        }
        fileUtils.DeleteAFile(csWork, 0);
    }
    _log.Exit("CINICustomFile::SetupInstallINIFile : bRetVal = %d", bRetVal);
    return bRetVal;
}

// Returns the CUSTOM_LINE bits, 0 for a line to be written as it is. Expansion comes first because
// the keep and add steps work on the lines in pOutput if there are any, and on csLine otherwise. A
// bit-field edit alone changes csLine in place and leaves pOutput empty.
DWORD CINICustomFile::CheckForCustomBitMappedRegValue(CString& csLine, CStringList* pOutput)
{
    CString csRoot, csFlags;
    if (!ReadRootAndFlags(csLine, csRoot, csFlags))
        return 0;
    DWORD dwCustom = GetCustomFlags(csFlags);
    DWORD dwRetVal = 0;
    if ((dwCustom & CUSTOM_EXPAND_SUBKEYS) != 0 && ExpandToSubKeys(csLine, pOutput))
        dwRetVal |= CUSTOM_LINE_CHANGED;
    if ((dwCustom & CUSTOM_BIT_FIELD) != 0 && EditBitField(csLine, TRUE)) {
        LOG_SCOPE("CINICustomFile::CheckForCustomBitMappedRegValue");
        _log.Detail("CheckForCustomBitMappedRegValue : pszINIData = %s", csLine.GetString());
        dwRetVal |= CUSTOM_LINE_CHANGED | CUSTOM_LINE_BIT_FIELD;
    }
    if ((dwCustom & CUSTOM_KEEP_ON_UNINSTALL) != 0) {
        // Expanded lines carry the bit as well: each is rewritten and kept.
        if (pOutput->IsEmpty()) {
            if (SetKeepOnUninstall(csLine)) {
                m_kslDisableOnUninstall.Add(csLine);
                // With the line in the list, the add-if-missing step below takes its list branch
                // and does not append the line a second time.
                pOutput->AddTail(csLine);
                dwRetVal |= CUSTOM_LINE_CHANGED;
            }
        } else {
            for (POSITION pos = pOutput->GetHeadPosition(); pos != NULL;) {
                // A reference, so that the entry in the list itself is rewritten and its new text
                // is the one recorded.
                CString& csOut = pOutput->GetNext(pos);
                if (SetKeepOnUninstall(csOut))
                    m_kslDisableOnUninstall.Add(csOut);
            }
            dwRetVal |= CUSTOM_LINE_CHANGED;
        }
    }
    if ((dwCustom & CUSTOM_ADD_IF_MISSING) != 0) {
        if (pOutput->IsEmpty()) {
            AddValueIfMissing(csLine);
            pOutput->AddTail(csLine);
        } else {
            for (POSITION pos = pOutput->GetHeadPosition(); pos != NULL;)
                AddValueIfMissing(pOutput->GetNext(pos));
        }
        dwRetVal |= CUSTOM_LINE_CHANGED;
    }
    return dwRetVal;
}

// Answers from the list that SetupInstallINIFile filled on this same object; that method empties
// the list at each start. Whole lines are compared without regard to case, line ends or outer
// blanks, so " HKR,,Foo,0,1\r\n" equals "hkr,,foo,0,1".
BOOL CINICustomFile::IsDisableOnUninstallRegValue(LPCSTR pszINIData)
{
    CString csLine = pszINIData != NULL ? pszINIData : "";
    CString csRoot;
    if (m_kslDisableOnUninstall.GetCount() == 0 || !GetCustomLineField(csLine, 1, csRoot, FALSE) || !IsCustomRoot(csRoot))
        return FALSE;
    LOG_SCOPE("CINICustomFile::IsDisableOnUninstallRegValue : pszINIData = %s", csLine.GetString());
    csLine.Remove('\r');
    csLine.Remove('\n');
    csLine.Trim();
    BOOL bRetVal = FALSE;
    KPOSITION pos = m_kslDisableOnUninstall.GetHeadPosition();
    while (pos != NULL && !bRetVal) {
        CString csListed = m_kslDisableOnUninstall.GetNext(pos);
        csListed.Remove('\r');
        csListed.Remove('\n');
        csListed.Trim();
        bRetVal = csListed.CompareNoCase(csLine) == 0;
    }
    _log.Exit("CINICustomFile::IsDisableOnUninstallRegValue : bRetVal = %d", bRetVal);
    return bRetVal;
}

// TRUE when at least one bit-field line was installed. FALSE does not tell a failure from a file
// without such lines, and a line that fails does not stop the later ones.
BOOL CINICustomFile::ApplyBitMappedRegLines(LPCSTR pszINIFileName, LPCSTR pszInstallSection, HKEY hDriverKey)
{
    LOG_SCOPE("CINICustomFile::ApplyBitMappedRegLines : pszINIFileName = %s", pszINIFileName != NULL ? pszINIFileName : "");
    KStringList kslLines;
    {
        // The block ends the life of inf before the edits begin; only the texts copied into
        // kslLines are used afterwards.
        CInf inf;
        if (pszINIFileName == NULL || !inf.Initialize(pszINIFileName, TRUE) ||
            !inf.GetAddRegLineTexts(pszInstallSection, &kslLines)) {
            _log.Exit("CINICustomFile::ApplyBitMappedRegLines : bRetVal = 0");
            return FALSE;
        }
    }
    lstrcpynA(m_szINIFileName, pszINIFileName, MAX_PATH);
    BOOL bRetVal = FALSE;
    // The engine reads the edit file by name: it lies in a folder only this run can create names in.
    CRunWorkFolder work(CUSTOM_BIT_EDIT_FOLDER_PREFIX);
    if (!work.IsReady()) {
        _log.Failure("No work folder for %s", CUSTOM_BIT_EDIT_INI);
        _log.Exit("CINICustomFile::ApplyBitMappedRegLines : bRetVal = 0");
        return FALSE;
    }
    const CString csEditFile = work.PathOf(CUSTOM_BIT_EDIT_INI);
    KPOSITION pos = kslLines.GetHeadPosition();
    while (pos != NULL) {
        CString csLine = kslLines.GetNext(pos);
        CString csRoot, csFlags;
        if (!ReadRootAndFlags(csLine, csRoot, csFlags) || (GetCustomFlags(csFlags) & CUSTOM_BIT_FIELD) == 0 ||
            !EditBitField(csLine, FALSE))
            continue;
        // Each line gets an edit file of its own under the same name, in which the TASKS section
        // leads to that single line.
        CString csText = "[Version]\r\nSignature = $CHICAGO$\r\n[TASKS]\r\nAddReg = BitMapRegEdit\r\n[BitMapRegEdit]\r\n";
        csText += csLine + "\r\n";
        if (!work.WriteFile(CUSTOM_BIT_EDIT_INI, csText))
            continue;
        ClockSleep(CUSTOM_BIT_EDIT_PAUSE_MS);
        CInf edit;
        if (edit.Initialize(csEditFile, FALSE) && edit.InstallRegistryAndFiles("TASKS", hDriverKey, 0) != 0)
            bRetVal = TRUE;
        // Closed before the next round writes a file of the same name.
        edit.CloseInf();
        ClockSleep(CUSTOM_BIT_EDIT_PAUSE_MS);
    }
    _log.Exit("CINICustomFile::ApplyBitMappedRegLines : bRetVal = %d", bRetVal);
    return bRetVal;
}
