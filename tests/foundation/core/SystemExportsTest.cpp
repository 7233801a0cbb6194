// System libraries come from the system folder, never from the folder the program runs from.
#include "foundation/core/SystemExports.h"

#include "testbed/TestBed.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string ModulePath(HMODULE hModule)
{
    char szPath[MAX_PATH] = "";
    GetModuleFileNameA(hModule, szPath, MAX_PATH);
    return szPath;
}

// A copy of a system library beside this test program under a name of its own, removed afterwards.
class PlantedLibrary {
public:
    PlantedLibrary()
        : m_name(testbed::UniqueName("TlvrPlanted") + ".dll"), m_path(testbed::ExeFolder() + "\\" + m_name)
    {
        m_bPlanted = CopyFileA((testbed::OwnBitnessSystemFolder() + "\\version.dll").c_str(), m_path.c_str(), FALSE) != FALSE;
    }
    ~PlantedLibrary() { DeleteFileA(m_path.c_str()); }
    bool IsPlanted() const { return m_bPlanted; }
    const std::string& Name() const { return m_name; }

private:
    std::string m_name, m_path;
    bool m_bPlanted = false;
};

} // namespace

TEST(SystemExports, SystemLibrariesLoadFromTheSystemFolderOnly)
{
    PlantedLibrary planted;
    ASSERT_TRUE(planted.IsPlanted());
    EXPECT_EQ(LoadSystemLibrary(planted.Name().c_str()), (HMODULE)NULL) << "a library beside the program was loaded";

    HMODULE hVersion = LoadSystemLibrary("version.dll");
    ASSERT_NE(hVersion, (HMODULE)NULL);
    std::string path = ModulePath(hVersion);
    EXPECT_EQ(_stricmp(path.substr(0, path.rfind('\\')).c_str(), testbed::SystemFolderName().c_str()), 0) << path;
    FreeLibrary(hVersion);

    EXPECT_NE(GetKeptSystemLibraryExport("version.dll", "GetFileVersionInfoA"), (FARPROC)NULL);
    EXPECT_EQ(GetKeptSystemLibraryExport("version.dll", "NoSuchExport"), (FARPROC)NULL);
    EXPECT_EQ(GetKeptSystemLibraryExport(planted.Name().c_str(), "GetFileVersionInfoA"), (FARPROC)NULL);
}

TEST(SystemExports, RestrictedSearchNoLongerLooksBesideTheProgram)
{
    // Each test runs in a process of its own: the restriction ends with it.
    PlantedLibrary planted;
    ASSERT_TRUE(planted.IsPlanted());
    HMODULE hBefore = LoadLibraryA(planted.Name().c_str());
    ASSERT_NE(hBefore, (HMODULE)NULL) << "the plant must be found by the ordinary search, or this test proves nothing";
    FreeLibrary(hBefore);

    EXPECT_TRUE(RestrictLibrarySearchToSystemFolder());

    HMODULE hAfter = LoadLibraryA(planted.Name().c_str());
    EXPECT_EQ(hAfter, (HMODULE)NULL) << "found at " << (hAfter ? ModulePath(hAfter) : std::string());
    if (hAfter)
        FreeLibrary(hAfter);
    HMODULE hSystem = LoadLibraryA("version.dll");
    EXPECT_NE(hSystem, (HMODULE)NULL) << "a system library must still load by name";
    if (hSystem)
        FreeLibrary(hSystem);
}
