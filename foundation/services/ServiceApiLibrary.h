// The service functions of Advapi32.dll, looked up at run time (once) so that the program still
// starts where one of them is missing, and the service-manager handles they hand out, closed on
// every way out.
#pragma once

#include "foundation/core/OwnedHandles.h"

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

// The service functions, looked up once per process. An entry is NULL when this Windows lacks it;
// each operation asks only for those it needs (GetServiceApi), so a missing one stops only them.
struct SERVICE_API {
    PFN_OPENSCMANAGERA pfnOpenSCManager;
    PFN_OPENSERVICEA pfnOpenService;
    PFN_QUERYSERVICESTATUS pfnQueryServiceStatus;
    PFN_QUERYSERVICESTATUSEX pfnQueryServiceStatusEx;
    PFN_CONTROLSERVICE pfnControlService;
    PFN_DELETESERVICE pfnDeleteService;
    PFN_STARTSERVICEA pfnStartService;
    PFN_CREATESERVICEW pfnCreateService;
    PFN_CHANGESERVICECONFIG2W pfnChangeServiceConfig2;
    PFN_CLOSESERVICEHANDLE pfnCloseServiceHandle;
};

// The entries an operation needs, one bit each, in the order of the table above.
constexpr DWORD SERVICE_API_OPEN_MANAGER = 0x001;
constexpr DWORD SERVICE_API_OPEN_SERVICE = 0x002;
constexpr DWORD SERVICE_API_QUERY_STATUS = 0x004;
constexpr DWORD SERVICE_API_QUERY_STATUS_EX = 0x008;
constexpr DWORD SERVICE_API_CONTROL = 0x010;
constexpr DWORD SERVICE_API_DELETE = 0x020;
constexpr DWORD SERVICE_API_START = 0x040;
constexpr DWORD SERVICE_API_CREATE = 0x080;
constexpr DWORD SERVICE_API_CHANGE_CONFIG2 = 0x100;
constexpr DWORD SERVICE_API_CLOSE = 0x200;

// What stopping, deleting and the running test need; what a start needs; what a creation needs;
// what the process-id query needs.
constexpr DWORD SERVICE_API_FOR_STOP = SERVICE_API_OPEN_MANAGER | SERVICE_API_OPEN_SERVICE |
    SERVICE_API_QUERY_STATUS | SERVICE_API_CONTROL | SERVICE_API_DELETE | SERVICE_API_CLOSE;
constexpr DWORD SERVICE_API_FOR_START = SERVICE_API_OPEN_MANAGER | SERVICE_API_OPEN_SERVICE |
    SERVICE_API_QUERY_STATUS_EX | SERVICE_API_START | SERVICE_API_CLOSE;
constexpr DWORD SERVICE_API_FOR_CREATE =
    SERVICE_API_OPEN_MANAGER | SERVICE_API_CREATE | SERVICE_API_CHANGE_CONFIG2 | SERVICE_API_CLOSE;
constexpr DWORD SERVICE_API_FOR_PROCESS_ID =
    SERVICE_API_OPEN_MANAGER | SERVICE_API_OPEN_SERVICE | SERVICE_API_QUERY_STATUS_EX | SERVICE_API_CLOSE;

// The table when the library and every needed entry are there, else NULL; then the first missing
// one (in table order) is logged when a log is given, or "Failed to load Advapi32.dll file".
const SERVICE_API* GetServiceApi(DWORD dwNeeded, CLogScope* pLog);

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
