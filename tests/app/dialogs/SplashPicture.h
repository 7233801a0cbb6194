// A splash picture for the tests: the program's banner bitmap written to a file (the system's
// picture loader goes by content, not by name).
#pragma once

#include "app/dialogs/SetupResources.h"

#include <fstream>
#include <string>
#include <windows.h>

namespace splashtest {

inline void WritePicture(const std::string& path)
{
    HMODULE hModule = GetModuleHandleA(NULL);
    HRSRC hResource = FindResourceA(hModule, MAKEINTRESOURCEA(IDB_STATUS_BANNER), RT_IMAGE_NAME);
    const char* pBytes = static_cast<const char*>(LockResource(LoadResource(hModule, hResource)));
    std::ofstream file(path, std::ios::binary);
    file.write(pBytes, SizeofResource(hModule, hResource));
}

} // namespace splashtest
