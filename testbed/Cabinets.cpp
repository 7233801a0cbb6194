// Cabinet files for tests: packed by cabarc.exe, patched in place for hostile member names.
#include "testbed/Cabinets.h"

#include "testbed/TestBed.h"

#include <shlobj.h>

#include <fstream>
#include <iterator>

namespace testbed {

namespace {

bool SetLastWrite(const std::string& path, const FILETIME& ft)
{
    HANDLE h = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    bool ok = SetFileTime(h, NULL, NULL, &ft) != FALSE;
    CloseHandle(h);
    return ok;
}

// Sets an environment variable of this process (and so of the programs it starts) for its lifetime.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* pszName, const std::string& value) : m_name(pszName)
    {
        char sz[32767];
        DWORD cch = GetEnvironmentVariableA(pszName, sz, sizeof sz);
        m_bHad = cch != 0 && cch < sizeof sz;
        if (m_bHad)
            m_old = sz;
        SetEnvironmentVariableA(pszName, value.c_str());
    }
    ~ScopedEnvironment() { SetEnvironmentVariableA(m_name.c_str(), m_bHad ? m_old.c_str() : NULL); }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::string m_name, m_old;
    bool m_bHad = false;
};

// The cabinet's file entry ends with date, time and attributes (two bytes each) before the name.
bool SetMemberTime(const std::string& cabPath, const std::string& name, const FILETIME& utc)
{
    FILETIME local;
    WORD wDate = 0, wTime = 0;
    if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToDosDateTime(&local, &wDate, &wTime))
        return false;
    std::string bytes;
    {
        std::ifstream in(cabPath, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    size_t at = bytes.find(std::string(1, '\0') + name + '\0');
    if (at == std::string::npos || at + 1 < 6)
        return false;
    size_t entry = at + 1 - 6;
    bytes[entry] = static_cast<char>(wDate & 0xFF);
    bytes[entry + 1] = static_cast<char>(wDate >> 8);
    bytes[entry + 2] = static_cast<char>(wTime & 0xFF);
    bytes[entry + 3] = static_cast<char>(wTime >> 8);
    std::ofstream out(cabPath, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return out.good();
}

} // namespace

bool MakeCabinet(const std::string& cabPath, const std::string& sourceFolder, const std::vector<CabMember>& members)
{
    std::string commandLine = "\"" + NativeSystemFolder() + "\\cabarc.exe\" -p N \"" + cabPath + "\"";
    for (const CabMember& member : members) {
        std::string path = sourceFolder + "\\" + member.name;
        size_t slash = path.rfind('\\');
        SHCreateDirectoryExA(NULL, path.substr(0, slash).c_str(), NULL);
        if (!WriteTextFile(path, member.content))
            return false;
        if ((member.lastWrite.dwLowDateTime != 0 || member.lastWrite.dwHighDateTime != 0) &&
            !SetLastWrite(path, member.lastWrite))
            return false;
        commandLine += " \"" + member.name + "\"";
    }
    DeleteFileA(cabPath.c_str());
    // cabarc keeps its work files in the temporary folder, which tests running at the same time
    // share: each run gets a folder of its own, and a run that failed all the same is tried again.
    std::string work = sourceFolder + "\\~cabarc";
    CreateDirectoryA(work.c_str(), NULL);
    ScopedEnvironment temp("TEMP", work), tmp("TMP", work);
    bool bPacked = false;
    for (int nTry = 0; nTry < 3 && !bPacked; ++nTry)
        bPacked = RunProgram(commandLine, 60000, sourceFolder) == 0 && FileExists(cabPath);
    RemoveTree(work);
    if (!bPacked)
        return false;
    // Cabinet makers on Windows store a member's time as local time; Wine's cabarc stores the UTC
    // time. The packed times are written over so that the cabinet holds what Windows' tools make.
    for (const CabMember& member : members) {
        if ((member.lastWrite.dwLowDateTime != 0 || member.lastWrite.dwHighDateTime != 0) &&
            !SetMemberTime(cabPath, member.name, member.lastWrite))
            return false;
    }
    return true;
}

bool PatchCabinetName(const std::string& cabPath, const std::string& from, const std::string& to)
{
    if (from.size() != to.size())
        return false;
    std::string bytes;
    {
        std::ifstream in(cabPath, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The name is matched with its terminating zero, so that a longer name is not hit.
    size_t at = bytes.find(from + '\0');
    if (at == std::string::npos)
        return false;
    bytes.replace(at, to.size(), to);
    std::ofstream out(cabPath, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return out.good();
}

FILETIME UtcFileTime(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second)
{
    SYSTEMTIME st = {year, month, 0, day, hour, minute, second, 0};
    FILETIME ft = {0, 0};
    SystemTimeToFileTime(&st, &ft);
    return ft;
}

FILETIME AddSeconds(const FILETIME& ft, LONGLONG seconds)
{
    ULARGE_INTEGER value;
    value.LowPart = ft.dwLowDateTime;
    value.HighPart = ft.dwHighDateTime;
    value.QuadPart += seconds * 10000000LL;
    FILETIME out = {value.LowPart, value.HighPart};
    return out;
}

} // namespace testbed
