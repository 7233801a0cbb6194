// CYORDLL: the maker's optional helper library ("YORDLL.DLL", "YORDLL64.DLL" on 64-bit Windows),
// loaded from the program's folder by full path when it is there, and the test whether a present
// device carries a given hardware ID. The install preparation and the HD Audio bus step each hold
// one as a member.
//
// The first hardware test of an object asks the install engine to re-enumerate the device tree
// once (its root re-enumeration workaround). The engine sits above this layer, so it hands that
// call down as a table (SetEngineCalls); until it does, the call logs that nothing was done and
// answers FALSE.
#pragma once

#include "framework/CString.h"
#include "framework/CStringList.h"

#include <windows.h>

// The library's file names and its one export.
#define YORDLL_FILE_32 "YORDLL.DLL"
#define YORDLL_FILE_64 "YORDLL64.DLL"
#define YORDLL_EXPORT_AC_LINK "IsTlvrACLinkDevice"
// Answers of the export that the caller acts on: the device's AC97 modem path is compared with
// csXJMInstallPathAC97 (1) or csZPMInstallPathAC97 (2); any other answer means no such device.
constexpr int YORDLL_AC_LINK_XJM = 1;
constexpr int YORDLL_AC_LINK_ZPM = 2;
// What IsTlvrACLinkDevice answers without the library or its export.
constexpr int YORDLL_AC_LINK_NONE = 0;

// The export as the program calls it: the device ID as a zero-terminated text; the plain C
// calling convention (its name is exported undecorated).
typedef int(__cdecl* PFN_ISTLVRACLINKDEVICE)(const char* pszDeviceID);

// The install engine's calls that CYORDLL makes.
struct YORDLL_ENGINE_CALLS {
    // CInstall2KWA5::DoWA: re-enumerates the device tree from its root and waits until no device
    // installation is pending; the answer is not read.
    BOOL (*pfnDoRootReenumerationWA)(void* pContext, BOOL bClosePNPWindow);
    void* pContext;
};

// The table a CYORDLL starts with: the call logs that nothing was done and answers FALSE.
const YORDLL_ENGINE_CALLS& GetMissingYORDLLEngineCalls();

class CYORDLL {
public:
    CYORDLL();
    ~CYORDLL();
    CYORDLL(const CYORDLL&) = delete;
    CYORDLL& operator=(const CYORDLL&) = delete;

    void SetEngineCalls(const YORDLL_ENGINE_CALLS& calls) { m_engineCalls = calls; }

    // Loads the library from the folder (NULL or empty: the running program's folder) unless it
    // is loaded already; a failed load is tried again by the next call. Only a full path is
    // loaded (a drive or network path), never a name the system would search for.
    void Initialize(LPCSTR pszFolder);
    // The export's answer for the device ID, or YORDLL_AC_LINK_NONE without library or export.
    int IsTlvrACLinkDevice(LPCSTR pszDeviceID, LPCSTR pszFolder);
    // TRUE when a present device has a hardware ID that, upper-cased, contains the device ID
    // (compared exactly: give it upper-cased). An empty ID matches nothing.
    BOOL TestIfDMHardwareExists(LPCSTR pszDeviceID);
    // The first call per object re-enumerates the device tree (unless the low half of
    // dwSetupConfig has NO_DEVICE_RESCAN), then the test above on the upper-cased ID. dwUnused is
    // accepted and not read.
    BOOL TestIfHardwareExists(LPCSTR pszDeviceID, DWORD dwSetupConfig, DWORD dwUnused);
    // The first ID of the list, in list order, for which TestIfHardwareExists is TRUE goes to
    // csFoundID; FALSE (csFoundID unchanged) when none is.
    BOOL TestIfAnyHardwareExists(const CStringList& cslDeviceIDs, DWORD dwSetupConfig, DWORD dwNumber,
                                 CString& csFoundID);
    // Splits dwSize bytes of the buffer at the separator into the list, passing over empty texts.
    // The buffer must have room for one more byte: the byte at dwSize is set to the separator.
    void SplitMultiSz(char* pBuffer, DWORD dwSize, char chSeparator, CStringList& cslList);

    BOOL IsLoaded() const { return m_hYORDLL != NULL; }

private:
    HMODULE m_hYORDLL;
    BOOL m_bRescanDone;
    YORDLL_ENGINE_CALLS m_engineCalls;
};
