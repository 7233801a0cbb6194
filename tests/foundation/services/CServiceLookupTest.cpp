// CService's look-ups through the services' registry keys, the interface-class text, and the
// setup-level service list run against real services.
#include "foundation/services/CService.h"

#include "foundation/services/ServiceCodes.h"
#include "testbed/RawRegistry.h"
#include "testbed/RunLog.h"
#include "testbed/TestBed.h"
#include "testbed/TestServices.h"

#include <gtest/gtest.h>

namespace {

// No trailing backslash here; RawServiceKey::Name counts on that when it cuts the path.
const char kServicesKey[] = "SYSTEM\\CurrentControlSet\\Services";

// A service key written straight into the registry (the manager never sees it), removed after.
class RawServiceKey {
public:
    // The view argument is 0 here and in Set, so the values land in the key that was made here.
    RawServiceKey() : m_key(0, HKEY_LOCAL_MACHINE, kServicesKey) {}
    // sizeof counts the terminating null, so it is one more than the text's length and also skips
    // the backslash before the key's own name: the parent path has 33 characters, sizeof is 34,
    // and the name begins at index 34.
    std::string Name() const { return m_key.SubKey().substr(sizeof kServicesKey); }
    void Set(const std::string& value, const std::string& text)
    {
        // A failed ASSERT leaves only this helper, not the test that called it; the test then goes
        // on and fails at its look-up.
        ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, m_key.SubKey(), 0, value, REG_EXPAND_SZ, text));
    }

private:
    testbed::ScratchRegKey m_key;
};

// Works on its own by-value copy, so the caller's text keeps its case for the later comparisons.
std::string Upper(std::string text)
{
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // a plain char above 127 can have.
    for (char& c : text)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

// The text must hold exactly eleven fields: ten or twelve are refused. Blanks around a field, a 0x
// prefix in either case, upper-case digits and leading zeros are accepted.
TEST(CServiceGuid, ElevenHexadecimalFieldsMakeTheInterfaceClass)
{
    const GUID ksCategory = {0x4d36e96c, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};
    const GUID zero = {};
    // In the third row the fields are wider than their place in the GUID and are cut to the low
    // bits: 1e325 becomes e325, 1bf becomes bf and 318 becomes 18, so the result is still
    // ksCategory.
    struct Row {
        const char* text;
        BOOL ok;
        GUID expected;
    } rows[] = {
        {"4d36e96c,e325,11ce,bf,c1,8,0,2b,e1,3,18", TRUE, ksCategory},
        {" 0x4D36E96C , 0XE325,11ce ,bf,c1,08,00,2b,e1,03, 18", TRUE, ksCategory},
        {"4d36e96c,1e325,211ce,1bf,c1,8,0,2b,e1,3,318", TRUE, ksCategory},
        {"4d36e96c,e325,11ce,bf,c1,8,0,2b,e1,3", FALSE, zero},
        {"4d36e96c,e325,11ce,bf,c1,8,0,2b,e1,3,18,7", FALSE, zero},
        {"", FALSE, zero},
    };
    for (const Row& row : rows) {
        GUID guid;
        // Filled with a pattern first, so a refused text passes only if the conversion itself
        // clears the GUID; one left untouched would still hold 5A bytes and differ from zero.
        memset(&guid, 0x5A, sizeof guid);
        EXPECT_EQ(CService().ConvertCStringToGUID(row.text, &guid), row.ok) << "row \"" << row.text << "\"";
        EXPECT_TRUE(IsEqualGUID(guid, row.expected)) << "row \"" << row.text << "\"";
    }
}

// The service exists only as a registry key, so a match here must come from reading the registry
// and not from asking the service manager.
TEST(CServiceLocate, FindsByNameDisplayNameAndImagePath)
{
    RawServiceKey key;
    const std::string display = testbed::UniqueName("Telvoric Locate");
    // The key's own name is part of the image path, which keeps the path from matching another
    // service on the machine.
    const std::string image = "C:\\Telvoric\\" + key.Name() + "\\svc.exe";
    key.Set("DisplayName", display);
    key.Set("ImagePath", image);

    struct Row {
        std::string find;
        DWORD type;
        // A look-up by name gives the name back as it was passed. The two look-ups by value search
        // with upper-cased text, so they must match whatever the case, and they give the key's
        // name in upper case.
        std::string expectedName;
    } rows[] = {
        {key.Name(), LOCATE_SERVICE_BY_NAME, key.Name()},
        {Upper(display), LOCATE_SERVICE_BY_DISPLAY_NAME, Upper(key.Name())},
        {Upper(image), LOCATE_SERVICE_BY_IMAGE_PATH, Upper(key.Name())},
    };
    for (const Row& row : rows) {
        // A fresh record for each row, so no field can be left over from the look-up before.
        _SERVICE_INI_DATA data;
        ASSERT_TRUE(CService().LocateAService(row.find.c_str(), row.type, data)) << "type " << row.type;
        EXPECT_STREQ(data.csServiceName.GetString(), row.expectedName.c_str()) << "type " << row.type;
        EXPECT_STREQ(data.csServiceDisplayName.GetString(), display.c_str()) << "type " << row.type;
        EXPECT_STREQ(data.csServiceFileName.GetString(), image.c_str()) << "type " << row.type;
    }
}

TEST(CServiceLocate, MissingOrOverlongValuesAndUnknownTypesFindNothing)
{
    // Has a display name but no ImagePath; the look-up by name fails although the key exists.
    RawServiceKey noImage;
    noImage.Set("DisplayName", testbed::UniqueName("Telvoric NoImage"));
    RawServiceKey longImage;
    const std::string longDisplay = testbed::UniqueName("Telvoric Long");
    longImage.Set("DisplayName", longDisplay);
    // The path is seven characters longer than SERVICE_VALUE_BUFFER, so the value cannot be read
    // into a buffer of that size.
    longImage.Set("ImagePath", "C:\\" + std::string(SERVICE_VALUE_BUFFER, 'x') + ".exe");
    RawServiceKey fits;
    // The longest text that still fits: SERVICE_VALUE_BUFFER - 1 characters and the terminating
    // null fill the buffer exactly.
    fits.Set("DisplayName", std::string(SERVICE_VALUE_BUFFER - 1, 'd'));
    fits.Set("ImagePath", "C:\\svc.exe");

    struct Row {
        std::string find;
        DWORD type;
        // The last two rows use the name that was found by LOCATE_SERVICE_BY_NAME, so only the
        // unknown types 4 and 0 can make them fail.
        BOOL found;
    } rows[] = {
        {noImage.Name(), LOCATE_SERVICE_BY_NAME, FALSE},
        {longImage.Name(), LOCATE_SERVICE_BY_NAME, FALSE},
        {longDisplay, LOCATE_SERVICE_BY_DISPLAY_NAME, FALSE},
        {fits.Name(), LOCATE_SERVICE_BY_NAME, TRUE},
        {testbed::UniqueName("absent"), LOCATE_SERVICE_BY_NAME, FALSE},
        {fits.Name(), 4, FALSE},
        {fits.Name(), 0, FALSE},
    };
    for (const Row& row : rows) {
        _SERVICE_INI_DATA data;
        EXPECT_EQ(CService().LocateAService(row.find.c_str(), row.type, data), row.found)
            << "find " << row.find << " type " << row.type;
    }
}

TEST(CServiceLocate, DriverServicesAreThoseWhoseImageIsASysFile)
{
    // What counts is the end of the path, in either case. The last row has ".sys" inside a folder
    // name, which a plain search for the text would wrongly take for a driver.
    struct Row {
        const char* imagePath;
        BOOL driver;
    } rows[] = {
        {"\\SystemRoot\\System32\\drivers\\x.sys", TRUE},  // text, no folder
        {"system32\\DRIVERS\\Y.SYS", TRUE},  // text, no folder
        {"C:\\Program Files\\x\\svc.exe", FALSE},
        {"C:\\x.sys.d\\svc.exe", FALSE},
    };
    for (const Row& row : rows) {
        RawServiceKey key;
        key.Set("ImagePath", row.imagePath);
        EXPECT_EQ(CService().IsDriverBasedService(key.Name().c_str()), row.driver) << "row " << row.imagePath;
    }
    // Opened after the rows, so the failure line looked for below can only come from the missing
    // service.
    testbed::ScopedRunLog log;
    EXPECT_FALSE(CService().IsDriverBasedService(testbed::UniqueName("absent").c_str()));
    EXPECT_TRUE(log.Contains("[***FAILURE***]: ERROR: ReadValue, GetLastError() = "));
}

// One list holds all five lines and is run in a single call, so each line must also leave the
// services of the other lines as they are.
TEST(CServiceList, LinesRunAtTheirMomentThroughTheManagerOrNetAndStopsKeepTheService)
{
    testbed::ScratchFolder folder("svclist");
    const std::string exe = folder / "TestService.exe";
    ASSERT_TRUE(CopyFileA(testbed::TestServiceProgram().c_str(), exe.c_str(), FALSE));
    struct Row {
        const char* what;
        DWORD flags;
        bool runningBefore;
        // For "other moment" this equals the state before: a line flagged for after the
        // installation must not run in the pass for before it.
        DWORD stateAfter;
    } rows[] = {
        {"net stop", SERVICE_INI_STOP | SERVICE_INI_WINDOWSSERVICE | SERVICE_INI_BEFOREINSTALLATION,
         true, SERVICE_STOPPED},
        {"own stop", SERVICE_INI_STOP | SERVICE_INI_BEFOREINSTALLATION, true, SERVICE_STOPPED},
        {"own start", SERVICE_INI_START | SERVICE_INI_BEFOREINSTALLATION, false, SERVICE_RUNNING},
        {"net start", SERVICE_INI_START | SERVICE_INI_WINDOWSSERVICE | SERVICE_INI_BEFOREINSTALLATION,
         false, SERVICE_RUNNING},
        {"other moment", SERVICE_INI_STOP | SERVICE_INI_AFTERINSTALLATION, true, SERVICE_RUNNING},
    };
    const size_t count = sizeof rows / sizeof rows[0];
    // Declared after the folder and so destroyed before it: the services go first, then the folder
    // with the program they run.
    testbed::ScratchService services[count];
    CList<_SERVICE_INI_DATA> list;
    for (size_t i = 0; i < count; ++i) {
        ASSERT_TRUE(testbed::RawCreateService(services[i].Name(), "\"" + exe + "\" normal")) << rows[i].what;
        // Services to be stopped must be seen running first; otherwise a stop that did nothing
        // would leave the expected SERVICE_STOPPED and pass.
        if (rows[i].runningBefore) {
            ASSERT_TRUE(testbed::RawStartService(services[i].Name())) << rows[i].what;
            ASSERT_TRUE(testbed::WaitForServiceState(services[i].Name(), SERVICE_RUNNING)) << rows[i].what;
        }
        _SERVICE_INI_DATA data;
        data.csServiceName = services[i].Name().c_str();
        data.dwServiceFlags = rows[i].flags;
        list.AddTail(data);
    }

    CService().StartStopServices(list, SERVICE_INI_BEFOREINSTALLATION);

    for (size_t i = 0; i < count; ++i) {
        // Waits for the state instead of reading it once, since this test does not rely on the
        // service having settled when the list call returns.
        EXPECT_TRUE(testbed::WaitForServiceState(services[i].Name(), rows[i].stateAfter)) << rows[i].what;
        // A stop from the list must not delete the service, unlike StopAService with TRUE.
        EXPECT_TRUE(testbed::RawServiceExists(services[i].Name())) << rows[i].what;
    }
}

// A quote inside the name would end the quoted argument early and let the rest, here /y, reach the
// net command as a switch of its own. An empty name is refused as well.
TEST(CServiceList, NetCommandsRefuseANameThatCouldNotBeQuoted)
{
    testbed::ScopedRunLog log;
    EXPECT_FALSE(CService().StartAWindowsService("svc\" /y"));
    EXPECT_FALSE(CService().StopAWindowsService(""));
    EXPECT_TRUE(log.Contains("[***FAILURE***]: Failed SpawnApp : GetLastError() = "));
}
