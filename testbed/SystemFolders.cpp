// The Windows folder and the system folders, as this process reaches them.
#include "testbed/SystemFolders.h"

#include <windows.h>

namespace testbed {

std::string WindowsFolder()
{
    char buf[MAX_PATH];
    UINT n = GetWindowsDirectoryA(buf, MAX_PATH);
    return std::string(buf, n);
}

std::string WindowsTempFolder()
{
    return WindowsFolder() + "\\Temp";
}

namespace {
bool IsWow64()
{
    BOOL bWow64 = FALSE;
    return IsWow64Process(GetCurrentProcess(), &bWow64) && bWow64;
}

std::string Wow64Folder()
{
    char buf[MAX_PATH];
    UINT n = GetSystemWow64DirectoryA(buf, MAX_PATH);
    return std::string(buf, n < MAX_PATH ? n : 0);
}
} // namespace

std::string SystemFolderName()
{
    char buf[MAX_PATH];
    UINT n = GetSystemDirectoryA(buf, MAX_PATH);
    return std::string(buf, n < MAX_PATH ? n : 0);
}

std::string ProgramSystemFolder()
{
    // The i686 build is the shipped program: its own name is the answer. A 64-bit build runs only
    // on 64-bit Windows, where the 32-bit program's "system32" is SysWOW64.
    return sizeof(void*) == 8 ? Wow64Folder() : SystemFolderName();
}

std::string NativeSystemFolder()
{
    return IsWow64() ? WindowsFolder() + "\\Sysnative" : SystemFolderName();
}

std::string DriverStoreFolder()
{
    return NativeSystemFolder() + "\\DriverStore";
}

std::string OwnBitnessSystemFolder()
{
    return IsWow64() ? Wow64Folder() : SystemFolderName();
}

} // namespace testbed
