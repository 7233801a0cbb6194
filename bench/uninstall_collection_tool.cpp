// Uninstall device-list benchmark: writes generated OEM INFs into the INF folder (the match last)
// and package folders into the driver store, then prints the time of the uninstall device-list
// collection for three "I" elements and two "OI" names against one pass that opens every INF once
// and reads its class and model IDs.
//   uninstall_collection_tool.exe [oem-infs] [store-folders]
#include "bench/BenchTools.h"
#include "device/inf/CInf.h"
#include "foundation/setup/SetupBits.h"
#include "testbed/TestBed.h"
#include "uninstall/devicelist/CPrepareUninstall.h"

#include <windows.h>

#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

namespace {

using bench::Now;

constexpr int MODELS_PER_INF = 20;
// Far above the numbers Windows gives its own copies, so that the prefix's INFs stay apart.
constexpr int FIRST_OEM = 7000;

std::string ModelID(int nInf, int nModel)
{
    char sz[96];
    snprintf(sz, sizeof sz, "HDAUDIO\\FUNC_01&VEN_7E2D&DEV_B%03X&SUBSYS_7E2D%04X", nInf, nModel);
    return sz;
}

std::string InfText(int nInf)
{
    std::string text = "[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=MEDIA\r\nProvider=Telvoric\r\n"
                       "DriverVer=06/01/2020,6.0.2." + std::to_string(nInf) + "\r\n[Manufacturer]\r\nTelvoric=Models\r\n"
                       "[Models]\r\n";
    for (int i = 0; i < MODELS_PER_INF; ++i)
        text += "\"Telvoric Bench " + std::to_string(i) + "\"=Inst," + ModelID(nInf, i) + "\r\n";
    return text + "[Inst]\r\n";
}

std::string StoreFolder()
{
    return testbed::WindowsFolder() + "\\system32\\DriverStore\\FileRepository";
}

std::string StoreInfName(int nFolder) { return "tlvbench" + std::to_string(nFolder) + ".inf"; }

// What the collection cannot do with less: every INF it may look at opened once, its class and
// model IDs read.
int Baseline(const std::vector<std::string>& infs)
{
    int nRead = 0;
    for (const std::string& path : infs) {
        CInf inf;
        if (!inf.Initialize(path.c_str(), TRUE))
            continue;
        char szClass[MAX_PATH] = "";
        inf.GetKeyValue("Version", "Class", szClass, 1);
        CStringList models;
        nRead += inf.GetModelHardwareIDList(models) + (szClass[0] != 0);
    }
    return nRead;
}

} // namespace

int main(int argc, char** argv)
{
    const int nOemInfs = argc > 1 ? atoi(argv[1]) : 500;
    const int nStoreFolders = argc > 2 ? atoi(argv[2]) : 200;
    if (nOemInfs < 1 || nStoreFolders < 2) {
        printf("at least one OEM INF and two store folders\n");
        return 2;
    }
    std::vector<std::string> infs;
    for (int i = 0; i < nOemInfs; ++i) {
        const std::string path = testbed::WindowsFolder() + "\\INF\\OEM" + std::to_string(FIRST_OEM + i) + ".INF";
        testbed::WriteTextFile(path, InfText(i));
        infs.push_back(path);
    }
    CreateDirectoryA((testbed::WindowsFolder() + "\\system32\\DriverStore").c_str(), nullptr);
    CreateDirectoryA(StoreFolder().c_str(), nullptr);
    for (int f = 0; f < nStoreFolders; ++f) {
        const std::string folder = StoreFolder() + "\\" + StoreInfName(f) + "_amd64_7e2d" + std::to_string(f);
        CreateDirectoryA(folder.c_str(), nullptr);
        const std::string path = folder + "\\" + StoreInfName(f);
        testbed::WriteTextFile(path, InfText(nOemInfs + f));
        infs.push_back(path);
    }

    double t = Now();
    const int nRead = Baseline(infs);
    const double dBaseline = Now() - t;
    printf("baseline: %d INFs, %d classes and IDs read in %.3f s\n", (int)infs.size(), nRead, dBaseline);
    fflush(stdout);

    // Three "I" elements, the matching one last; two "OI" names, of the last two store folders.
    SETUP_PARMS sp;
    sp.dwMode = UNINSTALL_MODE;
    sp.csUninstallBusType = "ALL";
    sp.csUninstallDeviceID = ("TLVBENCH_NONE_1,TLVBENCH_NONE_2," + ModelID(nOemInfs - 1, MODELS_PER_INF - 1)).c_str();
    sp.csOEMInfList = (StoreInfName(nStoreFolders - 2) + "," + StoreInfName(nStoreFolders - 1)).c_str();
    lstrcpyA(sp.szSetupSrcDir, "C:\\");
    CPrepareUninstall prepare;
    prepare.SetSetupParms(&sp);
    DEVICE_DATA_LIST list;
    t = Now();
    const int nCount = prepare.CollectUninstallInfo(&sp, &list);
    const double dCollection = Now() - t;
    printf("collection: %d devices listed in %.3f s\n", nCount, dCollection);
    printf("ratio: %.2f (aim: 2 or less)\n", dBaseline > 0 ? dCollection / dBaseline : 0.0);
    return 0;
}
