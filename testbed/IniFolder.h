// Folders of setup INI files for tests: each file is written from a table of sections and lines,
// always with the [Version] signature SetupAPI needs to open it and, unless asked not to, the
// type key that makes it one of the program's setup INI files. Files may go into sub-folders
// (created as needed) and be written as ANSI or as UTF-16LE with its byte-order mark. The folder
// goes, with everything in it, when the object goes.
#pragma once

#include "testbed/TestBed.h"

#include <string>
#include <vector>

namespace testbed {

struct IniSection {
    std::string name;                // "Version" adds its lines after the signature and type key
    std::vector<std::string> lines;  // written as given ("KEY = value", keep the blanks)
};

enum : unsigned {
    INI_FILE_UNTYPED = 0x1,  // no DEVTYPE_YOR_INI_FILE key
    INI_FILE_UTF16 = 0x2,    // UTF-16LE with a byte-order mark
};

class IniFolder {
public:
    explicit IniFolder(const std::string& hint = "ini") : m_folder(hint) {}

    // The folder without, resp. with, its trailing backslash.
    const std::string& Path() const { return m_folder.Path(); }
    std::string PathWithBackslash() const { return m_folder.Path() + "\\"; }
    std::string operator/(const std::string& name) const { return m_folder / name; }

    // Writes the file (a name relative to the folder, sub-folders allowed); returns its full path.
    std::string Add(const std::string& relativeName, const std::vector<IniSection>& sections, unsigned options = 0);

    // The text Add writes, for files a test places itself.
    static std::string Text(const std::vector<IniSection>& sections, bool bTyped);
    // The bytes of a text as a UTF-16LE file: the byte-order mark, then each character in two bytes.
    static std::string Utf16(const std::string& text);

private:
    ScratchFolder m_folder;
};

} // namespace testbed
