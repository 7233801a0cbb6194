// The replaced device-API table as product code meets it: through CDynamicApi's forwarders, on
// real device-information lists, with the device states Wine itself cannot produce.
#include "device/CDynamicApi.h"

#include "testbed/FakeDeviceApi.h"

#include <gtest/gtest.h>

using testbed::FakeDeviceApi;

namespace {

// The first present device, from the system's real SetupAPI.
class PresentDevice {
public:
    // DIGCF_ALLCLASSES is needed because no class is named. A null list counts as a failure just
    // like INVALID_HANDLE_VALUE, and then no device is asked for.
    PresentDevice()
        : m_hDevInfo(GetDynamicApi()->KSetupDiGetClassDevs(NULL, NULL, NULL,
                                                           DIGCF_PRESENT | DIGCF_ALLCLASSES))
    {
        // SetupAPI rejects the structure unless its size is filled in before the call.
        m_data.cbSize = sizeof m_data;
        m_bFound = m_hDevInfo && m_hDevInfo != INVALID_HANDLE_VALUE &&
                   GetDynamicApi()->KSetupDiEnumDeviceInfo(m_hDevInfo, 0, &m_data);
    }
    // Frees the list through the table in force at that moment. The tests declare the fake before
    // the device, so the list is closed while the fake is still in place.
    ~PresentDevice()
    {
        if (m_hDevInfo && m_hDevInfo != INVALID_HANDLE_VALUE)
            GetDynamicApi()->KSetupDiDestroyDeviceInfoList(m_hDevInfo);
    }
    bool Found() const { return m_bFound; }
    HDEVINFO List() const { return m_hDevInfo; }
    PSP_DEVINFO_DATA Data() { return &m_data; }

private:
    HDEVINFO m_hDevInfo;
    SP_DEVINFO_DATA m_data{};
    bool m_bFound;
};

// What the device layer does to disable or enable a device.
BOOL ChangeState(PresentDevice& device, DWORD dwStateChange, bool bThroughClassInstaller)
{
    SP_PROPCHANGE_PARAMS params{};
    // This is the size of the header alone; the size of the whole structure goes separately into
    // the call that sets the parameters.
    params.ClassInstallHeader.cbSize = sizeof(SP_CLASSINSTALL_HEADER);
    params.ClassInstallHeader.InstallFunction = DIF_PROPERTYCHANGE;
    params.StateChange = dwStateChange;
    // The change applies to one hardware profile, and the HwProfile left at zero means the current
    // one.
    params.Scope = DICS_FLAG_CONFIGSPECIFIC;
    CDynamicApi* api = GetDynamicApi();
    // The parameters must be attached to the device first, since both calls below take the wanted
    // change from there and not from an argument.
    if (!api->KSetupDiSetClassInstallParams(device.List(), device.Data(),
                                            &params.ClassInstallHeader, sizeof params))
        return FALSE;
    return bThroughClassInstaller
               ? api->KSetupDiCallClassInstaller(DIF_PROPERTYCHANGE, device.List(), device.Data())
               : api->KSetupDiChangeState(device.List(), device.Data());
}

// The problem number has a meaning only when the result is true. A failed status call is reported
// as a test failure but does not stop the test; the status is then still 0 unless the call wrote
// to it.
bool HasProblem(DEVINST dnDevInst, ULONG* pulProblem)
{
    ULONG ulStatus = 0;
    *pulProblem = 0;
    CONFIGRET cr = GetDynamicApi()->KCM_Get_DevInst_Status_Ex(&ulStatus, pulProblem, dnDevInst, 0,
                                                              NULL);
    EXPECT_EQ(cr, (CONFIGRET)CR_SUCCESS);
    return (ulStatus & DN_HAS_PROBLEM) != 0;
}

} // namespace

TEST(FakeDeviceApi, DisableAndEnableReachTheDeviceStatusThroughTheForwarders)
{
    FakeDeviceApi fake;
    PresentDevice device;
    ASSERT_TRUE(device.Found());
    DEVINST dn = device.Data()->DevInst;
    ULONG ulProblem = 0;
    // The device must start without a problem, or the one seen after disabling would prove
    // nothing.
    EXPECT_FALSE(HasProblem(dn, &ulProblem));

    // Both roads the device layer may take: SetupDiChangeState, and the class installer's
    // default handler for a property change.
    for (bool bClassInstaller : {false, true}) {
        SCOPED_TRACE(bClassInstaller ? "DIF_PROPERTYCHANGE" : "SetupDiChangeState");
        EXPECT_TRUE(ChangeState(device, DICS_DISABLE, bClassInstaller));
        EXPECT_TRUE(HasProblem(dn, &ulProblem));
        EXPECT_EQ(ulProblem, (ULONG)CM_PROB_DISABLED);
        EXPECT_TRUE(ChangeState(device, DICS_ENABLE, bClassInstaller));
        EXPECT_FALSE(HasProblem(dn, &ulProblem));
    }
    // One disable and one enable on each of the two roads, so both are counted in the same place.
    EXPECT_EQ(fake.DeviceAt(dn).nDisables, 2);
    EXPECT_EQ(fake.DeviceAt(dn).nEnables, 2);
}

TEST(FakeDeviceApi, RestartRequestsAndFailuresAreWhatTheTestSets)
{
    FakeDeviceApi fake;
    PresentDevice device;
    ASSERT_TRUE(device.Found());
    CDynamicApi* api = GetDynamicApi();

    // The flag set here turns up in the device's install parameters after the next change, which
    // is where a caller looks for a restart request.
    fake.dwRestartFlagsAfterChange = DI_NEEDRESTART;
    EXPECT_TRUE(ChangeState(device, DICS_PROPCHANGE, false));
    SP_DEVINSTALL_PARAMS_A params{};
    params.cbSize = sizeof params;
    ASSERT_TRUE(api->KSetupDiGetDeviceInstallParams(device.List(), device.Data(), &params));
    EXPECT_TRUE(params.Flags & DI_NEEDRESTART);
    EXPECT_EQ(fake.DeviceAt(device.Data()->DevInst).nPropertyChanges, 1);

    // A refused change must fail with this error and leave the device as it was, so the status
    // below still shows no problem.
    fake.dwChangeStateError = ERROR_ACCESS_DENIED;
    EXPECT_FALSE(ChangeState(device, DICS_DISABLE, false));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
    ULONG ulProblem = 0;
    EXPECT_FALSE(HasProblem(device.Data()->DevInst, &ulProblem));

    fake.crStatus = CR_NO_SUCH_DEVINST;
    ULONG ulStatus = 0;
    // Called directly because HasProblem expects CR_SUCCESS and would itself report the scripted
    // error as a failure.
    EXPECT_EQ(api->KCM_Get_DevInst_Status_Ex(&ulStatus, &ulProblem, device.Data()->DevInst, 0,
                                             NULL),
              (CONFIGRET)CR_NO_SUCH_DEVINST);
}

TEST(FakeDeviceApi, RootReenumerationAndPendingInstallsAreScripted)
{
    FakeDeviceApi fake;
    CDynamicApi* api = GetDynamicApi();
    DEVINST dnRoot = 0;
    // A null device ID asks for the root of the device tree.
    ASSERT_EQ(api->KCM_Locate_DevInst(&dnRoot, NULL, CM_LOCATE_DEVNODE_NORMAL),
              (CONFIGRET)CR_SUCCESS);
    EXPECT_EQ(api->KCM_Reenumerate_DevInst(dnRoot, 0), (CONFIGRET)CR_SUCCESS);
    fake.crReenumerate = CR_FAILURE;
    EXPECT_EQ(api->KCM_Reenumerate_DevInst(dnRoot, 0), (CONFIGRET)CR_FAILURE);
    // The failed call is recorded as well as the successful one.
    ASSERT_EQ(fake.reenumerateCalls.size(), 2u);
    EXPECT_EQ(fake.reenumerateCalls[0], dnRoot);

    // The answers are used up in order: two timeouts, then the third call finds none left and
    // reports that no installation is pending.
    fake.waitAnswers = {WAIT_TIMEOUT, WAIT_TIMEOUT};
    EXPECT_EQ(api->KCMP_WaitNoPendingInstallEvents(0), (DWORD)WAIT_TIMEOUT);
    EXPECT_EQ(api->KCMP_WaitNoPendingInstallEvents(0), (DWORD)WAIT_TIMEOUT);
    EXPECT_EQ(api->KCMP_WaitNoPendingInstallEvents(0), (DWORD)WAIT_OBJECT_0);
    EXPECT_EQ(fake.nWaitCalls, 3);
}

TEST(FakeDeviceApi, NestedTablesGiveBackInOrder)
{
    FakeDeviceApi outer;
    {
        // Replaces the outer table until the block ends; its destructor must put back the outer
        // one and not the system's.
        FakeDeviceApi inner(FakeDeviceApi::Start::AllMissing);
        EXPECT_EQ(GetDynamicApi()->GetFunctionTable(), &inner.Table());
        EXPECT_EQ(FakeDeviceApi::Current(), &inner);
    }
    EXPECT_EQ(GetDynamicApi()->GetFunctionTable(), &outer.Table());
    EXPECT_EQ(FakeDeviceApi::Current(), &outer);
}
