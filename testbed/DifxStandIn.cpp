// The stand-in driver-install framework library and its store, seen from the tests.
#include "testbed/DifxStandIn.h"

#include "testbed/SystemLibraryStandIn.h"

#include <cctype>
#include <fstream>
#include <iterator>
#include <sstream>

namespace testbed {

namespace {

const char* const kVariables[] = {"TESTBED_DIFX_JOURNAL", "TESTBED_DIFX_STATUS", "TESTBED_DIFX_REBOOT",
                                  "TESTBED_DIFX_ABORT"};

std::string Bytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::string StoreRepository() { return DriverStoreFolder() + "\\FileRepository"; }

// A path the stand-in library recorded, as this process reaches it: a library of the other bitness
// named the store through its own system folder ("system32" in a 64-bit process, "Sysnative" in a
// 32-bit one), so a path in the store is taken from the store's one answer here.
std::string ReachableHere(const std::string& path)
{
    const std::string marker = "\\driverstore\\";
    std::string lower = path;
    for (char& ch : lower)
        ch = static_cast<char>(tolower(static_cast<unsigned char>(ch)));
    const size_t at = lower.find(marker);
    return at == std::string::npos ? path : DriverStoreFolder() + path.substr(at + marker.size() - 1);
}

// Each store INF's path.
template <typename Fn>
void ForEachStoreInf(Fn fn)
{
    const std::string store = StoreRepository();
    WIN32_FIND_DATAA package;
    HANDLE h = FindFirstFileA((store + "\\*").c_str(), &package);
    if (h == INVALID_HANDLE_VALUE)
        return;
    do {
        std::string name = package.cFileName;
        if (!(package.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || name == "." || name == "..")
            continue;
        WIN32_FIND_DATAA inf;
        HANDLE hInf = FindFirstFileA((store + "\\" + name + "\\*.inf").c_str(), &inf);
        if (hInf == INVALID_HANDLE_VALUE)
            continue;
        do
            fn(store + "\\" + name + "\\" + inf.cFileName);
        while (FindNextFileA(hInf, &inf));
        FindClose(hInf);
    } while (FindNextFileA(h, &package));
    FindClose(h);
}

} // namespace

bool DifxStandIn::Available()
{
    char sz[512];
    DWORD n = GetEnvironmentVariableA("WINEDLLOVERRIDES", sz, sizeof sz);
    return n > 0 && n < sizeof sz && std::string(sz).find("difxapi=n") != std::string::npos;
}

std::string DifxStandIn::SystemLibraryPath() { return OwnBitnessLibraryPath("DIFXAPI.DLL"); }

DifxStandIn::DifxStandIn()
{
    PlaceSystemLibraryStandIn("StandInDifxApi.dll", "DIFXAPI.DLL");
    SetEnvironmentVariableA("TESTBED_DIFX_JOURNAL", (m_folder / "journal.txt").c_str());
}

DifxStandIn::~DifxStandIn()
{
    for (const char* pszName : kVariables)
        SetEnvironmentVariableA(pszName, nullptr);
    // What the stand-in's store emulation made goes again: package folders (native system
    // folder), published OEM INFs and their PNFs.
    std::istringstream made(Bytes(m_folder / "journal.txt.made"));
    for (std::string line; std::getline(made, line);) {
        const std::string path = ReachableHere(line);
        if (FolderExists(path))
            RemoveTree(path);
        else
            DeleteFileA(path.c_str());
    }
}

void DifxStandIn::SetStatus(DWORD dwStatus)
{
    SetEnvironmentVariableA("TESTBED_DIFX_STATUS", std::to_string(dwStatus).c_str());
}

void DifxStandIn::SetReboot(bool bReboot) { SetEnvironmentVariableA("TESTBED_DIFX_REBOOT", bReboot ? "1" : nullptr); }

void DifxStandIn::SetAbortDuringInstall(bool bAbort)
{
    SetEnvironmentVariableA("TESTBED_DIFX_ABORT", bAbort ? "1" : nullptr);
}

std::vector<std::string> DifxStandIn::Calls() const
{
    std::vector<std::string> calls;
    std::istringstream in(Bytes(m_folder / "journal.txt"));
    for (std::string line; std::getline(in, line);)
        calls.push_back(line);
    return calls;
}

int StoreCopiesOf(const std::string& infPath)
{
    std::string wanted = Bytes(infPath);
    int n = 0;
    ForEachStoreInf([&](const std::string& inf) { n += Bytes(inf) == wanted ? 1 : 0; });
    return n;
}

BOOL WINAPI StandInStoreLocation(PCSTR FileName, PSP_ALTPLATFORM_INFO, PCSTR, PSTR ReturnBuffer,
                                 DWORD ReturnBufferSize, PDWORD RequiredSize)
{
    std::string wanted = Bytes(WindowsFolder() + "\\INF\\" + (FileName ? FileName : ""));
    std::string found;
    if (!wanted.empty())
        ForEachStoreInf([&](const std::string& inf) {
            if (found.empty() && Bytes(inf) == wanted)
                found = inf;
        });
    if (found.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    // Named as Windows names it, through the system folder's own name (the program reads it with
    // redirection off).
    found = SystemFolderName() + "\\DriverStore" + found.substr(DriverStoreFolder().size());
    if (RequiredSize != nullptr)
        *RequiredSize = static_cast<DWORD>(found.size() + 1);
    if (ReturnBuffer == nullptr || ReturnBufferSize <= found.size()) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    lstrcpynA(ReturnBuffer, found.c_str(), static_cast<int>(ReturnBufferSize));
    return TRUE;
}

} // namespace testbed
