// CPrepareUninstall: the list of devices and driver packages an uninstall run removes. What the
// command line names ("I": device IDs, an INF identifier or a pre-install; "OI": OEM INF names)
// becomes candidates found in the INF folder, the driver store and the program folder; the
// accepted candidates become device records with an uninstall status; the statuses decide which
// records stay, and the list is put in removal order.
//
// The members live in files by concern: UninstallFinders.cpp (the candidate finders and the device
// test), UninstallDeviceRecord.cpp (a record and its status), UninstallExtensions.cpp (the
// uninstaller and extension INFs of a record), UninstallDeviceList.cpp (the collection and
// selection), ForcedInstall.cpp (the forced-install fallback).
#pragma once

#include "foundation/setup/DeviceRecords.h"
#include "foundation/setup/SetupParms.h"
#include "framework/CString.h"
#include "framework/CStringList.h"
#include "uninstall/devicelist/UninstallCandidates.h"
#include "uninstall/devicelist/UninstallInfFacts.h"

#include <windows.h>

class CPrepareUninstall {
public:
    CPrepareUninstall() = default;
    CPrepareUninstall(const CPrepareUninstall&) = delete;
    CPrepareUninstall& operator=(const CPrepareUninstall&) = delete;

    // ---- The collection (UninstallDeviceList.cpp) ----
    // Appends the uninstall entries to the list (not emptied first); the list's count afterwards.
    int CollectUninstallInfo(SETUP_PARMS* pSetupParms, DEVICE_DATA_LIST* pkDeviceDataList);
    // The parameters the finders and records read, without a collection.
    void SetSetupParms(SETUP_PARMS* pSetupParms) { m_pSetupParms = pSetupParms; }
    // The candidates of the run's "I" and "OI" values (the DCH device first replaces "I" in the
    // DCH uninstall mode), in the order found.
    void CollectUninstallCandidates(DEVICE_INSTALL_HISTORY_LIST& kCandidates);
    // The accepted candidates, unchanged copies in the order accepted.
    void AcceptUninstallCandidates(const DEVICE_INSTALL_HISTORY_LIST& kCandidates,
                                   DEVICE_INSTALL_HISTORY_LIST& kAccepted);
    // A package only (12) in a collection that also holds a device (10 or 11) is demoted (13).
    void AdjustUninstallFlags(DEVICE_DATA_LIST* pList);
    // Which of several selected entries the run removes.
    void PruneDeviceList(DEVICE_DATA_LIST* pList);
    // TRUE when a plugged-in device (10) of the list was installed from this INF (letter case
    // aside); an empty name is no INF.
    static BOOL IsINFOfPluggedInDevice(const DEVICE_DATA_LIST& list, const CString& csEnumFileName);
    // The forced-install fallback: the first collected entry whose driver was forced onto a present
    // device of its class, re-pointed at that device, goes to pOut. TRUE when one was appended.
    BOOL GetForcedInstallParms(DEVICE_DATA_LIST* pCollected, DEVICE_DATA_LIST* pOut);
    BOOL IsForcedInstalledDeviceExist(_DEVICE_DATA* pD);

    // ---- The finders (UninstallFinders.cpp); each TRUE when it added a candidate ----
    BOOL GetUninstallDeviceList(const CString& csDeviceID, DEVICE_INSTALL_HISTORY_LIST& kList);
    BOOL FindUninstallDeviceListFromINFID(const CString& csTestPath, const CString& csINFID,
                                          DEVICE_INSTALL_HISTORY_LIST& kList);
    // csDeviceID is upper-cased in place. pbMatched (optional): an ID matched, even one listed already.
    BOOL FindUninstallDeviceListFromDeviceID(const CString& csTestPath, LPCSTR pszClassType,
                                             CString& csDeviceID, BOOL bFromINFName,
                                             DEVICE_INSTALL_HISTORY_LIST& kList, BOOL* pbMatched = NULL);
    BOOL FindUninstallDeviceListFromINFName(const CString& csINFName, DWORD dwOrder,
                                            DEVICE_INSTALL_HISTORY_LIST& kList);
    BOOL FindUninstallDeviceListFromPreInstall(DEVICE_INSTALL_HISTORY_LIST& kList);
    static BOOL FindRecordByNameAndValue(const CString& csDeviceID, const CString& csINFName,
                                         const DEVICE_INSTALL_HISTORY_LIST& kList);
    // A device node whose hardware ID contains the ID (a present one with bPresentOnly) and whose
    // description reads.
    BOOL TestIfInstalled(const CString& csClassType, const CString& csDeviceID, BOOL bPresentOnly);

    // ---- A record and its status (UninstallDeviceRecord.cpp, UninstallExtensions.cpp) ----
    void CollectUninstallDeviceInfo(const _DEVICE_INSTALL_HISTORY_DATA& candidate, DEVICE_DATA_LIST* pList);
    DWORD GetUninstallSetupStatus(const CString& csEnumFileName, const CString& csClassType,
                                  const CString& csBusType, const CString& csDeviceID);
    BOOL IsINFPresent(const CString& csEnumFileName, const CString& csBusType, const CString& csDeviceID);
    // FALSE for the in-box modem INFs, which an uninstall never handles.
    BOOL IsValidEnumINF(const CString& csEnumFile);
    void GetUninstallerFileName(_DEVICE_DATA* pDevice);
    DWORD FindExtentionDeviceInfo(LPCSTR pszEnumFileName, LPCSTR pszBusTypeAndDeviceID, _DEVICE_DATA* pDevice);

    // The INFs read in the current collection.
    CUninstallInfFacts& InfFacts() { return m_infs; }

    // The Windows folder's INF folder, ending with a backslash; empty when it cannot be read.
    static CString InfFolder();

protected:
    SETUP_PARMS* m_pSetupParms = NULL;

private:
    // Appends a candidate unless the list is full (logged once per collection).
    BOOL AddCandidate(DEVICE_INSTALL_HISTORY_LIST& kList, LPCSTR pszDeviceID, LPCSTR pszINFName,
                      DWORD dwOrder, DWORD dwFlags);
    // The device-ID finder over the OEM INFs, then, when they matched nothing, over every INF.
    BOOL FindInInfFolder(LPCSTR pszClassType, const CString& csDeviceID, BOOL bFromINFName,
                         DEVICE_INSTALL_HISTORY_LIST& kList);
    // The elements of "I" and "OI" that reach the finders.
    void CollectByDeviceIDs(DEVICE_INSTALL_HISTORY_LIST& kCandidates);
    void CollectByINFNames(DEVICE_INSTALL_HISTORY_LIST& kCandidates);

    CUninstallInfFacts m_infs;
    BOOL m_bCandidatesFullNoted = FALSE;
};
