// What the device-specific INI tests share: where the work folders lie, reading back the bytes of a
// file in the encoding it was written in, a stand-in modem and its record.
#pragma once

#include "device/devnode/CDevNode.h"
#include "setupfile/facade/CINIFile.h"
#include "testbed/DeviceFixture.h"
#include "testbed/IniFolder.h"
#include "testbed/RawRegistry.h"
#include "testbed/TestBed.h"

#include <gtest/gtest.h>

#include <string>

namespace deviceini_test {

// The Windows temporary folder, with its trailing backslash.
inline std::string TempFolder() { return testbed::WindowsFolder() + "\\TEMP\\"; }

// TRUE for a path in a work folder ("SETUP...") of the Windows temporary folder.
inline bool IsInWorkFolder(const std::string& path)
{
    const std::string stem = TempFolder() + "SETUP";
    return _strnicmp(path.c_str(), stem.c_str(), stem.size()) == 0;
}

inline std::string ReadBytes(const std::string& path)
{
    std::string bytes;
    EXPECT_TRUE(testbed::ReadTextFile(path, bytes)) << path;
    return bytes;
}

// The bytes of a text as an ANSI or a UTF-16LE file.
inline std::string Encoded(const std::string& text, bool bUnicode)
{
    return bUnicode ? testbed::IniFolder::Utf16(text) : text;
}

// A present stand-in modem with a driver key holding a "Region" sub-key.
struct StandInModem {
    StandInModem()
    {
        instanceId = devices.Add({hardwareId});
        EXPECT_FALSE(instanceId.empty());
        EXPECT_TRUE(testbed::InstallDriver(hardwareId, testbed::WriteDriverInf(infFolder / "modem.inf", {hardwareId}, {})));
        EXPECT_TRUE(testbed::DeviceFixture::SetTextProperty(instanceId, SPDRP_CLASS, "Modem"));
        CDevNode node;
        CString csKey;
        EXPECT_TRUE(node.FindDevice(hardwareId.c_str(), TRUE, TRUE, NULL) && node.GetDriverKey(csKey));
        driverKey = std::string("SYSTEM\\CurrentControlSet\\Control\\Class\\") + csKey.GetString();
        EXPECT_TRUE(testbed::RawCreateKey(HKEY_LOCAL_MACHINE, driverKey + "\\Region", 0));
    }
    ~StandInModem() { testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, driverKey + "\\Region", 0); }

    testbed::ScratchFolder infFolder{"inf"};
    testbed::DeviceFixture devices;
    const std::string hardwareId = testbed::UniqueName("PCI\\VEN_7E2D&DEV_3C03");
    std::string instanceId;
    std::string driverKey;
};

// The device's record from the package's device sections, read as the install engine reads it.
inline bool ReadDeviceRecord(CINIFile& engine, const std::string& hardwareId, SETUP_PARMS& parms,
                             _DEVICE_INI_INSTALL_DATA& data)
{
    CStringList ids;
    CString csCopy;
    CString csDeviceID(hardwareId.c_str());
    return engine.GetDefinedDeviceIDS(&ids, &csCopy) &&
           engine.GetDeviceSpecificInstallInfo(csCopy, csDeviceID, &parms, &data);
}

} // namespace deviceini_test
