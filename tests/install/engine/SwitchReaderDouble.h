// A stand-in for the application's switch reader, which the install engine reaches through its
// services table: "-NAME" or "-NAME=<value up to a blank>", cut out of the line.
#pragma once

#include "framework/CString.h"

#include <string>

namespace installtest {

inline BOOL TakeSwitchDouble(CString& csLine, LPCSTR pszSwitch, CString& csValue)
{
    std::string line = csLine.GetString();
    const std::string name = std::string("-") + pszSwitch;
    for (size_t pos = line.find(name); pos != std::string::npos; pos = line.find(name, pos + 1)) {
        const size_t end = pos + name.size();
        if (end < line.size() && line[end] != ' ' && line[end] != '=')
            continue;
        size_t stop = line.find(' ', end);
        if (stop == std::string::npos)
            stop = line.size();
        csValue = end < line.size() && line[end] == '=' ? line.substr(end + 1, stop - end - 1).c_str() : "";
        std::string rest = line.substr(0, pos) + line.substr(stop);
        while (!rest.empty() && rest.back() == ' ')
            rest.pop_back();
        csLine = rest.c_str();
        return TRUE;
    }
    return FALSE;
}

} // namespace installtest
