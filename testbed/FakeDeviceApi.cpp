// The fake device-API table: real exports looked up once, device-state calls answered from the
// model of the current FakeDeviceApi.
#include "testbed/FakeDeviceApi.h"

#include "device/CDynamicApi.h"

#include <cctype>
#include <string>
#include <vector>

namespace testbed {

namespace {

// Puts a function table before the device layer in which system exports serve most entries and
// fakes take over the chosen ones. For a start with real exports, the constructor loads them,
// copies them into the active table and lays the fakes over the copy. A fake reads settings and
// writes journals in the current FakeDeviceApi, and may pass the call on through Real(). Device
// state is kept by DEVINST: changes, removals and uninstalls write it, status and
// install-parameter queries read it. Objects nest, each restoring the previous table and pointer,
// so they must end in reverse order.
FakeDeviceApi* g_pCurrent = nullptr;

// A null element means the call concerns the whole set. It maps to 0, so parameters set without an
// element are found again by a change made without one.
DEVINST DevInstOf(PSP_DEVINFO_DATA DeviceInfoData)
{
    return DeviceInfoData ? DeviceInfoData->DevInst : 0;
}

BOOL Fail(DWORD dwError)
{
    SetLastError(dwError);
    return FALSE;
}

// The system's list, less the nodes the model holds absent when only present ones are asked for.
HDEVINFO WINAPI FakeGetClassDevs(const GUID* ClassGuid, PCSTR Enumerator, HWND hwndParent, DWORD Flags)
{
    FakeDeviceApi* pFake = FakeDeviceApi::Current();
    HDEVINFO hSet = pFake->Real().pfnSetupDiGetClassDevs(ClassGuid, Enumerator, hwndParent, Flags);
    // Without DIGCF_PRESENT the list is returned whole: such a list also names devices that are
    // not there, so absent nodes belong in it.
    if (hSet == INVALID_HANDLE_VALUE || !(Flags & DIGCF_PRESENT) || pFake->absentInstanceIds.empty())
        return hSet;
    // Collected first and deleted afterwards, because deleting shifts the indexes. In a set A, B,
    // C, deleting B at index 1 during the walk would move C to 1, and the next step to 2 would
    // miss it.
    std::vector<SP_DEVINFO_DATA> absent;
    SP_DEVINFO_DATA data;
    for (DWORD i = 0;; ++i) {
        // SetupAPI refuses the structure unless cbSize is filled in.
        data.cbSize = sizeof(data);
        if (!SetupDiEnumDeviceInfo(hSet, i, &data))
            break;
        char szId[MAX_DEVICE_ID_LEN + 1] = {};
        // An element whose ID cannot be read stays in the list.
        if (!SetupDiGetDeviceInstanceIdA(hSet, &data, szId, sizeof(szId), nullptr))
            continue;
        std::string id = szId;
        // Upper case, to match the form in which MarkAbsent stores IDs.
        for (char& c : id)
            c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
        if (pFake->absentInstanceIds.count(id) != 0)
            absent.push_back(data);
    }
    // Takes the elements out of this set only; the devices themselves stay registered on the
    // system.
    for (SP_DEVINFO_DATA& element : absent)
        SetupDiDeleteDeviceInfo(hSet, &element);
    return hSet;
}

BOOL WINAPI FakeSetClassInstallParams(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData,
                                      PSP_CLASSINSTALL_HEADER ClassInstallParams,
                                      DWORD ClassInstallParamsSize)
{
    FakeDeviceApi* f = FakeDeviceApi::Current();
    // Property-change parameters go into the model and not to the system, where
    // ApplyPropertyChange looks them up by the same DEVINST. A second call for a device replaces
    // the first.
    if (ClassInstallParams && ClassInstallParams->InstallFunction == DIF_PROPERTYCHANGE) {
        // The copy below reads a full SP_PROPCHANGE_PARAMS through the header pointer, so a
        // shorter buffer must be refused first.
        if (ClassInstallParamsSize < sizeof(SP_PROPCHANGE_PARAMS))
            return Fail(ERROR_INVALID_PARAMETER);
        f->propertyChangeParams[DevInstOf(DeviceInfoData)] =
            *reinterpret_cast<PSP_PROPCHANGE_PARAMS>(ClassInstallParams);
        return TRUE;
    }
    // Parameters for other install functions go to the system; where the export is missing, the
    // call counts as a success.
    if (f->Real().pfnSetupDiSetClassInstallParams)
        return f->Real().pfnSetupDiSetClassInstallParams(DeviceInfoSet, DeviceInfoData,
                                                         ClassInstallParams,
                                                         ClassInstallParamsSize);
    return TRUE;
}

BOOL WINAPI FakeChangeState(HDEVINFO, PSP_DEVINFO_DATA DeviceInfoData)
{
    return FakeDeviceApi::Current()->ApplyPropertyChange(DeviceInfoData);
}

BOOL WINAPI FakeCallClassInstaller(DI_FUNCTION InstallFunction, HDEVINFO DeviceInfoSet,
                                   PSP_DEVINFO_DATA DeviceInfoData)
{
    FakeDeviceApi* f = FakeDeviceApi::Current();
    // Wine's default handler for a property change is SetupDiChangeState.
    if (InstallFunction == DIF_PROPERTYCHANGE)
        return f->ApplyPropertyChange(DeviceInfoData);
    // A set error replaces the installation: the system's installer is not called.
    if (InstallFunction == DIF_INSTALLDEVICE && f->dwInstallDeviceError)
        return Fail(f->dwInstallDeviceError);
    BOOL bRet = TRUE;
    if (f->Real().pfnSetupDiCallClassInstaller)
        bRet = f->Real().pfnSetupDiCallClassInstaller(InstallFunction, DeviceInfoSet,
                                                      DeviceInfoData);
    // Only a removal that succeeded changes the model. The restart flags are kept there so that a
    // caller asking for the install parameters after the removal can still read them.
    if (bRet && InstallFunction == DIF_REMOVE) {
        FakeDeviceApi::Device& device = f->DeviceAt(DevInstOf(DeviceInfoData));
        device.dwInstallFlags |= f->dwRestartFlagsAfterRemove;
        device.bRemoved = true;
    }
    return bRet;
}

BOOL WINAPI FakeGetDeviceInstallParams(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData,
                                       PSP_DEVINSTALL_PARAMS_A DeviceInstallParams)
{
    FakeDeviceApi* f = FakeDeviceApi::Current();
    // Same demand as SetupAPI makes: the caller must have set cbSize to the structure's exact
    // size, or nothing is written.
    if (!DeviceInstallParams || DeviceInstallParams->cbSize != sizeof(SP_DEVINSTALL_PARAMS_A))
        return Fail(ERROR_INVALID_USER_BUFFER);
    // Wine keeps no install parameters for a device it has removed: the model answers for it.
    bool bFromModel = !f->Real().pfnSetupDiGetDeviceInstallParams ||
                      (DeviceInfoData && f->DeviceAt(DeviceInfoData->DevInst).bRemoved);
    if (!bFromModel) {
        if (!f->Real().pfnSetupDiGetDeviceInstallParams(DeviceInfoSet, DeviceInfoData,
                                                        DeviceInstallParams))
            return FALSE;
    } else {
        // With no system answer the structure starts from zeros, so the only flags the caller sees
        // are those added from the model below.
        ZeroMemory(DeviceInstallParams, sizeof *DeviceInstallParams);
        DeviceInstallParams->cbSize = sizeof *DeviceInstallParams;
    }
    // ORed in, so flags the system reported are kept beside the model's restart flags. A query for
    // the whole set gets no model flags.
    if (DeviceInfoData)
        DeviceInstallParams->Flags |= f->DeviceAt(DeviceInfoData->DevInst).dwInstallFlags;
    return TRUE;
}

CONFIGRET WINAPI FakeLocateDevNode(PDEVINST pdnDevInst, DEVINSTID_A pDeviceID, ULONG ulFlags)
{
    FakeDeviceApi* f = FakeDeviceApi::Current();
    // Comes before the pointer check, so an error set by the test is returned whatever the
    // arguments are.
    if (f->crLocate != CR_SUCCESS)
        return f->crLocate;
    if (!pdnDevInst)
        return CR_INVALID_POINTER;
    // A named device is looked up on the system. A null or empty ID asks for the root of the
    // device tree, which gets the model's fixed handle, so a test can recognize it in
    // reenumerateCalls.
    if (pDeviceID && *pDeviceID) {
        if (!f->Real().pfnCM_Locate_DevInst)
            return CR_NO_SUCH_DEVNODE;
        return f->Real().pfnCM_Locate_DevInst(pdnDevInst, pDeviceID, ulFlags);
    }
    *pdnDevInst = FakeDeviceApi::ROOT_DEVINST;
    return CR_SUCCESS;
}

CONFIGRET WINAPI FakeReenumerateDevNode(DEVINST dnDevInst, ULONG)
{
    FakeDeviceApi* f = FakeDeviceApi::Current();
    // Nothing is scanned; the request is only recorded, even when crReenumerate makes the call
    // fail.
    f->reenumerateCalls.push_back(dnDevInst);
    return f->crReenumerate;
}

CONFIGRET WINAPI FakeGetDevNodeStatus(PULONG pulStatus, PULONG pulProblemNumber,
                                      DEVINST dnDevInst, ULONG, HMACHINE)
{
    FakeDeviceApi* f = FakeDeviceApi::Current();
    if (f->crStatus != CR_SUCCESS)
        return f->crStatus;
    if (!pulStatus || !pulProblemNumber)
        return CR_INVALID_POINTER;
    // The status comes from the model even for a device the system really has. A handle not
    // mentioned before gets a new entry with the default state.
    const FakeDeviceApi::Device& device = f->DeviceAt(dnDevInst);
    // Only FakeUninstallDevice sets this mark. A DIF_REMOVE sets bRemoved instead, which matters
    // to the install-parameter query and not here.
    if (device.bUninstalled)
        return CR_NO_SUCH_DEVINST;
    *pulStatus = device.ulStatus;
    *pulProblemNumber = device.ulProblem;
    return CR_SUCCESS;
}

DWORD WINAPI FakeWaitNoPendingInstallEvents(DWORD)
{
    FakeDeviceApi* f = FakeDeviceApi::Current();
    ++f->nWaitCalls;
    // Answers are used up in order, and an empty queue means that no installation is pending. With
    // WAIT_TIMEOUT queued once, the first call times out and the second succeeds; the timeout
    // passed in is ignored, so no time goes by.
    if (f->waitAnswers.empty())
        return WAIT_OBJECT_0;
    DWORD dwAnswer = f->waitAnswers.front();
    f->waitAnswers.pop_front();
    return dwAnswer;
}

BOOL WINAPI FakeUpdateDriver(HWND, LPCSTR HardwareId, LPCSTR FullInfPath, DWORD InstallFlags,
                             PBOOL bRebootRequired)
{
    FakeDeviceApi* f = FakeDeviceApi::Current();
    // Null strings are stored as empty ones, and the call is recorded before any outcome is
    // chosen, so failed calls are listed too.
    f->updateDriverCalls.push_back(
        {HardwareId ? HardwareId : "", FullInfPath ? FullInfPath : "", InstallFlags});
    // Runs before the answers are read, so the callback can still decide the result of the call it
    // is told about.
    if (f->onUpdateDriver)
        f->onUpdateDriver(f->updateDriverCalls.back());
    // Queued answers come before all other settings, and 0 stands for success. With 5 and 0
    // queued, the first call fails with error 5, the second succeeds, and the third is decided by
    // the settings below.
    if (!f->updateDriverAnswers.empty()) {
        const DWORD dwAnswer = f->updateDriverAnswers.front();
        f->updateDriverAnswers.pop_front();
        if (dwAnswer != 0)
            return Fail(dwAnswer);
        if (bRebootRequired)
            *bRebootRequired = f->bUpdateDriverNeedsReboot;
        // Clears an error left by an earlier call, so a caller that reads GetLastError after
        // success does not find a stale one.
        SetLastError(ERROR_SUCCESS);
        return TRUE;
    }
    // The real update comes before dwUpdateDriverError, which therefore has no effect while this
    // is on and the export exists. The parent window is dropped: the system gets NULL.
    if (f->bRealUpdateDriver && f->Real().pfnUpdateDriverForPlugAndPlayDevices != nullptr)
        return f->Real().pfnUpdateDriverForPlugAndPlayDevices(NULL, HardwareId, FullInfPath, InstallFlags,
                                                              bRebootRequired);
    if (f->dwUpdateDriverError)
        return Fail(f->dwUpdateDriverError);
    if (bRebootRequired)
        *bRebootRequired = f->bUpdateDriverNeedsReboot;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL WINAPI FakeUninstallDevice(HWND, HDEVINFO, PSP_DEVINFO_DATA DeviceInfoData, DWORD,
                                PBOOL NeedReboot)
{
    FakeDeviceApi* f = FakeDeviceApi::Current();
    // Recorded before the error is checked, so a refused uninstall is in the journal as well.
    f->uninstallCalls.push_back(DevInstOf(DeviceInfoData));
    if (f->dwUninstallError)
        return Fail(f->dwUninstallError);
    // Changes the model alone; the system's device stays. From now on FakeGetDevNodeStatus answers
    // CR_NO_SUCH_DEVINST for it.
    f->DeviceAt(DevInstOf(DeviceInfoData)).bUninstalled = true;
    if (NeedReboot)
        *NeedReboot = f->bUninstallNeedsReboot;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

// The driver type the system is asked for: a class-driver list stands in as a compatible one.
DWORD DriverTypeFor(DWORD DriverType)
{
    FakeDeviceApi* f = FakeDeviceApi::Current();
    // Building, enumerating and destroying all translate the type here. They must agree, since
    // SetupAPI keeps a separate list for each type: one built as compatible would not be found as
    // a class list.
    return f->bClassDriversFromInf && DriverType == SPDIT_CLASSDRIVER ? SPDIT_COMPATDRIVER : DriverType;
}

// Gives the element the hardware ID "ROOT\<device name>" taken from its instance ID.
void GiveRootHardwareId(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData)
{
    char szId[MAX_DEVICE_ID_LEN + 1] = {};
    if (!SetupDiGetDeviceInstanceIdA(DeviceInfoSet, DeviceInfoData, szId, sizeof szId, nullptr))
        return;
    std::string id = szId;
    // Cuts off the instance part: "ROOT\TESTDEV\0000" becomes "ROOT\TESTDEV". An ID without a
    // backslash leaves the device as it is.
    size_t last = id.rfind('\\');
    if (last == std::string::npos)
        return;
    // The property is a multi-string, so one terminator ends the ID and a second ends the list.
    // For "ROOT\TESTDEV" that makes 12 + 2 = 14 bytes, and the size passed below counts both. The
    // write replaces any hardware IDs the element had.
    std::string multiSz = id.substr(0, last) + '\0' + '\0';
    SetupDiSetDeviceRegistryPropertyA(DeviceInfoSet, DeviceInfoData, SPDRP_HARDWAREID,
                                      reinterpret_cast<const BYTE*>(multiSz.data()),
                                      static_cast<DWORD>(multiSz.size()));
}

BOOL WINAPI FakeBuildDriverInfoList(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData,
                                    DWORD DriverType)
{
    FakeDeviceApi* f = FakeDeviceApi::Current();
    if (!f->Real().pfnSetupDiBuildDriverInfoList)
        return Fail(ERROR_CALL_NOT_IMPLEMENTED);
    // A compatible list is found by matching the device's IDs against the INF, so an element
    // without a hardware ID would match no driver. This is needed only when the type was exchanged
    // and there is an element to write to.
    if (DriverTypeFor(DriverType) != DriverType && DeviceInfoData)
        GiveRootHardwareId(DeviceInfoSet, DeviceInfoData);
    return f->Real().pfnSetupDiBuildDriverInfoList(DeviceInfoSet, DeviceInfoData,
                                                   DriverTypeFor(DriverType));
}

BOOL WINAPI FakeEnumDriverInfo(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData,
                               DWORD DriverType, DWORD MemberIndex,
                               PSP_DRVINFO_DATA_A DriverInfoData)
{
    FakeDeviceApi* f = FakeDeviceApi::Current();
    if (!f->Real().pfnSetupDiEnumDriverInfo)
        return Fail(ERROR_CALL_NOT_IMPLEMENTED);
    // Reads the list under the type it was built with; the index and the structure pass through
    // unchanged.
    return f->Real().pfnSetupDiEnumDriverInfo(DeviceInfoSet, DeviceInfoData,
                                              DriverTypeFor(DriverType), MemberIndex,
                                              DriverInfoData);
}

BOOL WINAPI FakeDestroyDriverInfoList(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData,
                                      DWORD DriverType)
{
    FakeDeviceApi* f = FakeDeviceApi::Current();
    if (!f->Real().pfnSetupDiDestroyDriverInfoList)
        return Fail(ERROR_CALL_NOT_IMPLEMENTED);
    // Takes the same translated type as the build, so the list that was really made is the one
    // freed.
    return f->Real().pfnSetupDiDestroyDriverInfoList(DeviceInfoSet, DeviceInfoData,
                                                     DriverTypeFor(DriverType));
}

// Wine has no SetupDiSetSelectedDriver (either form ends the process). It selects a driver only
// as the best of the compatible list, so the list must offer the driver asked for as its best:
// the fixtures' INFs give each device one driver.
BOOL WINAPI FakeSetSelectedDriver(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData,
                                  PSP_DRVINFO_DATA_A DriverInfoData)
{
    if (!DriverInfoData || !SetupDiSelectBestCompatDrv(DeviceInfoSet, DeviceInfoData))
        return Fail(ERROR_INVALID_PARAMETER);
    SP_DRVINFO_DATA_A selected{};
    selected.cbSize = sizeof selected;
    // Confirms by description, in any case, that the best driver is the one asked for, so a device
    // with several matching drivers fails here and does not go on with another one. The comparison
    // is made only when the selection can be read back.
    if (SetupDiGetSelectedDriverA(DeviceInfoSet, DeviceInfoData, &selected) &&
        lstrcmpiA(selected.Description, DriverInfoData->Description) != 0)
        return Fail(ERROR_INVALID_PARAMETER);
    return TRUE;
}

} // namespace

// A named mutex, so tests in separate processes of one session take turns. It is created unowned
// and then waited for, which works the same whether this process made it or opened an existing
// one.
AbortRequestKeyLock::AbortRequestKeyLock()
    : m_hMutex(CreateMutexA(NULL, FALSE, "TelvoricTestAbortRequestKey"))
{
    // Waits without limit. If an owner ended without releasing the mutex, the wait still returns
    // with ownership, so a crashed test does not block the others.
    if (m_hMutex)
        WaitForSingleObject(m_hMutex, INFINITE);
}

AbortRequestKeyLock::~AbortRequestKeyLock()
{
    if (m_hMutex) {
        // A mutex can be released only by the thread that owns it, so the lock must be destroyed
        // on the thread that made it.
        ReleaseMutex(m_hMutex);
        CloseHandle(m_hMutex);
    }
}

// The initializers read the table and object in force before the body replaces them; the
// destructor needs both to undo a nested start.
FakeDeviceApi::FakeDeviceApi(Start start)
    : m_pPreviousTable(GetDynamicApi()->GetFunctionTable()), m_pPrevious(g_pCurrent)
{
    if (start == Start::RealWithFakeDeviceState) {
        LoadReal();
        // Copied before the fakes go in, so m_real keeps the system's exports. A fake that passes
        // a call on through Real() would otherwise call itself.
        m_table = m_real;
        InstallFakes();
    }
    g_pCurrent = this;
    GetDynamicApi()->SetFunctionTable(&m_table);
}

FakeDeviceApi::~FakeDeviceApi()
{
    // The old table goes back before the libraries are freed, because the entries of this one
    // point into them.
    GetDynamicApi()->SetFunctionTable(m_pPreviousTable);
    g_pCurrent = m_pPrevious;
    for (HMODULE h : m_libraries)
        FreeLibrary(h);
}

FakeDeviceApi* FakeDeviceApi::Current() { return g_pCurrent; }

// Indexing makes an entry on first use, so a test or a fake can refer to a device without
// registering it.
FakeDeviceApi::Device& FakeDeviceApi::DeviceAt(DEVINST dnDevInst) { return m_devices[dnDevInst]; }

void FakeDeviceApi::MarkAbsent(const std::string& instanceId)
{
    // Stored in upper case because device instance IDs do not depend on case: "Root\abc\0000" and
    // "ROOT\ABC\0000" become one entry.
    std::string id = instanceId;
    for (char& c : id)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    absentInstanceIds.insert(id);
}

// Both ways to change a device's state, SetupDiChangeState and the class installer with
// DIF_PROPERTYCHANGE, end here. The set error is checked first and leaves the model as it was.
BOOL FakeDeviceApi::ApplyPropertyChange(PSP_DEVINFO_DATA DeviceInfoData)
{
    if (dwChangeStateError)
        return Fail(dwChangeStateError);
    // Needs an earlier FakeSetClassInstallParams for the same DEVINST. The parameters are not used
    // up, so a repeated call applies the same change again.
    auto it = propertyChangeParams.find(DevInstOf(DeviceInfoData));
    if (it == propertyChangeParams.end())
        return Fail(ERROR_NO_CLASSINSTALL_PARAMS);
    Device& device = DeviceAt(DevInstOf(DeviceInfoData));
    switch (it->second.StateChange) {
    case DICS_DISABLE:
        // Started and has-problem are exchanged together here and in the enable case, so after
        // either one exactly one of the two bits is set; other status bits are kept.
        device.ulStatus = (device.ulStatus & ~DN_STARTED) | DN_HAS_PROBLEM;
        device.ulProblem = CM_PROB_DISABLED;
        ++device.nDisables;
        break;
    case DICS_ENABLE:
        device.ulStatus = (device.ulStatus & ~DN_HAS_PROBLEM) | DN_STARTED;
        device.ulProblem = 0;
        ++device.nEnables;
        break;
    // A restart of the device in place: it is counted, but status and problem stay as they were,
    // so a disabled device remains disabled.
    case DICS_PROPCHANGE:
        ++device.nPropertyChanges;
        break;
    default:
        // Returns before the restart flags are added, so a refused change leaves no request for a
        // restart.
        return Fail(ERROR_INVALID_PARAMETER);
    }
    device.dwInstallFlags |= dwRestartFlagsAfterChange;
    return TRUE;
}

void FakeDeviceApi::LoadReal()
{
    // LoadLibrary gives each module a reference of its own, so the entries stay valid until the
    // destructor frees them, whatever else loads or unloads the library.
    HMODULE hSetupApi = LoadLibraryA("setupapi.dll");
    HMODULE hCfgMgr = LoadLibraryA("cfgmgr32.dll");
    HMODULE hKernel32 = LoadLibraryA("kernel32.dll");
    HMODULE hNewDev = LoadLibraryA("newdev.dll");
    // A library that did not load is left out of the list to free; its entries become null below.
    for (HMODULE h : {hSetupApi, hCfgMgr, hKernel32, hNewDev})
        if (h)
            m_libraries.push_back(h);

// Casts each export to the type of its table entry. A missing library or export gives null, which
// is why fakes test several Real() entries before calling them.
#define TESTBED_REAL(entry, module, name)                                                       \
    m_real.entry = module ? reinterpret_cast<decltype(m_real.entry)>(GetProcAddress(module, name)) \
                          : nullptr
    TESTBED_REAL(pfnSetupCopyOEMInf, hSetupApi, "SetupCopyOEMInfA");
    TESTBED_REAL(pfnSetupDiCallClassInstaller, hSetupApi, "SetupDiCallClassInstaller");
    TESTBED_REAL(pfnSetupDiDestroyDeviceInfoList, hSetupApi, "SetupDiDestroyDeviceInfoList");
    TESTBED_REAL(pfnSetupDiGetDeviceRegistryProperty, hSetupApi,
                 "SetupDiGetDeviceRegistryPropertyA");
    TESTBED_REAL(pfnSetupDiEnumDeviceInfo, hSetupApi, "SetupDiEnumDeviceInfo");
    TESTBED_REAL(pfnSetupDiGetClassDevs, hSetupApi, "SetupDiGetClassDevsA");
    TESTBED_REAL(pfnSetupDiDestroyDriverInfoList, hSetupApi, "SetupDiDestroyDriverInfoList");
    TESTBED_REAL(pfnSetupDiRegisterDeviceInfo, hSetupApi, "SetupDiRegisterDeviceInfo");
    TESTBED_REAL(pfnSetupDiSetSelectedDevice, hSetupApi, "SetupDiSetSelectedDevice");
    TESTBED_REAL(pfnSetupDiSetDeviceInstallParams, hSetupApi, "SetupDiSetDeviceInstallParamsA");
    TESTBED_REAL(pfnSetupDiEnumDriverInfo, hSetupApi, "SetupDiEnumDriverInfoA");
    TESTBED_REAL(pfnSetupDiBuildDriverInfoList, hSetupApi, "SetupDiBuildDriverInfoList");
    TESTBED_REAL(pfnSetupDiCreateDeviceInfo, hSetupApi, "SetupDiCreateDeviceInfoA");
    TESTBED_REAL(pfnSetupDiCreateDeviceInfoList, hSetupApi, "SetupDiCreateDeviceInfoList");
    TESTBED_REAL(pfnSetupDiClassGuidsFromName, hSetupApi, "SetupDiClassGuidsFromNameA");
    TESTBED_REAL(pfnSetupDiDeleteDevRegKey, hSetupApi, "SetupDiDeleteDevRegKey");
    TESTBED_REAL(pfnSetupDiGetDeviceInstanceId, hSetupApi, "SetupDiGetDeviceInstanceIdA");
    TESTBED_REAL(pfnSetupDiGetDeviceInstallParams, hSetupApi, "SetupDiGetDeviceInstallParamsA");
    TESTBED_REAL(pfnSetupIterateCabinet, hSetupApi, "SetupIterateCabinetA");
    TESTBED_REAL(pfnSetupCloseInfFile, hSetupApi, "SetupCloseInfFile");
    TESTBED_REAL(pfnSetupInstallFromInfSection, hSetupApi, "SetupInstallFromInfSectionA");
    TESTBED_REAL(pfnSetupInitDefaultQueueCallback, hSetupApi, "SetupInitDefaultQueueCallback");
    TESTBED_REAL(pfnSetupDefaultQueueCallback, hSetupApi, "SetupDefaultQueueCallbackA");
    TESTBED_REAL(pfnSetupFindNextLine, hSetupApi, "SetupFindNextLine");
    TESTBED_REAL(pfnSetupGetStringField, hSetupApi, "SetupGetStringFieldA");
    TESTBED_REAL(pfnSetupGetBinaryField, hSetupApi, "SetupGetBinaryField");
    TESTBED_REAL(pfnSetupFindFirstLine, hSetupApi, "SetupFindFirstLineA");
    TESTBED_REAL(pfnSetupOpenInfFile, hSetupApi, "SetupOpenInfFileA");
    TESTBED_REAL(pfnSetupGetTargetPath, hSetupApi, "SetupGetTargetPathA");
    TESTBED_REAL(pfnSetupGetSourceFileLocation, hSetupApi, "SetupGetSourceFileLocationA");
    TESTBED_REAL(pfnSetupGetLineText, hSetupApi, "SetupGetLineTextA");
    // These three take wide strings and stand beside their ANSI forms; the other text functions
    // looked up here are the ANSI ones.
    TESTBED_REAL(pfnSetupOpenInfFileW, hSetupApi, "SetupOpenInfFileW");
    TESTBED_REAL(pfnSetupFindFirstLineW, hSetupApi, "SetupFindFirstLineW");
    TESTBED_REAL(pfnSetupGetStringFieldW, hSetupApi, "SetupGetStringFieldW");
    TESTBED_REAL(pfnSetupDiGetDeviceInfoListDetail, hSetupApi, "SetupDiGetDeviceInfoListDetailA");
    TESTBED_REAL(pfnSetupDiOpenDevRegKey, hSetupApi, "SetupDiOpenDevRegKey");
    TESTBED_REAL(pfnSetupDiSetClassInstallParams, hSetupApi, "SetupDiSetClassInstallParamsA");
    // The exports are named DevNode; the DevInst names are the SDK header's aliases for them.
    TESTBED_REAL(pfnCM_Locate_DevInst, hCfgMgr, "CM_Locate_DevNodeA");
    TESTBED_REAL(pfnCM_Reenumerate_DevInst, hCfgMgr, "CM_Reenumerate_DevNode");
    TESTBED_REAL(pfnCM_Get_DevInst_Status_Ex, hCfgMgr, "CM_Get_DevNode_Status_Ex");
    TESTBED_REAL(pfnCMP_WaitNoPendingInstallEvents, hCfgMgr, "CMP_WaitNoPendingInstallEvents");
    TESTBED_REAL(pfnUpdateDriverForPlugAndPlayDevices, hNewDev,
                 "UpdateDriverForPlugAndPlayDevicesA");
    TESTBED_REAL(pfnModule32First, hKernel32, "Module32First");
    TESTBED_REAL(pfnCreateToolhelp32Snapshot, hKernel32, "CreateToolhelp32Snapshot");
    TESTBED_REAL(pfnProcess32First, hKernel32, "Process32First");
    TESTBED_REAL(pfnProcess32Next, hKernel32, "Process32Next");
    TESTBED_REAL(pfnSetupUninstallOEMInf, hSetupApi, "SetupUninstallOEMInfA");
    TESTBED_REAL(pfnSetupEnumInfSections, hSetupApi, "SetupEnumInfSectionsA");
    // Wine does not export this one, so there the entry is null.
    TESTBED_REAL(pfnSetupGetInfDriverStoreLocation, hSetupApi, "SetupGetInfDriverStoreLocationA");
    TESTBED_REAL(pfnModule32Next, hKernel32, "Module32Next");
    TESTBED_REAL(pfnSetupTermDefaultQueueCallback, hSetupApi, "SetupTermDefaultQueueCallback");
    TESTBED_REAL(pfnSetupDiSetDeviceRegistryProperty, hSetupApi, "SetupDiSetDeviceRegistryPropertyA");
    TESTBED_REAL(pfnSetupDiDeleteDeviceInfo, hSetupApi, "SetupDiDeleteDeviceInfo");
#undef TESTBED_REAL
    // Never looked up: Wine ends the process in these three.
    m_real.pfnSetupDiChangeState = nullptr;
    m_real.pfnDiUninstallDevice = nullptr;
    m_real.pfnSetupDiSetSelectedDriver = nullptr;
}

void FakeDeviceApi::InstallFakes()
{
    // Writes to the active table only. An entry not replaced here keeps the system's export from
    // the copy.
    m_table.pfnSetupDiGetClassDevs = FakeGetClassDevs;
    m_table.pfnSetupDiSetClassInstallParams = FakeSetClassInstallParams;
    m_table.pfnSetupDiChangeState = FakeChangeState;
    m_table.pfnSetupDiCallClassInstaller = FakeCallClassInstaller;
    m_table.pfnSetupDiGetDeviceInstallParams = FakeGetDeviceInstallParams;
    m_table.pfnCM_Locate_DevInst = FakeLocateDevNode;
    m_table.pfnCM_Reenumerate_DevInst = FakeReenumerateDevNode;
    m_table.pfnCM_Get_DevInst_Status_Ex = FakeGetDevNodeStatus;
    m_table.pfnCMP_WaitNoPendingInstallEvents = FakeWaitNoPendingInstallEvents;
    m_table.pfnUpdateDriverForPlugAndPlayDevices = FakeUpdateDriver;
    m_table.pfnDiUninstallDevice = FakeUninstallDevice;
    // The three driver-list entries are replaced together, because each must translate the driver
    // type in the same way.
    m_table.pfnSetupDiBuildDriverInfoList = FakeBuildDriverInfoList;
    m_table.pfnSetupDiEnumDriverInfo = FakeEnumDriverInfo;
    m_table.pfnSetupDiDestroyDriverInfoList = FakeDestroyDriverInfoList;
    // This entry, like those for changing state and uninstalling, is null in the copied table, so
    // without its fake a caller would have nothing to call.
    m_table.pfnSetupDiSetSelectedDriver = FakeSetSelectedDriver;
}

} // namespace testbed
