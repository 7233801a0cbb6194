// A device-API table for tests, installed in the run-time loader (CDynamicApi) for the object's
// lifetime, so that product code reaches it through its ordinary forwarders.
//
// By default it starts from the system's real exports and replaces what Wine cannot do, or must
// never be reached because it ends the process there: state changes (SetupDiChangeState and
// DIF_PROPERTYCHANGE), device uninstall, driver update, device status, root re-enumeration and
// the pending-install wait. Those are answered from a small device model kept by this object;
// tests set the answers (failures, restart requests) and read what was asked. Any entry of
// Table() may be replaced further, or set to NULL to make one export missing.
//
// One object at a time is current; a nested one takes over and gives back on destruction.
//
// The driver update forwarder looks for, and removes, the outside abort request in the real
// registry. So that they never take a request another test has just set,
// every FakeDeviceApi holds AbortRequestKeyLock for its lifetime, as does every test that sets
// the request.
#pragma once

#include "device/DeviceApiTable.h"

#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace testbed {

// A lock across the test processes of a run for HKLM "SOFTWARE\TLVR_YOR_MUTEX" (the abort
// request). Recursive within a thread.
class AbortRequestKeyLock {
public:
    AbortRequestKeyLock();
    ~AbortRequestKeyLock();
    AbortRequestKeyLock(const AbortRequestKeyLock&) = delete;
    AbortRequestKeyLock& operator=(const AbortRequestKeyLock&) = delete;

private:
    HANDLE m_hMutex;
};

class FakeDeviceApi {
public:
    enum class Start {
        RealWithFakeDeviceState, // real exports, device state from the model
        AllMissing,              // every entry NULL: every library function reads as missing
    };

    explicit FakeDeviceApi(Start start = Start::RealWithFakeDeviceState);
    ~FakeDeviceApi();
    FakeDeviceApi(const FakeDeviceApi&) = delete;
    FakeDeviceApi& operator=(const FakeDeviceApi&) = delete;

    // The installed table; changes take effect at once.
    DEVICE_API_TABLE& Table() { return m_table; }
    // The system's own exports (NULL where it has none). SetupDiChangeState, DiUninstallDevice and
    // SetupDiSetSelectedDriverA are always NULL here: Wine ends the process in them (the table
    // selects the best compatible driver instead, which must be the driver asked for).
    const DEVICE_API_TABLE& Real() const { return m_real; }

    // One device of the model, keyed by its DevInst; a device not seen before is started and has
    // no problem.
    struct Device {
        ULONG ulStatus = DN_DRIVER_LOADED | DN_STARTED;
        ULONG ulProblem = 0;
        DWORD dwInstallFlags = 0; // added to SetupDiGetDeviceInstallParams's Flags
        bool bUninstalled = false;
        bool bRemoved = false;    // DIF_REMOVE succeeded: install parameters come from the model
        int nDisables = 0;
        int nEnables = 0;
        int nPropertyChanges = 0; // DICS_PROPCHANGE (restart) requests
    };
    Device& DeviceAt(DEVINST dnDevInst);

    // The DevInst the fake CM_Locate_DevNode gives for the root (no device ID).
    static const DEVINST ROOT_DEVINST = 1;

    // Answers. A non-zero error makes the call fail with that last error.
    DWORD dwChangeStateError = 0;        // SetupDiChangeState and DIF_PROPERTYCHANGE
    DWORD dwRestartFlagsAfterChange = 0; // e.g. DI_NEEDRESTART after a state change
    DWORD dwRestartFlagsAfterRemove = 0; // e.g. DI_NEEDREBOOT after DIF_REMOVE
    DWORD dwUninstallError = 0;          // DiUninstallDevice
    BOOL bUninstallNeedsReboot = FALSE;
    DWORD dwUpdateDriverError = 0;       // UpdateDriverForPlugAndPlayDevices
    BOOL bUpdateDriverNeedsReboot = FALSE;
    DWORD dwInstallDeviceError = 0;      // DIF_INSTALLDEVICE (before the system is asked)
    // Wine builds no class-driver lists (SPDIT_CLASSDRIVER). When set, such a list is built as
    // the compatible-driver list of the element's INF (DI_ENUMSINGLEINF) for the hardware ID
    // "ROOT\<device name>", which the element is given first.
    bool bClassDriversFromInf = false;
    // Registered device nodes that are not present (Wine counts every node as present): device
    // instance IDs, upper case. Lists of present devices (DIGCF_PRESENT) leave them out; lists of
    // every node still hold them.
    std::set<std::string> absentInstanceIds;
    void MarkAbsent(const std::string& instanceId);
    CONFIGRET crLocate = CR_SUCCESS;
    CONFIGRET crReenumerate = CR_SUCCESS;
    CONFIGRET crStatus = CR_SUCCESS;
    // CMP_WaitNoPendingInstallEvents answers in this order, then WAIT_OBJECT_0.
    std::deque<DWORD> waitAnswers;

    // What the fakes were asked.
    struct UpdateDriverCall {
        std::string hardwareId;
        std::string infPath;
        DWORD dwInstallFlags;
    };
    std::vector<UpdateDriverCall> updateDriverCalls;
    // ---- The driver update as the install run's tests see it ----
    // Called at each driver update, before it is answered (to record what the co-installer would
    // find then: the mutex, "CmdLine", "YORRQIFlags").
    std::function<void(const UpdateDriverCall&)> onUpdateDriver;
    // Answers of the driver updates in order (0 success, else the call's error); when they run out,
    // dwUpdateDriverError, or the system's own update when bRealUpdateDriver is set.
    std::deque<DWORD> updateDriverAnswers;
    bool bRealUpdateDriver = false;
    std::vector<DEVINST> uninstallCalls;
    std::vector<DEVINST> reenumerateCalls;
    int nWaitCalls = 0;

    // Used by the fake functions; the object installed now.
    static FakeDeviceApi* Current();
    BOOL ApplyPropertyChange(PSP_DEVINFO_DATA DeviceInfoData);
    std::map<DEVINST, SP_PROPCHANGE_PARAMS> propertyChangeParams; // as set, by device

private:
    void LoadReal();
    void InstallFakes();

    AbortRequestKeyLock m_lock;
    DEVICE_API_TABLE m_table{};
    DEVICE_API_TABLE m_real{};
    std::map<DEVINST, Device> m_devices;
    std::vector<HMODULE> m_libraries;
    const DEVICE_API_TABLE* m_pPreviousTable;
    FakeDeviceApi* m_pPrevious;
};

} // namespace testbed
