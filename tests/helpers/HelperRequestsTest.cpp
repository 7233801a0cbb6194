// The helper service's endpoint removal, run in this process: which endpoints a requested device
// identifier names, checked on the endpoint keys that stay or go.
#include "helpers/HelperRequests.h"

#include "foundation/helpersvc/HelperServiceProtocol.h"
#include "testbed/RawRegistry.h"
#include "testbed/TestBed.h"
#include "testbed/TestPrograms.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Writes audio endpoint keys under HKEY_LOCAL_MACHINE, asks the helper's removal for one device
// identifier, and checks which keys are left. WriteEndpoint stores the key it made in the
// Endpoint, and the test uses that key for both the check and the cleanup. Each row works on a
// fresh set of endpoints, so what one identifier removes can't affect the next row.
struct Endpoint {
    const char* name;
    const char* direction;  // "Render" or "Capture"
    std::string path;       // the endpoint's device path
    std::string key;        // set when written
};

// The key is set before the first write, so the caller can check and delete it even if a write
// fails. A failed ASSERT_TRUE only returns from this function; the test itself goes on.
void WriteEndpoint(Endpoint& endpoint)
{
    endpoint.key = std::string(MMDEVICES_AUDIO_KEY) + endpoint.direction + "\\{" + testbed::UniqueName("ep") + "}";
    const char* pszName = std::string(endpoint.direction) == "Render" ? "Speakers" : "Microphone";
    ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, endpoint.key + "\\Properties", KEY_WOW64_64KEY,
                                     MMDEVICE_NAME_PROPERTY, REG_SZ, pszName));
    ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, endpoint.key + "\\Properties", KEY_WOW64_64KEY,
                                     MMDEVICE_PATH_PROPERTY, REG_SZ, endpoint.path));
}

} // namespace

TEST(HelperRequests, AnEndpointRequestRemovesOnlyTheEndpointsOfTheDeviceItNames)
{
    // Two devices of one maker, on one bus, with instance numbers alike.
    const std::string mine = "FUNC_01&VEN_7E2D&DEV_" + testbed::UniqueProgramName("D");
    const std::string other = "FUNC_01&VEN_7E2D&DEV_" + testbed::UniqueProgramName("E");
    // These values index the endpoints array and fill the rows' removed lists, so their order must
    // be that of the initializers below.
    enum { EXACT, MORE_SPECIFIC, LONGER_ID, OTHER_DEVICE, COUNT };
    const Endpoint endpoints[COUNT] = {
        {"my device's speakers", "Render", "{1}.HDAUDIO\\" + mine + "\\4&2B5C&0&0001", ""},
        {"my device's microphone, a more specific hardware ID", "Capture",
         "{1}.HDAUDIO\\" + mine + "&SUBSYS_7E2D0001&REV_1001\\4&2B5C&0&0002", ""},
        {"a device whose ID only begins like mine", "Render", "{1}.HDAUDIO\\" + mine + "0\\4&2B5C&0&0001", ""},
        {"another device's speakers", "Render", "{1}.HDAUDIO\\" + other + "\\4&2B5C&0&0001", ""},
    };
    // An empty removed list means that all the endpoints must stay. The instance ID row ends in
    // 0001 and removes EXACT alone: MORE_SPECIFIC has more fields after the device and ends in
    // 0002.
    struct Row {
        const char* name;
        std::string id;
        std::vector<int> removed;
    } rows[] = {
        {"my hardware ID", mine, {EXACT, MORE_SPECIFIC}},
        {"my hardware ID with its enumerator", "HDAUDIO\\" + mine, {EXACT, MORE_SPECIFIC}},
        {"my hardware ID on another bus", "USB\\" + mine, {}},
        {"my instance ID", "HDAUDIO\\" + mine + "\\4&2B5C&0&0001", {EXACT}},
        {"an instance number", "0001", {}},
        {"a field of an instance number", "0", {}},
        {"another field of an instance number", "4", {}},
        {"a piece of an instance number", "2B5C&0", {}},
        {"a single hardware ID field", "FUNC_01", {}},
        {"my hardware ID's tail", "VEN_7E2D&DEV_" + mine.substr(mine.rfind('_') + 1), {}},
        {"an enumerator alone", "HDAUDIO", {}},
    };
    for (const Row& row : rows) {
        // Copies keep the shared table's keys empty. An endpoint added to the table must be listed
        // here too, or its slot would hold null name and direction pointers.
        Endpoint written[COUNT] = {endpoints[0], endpoints[1], endpoints[2], endpoints[3]};
        for (Endpoint& endpoint : written)
            WriteEndpoint(endpoint);

        RemoveSpeakerAndMicrophoneEndpoints(row.id.c_str());

        for (int i = 0; i < COUNT; ++i) {
            bool bRemoved = false;
            for (int n : row.removed)
                bRemoved = bRemoved || n == i;
            // Checks both ways: for "my instance ID", index 0 must be gone and indexes 1 to 3 must
            // still exist.
            EXPECT_EQ(testbed::RawKeyExists(HKEY_LOCAL_MACHINE, written[i].key, KEY_WOW64_64KEY), !bRemoved)
                << row.name << " (" << row.id << "): " << written[i].name;
            // EXPECT_EQ doesn't end the test, so the surviving keys are deleted even after a
            // mismatch.
            testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, written[i].key, KEY_WOW64_64KEY);
        }
    }
}
