// A command-line front end of the test bed's device fixture, for jobs outside the tests: plugs in a
// root-enumerated device with the hardware ID given (device name = the ID's part after "ROOT\") in
// the MEDIA class when no device of that instance is present, and leaves it there.
//   DeviceFixtureTool.exe plug ROOT\TLVR_SAMPLE_AUDIO "Telvoric Sample Audio Device"
// Exit code 0 when the device is present afterwards.
#include "testbed/DeviceFixture.h"

#include <stdio.h>
#include <string.h>

#include <string>

namespace {

const GUID kMediaClass = {0x4d36e96c, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3 || strcmp(argv[1], "plug") != 0) {
        fprintf(stderr, "usage: DeviceFixtureTool plug ROOT\\<NAME> [description]\n");
        return 2;
    }
    const std::string hardwareId = argv[2];
    const size_t slash = hardwareId.find('\\');
    if (slash == std::string::npos || _strnicmp(hardwareId.c_str(), "ROOT\\", 5) != 0) {
        fprintf(stderr, "the hardware ID must name a root-enumerated device (ROOT\\<NAME>)\n");
        return 2;
    }
    const std::string name = hardwareId.substr(slash + 1);
    const std::string instance = "ROOT\\" + name + "\\0000";
    if (testbed::IsDevicePresent(instance)) {
        printf("present: %s\n", instance.c_str());
        return 0;
    }
    testbed::DeviceFixture devices;
    const std::string made =
        devices.Add({hardwareId}, {}, kMediaClass, argc > 3 ? argv[3] : "Telvoric test device", name);
    devices.Keep();
    if (made.empty()) {
        fprintf(stderr, "the device could not be made\n");
        return 1;
    }
    printf("plugged in: %s\n", made.c_str());
    return 0;
}
