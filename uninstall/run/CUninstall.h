// CUninstall: the uninstall engine object. The application object holds one for the whole process
// (SETUP_PARMS::pUninstall); an install's nested uninstalls build short-lived ones on the stack.
// Its first base collects the device list; it serves the entry points the progress dialog's worker
// and the silent run call (IUninstallEngine).
//
// The members live in files by concern: run/CUninstall.cpp (construction, start), run/
// UninstallEnvironment.cpp (the environment set-up), run/UninstallRun.cpp (the main sequence),
// run/UninstallDevice.cpp (one listed device and the stop-and-remove steps), removal/ (the
// per-device primitives: InstalledFiles.cpp, RegistryEntries.cpp, DeviceRemoval.cpp,
// InstalledServices.cpp, AddRemoveEntries.cpp, DeviceRegistry.cpp), run/StatusAndRecord.cpp (the
// status table and the saved install record), alternate/ (the alternate and other uninstallers,
// the self-delete test), run/AppUninstall.cpp and run/InstallInfDirectiveUninstall.cpp (the
// application uninstall and the InstallInf directive's packages), run/DCHComponents.cpp (the DCH
// companions) and run/UnpluggedDevice.cpp (the unplugged-device uninstall).
#pragma once

#include "device/difx/CDIFxUninstall.h"
#include "foundation/core/KRecords.h"
#include "foundation/setup/DeviceRecords.h"
#include "foundation/setup/SetupEngines.h"
#include "foundation/setup/SetupParms.h"
#include "framework/CList.h"
#include "framework/CString.h"
#include "framework/CStringList.h"
#include "uninstall/devicelist/CPrepareUninstall.h"

#include <windows.h>

class CLogScope;
class CRegOpsPhases;

// One INF whose HKLM registry lines are deleted after its package is gone: the saved copy of the
// INF and the hardware ID whose install section is read.
struct _DEVICE_DEL_REG_DATA {
    CString csSaveINFFile;
    CString csBusTypeAndDeviceID;
};
typedef CList<_DEVICE_DEL_REG_DATA> DEVICE_DEL_REG_DATA_LIST;

class CUninstall : public CPrepareUninstall, public IUninstallEngine {
public:
    CUninstall();
    explicit CUninstall(SETUP_PARMS* pSetupParms);
    ~CUninstall() override;
    CUninstall(const CUninstall&) = delete;
    CUninstall& operator=(const CUninstall&) = delete;

    // ---- Start (CUninstall.cpp) ----
    void Initialize(SETUP_PARMS* pSetupParms);
    // TRUE when this is the application object's engine; a nested one leaves the outer run's
    // working values (the saved record, the package copy, the log) alone.
    BOOL IsApplicationEngine() const;

    // ---- The run (UninstallEnvironment.cpp, UninstallRun.cpp, UninstallDevice.cpp) ----
    BOOL SetupUninstallEnviroment(SETUP_PARMS* pSetupParms) override;
    BOOL Uninstall(SETUP_PARMS* pSetupParms) override;
    void UninstallDevice(_DEVICE_DATA* pDevice, BOOL* pbReboot);
    void StopAppsOfParentPaths();
    BOOL StopUserDefinedService();
    void UninstallZbYORExtSvc();
    // The DCH uninstall's separately installed driver packages, as the "VRDQ" record lists their
    // OEM INFs (DCHDriverPackages.cpp): the packages of one kind (INF_AUDIO_BUS_TYPE), each only
    // while its published name still shows the recorded identity, noting in pOutcome (may be NULL)
    // what was not removed; resp. all three kinds, then the PNFs and the record values of the
    // packages that went, and the values of names that now hold another package.
    struct DCH_RECORD_OUTCOME {
        CStringList cslStayed;    // the package is still there after pnputil: kept for a later attempt
        CStringList cslDropped;   // the name holds another package now: its value goes, nothing else
        CStringList cslUnproven;  // recorded without identity: the package and its value stay
    };
    void RemoveDCHUDevice(int eINFType, KRegValueList* pList, DCH_RECORD_OUTCOME* pOutcome = NULL);
    void RemoveDCHUDriverPackages();
    // In a DCH uninstall, the packages of a "VRDQ" record an earlier run kept because they stayed,
    // for a run that does not reach them through the companions' removal.
    void RetryKeptDCHDriverPackages();

    // ---- Per-device removal (removal/) ----
    void GetInstalledFilesToDelete(_DEVICE_DATA* pDevice);
    void SaveFileForRestore();
    BOOL CheckIfOKToDeleteFile(CString& csFileName, DWORD* pdwDeleteFlag);
    // A file that an installed OEM INF other than the removed packages' INFs lists stays: another
    // driver package still uses it.
    void DeleteInstalledFiles(BOOL* pbReboot);
    // The INF of a package whose files are being collected (none of the files it lists is kept
    // for its sake).
    void AddRemovedPackageInf(const CString& csInf);
    void SetupRegistryEntriesToDelete(_DEVICE_DATA* pDevice, DEVICE_DEL_REG_DATA_LIST* pList);
    void DeleteInstalledRegisteyEntries(DEVICE_DEL_REG_DATA_LIST* pList);
    BOOL RemoveDevice(_DEVICE_DATA* pDevice, BOOL* pbReboot);
    void GetInstalledServices(_DEVICE_DATA* pDevice);
    BOOL TestIfUninstalledSuccessfull(_DEVICE_DATA* pDevice);
    BOOL DeleteAddRemoveEntryByUninstallString(LPCSTR pszText);
    BOOL DeleteAddRemoveEntryAndUninstaller(CString& csDeviceID, CString& csDescription);
    BOOL ForceDeleteDeviceRegistry(CString& csBusType, CString& csDeviceID);
    void DeleteDeviceInstallPathFiles(_DEVICE_DATA* pDevice);
    // The co-installer tracks the file as shared: a readable value of that name under the
    // shared-file record.
    BOOL IsRQISharedFileTracking(const char* pszFile);

    // ---- Status table and saved install record (StatusAndRecord.cpp) ----
    void GetUninstallInfo(DWORD dwKind, DEVICE_INSTALL_INFO* pInfo) override;
    BOOL GetSavedUninstallParmsFromReg(CString& csPath, CString& csArgs) override;
    BOOL GetSavedInstallPathFromReg(CString& csPath) override;
    void DeleteSavedInstallInfo();

    // ---- Alternate and other uninstallers (alternate/) ----
    // Another installed copy of this program is the registered uninstaller of what is removed:
    // sAltUninstallerFileParms names it. Every case passes over the running program itself and
    // any file that is missing or no copy of this program.
    BOOL IsAlternateUninstallerFileCase();
    BOOL IsAlternateUninstallerFileCase1(const CString& csUninstallerID);   // by the "-I" list
    BOOL IsAlternateUninstallerFileCase2();   // a copy beside the package's INFs
    BOOL IsAlternateUninstallerFileCase3();   // the INF named by "I" in the driver store
    BOOL IsAlternateUninstallerFileCase4();   // a registered device that is present
    BOOL IsValidAlternateUninstallerFileCase2Path(const CString& csFolder);
    BOOL GetAlternateUninstallerInfo(const CString& csInfPath, const CString& csIDFilter, CString& csDeviceID,
                                     CString& csDeviceName);
    BOOL FindAltUninstallerInfo(LPCSTR pszValueName, const CString& csText, ALT_UNINSTALLER_FILE_PARMS* pParms);
    BOOL UninstallAltUninstallerFile(SETUP_PARMS* pSetupParms) override;
    void TestIfThisIsASelfDeleteCase();
    // The other registered uninstallers of the comma-separated IDs, run silently one after the
    // other; TRUE when one started.
    BOOL RunOtherUninstallers(const CString& csIDs);

    // ---- The application uninstall (AppUninstall.cpp) and the InstallInf directive's packages
    //      (InstallInfDirectiveUninstall.cpp) ----
    // 1 when the application's uninstall ran, else the result of the branch taken (the MSI
    // uninstall, the comma list's other uninstallers, the InstallInf record's removal).
    BOOL UninstallApp(SETUP_PARMS* pSetupParms) override;
    // Every package the InstallInf record names, Media pass then Extension pass, largest number
    // first: 1 when at least one was removed. Only the entries removed leave the record; the
    // run's fields it describes the entries with are put back before it returns.
    int UninstallInstallInfDirective();
    // One recorded package that the run's fields describe (class, INF name): non-zero when it was
    // removed.
    int DoInstallInfDirectiveUninstall(SETUP_PARMS* pSetupParms);

    // ---- The DCH companions (DCHComponents.cpp) ----
    void UninstallDCHUComponents();

    // ---- Unplugged-device uninstall before a pre-install (UnpluggedDevice.cpp) ----
    // What earlier packages left for the device (the caller's record is not changed): its
    // left-over nodes, the OEM INFs naming it with what they brought, and the extension service.
    // A restart a removal needs sets the run's restart bit.
    void UninstallUnpluggedDevice(SETUP_PARMS* pSetupParms, _DEVICE_DATA* pDevice);
    // Appends the OEM INFs of the INF folder whose model IDs contain the device ID or are contained
    // in it (upper case), each once; TRUE when one was appended. An empty ID matches nothing.
    BOOL FindAnyUnpluggedINFs(CString* pcsDeviceID, CStringList* pList);

    // What the run collected and removes; read by the tests and the status table.
    DEVICE_DATA_LIST& DeviceList() { return m_kDeviceDataList; }
    const CStringList& FilesToDelete() const { return m_cslFilesToDelete; }
    const CStringList& ServicesInstalled() const { return m_cslServiceInstalled; }

private:
    // The driver-only pass of the run (one entry of status 11 or 12).
    void UninstallDriverOnly(_DEVICE_DATA* pDevice, DEVICE_DEL_REG_DATA_LIST* pRegList, BOOL* pbReboot);
    // The setup INI files' uninstall pass for a device: its result bits.
    DWORD UninstallINIFilesOfDevice(const CString& csDeviceID, DWORD dwFlags, LPCSTR pszFolder);
    // The self-delete bit at exit, for the application's engine only: a nested run's program is
    // the outer run's, which goes on.
    void SetSelfDeleteAtExit(CLogScope& log);
    // The InstallInf packages' run from an installed folder: as SetSelfDeleteAtExit, unless the
    // folder is the program folder of another installed package of the product, whose records
    // (its entry, its saved record and reinstall copy) point into it.
    void SetSelfDeleteUnlessOtherPackagesFolder(CLogScope& log);
    // The pre-install launcher: its process, its file in the setup folder and its Run value.
    void RemovePreInstallLauncher();
    // One hardware ID of an unplugged device's OEM INF: the record's fields become the ID's.
    void UninstallUnpluggedHardwareID(_DEVICE_DATA& device, const CString& csHardwareID, LPCSTR pszSetupFolder,
                                      const CString& csProgramFiles);
    // The post-processing after every device went (step 10 of the run).
    void PostUninstallProcessing(BOOL* pbReboot, CRegOpsPhases& regOps);
    // The run log ends here when the co-installer asked for its files to go.
    void EndRunLogAndDeleteLogFolders();
    // The application uninstall's own pass (the INI uninstall between its registry phases).
    int UninstallAppSections(const CString& csAppID);
    // The directive INF's copy in the store and its OEM INF: the device's part of it removed,
    // then the OEM INF by pnputil; 1 when the OEM INF is gone.
    int RemoveStoreInstalledInf(const CString& csStore, const CString& csInfName);
    BOOL RemoveOemInfDevicePart(const CString& csOemInf, CString& csDeviceID);
    // The "IINF" Add/Remove entry, in either view it lies in; never the Add/Remove key itself.
    void DeleteInstallInfAddRemoveEntry();
    int DeleteOemInfByPnPUtil(const CString& csOemInf);

    // m_pSetupParms is the base's: one pointer serves both.
    CDIFxUninstall m_DIFxUninstall;
    DEVICE_DATA_LIST m_kDeviceDataList;
    KCopyFileList m_klCopyFiles;
    KRegEntryList m_klRegEntries;
    CStringList m_cslFilesToDelete;
    CStringList m_cslServiceInstalled;
    // The INFs whose packages' files m_cslFilesToDelete holds: their own lists keep no file.
    CStringList m_cslRemovedPackageInfs;
    BOOL m_bSoftwareDeviceHandled;
    BOOL m_bEnvironmentReady;
};
