// CInf: the files an INF copies and deletes, as copy-file records with their source and
// destination paths, for an install section, a file-list section, a device's section family and
// the decoration fall-back.
#include "device/inf/CInf.h"

#include "device/CDynamicApi.h"
#include "device/inf/InfText.h"
#include "foundation/core/Conversions.h"
#include "foundation/log/LogScope.h"

#include <string.h>

#include <string>

using inftext::Upper;

// Asks for the target folder of the file section first and of "DefaultDestDir" only when that
// fails, then joins folder and name with a backslash. ksOut is written on success alone, so a
// caller's earlier text survives a FALSE.
BOOL CInf::GetDestinationPath(LPCSTR pszFileSection, LPCSTR pszFileName, KString& ksOut)
{
    if (!IsOpen()) {
        return FALSE;
    }
    char szFolder[INF_PATH_BUFFER];
    DWORD dwRequired = 0;
    CDynamicApi* pApi = GetDynamicApi();
    if (!pApi->KSetupGetTargetPath(m_hInf, NULL, pszFileSection, szFolder, INF_PATH_BUFFER, &dwRequired) &&
        !pApi->KSetupGetTargetPath(m_hInf, NULL, "DefaultDestDir", szFolder, INF_PATH_BUFFER, &dwRequired)) {
        return FALSE;
    }
    ksOut.Assign((std::string(szFolder) + "\\" + pszFileName).c_str());
    return TRUE;
}

// Builds the path from the INF's own folder, the relative folder SetupAPI reports for the file,
// and the name. With the INF in C:\drv and relative folder x64, a.sys becomes C:\drv\x64\a.sys.
BOOL CInf::GetSourceFilePath(LPCSTR pszFileName, KString& ksOut)
{
    if (!IsOpen()) {
        return FALSE;
    }
    char szRelative[INF_PATH_BUFFER];
    UINT uSourceId = 0;
    DWORD dwRequired = 0;
    if (!GetDynamicApi()->KSetupGetSourceFileLocation(m_hInf, NULL, pszFileName, &uSourceId, szRelative,
                                                      INF_PATH_BUFFER, &dwRequired)) {
        return FALSE;
    }
    std::string path = std::string(m_ksINFFolder.GetText()) + "\\";
    // A file lying beside the INF has an empty relative folder; adding it regardless would double
    // the backslash.
    if (szRelative[0] != '\0') {
        path += std::string(szRelative) + "\\";
    }
    ksOut.Assign((path + pszFileName).c_str());
    return TRUE;
}

DWORD CInf::ConvertDestFlagToNum(LPCSTR pszText)
{
    LOG_SCOPE("CInf::ConvertDestFlagToNum : %s", pszText);
    DWORD dwValue = ConvertStrToNum(pszText);
    _log.Exit("CInf::ConvertDestFlagToNum : %lu", static_cast<unsigned long>(dwValue));
    return dwValue;
}

// Fills one record from a file-list line: field 1 is the destination name, field 2 the source
// name, field 4 the flags; field 3 is not read. On FALSE the record may be partly filled, so
// callers add it to their list only after TRUE.
BOOL CInf::ReadCopyFileLine(INFCONTEXT& context, LPCSTR pszFileSection, DWORD dwOperation,
                            BOOL bKeepUnlocated, KCopyFile& file)
{
    char szDestName[INF_FIELD_SIZE];
    char szSourceName[INF_FIELD_SIZE];
    if (!ReadField(context, 1, szDestName)) {
        return FALSE;
    }
    // A line with one name uses it for both ends of the copy, so the source name falls back to the
    // destination name.
    if (!ReadField(context, 2, szSourceName) || szSourceName[0] == '\0') {
        strcpy(szSourceName, szDestName);
    }
    // A source that cannot be located drops the line unless the caller asked to keep such files; a
    // kept record carries an empty source path as the sign of it.
    if (!GetSourceFilePath(szSourceName, file.ksSourcePath)) {
        if (!bKeepUnlocated) {
            return FALSE;
        }
        file.ksSourcePath.Assign("");
    }
    if (!GetDestinationPath(pszFileSection, szDestName, file.ksDestPath)) {
        return FALSE;
    }
    file.ksSourceName.Assign(szSourceName);
    // The extension is looked for in upper case, so "driver.Cat" is a catalog too. ".INF" is
    // tested first and wins in a name that holds both texts.
    std::string upper = Upper(szSourceName);
    file.dwKind = upper.find(".INF") != std::string::npos   ? INF_FILE_KIND_INF
                  : upper.find(".CAT") != std::string::npos ? INF_FILE_KIND_CATALOG
                                                            : INF_FILE_KIND_OTHER;
    char szFlags[INF_FIELD_SIZE];
    // A missing or empty flags field means no flags, not a refused line.
    file.dwCopyFlags = ReadField(context, 4, szFlags) && szFlags[0] != '\0' ? ConvertDestFlagToNum(szFlags) : 0;
    file.dwOperation = dwOperation;
    file.ksOEMName.Assign("");
    return TRUE;
}

// Walks two levels: the directives of the install section, then the lines of each file section
// they name. Records are appended, and the returned count is that of the whole list, including
// what it held before the call.
DWORD CInf::GetCopyFilesFromSection(LPCSTR pszInstallSection, KCopyFileList* pList, BOOL bDelFiles)
{
    CInfListNote note("CInf::GetCopyFilesFromSection");
    ForEachLine(pszInstallSection, [&](INFCONTEXT& directive) {
        DWORD dwOperation = INF_FILE_OPERATION_COPY;
        // Delete directives are passed over unless bDelFiles is set; when it is, their files land
        // in the same list, told apart only by dwOperation.
        if (!FieldEquals(directive, 0, "CopyFiles")) {
            if (!bDelFiles || !FieldEquals(directive, 0, "DelFiles")) {
                return false;
            }
            dwOperation = INF_FILE_OPERATION_DELETE;
        }
        char szFileSection[INF_FIELD_SIZE];
        // Field 0 is the directive's key, so names start at 1: "CopyFiles = A.Files, B.Files"
        // walks A.Files, then B.Files, and ends at field 3, which is absent.
        for (DWORD n = 1; ReadField(directive, n, szFileSection); ++n) {
            // The single-file form ("@name") names no section: it has no lines to walk.
            ForEachLine(szFileSection, [&](INFCONTEXT& line) {
                KCopyFile file;
                if (ReadCopyFileLine(line, szFileSection, dwOperation, FALSE, file)) {
                    note.Add(pList, file);
                }
                return false;
            });
        }
        return false;
    });
    return pList->GetCount();
}

DWORD CInf::GetCopyFilesInfo(LPCSTR pszInstallSection, BOOL bDelFiles, KCopyFileList* pList)
{
    if (IsOpen()) {
        GetCopyFilesFromSection(pszInstallSection, pList, bDelFiles);
    }
    return pList->GetCount();
}

// Reads a file section directly, with no directive above it. Unlike GetCopyFilesFromSection it
// keeps files whose source cannot be located, so callers must expect an empty ksSourcePath; each
// record is a copy.
DWORD CInf::GetCopyFilesFromFileSection(LPCSTR pszFileSection, KCopyFileList* pList)
{
    CInfListNote note("CInf::GetCopyFilesFromFileSection");
    ForEachLine(pszFileSection, [&](INFCONTEXT& line) {
        KCopyFile file;
        if (ReadCopyFileLine(line, pszFileSection, INF_FILE_OPERATION_COPY, TRUE, file)) {
            note.Add(pList, file);
        }
        return false;
    });
    return pList->GetCount();
}

// Reads the whole section family of one device: section "Dev" with decoration ".NTamd64" gives
// Dev.NTamd64, Dev.NTamd64.Services, Dev.NTamd64.HW and Dev.NTamd64.CoInstallers.
void CInf::ReadDeviceCopyFiles(LPCSTR pszInstallSection, LPCSTR pszDecoration, KCopyFileList* pList)
{
    for (LPCSTR pszPart : INF_SECTION_FAMILY) {
        GetCopyFilesFromSection((std::string(pszInstallSection) + pszDecoration + pszPart).c_str(), pList, FALSE);
    }
}

DWORD CInf::GetCopyFilesInfo1(LPCSTR pszDecoration, LPCSTR pszDeviceID, KCopyFileList* pList)
{
    ForEachModelLine(pszDeviceID, [&](LPCSTR pszInstallSection) {
        ReadDeviceCopyFiles(pszInstallSection, pszDecoration, pList);
        // One model line is enough for a given device, so the walk ends here; the overload without
        // a device ID returns false to go on through the remaining lines.
        return true;
    });
    // Logging waits for a non-empty list, so a decoration attempt that leaves the list empty
    // writes nothing from here.
    if (pList->GetCount() != 0) {
        LOG_SCOPE("CInf::GetCopyFilesInfo1");
        _log.Detail("pszDeviceTag = %s", pszDecoration);
        _log.Detail("pszBusTypeAndDeviceID = %s", pszDeviceID);
        _log.Exit("CInf::GetCopyFilesInfo1 : pkCopyFilesInfoList->GetCount() = %lu",
                  static_cast<unsigned long>(pList->GetCount()));
    }
    return pList->GetCount();
}

DWORD CInf::GetCopyFilesInfo1(LPCSTR pszDecoration, KCopyFileList* pList)
{
    ForEachModelLine("ALL", [&](LPCSTR pszInstallSection) {
        ReadDeviceCopyFiles(pszInstallSection, pszDecoration, pList);
        return false;
    });
    if (pList->GetCount() != 0) {
        LOG_SCOPE("CInf::GetCopyFilesInfo1 : pszDeviceTag = %s", pszDecoration);
        _log.Exit("CInf::GetCopyFilesInfo1 : pkCopyFilesInfoList->GetCount() = %lu",
                  static_cast<unsigned long>(pList->GetCount()));
    }
    return pList->GetCount();
}

DWORD CInf::GetCopyFilesInfoAllDecorations(LPCSTR pszDeviceID, KCopyFileList* pList)
{
    ForEachDecorationAttempt([&](LPCSTR pszDecoration) {
        // The list may already hold records, so an attempt succeeds only by making it grow: from 3
        // to 3 is a miss and the next decoration is due, from 3 to 5 is a hit.
        DWORD dwBefore = pList->GetCount();
        return GetCopyFilesInfo1(pszDecoration, pszDeviceID, pList) > dwBefore;
    });
    return pList->GetCount();
}

DWORD CInf::GetCopyFilesInfoAllDecorations(KCopyFileList* pList)
{
    ForEachDecorationAttempt([&](LPCSTR pszDecoration) {
        DWORD dwBefore = pList->GetCount();
        return GetCopyFilesInfo1(pszDecoration, pList) > dwBefore;
    });
    return pList->GetCount();
}
