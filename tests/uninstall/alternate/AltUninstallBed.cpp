// The alternate and other uninstallers' test bed.
#include "tests/uninstall/alternate/AltUninstallBed.h"

#include "foundation/registry/RegistryView.h"
#include "foundation/registry/RegistryViews.h"
#include "foundation/system/SystemFolders.h"
#include "testbed/RawRegistry.h"
#include "testbed/TestPrograms.h"

namespace alttest {

namespace {

// The trailing backslash lets an entry's name be appended as it is, so an empty name would address
// the root of the entries itself.
const std::string kEntriesRoot = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

// Making, checking and deleting an entry go through this one choice, so an entry is removed from
// the view it was written to.
REGSAM ViewOf(bool bSystemView)
{
    return bSystemView ? GetSystemKeyView() : GetAddRemoveEntriesView();
}

// The search resumes behind the inserted text, so a replacement that contains the token is not
// expanded again. The token must not be empty.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to)
{
    for (size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size()))
        text.replace(pos, from.size(), to);
}

} // namespace

std::string AltUpper(std::string text)
{
    // toupper is defined for unsigned char values and EOF, so a negative char has to be cast
    // first.
    for (char& c : text)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return text;
}

AltUninstallBed::AltUninstallBed() : m_tag(testbed::UniqueName("ALT"))
{
    // The copies are made in the body because the path strings are declared ahead of m_scratch,
    // and the folder must exist before anything is copied into it.
    own = Copy("OwnRecorder7.exe", "Own Copy\\Setup.exe");
    own2 = Copy("OwnRecorder7.exe", "OwnCopy2\\Setup.exe");
    foreign = Copy("RecorderForeign.exe", "Foreign Copy\\Setup.exe");
}

AltUninstallBed::~AltUninstallBed()
{
    // The list holds expanded names, so they are not expanded again here.
    for (const auto& key : m_keys)
        testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, kEntriesRoot + key.first, ViewOf(key.second));
}

std::string AltUninstallBed::Expand(std::string text) const
{
    // The closing brace is part of the token, so "{OWN}" does not match the start of "{OWN2}".
    ReplaceAll(text, "{OWN}", own);
    ReplaceAll(text, "{OWN2}", own2);
    ReplaceAll(text, "{FOREIGN}", foreign);
    ReplaceAll(text, "{MISSING}", m_scratch / "Missing\\Setup.exe");
    ReplaceAll(text, "{SELF}", GetModulePath().GetString());
    ReplaceAll(text, "@", m_tag);
    return text;
}

void AltUninstallBed::Entry(const std::string& key, const std::map<std::string, std::string>& values, bool bSystemView)
{
    const std::string name = Expand(key);
    // Noted before the key is made, so the destructor also cleans up after a write that fails
    // halfway.
    m_keys.emplace_back(name, bSystemView);
    testbed::RawCreateKey(HKEY_LOCAL_MACHINE, kEntriesRoot + name, ViewOf(bSystemView));
    for (const auto& value : values) {
        // "<name>|<type>": a value of another type than text.
        const size_t bar = value.first.find('|');
        // Without a bar the position is npos, and substr then returns the whole name.
        const std::string valueName = value.first.substr(0, bar);
        const std::string type = bar == std::string::npos ? std::string() : value.first.substr(bar + 1);
        std::string data = Expand(value.second);
        DWORD dwType = REG_SZ;
        if (type == "BINARY") {
            dwType = REG_BINARY;
            data += '\0';
        } else if (type == "MULTI_SZ") {
            dwType = REG_MULTI_SZ;
            // One zero ends the text and the second ends the list.
            data += std::string(2, '\0');
        } else if (type == "DWORD") {
            // stoul throws when the text does not begin with a number. "7" becomes the four bytes
            // 07 00 00 00.
            const DWORD dwValue = std::stoul(data);
            dwType = REG_DWORD;
            data.assign(reinterpret_cast<const char*>(&dwValue), sizeof dwValue);
        }
        testbed::RawSetValue(HKEY_LOCAL_MACHINE, kEntriesRoot + name, ViewOf(bSystemView), valueName, dwType, data);
    }
}

bool AltUninstallBed::Exists(const std::string& key, bool bSystemView) const
{
    return testbed::RawKeyExists(HKEY_LOCAL_MACHINE, kEntriesRoot + Expand(key), ViewOf(bSystemView));
}

std::string AltUninstallBed::Copy(const std::string& program, const std::string& relative)
{
    const std::string path = m_scratch / relative;
    testbed::CopyTestProgram(program, path);
    return path;
}

} // namespace alttest
