// The maker's packaged control application, as a componentized driver's install leaves it.
#include "testbed/DchPackage.h"

#include "testbed/RawRegistry.h"
#include "testbed/TestBed.h"

#include <windows.h>

#include <cctype>

namespace testbed {

namespace {

std::string WindowsAppsFolder()
{
    std::string programFiles;
    // The 64-bit view gives a 32-bit build the native Program Files folder as well, not the x86
    // one.
    RawGetString(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion", KEY_WOW64_64KEY,
                 "ProgramFilesDir", programFiles);
    return programFiles + "\\WindowsApps";
}

// Letters and digits only, as package names have them.
std::string PackageTag()
{
    std::string tag;
    for (char ch : UniqueName("PKG"))
        if (isalnum(static_cast<unsigned char>(ch)))
            tag += static_cast<char>(toupper(static_cast<unsigned char>(ch)));
    return tag;
}

} // namespace

const char DchPackage::kPackageKey[] = "Software\\Classes\\ActivatableClasses\\Package\\";

// The name is declared before the folder in the class, so it is already built when the folder path
// uses it.
DchPackage::DchPackage(bool bProgram, bool bRegistered, const std::vector<std::string>& modelIds)
    : m_name("TelvoricTest.QvYOR_" + PackageTag() + "_x64__8wekyb3d8bbwe"), m_folder(WindowsAppsFolder() + "\\" + m_name)
{
    // CreateDirectoryA makes one level only, so the parent comes first; if it already exists, the
    // call just fails and nothing changes.
    CreateDirectoryA(WindowsAppsFolder().c_str(), nullptr);
    CreateDirectoryA(m_folder.c_str(), nullptr);
    // Two bytes make the file exist; it cannot be run.
    if (bProgram)
        WriteTextFile(m_folder + "\\QvYORExe.exe", "MZ");
    if (bRegistered)
        RawCreateKey(HKEY_CURRENT_USER, kPackageKey + m_name, 0);
    std::string models = "[Version]\r\nSignature=\"$Windows NT$\"\r\n\r\n[Manufacturer]\r\nTelvoric=Models\r\n\r\n"
                         "[Models]\r\n";
    // Each ID becomes a line such as "Telvoric Audio"=Inst,ID1 under [Models].
    for (const std::string& id : modelIds)
        models += "\"Telvoric Audio\"=Inst," + id + "\r\n";
    WriteTextFile(m_folder + "\\QvYORLib.ini", models);
}

DchPackage::~DchPackage()
{
    // Only the package's own folder goes, while WindowsApps stays. Both removals run whatever the
    // constructor's flags were.
    RemoveTree(m_folder);
    RawDeleteTree(HKEY_CURRENT_USER, kPackageKey + m_name, 0);
}

} // namespace testbed
