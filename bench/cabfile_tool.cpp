// Cabinet and custom-INI benchmark: extracts a cabinet of many members with and without a per-file
// table beside the system's cabarc.exe, and preprocesses a setup INI file of many lines, printing
// the cost per member and per line so that growth faster than the count shows.
//   cabfile_tool.exe <folder> [members] [lines]
#include "setupfile/cabinets/CCabFile.h"
#include "setupfile/custom/CINICustomFile.h"

#include "bench/BenchTools.h"

#include <windows.h>

#include <stdio.h>
#include <stdlib.h>

#include <string>

using bench::Now;
using bench::WriteFileText;

namespace {

// Runs a command to its end with folder as its current directory. True comes back only when the
// process started and left exit code 0, so a command that cannot be started and one that reports
// an error look the same to main.
bool Run(const std::string& commandLine, const std::string& folder)
{
    STARTUPINFOA si = {sizeof si};
    PROCESS_INFORMATION pi;
    // CreateProcessA takes its command line as a writable buffer, hence a copy of the const
    // argument.
    std::string line = commandLine;
    if (!CreateProcessA(NULL, &line[0], NULL, NULL, FALSE, CREATE_NO_WINDOW, NULL, folder.c_str(), &si, &pi))
        return false;
    WaitForSingleObject(pi.hProcess, INFINITE);
    // Starts at 1 so that a failed exit-code query counts as failure.
    DWORD dwExit = 1;
    GetExitCodeProcess(pi.hProcess, &dwExit);
    // Both handles belong to the caller once the process is created. Closing them only releases
    // them, and the wait above has already seen the process end.
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    return dwExit == 0;
}

// The path comes back already in quotes, so a folder with spaces stays one argument and callers
// simply append their options after it.
std::string Cabarc()
{
    char sz[MAX_PATH];
    GetSystemDirectoryA(sz, MAX_PATH);
    return std::string("\"") + sz + "\\cabarc.exe\"";
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: cabfile_tool <folder> [members] [lines]\n");
        return 2;
    }
    const std::string root = argv[1];
    const int nMembers = argc > 2 ? atoi(argv[2]) : 1000;
    const int nLines = argc > 3 ? atoi(argv[3]) : 20000;
    const std::string source = root + "\\src";
    CreateDirectoryA(root.c_str(), NULL);
    CreateDirectoryA(source.c_str(), NULL);
    // The system's cabarc takes the member names on its command line only.
    std::string names;
    // Each member holds 64 copies of one letter, cycling through the alphabet: member 27 is
    // m00027.bin, filled with 'b' because 27 % 26 is 1.
    for (int i = 0; i < nMembers; ++i) {
        char name[64];
        snprintf(name, sizeof name, "m%05d.bin", i);
        WriteFileText(source + "\\" + name, std::string(64, static_cast<char>('a' + i % 26)));
        names += std::string(" ") + name;
    }
    const std::string cab = root + "\\bench.cab";
    // Runs inside the source folder because the names are bare file names. Everything below needs
    // the cabinet, so a failure ends the run here.
    if (!Run(Cabarc() + " -p N \"" + cab + "\"" + names, source)) {
        fprintf(stderr, "cabarc failed\n");
        return 1;
    }

    double t0 = Now();
    CreateDirectoryA((root + "\\cabarc").c_str(), NULL);
    // The argument ends in two backslashes before its closing quote. Under the C runtime's parsing
    // rules that gives one backslash and ends the argument; a single one would escape the quote
    // instead. The measured time includes starting the process.
    Run(Cabarc() + " X \"" + cab + "\" \"" + root + "\\cabarc\\\\\"", root);
    double tCabarc = Now() - t0;

    CCabFile whole;
    t0 = Now();
    whole.ExtractCabFile(cab.c_str(), (root + "\\whole\\").c_str(), NULL);
    double tWhole = Now() - t0;

    // One record per member, its source name equal to the name in the cabinet and its destination
    // a full file path. The table is filled before the clock starts, so building it is not part of
    // the measured time.
    KCopyFileList table;
    for (int i = 0; i < nMembers; ++i) {
        char name[64];
        snprintf(name, sizeof name, "m%05d.bin", i);
        KCopyFile record;
        record.ksSourceName.Assign(name);
        record.ksDestPath.Assign((root + "\\table\\" + name).c_str());
        table.Add(record);
    }
    // A second object keeps its list of extracted files apart from the first one's, so the two
    // printed counts are independent.
    CCabFile byTable;
    CreateDirectoryA((root + "\\table").c_str(), NULL);
    t0 = Now();
    byTable.ExtractCabFile(cab.c_str(), (root + "\\table\\").c_str(), &table);
    double tTable = Now() - t0;
    // Seconds become microseconds per member: 0.5 s for 1000 members prints as 500.0. A figure
    // that rises with the member count shows growth faster than linear.
    printf("cabinet of %d members (%lu table records): cabarc %.3f s, whole %.3f s (%.1f us/member), "
           "table %.3f s (%.1f us/member); extracted %d and %d\n",
           nMembers, static_cast<unsigned long>(table.GetCount()), tCabarc, tWhole, tWhole * 1e6 / nMembers, tTable,
           tTable * 1e6 / nMembers, whole.GetExtractedFiles().GetCount(), byTable.GetExtractedFiles().GetCount());

    std::string ini = "[Version]\r\nSignature = \"$CHICAGO$\"\r\n[TASKS]\r\nAddReg = Reg\r\n[Reg]\r\n";
    // Three line shapes repeat in tens: one with a trailing comment, one continued over two
    // physical lines by a backslash, and eight with a quoted key. With 20000 entries that makes
    // 2000, 2000 and 16000, or 22000 physical lines after the header.
    for (int i = 0; i < nLines; ++i) {
        char line[256];
        if (i % 10 == 0)
            snprintf(line, sizeof line, "HKLM,Software\\Telvoric\\Bench,Keep%d,0x10010001,%d ; kept\r\n", i, i);
        else if (i % 10 == 1)
            snprintf(line, sizeof line, "HKLM,Software\\Telvoric\\Bench,Cont%d,\\\r\n    0x00010001,%d\r\n", i, i);
        else
            snprintf(line, sizeof line, "HKLM,\"Software\\Telvoric\\Bench\",Value%d,0x10001,%d\r\n", i, i);
        ini += line;
    }
    // The setup INI file in a folder of its own: its rewritten copy takes the folder's files along.
    CreateDirectoryA((root + "\\ini").c_str(), NULL);
    const std::string iniPath = root + "\\ini\\setup.ini";
    WriteFileText(iniPath, ini);
    char szPath[MAX_PATH];
    // Copies into a writable buffer, cutting the path to MAX_PATH - 1 characters plus the
    // terminator.
    lstrcpynA(szPath, iniPath.c_str(), MAX_PATH);
    BOOL bBitMapped = FALSE;
    CINICustomFile custom;
    t0 = Now();
    BOOL bRewritten = custom.SetupInstallINIFile(szPath, NULL, NULL, &bBitMapped, "TASKS");
    double tIni = Now() - t0;
    printf("setup INI file of %d lines: preprocessed in %.3f s (%.1f us/line), rewritten %d\n", nLines, tIni,
           tIni * 1e6 / nLines, bRewritten);
    return 0;
}
