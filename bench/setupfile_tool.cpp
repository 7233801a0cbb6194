// Setup-file engine benchmark: on a generated setup folder (a few hundred setup INI files of
// about a thousand lines, foreign INI files, a parent folder), times a plain read of the bytes,
// SetupAPI opening each file, discovery with ordering and file information, and the
// configuration readers, and prints the cost per line and the ratios against SetupAPI's own parse.
//   setupfile_tool.exe <folder> [files] [lines]
#include "bench/BenchTools.h"
#include "setupfile/facade/CINIFile.h"

#include "bench/BenchTools.h"

#include <windows.h>
#include <setupapi.h>

#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

namespace {

// One setup INI file of about nLines lines; foreign files lack the type key.
std::string SetupIniText(int nIndex, int nLines, bool bTyped)
{
    // Shared by all the snprintf calls, which cut off at 512 bytes; the longest text, the block of
    // sections below, stays under 300.
    char line[512];
    std::string text = "[Version]\r\nSignature = \"$CHICAGO$\"\r\n";
    if (bTyped) {
        // The order runs from -100 to 899 and jumps about: files 0, 1 and 2 get -100, 819 and 738.
        // Name order therefore differs from INI_ORDER, which leaves the sort real work. Since 7919
        // shares no factor with 1000, no value repeats within 1000 files.
        snprintf(line, sizeof line, "DEVTYPE_YOR_INI_FILE = 1\r\nINI_ORDER = %d\r\n", (nIndex * 7919) % 1000 - 100);
        text += line;
    }
    // [Reg] has to stay the last section here, because the value lines added by the loop belong to
    // it and AddReg under [TASKS] refers to it.
    snprintf(line, sizeof line,
             "[YORSetupCfg]\r\nCOMMAND_LINE = -x%d\r\nMainInfName = m%d.inf\r\nFriendlyName = Tel %d\r\n"
             "[FileCfg]\r\nSetup32FileName = s%d.exe\r\n[Service]\r\nService = Svc%d, start, AFTERINSTALLATION\r\n"
             "[FLAGS]\r\nREBOOT = 0\r\n[TASKS]\r\nAddReg = Reg\r\n[Reg]\r\n",
             nIndex, nIndex, nIndex, nIndex, nIndex);
    text += line;
    // The 20 stands roughly for the fixed lines above, which are 17 in a typed file and 15 in a
    // foreign one; 1000 requested lines give 997 or 995. With nLines at 20 or less no value lines
    // are written.
    for (int i = 0; i < nLines - 20; ++i) {
        snprintf(line, sizeof line, "HKLM, \"Software\\Telvoric\\Bench%d\", Value%d, 0x10001, %d\r\n", nIndex, i, i);
        text += line;
    }
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: setupfile_tool <folder> [files] [lines]\n");
        return 2;
    }
    const std::string root = argv[1];
    const int nFiles = argc > 2 ? atoi(argv[2]) : 300;
    const int nLines = argc > 3 ? atoi(argv[3]) : 1000;
    const std::string folder = root + "\\setup";
    const std::string parent = root + "\\parent";
    // CreateDirectoryA makes one level only, so root comes before its two subfolders.
    CreateDirectoryA(root.c_str(), NULL);
    CreateDirectoryA(folder.c_str(), NULL);
    CreateDirectoryA(parent.c_str(), NULL);
    std::vector<std::string> paths;
    for (int i = 0; i < nFiles; ++i) {
        char name[64];
        snprintf(name, sizeof name, "\\S%04d.INI", i);
        paths.push_back(folder + name);
        bench::WriteFileText(paths.back(), SetupIniText(i, nLines, true));
    }
    // Integer division: 300 files add 30 foreign ones and 30 in the parent, fewer than 10 add
    // none. Only the foreign ones join paths, so the read and SetupAPI passes never open the
    // parent's files.
    for (int i = 0; i < nFiles / 10; ++i) {
        char name[64];
        snprintf(name, sizeof name, "\\FOREIGN%03d.INI", i);
        paths.push_back(folder + name);
        bench::WriteFileText(paths.back(), SetupIniText(i, nLines, false));
        snprintf(name, sizeof name, "\\P%03d.INI", i);
        bench::WriteFileText(parent + name, SetupIniText(i, nLines, true));
    }
    // Nominal count, from the requested length and without the parent's files: 330 paths of 1000
    // lines give 330000.
    const double dLines = static_cast<double>(paths.size()) * nLines;

    double start = bench::Now();
    size_t nBytes = 0;
    for (const std::string& path : paths) {
        HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
        std::vector<char> buffer(GetFileSize(h, NULL));
        DWORD dwRead = 0;
        ReadFile(h, buffer.data(), static_cast<DWORD>(buffer.size()), &dwRead, NULL);
        nBytes += dwRead;
        CloseHandle(h);
    }
    const double dRead = bench::Now() - start;

    // This time is the divisor of every ratio printed below.
    start = bench::Now();
    for (const std::string& path : paths) {
        UINT uErrorLine = 0;
        HINF hInf = SetupOpenInfFileA(path.c_str(), NULL, INF_STYLE_WIN4, &uErrorLine);
        if (hInf != INVALID_HANDLE_VALUE) {
            SetupCloseInfFile(hInf);
        }
    }
    const double dOpen = bench::Now() - start;

    start = bench::Now();
    KINIFile engine;
    KStringList list;
    engine.LocateINIFileNames(folder.c_str(), &list);
    engine.SortINIFiles(&list, INI_SORT_ASCENDING);
    // The list is kept, in sorted order, for the file information pass, which is timed separately.
    const double dOrder = bench::Now() - start;
    start = bench::Now();
    for (KPOSITION pos = list.GetHeadPosition(); pos != NULL;) {
        // The qualified call picks CInf's own Initialize even if KINIFile declares another.
        // GetNext has already moved pos on.
        engine.CInf::Initialize(list.GetNext(pos), TRUE);
        char szSection[INI_TEXT_SIZE] = {};
        DWORD dwFlags = 0;
        engine.GetINIInfo(INI_SECTION_TAG_TASKS, szSection, &dwFlags, 0);
    }
    const double dInfo = bench::Now() - start;

    SETUP_PARMS parms;
    // Done before the clock starts, so filling in the defaults isn't charged to the readers.
    ApplySetupParmsDefaults(&parms, "C:\\windows", (folder + "\\").c_str(), TRUE);
    start = bench::Now();
    CString csCmdLine;
    // Both rounds share parms and csCmdLine, so the setup folder's readers work on whatever the
    // parent's round left there.
    for (const std::string& path : {parent + "\\", folder + "\\"}) {
        CINIFile iniFile(CString(path.c_str()));
        iniFile.GetYORSetupCfgParms(csCmdLine, &parms);
        iniFile.GetFileCfgParms(&parms.FileCfgParms);
        iniFile.GetServiceCfgParms(&parms);
    }
    const double dReaders = bench::Now() - start;

    printf("files %u (+%d in the parent), lines %.0f, bytes %u, ordered %lu\n", (unsigned)paths.size(), nFiles / 10,
           dLines, (unsigned)nBytes, list.GetCount());
    printf("plain read            %8.3f s  %7.3f us/line\n", dRead, dRead * 1e6 / dLines);
    printf("SetupAPI open         %8.3f s  %7.3f us/line\n", dOpen, dOpen * 1e6 / dLines);
    printf("discovery + ordering  %8.3f s  %7.3f us/line  %5.2f x SetupAPI\n", dOrder, dOrder * 1e6 / dLines, dOrder / dOpen);
    printf("file information      %8.3f s  %7.3f us/line  %5.2f x SetupAPI\n", dInfo, dInfo * 1e6 / dLines, dInfo / dOpen);
    printf("ordering + info       %8.3f s                     %5.2f x SetupAPI (aim: within 2)\n", dOrder + dInfo,
           (dOrder + dInfo) / dOpen);
    // The factor 1.1 adds the parent's files that dLines leaves out: 330 files count as 363, close
    // to the 360 written.
    printf("configuration readers %8.3f s  %7.3f us/line  %5.2f x SetupAPI\n", dReaders,
           dReaders * 1e6 / (dLines * 1.1), dReaders / dOpen);
    return 0;
}
