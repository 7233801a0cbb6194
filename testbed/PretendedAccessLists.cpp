// The pretended lists, built from SDDL each time the product reads one.
#include "testbed/PretendedAccessLists.h"

#include <sddl.h>

#include <algorithm>
#include <cctype>

namespace testbed {

namespace {

// Answers access-list reads from a table of SDDL texts and passes other paths on to the reader
// that was installed before. The constructor fills the table and installs ReadPretendedList; the
// destructor puts the earlier reader back and empties the table. Table and saved reader are
// file-wide, because a plain function pointer carries no object, so they serve one object at a
// time.
std::map<std::string, std::string> g_sddlByPath;
ACCESS_LIST_READER g_pfnPlatformReader = nullptr;

std::string Upper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(toupper(c)); });
    return text;
}

DWORD ReadPretendedList(LPCSTR pszPath, PSECURITY_DESCRIPTOR* ppDescriptor)
{
    const auto found = g_sddlByPath.find(Upper(pszPath));
    if (found == g_sddlByPath.end())
        return g_pfnPlatformReader(pszPath, ppDescriptor);
    // The conversion allocates a new descriptor on each call, to be released with LocalFree.
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(found->second.c_str(), SDDL_REVISION_1, ppDescriptor,
                                                              nullptr))
        return GetLastError();
    return ERROR_SUCCESS;
}

} // namespace

PretendedAccessLists::PretendedAccessLists(const std::map<std::string, std::string>& sddlByPath)
{
    g_sddlByPath.clear();
    for (const auto& entry : sddlByPath)
        g_sddlByPath[Upper(entry.first)] = entry.second;
    m_pfnPrevious = SetAccessListReader(ReadPretendedList);
    g_pfnPlatformReader = m_pfnPrevious;
}

PretendedAccessLists::~PretendedAccessLists()
{
    SetAccessListReader(m_pfnPrevious);
    g_sddlByPath.clear();
}

} // namespace testbed
