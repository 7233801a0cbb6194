// Device-collection benchmark: writes a package of generated INFs (20 model IDs each), makes
// present devices whose hardware IDs lengthen some of the package's, and prints the time of the
// install engine's device collection against one enumeration of the present devices plus one open
// of each INF.
//   collection_tool.exe [infs] [devices]
#include "device/devnode/CDevNode.h"
#include "device/inf/CInf.h"
#include "foundation/files/FileList.h"
#include "install/prepare/CPrepareInstall.h"
#include "testbed/DeviceFixture.h"
#include "testbed/TestBed.h"

#include <windows.h>

#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

namespace {

constexpr int MODELS_PER_INF = 20;

double Now()
{
    LARGE_INTEGER counter, frequency;
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

std::string ModelID(int nInf, int nModel)
{
    char sz[96];
    snprintf(sz, sizeof sz, "HDAUDIO\\FUNC_01&VEN_7E2D&DEV_%04X&SUBSYS_7E2D%04X", nInf, nModel);
    return sz;
}

std::string InfText(int nInf)
{
    std::string text = "[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=MEDIA\r\nDriverVer=06/01/2020,6.0.2.";
    text += std::to_string(nInf) + "\r\n[Manufacturer]\r\nTelvoric=Models\r\n[Models]\r\n";
    for (int i = 0; i < MODELS_PER_INF; ++i)
        text += "Dev" + std::to_string(i) + "=Inst," + ModelID(nInf, i) + "\r\n";
    return text + "[Inst]\r\n";
}

// What the collection cannot do with less: every present hardware ID read once, every INF opened
// once and its model IDs read.
int Baseline(const std::string& folder)
{
    CStringList ids;
    CDevNode().GetAllPnpIdDeviceOnSystem(&ids);
    CStringList infs;
    GetFileList(infs, (folder + "\\*.INF").c_str(), FALSE, TRUE, TRUE);
    int nModels = 0;
    for (POSITION pos = infs.GetHeadPosition(); pos != NULL;) {
        CInf inf;
        inf.Initialize(infs.GetNext(pos), TRUE);
        CStringList models;
        nModels += inf.GetModelHardwareIDList(models);
    }
    return nModels + (int)ids.GetCount();
}

} // namespace

int main(int argc, char** argv)
{
    const int nInfs = argc > 1 ? atoi(argv[1]) : 200;
    const int nDevices = argc > 2 ? atoi(argv[2]) : 300;
    testbed::ScratchFolder package("benchcollect");
    for (int i = 0; i < nInfs; ++i)
        testbed::WriteTextFile(package / ("dev" + std::to_string(i) + ".inf"), InfText(i));
    testbed::DeviceFixture devices;
    double t = Now();
    for (int d = 0; d < nDevices; ++d) {
        // Every other device lengthens a package ID; the rest match nothing.
        const std::string id = d % 2 == 0 ? ModelID(d % nInfs, d % MODELS_PER_INF) + "&REV_1001"
                                          : "TLVRBUS\\OTHER_" + std::to_string(d);
        if (devices.Add({id}).empty()) {
            printf("device %d could not be made\n", d);
            return 1;
        }
    }
    printf("made %d devices in %.1f s\n", nDevices, Now() - t);
    fflush(stdout);

    t = Now();
    const int nRead = Baseline(package.Path());
    const double dBaseline = Now() - t;
    printf("baseline: %d IDs read in %.3f s\n", nRead, dBaseline);
    fflush(stdout);

    SETUP_PARMS sp;
    lstrcpyA(sp.szSetupSrcDir, (package.Path() + "\\").c_str());
    INSTALL_PATH_LIST locations;
    _INSTALL_PATH_DATA location;
    location.csPath = sp.szSetupSrcDir;
    location.csFile = INSTALL_PATH_NO_FILE;
    locations.AddTail(location);
    DEVICE_DATA_LIST found, possible, mainInf;
    CPrepareInstall prepare;
    t = Now();
    prepare.CollectInstallDeviceInfo(&locations, &sp, &found, &possible, &mainInf, "");
    const double dCollection = Now() - t;

    printf("collection: %d possible devices, %d to install, in %.3f s\n", (int)possible.GetCount(),
           (int)found.GetCount(), dCollection);
    printf("ratio: %.2f (aim: 3 or less)\n", dBaseline > 0 ? dCollection / dBaseline : 0.0);

    // Where the time goes: the package's records, the matching, and the device layer's search of
    // the installed INF files for each device's child and wave devices.
    DEVICE_DATA_LIST records, matched;
    CPrepareInstall phases;
    phases.m_pSetupParms = &sp;
    t = Now();
    phases.CollectPossibleDevices(&locations, 0, &records);
    printf("  records: %.3f s\n", Now() - t);
    t = Now();
    phases.CheckDeviceInstallStatus(&sp, FALSE, &records, &matched, FALSE);
    printf("  matching: %.3f s\n", Now() - t);
    t = Now();
    phases.GetINFAssociatedFiles(&matched);
    printf("  child and wave devices: %.3f s\n", Now() - t);
    return 0;
}
