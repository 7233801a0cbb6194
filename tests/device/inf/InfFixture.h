// Fixture INFs for the INF reader's tests: small files of ours written into a scratch folder, with
// the [Version] signature without which SetupAPI opens nothing.
#pragma once

#include "testbed/TestBed.h"

#include <windows.h>

#include <string>

namespace inffixture {

const char kSignature[] = "[Version]\r\nSignature=\"$Windows NT$\"\r\n";

// Writes signature and body (lines separated by "\n", written as CR LF) as name in the folder.
inline std::string WriteInf(const testbed::ScratchFolder& folder, const std::string& name,
                            const std::string& body, bool bSignature = true)
{
    std::string text = bSignature ? kSignature : "";
    for (char c : body) {
        if (c == '\n') {
            text += "\r\n";
        } else {
            text += c;
        }
    }
    std::string path = folder / name;
    testbed::WriteTextFile(path, text);
    return path;
}

// The same as UTF-16LE with a byte-order mark; body is UTF-8.
inline std::string WriteInfUtf16(const testbed::ScratchFolder& folder, const std::string& name,
                                 const std::string& body)
{
    std::string text = std::string(kSignature) + body;
    int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, NULL, 0);
    std::wstring wide(n, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, &wide[0], n);
    wide.resize(n - 1);
    std::string bytes = "\xFF\xFE";
    for (wchar_t c : wide) {
        if (c == L'\n') {
            bytes += '\r';
            bytes += '\0';
        }
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>((c >> 8) & 0xFF);
    }
    std::string path = folder / name;
    testbed::WriteTextFile(path, bytes);
    return path;
}

} // namespace inffixture
