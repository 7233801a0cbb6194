// Services in tests: the test service program, registrations made with the raw service API
// (not through the product), their state, and their removal at the end of a test.
#pragma once

#include <windows.h>
#include <string>

namespace testbed {

// The built test service program as Wine sees it (see testservice/TestService.cpp for modes).
std::string TestServiceProgram();

// Registers an own-process demand-start service with this command line as its image path.
bool RawCreateService(const std::string& name, const std::string& imagePath);
bool RawServiceExists(const std::string& name);
// The current state (SERVICE_RUNNING, ...), 0 when it cannot be queried.
DWORD RawServiceState(const std::string& name);
// The service's process id, 0 when none.
DWORD RawServicePid(const std::string& name);
// The registered image path and display name.
bool RawServiceConfig(const std::string& name, std::string& imagePath, std::string& displayName);
// The registered description; empty when none.
std::string RawServiceDescription(const std::string& name);
bool RawStartService(const std::string& name);
// Waits (real time, up to timeoutMs) for the state.
bool WaitForServiceState(const std::string& name, DWORD state, DWORD timeoutMs = 10000);
// Ends the service's process if it runs and deletes the registration; true when it is gone.
bool RawRemoveService(const std::string& name);

// A service name no other test uses, removed with its process when the object goes.
class ScratchService {
public:
    explicit ScratchService(const std::string& hint = "svc");
    ~ScratchService();
    ScratchService(const ScratchService&) = delete;
    ScratchService& operator=(const ScratchService&) = delete;

    const std::string& Name() const { return m_name; }

private:
    std::string m_name;
};

} // namespace testbed
