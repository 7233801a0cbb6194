// Package trees for the install-path and device tests: folders, setup INI files and driver INFs
// made inside a scratch folder, and the engine's lists read back as plain texts.
#pragma once

#include "foundation/setup/DeviceRecords.h"
#include "foundation/setup/InstallPathData.h"
#include "testbed/TestBed.h"

#include <string>
#include <vector>

namespace installtest {

// One models line of a driver INF: the description key and the hardware ID as written.
struct ModelLine {
    std::string desc;
    std::string id;
};

// A driver INF of the class given (empty: no Class line) with these models lines; driverVer is
// the whole DriverVer value ("06/01/2020,6.0.2.100"; empty: no DriverVer line).
inline std::string DriverInfText(const std::string& className, const std::string& driverVer,
                                 const std::vector<ModelLine>& models)
{
    std::string text = "[Version]\r\nSignature=\"$WINDOWS NT$\"\r\n";
    if (!className.empty())
        text += "Class=" + className + "\r\n";
    if (!driverVer.empty())
        text += "DriverVer=" + driverVer + "\r\n";
    text += "Provider=Telvoric\r\n\r\n[Manufacturer]\r\nTelvoric=Tlvr\r\n\r\n[Tlvr]\r\n";
    for (const ModelLine& m : models)
        text += m.desc + "=TlvrInstall," + m.id + "\r\n";
    text += "\r\n[TlvrInstall]\r\n";
    return text;
}

// Writes a file below the root, making its folders; the full path.
inline std::string PutFile(const std::string& root, const std::string& relative, const std::string& text = "x")
{
    const std::string path = root + "\\" + relative;
    for (size_t pos = path.find('\\', root.size() + 1); pos != std::string::npos; pos = path.find('\\', pos + 1))
        CreateDirectoryA(path.substr(0, pos).c_str(), NULL);
    testbed::WriteTextFile(path, text);
    return path;
}

inline void PutFolder(const std::string& root, const std::string& relative)
{
    PutFile(root, relative + "\\placeholder.txt");
}

inline std::string Upper(std::string text)
{
    for (char& c : text)
        c = (char)toupper((unsigned char)c);
    return text;
}

// "flags|path|file" for each location, in order.
inline std::vector<std::string> LocationTexts(const INSTALL_PATH_LIST& list)
{
    std::vector<std::string> texts;
    for (POSITION pos = list.GetHeadPosition(); pos != NULL;) {
        const _INSTALL_PATH_DATA& d = list.GetNext(pos);
        texts.push_back(std::to_string(d.dwFlags) + "|" + Upper(d.csPath.GetString()) + "|" + Upper(d.csFile.GetString()));
    }
    return texts;
}

inline std::string Join(const std::vector<std::string>& texts)
{
    std::string all;
    for (const std::string& t : texts)
        all += t + "\n";
    return all;
}

} // namespace installtest
