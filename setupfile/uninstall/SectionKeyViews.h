// The registry views in which the HKLM lines of a setup INI file's section may have landed: the
// system's view, where the program writes them itself, and the program's own view, where the
// system's INF installer writes them (one view on 32-bit Windows).
#pragma once

#include "foundation/registry/RegistryView.h"

#include <windows.h>

#include <vector>

inline std::vector<REGSAM> GetSectionKeyViews()
{
    std::vector<REGSAM> views = {GetSystemKeyView()};
    if (views[0] != 0)
        views.push_back(0);
    return views;
}
