/*
 * Checks that a call made through the loader either reaches the real system library or comes back
 * with a fixed failure value and a matching last error. One table has a row for each forwarder,
 * and three tests run it: with libraries that do not exist, with libraries that lack the exports,
 * and with an empty function table. The remaining tests cover where libraries are loaded from,
 * loading again after an unload, and real SetupAPI and Toolhelp calls. The tests share the one
 * loader behind `GetDynamicApi()`, so a test that redirects it must put it back before it ends.
 */
#include "device/CDynamicApi.h"

#include "foundation/process/ToolhelpApi.h"
#include "testbed/FakeDeviceApi.h"
#include "testbed/TestBed.h"

#include <gtest/gtest.h>

#include <string>

using testbed::FakeDeviceApi;

namespace {

// The Toolhelp functions fail unless `dwSize` holds the size of the structure before the first
// call, so entries are made here and not declared bare.
PROCESSENTRY32 ProcessEntry()
{
    PROCESSENTRY32 pe{};
    pe.dwSize = sizeof pe;
    return pe;
}

// Needs its size set beforehand for the same reason as a process entry; with `dwSize` at zero
// `Module32First` fails.
MODULEENTRY32 ModuleEntry()
{
    MODULEENTRY32 me{};
    me.dwSize = sizeof me;
    return me;
}

// SetupAPI checks `cbSize` to tell which layout the caller uses and refuses a structure where it
// is not set.
SP_DEVINFO_DATA DevInfoData()
{
    SP_DEVINFO_DATA data{};
    data.cbSize = sizeof data;
    return data;
}

// Every forwarder, called as it would be when its library or export is missing; each row answers
// whether the result is the fixed failure value promised for that case.
struct MissingCase {
    const char* pszForwarder;
    DYNAMIC_API_LIBRARY eLibrary;
    // Returns true when the forwarder gave its failure value. The lambdas in the table capture
    // nothing, which is what lets them convert to this plain function pointer.
    bool (*pfnAnswersMissing)(CDynamicApi& api);
};

// The arguments are mostly NULL, which is acceptable only because no system function is meant to
// be reached. The failure value depends on the forwarder: FALSE for most, NULL for those that
// return a list, a context or an INF handle, `INVALID_HANDLE_VALUE` for the device registry key
// and the snapshot, and 1 for the driver update, where 0 would read as success. Windows itself
// reports a failed `SetupDiGetClassDevs` or `SetupOpenInfFile` with `INVALID_HANDLE_VALUE`, so
// callers have to test for both that and NULL.
const MissingCase kMissingCases[] = {
    {"KSetupCopyOEMInf", DYNAMIC_API_SETUPAPI,
     [](CDynamicApi& a) { return a.KSetupCopyOEMInf("x.inf", NULL, SPOST_PATH, 0, NULL, 0, NULL, NULL) == FALSE; }},
    {"KSetupDiCallClassInstaller", DYNAMIC_API_SETUPAPI,
     [](CDynamicApi& a) { return a.KSetupDiCallClassInstaller(DIF_REMOVE, NULL, NULL) == FALSE; }},
    {"KSetupDiDestroyDeviceInfoList", DYNAMIC_API_SETUPAPI,
     [](CDynamicApi& a) { return a.KSetupDiDestroyDeviceInfoList(NULL) == FALSE; }},
    {"KSetupDiGetDeviceRegistryProperty", DYNAMIC_API_SETUPAPI,
     [](CDynamicApi& a) { return a.KSetupDiGetDeviceRegistryProperty(NULL, NULL, SPDRP_HARDWAREID, NULL, NULL, 0, NULL) == FALSE; }},
    {"KSetupDiEnumDeviceInfo", DYNAMIC_API_SETUPAPI,
     [](CDynamicApi& a) { return a.KSetupDiEnumDeviceInfo(NULL, 0, NULL) == FALSE; }},
    {"KSetupDiGetClassDevs", DYNAMIC_API_SETUPAPI,
     [](CDynamicApi& a) { return a.KSetupDiGetClassDevs(NULL, NULL, NULL, DIGCF_PRESENT | DIGCF_ALLCLASSES) == NULL; }},
    {"KSetupDiDestroyDriverInfoList", DYNAMIC_API_SETUPAPI,
     [](CDynamicApi& a) { return a.KSetupDiDestroyDriverInfoList(NULL, NULL, SPDIT_CLASSDRIVER) == FALSE; }},
    {"KSetupDiRegisterDeviceInfo", DYNAMIC_API_SETUPAPI,
     [](CDynamicApi& a) { return a.KSetupDiRegisterDeviceInfo(NULL, NULL, 0, NULL, NULL, NULL) == FALSE; }},
    {"KSetupDiSetSelectedDriver", DYNAMIC_API_SETUPAPI,
     [](CDynamicApi& a) { return a.KSetupDiSetSelectedDriver(NULL, NULL, NULL) == FALSE; }},
    {"KSetupDiSetSelectedDevice", DYNAMIC_API_SETUPAPI,
     [](CDynamicApi& a) { return a.KSetupDiSetSelectedDevice(NULL, NULL) == FALSE; }},
    {"KSetupDiSetDeviceInstallParams", DYNAMIC_API_SETUPAPI,
     [](CDynamicApi& a) { return a.KSetupDiSetDeviceInstallParams(NULL, NULL, NULL) == FALSE; }},
    {"KSetupDiEnumDriverInfo", DYNAMIC_API_SETUPAPI,
     [](CDynamicApi& a) { return a.KSetupDiEnumDriverInfo(NULL, NULL, SPDIT_CLASSDRIVER, 0, NULL) == FALSE; }},
    {"KSetupDiBuildDriverInfoList", DYNAMIC_API_SETUPAPI,
     [](CDynamicApi& a) { return a.KSetupDiBuildDriverInfoList(NULL, NULL, SPDIT_CLASSDRIVER) == FALSE; }},
    {"KSetupDiCreateDeviceInfo", DYNAMIC_API_SETUPAPI,
     [](CDynamicApi& a) { return a.KSetupDiCreateDeviceInfo(NULL, "X", NULL, NULL, NULL, 0, NULL) == FALSE; }},
    {"KSetupDiCreateDeviceInfoList", DYNAMIC_API_SETUPAPI,
     [](CDynamicApi& a) { return a.KSetupDiCreateDeviceInfoList(NULL, NULL) == NULL; }},
    {"KSetupDiClassGuidsFromName", DYNAMIC_API_SETUPAPI,
     [](CDynamicApi& a) { GUID g; DWORD n = 0; return a.KSetupDiClassGuidsFromName("Media", &g, 1, &n) == FALSE; }},
    {"KSetupDiDeleteDevRegKey", DYNAMIC_API_SETUPAPI,
     [](CDynamicApi& a) { return a.KSetupDiDeleteDevRegKey(NULL, NULL, DICS_FLAG_GLOBAL, 0, DIREG_DRV) == FALSE; }},
    {"KSetupDiGetDeviceInstanceId", DYNAMIC_API_SETUPAPI,
     [](CDynamicApi& a) { return a.KSetupDiGetDeviceInstanceId(NULL, NULL, NULL, 0, NULL) == FALSE; }},
    {"KSetupDiGetDeviceInstallParams", DYNAMIC_API_SETUPAPI,
     [](CDynamicApi& a) { return a.KSetupDiGetDeviceInstallParams(NULL, NULL, NULL) == FALSE; }},
    {"KSetupIterateCabinet", DYNAMIC_API_SETUPAPI,
     [](CDynamicApi& a) { return a.KSetupIterateCabinet("x.cab", 0, NULL, NULL) == FALSE; }},
    // No result to check: the row shows the call returns without reaching anything.
    {"KSetupCloseInfFile", DYNAMIC_API_SETUPAPI,
     [](CDynamicApi& a) { a.KSetupCloseInfFile(NULL); return true; }},
    {"KSetupInstallFromInfSection", DYNAMIC_API_SETUPAPI,
     [](CDynamicApi& a) { return a.KSetupInstallFromInfSection(NULL, NULL, "S", SPINST_ALL, NULL, NULL, 0, NULL, NULL, NULL, NULL) == FALSE; }},
    {"KSetupInitDefaultQueueCallback", DYNAMIC_API_SETUPAPI,
     [](CDynamicApi& a) { return a.KSetupInitDefaultQueueCallback(NULL) == NULL; }},
    {"KSetupFindNextLine", DYNAMIC_API_SETUPAPI,
     [](CDynamicApi& a) { return a.KSetupFindNextLine(NULL, NULL) == FALSE; }},
    {"KSetupGetStringField", DYNAMIC_API_SETUPAPI,
     [](CDynamicApi& a) { return a.KSetupGetStringField(NULL, 1, NULL, 0, NULL) == FALSE; }},
    {"KSetupGetBinaryField", DYNAMIC_API_SETUPAPI,
     [](CDynamicApi& a) { return a.KSetupGetBinaryField(NULL, 1, NULL, 0, NULL) == FALSE; }},
    {"KSetupFindFirstLine", DYNAMIC_API_SETUPAPI,
     [](CDynamicApi& a) { return a.KSetupFindFirstLine(NULL, "S", NULL, NULL) == FALSE; }},
    {"KSetupOpenInfFile", DYNAMIC_API_SETUPAPI,
     [](CDynamicApi& a) { return a.KSetupOpenInfFile("x.inf", NULL, INF_STYLE_WIN4, NULL) == NULL; }},
    {"KSetupGetTargetPath", DYNAMIC_API_SETUPAPI,
     [](CDynamicApi& a) { return a.KSetupGetTargetPath(NULL, NULL, "S", NULL, 0, NULL) == FALSE; }},
    {"KSetupGetSourceFileLocation", DYNAMIC_API_SETUPAPI,
     [](CDynamicApi& a) { return a.KSetupGetSourceFileLocation(NULL, NULL, "f", NULL, NULL, 0, NULL) == FALSE; }},
    {"KSetupDiGetDeviceInfoListDetail", DYNAMIC_API_SETUPAPI,
     [](CDynamicApi& a) { return a.KSetupDiGetDeviceInfoListDetail(NULL, NULL) == FALSE; }},
    {"KSetupDiOpenDevRegKey", DYNAMIC_API_SETUPAPI,
     [](CDynamicApi& a) { return a.KSetupDiOpenDevRegKey(NULL, NULL, DICS_FLAG_GLOBAL, 0, DIREG_DRV, KEY_READ) == static_cast<HKEY>(INVALID_HANDLE_VALUE); }},
    {"KSetupDiSetClassInstallParams", DYNAMIC_API_SETUPAPI,
     [](CDynamicApi& a) { return a.KSetupDiSetClassInstallParams(NULL, NULL, NULL, 0) == FALSE; }},
    {"KSetupDiChangeState", DYNAMIC_API_SETUPAPI,
     [](CDynamicApi& a) { return a.KSetupDiChangeState(NULL, NULL) == FALSE; }},
    // A missing Configuration Manager must never read as success (CR_SUCCESS, WAIT_OBJECT_0).
    {"KCM_Locate_DevInst", DYNAMIC_API_CFGMGR,
     [](CDynamicApi& a) { DEVINST dn = 0; return a.KCM_Locate_DevInst(&dn, NULL, 0) == CR_CALL_NOT_IMPLEMENTED; }},
    {"KCM_Reenumerate_DevInst", DYNAMIC_API_CFGMGR,
     [](CDynamicApi& a) { return a.KCM_Reenumerate_DevInst(1, 0) == CR_CALL_NOT_IMPLEMENTED; }},
    {"KCM_Get_DevInst_Status_Ex", DYNAMIC_API_CFGMGR,
     [](CDynamicApi& a) { ULONG s = 0, p = 0; return a.KCM_Get_DevInst_Status_Ex(&s, &p, 1, 0, NULL) == CR_CALL_NOT_IMPLEMENTED; }},
    {"KCMP_WaitNoPendingInstallEvents", DYNAMIC_API_CFGMGR,
     [](CDynamicApi& a) { return a.KCMP_WaitNoPendingInstallEvents(0) == WAIT_FAILED; }},
    {"KUpdateDriverForPlugAndPlayDevices", DYNAMIC_API_NEWDEV,
     [](CDynamicApi& a) { BOOL b = FALSE; return a.KUpdateDriverForPlugAndPlayDevices(NULL, "X", "x.inf", INSTALLFLAG_FORCE, &b) == 1; }},
    {"KModule32First", DYNAMIC_API_KERNEL32,
     [](CDynamicApi& a) { MODULEENTRY32 me = ModuleEntry(); return a.KModule32First(NULL, &me) == FALSE; }},
    {"KCreateToolhelp32Snapshot", DYNAMIC_API_KERNEL32,
     [](CDynamicApi& a) { return a.KCreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0) == INVALID_HANDLE_VALUE; }},
    {"KProcess32First", DYNAMIC_API_KERNEL32,
     [](CDynamicApi& a) { PROCESSENTRY32 pe = ProcessEntry(); return a.KProcess32First(NULL, &pe) == FALSE; }},
    {"KProcess32Next", DYNAMIC_API_KERNEL32,
     [](CDynamicApi& a) { PROCESSENTRY32 pe = ProcessEntry(); return a.KProcess32Next(NULL, &pe) == FALSE; }},
    {"KSetupUninstallOEMInf", DYNAMIC_API_SETUPAPI,
     [](CDynamicApi& a) { return a.KSetupUninstallOEMInf("oem1.inf", SUOI_FORCEDELETE, NULL) == FALSE; }},
    {"KSetupEnumInfSections", DYNAMIC_API_SETUPAPI,
     [](CDynamicApi& a) { return a.KSetupEnumInfSections(NULL, 0, NULL, 0, NULL) == FALSE; }},
    {"KSetupGetInfDriverStoreLocation", DYNAMIC_API_SETUPAPI,
     [](CDynamicApi& a) { return a.KSetupGetInfDriverStoreLocation("x.inf", NULL, NULL, NULL, 0, NULL) == FALSE; }},
    {"KDiUninstallDevice", DYNAMIC_API_NEWDEV,
     [](CDynamicApi& a) { BOOL b = FALSE; return a.KDiUninstallDevice(NULL, NULL, NULL, 0, &b) == FALSE; }},
    {"KModule32Next", DYNAMIC_API_KERNEL32,
     [](CDynamicApi& a) { MODULEENTRY32 me = ModuleEntry(); return a.KModule32Next(NULL, &me) == FALSE; }},
    {"KSetupTermDefaultQueueCallback", DYNAMIC_API_SETUPAPI,
     [](CDynamicApi& a) { int context = 0; a.KSetupTermDefaultQueueCallback(&context); return true; }},
};

// Runs every row and expects its missing-value answer and the last error a failed load or lookup
// leaves behind.
void ExpectEveryForwarderAnswersMissing(DWORD dwExpectedError)
{
    for (const MissingCase& row : kMissingCases) {
        // Cleared before each row, or the error left by the row before would satisfy the check
        // even if this forwarder set none.
        SetLastError(ERROR_SUCCESS);
        EXPECT_TRUE(row.pfnAnswersMissing(*GetDynamicApi())) << row.pszForwarder;
        // For the two forwarders without a result, whose rows just return true, this is the check
        // that counts.
        EXPECT_EQ(GetLastError(), dwExpectedError) << row.pszForwarder;
    }
}

// Points the loader at other library files for the test's duration.
class ScopedLibraryNames {
public:
    // Hold the object in a local variable for as long as the names are to apply. The names belong
    // to the shared loader, so two of these alive at once would overwrite each other, and the
    // first to go would reset both.
    ScopedLibraryNames(LPCSTR pszSetupApi, LPCSTR pszCfgMgr, LPCSTR pszKernel32, LPCSTR pszNewDev)
    {
        Set(pszSetupApi, pszCfgMgr, pszKernel32, pszNewDev);
    }
    // NULL returns the loader to its usual libraries. This also runs when an ASSERT leaves the
    // test early, so a failure here does not spill into the tests that use the real system.
    ~ScopedLibraryNames() { Set(NULL, NULL, NULL, NULL); }

private:
    // Sets all four names together, so that no library keeps a name from an earlier test.
    void Set(LPCSTR pszSetupApi, LPCSTR pszCfgMgr, LPCSTR pszKernel32, LPCSTR pszNewDev)
    {
        CDynamicApi* api = GetDynamicApi();
        api->SetLibraryName(DYNAMIC_API_SETUPAPI, pszSetupApi);
        api->SetLibraryName(DYNAMIC_API_CFGMGR, pszCfgMgr);
        api->SetLibraryName(DYNAMIC_API_KERNEL32, pszKernel32);
        api->SetLibraryName(DYNAMIC_API_NEWDEV, pszNewDev);
    }
};

// Case is ignored because Windows file names do not depend on it, and the system may list a module
// in other letters than the test expects.
bool SameText(const char* a, const std::string& b) { return lstrcmpiA(a, b.c_str()) == 0; }

std::string OwnExeName()
{
    char buf[MAX_PATH];
    // The returned length leaves out the terminating zero, so the string is built from exactly the
    // characters of the path.
    DWORD n = GetModuleFileNameA(NULL, buf, MAX_PATH);
    std::string full(buf, n);
    // `C:\T\tests.exe` gives `tests.exe`. Without a backslash `find_last_of` returns `npos`, and
    // adding 1 wraps to 0, so the whole text is kept.
    return full.substr(full.find_last_of('\\') + 1);
}

} // namespace

TEST(CDynamicApi, MissingLibraryGivesEachForwarderItsFixedFailure)
{
    // The names have to be changed before the first load below; each is made up so that no system
    // has such a file.
    ScopedLibraryNames names("TlvrNoSuchSetupApi.dll", "TlvrNoSuchCfgMgr.dll",
                             "TlvrNoSuchKernel.dll", "TlvrNoSuchNewDev.dll");
    CDynamicApi* api = GetDynamicApi();
    // Never go on to the rows unless the libraries really are missing: a real SetupDiChangeState
    // or DiUninstallDevice would end this process under Wine.
    ASSERT_FALSE(api->LoadSetupApi());
    ASSERT_FALSE(api->LoadCfgMgr());
    ASSERT_FALSE(api->LoadKernel32());
    // The error is that of the failed load, which tells this case apart from a library that loads
    // but lacks the function.
    ExpectEveryForwarderAnswersMissing(ERROR_MOD_NOT_FOUND);
}

TEST(CDynamicApi, MissingExportGivesEachForwarderItsFixedFailure)
{
    // Libraries that load but export none of the functions.
    ScopedLibraryNames names("VERSION.DLL", "VERSION.DLL", "VERSION.DLL", "VERSION.DLL");
    CDynamicApi* api = GetDynamicApi();
    // The loads must succeed here. If they failed, the rows would still give their failure values,
    // but for a missing library and not for a missing export.
    ASSERT_TRUE(api->LoadSetupApi());
    ASSERT_TRUE(api->LoadCfgMgr());
    ASSERT_TRUE(api->LoadKernel32());
    ExpectEveryForwarderAnswersMissing(ERROR_PROC_NOT_FOUND);
}

TEST(CDynamicApi, NullTableEntryGivesEachForwarderItsFixedFailure)
{
    // Empties the function table itself and changes no library name. A NULL entry must be answered
    // just like an export that was not found, with the same last error.
    FakeDeviceApi fake(FakeDeviceApi::Start::AllMissing);
    ExpectEveryForwarderAnswersMissing(ERROR_PROC_NOT_FOUND);
}

TEST(CDynamicApi, LibrariesComeFromTheSystemFolderOnly)
{
    // A DLL planted beside the program under a name the loader asks for must not be taken: the
    // program often runs from a download folder.
    std::string name = testbed::UniqueName("TlvrPlanted") + ".dll";
    // The folder of the running program is the first place the standard Windows search looks for a
    // bare DLL name, which makes it the place to put the copy.
    std::string planted = testbed::ExeFolder() + "\\" + name;
    // A copy of a real system DLL of the process's own bitness, so that a refusal further down
    // cannot be put down to a file that does not load.
    ASSERT_TRUE(CopyFileA((testbed::OwnBitnessSystemFolder() + "\\version.dll").c_str(), planted.c_str(),
                          FALSE));
    // The plant is loadable by its bare name, so the loader would find it if it searched there.
    HMODULE hPlanted = LoadLibraryA(name.c_str());
    EXPECT_NE(hPlanted, (HMODULE)NULL);
    // Released before the loader is asked: a module that is still loaded can be found by its name
    // without any search, and its file could not be deleted at the end.
    if (hPlanted)
        FreeLibrary(hPlanted);
    {
        // The inner block ends the renaming before the file is deleted, so the loader is back on
        // its usual names by then.
        ScopedLibraryNames names(name.c_str(), name.c_str(), name.c_str(), name.c_str());
        // A unique name exists in no system folder, so a successful load could only have come from
        // the copy beside the program.
        EXPECT_FALSE(GetDynamicApi()->LoadSetupApi());
        EXPECT_FALSE(GetDynamicApi()->LoadKernel32());
    }
    DeleteFileA(planted.c_str());
}

TEST(CDynamicApi, InitializeLoadsAndForwardersReloadAfterUnload)
{
    ULONGLONG dwSetupConfig = 0;
    EXPECT_TRUE(GetDynamicApi()->Initialize(&dwSetupConfig));
    // Drops the libraries that `Initialize` loaded, so the next call has to start from nothing.
    UnloadDynamicApi();
    // After the end-of-run unload, a forwarder loads its library again on demand.
    HDEVINFO hDevInfo = GetDynamicApi()->KSetupDiCreateDeviceInfoList(NULL, NULL);
    // NULL is the loader's own failure value and `INVALID_HANDLE_VALUE` that of Windows, so both
    // are ruled out before the handle is used.
    ASSERT_NE(hDevInfo, (HDEVINFO)NULL);
    ASSERT_NE(hDevInfo, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(GetDynamicApi()->KSetupDiDestroyDeviceInfoList(hDevInfo));
    // Initialising again after an unload and a load on demand has to work as well; the snapshot
    // that follows shows it for the kernel functions.
    InitDynamicApi(&dwSetupConfig);
    HANDLE hSnapshot = GetDynamicApi()->KCreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    EXPECT_NE(hSnapshot, INVALID_HANDLE_VALUE);
    CloseHandle(hSnapshot);
    // Leaves the loader unloaded. Tests that run later in this process depend on the forwarders
    // loading their library when first called.
    UnloadDynamicApi();
}

TEST(CDynamicApi, RealSetupApiListsPresentDevicesWithHardwareIds)
{
    CDynamicApi* api = GetDynamicApi();
    // `DIGCF_ALLCLASSES` is what allows the class to be NULL, and `DIGCF_PRESENT` leaves out
    // devices that were once installed but are not there now.
    HDEVINFO hDevInfo = api->KSetupDiGetClassDevs(NULL, NULL, NULL, DIGCF_PRESENT | DIGCF_ALLCLASSES);
    ASSERT_NE(hDevInfo, (HDEVINFO)NULL);
    ASSERT_NE(hDevInfo, INVALID_HANDLE_VALUE);
    int nWithIds = 0;
    SP_DEVINFO_DATA data = DevInfoData();
    DWORD dwIndex = 0;
    // The index grows until the call fails. That failure is either the normal end of the list or a
    // real error, which the last error after the loop decides.
    for (; api->KSetupDiEnumDeviceInfo(hDevInfo, dwIndex, &data); ++dwIndex) {
        // Zeroed, and two bytes larger than the size passed on, so the list of strings ends in a
        // double zero even if the stored data does not.
        char szIds[1024] = {};
        DWORD dwType = 0;
        // A device may have no hardware ID, in which case the call fails and the device is passed
        // over without failing the test.
        if (api->KSetupDiGetDeviceRegistryProperty(hDevInfo, &data, SPDRP_HARDWAREID, &dwType,
                                                   reinterpret_cast<PBYTE>(szIds),
                                                   sizeof szIds - 2, NULL)) {
            EXPECT_EQ(dwType, (DWORD)REG_MULTI_SZ);
            if (szIds[0])
                ++nWithIds;
        }
        // Set again before the structure goes back into the next enumeration call, which checks it
        // each time.
        data.cbSize = sizeof data;
    }
    // The enumeration call that ended the loop was the last one made, so errors from property
    // reads inside the loop do not show here.
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_NO_MORE_ITEMS);
    EXPECT_GT(nWithIds, 0) << dwIndex << " devices enumerated";
    EXPECT_TRUE(api->KSetupDiDestroyDeviceInfoList(hDevInfo));
}

TEST(CDynamicApi, RealSetupApiReadsAnInfFile)
{
    testbed::ScratchFolder folder("dynapi");
    std::string inf = folder / "t.inf";
    // `INF_STYLE_WIN4` requires a `[Version]` section with a known signature; without it the file
    // would not open. `[Tlvr]` is the section the test reads.
    ASSERT_TRUE(testbed::WriteTextFile(inf, "[Version]\r\nSignature=\"$Windows NT$\"\r\n"
                                            "[Tlvr]\r\nColour = blue, green\r\n"));
    CDynamicApi* api = GetDynamicApi();
    UINT uErrorLine = 0;
    HINF hInf = api->KSetupOpenInfFile(inf.c_str(), NULL, INF_STYLE_WIN4, &uErrorLine);
    ASSERT_NE(hInf, (HINF)NULL);
    ASSERT_NE(hInf, INVALID_HANDLE_VALUE);
    INFCONTEXT ctx;
    ASSERT_TRUE(api->KSetupFindFirstLine(hInf, "Tlvr", "Colour", &ctx));
    char szField[64] = {};
    // Field 0 is the key and the values count from 1, so in `Colour = blue, green` field 2 is
    // `green`.
    EXPECT_TRUE(api->KSetupGetStringField(&ctx, 2, szField, sizeof szField, NULL));
    EXPECT_STREQ(szField, "green");
    char szSection[64] = {};
    UINT uNeeded = 0;
    // Sections come back in file order on Windows; the second is ours.
    EXPECT_TRUE(api->KSetupEnumInfSections(hInf, 1, szSection, sizeof szSection, &uNeeded));
    EXPECT_STREQ(szSection, "Tlvr");
    api->KSetupCloseInfFile(hInf);
}

TEST(CDynamicApi, RealToolhelpFindsThisProcessAndItsModules)
{
    CDynamicApi* api = GetDynamicApi();
    HANDLE hSnapshot = api->KCreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    ASSERT_NE(hSnapshot, INVALID_HANDLE_VALUE);
    bool bFound = false;
    PROCESSENTRY32 pe = ProcessEntry();
    // The step expression runs before the condition is tested, so one more entry is fetched after
    // the match. That overwrites `pe`, which is why the result is kept in `bFound`.
    for (BOOL b = api->KProcess32First(hSnapshot, &pe); b && !bFound;
         b = api->KProcess32Next(hSnapshot, &pe))
        bFound = pe.th32ProcessID == GetCurrentProcessId() && SameText(pe.szExeFile, OwnExeName());
    // Closed before the result is checked, and so on success and failure alike.
    CloseHandle(hSnapshot);
    EXPECT_TRUE(bFound);

    // Module32Next is needed to walk past the program's own module to the system's.
    hSnapshot = api->KCreateToolhelp32Snapshot(TH32CS_SNAPMODULE, GetCurrentProcessId());
    ASSERT_NE(hSnapshot, INVALID_HANDLE_VALUE);
    bool bOwn = false;
    bool bKernel = false;
    MODULEENTRY32 me = ModuleEntry();
    // Goes through the whole list and does not stop at a match, since two modules are sought and
    // their order is not to be relied on.
    for (BOOL b = api->KModule32First(hSnapshot, &me); b; b = api->KModule32Next(hSnapshot, &me)) {
        // The `||` keeps an earlier match; a plain assignment would lose it at the next module.
        bOwn = bOwn || SameText(me.szModule, OwnExeName());
        bKernel = bKernel || SameText(me.szModule, "kernel32.dll");
    }
    CloseHandle(hSnapshot);
    EXPECT_TRUE(bOwn);
    EXPECT_TRUE(bKernel);
}

TEST(CDynamicApi, FoundationToolhelpTableGoesThroughTheLoaderFromStartUp)
{
    // Nothing here initialises the loader: the table is handed over when the program starts.
    const TOOLHELP_API_TABLE& table = GetToolhelpApi();
    // Called through the foundation's table and not through `GetDynamicApi()`, so this fails if
    // the table was never connected to the loader.
    HANDLE hSnapshot = table.pfnCreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    ASSERT_NE(hSnapshot, INVALID_HANDLE_VALUE);
    bool bFound = false;
    PROCESSENTRY32 pe = ProcessEntry();
    for (BOOL b = table.pfnProcess32First(hSnapshot, &pe); b && !bFound;
         b = table.pfnProcess32Next(hSnapshot, &pe))
        bFound = pe.th32ProcessID == GetCurrentProcessId();
    CloseHandle(hSnapshot);
    EXPECT_TRUE(bFound);

    // With a missing kernel export the foundation sees the loader's failure value.
    FakeDeviceApi fake;
    // `table` was fetched before the fake existed, yet the call below must notice the missing
    // entry. That holds only if the table's function asks the loader on each call and does not
    // keep a system address of its own.
    fake.Table().pfnCreateToolhelp32Snapshot = NULL;
    EXPECT_EQ(table.pfnCreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0), INVALID_HANDLE_VALUE);
}
