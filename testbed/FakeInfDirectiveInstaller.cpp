// The stand-in INF-directive installer: records, answers, drops OEM INF files and removes them.
#include "testbed/FakeInfDirectiveInstaller.h"

#include "testbed/TestBed.h"

#include <algorithm>
#include <cctype>

namespace testbed {

namespace {

// Gives the key by which INFs are matched: "C:\drv\Foo.inf" becomes "FOO.INF". Only a backslash
// ends the folder part, and a path without one is taken whole. The lambda takes unsigned char
// because toupper is undefined for negative values.
std::string UpperFileName(const std::string& path)
{
    size_t nSlash = path.find_last_of('\\');
    std::string name = nSlash == std::string::npos ? path : path.substr(nSlash + 1);
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return (char)toupper(c); });
    return name;
}

} // namespace

FakeInfDirectiveInstaller::FakeInfDirectiveInstaller(BOOL bAnswer) : m_lock("InfFolder"), m_bAnswer(bAnswer)
{
    RegisterInfDirectiveInstaller(this);
}

FakeInfDirectiveInstaller::~FakeInfDirectiveInstaller()
{
    RegisterInfDirectiveInstaller(nullptr);
    // The InfFolder lock is a member, released only after this body ends, so the files are deleted
    // while it is still held.
    for (const std::string& path : dropped) {
        DeleteFileA(path.c_str());
    }
}

// Records the call, then makes the drops, then picks the answer. A call answered FALSE therefore
// still leaves its files in the INF folder.
BOOL FakeInfDirectiveInstaller::InstallInfDirective(SETUP_PARMS* pSetupParms)
{
    const std::string infPath = pSetupParms->csInstallInfDirective.GetString();
    calls.push_back({pSetupParms->dwMode, pSetupParms->csUninstallClassType.GetString(),
                     pSetupParms->csUninstallBusType.GetString(), pSetupParms->csUninstallDeviceID.GetString(),
                     pSetupParms->csOEMInfList.GetString(), infPath, pSetupParms->nInstallInfCount});
    const std::string name = UpperFileName(infPath);
    // The test may write a key in any case or with a folder, so each key is normalised and
    // compared instead of looked up with find. Where several keys reduce to the same name, all of
    // them drop.
    for (const auto& entry : drops) {
        if (UpperFileName(entry.first) == name) {
            for (OemDrop drop : entry.second) {
                DropNow(infPath, drop);
            }
        }
    }
    // Unlike the drops, the first matching key decides here.
    for (const auto& entry : answers) {
        if (UpperFileName(entry.first) == name) {
            return entry.second;
        }
    }
    return m_bAnswer;
}

std::string FakeInfDirectiveInstaller::DropNow(const std::string& infPath, OemDrop drop)
{
    // Numbers far above what the prefix's own installs use, the lowest free one.
    std::string path;
    // If oem9000.inf exists, oem9001.inf is tried next. The file is written before this method
    // returns, so a second drop in the same call sees it and takes another number.
    for (int n = 9000;; ++n) {
        path = WindowsFolder() + "\\inf\\oem" + std::to_string(n) + ".inf";
        if (!FileExists(path)) {
            break;
        }
    }
    std::string text;
    if (drop == OemDrop::CopyOfInf) {
        ReadTextFile(infPath, text);
    } else {
        text = "[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=Media\r\n; another package\r\n";
    }
    WriteTextFile(path, text);
    // Drops asked for directly by a test are listed here too, so the destructor removes them as
    // well.
    dropped.push_back(path);
    return path;
}

} // namespace testbed
