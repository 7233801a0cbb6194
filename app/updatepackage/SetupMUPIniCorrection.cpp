// The INI correction of an extracted driver folder: an application line that reaches out of the
// folder ("..\Apps\Setup.exe") is made to name the copy of the application folder below it. The
// file is rewritten whole lines at a time, in memory, and put in place through a work file of its
// own that nobody else can have made.
#include "app/updatepackage/SetupMUP.h"

#include "foundation/core/OwnedHandles.h"
#include "foundation/files/HeldFileWrites.h"
#include "foundation/log/LogScope.h"

#include <mbstring.h>

#include <string>

namespace {

// An INI file larger than this is no setup INI file; it is left as it is.
constexpr LONGLONG MUP_INI_MAX_BYTES = 16 * 1024 * 1024;
// Attempts at a work-file name nobody has taken.
constexpr int MUP_WORK_FILE_TRIES = 100;

BOOL ReadWholeFile(const CString& csPath, std::string& content)
{
    CKernelHandle file(CreateFileA(csPath.GetString(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, NULL));
    if (!file.IsValid())
        return FALSE;
    LARGE_INTEGER size = {};
    if (!GetFileSizeEx(file.Get(), &size) || size.QuadPart > MUP_INI_MAX_BYTES)
        return FALSE;
    content.resize(static_cast<size_t>(size.QuadPart));
    DWORD dwRead = 0;
    if (!content.empty() &&
        (!ReadFile(file.Get(), &content[0], static_cast<DWORD>(content.size()), &dwRead, NULL) || dwRead != content.size()))
        return FALSE;
    return TRUE;
}

// Writes the content to a fresh file beside the target (created only when no file of that name
// exists) and moves it over the target. The work file is gone afterwards either way.
BOOL ReplaceFileContent(const CString& csPath, const std::string& content)
{
    static LONG s_nCounter = 0;
    for (int nTry = 0; nTry < MUP_WORK_FILE_TRIES; ++nTry) {
        CString csWork;
        csWork.Format("%s.%lu-%lu-%ld.tmp", csPath.GetString(), GetCurrentProcessId(), GetTickCount(),
                      InterlockedIncrement(&s_nCounter));
        CKernelHandle work(HeldCreateFile(csWork.GetString(), GENERIC_WRITE, 0, CREATE_NEW));
        if (!work.IsValid()) {
            if (GetLastError() == ERROR_FILE_EXISTS)
                continue;
            return FALSE;
        }
        DWORD dwWritten = 0;
        const BOOL bWritten =
            content.empty() ||
            (WriteFile(work.Get(), content.data(), static_cast<DWORD>(content.size()), &dwWritten, NULL) &&
             dwWritten == content.size());
        work.Reset();
        if (bWritten && HeldMoveFile(csWork.GetString(), csPath.GetString(), TRUE))
            return TRUE;
        const DWORD dwError = GetLastError();
        HeldDeleteFile(csWork.GetString());
        SetLastError(dwError);
        return FALSE;
    }
    return FALSE;
}

} // namespace

BOOL CSetupMUP::IsSameLineValue(const CString& csFirst, const CString& csSecond)
{
    CString csA = csFirst;
    CString csB = csSecond;
    for (CString* pText : {&csA, &csB}) {
        for (char ch : {'"', ' ', '\t', '\n', '\r'})
            pText->Remove(ch);
        pText->Trim();
    }
    return _mbsicmp(reinterpret_cast<const unsigned char*>(csA.GetString()),
                    reinterpret_cast<const unsigned char*>(csB.GetString())) == 0;
}

CString CSetupMUP::CorrectINILine(const CString& csLine, const INSTALL_APP_INFO& entry)
{
    const int nEquals = csLine.Find('=');
    const CString csValue = nEquals >= 0 ? csLine.Mid(nEquals + 1) : csLine;
    const int nComma = csValue.Find(',');
    if (nComma < 0 || !IsSameLineValue(entry.csText[INSTALL_APP_INFO_LINE_TEXT], csValue))
        return csLine;
    CString csNewCommand = csValue.Left(nComma);
    csNewCommand.Remove('"');
    for (int nUp = csNewCommand.Find("..\\"); nUp >= 0; nUp = csNewCommand.Find("..\\"))
        csNewCommand = csNewCommand.Mid(nUp + 3);
    csNewCommand.Trim();
    const CString& csCommand = entry.csText[INSTALL_APP_INFO_COMMAND];
    CString csCorrected = csLine;
    if (!csCommand.IsEmpty())
        csCorrected.Replace(csCommand.GetString(), csNewCommand.GetString());
    return csCorrected;
}

BOOL CSetupMUP::CorrectINIFile(const INSTALL_APP_INFO* pEntry)
{
    if (pEntry == nullptr)
        return FALSE;
    const CString& csIni = pEntry->csText[INSTALL_APP_INFO_INI_PATH];
    LOG_SCOPE("CSetupMUP::CorrectINIFile : csIni = %s", csIni.GetString());
    std::string content;
    if (!ReadWholeFile(csIni, content)) {
        _log.Failure("CSetupMUP::CorrectINIFile : cannot read %s, error = %lu", csIni.GetString(), GetLastError());
        return FALSE;
    }
    if (content.empty()) {
        _log.Exit("CSetupMUP::CorrectINIFile : bRetVal = 0 (no line)");
        return FALSE;
    }
    // Whole lines, however long; each written back with CR LF, the last one only when it had an end.
    std::string corrected;
    size_t nStart = 0;
    while (nStart < content.size()) {
        size_t nEnd = content.find('\n', nStart);
        const bool bEnded = nEnd != std::string::npos;
        if (!bEnded)
            nEnd = content.size();
        std::string line = content.substr(nStart, nEnd - nStart);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        corrected += CorrectINILine(CString(line.c_str()), *pEntry).GetString();
        if (bEnded)
            corrected += "\r\n";
        nStart = nEnd + 1;
    }
    if (!ReplaceFileContent(csIni, corrected)) {
        _log.Failure("CSetupMUP::CorrectINIFile : cannot rewrite %s, error = %lu", csIni.GetString(), GetLastError());
        return FALSE;
    }
    _log.Exit("CSetupMUP::CorrectINIFile : bRetVal = 1");
    return TRUE;
}
