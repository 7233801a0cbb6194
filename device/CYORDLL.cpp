// The optional helper library and the presence test of a hardware ID over the present devices.
#include "device/CYORDLL.h"

#include "device/CDynamicApi.h"
#include "foundation/files/AdminOnlyLibrary.h"
#include "foundation/log/LogScope.h"
#include "foundation/setup/SetupBits.h"
#include "foundation/system/OSVersion.h"
#include "foundation/system/SystemFolders.h"

#include <cctype>
#include <cstring>
#include <vector>

namespace {

// Tests whether hardware IDs belong to present devices and puts one question to an optional helper
// library. TestIfAnyHardwareExists goes through a list with TestIfHardwareExists, which
// upper-cases the ID, runs the device rescan at most once per object and leaves the search to
// TestIfDMHardwareExists. That search walks the present devices and splits their ID lists with
// SplitMultiSz. The library is loaded on demand from a checked full path, stays loaded until the
// object is destroyed and is needed only by IsTlvrACLinkDevice.
LPCSTR TextOrEmpty(LPCSTR psz) { return psz != NULL ? psz : ""; }

// Fills the engine-call slot of a new CYORDLL, so the rescan can be called without a null test. It
// ignores its context, which is NULL in the table below.
BOOL MissingRootReenumerationWA(void*, BOOL bClosePNPWindow)
{
    LOG_SCOPE("CInstall2KWA5 :: DoWA : bClosePNPWindow = %d", bClosePNPWindow);
    _log.Failure("CInstall2KWA5 :: DoWA : not available here, nothing done");
    _log.Exit("CInstall2KWA5 :: DoWA : bRetVal = 0");
    return FALSE;
}

const YORDLL_ENGINE_CALLS g_missingEngineCalls = {MissingRootReenumerationWA, NULL};

// A drive path ("C:\...") or a network path ("\\server\..."): a name the loader would look for
// along its search path is never taken.
BOOL IsFullPath(const CString& csPath)
{
    // The length is checked before the characters are indexed, and the cast keeps negative char
    // values out of isalpha. "C:\x.dll" passes; "C:x.dll" is refused because it depends on the
    // drive's current folder.
    if (csPath.GetLength() >= 3 && isalpha(static_cast<unsigned char>(csPath[0])) && csPath[1] == ':' &&
        csPath[2] == '\\')
        return TRUE;
    return csPath.GetLength() >= 3 && csPath[0] == '\\' && csPath[1] == '\\' && csPath[2] != '\\';
}

// The library's full path for the folder, or empty when the folder is unusable.
CString BuildLibraryPath(LPCSTR pszFolder)
{
    CString csFolder;
    if (pszFolder != NULL && *pszFolder != '\0') {
        csFolder = pszFolder;
    } else {
        char szFolder[MAX_PATH];
        // With no folder given, the library is looked for in the folder GetModuleFolder reports.
        if (!GetModuleFolder(szFolder, FALSE))
            return CString();
        csFolder = szFolder;
    }
    // "C:\App" and "C:\App\" both lead to the same path, with one backslash before the file name.
    if (csFolder[csFolder.GetLength() - 1] != '\\')
        csFolder += '\\';
    CString csPath = csFolder + (IsOS64Bit() ? YORDLL_FILE_64 : YORDLL_FILE_32);
    // MAX_PATH is 260 and includes the terminator, so a path of 259 characters is the longest
    // accepted.
    if (!IsFullPath(csPath) || csPath.GetLength() >= MAX_PATH)
        return CString();
    return csPath;
}

} // namespace

const YORDLL_ENGINE_CALLS& GetMissingYORDLLEngineCalls() { return g_missingEngineCalls; }

CYORDLL::CYORDLL() : m_hYORDLL(NULL), m_bRescanDone(FALSE), m_engineCalls(g_missingEngineCalls) {}

CYORDLL::~CYORDLL()
{
    LOG_SCOPE("CYORDLL :: ~CYORDLL");
    if (m_hYORDLL != NULL) {
        FreeLibrary(m_hYORDLL);
        m_hYORDLL = NULL;
        _log.Detail("YORDLL library freed");
    }
}

void CYORDLL::Initialize(LPCSTR pszFolder)
{
    // Once a library is loaded, later folders are ignored. After a failed load the handle is still
    // NULL, so the next call tries again.
    if (m_hYORDLL != NULL)
        return;
    LOG_SCOPE("CYORDLL :: Initialize");
    CString csPath = BuildLibraryPath(pszFolder);
    if (csPath.IsEmpty())
        _log.Failure("No full library path for the folder %s", TextOrEmpty(pszFolder));
    else
        m_hYORDLL = LoadAdminOnlyLibrary(csPath);
    // The handle is narrowed to int for the log text only; the member keeps its full width.
    _log.Detail("szYORDLL = %s, m_hYORDLL = %d", csPath.GetString(),
                static_cast<int>(reinterpret_cast<INT_PTR>(m_hYORDLL)));
}

int CYORDLL::IsTlvrACLinkDevice(LPCSTR pszDeviceID, LPCSTR pszFolder)
{
    LOG_SCOPE("CYORDLL :: IsTlvrACLinkDevice : pszDeviceID = %s", TextOrEmpty(pszDeviceID));
    // This value also stands when the library, the ID or the export is missing, so callers cannot
    // tell those cases from a plain no.
    int nRetVal = YORDLL_AC_LINK_NONE;
    Initialize(pszFolder);
    if (m_hYORDLL != NULL && pszDeviceID != NULL) {
        PFN_ISTLVRACLINKDEVICE pfnIsACLink =
            reinterpret_cast<PFN_ISTLVRACLINKDEVICE>(GetProcAddress(m_hYORDLL, YORDLL_EXPORT_AC_LINK));
        if (pfnIsACLink != NULL)
            nRetVal = pfnIsACLink(pszDeviceID);
        else
            _log.Failure("GetProcAddress(%s) : GetLastError() = %d", YORDLL_EXPORT_AC_LINK,
                         static_cast<int>(GetLastError()));
    }
    _log.Exit("CYORDLL :: IsTlvrACLinkDevice : dwRetVal = %d", nRetVal);
    return nRetVal;
}

// pszDeviceID must already be upper case, because only the devices' IDs are converted here;
// TestIfHardwareExists takes care of that.
BOOL CYORDLL::TestIfDMHardwareExists(LPCSTR pszDeviceID)
{
    // Asked for every candidate ID of a run: only a match is worth log lines.
    if (pszDeviceID == NULL || *pszDeviceID == '\0')
        return FALSE;
    CDynamicApi* pApi = GetDynamicApi();
    HDEVINFO hDevInfo = pApi->KSetupDiGetClassDevs(NULL, NULL, NULL, DIGCF_PRESENT | DIGCF_ALLCLASSES);
    if (hDevInfo == NULL || hDevInfo == INVALID_HANDLE_VALUE)
        return FALSE;
    CString csMatch;
    SP_DEVINFO_DATA devInfoData = {};
    // SetupAPI rejects the structure unless its size is set before the first call.
    devInfoData.cbSize = sizeof devInfoData;
    // The break below leaves only the inner loop; the test of csMatch is what stops the device
    // walk after a match.
    for (DWORD dwIndex = 0; csMatch.IsEmpty() && pApi->KSetupDiEnumDeviceInfo(hDevInfo, dwIndex, &devInfoData);
         ++dwIndex) {
        DWORD dwSize = 0;
        // The first call has no buffer and just asks for the size. A device without hardware IDs
        // leaves it at 0 and is skipped.
        pApi->KSetupDiGetDeviceRegistryProperty(hDevInfo, &devInfoData, SPDRP_HARDWAREID, NULL, NULL, 0, &dwSize);
        if (dwSize == 0)
            continue;
        // Room for the separator SplitMultiSz puts at the end, and zeros after it.
        std::vector<char> buffer(dwSize + 5, '\0');
        // The result needs no check: if the read fails, the zero-filled buffer splits into no IDs.
        pApi->KSetupDiGetDeviceRegistryProperty(hDevInfo, &devInfoData, SPDRP_HARDWAREID, NULL,
                                                reinterpret_cast<PBYTE>(buffer.data()), dwSize, NULL);
        CStringList cslHardwareIDs;
        SplitMultiSz(buffer.data(), dwSize, '\0', cslHardwareIDs);
        POSITION pos = cslHardwareIDs.GetHeadPosition();
        while (pos != NULL) {
            CString csHardwareID = cslHardwareIDs.GetNext(pos);
            csHardwareID.MakeUpper();
            // A part of the ID is enough: "PCI\VEN_1234&DEV_5678" matches a device whose ID
            // continues with "&SUBSYS_" and more.
            if (csHardwareID.Find(pszDeviceID) >= 0) {
                csMatch = csHardwareID;
                break;
            }
        }
    }
    // Both outcomes of the walk pass through here, so the device list is released before the
    // result is decided.
    pApi->KSetupDiDestroyDeviceInfoList(hDevInfo);
    if (csMatch.IsEmpty())
        return FALSE;
    LOG_SCOPE("CYORDLL :: TestIfDMHardwareExists : csDeviceID=%s", pszDeviceID);
    _log.Detail("Found Match : csHardwareID = %s!!", csMatch.GetString());
    _log.Exit("CYORDLL :: TestIfDMHardwareExists : bRetVal=%d", TRUE);
    return TRUE;
}

BOOL CYORDLL::TestIfHardwareExists(LPCSTR pszDeviceID, DWORD dwSetupConfig, DWORD dwUnused)
{
    // Works on a copy, so the caller's text keeps its case. A null ID becomes empty and finds
    // nothing.
    CString csDeviceID = TextOrEmpty(pszDeviceID);
    csDeviceID.MakeUpper();
    if (!m_bRescanDone && !(dwSetupConfig & static_cast<DWORD>(NO_DEVICE_RESCAN))) {
        // Set before the call and whatever its result, so a failed rescan is not repeated. A call
        // skipped because of NO_DEVICE_RESCAN leaves the flag clear, and a later call without that
        // bit can still rescan.
        m_bRescanDone = TRUE;
        m_engineCalls.pfnDoRootReenumerationWA(m_engineCalls.pContext, TRUE);
    }
    BOOL bRetVal = TestIfDMHardwareExists(csDeviceID);
    if (bRetVal) {
        LOG_SCOPE("CYORDLL :: TestIfHardwareExists");
        _log.Detail("pszDeviceID = %s, dwSetupConfig = %X", csDeviceID.GetString(), static_cast<unsigned>(dwSetupConfig));
        _log.Exit("CYORDLL :: TestIfHardwareExists : bRetVal = %d", bRetVal);
    }
    return bRetVal;
}

BOOL CYORDLL::TestIfAnyHardwareExists(const CStringList& cslDeviceIDs, DWORD dwSetupConfig, DWORD dwNumber,
                                      CString& csFoundID)
{
    LOG_SCOPE("CYORDLL :: TestIfAnyHardwareExists : nCount = %d", static_cast<int>(cslDeviceIDs.GetCount()));
    BOOL bRetVal = FALSE;
    POSITION pos = cslDeviceIDs.GetHeadPosition();
    while (pos != NULL && !bRetVal) {
        const CString& csDeviceID = cslDeviceIDs.GetNext(pos);
        if (TestIfHardwareExists(csDeviceID, dwSetupConfig, dwNumber)) {
            // The first match in list order wins and is returned in the list's own spelling.
            // Without a match csFoundID is not changed.
            csFoundID = csDeviceID;
            bRetVal = TRUE;
        }
    }
    _log.Exit("CYORDLL :: TestIfAnyHardwareExists : bRetVal = %d, csFoundID = %s", bRetVal,
              bRetVal ? csFoundID.GetString() : "");
    return bRetVal;
}

void CYORDLL::SplitMultiSz(char* pBuffer, DWORD dwSize, char chSeparator, CStringList& cslList)
{
    // Called for every device of a walk: it writes no log lines.
    if (pBuffer == NULL)
        return;
    // This writes one byte past the data, so the buffer must hold at least dwSize + 1 bytes. The
    // added separator closes a last entry that has none.
    pBuffer[dwSize] = chSeparator;
    DWORD dwStart = 0;
    for (DWORD i = 0; i <= dwSize; ++i) {
        if (pBuffer[i] != chSeparator)
            continue;
        // Empty runs are dropped. For the 7 bytes "AB", 0, "CD", 0, 0, the separators at 2 and 5
        // add "AB" and "CD"; those at 6 and 7 add nothing. Entries are appended, so earlier list
        // content stays.
        if (i > dwStart)
            cslList.AddTail(CString(pBuffer + dwStart, static_cast<int>(i - dwStart)));
        dwStart = i + 1;
    }
}
