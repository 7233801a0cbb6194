// The application manifests of the built programs: the execution level each asks for and the
// Windows versions they are written for (without them Windows 8.1 and 10 report 6.2).
#include "tests/endtoend/EndToEnd.h"
#include "testbed/HelperPrograms.h"
#include "testbed/TestBed.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

#define WINDOWS_10_ID "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"

// The program's own manifest (resource 1 of type RT_MANIFEST); empty when it has none.
std::string ManifestOf(HMODULE hModule)
{
    // Resource 1 of type 24: CREATEPROCESS_MANIFEST_RESOURCE_ID of type RT_MANIFEST.
    HRSRC hResource = FindResourceA(hModule, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24));
    HGLOBAL hData = hResource != NULL ? LoadResource(hModule, hResource) : NULL;
    const char* pData = hData != NULL ? static_cast<const char*>(LockResource(hData)) : nullptr;
    return pData != nullptr ? std::string(pData, SizeofResource(hModule, hResource)) : std::string();
}

std::string ManifestOf(const std::string& path)
{
    HMODULE hModule = LoadLibraryExA(path.c_str(), NULL, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (hModule == NULL)
        return std::string();
    std::string manifest = ManifestOf(hModule);
    FreeLibrary(hModule);
    return manifest;
}

// The DllCharacteristics of the program's optional header, read from its file; 0 when it is no
// program image.
WORD DllCharacteristicsOf(const std::string& path)
{
    std::string image;
    if (!testbed::ReadTextFile(path, image) || image.size() < sizeof(IMAGE_DOS_HEADER))
        return 0;
    const IMAGE_DOS_HEADER* pDos = reinterpret_cast<const IMAGE_DOS_HEADER*>(image.data());
    const size_t nNt = static_cast<size_t>(pDos->e_lfanew);
    if (pDos->e_magic != IMAGE_DOS_SIGNATURE || nNt + sizeof(IMAGE_NT_HEADERS64) > image.size())
        return 0;
    const IMAGE_NT_HEADERS32* pNt32 = reinterpret_cast<const IMAGE_NT_HEADERS32*>(image.data() + nNt);
    if (pNt32->Signature != IMAGE_NT_SIGNATURE)
        return 0;
    if (pNt32->OptionalHeader.Magic == IMAGE_NT_OPTIONAL_HDR64_MAGIC)
        return reinterpret_cast<const IMAGE_NT_HEADERS64*>(pNt32)->OptionalHeader.DllCharacteristics;
    return pNt32->OptionalHeader.DllCharacteristics;
}

struct ProgramRow {
    std::string program;
    const char* level;
};

std::vector<ProgramRow> ShippedPrograms()
{
    return {
        {endtoend::BuiltSetupExe(), "requireAdministrator"},
        {testbed::HelperProgramPath("YORSrv.exe"), "asInvoker"},
        {testbed::HelperProgramPath("YORSrv2.exe"), "asInvoker"},
        {testbed::HelperProgramPath("YORMPSrv.exe"), "asInvoker"},
        {testbed::HelperProgramPath("RebootPrompt.exe"), "asInvoker"},
    };
}

} // namespace

TEST(ProgramManifest, EachProgramAsksForItsLevelAndNamesWindows10)
{
    for (const ProgramRow& row : ShippedPrograms()) {
        std::string manifest = ManifestOf(row.program);
        ASSERT_FALSE(manifest.empty()) << row.program << " has no manifest";
        EXPECT_NE(manifest.find(std::string("requestedExecutionLevel level=\"") + row.level + "\""), std::string::npos)
            << row.program;
        EXPECT_NE(manifest.find(WINDOWS_10_ID), std::string::npos) << row.program;
    }
}

// On a session host Windows gives a program that is not terminal-server aware a Windows folder of
// the user's own.
TEST(ProgramManifest, EachProgramIsTerminalServerAware)
{
    std::vector<std::string> programs = {testbed::ProgramOfBitness(false), testbed::ProgramOfBitness(true)};
    for (const ProgramRow& row : ShippedPrograms())
        programs.push_back(row.program);
    for (const std::string& program : programs)
        EXPECT_NE(DllCharacteristicsOf(program) & IMAGE_DLLCHARACTERISTICS_TERMINAL_SERVER_AWARE, 0) << program;
}

TEST(ProgramManifest, TheTestProgramsSeeTheVersionTheProgramSees)
{
    // This test program carries the same compatibility section as the program.
    EXPECT_EQ(ManifestOf(GetModuleHandleA(NULL)).find(WINDOWS_10_ID) != std::string::npos,
              ManifestOf(endtoend::BuiltSetupExe()).find(WINDOWS_10_ID) != std::string::npos);
    OSVERSIONINFOW version = {sizeof(version)};
    ASSERT_TRUE(GetVersionExW(&version));
    char szProductName[128] = "";
    DWORD cbProductName = sizeof szProductName;
    RegGetValueA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", "ProductName",
                 RRF_RT_REG_SZ | RRF_SUBKEY_WOW6464KEY, NULL, szProductName, &cbProductName);
    if (std::string(szProductName).find("Windows 10") != std::string::npos)
        EXPECT_EQ(version.dwMajorVersion, 10u) << "a Windows 10 prefix reported " << version.dwMajorVersion << "."
                                               << version.dwMinorVersion;
}
