// The [PACKAGE_VERSION] readers: one package number of one file, of the first file of the local
// folder that has it, or every number from 1 to 99 of every file.
#include "setupfile/engine/KINIFile.h"
#include "setupfile/engine/PackageVersionNumber.h"

#include "foundation/files/FileList.h"
#include "foundation/log/LogScope.h"
#include "foundation/system/SystemFolders.h"

#include <cstring>
#include <string>

namespace {

#define INI_SECTION_PACKAGE_VERSION "PACKAGE_VERSION"
#define PACKAGE_VERSION_KEY_FORMAT "PACKAGE_VERSION%d"
constexpr int PACKAGE_VERSION_LIST_LAST = 99;
// A part is read as at most nine digits, so no sum overflows.
constexpr LONGLONG VERSION_PART_MAX = 999999999;

// The leading decimal digits of a text (blanks before them allowed); anything else reads as 0.
LONGLONG PartNumber(const std::string& text)
{
    size_t i = text.find_first_not_of(" \t");
    LONGLONG llNumber = 0;
    for (; i != std::string::npos && i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        llNumber = llNumber >= VERSION_PART_MAX ? VERSION_PART_MAX : llNumber * 10 + (text[i] - '0');
    return llNumber > VERSION_PART_MAX ? VERSION_PART_MAX : llNumber;
}

// Each factor takes the part before the next dot, when there is one; the text after the last
// factor's dot is added as it stands. "1.2.3" with three factors gives a*f1 + b*f2 and no c.
LONGLONG VersionNumber(const std::string& version, const LONGLONG* pFactors, int nFactors)
{
    std::string rest = version;
    LONGLONG llNumber = 0;
    for (int i = 0; i < nFactors; ++i) {
        const size_t nDot = rest.find('.');
        if (nDot == std::string::npos)
            return llNumber;
        llNumber += PartNumber(rest.substr(0, nDot)) * pFactors[i];
        rest.erase(0, nDot + 1);
    }
    return llNumber + PartNumber(rest);
}

// The native Program Files folder; empty text, logged, when it cannot be read.
CString ReadProgramFilesFolder()
{
    CString csFolder;
    if (!GetNativeProgramFilesFolder(csFolder)) {
        LOG_SCOPE("ReadProgramFilesFolder");
        _log.Failure("ProgramFilesDir of HKLM\\Software\\Microsoft\\Windows\\CurrentVersion cannot be read: "
                     "the package file paths start with no folder");
        csFolder.Empty();
    }
    return csFolder;
}

} // namespace

LONGLONG PackageVersionNumber(LPCSTR pszVersion)
{
    static const LONGLONG kPackageFactors[] = {1000000, 10000, 100};
    return VersionNumber(pszVersion != NULL ? pszVersion : "", kPackageFactors, ARRAYSIZE(kPackageFactors));
}

int ComparePackageVersions(LPCSTR pszFirst, LPCSTR pszSecond)
{
    std::string first = pszFirst != NULL ? pszFirst : "";
    std::string second = pszSecond != NULL ? pszSecond : "";
    while (!first.empty() || !second.empty()) {
        const size_t nFirstDot = first.find('.');
        const size_t nSecondDot = second.find('.');
        const LONGLONG llFirst = PartNumber(first.substr(0, nFirstDot));
        const LONGLONG llSecond = PartNumber(second.substr(0, nSecondDot));
        if (llFirst != llSecond)
            return llFirst < llSecond ? -1 : 1;
        first = nFirstDot == std::string::npos ? std::string() : first.substr(nFirstDot + 1);
        second = nSecondDot == std::string::npos ? std::string() : second.substr(nSecondDot + 1);
    }
    return 0;
}

BOOL KINIFile::ISGetPackageVersionInfo(LPCSTR pszINIFile, int nPackage, _IS_PACKAGE_VERSION_INFO* pInfo)
{
    LOG_SCOPE("KINIFile::ISGetPackageVersionInfo : pszINIFile = %s, nPackage = %d", pszINIFile, nPackage);
    static const LONGLONG kFileFactors[] = {10000, 100};
    CInf inf;
    char szKey[64] = {};
    wsprintfA(szKey, PACKAGE_VERSION_KEY_FORMAT, nPackage);
    char szField[INF_FIELD_SIZE] = {};
    BOOL bRetVal = inf.Initialize(pszINIFile, TRUE) &&
                   inf.GetKeyValue(INI_SECTION_PACKAGE_VERSION, szKey, szField, 0);
    if (bRetVal) {
        const CString csProgramFiles = ReadProgramFilesFolder();
        *pInfo = _IS_PACKAGE_VERSION_INFO();
        if (inf.GetKeyValueEx(INI_SECTION_PACKAGE_VERSION, szKey, szField, 1, TRUE)) {
            pInfo->csPackageVersion = szField;
            pInfo->llPackageVersion = PackageVersionNumber(szField);
        }
        if (inf.GetKeyValueEx(INI_SECTION_PACKAGE_VERSION, szKey, szField, 2, TRUE)) {
            // The identifying file lies below the Program Files folder: no step up, no drive.
            if (strstr(szField, "..") != NULL || strchr(szField, ':') != NULL)
                _log.Failure("the package file %s of %s leaves the Program Files folder, ignored", szField, szKey);
            else
                pInfo->csPackageFilePath = csProgramFiles + szField;
        }
        if (inf.GetKeyValueEx(INI_SECTION_PACKAGE_VERSION, szKey, szField, 3, TRUE))
            pInfo->llPackageFileVersion = VersionNumber(szField, kFileFactors, ARRAYSIZE(kFileFactors));
        _log.Detail("csPackageVersion = %s, llPackageVersion = %lld, csPackageFilePath = %s, llPackageFileVersion = %lld",
                    pInfo->csPackageVersion.GetString(), pInfo->llPackageVersion,
                    pInfo->csPackageFilePath.GetString(), pInfo->llPackageFileVersion);
    }
    _log.Exit("KINIFile::ISGetPackageVersionInfo : bRetVal = %d", bRetVal);
    return bRetVal;
}

BOOL KINIFile::ISGetPackageVersionInfo(int nPackage, _IS_PACKAGE_VERSION_INFO* pInfo)
{
    LOG_SCOPE("KINIFile::ISGetPackageVersionInfo : nPackage = %d", nPackage);
    char szFolder[INI_TEXT_SIZE] = {};
    GetLocalPath(szFolder, 0);
    CStringList files;
    GetFileList(files, CString(szFolder) + "*.INI", FALSE, TRUE, TRUE);
    BOOL bRetVal = FALSE;
    for (POSITION pos = files.GetHeadPosition(); pos != NULL && !bRetVal;)
        bRetVal = ISGetPackageVersionInfo(files.GetNext(pos), nPackage, pInfo);
    _log.Exit("KINIFile::ISGetPackageVersionInfo : bRetVal = %d", bRetVal);
    return bRetVal;
}

BOOL KINIFile::ISGetPackageVersionInfo(IS_PACKAGE_VERSION_LIST* pList)
{
    LOG_SCOPE("KINIFile::ISGetPackageVersionInfo : list");
    char szFolder[INI_TEXT_SIZE] = {};
    GetLocalPath(szFolder, 0);
    CStringList files;
    GetFileList(files, CString(szFolder) + "*.INI", FALSE, TRUE, TRUE);
    BOOL bRetVal = FALSE;
    for (POSITION pos = files.GetHeadPosition(); pos != NULL;) {
        const CString csFile = files.GetNext(pos);
        for (int n = 1; n <= PACKAGE_VERSION_LIST_LAST; ++n) {
            _IS_PACKAGE_VERSION_INFO info;
            if (ISGetPackageVersionInfo(csFile, n, &info)) {
                pList->AddTail(info);
                bRetVal = TRUE;
            }
        }
    }
    _log.Exit("KINIFile::ISGetPackageVersionInfo : bRetVal = %d", bRetVal);
    return bRetVal;
}
