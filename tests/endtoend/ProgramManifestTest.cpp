// The application manifests of the built programs: the execution level each asks for and the
// Windows versions they are written for (without them Windows 8.1 and 10 report 6.2).
#include "tests/endtoend/EndToEnd.h"
#include "testbed/HelperPrograms.h"

#include <gtest/gtest.h>

#include <string>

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

} // namespace

TEST(ProgramManifest, EachProgramAsksForItsLevelAndNamesWindows10)
{
    struct Row {
        std::string program;
        const char* level;
    } rows[] = {
        {endtoend::BuiltSetupExe(), "requireAdministrator"},
        {testbed::HelperProgramPath("YORSrv.exe"), "asInvoker"},
        {testbed::HelperProgramPath("YORSrv2.exe"), "asInvoker"},
        {testbed::HelperProgramPath("YORMPSrv.exe"), "asInvoker"},
        {testbed::HelperProgramPath("RebootPrompt.exe"), "asInvoker"},
    };
    for (const Row& row : rows) {
        std::string manifest = ManifestOf(row.program);
        ASSERT_FALSE(manifest.empty()) << row.program << " has no manifest";
        EXPECT_NE(manifest.find(std::string("requestedExecutionLevel level=\"") + row.level + "\""), std::string::npos)
            << row.program;
        EXPECT_NE(manifest.find(WINDOWS_10_ID), std::string::npos) << row.program;
    }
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
