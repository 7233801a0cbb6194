// What the uninstall's finders read of an INF: its class, its model hardware IDs and the data of
// its Add/Remove "UninstallString" lines. One collection walks the same INF folder for every
// element of "I" and every "OI" name; each INF is read once per collection and kept here.
#pragma once

#include "framework/CString.h"

#include <windows.h>

#include <map>
#include <string>
#include <vector>

struct UNINSTALL_INF_FACTS {
    BOOL bOpened = FALSE;
    CString csClass;                   // [Version] "Class", upper case
    std::vector<CString> ids;          // model hardware IDs as the INF writes them, in order
    std::vector<CString> upperIds;     // the same, upper case
    BOOL bUninstallDataRead = FALSE;
    std::vector<CString> uninstallData; // "UninstallString" data of any model, upper case

    // An INF the finders can take candidates from: it opens, has a class and models.
    BOOL IsUsable() const { return bOpened && !csClass.IsEmpty() && !ids.empty(); }
};

class CUninstallInfFacts {
public:
    // The facts of one INF, read on first use; bNative reads the file with file-system
    // redirection off (driver-store copies). An INF that gives no candidates is logged once.
    const UNINSTALL_INF_FACTS& Get(const CString& csPath, BOOL bNative = FALSE);
    // The same, with its "UninstallString" data read as well.
    const UNINSTALL_INF_FACTS& GetWithUninstallData(const CString& csPath);
    // Forgets everything: the next collection reads the INFs afresh.
    void Clear() { m_facts.clear(); }
    size_t Count() const { return m_facts.size(); }

private:
    std::map<std::string, UNINSTALL_INF_FACTS> m_facts; // by upper-case path
};
