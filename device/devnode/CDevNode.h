// CDevNode: the program's handle on one device: a SetupAPI device-information list and one
// current element of it. Through it callers find a device by a part of its hardware ID, read and
// write its registry properties and driver-key values, remove, disable, enable and check it, and
// read the co-installer's per-product flags. Three searches over every present device complete it.
//
// Every operation on a held device fails quietly (FALSE, 0, nothing) when the object holds none.
// SetupAPI and Configuration Manager are reached through the run-time loader (CDynamicApi).
//
// The members live in files by concern: DevNodeSearch.cpp (construction, search, close),
// DevNodeProperties.cpp (registry properties and IDs), DevNodeDriverKey.cpp (driver key and
// version), DevNodeCoinstaller.cpp (co-installer flags), DevNodeRemoval.cpp (removal),
// DevNodeState.cpp (state and installed tests), DevNodeSystem.cpp (searches over every device)
// and DevNodeDCH.cpp (the packaged control-application test).
#pragma once

#include "device/devnode/DevNodeCodes.h"
#include "foundation/core/KStringList.h"
#include "framework/CString.h"
#include "framework/CStringList.h"

#include <windows.h>
#include <setupapi.h>

class CLogScope;

class CDevNode {
public:
    CDevNode();
    // Wraps an element the caller enumerated; the list stays the caller's.
    CDevNode(HDEVINFO hDevInfo, const SP_DEVINFO_DATA* pDevInfoData);
    CDevNode(LPCSTR pszPnpId, BOOL bBusFilter, BOOL bPresentOnly, LPCSTR pszClassName);
    CDevNode(CString& csId, BOOL bBusFilter);
    ~CDevNode();
    CDevNode(const CDevNode&) = delete;
    CDevNode& operator=(const CDevNode&) = delete;

    // ---- Construction and state (DevNodeSearch.cpp); none of these log ----
    void Init();
    void Attach(HDEVINFO hDevInfo, const SP_DEVINFO_DATA* pDevInfoData);
    // The first device whose upper-cased hardware ID contains the upper-cased text, in enumeration
    // order; an empty text finds nothing. With a class name the device's class must equal it.
    BOOL FindDevice(LPCSTR pszPnpId, BOOL bBusFilter, BOOL bPresentOnly, LPCSTR pszClassName);
    void Close();
    BOOL IsValid() const { return m_bFound; }
    HDEVINFO GetDevInfo() const { return m_hDevInfo; }
    const SP_DEVINFO_DATA& GetDevInfoData() const { return m_DevInfoData; }

    // ---- Device registry properties (DevNodeProperties.cpp) ----
    // *pdwSize: the buffer's size on entry, the size the property needs on return.
    BOOL GetDeviceRegistryProperty(DWORD dwProperty, BYTE* pBuffer, DWORD* pdwSize);
    BOOL SetDeviceRegistryProperty(DWORD dwProperty, const BYTE* pBuffer, DWORD dwSize);
    BOOL GetDeviceDesc(CString& csOut);
    BOOL GetDriverKey(CString& csOut);
    BOOL GetClass(CString& csOut);
    // Appends the hardware IDs in property order; the list's count afterwards.
    int GetHardwareIDList(CStringList* pList);
    // The first upper-cased hardware ID with ("&REV") or without a revision.
    BOOL GetHardwareIDByRev(CString& csOut, BOOL bWithRev);
    // The upper-cased instance ID cut before "&REV_", into DEVNODE_ID_SIZE bytes.
    BOOL GetInstanceIDWithoutRev(LPSTR pszOut);

    // ---- Driver key (DevNodeDriverKey.cpp): each opens and closes the key itself ----
    // Bytes read (also left in *pdwSize); 0 and *pdwSize 0 on any failure.
    DWORD GetDevRegValue(LPCSTR pszName, BYTE* pBuffer, DWORD* pdwSize);
    DWORD GetDevRegValueEx(LPCSTR pszName, DWORD* pdwType, BYTE* pBuffer, DWORD* pdwSize);
    DWORD GetDevRegSubKeyValue(LPCSTR pszSubKey, LPCSTR pszName, BYTE* pBuffer, DWORD* pdwSize);
    DWORD GetDevRegSubKeyValueEx(LPCSTR pszSubKey, LPCSTR pszName, DWORD* pdwType, BYTE* pBuffer,
                                 DWORD* pdwSize);
    // A text value of less than DEVNODE_TEXT_SIZE bytes; the string is set only on success.
    DWORD GetDevRegValueString(LPCSTR pszName, CString& csOut);
    BOOL SetDevRegValue(LPCSTR pszName, DWORD dwType, const BYTE* pData, DWORD dwSize);
    BOOL SetDevRegSubKeyValue(LPCSTR pszSubKey, LPCSTR pszName, DWORD dwType, const BYTE* pData,
                              DWORD dwSize);
    // Append the names of the driver key's (or its sub-key's) sub-keys; the list's count.
    DWORD EnumDevRegKeyNames(KStringList* pList);
    DWORD EnumDevRegSubKeyNames(LPCSTR pszSubKey, KStringList* pList);
    // The driver key for full access, kept open until CloseClassDeviceKey; -1 when none.
    HKEY RegOpenClassDeviceKey();
    LONG CloseClassDeviceKey();
    HKEY GetClassDeviceKey() const { return m_hClassDeviceKey; }
    // "DriverVersion" as four numbers (missing parts 0); FALSE, all 0, when unreadable.
    BOOL GetDriverVersion(DWORD adwVersion[4]);

    // ---- Co-installer flags (DevNodeCoinstaller.cpp) ----
    BOOL IsDeleteLogFilesOnUninstall();
    DWORD GetRQIFlagsValue();

    // ---- Removal (DevNodeRemoval.cpp) ----
    void RemoveDevice();
    BOOL RemoveDeviceMethod1(BOOL* pbReboot);
    BOOL RemoveDeviceMethod2(BOOL* pbReboot);

    // ---- State (DevNodeState.cpp) ----
    BOOL ChangeDeviceState(BOOL bEnable);
    void ResetDevice();
    // TRUE when the device's enabled state equals bCheckEnable (no device counts as disabled).
    BOOL CheckDeviceState(BOOL bCheckEnable);
    BOOL IsDeviceInstalled(BOOL bCheckMfg);
    BOOL IsEnumDevice();

    // ---- Searches over every present device (DevNodeSystem.cpp, DevNodeDCH.cpp) ----
    void GetAllPnpIdDeviceOnSystem(CStringList* pList);
    // The first present HD Audio hardware ID of the maker without revision, into DEVNODE_ID_SIZE
    // bytes; with bDCHOnly the first that the packaged control application declares.
    BOOL FindInstalledTlvrDevice(LPSTR pszDeviceId, BOOL bDCHOnly);
    static BOOL IsDevNodeDCH(LPCSTR pszDeviceId);

private:
    BOOL FindDevNode(LPCSTR pszPnpId, BOOL bBusFilter, BOOL bPresentOnly, LPCSTR pszClassName);
    // The rest of the search's test for the current element, once one of its upper-cased hardware
    // IDs holds the text: its class, then the bus filter.
    BOOL MatchesSearch(LPCSTR pszUpperId, BOOL bBusFilter, LPCSTR pszClassName);
    // A text property of the current element into DEVNODE_TEXT_SIZE bytes, always terminated;
    // GetTextProperty fails at once when no device is held, ReadTextProperty does not ask.
    BOOL GetTextProperty(DWORD dwProperty, CString& csOut);
    BOOL ReadTextProperty(DWORD dwProperty, CString& csOut);
    // The driver key with the access asked for; NULL when there is no device or no key.
    HKEY OpenDriverKey(REGSAM samDesired);
    // The hardware IDs of the current element, split (IDs too long to hold are skipped).
    BOOL ReadHardwareIDs(KStringList& kslIds);
    // The values "CompanyName" and "ProductName" give the co-installer's key; FALSE when either
    // is missing or empty, or the flags do not read. Writes its lines into the caller's scope.
    BOOL ReadRQIFlags(DWORD* pdwFlags, CLogScope& log);

    HDEVINFO m_hDevInfo;
    SP_DEVINFO_DATA m_DevInfoData;
    BOOL m_bInfoEnumerated;
    BOOL m_bOwnList;
    DWORD m_dwListSetupApiFrees; // the loader's count when the own list was made
    HKEY m_hClassDeviceKey;
    BOOL m_bFound;
};
