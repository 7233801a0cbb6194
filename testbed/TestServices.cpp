// Services in tests, through the raw service API only, so that the product's own service code is
// never what checks itself.
#include "testbed/TestServices.h"
#include "testbed/TestBed.h"
#include "testbed/TestPrograms.h"
#include "testbed/WaitScale.h"

#include <vector>

namespace testbed {

namespace {

// Owns one service API handle, which may be null after a failed open. Copying is barred because
// two owners would close the same handle twice. The functions below declare the manager before the
// service, so the service is closed first.
class ServiceHandle {
public:
    explicit ServiceHandle(SC_HANDLE h) : m_h(h) {}
    ~ServiceHandle()
    {
        if (m_h != nullptr)
            CloseServiceHandle(m_h);
    }
    ServiceHandle(const ServiceHandle&) = delete;
    ServiceHandle& operator=(const ServiceHandle&) = delete;
    SC_HANDLE Get() const { return m_h; }
    explicit operator bool() const { return m_h != nullptr; }

private:
    SC_HANDLE m_h;
};

SC_HANDLE OpenManager() { return OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS); }

SC_HANDLE OpenNamed(SC_HANDLE manager, const std::string& name)
{
    // Passes a failed OpenManager on as null, so callers need to test only the service handle.
    return manager != nullptr ? OpenServiceA(manager, name.c_str(), SERVICE_ALL_ACCESS) : nullptr;
}

// The contents of status count only when this returns true.
bool QueryProcessStatus(const std::string& name, SERVICE_STATUS_PROCESS& status)
{
    ServiceHandle manager(OpenManager());
    ServiceHandle service(OpenNamed(manager.Get(), name));
    DWORD needed = 0;
    return service && QueryServiceStatusEx(service.Get(), SC_STATUS_PROCESS_INFO, reinterpret_cast<LPBYTE>(&status),
                                           sizeof status, &needed);
}

} // namespace

std::string TestServiceProgram() { return TestProgramPath("TestService.exe"); }

// The name also serves as display name, and the service starts only on demand. A name that already
// exists makes the creation fail, so true means that this call made the service.
bool RawCreateService(const std::string& name, const std::string& imagePath)
{
    ServiceHandle manager(OpenManager());
    if (!manager)
        return false;
    ServiceHandle service(CreateServiceA(manager.Get(), name.c_str(), name.c_str(), SERVICE_ALL_ACCESS,
                                  SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL,
                                  imagePath.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr));
    return static_cast<bool>(service);
}

// Opens with full access, so a service that this process may not open that way is reported as
// absent.
bool RawServiceExists(const std::string& name)
{
    ServiceHandle manager(OpenManager());
    ServiceHandle service(OpenNamed(manager.Get(), name));
    return static_cast<bool>(service);
}

DWORD RawServiceState(const std::string& name)
{
    SERVICE_STATUS_PROCESS status{};
    // Service states begin at 1 (SERVICE_STOPPED), so 0 is free to mean that the service is
    // missing or could not be asked.
    return QueryProcessStatus(name, status) ? status.dwCurrentState : 0;
}

DWORD RawServicePid(const std::string& name)
{
    SERVICE_STATUS_PROCESS status{};
    // 0 stands for a stopped service as well as a missing one, because a service without a process
    // has no pid.
    return QueryProcessStatus(name, status) ? status.dwProcessId : 0;
}

bool RawServiceConfig(const std::string& name, std::string& imagePath, std::string& displayName)
{
    ServiceHandle manager(OpenManager());
    ServiceHandle service(OpenNamed(manager.Get(), name));
    if (!service)
        return false;
    DWORD needed = 0;
    // This first call is expected to fail; it only tells how many bytes the structure and its
    // strings take together.
    QueryServiceConfigA(service.Get(), nullptr, 0, &needed);
    if (needed == 0)
        return false;
    std::vector<BYTE> buffer(needed);
    auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGA*>(buffer.data());
    if (!QueryServiceConfigA(service.Get(), config, needed, &needed))
        return false;
    // The two pointers lead into buffer, so the texts are copied out before it goes.
    imagePath = config->lpBinaryPathName != nullptr ? config->lpBinaryPathName : "";
    displayName = config->lpDisplayName != nullptr ? config->lpDisplayName : "";
    return true;
}

std::string RawServiceDescription(const std::string& name)
{
    ServiceHandle manager(OpenManager());
    ServiceHandle service(OpenNamed(manager.Get(), name));
    if (!service)
        return std::string();
    DWORD needed = 0;
    QueryServiceConfig2A(service.Get(), SERVICE_CONFIG_DESCRIPTION, nullptr, 0, &needed);
    if (needed == 0)
        return std::string();
    std::vector<BYTE> buffer(needed);
    auto* description = reinterpret_cast<SERVICE_DESCRIPTIONA*>(buffer.data());
    // A service without a description can answer with success and a null pointer, which is given
    // back as an empty text like the failures.
    if (!QueryServiceConfig2A(service.Get(), SERVICE_CONFIG_DESCRIPTION, buffer.data(), needed, &needed) ||
        description->lpDescription == nullptr)
        return std::string();
    return description->lpDescription;
}

bool RawStartService(const std::string& name)
{
    ServiceHandle manager(OpenManager());
    ServiceHandle service(OpenNamed(manager.Get(), name));
    // Success means that the start was accepted, not that the service is running yet;
    // WaitForServiceState tells when it is.
    return service && StartServiceA(service.Get(), 0, nullptr);
}

bool WaitForServiceState(const std::string& name, DWORD state, DWORD timeoutMs)
{
    const DWORD dwBound = ScaledWait(timeoutMs);
    // Counts the sleeps and not the clock, so the real wait is somewhat longer. The state is read
    // before the bound is tested: with a bound of 120 it is read at 0, 50, 100 and 150, and with 0
    // still once. Asking for state 0 waits until the service can no longer be queried.
    for (DWORD waited = 0;; waited += 50) {
        if (RawServiceState(name) == state)
            return true;
        if (waited >= dwBound)
            return false;
        Sleep(50);
    }
}

bool RawRemoveService(const std::string& name)
{
    {
        // The inner block closes both handles before the wait below; held any longer, they would
        // themselves keep the deleted service known to the manager.
        ServiceHandle manager(OpenManager());
        ServiceHandle service(OpenNamed(manager.Get(), name));
        // Nothing to remove counts as success, so clearing up twice does no harm.
        if (!service)
            return true;
        SERVICE_STATUS_PROCESS status{};
        DWORD needed = 0;
        if (QueryServiceStatusEx(service.Get(), SC_STATUS_PROCESS_INFO, reinterpret_cast<LPBYTE>(&status),
                                 sizeof status, &needed) &&
            status.dwProcessId != 0) {
            HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, status.dwProcessId);
            if (process != nullptr) {
                // The process is ended outright, without a stop request, so that a service which
                // ignores or delays its stop is removed as well.
                TerminateProcess(process, 1);
                WaitForSingleObject(process, ScaledWait(10000));
                CloseHandle(process);
            }
        }
        DeleteService(service.Get());
    }
    // The manager forgets a deleted service once its last handle and process are gone.
    const DWORD dwBound = ScaledWait(5000);
    for (DWORD waited = 0; waited < dwBound && RawServiceExists(name); waited += 50)
        Sleep(50);
    // Asked afresh, because the loop may have ended on its time bound just as the service went.
    return !RawServiceExists(name);
}

// Only reserves a name; creating a service under it is left to the test. The destructor also copes
// with a name that was never used, as RawRemoveService then finds nothing to do.
ScratchService::ScratchService(const std::string& hint) : m_name(UniqueName(hint)) {}

ScratchService::~ScratchService() { RawRemoveService(m_name); }

} // namespace testbed
