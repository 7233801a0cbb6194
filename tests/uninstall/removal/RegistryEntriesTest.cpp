// The HKLM lines of a device's INFs: each INF is copied away first (numbered in the order of the
// device and its used child slots, in a tracked folder of the call's own), then each copy is read
// with its own hardware ID and the values its HKLM AddReg lines write are deleted. An INF that
// cannot be read deletes nothing and the others go on.
#include "foundation/files/TrackedTempFolders.h"
#include "foundation/registry/RegistryView.h"
#include "testbed/RawRegistry.h"
#include "testbed/RunLog.h"
#include "testbed/TestBed.h"
#include "testbed/TrackedTempSweep.h"
#include "tests/device/inf/InfFixture.h"
#include "uninstall/run/CUninstall.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// An INF whose model lines each write one HKLM value "Val" under "<key>\<sub>": pairs of (hardware
// ID, sub-key).
std::string RegInf(const testbed::ScratchFolder& folder, const std::string& name, const std::string& key,
                   const std::vector<std::pair<std::string, std::string>>& models)
{
    // The text ends inside [Models], so the loop can append its model lines straight under that
    // header. The install sections collect in a string of their own and follow at the end; mixed
    // in, they would close [Models] after the first model.
    std::string text = "Class=MEDIA\nProvider=Telvoric\n\n[Manufacturer]\nTelvoric=Models\n\n[Models]\n";
    std::string sections;
    int n = 0;
    for (const auto& model : models) {
        // The counter gives each model its own install and AddReg sections: the second pair
        // becomes "Dev Inst1"=Inst1,<its ID>, with [Inst1] pointing to [Inst1.Reg]. Which HKLM
        // line applies therefore depends on the hardware ID alone.
        const std::string inst = "Inst" + std::to_string(n++);
        text += "\"Dev " + inst + "\"=" + inst + "," + model.first + "\n";
        sections += "[" + inst + "]\nAddReg=" + inst + ".Reg\n[" + inst + ".Reg]\nHKLM,\"" + key + "\\" + model.second +
                    "\",Val,,\"1\"\nHKR,,Local,,\"1\"\n";
    }
    return inffixture::WriteInf(folder, name, text + "\n" + sections);
}

TEST(UninstallRegistryEntries, EachInfCopyIsReadWithItsOwnId)
{
    testbed::ScopedRunLog log;
    testbed::TrackedTempSweep sweep;
    testbed::ScratchFolder folder("unreg");
    testbed::ScratchRegKey key(GetSystemKeyView());
    const std::string k = key.SubKey();
    const std::string dev = "ROOT\\TLVR_" + std::to_string(GetCurrentProcessId());
    const std::string child1 = dev + "C1", child2 = dev + "C2";
    _DEVICE_DATA d;
    d.csBusTypeAndDeviceID = dev.c_str();
    // The INF also has a model for child2 that writes WrongA. Reading this copy with another
    // entry's ID, or taking every model's lines, would delete WrongA and fail the check below. The
    // second INF does the same with the device's ID and WrongB.
    d.csEnumFileName = RegInf(folder, "a.inf", k, {{dev, "A"}, {child2, "WrongA"}}).c_str();
    d.ChildDevice[0].csChildFileName = RegInf(folder, "b.inf", k, {{dev, "WrongB"}, {child1, "B"}}).c_str();
    d.ChildDevice[0].csChildBusTypeAndDeviceID = child1.c_str();
    // Slot 1 stays unused, so this child's copy must be 2.inf and not 3.inf: the numbers count
    // used slots, not slot indexes.
    d.ChildDevice[2].csChildFileName = RegInf(folder, "c.inf", k, {{child2, "C"}}).c_str();
    d.ChildDevice[2].csChildBusTypeAndDeviceID = child2.c_str();
    // No such file is written. The entry must still be listed, as the fourth, and later be the one
    // that deletes nothing.
    d.ChildDevice[3].csChildFileName = (folder / "missing.inf").c_str();
    d.ChildDevice[3].csChildBusTypeAndDeviceID = (dev + "C3").c_str();
    // No install runs here, so the values are put in place directly, in the same registry view
    // that the checks read.
    for (const char* pszSub : {"A", "B", "C", "WrongA", "WrongB"})
        ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, k + "\\" + pszSub, GetSystemKeyView(), "Val", REG_SZ, "1"));
    // No AddReg line names this value, so it must outlive Val under the same key.
    ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, k + "\\A", GetSystemKeyView(), "Other", REG_SZ, "1"));

    SETUP_PARMS sp;
    CUninstall uninstall(&sp);
    DEVICE_DEL_REG_DATA_LIST list;
    uninstall.SetupRegistryEntriesToDelete(&d, &list);
    ASSERT_EQ(list.GetCount(), 4);
    const char* const apszIds[] = {dev.c_str(), child1.c_str(), child2.c_str()};
    int n = 0;
    CString csFolder;
    for (POSITION pos = list.GetHeadPosition(); pos != NULL; ++n) {
        const _DEVICE_DEL_REG_DATA& r = list.GetNext(pos);
        const CString csCopy = r.csSaveINFFile;
        EXPECT_EQ(csCopy.Mid(csCopy.ReverseFind('\\') + 1), CString((std::to_string(n) + ".inf").c_str()));
        // The first copy sets the folder that the later ones are compared with.
        if (n == 0)
            csFolder = csCopy.Left(csCopy.ReverseFind('\\'));
        EXPECT_EQ(csCopy.Left(csCopy.ReverseFind('\\')), csFolder);
        // The fourth entry comes from the missing file, so its copy is not expected to exist, and
        // apszIds has no element for it.
        if (n < 3) {
            EXPECT_EQ(std::string(r.csBusTypeAndDeviceID.GetString()), apszIds[n]);
            EXPECT_TRUE(testbed::FileExists(csCopy.GetString())) << n;
        }
    }
    EXPECT_TRUE(IsTrackedTempFolder(csFolder.GetString()));

    // The package goes before its lines are read: only the copies are left to read.
    DeleteFileA(d.csEnumFileName.GetString());
    uninstall.DeleteInstalledRegisteyEntries(&list);
    std::string value;
    for (const char* pszGone : {"A", "B", "C"})
        EXPECT_FALSE(testbed::RawGetString(HKEY_LOCAL_MACHINE, k + "\\" + pszGone, GetSystemKeyView(), "Val", value))
            << pszGone;
    for (const char* pszKept : {"WrongA", "WrongB"})
        EXPECT_TRUE(testbed::RawGetString(HKEY_LOCAL_MACHINE, k + "\\" + pszKept, GetSystemKeyView(), "Val", value))
            << pszKept;
    EXPECT_TRUE(testbed::RawGetString(HKEY_LOCAL_MACHINE, k + "\\A", GetSystemKeyView(), "Other", value));
    // Val was the only value under B, so the emptied key goes too, while A still holds Other.
    EXPECT_FALSE(testbed::RawKeyExists(HKEY_LOCAL_MACHINE, k + "\\B", GetSystemKeyView()));
    // Exactly one message is expected, for the missing INF; the three real copies must open
    // although the device's original is already deleted.
    EXPECT_EQ(log.CountContaining("the saved INF does not open, nothing deleted for it"), 1);
}

TEST(UninstallRegistryEntries, EveryCallSavesIntoAFolderOfItsOwn)
{
    testbed::ScopedRunLog log;
    testbed::TrackedTempSweep sweep;
    testbed::ScratchFolder folder("unreg");
    _DEVICE_DATA d;
    d.csBusTypeAndDeviceID = "ROOT\\TLVR_SAME";
    // Nothing creates this registry key, as the test only saves copies and never runs the
    // deletion.
    d.csEnumFileName = RegInf(folder, "a.inf", "SOFTWARE\\TelvoricTest\\none", {{"ROOT\\TLVR_SAME", "A"}}).c_str();
    SETUP_PARMS sp;
    CUninstall uninstall(&sp);
    DEVICE_DEL_REG_DATA_LIST first, second;
    uninstall.SetupRegistryEntriesToDelete(&d, &first);
    uninstall.SetupRegistryEntriesToDelete(&d, &second);
    ASSERT_EQ(first.GetCount(), 1);
    ASSERT_EQ(second.GetCount(), 1);
    const CString a = first.GetHead().csSaveINFFile, b = second.GetHead().csSaveINFFile;
    // Only the folders are compared: each call numbers from 0, so the file names are alike.
    EXPECT_NE(a.Left(a.ReverseFind('\\')), b.Left(b.ReverseFind('\\')));
    // Checked after both calls, so the second must not have removed the first one's copy.
    EXPECT_TRUE(testbed::FileExists(a.GetString()));
    EXPECT_TRUE(testbed::FileExists(b.GetString()));
}

} // namespace
