// How a forwarder of the run-time loader finds its function: the test table's entry when a table
// is set, else the export of the library loaded from the system folder. Shared by the forwarder
// files (CDynamicApiForwarders.cpp, CDynamicApiInfForwarders.cpp, CDynamicApiSystemForwarders.cpp).
#pragma once

#include "device/CDynamicApi.h"

namespace dynamic_api_detail {

// The entry of the test table when one is set (ERROR_PROC_NOT_FOUND when it is empty).
template <typename Fn>
Fn TableEntry(const DEVICE_API_TABLE* pTable, Fn DEVICE_API_TABLE::*pEntry)
{
    Fn pfn = pTable->*pEntry;
    if (!pfn)
        SetLastError(ERROR_PROC_NOT_FOUND);
    return pfn;
}

} // namespace dynamic_api_detail

template <typename Fn>
Fn CDynamicApi::Find(Fn DEVICE_API_TABLE::*pEntry, DYNAMIC_API_LIBRARY eLibrary, LPCSTR pszExport)
{
    if (m_pTable)
        return dynamic_api_detail::TableEntry(m_pTable, pEntry);
    return reinterpret_cast<Fn>(FindExport(eLibrary, pszExport));
}

template <typename Fn>
Fn CDynamicApi::FindNewDev(Fn DEVICE_API_TABLE::*pEntry, LPCSTR pszExport, HMODULE* phNewDev)
{
    if (m_pTable) {
        *phNewDev = NULL;
        return dynamic_api_detail::TableEntry(m_pTable, pEntry);
    }
    return reinterpret_cast<Fn>(FindNewDevExport(pszExport, phNewDev));
}
