// Per-INI pipeline benchmark: writes a package of setup INI files whose install sections hold
// registry lines only, then times the folder pass of the engine against opening each file and
// applying its install section with the section processing alone, and prints the ratio: the
// pipeline's own cost per file (type test, flag word, validity, the steps with nothing to do).
// The uninstall copies are switched off: they are work of their own, not the pipeline's. The clock
// seam counts the pauses (the INF reader's close pause of the services passes) apart instead of
// sleeping them; they are printed beside the times.
//   inipipeline_tool.exe <folder> [files]
#include "bench/BenchTools.h"
#include "foundation/core/SystemClock.h"
#include "foundation/setup/SetupBits.h"
#include "setupfile/facade/CINIFile.h"

#include <windows.h>

#include <stdio.h>
#include <stdlib.h>

#include <string>

namespace {

const char kDevice[] = "PCI\\VEN_7E2D&DEV_BE7C";
const char kBenchKey[] = "Software\\Telvoric\\PipelineBench";
const int kLinesPerFile = 20;

std::string SetupIniText(int nIndex)
{
    char line[512];
    snprintf(line, sizeof line,
             "[Version]\r\nSignature = \"$CHICAGO$\"\r\nDEVTYPE_YOR_INI_FILE = 1\r\nINI_ORDER = %d\r\n"
             "[TASKS]\r\nAddReg = Reg\r\n[Reg]\r\n",
             nIndex);
    std::string text = line;
    for (int i = 0; i < kLinesPerFile; ++i) {
        snprintf(line, sizeof line, "HKLM, \"%s\\F%d\", Value%d, 0x10001, %d\r\n", kBenchKey, nIndex, i, i);
        text += line;
    }
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: inipipeline_tool <folder> [files]\n");
        return 2;
    }
    const std::string folder = argv[1];
    const int nFiles = argc > 2 ? atoi(argv[2]) : 300;
    CreateDirectoryA(folder.c_str(), NULL);
    for (int i = 0; i < nFiles; ++i) {
        char name[64];
        snprintf(name, sizeof name, "\\S%04d.INI", i);
        bench::WriteFileText(folder + name, SetupIniText(i));
    }

    GetSystemClock().pfnSleep = bench::CountPause;
    SETUP_PARMS parms;
    ApplySetupParmsDefaults(&parms, "C:\\windows", (folder + "\\").c_str(), FALSE);
    parms.dwSetupConfig |= DISABLE_INI_SETUP_UNINSTALL;

    // The section processing alone, over the same files in the same order (the first pass warms
    // the file cache and creates the keys, so that both timed passes rewrite existing values).
    KINIFile plain;
    plain.Initialize(&parms, kDevice, 0, NULL);
    KStringList list;
    plain.LocateINIFileNames(folder.c_str(), &list);
    plain.SortINIFiles(&list, INI_SORT_ASCENDING);
    double dPlain = 0;
    for (int nPass = 0; nPass < 2; ++nPass) {
        const double start = bench::Now();
        for (KPOSITION pos = list.GetHeadPosition(); pos != NULL;) {
            plain.CInf::Initialize(list.GetNext(pos), TRUE);
            plain.ProcessINIFile(INI_SECTION_TAG_TASKS, INI_PROCESS_FLAGS_INSTALL);
        }
        dPlain = bench::Now() - start;
    }
    const bench::Pauses plainPauses = bench::g_pauses;
    bench::g_pauses = bench::Pauses();

    const double start = bench::Now();
    CINIFile engine(&parms);
    const DWORD dwResult = engine.InstallINIFiles(kDevice, folder.c_str(), NULL, NULL, 0);
    const double dPipeline = bench::Now() - start;

    RegDeleteTreeA(HKEY_LOCAL_MACHINE, kBenchKey);
    printf("files %d of %d registry lines, folder pass result %lu\n", nFiles, kLinesPerFile, dwResult);
    printf("section processing alone %8.3f s  %8.3f ms/file  (pauses counted apart: %d, %lu ms)\n", dPlain,
           dPlain * 1e3 / nFiles, plainPauses.nCount, plainPauses.dwMs);
    printf("folder pass              %8.3f s  %8.3f ms/file  %5.2f x (aim: within 1.5)  (pauses counted apart: %d, "
           "%lu ms, %.1f ms/file)\n",
           dPipeline, dPipeline * 1e3 / nFiles, dPipeline / dPlain, bench::g_pauses.nCount, bench::g_pauses.dwMs,
           static_cast<double>(bench::g_pauses.dwMs) / nFiles);
    return 0;
}
