// The service functions of Advapi32.dll, looked up at run time so that the program still starts
// where one of them is missing, and the service-manager handles they hand out, closed on every
// way out.
#pragma once

#include "foundation/core/OwnedHandles.h"

#include <cstddef>

#include <windows.h>
#include <winsvc.h>

typedef SC_HANDLE(WINAPI* PFN_OPENSCMANAGERA)(LPCSTR, LPCSTR, DWORD);
typedef SC_HANDLE(WINAPI* PFN_OPENSERVICEA)(SC_HANDLE, LPCSTR, DWORD);
typedef BOOL(WINAPI* PFN_QUERYSERVICESTATUS)(SC_HANDLE, LPSERVICE_STATUS);
typedef BOOL(WINAPI* PFN_QUERYSERVICESTATUSEX)(SC_HANDLE, SC_STATUS_TYPE, LPBYTE, DWORD, LPDWORD);
typedef BOOL(WINAPI* PFN_CONTROLSERVICE)(SC_HANDLE, DWORD, LPSERVICE_STATUS);
typedef BOOL(WINAPI* PFN_DELETESERVICE)(SC_HANDLE);
typedef BOOL(WINAPI* PFN_CLOSESERVICEHANDLE)(SC_HANDLE);
typedef BOOL(WINAPI* PFN_STARTSERVICEA)(SC_HANDLE, DWORD, LPCSTR*);
typedef SC_HANDLE(WINAPI* PFN_CREATESERVICEW)(SC_HANDLE, LPCWSTR, LPCWSTR, DWORD, DWORD, DWORD, DWORD,
                                              LPCWSTR, LPCWSTR, LPDWORD, LPCWSTR, LPCWSTR, LPCWSTR);
typedef BOOL(WINAPI* PFN_CHANGESERVICECONFIG2W)(SC_HANDLE, DWORD, LPVOID);

class CLogScope;

// One export that a service operation needs: where it goes, and the failure line logged when it is
// missing (a "%d" in the text takes the last error).
struct SERVICE_EXPORT {
    LPCSTR pszName;
    FARPROC* ppfn;
    LPCSTR pszFailure;
};

// The slot of a typed function pointer, for a SERVICE_EXPORT table.
template <typename TFunction>
FARPROC* ExportSlot(TFunction& pfn)
{
    static_assert(sizeof(TFunction) == sizeof(FARPROC), "a function pointer");
    return reinterpret_cast<FARPROC*>(&pfn);
}

// Advapi32.dll loaded by name for one operation, freed when the object goes.
class CServiceApiLibrary {
public:
    CServiceApiLibrary();

    BOOL IsLoaded() const { return m_hModule.IsValid(); }

    // The export into pfn; FALSE (pfn NULL) when the library or the export is missing.
    template <typename TFunction>
    BOOL Find(LPCSTR pszExport, TFunction& pfn) const
    {
        pfn = reinterpret_cast<TFunction>(FindExport(pszExport));
        return pfn != NULL;
    }

    // Every export of the table, in order; at the first one missing (or with the library missing)
    // its failure line is logged and the answer is FALSE.
    BOOL FindAll(const SERVICE_EXPORT* pExports, size_t nCount, CLogScope& log) const;

private:
    FARPROC FindExport(LPCSTR pszExport) const;

    CLibraryHandle m_hModule;
};

// A handle of the service control manager or of a service, closed through the looked-up
// CloseServiceHandle when the object goes.
class CServiceHandle {
public:
    explicit CServiceHandle(PFN_CLOSESERVICEHANDLE pfnClose) : m_pfnClose(pfnClose), m_hService(NULL) {}
    ~CServiceHandle() { Close(); }
    CServiceHandle(const CServiceHandle&) = delete;
    CServiceHandle& operator=(const CServiceHandle&) = delete;

    SC_HANDLE Get() const { return m_hService; }
    BOOL IsOpen() const { return m_hService != NULL; }
    void Reset(SC_HANDLE hService)
    {
        Close();
        m_hService = hService;
    }
    void Close()
    {
        if (m_hService != NULL && m_pfnClose != NULL)
            m_pfnClose(m_hService);
        m_hService = NULL;
    }

private:
    PFN_CLOSESERVICEHANDLE m_pfnClose;
    SC_HANDLE m_hService;
};

// The functions that stopping, deleting and the running test need.
struct STOP_SERVICE_API {
    PFN_OPENSCMANAGERA pfnOpenSCManager;
    PFN_OPENSERVICEA pfnOpenService;
    PFN_QUERYSERVICESTATUS pfnQueryServiceStatus;
    PFN_CONTROLSERVICE pfnControlService;
    PFN_DELETESERVICE pfnDeleteService;
    PFN_CLOSESERVICEHANDLE pfnCloseServiceHandle;
};

// Every function of the record from the library; at the first one missing its failure line is
// logged and the answer is FALSE.
BOOL FindStopServiceApi(const CServiceApiLibrary& library, STOP_SERVICE_API& api, CLogScope& log);
