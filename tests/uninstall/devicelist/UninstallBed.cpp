// The uninstall device list's test bed.
#include "tests/uninstall/devicelist/UninstallBed.h"

#include "foundation/setup/SetupBits.h"

#include <cctype>
#include <cstdio>

namespace uninstalltest {

// The cast to unsigned char is needed because toupper is undefined for negative values, which a
// plain char can hold.
std::string Upper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return text;
}

namespace {

std::string MakeTag()
{
    // Digits and letters only: the tag stands in hardware IDs and INF file names.
    char buf[32];
    // The low 16 bits of the process ID and of the tick count, four hex digits each: 0x1A2B and
    // 0x34 give "1A2B0034". Upper-case digits let the tag survive Upper() unchanged.
    std::snprintf(buf, sizeof buf, "%04lX%04lX", GetCurrentProcessId() & 0xFFFF, GetTickCount() & 0xFFFF);
    static int counter = 0;
    // The letter keeps beds apart that one process makes within the same tick; it repeats after 26
    // beds.
    return std::string(buf) + static_cast<char>('A' + (counter++ % 26));
}

std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    // The search goes on behind the inserted text, so a replacement that contains the searched
    // text is not replaced again. The searched text must not be empty, or the loop would not end.
    for (size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size()))
        text.replace(pos, from.size(), to);
    return text;
}

} // namespace

// The body runs once all members are built, so m_program has its path although it is declared
// after sp and prepare. "ALL" is only the starting value; tests overwrite it before collecting.
UninstallBed::UninstallBed() : m_tag(MakeTag())
{
    sp.dwMode = UNINSTALL_MODE;
    sp.csUninstallDeviceID = "ALL";
    sp.csUninstallBusType = "ALL";
    lstrcpyA(sp.szSetupSrcDir, (m_program.Path() + "\\").c_str());
    prepare.SetSetupParms(&sp);
}

UninstallBed::~UninstallBed()
{
    // This runs before any member is destroyed, so the INF folder's lock is still held while the
    // files go. Each recorded name ends in ".INF", which is why four characters are cut off.
    for (const std::string& file : m_files) {
        DeleteFileA(file.c_str());
        // The system may have made a precompiled copy beside it.
        std::string pnf = file.substr(0, file.size() - 4) + ".PNF";
        DeleteFileA(pnf.c_str());
    }
    for (const std::string& folder : m_folders)
        testbed::RemoveTree(folder);
}

std::string UninstallBed::WithTag(const std::string& text) const { return Replace(text, "@", m_tag); }
std::string UninstallBed::WithoutTag(const std::string& text) const { return Replace(text, m_tag, "@"); }

std::string UninstallBed::Text(const InfSpec& spec) const
{
    std::string text = "[Version]\r\nSignature=\"$Windows NT$\"\r\n";
    if (!spec.className.empty())
        text += "Class=" + spec.className + "\r\n";
    text += "Provider=Telvoric\r\n";
    if (!spec.driverVer.empty())
        text += "DriverVer=" + spec.driverVer + "\r\n";
    // The models share one install section. A spec without models gets no [Manufacturer] section
    // at all.
    if (!spec.models.empty()) {
        text += "\r\n[Manufacturer]\r\nTelvoric=Models\r\n\r\n[Models]\r\n";
        for (const Model& model : spec.models)
            text += "\"" + model.desc + "\"=Inst," + model.id + "\r\n";
        text += "\r\n[Inst]\r\nAddReg=Inst.AddReg\r\n\r\n[Inst.AddReg]\r\nHKR,,DriverVersion,,\"6.0.1.5\"\r\n";
    }
    // Extra text should open with its own section header, as it would otherwise continue the last
    // section above. It is added before the tag is filled in, so "@" works there too.
    text += spec.extra;
    return WithTag(text);
}

std::string UninstallBed::OemInf(const std::string& alias, const std::string& text)
{
    // The counter gives each copy a new name, for example "OEM1A2B0034A0.INF" for the first.
    char name[32];
    std::snprintf(name, sizeof name, "OEM%s%d.INF", m_tag.c_str(), m_nextOem++);
    std::string path = Upper(testbed::WindowsFolder() + "\\INF\\" + name);
    testbed::WriteTextFile(path, text);
    m_files.push_back(path);
    m_aliases[path] = alias;
    return path;
}

std::string UninstallBed::PlainInf(const std::string& alias, const std::string& text)
{
    // The alias is part of the file name, so using one twice in a bed overwrites the first file.
    std::string path = Upper(testbed::WindowsFolder() + "\\INF\\TLV" + m_tag + alias + ".INF");
    testbed::WriteTextFile(path, text);
    m_files.push_back(path);
    m_aliases[path] = alias;
    return path;
}

std::string UninstallBed::StoreInf(const std::string& folder, const std::string& name, const std::string& text)
{
    // The store's own folders are made when the prefix lacks them.
    const std::string store = testbed::DriverStoreFolder() + "\\FileRepository";
    CreateDirectoryA(testbed::DriverStoreFolder().c_str(), nullptr);
    CreateDirectoryA(store.c_str(), nullptr);
    const std::string package = store + "\\" + m_tag + "_" + folder;
    CreateDirectoryA(package.c_str(), nullptr);
    // Only the package folder is noted for removal; the store's own folders stay.
    m_folders.push_back(package);
    testbed::WriteTextFile(package + "\\" + name, text);
    // The file is written through one spelling of the store path and its alias kept under another,
    // the one the program reports.
    const std::string named = Upper(testbed::SystemFolderName() + "\\DriverStore\\FileRepository\\" + m_tag + "_" +
                                    folder + "\\" + name);
    m_aliases[named] = "store:" + folder;
    return named;
}

std::string UninstallBed::ProgramInf(const std::string& alias, const std::string& text)
{
    std::string path = Upper(m_program / (alias + ".INF"));
    testbed::WriteTextFile(path, text);
    // Not added to m_files, as the file lies in the bed's own scratch folder and not in a
    // machine-wide one.
    m_aliases[path] = alias;
    return path;
}

std::string UninstallBed::InfName(const std::string& suffix) const { return "TLV" + m_tag + "_" + suffix + ".INF"; }

std::string UninstallBed::Present(const std::vector<std::string>& ids, const GUID& classGuid,
                                  const std::string& description)
{
    std::vector<std::string> tagged;
    for (const std::string& id : ids)
        tagged.push_back(WithTag(id));
    return devices.Add(tagged, {}, classGuid, description);
}

std::string UninstallBed::Alias(const std::string& path) const
{
    auto it = m_aliases.find(Upper(path));
    // An unknown path comes back unchanged, so a failed comparison shows the INF that was not
    // expected.
    return it == m_aliases.end() ? path : it->second;
}

std::vector<std::string> UninstallBed::Describe(const DEVICE_INSTALL_HISTORY_LIST& list) const
{
    std::vector<std::string> out;
    for (POSITION pos = list.GetHeadPosition(); pos != NULL;) {
        const _DEVICE_INSTALL_HISTORY_DATA& c = list.GetNext(pos);
        out.push_back(WithoutTag(c.csDeviceID.GetString()) + "|" + Alias(c.csINFName.GetString()) + "|" +
                      std::to_string(c.dwOrder) + "|" + std::to_string(c.dwUninstallFlags));
    }
    return out;
}

} // namespace uninstalltest
