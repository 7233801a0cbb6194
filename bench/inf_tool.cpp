// INF reader benchmark: on a generated INF of 5,000 sections and 1,500 model IDs without
// build-decorated sections, times an open with the models-section choice plus the task-section
// scan for a Windows 10 build far above the first build band, against one plain open plus one
// enumeration of the section names, and prints the ratio.
//   inf_tool.exe <folder> [build]
#include "device/inf/CInf.h"
#include "device/inf/InfPlatform.h"

#include <windows.h>
#include <setupapi.h>

#include <stdio.h>
#include <stdlib.h>

#include <string>

namespace {

// The build number BenchVersion reports. It is a global because the version function takes no
// argument that could carry it; main may replace it from the command line.
DWORD g_dwBuild = 99999999;

// Reports version 10.0 with the chosen build whatever system the tool runs on, so that results for
// one build can be compared between machines.
BOOL BenchVersion(DWORD* pdwMajor, DWORD* pdwMinor, DWORD* pdwBuild)
{
    *pdwMajor = 10;
    *pdwMinor = 0;
    *pdwBuild = g_dwBuild;
    return TRUE;
}

// Writes the INF and returns its path. The 4998 filler sections stand between the models and the
// task section, so a scan in file order passes all of them before reaching the tasks.
std::string MakeInf(const std::string& folder)
{
    std::string text = "[Version]\r\nSignature=\"$Windows NT$\"\r\n"
                       "[Manufacturer]\r\nMfg = Models, NTamd64, NTx86\r\n[Models.NTamd64]\r\n";
    // Model 1234 becomes Dev1234 = Inst34 with device number 04D2: install names repeat every 100
    // models, while hardware IDs stay distinct.
    for (int i = 0; i < 1500; ++i) {
        char line[96];
        snprintf(line, sizeof line, "Dev%d = Inst%d, HDAUDIO\\FUNC_01&VEN_7E2D&DEV_%04X\r\n", i, i % 100, i);
        text += line;
    }
    for (int i = 0; i < 4998; ++i) {
        char line[64];
        snprintf(line, sizeof line, "[Section%d]\r\nKey = Value%d\r\n", i, i);
        text += line;
    }
    text += "[TASKS.NTamd64]\r\nAddReg = Tasks.Reg\r\n";
    std::string path = folder + "\\bench.inf";
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    DWORD dwWritten = 0;
    WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &dwWritten, NULL);
    CloseHandle(h);
    return path;
}

// Seconds from an arbitrary starting point, so only the difference of two calls has a meaning.
double Now()
{
    LARGE_INTEGER counter, frequency;
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: inf_tool <folder> [build]\n");
        return 2;
    }
    if (argc > 2) {
        g_dwBuild = strtoul(argv[2], NULL, 10);
    }
    std::string path = MakeInf(argv[1]);
    // Set before the first CInf opens the file, so the reader meets the chosen build from its
    // first round on.
    GetInfPlatform().pfnGetVersion = BenchVersion;
    const int kRounds = 5;

    double start = Now();
    for (int i = 0; i < kRounds; ++i) {
        UINT uErrorLine = 0;
        HINF hInf = SetupOpenInfFileA(path.c_str(), NULL, INF_STYLE_WIN4, &uErrorLine);
        char szName[260];
        UINT uNeeded = 0;
        // The body is empty because the call itself is the measured work. The index rises until
        // the call fails past the last section.
        for (UINT n = 0; SetupEnumInfSectionsA(hInf, n, szName, sizeof szName, &uNeeded); ++n) {
        }
        SetupCloseInfFile(hInf);
    }
    double baseline = (Now() - start) / kRounds;

    start = Now();
    BOOL bFound = FALSE;
    // The reader is created inside the loop, so each round opens the file anew and its destruction
    // is timed too.
    for (int i = 0; i < kRounds; ++i) {
        CInf inf;
        inf.Initialize(path.c_str(), TRUE);
        char szTask[INF_NAME_SIZE] = "";
        // Asks for the plain name although the file holds only TASKS.NTamd64, so a hit needs the
        // decorated match.
        bFound = inf.FindDecoratedSection("TASKS", szTask);
    }
    double reader = (Now() - start) / kRounds;

    printf("build=%lu\n", static_cast<unsigned long>(g_dwBuild));
    printf("open+enumerate_ms=%.2f\n", baseline * 1000);
    printf("open+choose+scan_ms=%.2f\n", reader * 1000);
    printf("task_section_found=%d\n", bFound);
    // A ratio of 2.00 means the reader took twice as long as the plain open and enumeration.
    printf("ratio=%.2f\n", reader / baseline);
    return 0;
}
