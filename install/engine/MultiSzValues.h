// REG_MULTI_SZ values as lists of strings: read within the value's size (a value that lacks its
// closing zeros still ends its last string), written well-formed.
#pragma once

#include "foundation/registry/CRegistryKey.h"

#include <string>
#include <vector>

std::vector<std::string> SplitMultiSzData(const std::string& data);
std::string JoinMultiSzData(const std::vector<std::string>& items);
// FALSE when the value is missing or of another type.
BOOL ReadMultiSzValue(CRegistryKey& key, LPCSTR pszSubKey, LPCSTR pszName, std::vector<std::string>& items);
BOOL WriteMultiSzValue(CRegistryKey& key, LPCSTR pszSubKey, LPCSTR pszName, const std::vector<std::string>& items);
