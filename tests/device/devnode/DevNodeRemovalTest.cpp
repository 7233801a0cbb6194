// CDevNode's removal and state operations: the class installer's removal for real on Wine's
// devices, and what Wine cannot do (the new-device library's uninstall, state changes, the status
// of a device, restart requests) answered by the device model of FakeDeviceApi.
#include "device/devnode/CDevNode.h"

#include "testbed/DeviceFixture.h"
#include "testbed/FakeClock.h"
#include "testbed/FakeDeviceApi.h"
#include "testbed/RunLog.h"

#include "DevNodeTestBed.h"

#include <gtest/gtest.h>

using devnodetest::Tag;

TEST(DevNodeRemoval, ClassInstallerRemovalRemovesForRealAndTakesTheRestartFlagFromTheSystem)
{
    // Only DI_NEEDREBOOT turns into a restart request. DI_NEEDRESTART, a different flag of the
    // same set, must leave the answer FALSE.
    struct Row {
        const char* name;
        DWORD dwFlagsAfterRemove;
        BOOL expectedReboot;
    } rows[] = {
        {"no restart asked", 0, FALSE},
        {"restart asked", DI_NEEDREBOOT, TRUE},
        {"another flag only", DI_NEEDRESTART, FALSE},
    };
    for (const Row& row : rows) {
        const std::string tag = Tag("RM1");
        testbed::DeviceFixture fixture;
        // A new device for each row, because the removal in the row before really took its device
        // away.
        const std::string id = fixture.Add({"PCI\\VEN_7E2D&DEV_" + tag});
        ASSERT_FALSE(id.empty());
        testbed::FakeDeviceApi fake;
        fake.dwRestartFlagsAfterRemove = row.dwFlagsAfterRemove;
        CDevNode node(("DEV_" + tag).c_str(), FALSE, TRUE, nullptr);
        ASSERT_TRUE(node.IsValid());
        // Starts as the opposite of the expected answer, so a call that never writes it fails the
        // row.
        BOOL bReboot = !row.expectedReboot;
        EXPECT_TRUE(node.RemoveDeviceMethod1(&bReboot)) << row.name;
        EXPECT_EQ(bReboot, row.expectedReboot) << row.name;
        EXPECT_FALSE(testbed::IsDevicePresent(id)) << row.name;
    }
}

TEST(DevNodeRemoval, PlainRemovalRemovesTheHeldDeviceOnly)
{
    const std::string tag = Tag("RM0");
    testbed::DeviceFixture fixture;
    const std::string gone = fixture.Add({"PCI\\VEN_7E2D&DEV_" + tag + "&SUBSYS_1"});
    const std::string kept = fixture.Add({"PCI\\VEN_7E2D&DEV_" + tag + "&SUBSYS_2"});
    ASSERT_FALSE(gone.empty());
    ASSERT_FALSE(kept.empty());
    // The text runs on into "&SUBSYS_1", which tells the two devices apart. The tag alone is in
    // both IDs, and the node would hold whichever is enumerated first.
    CDevNode node(("DEV_" + tag + "&SUBSYS_1").c_str(), FALSE, TRUE, nullptr);
    ASSERT_TRUE(node.IsValid());
    // Success is judged by the device list below: the held device is gone and its sibling is still
    // present.
    node.RemoveDevice();
    EXPECT_FALSE(testbed::IsDevicePresent(gone));
    EXPECT_TRUE(testbed::IsDevicePresent(kept));
}

TEST(DevNodeRemoval, NewDeviceLibraryUninstallReportsItsOwnAnswers)
{
    const std::string tag = Tag("RM2");
    testbed::DeviceFixture fixture;
    // One device serves all rows, because the uninstall is answered by the fake and does not take
    // the device out of Wine's list. Each row finds it again.
    ASSERT_FALSE(fixture.Add({"PCI\\VEN_7E2D&DEV_" + tag}).empty());
    struct Row {
        const char* name;
        DWORD dwError;
        BOOL bNeedsReboot;
        BOOL expected;
        BOOL expectedReboot;
    } rows[] = {
        {"uninstalled", 0, FALSE, TRUE, FALSE},
        {"uninstalled, restart needed", 0, TRUE, TRUE, TRUE},
        {"refused", ERROR_ACCESS_DENIED, TRUE, FALSE, FALSE},
    };
    for (const Row& row : rows) {
        // Made anew in each row, so uninstallCalls starts empty and the expected count stays 1.
        testbed::FakeDeviceApi fake;
        fake.dwUninstallError = row.dwError;
        fake.bUninstallNeedsReboot = row.bNeedsReboot;
        CDevNode node(("DEV_" + tag).c_str(), FALSE, TRUE, nullptr);
        ASSERT_TRUE(node.IsValid());
        BOOL bReboot = TRUE;
        EXPECT_EQ(node.RemoveDeviceMethod2(&bReboot), row.expected) << row.name;
        EXPECT_EQ(bReboot, row.expectedReboot) << row.name;
        ASSERT_EQ(fake.uninstallCalls.size(), 1u) << row.name;
        // The library must be given the very device instance that the node holds.
        EXPECT_EQ(fake.uninstallCalls[0], node.GetDevInfoData().DevInst) << row.name;
    }
}

TEST(DevNodeRemoval, WithoutADeviceNothingIsRemovedOrChanged)
{
    testbed::ScopedRunLog log;
    testbed::FakeDeviceApi fake;
    testbed::FakeClock clock;
    CDevNode node("VEN_7E2D&DEV_NOSUCHDEVICE_ZZ", FALSE, TRUE, nullptr);
    ASSERT_FALSE(node.IsValid());
    BOOL bReboot = TRUE;
    EXPECT_FALSE(node.RemoveDeviceMethod1(&bReboot));
    EXPECT_FALSE(bReboot);
    // Set back to TRUE, since the call before cleared it; otherwise the check after
    // RemoveDeviceMethod2 would prove nothing.
    bReboot = TRUE;
    EXPECT_FALSE(node.RemoveDeviceMethod2(&bReboot));
    EXPECT_FALSE(bReboot);
    // The failure must come before the library is reached, not from an answer of the library.
    EXPECT_TRUE(fake.uninstallCalls.empty());
    EXPECT_FALSE(node.ChangeDeviceState(TRUE));
    EXPECT_TRUE(fake.propertyChangeParams.empty());
    EXPECT_TRUE(node.CheckDeviceState(FALSE)) << "no device counts as disabled";
    // CheckDeviceState asks whether the device is in the state given. With no device, "enabled" is
    // denied and "disabled" is confirmed, so its FALSE must not be read as an error.
    EXPECT_FALSE(node.CheckDeviceState(TRUE));
    EXPECT_FALSE(node.IsDeviceInstalled(FALSE));
    EXPECT_TRUE(log.Contains("CDevNode::RemoveDeviceMethod1 : bRetVal = 0"));
    EXPECT_TRUE(log.Contains("CDevNode::CheckDeviceState : bCheckEnable = 0"));
}

TEST(DevNodeState, DisableEnableAndResetAreCheckedAgainstTheDeviceModel)
{
    const std::string tag = Tag("ST");
    testbed::DeviceFixture fixture;
    ASSERT_FALSE(fixture.Add({"PCI\\VEN_7E2D&DEV_" + tag}).empty());
    testbed::FakeDeviceApi fake;
    CDevNode node(("DEV_" + tag).c_str(), FALSE, TRUE, nullptr);
    ASSERT_TRUE(node.IsValid());
    const DEVINST devInst = node.GetDevInfoData().DevInst;

    EXPECT_TRUE(node.CheckDeviceState(TRUE));
    EXPECT_FALSE(node.CheckDeviceState(FALSE));
    ASSERT_TRUE(node.ChangeDeviceState(FALSE));
    // The fake keeps the parameters of a state change under the device instance, which lets the
    // test see what was really asked for.
    const SP_PROPCHANGE_PARAMS& params = fake.propertyChangeParams[devInst];
    EXPECT_EQ(params.ClassInstallHeader.InstallFunction, (DI_FUNCTION)DIF_PROPERTYCHANGE);
    EXPECT_EQ(params.StateChange, (DWORD)DICS_DISABLE);
    EXPECT_EQ(params.Scope, (DWORD)DICS_FLAG_CONFIGSPECIFIC);
    // With the configuration-specific scope, profile 0 means the current hardware profile.
    EXPECT_EQ(params.HwProfile, 0u);
    EXPECT_TRUE(node.CheckDeviceState(FALSE));
    EXPECT_FALSE(node.CheckDeviceState(TRUE));
    ASSERT_TRUE(node.ChangeDeviceState(TRUE));
    EXPECT_TRUE(node.CheckDeviceState(TRUE));

    // Reset: disabled during the pause, enabled after it.
    testbed::FakeClock clock;
    bool disabledDuringPause = false;
    // The pause is the only moment at which the disabled state can be seen, since ResetDevice has
    // enabled the device again by the time it returns. The callback therefore looks at the model
    // from inside the sleep.
    clock.onSleep = [&](int, DWORD) { disabledDuringPause = fake.DeviceAt(devInst).ulProblem == CM_PROB_DISABLED; };
    node.ResetDevice();
    EXPECT_EQ(clock.Sleeps(), 1);
    EXPECT_EQ(clock.SleptMs(), 1000u);
    EXPECT_TRUE(disabledDuringPause);
    // One disable from the direct call above and one from the reset make 2; the enables add up in
    // the same way.
    EXPECT_EQ(fake.DeviceAt(devInst).nDisables, 2);
    EXPECT_EQ(fake.DeviceAt(devInst).nEnables, 2);
    EXPECT_TRUE(node.CheckDeviceState(TRUE));

    // A refused change and an unreadable status.
    fake.dwChangeStateError = ERROR_ACCESS_DENIED;
    EXPECT_FALSE(node.ChangeDeviceState(FALSE));
    // The refused change leaves the model as it was, so the device still reads as enabled.
    EXPECT_TRUE(node.CheckDeviceState(TRUE));
    // The device itself is still enabled. Only reading its status fails now, and that alone turns
    // the answer to disabled.
    fake.crStatus = CR_NO_SUCH_DEVINST;
    EXPECT_TRUE(node.CheckDeviceState(FALSE)) << "a status that cannot be read counts as disabled";
}

namespace {

// Claims success but leaves the status and problem number as the caller set them.
CONFIGRET WINAPI StatusWritesNothing(PULONG, PULONG, DEVINST, ULONG, HMACHINE) { return CR_SUCCESS; }

} // namespace

TEST(DevNodeState, AStatusCallThatWritesNothingFindsZeroedOutputs)
{
    const std::string tag = Tag("STZ");
    testbed::DeviceFixture fixture;
    ASSERT_FALSE(fixture.Add({"PCI\\VEN_7E2D&DEV_" + tag}).empty());
    testbed::FakeDeviceApi fake;
    fake.Table().pfnCM_Get_DevInst_Status_Ex = StatusWritesNothing;
    CDevNode node(("DEV_" + tag).c_str(), FALSE, TRUE, nullptr);
    ASSERT_TRUE(node.IsValid());
    // With both outputs at zero there is no problem number, and the device counts as enabled.
    // Without zeroing, the answer would depend on whatever the variables held before the call.
    EXPECT_TRUE(node.CheckDeviceState(TRUE));
}
