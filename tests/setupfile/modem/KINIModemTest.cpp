// The modem steps against a stand-in modem made through Wine's SetupAPI: the port's wake per
// engine object and per class, its retries through the clock, the port settings, the rename
// written into every place that carries the old name, and the wave device's removal. The
// machine-wide modem keys are written and removed under the "Modem" lock.
#include "setupfile/modem/KINIModem.h"

#include "setupfile/engine/KINIFile.h"
#include "testbed/DeviceFixture.h"
#include "testbed/FakeClock.h"
#include "testbed/IniFolder.h"
#include "testbed/RawRegistry.h"
#include "testbed/SerialPortKeeper.h"
#include "testbed/SharedStateLock.h"
#include "testbed/TestBed.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Ends in a backslash, so a driver key or a class GUID is appended as it is. The wave test also
// checks this path itself, to see that the class root outlived a removal.
const char kClassRoot[] = "SYSTEM\\CurrentControlSet\\Control\\Class\\";

// A present device with an installed test driver, its class reported as asked; the driver key's
// values are written by the test.
struct ModemDevice {
    // ASSERT macros cannot be used in a constructor, so a failed step just leaves driverKey empty.
    // A test must therefore assert Ready() before it calls Set or Get: with an empty driverKey
    // they would work on the root of HKEY_LOCAL_MACHINE.
    explicit ModemDevice(const char* pszClass = "Modem") : hardwareId(testbed::UniqueName("TLVRMDM\\VEN_7E2D&DEV_5001"))
    {
        const std::string instanceId = devices.Add({hardwareId});
        // The short circuit keeps the order: the device must exist before a driver is installed on
        // it, and the class text is set last, on the finished device.
        if (instanceId.empty() ||
            !testbed::InstallDriver(hardwareId, testbed::WriteDriverInf(folder / "modem.inf", {hardwareId}, {})) ||
            !testbed::DeviceFixture::SetTextProperty(instanceId, SPDRP_CLASS, pszClass))
            return;
        CDevNode node;
        CString csKey;
        // GetDriverKey gives the path below the Class key, so kClassRoot has to go in front before
        // the raw registry helpers can use it.
        if (node.FindDevice(hardwareId.c_str(), TRUE, TRUE, NULL) && node.GetDriverKey(csKey))
            driverKey = kClassRoot + std::string(csKey.GetString());
    }
    bool Ready() const { return !driverKey.empty(); }
    // With a subKey the value goes one level down: the wave test passes "WaveDriver" and writes to
    // driverKey\WaveDriver.
    bool Set(const std::string& name, const std::string& text, const std::string& subKey = std::string()) const
    {
        return testbed::RawSetValue(HKEY_LOCAL_MACHINE, subKey.empty() ? driverKey : driverKey + "\\" + subKey, 0, name,
                                    REG_SZ, text);
    }
    // Absence comes back as the text "<missing>", so a single EXPECT_EQ can ask for a value or for
    // its absence.
    std::string Get(const std::string& name) const
    {
        std::string text;
        return testbed::RawGetString(HKEY_LOCAL_MACHINE, driverKey, 0, name, text) ? text : "<missing>";
    }

    // Members are destroyed in reverse order, so the device fixture goes while the folder holding
    // its INF still exists.
    testbed::ScratchFolder folder{"modem"};
    testbed::DeviceFixture devices;
    std::string hardwareId;
    // Set as the constructor's last step; a text here means that the steps before it succeeded.
    std::string driverKey;
};

// Machine-wide keys a test writes; removed with the object.
struct MachineKeys {
    // Results are ignored because the list may name keys that the tested code has already removed
    // or never created.
    ~MachineKeys()
    {
        for (const std::string& key : keys)
            testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, key, 0);
    }
    // The key is noted before the write, so it is cleaned up even if the write fails. The whole
    // tree is removed later, with its other values and subkeys, not just the value written here.
    bool Set(const std::string& key, const std::string& name, const std::string& text, DWORD dwType = REG_SZ)
    {
        keys.push_back(key);
        return testbed::RawSetValue(HKEY_LOCAL_MACHINE, key, 0, name, dwType, text);
    }
    // Tests also push names directly: keys that the tested code is expected to create, and a
    // parent that would stay behind when its subkey goes.
    std::vector<std::string> keys;
};

std::string StringAt(const std::string& key, const std::string& name)
{
    std::string text;
    return testbed::RawGetString(HKEY_LOCAL_MACHINE, key, 0, name, text) ? text : "<missing>";
}

} // namespace

// Works on a DCB in memory, with no port. Starting from both cleared and set flags shows that a
// field is really written: fBinary must rise from 0 to 1 in the first row, fOutX must fall from 1
// to 0 in the second.
TEST(KINIModem, PortSettingsKeepOnlyTheErrorCharacterAndNullBitsOfTheOldOnes)
{
    struct Row {
        const char* what;
        bool bAllSet;
        bool bErrorChar;
        bool bNull;
    } rows[] = {
        {"nothing set before", false, false, false},
        {"everything set before", true, true, true},
        {"error character before", false, true, false},
        {"null discard before", false, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        DCB dcb = {};
        dcb.DCBlength = sizeof dcb;
        dcb.BaudRate = CBR_9600;
        if (row.bAllSet) {
            dcb.fBinary = dcb.fParity = dcb.fOutxCtsFlow = dcb.fOutxDsrFlow = dcb.fDsrSensitivity = 1;
            dcb.fTXContinueOnXoff = dcb.fOutX = dcb.fInX = dcb.fAbortOnError = 1;
            // Both values differ from the expected DTR_CONTROL_ENABLE and RTS_CONTROL_HANDSHAKE,
            // as does the 0 of the other rows, so a control field left alone would show.
            dcb.fDtrControl = DTR_CONTROL_HANDSHAKE;
            dcb.fRtsControl = RTS_CONTROL_TOGGLE;
            // Fills the 17 reserved bits. They must come through unchanged, which shows that the
            // settings are changed field by field and the structure is not cleared first.
            dcb.fDummy2 = 0x1FFFF;
        }
        // Assigned after the block above, so these two bits follow their own columns and not
        // bAllSet.
        dcb.fErrorChar = row.bErrorChar;
        dcb.fNull = row.bNull;

        KINIModem::BuildPortSettings(&dcb);

        EXPECT_EQ(dcb.DCBlength, sizeof dcb);
        EXPECT_EQ(dcb.BaudRate, 115200u);
        EXPECT_EQ(dcb.ByteSize, 8);
        EXPECT_EQ(dcb.Parity, NOPARITY);
        EXPECT_EQ(dcb.StopBits, ONESTOPBIT);
        EXPECT_EQ(dcb.XonLim, 80);
        EXPECT_EQ(dcb.XoffLim, 200);
        EXPECT_EQ(dcb.XonChar, 0x11);
        EXPECT_EQ(dcb.XoffChar, 0x13);
        // These DCB members are of type char. Where char is signed, 0xCC reads as -52 and would
        // not equal 204, hence the cast.
        EXPECT_EQ(static_cast<BYTE>(dcb.ErrorChar), 0xCC);
        EXPECT_EQ(static_cast<BYTE>(dcb.EofChar), 0xCC);
        EXPECT_EQ(static_cast<BYTE>(dcb.EvtChar), 0xCC);
        EXPECT_EQ(dcb.fBinary, 1u);
        EXPECT_EQ(dcb.fParity, 0u);
        EXPECT_EQ(dcb.fOutxCtsFlow, 1u);
        EXPECT_EQ(dcb.fOutxDsrFlow, 0u);
        EXPECT_EQ(dcb.fDtrControl, unsigned(DTR_CONTROL_ENABLE));
        EXPECT_EQ(dcb.fDsrSensitivity, 0u);
        EXPECT_EQ(dcb.fTXContinueOnXoff, 1u);
        EXPECT_EQ(dcb.fOutX, 0u);
        EXPECT_EQ(dcb.fInX, 0u);
        EXPECT_EQ(dcb.fRtsControl, unsigned(RTS_CONTROL_HANDSHAKE));
        EXPECT_EQ(dcb.fAbortOnError, 1u);
        EXPECT_EQ(dcb.fErrorChar, row.bErrorChar ? 1u : 0u);
        EXPECT_EQ(dcb.fNull, row.bNull ? 1u : 0u);
        EXPECT_EQ(dcb.fDummy2, row.bAllSet ? 0x1FFFFu : 0u);
    }
}

// Goes through the engine's CheckComPort instead of calling WakeComPort directly. The class text
// of the device decides: "Modem" gives two sleeps and sets m_bComPortWoken, another class gives
// neither.
TEST(KINIModem, ThePortIsWokenOncePerEngineObjectAndOnlyForAModem)
{
    // Wine opens "\\.\NUL" like a port whose settings cannot be read: the wake counts it as opened.
    struct Row {
        const char* pszClass;
        DWORD dwFirstSleeps;
        BOOL bWoken;
    } rows[] = {{"Modem", 2, TRUE}, {"TelvoricTest", 0, FALSE}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pszClass);
        ModemDevice modem(row.pszClass);
        ASSERT_TRUE(modem.Ready());
        ASSERT_TRUE(modem.Set("AttachedTo", "NUL"));
        testbed::IniFolder folder;
        // The flags are not made by hand: GetINIInfo fills dwFlags from this file, and both
        // CheckComPort calls get that same value.
        const std::string ini = folder.Add("cty.ini", {{"TASKS", {"Dummy = 1"}}, {"FLAGS", {"CTY_PARMS = 1"}}});
        KINIFile engine;
        engine.Initialize(NULL, modem.hardwareId.c_str(), 0, NULL);
        // The qualified name calls the base class's Initialize, which takes the file; the call
        // above is the engine's own, with other arguments.
        ASSERT_TRUE(engine.CInf::Initialize(ini.c_str(), TRUE));
        char szSection[INI_TEXT_SIZE] = {};
        DWORD dwFlags = 0;
        ASSERT_TRUE(engine.GetINIInfo(INI_SECTION_TAG_TASKS, szSection, &dwFlags, 0));

        // Made after the set-up, so that its count covers the CheckComPort calls alone.
        testbed::FakeClock clock;
        engine.CheckComPort(dwFlags);
        EXPECT_EQ(DWORD(clock.Sleeps()), row.dwFirstSleeps);
        EXPECT_EQ(engine.m_bComPortWoken, row.bWoken);
        // The next file of the same object finds the port woken.
        engine.CheckComPort(dwFlags);
        // The count is a running total. Still 2 for the modem means that the second call did not
        // sleep at all; a second wake would have made it 4.
        EXPECT_EQ(DWORD(clock.Sleeps()), row.dwFirstSleeps);
    }
}

// A well-formed but absent port costs 12 sleeps of 1000 ms, 12000 ms per wake. The other values
// must be turned down without any wait. In neither case may the woken flag be set, since it would
// keep the next call from trying.
TEST(KINIModem, APortThatDoesNotOpenIsRetriedAndNotMarkedWoken)
{
    struct Row {
        const char* what;
        const char* pszAttachedTo;  // nullptr: no value
        int nSleeps;                // per wake
    } rows[] = {
        {"no such port", "COM247", 12},
        {"no value", nullptr, 0},
        {"a device path", "..\\PIPE\\X", 0},
        {"a port with a colon", "COM247:", 0},
        {"empty", "", 0},
    };
    // One device serves the rows, so each row has to put AttachedTo into its own state. "no value"
    // comes after the row that wrote COM247 and so has a value to delete.
    ModemDevice modem;
    ASSERT_TRUE(modem.Ready());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        if (row.pszAttachedTo != nullptr)
            ASSERT_TRUE(modem.Set("AttachedTo", row.pszAttachedTo));
        else
            ASSERT_TRUE(testbed::RawDeleteValue(HKEY_LOCAL_MACHINE, modem.driverKey, 0, "AttachedTo"));
        // A new object per row, so no row starts with state that an earlier wake left in it.
        KINIModem steps;
        steps.Initialize(modem.hardwareId.c_str());
        testbed::FakeClock clock;
        EXPECT_FALSE(steps.WakeComPort());
        EXPECT_FALSE(steps.m_bComPortWoken);
        EXPECT_EQ(clock.Sleeps(), row.nSleeps);
        EXPECT_EQ(clock.SleptMs(), DWORD(row.nSleeps) * 1000);
        // Tried again on the next call.
        EXPECT_FALSE(steps.WakeComPort());
        // Twice the first count: for COM247 12 sleeps become 24, so the second call went through
        // the full set of retries again.
        EXPECT_EQ(clock.Sleeps(), 2 * row.nSleeps);
    }
}

// SaveDriverDesc takes the name before the install, the test plays the install by rewriting
// "DriverDesc", and CheckDriverDesc compares and renames. Both calls must be made on the same
// object with the same flags.
TEST(KINIModem, AChangedDescriptionRenamesTheModemEverywhere)
{
    testbed::SharedStateLock lock("Modem");
    const std::string tapiKey = "SOFTWARE\\Microsoft\\Ras\\Tapi Devices\\Unimodem";
    const std::string deviceSpecific = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Unimodem\\DeviceSpecific\\";
    struct Row {
        const char* what;
        DWORD dwFlags;
        bool bProvider;       // "ProviderName" in the driver key
        bool bChanged;        // the install changed "DriverDesc"
        // With the tail "\..\x:y" the registry texts carry the new name in full, while the log
        // file's name loses the backslashes, dots and colon and ends in "xy.txt". Without that the
        // name would lead the path out of its folder.
        const char* newTail;  // appended to "Modem B "
        const char* logTail;  // the expected log file name's tail after "Modem B "
        bool bRenamed;
    } rows[] = {
        {"maker and provider", INI_FLAG_MODEM_STEP_B, true, true, "", "", true},
        {"provider missing", INI_FLAG_MODEM_STEP_B, false, true, "", "", true},
        {"name with path steps", INI_FLAG_MODEM_STEP_B, true, true, "\\..\\x:y", "xy", true},
        {"description unchanged", INI_FLAG_MODEM_STEP_B, true, false, "", "", false},
        {"no trigger bit", INI_FLAG_MODEM_STEP_A | INI_FLAG_CTY_PARMS, true, true, "", "", false},
    };
    ModemDevice modem;
    ASSERT_TRUE(modem.Ready());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Gives each row its own names and keys, so a rename in one row cannot match what another
        // wrote.
        const std::string unique = testbed::UniqueName("n");
        const std::string oldName = "Modem A " + unique;
        const std::string newName = "Modem B " + unique + row.newTail;
        ASSERT_TRUE(modem.Set("DriverDesc", oldName));
        ASSERT_TRUE(modem.Set("Manufacturer", "Maker"));
        if (row.bProvider)
            ASSERT_TRUE(modem.Set("ProviderName", "Provider"));
        else
            ASSERT_TRUE(testbed::RawDeleteValue(HKEY_LOCAL_MACHINE, modem.driverKey, 0, "ProviderName"));
        // Results are ignored because the first row has nothing to delete. Later rows must drop
        // what an earlier rename wrote, or their "<missing>" checks would find old text.
        testbed::RawDeleteValue(HKEY_LOCAL_MACHINE, modem.driverKey, 0, "LoggingPath");
        testbed::RawDeleteValue(HKEY_LOCAL_MACHINE, modem.driverKey, 0, "ResponsesKeyName");
        // The key's name joins DriverDesc, Manufacturer and ProviderName with "::". When
        // ProviderName is missing, the row expects the rename elsewhere but this key left in its
        // place.
        const std::string oldResponses = deviceSpecific + oldName + "::Maker::Provider";
        const std::string newResponses = deviceSpecific + newName + "::Maker::Provider";
        const std::string uninstallKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + unique;
        const std::string serviceKey = "SYSTEM\\CurrentControlSet\\Services\\" + unique;
        const std::string pciKey = "SYSTEM\\CurrentControlSet\\Enum\\PCI\\VEN_7E2D&DEV_" + unique + "\\3&1&0";
        MachineKeys keys;
        ASSERT_TRUE(keys.Set(oldResponses, "Init", "AT&F"));
        // The tested code creates this key, not the test, so it is listed here by hand for
        // removal.
        keys.keys.push_back(newResponses);
        ASSERT_TRUE(keys.Set(tapiKey, "Friendly Name", oldName));
        ASSERT_TRUE(keys.Set(uninstallKey, "DisplayName", oldName));
        ASSERT_TRUE(keys.Set(serviceKey, "DriverDesc", oldName));
        ASSERT_TRUE(keys.Set(pciKey, "DeviceDesc", oldName));
        // Set noted only the instance key below this one. The parent is added after it, so that no
        // empty device key stays behind.
        keys.keys.push_back("SYSTEM\\CurrentControlSet\\Enum\\PCI\\VEN_7E2D&DEV_" + unique);

        KINIModem steps;
        steps.Initialize(modem.hardwareId.c_str());
        // Has to run before "DriverDesc" is rewritten, as the old name cannot be read from the
        // driver key afterwards.
        steps.SaveDriverDesc(row.dwFlags);
        if (row.bChanged)
            ASSERT_TRUE(modem.Set("DriverDesc", newName));
        BOOL bReboot = FALSE;
        steps.CheckDriverDesc(row.dwFlags, &bReboot);

        EXPECT_EQ(bReboot, row.bRenamed ? TRUE : FALSE);
        const std::string expected = row.bRenamed ? newName : oldName;
        EXPECT_EQ(StringAt(tapiKey, "Friendly Name"), expected);
        EXPECT_EQ(StringAt(uninstallKey, "DisplayName"), expected);
        EXPECT_EQ(StringAt(serviceKey, "DriverDesc"), expected);
        // The test never wrote "FriendlyName" or "Model" here: a rename adds them next to the
        // replaced "DriverDesc", and without a rename they must not appear.
        EXPECT_EQ(StringAt(serviceKey, "FriendlyName"), row.bRenamed ? newName : "<missing>");
        EXPECT_EQ(StringAt(serviceKey, "Model"), row.bRenamed ? newName : "<missing>");
        EXPECT_EQ(StringAt(pciKey, "DeviceDesc"), expected);
        EXPECT_EQ(StringAt(pciKey, "FriendlyName"), row.bRenamed ? newName : "<missing>");
        EXPECT_EQ(modem.Get("LoggingPath"), row.bRenamed ? testbed::WindowsFolder() + "\\ModemLog_Modem B " + unique +
                                                               row.logTail + ".txt"
                                                         : "<missing>");
        // The responses key moves when there is both a rename and a provider. Its content has to
        // move along: "AT&F" is then found under the new name and gone from the old one.
        const bool bMoved = row.bRenamed && row.bProvider;
        EXPECT_EQ(modem.Get("ResponsesKeyName"), bMoved ? newName + "::Maker::Provider" : "<missing>");
        EXPECT_EQ(StringAt(oldResponses, "Init"), bMoved ? "<missing>" : "AT&F");
        EXPECT_EQ(StringAt(newResponses, "Init"), bMoved ? "AT&F" : "<missing>");
    }
}

// SaveWaveHardwareID notes the ID, the test plays the install by deleting the WaveDriver subkey,
// and CheckWaveDriver then looks for the instance that carries the ID. With the subkey still
// there, or without the trigger bit, nothing may be removed.
TEST(KINIModem, AWaveDriverThatWentWithTheInstallRemovesItsDevice)
{
    testbed::SharedStateLock lock("Modem");
    struct Row {
        const char* what;
        DWORD dwFlags;
        bool bWaveGone;        // the install removed the driver key's WaveDriver value
        const char* driver;    // the instance's "Driver"; "<class>" stands for the fixture's class key
        // The two results part in the last three rows. The instance still goes, but its "Driver"
        // does not name a class and an instance, so no class key may be deleted. Appended to the
        // class root, an empty value would name the root itself, and "\..\.." would point above
        // the class.
        bool bInstanceGone;
        bool bClassKeyGone;
    } rows[] = {
        {"wave driver gone", INI_FLAG_MODEM_STEP_A, true, "<class>\\0001", true, true},
        {"wave driver still there", INI_FLAG_MODEM_STEP_A, false, "<class>\\0001", false, false},
        {"no trigger bit", INI_FLAG_MODEM_STEP_B, true, "<class>\\0001", false, false},
        {"empty driver value", INI_FLAG_MODEM_STEP_A, true, "", true, false},
        {"class without instance", INI_FLAG_MODEM_STEP_A, true, "<class>", true, false},
        {"driver value with steps", INI_FLAG_MODEM_STEP_A, true, "<class>\\..\\..", true, false},
    };
    ModemDevice modem;
    ASSERT_TRUE(modem.Ready());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string unique = testbed::UniqueName("W");
        char szGuid[64];
        // The last GUID group needs 12 hex digits; %012lX pads the 32-bit mix of tick count and
        // process ID to that length. The result has 38 characters and fits the buffer.
        sprintf(szGuid, "{7E2D5EA1-0000-4000-8000-%012lX}", static_cast<unsigned long>(GetTickCount() ^ (GetCurrentProcessId() << 12)));
        const std::string classKey = kClassRoot + std::string(szGuid);
        const std::string waveId = "TLVRWAVE\\" + unique;
        const std::string deviceKey = "SYSTEM\\CurrentControlSet\\Enum\\MODEMWAVE\\" + unique;
        const std::string instanceKey = deviceKey + "\\0000";
        std::string driver = row.driver;
        // The mark is 7 characters long: "<class>\0001" becomes the GUID followed by "\0001". For
        // "<class>" alone substr(7) starts exactly at the end, which is allowed and gives an empty
        // text.
        if (driver.compare(0, 7, "<class>") == 0)
            driver = szGuid + driver.substr(7);
        if (driver.empty())
            driver.assign(1, '\0');  // an empty text as the system stores it: its terminator alone
        MachineKeys keys;
        ASSERT_TRUE(keys.Set(classKey + "\\0001", "DriverDesc", "wave"));
        // The ID here has "MODEMWAVE\" in front of the one the modem's key holds. The two NULs
        // that end a multi-string are added as a std::string, since a literal would stop at the
        // first.
        ASSERT_TRUE(keys.Set(deviceKey + "\\0000", "HardwareID", "MODEMWAVE\\" + waveId + std::string(2, '\0'), REG_MULTI_SZ));
        ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, instanceKey, 0, "Driver", REG_SZ, driver));
        // Written again in each row, because rows with bWaveGone delete the whole WaveDriver
        // subkey of the shared modem.
        ASSERT_TRUE(modem.Set("WaveHardwareID", waveId, "WaveDriver"));

        KINIModem steps;
        steps.Initialize(modem.hardwareId.c_str());
        // Must come before the subkey is deleted: after that the ID is no longer in the registry
        // to be read.
        steps.SaveWaveHardwareID(row.dwFlags);
        if (row.bWaveGone)
            ASSERT_TRUE(testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, modem.driverKey + "\\WaveDriver", 0));
        steps.CheckWaveDriver(row.dwFlags);

        EXPECT_EQ(testbed::RawKeyExists(HKEY_LOCAL_MACHINE, instanceKey, 0), !row.bInstanceGone);
        EXPECT_EQ(testbed::RawKeyExists(HKEY_LOCAL_MACHINE, classKey + "\\0001", 0), !row.bClassKeyGone);
        // Guards against a delete that reaches too far: whatever "Driver" held, the root above the
        // class keys must still be there.
        EXPECT_TRUE(testbed::RawKeyExists(HKEY_LOCAL_MACHINE, kClassRoot, 0));
    }
}

// Runs the wake on a port that really opens, which the NUL and COM247 tests do not cover. It is
// skipped where the keeper can offer no port.
TEST(KINIModem, TheWokenPortKeepsTheModemSettings)
{
    testbed::SerialPortKeeper port;
    if (port.PortName().empty())
        GTEST_SKIP() << "no COM port: no prefix path or no python3";
    ModemDevice modem;
    ASSERT_TRUE(modem.Ready());
    ASSERT_TRUE(modem.Set("AttachedTo", port.PortName()));
    KINIModem steps;
    steps.Initialize(modem.hardwareId.c_str());
    testbed::FakeClock clock;

    EXPECT_TRUE(steps.WakeComPort());

    EXPECT_TRUE(steps.m_bComPortWoken);
    EXPECT_EQ(clock.SleptMs(), 2000u);
    // Read back through a port opened again: what Wine keeps of the settings.
    HANDLE hPort = CreateFileA(("\\\\.\\" + port.PortName()).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                               OPEN_EXISTING, 0, nullptr);
    // The open asks for share mode 0, so it would also fail if WakeComPort still held a handle to
    // the port.
    ASSERT_NE(hPort, INVALID_HANDLE_VALUE);
    DCB dcb = {};
    dcb.DCBlength = sizeof dcb;
    ASSERT_TRUE(GetCommState(hPort, &dcb));
    CloseHandle(hPort);
    // A subset of the fields; the full set is checked on the structure itself in the first test.
    EXPECT_EQ(dcb.BaudRate, 115200u);
    EXPECT_EQ(dcb.ByteSize, 8);
    EXPECT_EQ(dcb.Parity, NOPARITY);
    EXPECT_EQ(dcb.StopBits, ONESTOPBIT);
    EXPECT_EQ(dcb.fOutxCtsFlow, 1u);
}
