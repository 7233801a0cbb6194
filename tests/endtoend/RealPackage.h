// The packages of the end-to-end tests built as the real one is: the first program and the 64-bit
// build side by side, and what follows from the road a run of such a package takes.
#pragma once

#include "tests/endtoend/EndToEnd.h"

#include "foundation/files/TempInstallCopy.h"
#include "foundation/registry/RegistryViews.h"
#include "install/paths/CInstallPath.h"
#include "testbed/RawRegistry.h"
#include "testbed/SystemLibraryStandIn.h"
#include "testbed/TestBed.h"

#include <gtest/gtest.h>

#include <string>

#include <windows.h>

namespace endtoend {

// The package's two programs as a real package carries them, put into its folder: the first
// program as "Setup.exe" (the 32-bit program, which installs on 32-bit Windows and on 64-bit
// Windows hands the install over; where only x86_64 code runs, the test copy that takes itself for
// a 32-bit program on 64-bit Windows) and the 64-bit build as "SETUP64.EXE". A package with an OS
// folder ([INSTALL_PATH] naming osFolder\Setup.exe and osFolder\SETUP64.EXE) gets both there and the
// first program in the package folder, as the one the user starts; one without gets both in the
// package folder. False, and said, when one is missing, or when a 32-bit test's handed-over run
// would find no x86_64 stand-in library to load (SystemLibraryStandIn.h).
inline bool PlaceSetupPrograms(const std::string& packageFolder, const std::string& osFolder = std::string())
{
    const std::string first = WinePath(FIRST_SETUP_EXE_PATH);
    const std::string sixtyFour = WinePath(SETUP64_EXE_PATH);
    if (!testbed::FileExists(sixtyFour)) {
        ADD_FAILURE() << sixtyFour << ": build it with ./scripts/build.sh x86_64 handover";
        return false;
    }
    for (const char* pszStandIn : {"StandInNewDev.dll", "StandInDifxApi.dll"})
        if (!testbed::X86_64StandInBuilt(pszStandIn)) {
            ADD_FAILURE() << testbed::X86_64TestProgramPath(pszStandIn)
                          << ": the handed-over run loads it; build it with ./scripts/build.sh x86_64 handover";
            return false;
        }
    const std::string both = osFolder.empty() ? packageFolder : packageFolder + "\\" + osFolder;
    if (!osFolder.empty())
        CreateDirectoryA(both.c_str(), nullptr);
    return CopyFileA(first.c_str(), (packageFolder + "\\Setup.exe").c_str(), FALSE) &&
           CopyFileA(first.c_str(), (both + "\\Setup.exe").c_str(), FALSE) &&
           CopyFileA(sixtyFour.c_str(), (both + "\\SETUP64.EXE").c_str(), FALSE);
}

// The [INSTALL_PATH] lines of a package whose OS folder PlaceSetupPrograms filled: each Windows 10
// bitness its own program.
inline std::string OSFolderInstallPaths(const std::string& osFolder)
{
    return "[INSTALL_PATH]\r\nWIN10-32=" + osFolder + "\\Setup.exe\r\nWIN10-64=" + osFolder + "\\SETUP64.EXE\r\n";
}

// The driver INF of a package for one device of the maker: a Media driver of the version given
// ("7.240.3.12") whose install copies one file of the package into the system folder and names a
// null service.
inline std::string OneFileDriverInf(const std::string& hardwareId, const std::string& version,
                                    const std::string& fileName, const std::string& deviceDesc)
{
    const std::string model = "%Tlvr.DeviceDesc%=Tlvr_Install," + hardwareId + "\r\n";
    return "[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=MEDIA\r\n"
           "ClassGuid={4d36e96c-e325-11ce-bfc1-08002be10318}\r\nProvider=%Telvoric%\r\n"
           "DriverVer=05/01/2026," + version + "\r\n\r\n[Manufacturer]\r\n%Telvoric%=Telvoric,NTx86,NTamd64\r\n\r\n"
           "[Telvoric.NTx86]\r\n" + model + "\r\n[Telvoric.NTamd64]\r\n" + model +
           "\r\n[Tlvr_Install]\r\nCopyFiles=Tlvr_CopyFiles\r\n\r\n"
           "[Tlvr_Install.Services]\r\nAddService=,0x00000002\r\n\r\n"
           "[DestinationDirs]\r\nTlvr_CopyFiles=11\r\n\r\n[Tlvr_CopyFiles]\r\n" + fileName +
           "\r\n\r\n[SourceDisksNames]\r\n1=%Tlvr.Disk%\r\n\r\n[SourceDisksFiles]\r\n" + fileName +
           "=1\r\n\r\n[Strings]\r\nTelvoric=\"Telvoric\"\r\nTlvr.DeviceDesc=\"" + deviceDesc +
           "\"\r\nTlvr.Disk=\"Telvoric Disk\"\r\n";
}

// The setup INI of a package whose OS folder PlaceSetupPrograms filled: the device's friendly
// name, no licence page, and the OS folder's programs.
inline std::string OSFolderSetupIni(const std::string& friendlyName, const std::string& osFolder)
{
    return "[Version]\r\nSignature=\"$Windows NT$\"\r\nDEVTYPE_YOR_INI_FILE=1\r\n\r\n"
           "[YORSetupCfg]\r\nFriendlyName=\"" + friendlyName + "\"\r\nDisplayEULA=0\r\n\r\n" +
           OSFolderInstallPaths(osFolder);
}

// The road a run of such a package takes: on 64-bit Windows the first program hands the install
// over to the 64-bit build (the test copy always takes itself for a 32-bit program there), on
// 32-bit Windows it installs in its own process.
inline bool InstallIsHandedOver()
{
    BOOL bWow64 = FALSE;
    return sizeof(void*) == 8 || (IsWow64Process(GetCurrentProcess(), &bWow64) && bWow64);
}

// The registry view that the program installing a package (and the uninstaller it leaves) reaches
// without asking for one: the 64-bit build's own on 64-bit Windows, whichever build this test is.
inline REGSAM InstallingProgramView()
{
    return InstallIsHandedOver() ? KEY_WOW64_64KEY : 0;
}

// The program of an OS-folder package that installs its devices in its own process.
inline std::string InstallingProgramName()
{
    return InstallIsHandedOver() ? "SETUP64.EXE" : "Setup.exe";
}

// The run log a run of the program file started from the folder writes (a child's log).
inline std::string ProgramRunLogPath(const std::string& programFile, const std::string& programFolder)
{
    std::string name = programFile;
    name.erase(name.find('.'), 1);
    return RunLogPath("YOR_INSTALL." + name + ".LOG", programFolder);
}

// The program that installs a package without OS folders when its Setup.exe is started, with its
// folder: the package's own Setup.exe on 32-bit Windows; on 64-bit Windows the 64-bit build in the
// package copy the first program made for it and recorded as "PreInstallPath" (read after the run).
struct InstallingProgram {
    std::string folder;
    std::string file;
    std::string Path() const { return folder + "\\" + file; }
    std::string LogPath() const { return ProgramRunLogPath(file, folder); }
};

inline InstallingProgram InstallingProgramOf(const std::string& packageFolder)
{
    if (!InstallIsHandedOver())
        return {packageFolder, "Setup.exe"};
    std::string copy;
    testbed::RawGetString(HKEY_LOCAL_MACHINE, DEFAULT_PARMS_REG_KEY, GetParmsHandOverView(), PRE_INSTALL_PATH_VALUE, copy);
    while (!copy.empty() && copy.back() == '\\')
        copy.pop_back();
    return {copy, SETUP64_COPY_NAME};
}

} // namespace endtoend
