// The alternate and other uninstallers' test bed: Add/Remove entries of the test's own in either
// registry view, copies of the recorders (one carrying this program's version block, one another
// maker's) in a folder whose path has blanks, and the tag that keeps other tests' entries and
// devices apart. "{OWN}", "{OWN2}", "{FOREIGN}", "{MISSING}" and "{SELF}" in an entry's texts
// become the own copy, the own copy in a folder without blanks, the foreign copy, a path that
// does not exist and the running test program; "@" becomes the tag.
#pragma once

#include "testbed/AdminOnlyStandIn.h"
#include "testbed/TestBed.h"

#include <windows.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace alttest {

using testbed::AdminOnlyStandIn;

class AltUninstallBed {
public:
    AltUninstallBed();
    ~AltUninstallBed();
    AltUninstallBed(const AltUninstallBed&) = delete;
    AltUninstallBed& operator=(const AltUninstallBed&) = delete;

    const std::string& Tag() const { return m_tag; }
    std::string Expand(std::string text) const;
    // An entry below the Add/Remove root in the view (the program's own view unless told). A value
    // named "<name>|BINARY" or "<name>|MULTI_SZ" holds the text's bytes and its terminators as that
    // type, "<name>|DWORD" the number the text gives.
    void Entry(const std::string& key, const std::map<std::string, std::string>& values, bool bSystemView = false);
    bool Exists(const std::string& key, bool bSystemView = false) const;
    // A copy of a test program at "<scratch>\<relative>" (folders made); its path.
    std::string Copy(const std::string& program, const std::string& relative);
    const testbed::ScratchFolder& Scratch() const { return m_scratch; }

    std::string own;
    std::string own2;
    std::string foreign;

private:
    std::string m_tag;
    testbed::ScratchFolder m_scratch{"altun"};
    AdminOnlyStandIn m_adminOnly{m_scratch.Path()};
    std::vector<std::pair<std::string, bool>> m_keys;
};

std::string AltUpper(std::string text);

} // namespace alttest
