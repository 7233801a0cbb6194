// The helper service's pipe server, run in this process under a pipe name of the test's own.
#include "helpers/HelperPipeServer.h"

#include "testbed/TestBed.h"
#include "testbed/WaitScale.h"

#include <gtest/gtest.h>

#include <string>

TEST(HelperPipeServer, AServiceStoppedBeforeItsFirstClientLeavesNoPipeBehind)
{
    const std::string pipeName = "\\\\.\\pipe\\" + testbed::UniqueName("tlvrpipe");
    const HELPER_SERVICE_INFO service = {"tlvrtest", "Telvoric Test", "none.exe", 0, pipeName.c_str(),
                                         HELPER_REQUEST_DELETE_ROLLBACK};
    // The stop comes before the server thread has looked at the pipe it was handed.
    HANDLE hStop = CreateEventA(nullptr, TRUE, TRUE, nullptr);
    ASSERT_NE(hStop, (HANDLE)NULL);
    HANDLE hThread = StartPipeServer(service, hStop);
    ASSERT_NE(hThread, (HANDLE)NULL);
    ASSERT_EQ(WaitForSingleObject(hThread, testbed::ScaledWait(10000)), WAIT_OBJECT_0);
    CloseHandle(hThread);
    CloseHandle(hStop);

    HANDLE hClient = CreateFileA(pipeName.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    DWORD dwError = GetLastError();
    EXPECT_EQ(hClient, INVALID_HANDLE_VALUE) << "the stopped service's pipe is still open";
    EXPECT_EQ(dwError, (DWORD)ERROR_FILE_NOT_FOUND);
    if (hClient != INVALID_HANDLE_VALUE)
        CloseHandle(hClient);
}
