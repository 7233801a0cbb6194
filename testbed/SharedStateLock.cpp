// Named mutexes of the test run; a mutex left by a crashed test is taken over (WAIT_ABANDONED).
#include "testbed/SharedStateLock.h"

namespace testbed {

SharedStateLock::SharedStateLock(const std::string& name)
    : m_hMutex(CreateMutexA(nullptr, FALSE, ("TelvoricTestState_" + name).c_str()))
{
    if (m_hMutex != nullptr)
        WaitForSingleObject(m_hMutex, INFINITE);
}

SharedStateLock::~SharedStateLock()
{
    if (m_hMutex != nullptr) {
        ReleaseMutex(m_hMutex);
        CloseHandle(m_hMutex);
    }
}

} // namespace testbed
