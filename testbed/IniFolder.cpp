// The INI-folder builder.
#include "testbed/IniFolder.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace testbed {

namespace {

bool WriteBytes(const std::string& path, const std::string& bytes)
{
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (h == INVALID_HANDLE_VALUE) {
        return false;
    }
    DWORD dwWritten = 0;
    BOOL bOk = WriteFile(h, bytes.data(), (DWORD)bytes.size(), &dwWritten, NULL);
    CloseHandle(h);
    // A write that succeeds but stores fewer bytes than asked also counts as a failure.
    return bOk && dwWritten == bytes.size();
}

std::string Utf16Bytes(const std::string& text)
{
    // The first call only counts the characters. The length is passed explicitly, so no terminator
    // gets into the file, and an empty text leaves just the byte-order mark.
    int nChars = MultiByteToWideChar(CP_ACP, 0, text.c_str(), (int)text.size(), NULL, 0);
    std::wstring wide(nChars, L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.c_str(), (int)text.size(), &wide[0], nChars);
    // With its length given, the literal is taken as two bytes; "A" then yields FF FE 41 00.
    std::string bytes("\xFF\xFE", 2);
    bytes.append(reinterpret_cast<const char*>(wide.data()), wide.size() * sizeof(wchar_t));
    return bytes;
}

} // namespace

std::string IniFolder::Utf16(const std::string& text) { return Utf16Bytes(text); }

std::string IniFolder::Text(const std::vector<IniSection>& sections, bool bTyped)
{
    std::string text = "[Version]\r\nSignature = \"$CHICAGO$\"\r\n";
    if (bTyped) {
        text += "DEVTYPE_YOR_INI_FILE = 1\r\n";
    }
    // The lines of every "Version" section, in any letter case and wherever it stands in the
    // table, are gathered here while the [Version] header is still the current one; the second
    // loop skips those sections.
    for (const IniSection& section : sections) {
        if (_stricmp(section.name.c_str(), "Version") == 0) {
            for (const std::string& line : section.lines) {
                text += line + "\r\n";
            }
        }
    }
    for (const IniSection& section : sections) {
        if (_stricmp(section.name.c_str(), "Version") == 0) {
            continue;
        }
        text += "\r\n[" + section.name + "]\r\n";
        for (const std::string& line : section.lines) {
            text += line + "\r\n";
        }
    }
    return text;
}

std::string IniFolder::Add(const std::string& relativeName, const std::vector<IniSection>& sections, unsigned options)
{
    std::string path = m_folder / relativeName;
    // The search starts behind the folder's own path, so "a\b\x.ini" makes "a", then "a\b". A
    // failure is ignored, since the sub-folder may exist from an earlier file.
    for (size_t at = path.find('\\', m_folder.Path().size() + 1); at != std::string::npos; at = path.find('\\', at + 1)) {
        CreateDirectoryA(path.substr(0, at).c_str(), NULL);
    }
    std::string text = Text(sections, (options & INI_FILE_UNTYPED) == 0);
    // A failed write marks the test as failed, but the path is still returned.
    EXPECT_TRUE(WriteBytes(path, (options & INI_FILE_UTF16) ? Utf16Bytes(text) : text)) << path;
    return path;
}

} // namespace testbed
