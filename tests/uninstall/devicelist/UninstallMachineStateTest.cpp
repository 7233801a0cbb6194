// Collecting the uninstall list only reads: over a busy machine (OEM INFs, store copies, program
// folder INFs, installed, unplugged and driverless devices) the machine-state snapshot is the same
// before and after. Machine-wide: this test runs in the solo prefix only.
#include "tests/uninstall/devicelist/UninstallBed.h"

#include "foundation/setup/SetupBits.h"
#include "testbed/FakeDeviceApi.h"
#include "testbed/MachineSnapshot.h"
#include "testbed/TestPrograms.h"

#include <gtest/gtest.h>

namespace {

using uninstalltest::UninstallBed;

// The two snapshots enclose nothing but the collection, so each preparing step has to come before
// the first of them, or it would show up as a difference.
TEST(UninstallMachineState, CollectingChangesNothing)
{
    // A snapshot covers the whole machine, so changes made by other tests running beside this one
    // would count as differences.
    if (!testbed::RunsInPrefix(testbed::SOLO_PREFIX))
        GTEST_SKIP() << "machine-wide: runs in " << testbed::SOLO_PREFIX << " only";
    UninstallBed bed;
    testbed::FakeDeviceApi fake;
    testbed::ScratchFolder drivers("undrv");
    for (const char* pszId : {"ROOT\\TLVA_@", "ROOT\\TLVB_@"}) {
        const std::string id = bed.WithTag(pszId);
        const std::string instance = bed.Present({id});
        ASSERT_FALSE(instance.empty());
        ASSERT_TRUE(testbed::InstallDriver(id, testbed::WriteDriverInf(drivers / (bed.Tag() + pszId[6] + ".inf"), {id},
                                                                       {{"DriverVersion", "5.1.2.3"}})));
        ASSERT_TRUE(testbed::DeviceFixture::SetTextProperty(instance, SPDRP_MFG, "Telvoric"));
        // Index 8 is the letter after "ROOT\TLV", the backslash counting as one character, so only
        // the TLVB_@ device is marked absent: its driver is installed, but it is unplugged.
        if (pszId[8] == 'B')
            fake.MarkAbsent(instance);
    }
    // This device is present but gets no InstallDriver call, which makes it the driverless one.
    ASSERT_FALSE(bed.Present({"ROOT\\TLVC_@"}).empty());
    std::string text = bed.Text({"TelvoricTest", {{"Dev A", "ROOT\\TLVA_@"}, {"Dev B", "ROOT\\TLVB_@"},
                                                  {"Dev C", "ROOT\\TLVC_@"}}});
    bed.OemInf("A", text);
    bed.StoreInf("a", bed.InfName("A"), text);
    std::string other = bed.Text({"MEDIA", {{"Dev D", "ROOT\\TLVD_@"}}});
    bed.OemInf("D", other);
    bed.StoreInf("d", bed.InfName("D"), other);
    bed.ProgramInf("P", text);
    // The doubled comma puts an empty entry into the list. TLVD_@ is not listed, although its INF
    // is named below.
    bed.sp.csUninstallDeviceID = bed.WithTag("TLVA_@,TLVB_@,,TLVC_@").c_str();
    bed.sp.csOEMInfList = (bed.InfName("A") + "," + bed.InfName("D")).c_str();

    const testbed::MachineSnapshot before = testbed::MachineSnapshot::Take();
    DEVICE_DATA_LIST list;
    bed.prepare.CollectUninstallInfo(&bed.sp, &list);
    // Without an entry in the list, an unchanged machine would prove nothing about the collecting.
    EXPECT_GT(list.GetCount(), 0);
    const std::vector<std::string> differences = testbed::MachineSnapshot::Take().DifferencesFrom(before);
    EXPECT_TRUE(differences.empty()) << testbed::DescribeDifferences(differences);
}

} // namespace
