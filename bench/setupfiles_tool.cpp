// Driver-package file-list benchmark: puts generated OEM INFs into the Windows folder's INF and
// INF\OTHER folders, runs the child search (five child IDs) and the wave search of an installed
// device, and prints their time against one pass that opens every candidate once. The clock seam
// counts the close pauses of the wave search apart instead of sleeping them.
//   setupfiles_tool.exe [count]
#include "bench/BenchTools.h"
#include "device/inf/CInf.h"
#include "device/setupfiles/SetupFilesInfo.h"
#include "foundation/core/SystemClock.h"
#include "foundation/files/FileList.h"

#include <windows.h>

#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

namespace {

bool Write(const std::string& path, const std::string& body)
{
    return bench::WriteFileText(path, "[Version]\r\nSignature=\"$Windows NT$\"\r\n" + body);
}

// A candidate INF of 20 model lines; the one of index `match` also declares `id`.
std::string CandidateBody(int index, const std::string& id)
{
    std::string text = "[Manufacturer]\r\nMfg = Models\r\n[Models]\r\n";
    for (int i = 0; i < 20; ++i) {
        char line[96];
        snprintf(line, sizeof line, "Dev%d = Inst, PCI\\VEN_7E2D&DEV_%04X&SUBSYS_%04X\r\n", i, index, i);
        text += line;
    }
    if (!id.empty()) {
        text += "Found = Inst, " + id + "\r\n";
    }
    return text + "[Inst]\r\n";
}

// One pass that opens every candidate of the pattern once and reads its model IDs.
double OnePass(const char* pszPattern)
{
    double start = bench::Now();
    CStringList candidates;
    GetFileList(candidates, pszPattern, FALSE, TRUE, TRUE);
    for (POSITION pos = candidates.GetHeadPosition(); pos != NULL;) {
        CInf inf;
        CStringList ids;
        if (inf.Initialize(candidates.GetNext(pos).GetString(), TRUE)) {
            inf.GetModelHardwareIDList(ids);
        }
    }
    return bench::Now() - start;
}

} // namespace

int main(int argc, char** argv)
{
    int nCount = argc > 1 ? atoi(argv[1]) : 300;
    const std::string windows = CSetupFilesInfo::WindowsFolder().GetString();
    CreateDirectoryA((windows + "\\INF\\OTHER").c_str(), NULL);
    char szTemp[MAX_PATH];
    GetTempPathA(MAX_PATH, szTemp);
    const std::string package = std::string(szTemp) + "TlvrBenchPackage";
    CreateDirectoryA(package.c_str(), NULL);

    // Children found in INFs spread over the list, the wave ID in the last one.
    std::vector<std::string> written;
    for (int i = 0; i < nCount; ++i) {
        char szName[64];
        snprintf(szName, sizeof szName, "OEMBENCH%03d.INF", i);
        std::string child = i % (nCount / 5 > 0 ? nCount / 5 : 1) == nCount / 10
                                ? "CHILD" + std::to_string(i) + "#HDAUDIO#FUNC_01&VEN_7E2D&DEV_BEEF"
                                : "";
        written.push_back(windows + "\\INF\\" + szName);
        Write(written.back(), CandidateBody(i, child));
        written.push_back(windows + "\\INF\\OTHER\\" + szName);
        Write(written.back(), CandidateBody(i, i == nCount - 1 ? "ROOT\\TLVR_BENCH_CODEC_WAVE" : ""));
    }
    std::string device = "[Manufacturer]\r\nMfg = Models\r\n[Models]\r\n\"Tlvr Bench Codec\" = Inst, "
                         "HDAUDIO\\FUNC_01&VEN_7E2D&DEV_BEEF\r\n[Inst]\r\nAddReg = Inst.Reg\r\n[Inst.Reg]\r\n";
    int nChildren = 0;
    for (int i = 0; i < nCount && nChildren < 5; ++i) {
        if (i % (nCount / 5 > 0 ? nCount / 5 : 1) == nCount / 10) {
            device += nChildren == 0 ? "HKR, , ChildID, , CHILD" + std::to_string(i) + "\r\n"
                                     : "HKR, ENUM\\Device" + std::to_string(nChildren) + ", , , CHILD" +
                                           std::to_string(i) + "\r\n";
            ++nChildren;
        }
    }
    Write(package + "\\dev.inf", device);

    _DEVICE_DATA record;
    record.csInstallPath = package.c_str();
    record.csEnumFileName = (package + "\\dev.inf").c_str();
    record.csBusTypeAndDeviceID = "HDAUDIO\\FUNC_01&VEN_7E2D&DEV_BEEF";
    record.csBusType = "HDAUDIO";
    record.csDeviceID = "FUNC_01&VEN_7E2D&DEV_BEEF";
    record.SetupStatus = UNINSTALL_STATUS_UNPLUGGED;

    SYSTEM_CLOCK_TABLE saved = GetSystemClock();
    GetSystemClock().pfnSleep = bench::CountPause;

    double childPass = OnePass((windows + "\\INF\\OEM*.INF").c_str());
    double start = bench::Now();
    BOOL bChildren = CSetupFilesInfo().GetChildFileName(&record);
    double childSearch = bench::Now() - start;
    int nFilled = 0;
    for (const _CHILD_DEVICE_DATA& slot : record.ChildDevice) {
        nFilled += slot.csChildFileName.IsEmpty() ? 0 : 1;
    }
    printf("child search: %d of %d children found (%s), %.3f s; one pass over %d OEM INFs %.3f s; "
           "per child ID %.2f passes (aim: at most 2)\n",
           nFilled, nChildren, bChildren ? "TRUE" : "FALSE", childSearch, nCount, childPass,
           nChildren ? childSearch / nChildren / childPass : 0.0);

    double wavePass = OnePass((windows + "\\INF\\OTHER\\*.INF").c_str());
    record.ChildDevice[0].csChildFileName.Empty();
    bench::g_pauses = bench::Pauses();
    start = bench::Now();
    BOOL bWave = CSetupFilesInfo().GetWaveFileName(&record);
    double waveSearch = bench::Now() - start;
    printf("wave search: %s (%s), %.3f s plus %d pauses of %lu ms counted apart; one pass %.3f s; "
           "%.2f passes (aim: at most 2)\n",
           bWave ? "found" : "not found", record.csWaveBusTypeAndDeviceID.GetString(), waveSearch, bench::g_pauses.nCount,
           bench::g_pauses.nCount ? static_cast<unsigned long>(bench::g_pauses.dwMs / bench::g_pauses.nCount) : 0ul, wavePass, waveSearch / wavePass);

    GetSystemClock() = saved;
    for (const std::string& path : written) {
        DeleteFileA(path.c_str());
    }
    DeleteFileA((package + "\\dev.inf").c_str());
    RemoveDirectoryA(package.c_str());
    return 0;
}
